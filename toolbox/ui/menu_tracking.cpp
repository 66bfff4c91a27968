#include "toolbox/ui/menu_tracking.h"

int32_t PopUpMenuSelect(MenuHandle, int16_t, int16_t, int16_t) { return 0; }

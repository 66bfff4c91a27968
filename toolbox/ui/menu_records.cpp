#include "toolbox/ui/menu_records.h"

char* MenuTitleField(MenuHandle) { return nullptr; }

#include "toolbox/appearance/theme_values.h"

bool GetThemeTval(int32_t, int16_t*) { return false; }

bool SetThemeBackground(int16_t) { return true; }

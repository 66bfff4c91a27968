// The current theme's values as the windows read them. Stand-in until the
// themes load: no theme, every value absent (the caller's default serves).
#pragma once

#include <cstdint>

// The theme's 'tval' item of that id; false when absent.
bool GetThemeTval(int32_t id, int16_t* value);
// Makes the brush the current port's background; true.
bool SetThemeBackground(int16_t brush);

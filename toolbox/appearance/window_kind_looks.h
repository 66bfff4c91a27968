// What the theme gives each window kind: its show and hide transitions with
// its transparency, and the brush its content is erased with.
#pragma once

#include <cstdint>

#include "toolbox/appearance/theme_values.h"

// The theme's 'ttra' item of the kind, else its item -1, else the built-in
// transition of the kind. 0.
OSErr GetWindowTransition(int16_t kind, WindowTransition* transition);
// The theme's 'tsha' item of the kind, else its item -1; false (and the
// shadow cleared) without either.
bool GetWindowShadow(int16_t kind, WindowShadow* shadow);
// The theme brush of a kind, 0 when the kind keeps its brush; a document
// window (106) that is a dialog (window class 2) gets the dialog brush.
int16_t WindowKindBrush(int16_t kind, int16_t windowClass);

// A window's kind and what the theme gives each kind: its transitions, its
// see-through backing store and its place in the list. Stand-in until the
// themes load: no transition, no shadow, the brush unchanged.
#pragma once

#include <cstdint>

#include "toolbox/ui/window_list.h"

// Sets the kind and moves the window to the back of its layer when the kind
// grew, to the front when it shrank; 0.
int16_t SetWindowKind(ToolboxWindow* window, int16_t kind);
// The port's transparency (0 opaque to 1000 invisible) with its offscreen
// buffer; other depths than 24 get 0.
void SetPortBackingStore(GrafPtr port, int16_t transparency);
void SetPortTransitionValue(GrafPtr port, int16_t value);

// A window's kind and what the theme gives each kind: its transitions and
// see-through backing store, its shadow, its background brush and its place
// in the list.
#pragma once

#include <cstdint>

#include "toolbox/ui/window_list.h"

// Sets the kind, applies its looks, and moves the window to the back of its
// layer when the kind grew, to the front when it shrank; 0.
int16_t SetWindowKind(ToolboxWindow* window, int16_t kind);
// The theme's transition, shadow and brush of the window's kind; a kind
// whose brush the theme lacks keeps the window's brush.
void ApplyWindowKindLooks(ToolboxWindow* window);
// The port's transparency (0 opaque to 1000 invisible) with its offscreen
// buffer, made when see-through and released when opaque; other depths than
// 24 get 0.
void SetPortBackingStore(GrafPtr port, int16_t transparency);
void SetPortTransitionValue(GrafPtr port, int16_t value);
// The port's visible region copied into region (resized to fit).
void GetPortVisibleRegion(GrafPtr port, RgnHandle region);

// The standard window definition every window has, and the hover element of
// frame widgets. Stand-in until the themed frames: rectangular structure and
// content regions without margins, the whole structure counted as content,
// nothing drawn.
#pragma once

#include <cstdint>

#include "toolbox/ui/window_list.h"

// Messages of the definition.
enum : int16_t {
  wDraw = 0,
  wHit = 1,
  wCalcRgns = 2,
  wNew = 3,
  wDispose = 4,
  wGrow = 5,
  wDrawGIcon = 6,
};
// Hit codes; FindWindow adds 2.
enum : int16_t { wNoHit = 0, wInContent = 1, wInDrag = 2 };

int16_t StandardWindowDef(int16_t variation, ToolboxWindow* window, int16_t message, int32_t parameter);
// (0, null, null, 0) clears the hover element.
void SetHotTrackItem(int16_t elementType, ToolboxWindow* window, ControlHandle control, int16_t part);

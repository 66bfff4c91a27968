// The standard window definition every window has: the frame set up from
// the procID, the frame and its widgets drawn, the structure and content
// regions, the part a point hits, the grow outline and the grow box; what
// the layer does with a click on a frame part before the application acts
// on it; the window menu; the hover highlighting of widgets, menu titles
// and controls; the regions and frame widths of a window.
#pragma once

#include <cstdint>

#include "toolbox/core/events.h"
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
enum : int16_t {
  wNoHit = 0,
  wInContent = 1,
  wInDrag = 2,
  wInGrow = 3,
  wInGoAway = 4,
  wInZoomIn = 5,
  wInZoomOut = 6,
  wInWindowMenu = 7,
  wInCollapseBox = 8,
};
// FindWindow's parts beyond the zoom boxes.
enum : int16_t { inWindowMenu = 9, inCollapseBox = 10 };

int16_t StandardWindowDef(int16_t variation, ToolboxWindow* window, int16_t message, intptr_t parameter);

// What message 3 gives a window of that procID.
struct WindowFrameSetup {
  uint16_t frameType;
  int16_t backgroundBrush;
  uint32_t attributes;
  uint8_t floating;
};
WindowFrameSetup WindowFrameSetupOfProcID(int16_t procID, bool closeBox, bool dialog);

// The region of a part (region codes of the theme) in global coordinates. 0.
OSErr GetWindowRegion(ToolboxWindow* window, int16_t code, RgnHandle region);
OSErr GetWindowStructureBounds(ToolboxWindow* window, Rect* bounds);
OSErr GetWindowContentBounds(ToolboxWindow* window, Rect* bounds);
// Content bounds less structure bounds on each side, each positive.
OSErr GetWindowFrameWidths(ToolboxWindow* window, Rect* widths);
// Redraws the widget of a FindWindow part (6 to 10) in a state.
void DrawWindowWidgetState(ToolboxWindow* window, int16_t part, int16_t state);

// The part the caller acts on after FindWindow found this one, or -1 when
// the click was consumed here.
int16_t TrackWindowPart(ToolboxWindow* window, int16_t part, Point where);
// The window menu at the global point; the part to act on, -1, or 0 without
// the menu's resource.
int16_t ShowWindowMenu(ToolboxWindow* window, Point where);
// Items 1 to 8 of the window menu that are enabled, bit n for item n.
uint16_t WindowMenuEnabledItems(const ToolboxWindow* window);
// What choosing an item does: the part to act on, or -1 when the window
// was moved in the list here.
int16_t WindowMenuChoice(ToolboxWindow* window, int16_t item);

// ---- Hover ----
// Element types.
enum : int16_t { kHoverNone = 0, kHoverMenuTitle = 1, kHoverWidget = 2, kHoverControl = 3 };
struct HoverElement {
  int16_t type;
  ToolboxWindow* window;
  ControlHandle control;
  int16_t part;
};
extern HoverElement gHoverElement;
// Set around tracking loops: no hover while it is.
extern bool gHoverSuspended;
// Set while the new hover element is drawn (the control definitions read it).
extern bool gDrawingHover;
// Set while FindControl looks for the control under the mouse for hovering.
extern bool gHoverTest;

// (0, null, null, 0) clears the hover element.
void SetHotTrackItem(int16_t elementType, ToolboxWindow* window, ControlHandle control, int16_t part);
void DrawHotTrackElement(int16_t elementType, ToolboxWindow* window, ControlHandle control, int16_t part, bool on);
// Run on every null event.
void TrackHover(EventRecord* event);
// The control under the local point and its part; null and 0 when none.
ControlHandle FindControlUnderMouse(ToolboxWindow* window, int16_t* part, Point where);

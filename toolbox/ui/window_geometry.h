// Window geometry: the one move-and-size every placement goes through,
// moving and dragging windows, the rubber-band grow outline, the screen
// invalidation for see-through windows, drawers beside their parents and
// the mouse wheel.
#pragma once

#include <cstdint>

#include "toolbox/ui/window_list.h"

// A coordinate computed in 32 bits, kept in the 16 bits of a Rect.
inline int16_t ClampCoordinate(int32_t v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// Drawers are windows of this kind.
constexpr int32_t kDrawerKind = 20;

// The window's content rectangle in global coordinates; an edge at or
// beyond +-32000 stays where it is.
Rect WindowContentGlobal(const ToolboxWindow* window);
// Moves and sizes the window so its content is the global rectangle: port,
// image, regions, native window and what changed on the screen. Non-zero
// when something changed.
int16_t MoveSizeWindowNative(ToolboxWindow* window, const Rect* content, bool invalidate, bool scrollBars,
                             bool force, bool drawers);
// Puts the content's top-left at global h, v.
void MoveWindow(ToolboxWindow* window, int16_t h, int16_t v, bool select);
// Drags the window itself by its title bar until the button is released;
// the limit (global, null: the desktop) keeps it below the menu bar. 1.
int16_t DragWindowFrame(ToolboxWindow* window, Point start, const Rect* limit);
// Shows or moves the outline of a window being resized (global).
void ShowGrowOutline(ToolboxWindow* window, const Rect* outline);
// Destroys the outline window when there is one.
void HideGrowOutline();
// The outline window, 0 when none.
PlatformWindow GrowOutlineWindow();
// A 50 % grey frame with a 1 x 1 pen in the current port; the pen pattern
// is black again afterwards.
void FrameGrayRect(const Rect* r);
// Marks a global area of the screen to be composed again in the see-through
// windows and menu panes that meet it.
void InvalScreenRect(const Rect* r);

// ---- Drawers ----
ToolboxWindow* GetDrawerParent(ToolboxWindow* drawer);
// Keeps the drawers of the window (and the window when it is a drawer)
// after it in the list and beside it on the screen.
void PositionDrawer(ToolboxWindow* window);
int16_t OpenDrawer(ToolboxWindow* drawer);
void CloseDrawer(ToolboxWindow* drawer);
void CloseDrawersOf(ToolboxWindow* window);
// Names the drawer's parent and side (1 right, 0 left).
void SetDrawerParent(ToolboxWindow* drawer, ToolboxWindow* parent, uint8_t onRight);

// ---- The mouse wheel ----
// The line count the scroll-bar tracking takes from a wheel click.
extern int32_t gPendingWheelLines;
// A positive count scrolls down; true when a handler or a scroll bar took it.
bool DispatchMouseWheel(int32_t count);
// The scroll bar a wheel turn goes to among candidate bounds (local, like
// the mouse): its index, -1 when none. Bars not taller than wide are skipped.
int32_t NearestScrollBar(const Rect* bars, int32_t count, Point mouse);
// Clicks a bar (bounds global) for a wheel turn: 4 units above its bottom
// scrolling down, below its top scrolling up; the pending lines |count|.
void ClickScrollBarForWheel(const Rect* bar, int32_t count);

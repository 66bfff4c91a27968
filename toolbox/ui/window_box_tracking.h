// The tracking and geometry calls of the window frame's widgets and of the
// scroll bars: dragging an outline along an axis, growing a window from any
// edge or corner, tracking a frame box until release, zooming, collapsing,
// moving and sizing in one step, titles in UTF-8 and points in a window.
// Every loop polls the mouse, pumps the messages and sleeps between passes.
#pragma once

#include <cstdint>

#include "toolbox/ui/window_list.h"

// Set when the part tracking of the frame handled the click; the next
// TrackBox clears it and reports the box released inside.
extern bool gFrameClickHandled;
// Called on every pass of every tracking loop when set.
extern void (*gTrackingHook)();

// What TrackThumbOutline returns for a release outside the slop rectangle.
constexpr int32_t kOutsideSlop = int32_t(0x80008000u);

// Until the mouse leaves `was` or the button is released: reads the mouse
// into now, calls the hook and the pass routine, sleeps the period and
// pumps. False once the button is up.
bool WaitMouseMoveOrRelease(Point was, Point* now, uint32_t periodMs, void (*pass)(void*), void* data);

// (vertical << 16) | horizontal offset of the outline dragged from start;
// axis 1 horizontal only, 2 vertical only. The action routine runs at most
// every 5 ticks.
int32_t TrackThumbOutline(RgnHandle outline, const Rect* limit, Point start, const Rect* slop, int16_t axis,
                          void (*action)());
// Grows the window from the edge or corner under start (global); limits:
// top min height, left min width, bottom max height, right max width.
// (height << 16) | width, 0 when the size did not change.
int32_t GrowWindow(ToolboxWindow* window, const Rect* limits, Point start);
bool TrackBox(ToolboxWindow* window, int16_t part, Point start);
// Part 7 zooms back to the user rectangle, any other zooms out.
void ZoomWindow(ToolboxWindow* window, int16_t part);
// Collapses the window, or expands a collapsed one.
void CollapseWindow(ToolboxWindow* window);
void MoveSizeWindow(ToolboxWindow* window, int16_t h, int16_t v, int16_t width, int16_t height);
void SizeWindow(ToolboxWindow* window, int16_t width, int16_t height, bool update);
// Global point to the window's local coordinates.
void OffsetPointToWindow(Point* point, const ToolboxWindow* window);
void SetWTitleUTF8(ToolboxWindow* window, const char* title);
void GetWTitleUTF8(const ToolboxWindow* window, char buffer[256]);
// The collapsed strip's content width.
constexpr int16_t kCollapsedWidth = 160;

// The windows inside the frame as both display back-ends keep them: one
// frame window whose client area is the desktop, and virtual children, each
// a rectangle with its own surface, a shape, a place in the z-order, a
// visibility and a title. The compositor draws them into the frame's image
// rearmost first; the SDL back-end shows that image, the headless one
// captures it. Internal to platform/.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/window_system_table.h"

PlatformWindow CompositorCreateWindow(const char* className, PlatformWindow owner, int32_t x,
                                      int32_t y, int32_t width, int32_t height, bool visible);
void CompositorDestroyWindow(PlatformWindow window);
const char* CompositorWindowClass(PlatformWindow window);
void CompositorClientToScreen(PlatformWindow window, int32_t* x, int32_t* y);
void CompositorScreenToClient(PlatformWindow window, int32_t* x, int32_t* y);
void CompositorMoveWindow(PlatformWindow window, int32_t x, int32_t y, int32_t width, int32_t height);
void CompositorShowWindow(PlatformWindow window, bool visible);
void CompositorPlaceWindowBelow(PlatformWindow window, PlatformWindow above);
void CompositorSetWindowShape(PlatformWindow window, const uint8_t* mask, int32_t width,
                              int32_t height);
void CompositorSetWindowTitle(PlatformWindow window, const char* utf8);
bool CompositorGetWindowRect(PlatformWindow window, int32_t* x, int32_t* y, int32_t* width,
                             int32_t* height);
// True when the window's invalid area was empty before (a WM_PAINT is due).
bool CompositorInvalidateRect(PlatformWindow window, const int32_t* leftTopRightBottom);
bool CompositorTakeInvalidRect(PlatformWindow window, int32_t* leftTopRightBottom);
void CompositorDrawWindowPixels(PlatformWindow window, int32_t x, int32_t y, int32_t width,
                                int32_t height, const uint8_t* bits, int32_t rowBytes,
                                int16_t depth);

// The frame window (the first window of the frame class), 0 when none.
PlatformWindow CompositorFrame();
// The frame's title, empty when none.
const char* CompositorFrameTitle();
// The frontmost visible child whose shape holds the frame point, else the
// frame itself (0 without a frame).
PlatformWindow CompositorWindowAt(int32_t x, int32_t y);
// The frame's image (0xRRGGBB, width x height) composed anew; false
// without a frame.
bool CompositorCompose(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height);
// The rectangles of the frame changed since the last call (left, top,
// right, bottom), emptied.
void CompositorTakeDamage(std::vector<int32_t>* rectangles);
// The whole frame to be shown again (the display lost what it showed).
void CompositorDamageAll();
void ResetCompositor();

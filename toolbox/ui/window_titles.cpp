// Window titles in UTF-8 and points in a window's coordinates.
#include <cstring>

#include "toolbox/ui/native_windows.h"
#include "toolbox/ui/window_box_tracking.h"
#include "toolbox/ui/window_frame_definition.h"
#include "toolbox/ui/window_geometry.h"

namespace {

// With the closing zero this fills the 256 bytes that GetWTitleUTF8's callers provide.
constexpr int32_t kTitleBytes = 255;

}  // namespace

void SetWTitleUTF8(ToolboxWindow* window, const char* title) {
  if (!window || !title) return;
  // Linux takes UTF-8 titles as they are: every character is kept, cut on
  // a character boundary.
  int32_t n = int32_t(strnlen(title, size_t(kTitleBytes) + 1));
  // title[n] is the first byte dropped; while it continues a character, the cut moves back. A
  // three-byte character starting at byte 254 is dropped whole, leaving 254 bytes.
  if (n > kTitleBytes) {
    n = kTitleBytes;
    while (n > 0 && (uint8_t(title[n]) & 0xC0) == 0x80) --n;
  }
  // memmove allows title to point into the window's own title.
  std::memmove(window->title, title, size_t(n));
  window->title[n] = 0;
  SetNativeWindowTitle(window, window->title);
  if (!window->windowDefProc) return;
  GrafPtr previous = GetPort();
  // The frame is redrawn with the window's port current, and the caller's port is put back
  // afterwards.
  SetPort(&window->record.port);
  window->windowDefProc(window->procID, window, wDraw, 0);
  if (GetPort() != previous) SetPort(previous);
}

void GetWTitleUTF8(const ToolboxWindow* window, char buffer[256]) {
  if (!buffer) return;
  buffer[0] = 0;
  if (window) std::memcpy(buffer, window->title, std::strlen(window->title) + 1);
}

void OffsetPointToWindow(Point* point, const ToolboxWindow* window) {
  if (!point || !window) return;
  const GrafPort& port = window->record.port;
  // The sum is made in 32 bits: global 150 with origin 100 and portRect.left 30 gives 80.
  point->h = ClampCoordinate(int32_t(point->h) + port.portRect.left - port.globalOrigin.h);
  point->v = ClampCoordinate(int32_t(point->v) + port.portRect.top - port.globalOrigin.v);
}

// When toolbox windows lie beyond the visible desktop the frame grows
// scroll bars that move them back into view.
#include <algorithm>
#include <vector>

#include "toolbox/core/events.h"
#include "toolbox/ui/native_windows.h"

namespace {

constexpr char kScrollBarClass[] = "SCROLLBAR";
// A window may stick out this far before a bar appears.
constexpr int32_t kSlack = 6;
constexpr uint32_t kBarColour = 0xC0C0C0;

struct BarRange {
  int32_t minimum, maximum, page, position;
};
BarRange gHorizontalRange = {0, 0, 0, 0}, gVerticalRange = {0, 0, 0, 0};

int32_t BarSize() { return 16 / ScreenDivisor(); }

// The desktop below the menu bar.
Rect DesktopArea() {
  Rect area = {0, 0, 0, 0};
  if (GrafPtr desktop = GetDesktopPort()) area = desktop->portRect;
  if (gMenuBarWindow) area.top = gMenuBarHeight;
  return area;
}

Rect WindowsExtent() {
  Rect extent = {0, 0, 0, 0};
  bool any = false;
  for (ToolboxWindow* w = gWindowList; w; w = w->nextWindow) {
    if (!w->visible || w->floating) continue;
    if (!any) extent = w->strucBox;
    else UnionRect(&extent, &w->strucBox, &extent);
    any = true;
  }
  return extent;
}

// A bar of the frame painted plain, created when missing, placed.
void PlaceBar(PlatformWindow* bar, bool needed, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  const PlatformWindowSystemOps* system = PlatformWindowSystem();
  if (!needed) {
    if (*bar) system->DestroyWindow(*bar);
    *bar = 0;
    return;
  }
  const int32_t scale = ScreenDivisor();
  const int32_t x = left * scale, y = top * scale;
  const int32_t width = std::max(right - left, 0) * scale, height = std::max(bottom - top, 0) * scale;
  if (!*bar) *bar = system->CreateWindow(kScrollBarClass, gFrameWindow, x, y, width, height, true);
  if (!*bar) return;
  system->MoveWindow(*bar, x, y, width, height);
  std::vector<uint8_t> grey(size_t(std::max(width, 1)) * size_t(std::max(height, 1)) * 4);
  for (size_t i = 0; i + 3 < grey.size(); i += 4) {
    grey[i] = uint8_t(kBarColour), grey[i + 1] = uint8_t(kBarColour >> 8);
    grey[i + 2] = uint8_t(kBarColour >> 16), grey[i + 3] = 0;
  }
  system->DrawWindowPixels(*bar, 0, 0, width, height, grey.data(), std::max(width, 1) * 4, 32);
}

}  // namespace

FrameBarsNeeded FrameScrollBarsNeeded(const Rect* areaIn, const Rect* extent, int16_t scale) {
  Rect area = *areaIn;
  const int32_t bar = 16 / std::max<int16_t>(scale, 1);
  FrameBarsNeeded need = {false, false};
  need.horizontal = extent->left < area.left - kSlack || extent->right > area.right + kSlack;
  if (need.horizontal) area.bottom = int16_t(area.bottom - bar);
  need.vertical = extent->top < area.top - kSlack || extent->bottom > area.bottom + kSlack;
  if (need.vertical) {
    area.right = int16_t(area.right - bar);
    if (!need.horizontal) need.horizontal = extent->right > area.right + kSlack;
  }
  return need;
}

void UpdateFrameScrollBars() {
  if (!gFrameWindow) return;
  Rect area = DesktopArea();
  if (area.bottom <= area.top || area.right <= area.left) return;
  Rect extent = WindowsExtent();
  if (extent.bottom <= extent.top || extent.right <= extent.left) extent = area;
  const FrameBarsNeeded need = FrameScrollBarsNeeded(&area, &extent, int16_t(ScreenDivisor()));
  const int32_t bar = BarSize();
  if (need.horizontal) area.bottom = int16_t(area.bottom - bar);
  if (need.vertical) area.right = int16_t(area.right - bar);
  PlaceBar(&gFrameHorizontalBar, need.horizontal, area.left, area.bottom, area.right, area.bottom + bar);
  PlaceBar(&gFrameVerticalBar, need.vertical, area.right, area.top, area.right + bar, area.bottom);
  PlaceBar(&gFrameSizeBox, need.horizontal && need.vertical, area.right, area.bottom,
           area.right + bar, area.bottom + bar);
  gHorizontalRange = {std::min(extent.left, area.left), std::max(extent.right, area.right),
                      area.right - area.left, area.left};
  gVerticalRange = {std::min(extent.top, area.top), std::max(extent.bottom, area.bottom),
                    area.bottom - area.top, area.top};
}

void ScrollFrameByScrollBar(bool horizontal, int16_t code, int32_t amount) {
  BarRange& range = horizontal ? gHorizontalRange : gVerticalRange;
  int32_t position = range.position;
  if (code == 0) position += 32 * amount;
  else if (code == 1) position += range.page * amount;
  else if (code == 2) position = amount;
  position = std::max(std::min(position, range.maximum - range.page), range.minimum);
  const int32_t delta = range.position - position;
  if (delta != 0)
    for (ToolboxWindow* w = gWindowList; w; w = w->nextWindow)
      if (!w->floating) MoveToolboxWindowBy(w, horizontal ? delta : 0, horizontal ? 0 : delta);
  if (code == 2) range.position = position;
  else UpdateFrameScrollBars();
  WaitTicks(0);
}

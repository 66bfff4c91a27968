#include "tools/korvalin_toolbox/frames_scene.h"

#include <cstdio>

#include "toolbox/appearance/theme_window_frames.h"
#include "toolbox/graphics/colors.h"
#include "toolbox/core/window_layer.h"
#include "toolbox/ui/window_box_tracking.h"
#include "toolbox/ui/window_frame_definition.h"
#include "toolbox/ui/window_geometry.h"

bool gFramesTrack = false;

namespace {

struct FrameWindow {
  const char* title;
  int16_t procID;
  uint32_t colour;
};
// procIDs: a zoomable document, a plain modal dialog, an alert, a movable
// modal dialog, a resizable zoomable utility window, and a resizable
// floating window with its title down the side.
constexpr FrameWindow kFrameWindows[] = {
    {"Document", 8, 0xF4F0E8},    {"Dialog", 1, 0xE8F0F4}, {"Alert", 7, 0xF4E8E8},
    {"Movable", 5, 0xE8F4E8},     {"Utility", 1063, 0xF0E8F4}, {"Floating", 1075, 0xF4F4E0},
};
constexpr char kInactiveSuffix[] = "-inactive";
constexpr int16_t kColumns = 3, kCellWidth = 260, kCellHeight = 145, kLeft = 30, kTop = 36;
constexpr int16_t kContentWidth = 200, kContentHeight = 80;

struct PrintedPart {
  int16_t code, part;
};
constexpr PrintedPart kPrintedParts[] = {
    {kWindowTitleBarRgn, inDrag}, {kWindowCloseBoxRgn, inGoAway}, {kWindowZoomBoxRgn, inZoomOut},
    {kWindowCollapseBoxRgn, inCollapseBox}, {kWindowGrowRgn, inGrow},
};

void DrawWindow(ToolboxWindow* window) {
  GrafPtr previous = GetPort();
  SetPort(&window->record.port);
  window->windowDefProc(window->procID, window, wDraw, 0);
  SetPort(previous);
}

void PrintParts(ToolboxWindow* window, int32_t scale) {
  RgnHandle region = NewRgn();
  if (!region) return;
  for (const PrintedPart& p : kPrintedParts) {
    GetWindowRegion(window, p.code, region);
    const Rect r = GetRgnBBox(region);
    if (EmptyRgn(region) || r.right <= r.left || r.bottom <= r.top) continue;
    const int16_t part = p.code == kWindowZoomBoxRgn && (window->attributes & kThemeWindowZoomed) ? int16_t(inZoomIn) : p.part;
    std::printf("part-rect %s %d %d %d %d %d\n", window->title, part, r.left * scale, r.top * scale,
                r.right * scale, r.bottom * scale);
  }
  DisposeRgn(region);
}

}  // namespace

bool OpenFramesScene(int32_t scale) {
  int32_t index = 0;
  ToolboxWindow* made[2 * (sizeof kFrameWindows / sizeof kFrameWindows[0])] = {};
  for (const FrameWindow& spec : kFrameWindows) {
    for (bool active : {true, false}) {
      char title[64];
      std::snprintf(title, sizeof title, "%s%s", spec.title, active ? "" : kInactiveSuffix);
      const int16_t left = int16_t(kLeft + (index % kColumns) * kCellWidth);
      const int16_t top = int16_t(kTop + (index / kColumns) * kCellHeight);
      const Rect bounds = {top, left, int16_t(top + kContentHeight), int16_t(left + kContentWidth)};
      ToolboxWindow* window = NewWindow(nullptr, &bounds, title, false, spec.procID, kFrontOfAll, true, 0, 8);
      if (!window) return false;
      // The scene shows its windows at once, without their transitions.
      window->noTransition = 1;
      // Every frame that has a title bar shows the collapse box too.
      if (window->attributes & kThemeWindowHasTitle) window->attributes |= kThemeWindowCollapseBox;
      GrafPtr previous = GetPort();
      SetPort(&window->record.port);
      RGBForeColorFromLong(spec.colour);
      PaintRect(&window->record.port.portRect);
      SetPort(previous);
      ShowWindow(window);
      made[index++] = window;
    }
  }
  // The states are the scene's, whatever the layers would make of them.
  for (int32_t i = 0; i < index; ++i) {
    made[i]->hilited = (i % 2) == 0;
    DrawWindow(made[i]);
  }
  for (int32_t i = 0; i < index; ++i) {
    ToolboxWindow* window = made[i];
    const Rect& s = window->strucBox;
    std::printf("window %s %d %d %d %d %06X\n", window->title, s.left * scale, s.top * scale, s.right * scale,
                s.bottom * scale, kFrameWindows[i / 2].colour);
    PrintParts(window, scale);
  }
  return true;
}

namespace {

constexpr Rect kGrowLimits = {40, 80, 2000, 2000};

void PrintStructure(const char* what, ToolboxWindow* window, bool size) {
  const int32_t scale = ScreenDivisor();
  const Rect& s = window->strucBox;
  if (size) std::printf("%s %s %d %d\n", what, window->title, (s.right - s.left) * scale, (s.bottom - s.top) * scale);
  else std::printf("%s %s %d %d\n", what, window->title, s.left * scale, s.top * scale);
}

// What the application does with a click on a frame part.
void ActOnPart(ToolboxWindow* window, int16_t part, Point where) {
  part = TrackWindowPart(window, part, where);
  const Rect before = window->strucBox;
  switch (part) {
    case inDrag:
      DragWindowFrame(window, where, nullptr);
      if (window->strucBox.left != before.left || window->strucBox.top != before.top) PrintStructure("moved", window, false);
      break;
    case inGrow: {
      const int32_t size = GrowWindow(window, &kGrowLimits, where);
      if (!size) break;
      SizeWindow(window, int16_t(size & 0xFFFF), int16_t(uint32_t(size) >> 16), true);
      PrintStructure("size", window, true);
      if (window->strucBox.left != before.left || window->strucBox.top != before.top) PrintStructure("moved", window, false);
      break;
    }
    case inZoomIn:
    case inZoomOut:
      if (!TrackBox(window, part, where)) break;
      ZoomWindow(window, part);
      std::printf("%s %s\n", part == inZoomOut ? "zoomed" : "unzoomed", window->title);
      break;
    default:
      break;
  }
  // The collapse box acted inside the part tracking.
  if (window->strucBox.bottom - window->strucBox.top != before.bottom - before.top && part == -1)
    std::printf("%s %s\n", (window->attributes & kThemeWindowCollapsed) ? "collapsed" : "expanded", window->title);
}

}  // namespace

void PrintFramesClick(Point where) {
  ToolboxWindow* window = nullptr;
  const int16_t part = FindWindow(&window, where);
  if (window) std::printf("part %d %s\n", part, window->title);
  else std::printf("part %d\n", part);
  std::fflush(stdout);
  if (gFramesTrack && window && part > inContent) ActOnPart(window, part, where);
}

// Thumb outlines, growing, collapsing and zooming played on a timeline of
// mouse messages: what each returns and where the window ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "platform/window_compositor.h"
#include "tests/toolbox_ui/window_tracking_support.h"
#include "toolbox/core/startup.h"
#include "toolbox/appearance/theme_window_frames.h"
#include "toolbox/ui/window_box_tracking.h"
#include "toolbox/ui/window_frame_definition.h"
#include "toolbox/ui/window_geometry.h"

namespace window_tracking_test {

constexpr int16_t kResizableProc = 8;

std::string Describe(const Rect& r) {
  char text[64];
  std::snprintf(text, sizeof text, "%d %d %d %d", r.left, r.top, r.right, r.bottom);
  return text;
}

std::string Size(int32_t result) {
  return std::to_string(uint32_t(result) >> 16) + "x" + std::to_string(result & 0xFFFF);
}

class WindowTracking : public WindowTrackingTest {
 public:
  using WindowManagerTest::Make;
  using WindowTrackingTest::MoveAt;
  using WindowTrackingTest::Press;
  using WindowTrackingTest::ReleaseAt;
};

struct Case {
  const char* name;
  std::function<std::string(WindowTracking&)> run;
  const char* expected;
};

// A thumb of 20 x 10 at 100, 100 with its slop rectangle 50..200.
int32_t DragThumb(WindowTracking& t, int16_t axis, std::function<void()> timeline) {
  RgnHandle thumb = NewRgn();
  const Rect r = {100, 100, 110, 120};
  RectRgn(thumb, &r);
  const Rect limit = {0, 0, 600, 800}, slop = {50, 50, 200, 200};
  const Point start = {105, 110};
  t.Press(start);
  timeline();
  const int32_t result = TrackThumbOutline(thumb, &limit, start, &slop, axis, nullptr);
  DisposeRgn(thumb);
  return result;
}

TEST_F(WindowTracking, Cases) {
  const Case cases[] = {
      {"a thumb released outside the slop rectangle",
       [](WindowTracking& t) {
         const int32_t result = DragThumb(t, 0, [&t] {
           t.MoveAt(20, 130, 120);
           t.ReleaseAt(60, 400, 120);
         });
         return std::to_string(uint32_t(result));
       },
       "2147516416"},
      {"axis 1 ignores vertical motion",
       [](WindowTracking& t) {
         const int32_t result = DragThumb(t, 1, [&t] {
           t.MoveAt(20, 115, 140);
           t.ReleaseAt(60, 130, 180);
         });
         return "dv " + std::to_string(int16_t(uint32_t(result) >> 16)) + " dh " + std::to_string(int16_t(result));
       },
       "dv 0 dh 20"},
      {"growing from the left edge moves the origin and keeps the right edge",
       [](WindowTracking& t) {
         ToolboxWindow* w = t.Make("Left", kResizableProc, kFrontOfAll, true, Rect{100, 100, 300, 400});
         const Point start = {200, 98};
         t.Press(start);
         t.ReleaseAt(100, 68, 200);
         const Rect limits = {50, 50, 1000, 1000};
         const int32_t result = GrowWindow(w, &limits, start);
         SizeWindow(w, int16_t(result & 0xFFFF), int16_t(uint32_t(result) >> 16), true);
         return Size(result) + " content " + Describe(WindowContentGlobal(w)) + " native " +
                std::to_string(w->strucBox.left + w->record.port.frameInsets[1]);
       },
       "200x330 content 70 100 400 300 native 70"},
      {"the minimum width holds",
       [](WindowTracking& t) {
         ToolboxWindow* w = t.Make("Narrow", kResizableProc, kFrontOfAll, true, Rect{100, 100, 300, 400});
         const Point start = {295, 395};
         t.Press(start);
         t.MoveAt(70, 300, 295);
         t.ReleaseAt(200, 195, 295);
         const Rect limits = {50, 150, 1000, 1000};
         return Size(GrowWindow(w, &limits, start));
       },
       "200x150"},
      {"growing from the left edge below the minimum stops the left edge, not the right one",
       [](WindowTracking& t) {
         ToolboxWindow* w = t.Make("LeftNarrow", kResizableProc, kFrontOfAll, true, Rect{100, 100, 300, 400});
         const Point start = {200, 98};
         t.Press(start);
         t.ReleaseAt(100, 350, 200);
         const Rect limits = {50, 150, 1000, 1000};
         const int32_t result = GrowWindow(w, &limits, start);
         SizeWindow(w, int16_t(result & 0xFFFF), int16_t(uint32_t(result) >> 16), true);
         return Size(result) + " content " + Describe(WindowContentGlobal(w));
       },
       "200x150 content 250 100 400 300"},
      {"a grow that ends where it began",
       [](WindowTracking& t) {
         ToolboxWindow* w = t.Make("Same", kResizableProc, kFrontOfAll, true, Rect{100, 100, 300, 400});
         const Point start = {295, 395};
         t.Press(start);
         t.MoveAt(70, 425, 315);
         t.ReleaseAt(200, 395, 295);
         const Rect limits = {50, 50, 1000, 1000};
         return std::to_string(GrowWindow(w, &limits, start));
       },
       "0"},
      {"two collapsed windows side by side on the bottom row, expanding restores exactly",
       [](WindowTracking& t) {
         ToolboxWindow* a = t.Make("A", kResizableProc, kFrontOfAll, true, Rect{100, 100, 300, 400});
         ToolboxWindow* b = t.Make("B", kResizableProc, kFrontOfAll, true, Rect{150, 200, 350, 450});
         CollapseWindow(a);
         CollapseWindow(b);
         std::string out = "a bottom " + std::to_string(a->strucBox.bottom) + " left " + std::to_string(a->strucBox.left) +
                           " b left " + std::string(b->strucBox.left == a->strucBox.right ? "at a's right" : "elsewhere") +
                           " same row " + (b->strucBox.top == a->strucBox.top ? "yes" : "no");
         CollapseWindow(a);
         return out + " restored " + Describe(WindowContentGlobal(a)) +
                ((a->attributes & kThemeWindowCollapsed) ? " collapsed" : " open");
       },
       "a bottom 600 left 0 b left at a's right same row yes restored 100 100 400 300 open"},
      {"zooming a collapsed window keeps the rectangle saved when it collapsed",
       [](WindowTracking& t) {
         ToolboxWindow* w = t.Make("Zoom", kResizableProc, kFrontOfAll, true, Rect{100, 100, 300, 400});
         CollapseWindow(w);
         ZoomWindow(w, inZoomOut);
         const std::string zoomed = (w->attributes & kThemeWindowZoomed) ? "zoomed" : "not zoomed";
         const std::string wide = WindowContentGlobal(w).right - WindowContentGlobal(w).left > 700 ? " wide" : " narrow";
         ZoomWindow(w, inZoomIn);
         return zoomed + wide + " back " + Describe(WindowContentGlobal(w));
       },
       "zoomed wide back 100 100 400 300"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.run(*this), c.expected);
    gMouseButtonState = 0;
    EventRecord record;
    while (GetNextEvent(everyEvent, &record)) {
    }
    while (gWindowList) {
      ToolboxWindow* w = gWindowList;
      DisposeWindow(w);
      DisposeWindowRecord(w);
    }
  }
}

TEST_F(WindowTracking, TrackBoxIsTrueOnlyWhenReleasedOverTheSameBox) {
  ToolboxWindow* w = Make("Box", kResizableProc, kFrontOfAll, true, Rect{100, 100, 300, 400});
  RgnHandle zoom = NewRgn();
  GetWindowRegion(w, kWindowZoomBoxRgn, zoom);
  const Rect box = GetRgnBBox(zoom);
  DisposeRgn(zoom);
  ASSERT_FALSE(EmptyRect(&box));
  const Point inside = {int16_t((box.top + box.bottom) / 2), int16_t((box.left + box.right) / 2)};
  struct Row {
    int16_t releaseH, releaseV;
    bool expected;
  } const rows[] = {{inside.h, inside.v, true}, {int16_t(inside.h - 60), int16_t(inside.v + 100), false}};
  for (const Row& row : rows) {
    Press(inside);
    MoveAt(20, int16_t(inside.h + 200), inside.v);
    ReleaseAt(60, row.releaseH, row.releaseV);
    EXPECT_EQ(TrackBox(w, inZoomOut, inside), row.expected);
    EXPECT_EQ(w->widgetState & 0x02, 0) << "the pressed look ends with the button";
    EventRecord record;
    while (GetNextEvent(everyEvent, &record)) {
    }
  }
}

TEST_F(WindowTracking, TitlesKeepEveryCharacterAndTheApplicationNameTitlesTheFrame) {
  ToolboxWindow* w = Make("Plain", kResizableProc);
  // Kana and a note sign: neither is in Mac Roman.
  const char* title = "\xE6\xA5\xBD\xE8\xAD\x9C \xF0\x9D\x84\x9E";
  SetWTitleUTF8(w, title);
  char back[256];
  GetWTitleUTF8(w, back);
  EXPECT_STREQ(back, title);
  std::string longTitle(300, 'a');
  longTitle.replace(253, 3, "\xE2\x82\xAC");
  SetWTitleUTF8(w, longTitle.c_str());
  GetWTitleUTF8(w, back);
  EXPECT_EQ(std::string(back), std::string(253, 'a')) << "cut before a character that does not fit";

  const std::string saved = gApplicationName;
  SetApplicationName("Korvalin Test");
  EXPECT_STREQ(CompositorFrameTitle(), "Korvalin Test");
  SetApplicationName(saved.c_str());
}

}  // namespace window_tracking_test

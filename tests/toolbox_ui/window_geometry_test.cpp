// Moving and sizing windows, dragging them by the title bar, the border
// width from the INI file, drawers beside their parents and the mouse wheel.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <functional>
#include <string>

#include "tests/toolbox_ui/window_tracking_support.h"
#include "toolbox/appearance/theme_boxes.h"
#include "toolbox/core/toolbox_init.h"
#include "toolbox/ui/window_geometry.h"

namespace window_geometry_test {

std::string Describe(const Rect& r) {
  char text[64];
  std::snprintf(text, sizeof text, "%d %d %d %d", r.left, r.top, r.right, r.bottom);
  return text;
}

class WindowGeometry : public WindowTrackingTest {
 public:
  using WindowManagerTest::Make;
  using WindowTrackingTest::MoveAt;
  using WindowTrackingTest::Press;
  using WindowTrackingTest::ReleaseAt;
  // A document at the content rectangle, shown.
  ToolboxWindow* Document(const char* title, Rect content) { return Make(title, kDocumentProc, kFrontOfAll, true, content); }

 protected:
  void TearDown() override {
    gMenuBarHeight = 0;
    gPendingWheelLines = 0;
    WindowTrackingTest::TearDown();
  }
};

struct Case {
  const char* name;
  std::function<std::string(WindowGeometry&)> run;
  const char* expected;
};

TEST_F(WindowGeometry, Cases) {
  const Case cases[] = {
      {"MoveWindow puts the content at h, v without selecting; the structure moves as much",
       [](WindowGeometry& t) {
         ToolboxWindow* w = t.Document("Back", Rect{0, 0, 100, 200});
         t.Document("Front", Rect{300, 300, 400, 400});
         const Rect before = w->strucBox;
         MoveWindow(w, 10, 50, false);
         const Rect content = WindowContentGlobal(w);
         return Describe(content) + " moved " + std::to_string(w->strucBox.left - before.left) + "," +
                std::to_string(w->strucBox.top - before.top) + " front " + FrontWindow()->title;
       },
       "10 50 210 150 moved 10,50 front Front"},
      {"widening erases the new strip and leaves the update region alone",
       [](WindowGeometry& t) {
         ToolboxWindow* w = t.Document("Wide", Rect{100, 100, 200, 300});
         SetEmptyRgn(w->record.updateRgn);
         const Rect wider = {100, 100, 200, 340};
         MoveSizeWindowNative(w, &wider, false, false, false, false);
         return Describe(WindowContentGlobal(w)) + (EmptyRgn(w->record.updateRgn) ? " valid" : " invalid");
       },
       "100 100 340 200 valid"},
      {"heightening erases the new strip and adds it to the update region",
       [](WindowGeometry& t) {
         ToolboxWindow* w = t.Document("Tall", Rect{100, 100, 200, 300});
         SetEmptyRgn(w->record.updateRgn);
         const Rect taller = {100, 100, 240, 300};
         MoveSizeWindowNative(w, &taller, false, false, false, false);
         const Rect update = GetRgnBBox(w->record.updateRgn);
         return Describe(WindowContentGlobal(w)) + " update " + std::to_string(update.right - update.left) + "x" +
                std::to_string(update.bottom - update.top);
       },
       "100 100 300 240 update 200x40"},
      {"dragging upwards stops with the content under the menu bar",
       [](WindowGeometry& t) {
         gMenuBarHeight = 20;
         ToolboxWindow* w = t.Document("Dragged", Rect{200, 100, 300, 300});
         const Point start = {290, 150};
         t.Press(start);
         t.MoveAt(20, 170, 250);
         t.ReleaseAt(60, 190, 10);
         DragWindowFrame(w, start, nullptr);
         return Describe(WindowContentGlobal(w));
       },
       "140 20 340 120"},
      {"a drawer on the left ends at the parent's content left minus both margins",
       [](WindowGeometry& t) {
         ToolboxWindow* parent = t.Document("Parent", Rect{100, 100, 300, 500});
         ToolboxWindow* drawer = t.Make("Drawer", 20, kFrontOfAll, false, Rect{0, 0, 150, 80});
         SetDrawerParent(drawer, parent, 0);
         OpenDrawer(drawer);
         const Rect c = WindowContentGlobal(drawer);
         const int32_t expectedRight = 100 - parent->record.port.frameInsets[1] - drawer->record.port.frameInsets[3];
         return std::string(c.right == expectedRight ? "right at 100 minus margins" : "right " + std::to_string(c.right)) +
                " width " + std::to_string(c.right - c.left) + " rows " + std::to_string(c.top) + "-" +
                std::to_string(c.bottom) + " after parent " + (parent->nextWindow == drawer ? "yes" : "no");
       },
       "right at 100 minus margins width 80 rows 100-300 after parent yes"},
      {"a wheel turn of -3 over a scroll bar without handler clicks 4 below its top",
       [](WindowGeometry&) {
         const Rect bars[] = {Rect{0, 0, 15, 300}, Rect{10, 385, 290, 400}, Rect{10, 200, 290, 215}};
         const int32_t chosen = NearestScrollBar(bars, 3, Point{150, 390});
         Rect global = bars[chosen];
         OffsetRect(&global, 100, 100);
         ClickScrollBarForWheel(&global, -3);
         EventRecord down, up;
         const bool gotDown = GetNextEvent(mDownMask, &down), gotUp = GetNextEvent(mUpMask, &up);
         return "bar " + std::to_string(chosen) + " down " + (gotDown ? std::to_string(down.where.h) + "," + std::to_string(down.where.v) : "none") +
                " up " + (gotUp ? "yes" : "no") + " pending " + std::to_string(gPendingWheelLines);
       },
       "bar 1 down 492,114 up yes pending 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.run(*this), c.expected);
    while (gWindowList) {
      ToolboxWindow* w = gWindowList;
      DisposeWindow(w);
      DisposeWindowRecord(w);
    }
  }
}

TEST_F(WindowGeometry, TheWheelGoesToTheHandlerElseIsNotHandledWithoutScrollBar) {
  ToolboxWindow* w = Document("Wheel", Rect{100, 100, 300, 400});
  gGlobalMouse = Point{200, 200};
  EXPECT_FALSE(DispatchMouseWheel(2));
  gGlobalMouse = Point{550, 750};
  EXPECT_FALSE(DispatchMouseWheel(2)) << "the desktop";
  static int32_t delta = 0;
  auto handler = [](HandlerEvent*, Collection parameters, void*) -> int32_t {
    Size size = sizeof delta;
    GetCollectionItem(parameters, int32_t(FourCharCode("mwdl")), int32_t(FourCharCode("long")), &size, &delta);
    return 0;
  };
  const EventTypeSpec wheel = {FourCharCode("mous"), 10};
  ASSERT_EQ(InstallEventHandler(w->handlers, handler, 1, &wheel, nullptr, nullptr), noErr);
  gGlobalMouse = Point{200, 200};
  EXPECT_TRUE(DispatchMouseWheel(2));
  RunQueuedEventHandlers();
  EXPECT_EQ(delta, -2);
}

TEST_F(WindowGeometry, TheBorderWidthComesFromTheIniFileInTwipsOrPixels) {
  char folder[] = "/tmp/korvalin-border-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", folder, 1);
  struct Row {
    const char* value;  // null: no key
    int16_t width;
  } const rows[] = {{nullptr, 0}, {"-15", 0}, {"3", 2}, {"-45", 2}, {"junk", 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value ? row.value : "absent");
    ForgetIniFile();
    if (row.value) {
      ASSERT_TRUE(PutIniString("Windows", "BorderWidth", row.value));
    }
    gCachedBorderWidth = -1;
    EXPECT_EQ(GetSystemBorderWidth(), row.width);
  }
  if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
  ForgetIniFile();
  gCachedBorderWidth = -1;
  std::system((std::string("rm -rf ") + folder).c_str());
}

}  // namespace window_geometry_test

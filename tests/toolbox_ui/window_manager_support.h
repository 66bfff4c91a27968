// Windows made by NewWindow on a headless frame, named by their titles, and
// the list described as the titles front to back.
#pragma once

#include <map>
#include <string>

#include "tests/toolbox_ui/frame_test_support.h"

constexpr int16_t kDocumentProc = 0, kFloatingProc = 1057, kModalProc = 1;

class WindowManagerTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    OpenFrame(800, 600);
    gPendingActivateWindow = gPendingDeactivateWindow = nullptr;
  }
  void TearDown() override {
    while (gWindowList) {
      ToolboxWindow* w = gWindowList;
      DisposeWindow(w);
      DisposeWindowRecord(w);
    }
    gPendingActivateWindow = gPendingDeactivateWindow = nullptr;
    FrameTest::TearDown();
  }

  ToolboxWindow* Make(const char* title, int16_t procID, ToolboxWindow* behind = kFrontOfAll, bool visible = true,
                      Rect bounds = Rect{100, 100, 300, 400}) {
    ToolboxWindow* w = NewWindow(nullptr, &bounds, title, visible, procID, behind, true, 0, 8);
    if (w) named_[title] = w;
    return w;
  }
  ToolboxWindow* operator[](const std::string& title) { return named_[title]; }

  // Titles of the windows front to back that pass the test.
  static std::string Titles(bool (*keep)(const ToolboxWindow*)) {
    std::string out;
    for (ToolboxWindow* w = gWindowList; w; w = w->nextWindow)
      if (keep(w)) out += (out.empty() ? "" : " ") + std::string(w->title);
    return out;
  }
  static std::string Order() {
    return Titles([](const ToolboxWindow*) { return true; });
  }
  static std::string Hilited() {
    return Titles([](const ToolboxWindow* w) { return w->hilited != 0; });
  }
  static std::string Visible() {
    return Titles([](const ToolboxWindow* w) { return w->visible != 0; });
  }

 private:
  std::map<std::string, ToolboxWindow*> named_;
};

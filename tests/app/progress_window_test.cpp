// The progress of a recognition as the application shows it: a batch
// document's status lines at each verbosity, the bar drawn into an
// interactive window, and the phase pictures' layout in windows of several
// sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/shell/application_startup.h"
#include "app/shell/document_window.h"
#include "app/shell/progress_window.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/log.h"
#include "toolbox/graphics/quickdraw.h"

namespace progress_window_test {

class Progress : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_.ops.ShowPhaseLine = ShowPhaseLineInWindow;
    ui_.ops.ShowPhaseBar = ShowPhaseBarInWindow;
  }
  void TearDown() override {
    SetProgressTarget(nullptr);
    if (doc_) CloseDocumentWindow(doc_);
  }
  void Target(bool batch) {
    doc_ = NewDocumentWindow(batch);
    SetProgressTarget(doc_);
  }
  // Every line a batch document sends to the console.
  static std::string Lines(void (*calls)()) {
    testing::internal::CaptureStderr();
    calls();
    return testing::internal::GetCapturedStderr();
  }

  TestInterface ui_;
  DocumentWindow* doc_ = nullptr;
};

TEST_F(Progress, ABatchDocumentSendsOneLinePerCallOnlyAboveVerbosityZero) {
  Target(true);
  auto calls = [] {
    SetProgressPhase(4, "%s", "");
    ShowProgressPageCount(9, 1, 3);
    ShowProgressPageCount(9, 1, 1);  // one page: no count
    ShowProgressCount(2, 5);
  };
  gLogSettings.verbosity = 0;
  EXPECT_EQ(Lines(calls), "");
  gLogSettings.verbosity = 1;
  const std::string lines = Lines(calls);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 4) << lines;
  EXPECT_NE(lines.find(" 1/3\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find(" 2/5\n"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("1/1"), std::string::npos) << lines;
}

TEST_F(Progress, WithoutATargetNothingIsSent) {
  gLogSettings.verbosity = 2;
  EXPECT_EQ(Lines([] { SetProgressPhase(3, "detail"); }), "");
}

TEST_F(Progress, AHugeDetailIsSentWhole) {
  Target(true);
  gLogSettings.verbosity = 1;
  static const std::string detail(10000, 'd');
  const std::string line = Lines([] { SetProgressPhase(2, "%s", detail.c_str()); });
  EXPECT_NE(line.find(detail + "\n"), std::string::npos);
}

TEST_F(Progress, AnInteractiveWindowShowsTheBarUnderTheStatusBand) {
  InterfaceColors = kInterfaceColorTable;
  Target(false);
  doc_->window->port = NewGWorld(400, 300, 24);
  ASSERT_NE(doc_->window->port, nullptr);
  DrawProgressBar(1, 2);
  DrawProgressBar(1, 2);
  // The status band ends at 164: the bar runs from 100 to 300, 180 to 196.
  GrafPtr saved = GetPort();
  SetPort(doc_->window->port);
  RGBColor filled{}, empty{};
  GetPortPixel(150, 188, &filled);
  GetPortPixel(250, 188, &empty);
  SetPort(saved);
  EXPECT_EQ(filled.green >> 8, kInterfaceColorTable[14].green >> 8);
  EXPECT_EQ(empty.green >> 8, kInterfaceColorTable[15].green >> 8);
}

TEST_F(Progress, PhasePicturesShrinkByAThirdUntilTheyFit) {
  struct Case {
    int16_t width, height;
    int16_t size;
    int columns;
  };
  const Case cases[] = {
      {400, 1000, 48, 5}, {200, 800, 32, 4}, {200, 700, 21, 4}, {200, 600, 14, 5},
      {40, 600, 48, 1},  // too narrow for two columns: one, whatever the size
  };
  for (const Case& c : cases) {
    const Rect port = {0, 0, c.height, c.width};
    Rect cells[kProgressPhaseCount];
    EXPECT_EQ(LayoutProgressPhaseCells(port, cells), c.size) << c.width << "x" << c.height;
    int columns = 1;
    while (columns < kProgressPhaseCount && cells[columns].top == cells[0].top) ++columns;
    EXPECT_EQ(columns, c.columns) << c.width << "x" << c.height;
    EXPECT_EQ(cells[0].bottom - cells[0].top, c.size + 16);
  }
}

}  // namespace progress_window_test

// The phases of a recognition: each line is the phase's name and its detail,
// a line is not shown again while neither changes, and the bar only grows
// until the next phase.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/interface_strings.h"
#include "tests/support/test_interface.h"
#include "tests/toolbox_core/files_test_support.h"
#include "toolbox/core/progress.h"

namespace progress_phases_test {

struct Shown {
  std::vector<std::string> lines;  // "previous>phase line"
  std::vector<std::string> bars;   // "length" or "length pause"
};
Shown gShown;

class ProgressPhases : public ::testing::Test {
 protected:
  void SetUp() override {
    gShown = Shown{};
    ui_.ops.ShowPhaseLine = [](int16_t previous, int16_t phase, const char* line) {
      gShown.lines.push_back(std::to_string(previous) + ">" + std::to_string(phase) + " " + line);
    };
    ui_.ops.ShowPhaseBar = [](int16_t length, bool pause) {
      gShown.bars.push_back(std::to_string(length) + (pause ? " pause" : ""));
    };
    ResetProgressPhase();
  }
  void TearDown() override { ResetProgressPhase(); }

  ScratchFolder scratch_;
  InterfaceStrings strings_{{{kProgressPhaseNameList, 1, "Reading"},
                             {kProgressPhaseNameList, 4, "Staves"},
                             {kProgressPhaseNameList, 10, "Rhythm"},
                             {kProgressPhaseNameList, 13, "Items"},
                             {kProgressWordList, kProgressPageCountWord, "Page"},
                             {kProgressWordList, kProgressItemCountWord, "Item"}}};
  TestInterface ui_;
};

TEST_F(ProgressPhases, ALineIsTheNameAndItsDetail) {
  ASSERT_TRUE(strings_.ok());
  SetProgressPhase(0);
  SetProgressPhase(3, " (%d staves)", 12);
  ShowProgressPageCount(9, 2, 4);
  ShowProgressPageCount(9, 1, 1);  // one page: no count
  ShowProgressCount(3, 7);
  EXPECT_EQ(gShown.lines, (std::vector<std::string>{"-1>0 Reading", "0>3 Staves (12 staves)", "3>9 Rhythm : Page 2/4",
                                                    "9>9 Rhythm", "9>12 Items : Item 3/7"}));
}

TEST_F(ProgressPhases, TheSameLineInTheSamePhaseIsShownOnce) {
  struct Step {
    int16_t phase;
    long n, total;  // a page count; total 0 for the phase alone
    bool shown;
  };
  const Step steps[] = {
      {3, 0, 0, true},   {3, 0, 0, false},  // the phase set twice in a row
      {9, 1, 2, true},   {9, 2, 2, true},    {9, 2, 2, false},  // each page once
      {4, 0, 0, true},   {3, 0, 0, true},   // a phase that comes back after another
  };
  size_t expected = 0;
  for (const Step& s : steps) {
    if (s.total)
      ShowProgressPageCount(s.phase, s.n, s.total);
    else
      SetProgressPhase(s.phase);
    expected += s.shown;
    EXPECT_EQ(gShown.lines.size(), expected) << "phase " << s.phase << " " << s.n << "/" << s.total;
  }
  // After a new document's reset the first phase is shown again.
  ResetProgressPhase();
  SetProgressPhase(3);
  EXPECT_EQ(gShown.lines.size(), expected + 1);
}

TEST_F(ProgressPhases, TheBarOnlyGrowsUntilTheNextPhase) {
  struct Step {
    long n, total;
    int16_t length;  // after the call
  };
  const Step steps[] = {
      {1, 0, -1},   // no total: nothing drawn
      {1, 4, 50},
      {5, 3, 200},  // more than the total: a full bar
      {1, 3, 200},  // a smaller n keeps the bar
      {-7, 3, 200},
  };
  for (const Step& s : steps) {
    DrawProgressBar(s.n, s.total);
    EXPECT_EQ(ProgressBarLength(), s.length) << s.n << " of " << s.total;
  }
  // The same phase twice keeps the bar; a new one empties it.
  SetProgressPhase(3);
  DrawProgressBar(1, 2);
  SetProgressPhase(3);
  EXPECT_EQ(ProgressBarLength(), 100);
  SetProgressPhase(4);
  EXPECT_EQ(ProgressBarLength(), 0);
  EXPECT_EQ(CurrentProgressPhase(), 4);
  SetProgressPhase(16);
  EXPECT_EQ(CurrentProgressPhase(), -1);
}

TEST_F(ProgressPhases, ThePersonSeesTheFirstBarAndACompletedOne) {
  DrawProgressBar(1, 4);  // the first of the phase: paused on
  DrawProgressBar(2, 4);
  DrawProgressBar(2, 4);  // no growth: nothing to show
  DrawProgressBar(1, 1);  // completed in one step: paused on
  DrawProgressBar(1, 1);  // already full
  EXPECT_EQ(gShown.bars, (std::vector<std::string>{"50 pause", "100", "200 pause"}));
}

}  // namespace progress_phases_test

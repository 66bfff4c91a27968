// The engine's long operations (toolbox/core/progress.h, the owner a
// window) reach progress dialog 6300 through the application's back-end:
// scaled bar, shown only after a second, one dialog for nested levels, the
// folder batch keeping it, and a confirmed Cancel stopping the operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/shell/interface_back_end.h"
#include "platform/clock_table.h"
#include "tests/support/interface_strings.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/events.h"
#include "toolbox/core/progress.h"
#include "toolbox/ui/alerts.h"
#include "toolbox/ui/progress_dialogs.h"

namespace engine_progress_dialog_test {

// Drives the engine's progress calls from start to end with the display, the clock and the alert
// replaced. Display calls are written to gShown in order, WaitTicks moves the clock by hand, and
// the alert script records each question and returns gAnswer. A test begins a level, lets time
// pass, polls for a cancel and ends the level, then compares gShown, the questions and
// ProgressState. The replacements take lambdas without captures, which is why the recorded data is
// global.
std::vector<std::string> gShown;
bool gCancelHit = false;
// SetUp does not reset the clock. It only moves forward, so tests may count on time passed but not
// on a fixed value.
uint64_t gMilliseconds = 1000;
std::vector<std::string> gQuestions;
int16_t gAnswer = 2;  // no

void Record(const std::string& line) { gShown.push_back(line); }

// The dialog entries record their calls. The window entries do nothing, and OpenWindow answers
// false, so only the dialog can show progress. The entries must stay in the order in which the
// structure declares them.
constexpr ProgressDisplayOps kRecording = {
    .OpenDialog = [] { Record("open"); return true; },
    .CloseDialog = [] { Record("close"); },
    .SetDialogMaximum = [](int32_t m) { Record("maximum " + std::to_string(m)); },
    .SetDialogValue = [](int32_t v) { Record("value " + std::to_string(v)); },
    .SetDialogText = [](const char* t) { Record(std::string("text ") + t); },
    .PollDialogCancel = [] { return gCancelHit; },
    .OpenWindow = [](int32_t, bool) { return false; },
    .CloseWindow = [] {},
    .SetWindowMaximum = [](int32_t) {},
    .SetWindowValue = [](int16_t, int32_t) {},
    .SetWindowText = [](int16_t, const char*) {},
    .PollWindowCancel = [] { return false; },
};

PlatformClockOps FakeClock() {
  // Starts from a copy of the real table, so the other entries keep working and only the
  // milliseconds are faked.
  PlatformClockOps clock = *PlatformClock();
  clock.Milliseconds = [] { return gMilliseconds; };
  return clock;
}
const PlatformClockOps kFakeClock = FakeClock();

// A tick is a sixtieth of a second, about 16.7 ms. Rounding up to 17 ensures that at least the
// requested ticks have passed: 60 ticks become 1020 ms.
void WaitTicks(uint32_t ticks) { gMilliseconds += uint64_t(ticks) * 17; }

// The engine's poll (its positions are 64-bit).
bool EngineCancelled(int64_t position) { return ProgressCancelled(position); }

// The window the engine works for: an owner that is no tag.
const int kDocument = 0;
// Only the address matters, as the identity of the owner; the value behind it is not used.
const void* const kOwner = &kDocument;

class EngineProgress : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallUserInterface();
    ResetProgressDialogs();
    gShown.clear();
    gQuestions.clear();
    gCancelHit = false;
    gAnswer = 2;
    // Set after InstallUserInterface, so the recording table is the one in force whatever that
    // call installs. The earlier table is kept for TearDown.
    previousDisplay_ = SetProgressDisplay(&kRecording);
    previousClock_ = SetPlatformClock(&kFakeClock);
    gApplicationActive = 1;
    CommandLineJobFlag = 0;
    SetStandardAlertScript([](int16_t, const char* message, int16_t) -> int16_t {
      gQuestions.push_back(message);
      return gAnswer;
    });
  }
  void TearDown() override {
    while (ProgressDepth() > 0) EndProgress(kOwner);
    // Any level a stopped test left open has been ended by now, while the recording display was
    // still in place.
    ResetProgressDialogs();
    SetProgressDisplay(previousDisplay_);
    SetPlatformClock(previousClock_);
    SetStandardAlertScript(nullptr);
  }
  TestInterface ui_;
  // Entry 2 of the stage list is the text that BeginProgress(2, ...) shows. Entry 94 is the
  // question asked on a cancel, and the Yes and No entries match the answers 1 and 2.
  InterfaceStrings strings_{{{kApplicationStrings, 94, "Stop the operation?"},
                             {kYesNoAlertList, 1, "Yes"},
                             {kYesNoAlertList, 2, "No"},
                             {kProgressDialogStageList, 2, "Saving"}}};
  const ProgressDisplayOps* previousDisplay_ = nullptr;
  const PlatformClockOps* previousClock_ = nullptr;
};

TEST_F(EngineProgress, TheBarIsScaledAndShownAfterASecond) {
  struct Case {
    int64_t maximum;
    int64_t position;
    std::vector<std::string> shown;
  };
  // The bar goes up to 32000 at most. For 50000 the position 25000 becomes 25000 x 32000 / 50000 =
  // 16000, while 1000 fits and is used unscaled. A negative position is shown as 0.
  const Case cases[] = {
      {50000, 25000, {"open", "maximum 32000", "text Saving", "value 16000"}},
      {1000, 250, {"open", "maximum 1000", "text Saving", "value 250"}},
      // An engine's count past the dialog's 32-bit numbers is held at their
      // top, whose single-precision scale gives a bar of 31999.
      {5000000000LL, 6000000000LL, {"open", "maximum 31999", "text Saving", "value 31999"}},
      {100, -5, {"open", "maximum 100", "text Saving", "value 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maximum);
    ResetProgressDialogs();
    gShown.clear();
    BeginProgress(2, c.maximum, kOwner);
    SetProgressPosition(c.position);
    // A poll before the delay is over must show nothing.
    EXPECT_FALSE(EngineCancelled(c.position));
    EXPECT_TRUE(gShown.empty()) << "shown before its second";
    WaitTicks(kProgressDisplayDelay);
    // The waiting alone opens nothing; this poll notices that the delay is over and opens the
    // dialog with everything set so far.
    EXPECT_FALSE(EngineCancelled(c.position));
    EXPECT_EQ(gShown, c.shown);
    EndProgress(kOwner);
    EXPECT_EQ(gShown.back(), "close");
    EXPECT_EQ(ProgressState()->nesting, 0);
    EXPECT_EQ(ProgressDepth(), 0);
  }
}

TEST_F(EngineProgress, NestedLevelsKeepOneDialogAndTheTextGoesToIt) {
  BeginProgress(0, 10, kOwner);
  BeginProgress(0, 20, kOwner);
  EXPECT_EQ(ProgressState()->nesting, 2);
  SetProgressText("Exporting page 2", kOwner);
  EXPECT_STREQ(ProgressState()->message, "Exporting page 2");
  WaitTicks(kProgressDisplayDelay);
  // Called for its effect: the poll opens the dialog, and the answer does not matter here.
  EngineCancelled(5);
  // Ends the inner level only, so the dialog has to stay until the outer one ends.
  EndProgress(kOwner);
  EXPECT_TRUE(ProgressState()->dialogOpen);
  EndProgress(kOwner);
  EXPECT_FALSE(ProgressState()->dialogOpen);
  EXPECT_EQ(std::count(gShown.begin(), gShown.end(), "open"), 1);
  EXPECT_EQ(std::count(gShown.begin(), gShown.end(), "close"), 1);
  EXPECT_NE(std::find(gShown.begin(), gShown.end(), "text Exporting page 2"), gShown.end());
}

TEST_F(EngineProgress, TheFolderBatchKeepsTheDialogFromTheEngine) {
  BeginProgress(0, 40, kFolderBatchProgressOwner);
  SetProgressText("File 1 of 40", kFolderBatchProgressOwner);
  const ProgressDialogState before = *ProgressState();
  // Cancel is already pressed when the engine polls. The batch owns the dialog, so the engine must
  // neither see the press nor ask the question.
  gCancelHit = true;
  BeginProgress(2, 999, kOwner);
  SetProgressMax(500, kOwner);
  SetProgressText("Opening", kOwner);
  WaitTicks(kProgressDisplayDelay);
  EXPECT_FALSE(EngineCancelled(3));
  // Must not end the batch's level, which is why the nesting is compared with the copy taken
  // before the engine began.
  EndProgress(kOwner);
  EXPECT_TRUE(gShown.empty());
  EXPECT_TRUE(gQuestions.empty());
  EXPECT_EQ(ProgressState()->owner, uint32_t(kFolderBatchProgressOwner));
  EXPECT_EQ(ProgressState()->nesting, before.nesting);
  EXPECT_EQ(ProgressState()->maximum, 40);
  EXPECT_STREQ(ProgressState()->message, "File 1 of 40");
  EndProgress(kFolderBatchProgressOwner);
}

TEST_F(EngineProgress, ACancelStopsOnlyWhenConfirmedAndOnce) {
  struct Case {
    int16_t answer;
    bool stops;
  };
  const Case cases[] = {{2, false}, {1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    gQuestions.clear();
    gAnswer = c.answer;
    BeginProgress(0, 100, kOwner);
    WaitTicks(kProgressDisplayDelay);
    gCancelHit = true;
    EXPECT_EQ(EngineCancelled(10), c.stops);
    // The operation goes on polling: a stop stays a stop, without asking again.
    EXPECT_EQ(EngineCancelled(20), c.stops);
    // After a No, each of the two polls that find Cancel pressed asks again, which gives 2
    // questions. After a Yes the first answer is remembered, which gives 1.
    EXPECT_EQ(gQuestions.size(), c.stops ? 1u : 2u);
    gCancelHit = false;
    // Cancel is no longer pressed, so a stop reported here can only come from the remembered
    // answer.
    EXPECT_EQ(EngineCancelled(30), c.stops);
    EndProgress(kOwner);
    // Ending the level forgets the stop, so the next operation does not begin cancelled.
    EXPECT_FALSE(EngineCancelled(40)) << "no level open";
  }
}

}  // namespace engine_progress_dialog_test

// Dialog 6300 and window 6301 on a display that records what it is told:
// the bar scaled to 32000, the dialog shown only after a second, the batch
// owning it, Cancel confirmed or not, and window 6301's texts in the log
// while it is closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/clock_table.h"
#include "tests/support/interface_strings.h"
#include "tests/support/test_interface.h"
#include "tests/toolbox_core/files_test_support.h"
#include "toolbox/core/events.h"
#include "toolbox/core/log.h"
#include "toolbox/ui/alerts.h"
#include "toolbox/ui/progress_dialogs.h"

namespace progress_dialogs_test {

std::vector<std::string> gShown;
bool gCancelHit = false;
bool gWindowOpens = true;
uint64_t gMilliseconds = 1000;

void Record(const std::string& line) { gShown.push_back(line); }

constexpr ProgressDisplayOps kRecording = {
    .OpenDialog = [] { Record("open"); return true; },
    .CloseDialog = [] { Record("close"); },
    .SetDialogMaximum = [](int32_t m) { Record("maximum " + std::to_string(m)); },
    .SetDialogValue = [](int32_t v) { Record("value " + std::to_string(v)); },
    .SetDialogText = [](const char* t) { Record(std::string("text ") + t); },
    .PollDialogCancel = [] { return gCancelHit; },
    .OpenWindow = [](int32_t m, bool below) {
      Record("window " + std::to_string(m) + (below ? " below" : ""));
      return gWindowOpens;
    },
    .CloseWindow = [] { Record("window closed"); },
    .SetWindowMaximum = [](int32_t m) { Record("window maximum " + std::to_string(m)); },
    .SetWindowValue = [](int16_t item, int32_t v) { Record("item " + std::to_string(item) + " " + std::to_string(v)); },
    .SetWindowText = [](int16_t item, const char* t) { Record("item " + std::to_string(item) + " " + t); },
    .PollWindowCancel = [] { return gCancelHit; },
};

PlatformClockOps FakeClock() {
  PlatformClockOps clock = *PlatformClock();
  clock.Milliseconds = [] { return gMilliseconds; };
  return clock;
}
const PlatformClockOps kFakeClock = FakeClock();

// A little over that many ticks.
void WaitTicks(uint32_t ticks) { gMilliseconds += uint64_t(ticks) * 17; }

std::vector<std::string> gQuestions;

class Progress : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgressDialogs();
    gShown.clear();
    gQuestions.clear();
    gCancelHit = false;
    gWindowOpens = true;
    previousDisplay_ = SetProgressDisplay(&kRecording);
    previousClock_ = SetPlatformClock(&kFakeClock);
    gApplicationActive = 1;
    CommandLineJobFlag = 0;
    // The person answers "no" unless a test says otherwise.
    SetStandardAlertScript([](int16_t, const char* message, int16_t) -> int16_t {
      gQuestions.push_back(message);
      return 2;
    });
  }
  void TearDown() override {
    ResetProgressDialogs();
    SetProgressDisplay(previousDisplay_);
    SetPlatformClock(previousClock_);
    SetStandardAlertScript(nullptr);
  }
  TestInterface ui_;
  InterfaceStrings strings_{{{kApplicationStrings, 94, "Stop the operation?"},
                             {kYesNoAlertList, 1, "Yes"},
                             {kYesNoAlertList, 2, "No"},
                             {kProgressDialogStageList, 2, "Saving"},
                             {kProgressWindowStageList, 3, "Rendering"}}};
  const ProgressDisplayOps* previousDisplay_ = nullptr;
  const PlatformClockOps* previousClock_ = nullptr;
};

TEST_F(Progress, ALargeMaximumIsScaledFor16BitBars) {
  struct Case {
    int32_t maximum;
    int32_t value;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {50000, 25000, {"open", "maximum 32000", "text ", "value 16000"}},
      {1000, 250, {"open", "maximum 1000", "text ", "value 250"}},
      {50000, 90000, {"open", "maximum 32000", "text ", "value 32000"}},  // kept within the bar
      {32000, 32000, {"open", "maximum 32000", "text ", "value 32000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maximum);
    ResetProgressDialogs();
    gShown.clear();
    BeginProgress(1, c.maximum, kNoProgressOwner);
    WaitTicks(kProgressDialogDelay);
    ShowProgressDialog();
    SetProgressValue(c.value, kNoProgressOwner);
    EXPECT_EQ(gShown, c.shown);
    EXPECT_LE(ProgressState()->value, uint32_t(c.maximum));
    EndProgress(kNoProgressOwner);
  }
}

TEST_F(Progress, AQuickOperationNeverShowsTheDialog) {
  BeginProgress(2, 100, kNoProgressOwner);
  EXPECT_STREQ(ProgressState()->message, "Saving") << "stage 2 of 'STR#' 1061";
  WaitTicks(kProgressDialogDelay - 2);
  EXPECT_FALSE(ProgressCancelled(50));
  EndProgress(kNoProgressOwner);
  EXPECT_TRUE(gShown.empty());
  // The same operation a moment longer: shown at the first poll after the
  // second, with the message kept meanwhile.
  BeginProgress(2, 100, kNoProgressOwner);
  WaitTicks(kProgressDialogDelay);
  EXPECT_FALSE(ProgressCancelled(50));
  EXPECT_EQ(gShown, (std::vector<std::string>{"open", "maximum 100", "text Saving", "value 50"}));
  EndProgress(kNoProgressOwner);
  EXPECT_EQ(gShown.back(), "close");
}

TEST_F(Progress, NestedLevelsKeepOneDialog) {
  BeginProgress(0, 10, kNoProgressOwner);
  BeginProgress(0, 20, kNoProgressOwner);
  WaitTicks(kProgressDialogDelay);
  ProgressCancelled(1);
  EndProgress(kNoProgressOwner);
  EXPECT_TRUE(ProgressState()->dialogOpen);
  EndProgress(kNoProgressOwner);
  EXPECT_FALSE(ProgressState()->dialogOpen);
  EXPECT_EQ(std::count(gShown.begin(), gShown.end(), "open"), 1);
  EXPECT_EQ(std::count(gShown.begin(), gShown.end(), "close"), 1);
}

TEST_F(Progress, WhileTheBatchOwnsTheDialogOtherOwnersChangeNothing) {
  BeginProgress(0, 0, kFolderBatchProgressOwner);
  SetProgressMax(40, kFolderBatchProgressOwner);
  ShowProgressDialog();
  SetProgressText("File 1 of 40", kFolderBatchProgressOwner);
  const ProgressDialogState before = *ProgressState();
  gShown.clear();
  BeginProgress(2, 999, kNoProgressOwner);
  SetProgressMax(500, kNoProgressOwner);
  SetProgressValue(7, kNoProgressOwner);
  SetProgressText("Opening", kNoProgressOwner);
  gCancelHit = true;
  EXPECT_FALSE(ProgressCancelled(3));
  EndProgress(kNoProgressOwner);
  EXPECT_TRUE(gShown.empty());
  EXPECT_TRUE(gQuestions.empty());
  EXPECT_EQ(ProgressState()->nesting, before.nesting);
  EXPECT_EQ(ProgressState()->maximum, 40);
  EXPECT_STREQ(ProgressState()->message, "File 1 of 40");
  EXPECT_TRUE(ProgressState()->dialogOpen);
  EndProgress(kFolderBatchProgressOwner);
  EXPECT_FALSE(ProgressState()->dialogOpen);
  EXPECT_EQ(ProgressState()->owner, 0u);
}

TEST_F(Progress, CancelIsConfirmedBeforeTheWorkStops) {
  struct Case {
    int16_t answer;
    bool foreground;
    bool stops;
    size_t questions;
  };
  const Case cases[] = {{2, true, false, 1}, {1, true, true, 1}, {1, false, false, 0}};
  static int16_t answer;
  for (const Case& c : cases) {
    ResetProgressDialogs();
    gQuestions.clear();
    answer = c.answer;
    gApplicationActive = c.foreground;
    SetStandardAlertScript([](int16_t, const char* message, int16_t) -> int16_t {
      gQuestions.push_back(message);
      return answer;
    });
    BeginProgress(0, 100, kNoProgressOwner);
    WaitTicks(kProgressDialogDelay);
    gCancelHit = true;
    EXPECT_EQ(ProgressCancelled(10), c.stops);
    EXPECT_EQ(gQuestions.size(), c.questions);
    if (!gQuestions.empty()) {
      EXPECT_EQ(gQuestions[0], "Stop the operation?");
    }
    gCancelHit = false;
    EXPECT_FALSE(ProgressCancelled(11)) << "without Cancel the work goes on";
    EndProgress(kNoProgressOwner);
  }
}

TEST_F(Progress, WindowTextsGoToTheLogWhileItIsClosed) {
  ScratchFolder scratch;
  ReportSink sink;  // the program log in the scratch folder
  ShowProgressWindowStage(3);
  SetProgressWindowText("written 10 KB", 5);
  EXPECT_FALSE(SetProgressWindowValue(4));
  EXPECT_TRUE(gShown.empty());
  const std::string log = scratch.Read("KRVP-log.txt");
  EXPECT_NE(log.find(" written 10 KB\n"), std::string::npos) << log;
  OpenProgressWindow(100, nullptr);
  EXPECT_EQ(gShown, (std::vector<std::string>{"window 100", "item 5 "}));
  ShowProgressWindowStage(3);
  SetProgressWindowText("written 20 KB", 5);
  EXPECT_EQ(gShown.back(), "item 5 written 20 KB");
  EXPECT_EQ(gShown[gShown.size() - 2], "item 5 Rendering");
  OpenProgressWindow(100, nullptr);  // a second client
  CloseProgressWindow();
  EXPECT_TRUE(ProgressState()->windowOpen);
  CloseProgressWindow();
  EXPECT_FALSE(ProgressState()->windowOpen);
  EXPECT_EQ(gShown.back(), "window closed");
}

TEST_F(Progress, AWindowThatCannotOpenLeavesItsTextsToTheLog) {
  gWindowOpens = false;
  OpenProgressWindow(100, nullptr);
  EXPECT_FALSE(ProgressState()->windowOpen);
  EXPECT_EQ(ProgressState()->windowOpenCount, 1);
  gShown.clear();
  SetProgressWindowText("to the log", 5);
  EXPECT_TRUE(gShown.empty());
  CloseProgressWindow();
  EXPECT_EQ(ProgressState()->windowOpenCount, 0);
}

TEST_F(Progress, TheWindowOpensBelowABusyDialogAndItsCallbackCanStop) {
  BeginProgress(0, 10, kNoProgressOwner);
  static int calls;
  calls = 0;
  OpenProgressWindow(5000, [] { return ++calls == 2; });
  EXPECT_EQ(gShown.front(), "window 5000 below");
  EXPECT_FALSE(ProgressWindowCancelled(1));
  EXPECT_TRUE(ProgressWindowCancelled(2));
  EXPECT_EQ(calls, 2);
  CloseProgressWindow();
  EndProgress(kNoProgressOwner);
}

TEST_F(Progress, TheWindowsCancelIsAskedOnce) {
  SetStandardAlertScript([](int16_t, const char* message, int16_t) -> int16_t {
    gQuestions.push_back(message);
    return 1;
  });
  OpenProgressWindow(100, nullptr);
  gCancelHit = true;
  EXPECT_TRUE(ProgressCancelled(5));
  EXPECT_EQ(gQuestions, std::vector<std::string>{"Stop the operation?"});
  CloseProgressWindow();
}

TEST_F(Progress, ALongMessageIsCutBetweenCharacters) {
  std::string message(254, 'a');
  message += "\xC3\xA9\xC3\xA9";  // two two-byte characters across the 255th byte
  SetProgressText(message.c_str(), kNoProgressOwner);
  EXPECT_EQ(std::string(ProgressState()->message), std::string(254, 'a'));
}

}  // namespace progress_dialogs_test

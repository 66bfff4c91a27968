// The cancel test: false at once without a button or Escape, Escape and the
// batch's Cancel confirmed with question 11, a non-score close box ignored;
// the command and option keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input_table.h"
#include "tests/support/interface_strings.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/events.h"
#include "toolbox/core/window_layer.h"
#include "toolbox/ui/alerts.h"
#include "toolbox/ui/cancel_test.h"
#include "toolbox/ui/progress_dialogs.h"
#include "toolbox/ui/window_list.h"

namespace user_stop_test {

uint8_t gHeldKey = 0;
std::vector<std::string> gQuestions;
std::vector<int> gBatchFlagDuringQuestion;
std::vector<std::pair<int, std::string>> gTrace;
int16_t gAnswer = 1;

PlatformInputOps HeldKeyInput() {
  PlatformInputOps input = *PlatformInput();
  input.IsKeyDown = [](uint8_t key) { return gHeldKey != 0 && key == gHeldKey; };
  input.IsKeyToggled = [](uint8_t) { return false; };
  return input;
}
const PlatformInputOps kHeldKeyInput = HeldKeyInput();

// A window record of no score: its refCon is 0.
ToolboxWindow gWindowRecord{};
int16_t CloseBoxOfAWindow(Point, WindowPtr* window) {
  *window = &gWindowRecord;
  return 6;
}

constexpr ProgressDisplayOps MakeCancellingDialog() {
  ProgressDisplayOps ops{};
  ops.OpenDialog = [] { return true; };
  ops.CloseDialog = [] {};
  ops.SetDialogMaximum = [](int32_t) {};
  ops.SetDialogValue = [](int32_t) {};
  ops.SetDialogText = [](const char*) {};
  ops.PollDialogCancel = [] { return true; };
  ops.OpenWindow = [](int32_t, bool) { return false; };
  ops.CloseWindow = [] {};
  ops.SetWindowMaximum = [](int32_t) {};
  ops.SetWindowValue = [](int16_t, int32_t) {};
  ops.SetWindowText = [](int16_t, const char*) {};
  ops.PollWindowCancel = [] { return false; };
  return ops;
}
constexpr ProgressDisplayOps kCancellingDialog = MakeCancellingDialog();

class UserStop : public ::testing::Test {
 protected:
  void SetUp() override {
    gHeldKey = 0;
    gQuestions.clear();
    gBatchFlagDuringQuestion.clear();
    gTrace.clear();
    gAnswer = 1;
    previousInput_ = SetPlatformInput(&kHeldKeyInput);
    savedHooks_ = gWindowLayerHooks;
    gMouseButtonState = 0;
    gApplicationActive = 1;
    CommandLineJobFlag = 0;
    ResetProgressDialogs();
    ui_.ops.LogWindowLine = [](int level, const char* text) { gTrace.push_back({level, text}); };
    gLogSettings.verbosity = 2;
    SetStandardAlertScript([](int16_t, const char* message, int16_t) -> int16_t {
      gQuestions.push_back(message);
      gBatchFlagDuringQuestion.push_back(FolderBatchFlag);
      return gAnswer;
    });
  }
  void TearDown() override {
    SetPlatformInput(previousInput_);
    gWindowLayerHooks = savedHooks_;
    gMouseButtonState = 0;
    SetStandardAlertScript(nullptr);
    SetProgressDisplay(nullptr);
    ResetProgressDialogs();
  }
  TestInterface ui_;
  InterfaceStrings strings_{{{kApplicationStrings, kUserStopQuestion, "Stop the recognition?"},
                             {kYesNoAlertList, 1, "Yes"},
                             {kYesNoAlertList, 2, "No"}}};
  const PlatformInputOps* previousInput_ = nullptr;
  WindowLayerHooks savedHooks_{};
};

TEST_F(UserStop, NothingHeldAnswersFalseAtOnce) {
  EXPECT_FALSE(CheckUserStop());
  EXPECT_TRUE(gQuestions.empty());
}

TEST_F(UserStop, ACloseBoxOfAWindowThatIsNoScoreDoesNotStop) {
  gMouseButtonState = 1;
  gWindowLayerHooks.FindWindow = CloseBoxOfAWindow;
  EXPECT_FALSE(CheckUserStop());
  EXPECT_TRUE(gQuestions.empty());
}

TEST_F(UserStop, EscapeAsksQuestion11) {
  struct Case {
    bool foreground;
    uint8_t batch;
    int16_t answer;
    bool stops;
    size_t questions;
  };
  const Case cases[] = {
      {true, 0, 1, true, 1},
      {true, 0, 2, false, 1},
      {false, 0, 1, false, 0},  // another program's Escape
      {true, 1, 1, false, 0},   // a batch is stopped from its dialog only
  };
  gHeldKey = 0x1B;
  for (const Case& c : cases) {
    const size_t before = gQuestions.size();
    gApplicationActive = c.foreground;
    FolderBatchFlag = c.batch;
    gAnswer = c.answer;
    EXPECT_EQ(CheckUserStop(), c.stops);
    EXPECT_EQ(gQuestions.size() - before, c.questions);
  }
  FolderBatchFlag = 0;
  EXPECT_EQ(gQuestions, (std::vector<std::string>{"Stop the recognition?", "Stop the recognition?"}));
}

TEST_F(UserStop, TheBatchsCancelIsLoggedAndAskedWithoutTheBatchTimeOut) {
  SetProgressDisplay(&kCancellingDialog);
  FolderBatchFlag = 1;
  BeginProgress(0, 10, kFolderBatchProgressOwner);
  ShowProgressDialog();
  gMouseButtonState = 1;
  EXPECT_TRUE(CheckUserStop());
  EXPECT_EQ(gBatchFlagDuringQuestion, std::vector<int>{0});
  EXPECT_EQ(FolderBatchFlag, 1) << "the flag comes back after the question";
  EXPECT_EQ(gTrace, (std::vector<std::pair<int, std::string>>{{1, "Stopped by user.\r"}}));
  EndProgress(kFolderBatchProgressOwner);
}

TEST_F(UserStop, InAJobTheQuestionIsPrintedAndAnsweredNo) {
  static std::vector<std::string> printed;
  printed.clear();
  ui_.ops.ShowMessage = [](const char* text) { printed.push_back(text); };
  CommandLineJobFlag = 1;
  gHeldKey = 0x1B;
  EXPECT_FALSE(CheckUserStop());
  EXPECT_EQ(printed, std::vector<std::string>{"Stop the recognition?"});
  EXPECT_TRUE(gQuestions.empty());
  CommandLineJobFlag = 0;
}

TEST_F(UserStop, TheCommandAndOptionKeysAreCtrlAndAlt) {
  const struct {
    uint8_t key;
    bool command, option;
  } cases[] = {{0, false, false}, {0x11, true, false}, {0x12, false, true}, {0x1B, false, false}};
  for (const auto& c : cases) {
    gHeldKey = c.key;
    EXPECT_EQ(IsCommandKeyDown(), c.command) << int(c.key);
    EXPECT_EQ(IsOptionKeyDown(), c.option) << int(c.key);
  }
}

}  // namespace user_stop_test

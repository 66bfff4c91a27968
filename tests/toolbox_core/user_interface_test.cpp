// The headless user interface: what a job without a window gets from the
// plain functions when nobody is there to answer.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_interface.h"
#include "toolbox/core/log.h"
#include "toolbox/core/progress.h"
#include "toolbox/core/user_interface.h"

namespace user_interface_test {

TEST(HeadlessInterface, QuestionsAreAnsweredNoAndAFatalErrorIsLeftToItsCaller) {
  // The buffer starts filled so that the empty string below proves a refused question clears it
  // rather than leaving it alone.
  char text[8] = "kept";
  EXPECT_FALSE(AskYesNo(4, "/folder/", "score.pdf"));
  EXPECT_FALSE(AskText("Password:", text, 7));
  EXPECT_STREQ(text, "");
  EXPECT_FALSE(OpenHelpPage("faq.htm"));
  EXPECT_FALSE(UserAskedToStop());
  EndAfterLetalError();  // returns: the test goes on
}

TEST(HeadlessInterface, MessagesAndPhaseLinesGoToStandardErrorFromVerbosityOne) {
  TestInterface ui;  // restores the verbosity
  struct Case {
    int16_t verbosity;
    const char* expected;
  } const cases[] = {{0, "note\n"}, {1, "note\nphase line\n"}};
  for (const Case& c : cases) {
    gLogSettings.verbosity = c.verbosity;
    // Capturing starts anew for each case and ends when the text is fetched, so one verbosity's
    // output can't leak into the next comparison.
    testing::internal::CaptureStderr();
    ShowMessage("note");
    UserInterface()->ShowPhaseLine(-1, 0, "phase line");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected) << "verbosity " << c.verbosity;
  }
}

// Kept at namespace scope so that a lambda without captures can write to it.
std::vector<std::pair<int, std::string>> gTrace;

TEST(UserStop, IsAskedOfTheBackEndWithoutALogLine) {
  TestInterface ui;
  gTrace.clear();
  ui.ops.LogWindowLine = [](int level, const char* text) { gTrace.push_back({level, text}); };
  ui.ops.StopRequested = [] { return true; };
  EXPECT_TRUE(UserAskedToStop());
  EXPECT_TRUE(gTrace.empty());
}

TEST(UserInterface, AnInstalledBackEndIsUsedUntilItIsTakenBack) {
  static int asked = 0;
  // A static keeps its value when the test is repeated in one process, so the count is reset here.
  asked = 0;
  UserInterfaceOps ops = HeadlessUserInterface();
  ops.AskYesNo = [](int16_t, const char*, const char*) { return ++asked > 0; };
  // The installed table is a local, so it has to be taken back before the test returns.
  const UserInterfaceOps* previous = SetUserInterface(&ops);
  EXPECT_TRUE(AskYesNo(1, nullptr, nullptr));
  EXPECT_EQ(SetUserInterface(previous), &ops);
  EXPECT_FALSE(AskYesNo(1, nullptr, nullptr));
  // Still one: the last question went to the headless answer, not to the lambda.
  EXPECT_EQ(asked, 1);
}

}  // namespace user_interface_test

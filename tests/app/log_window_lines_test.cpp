// Where a trace line goes: the job's console, the log window, the batch log.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/shell/log_window.h"
#include "recognition/command_line.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/log.h"

namespace log_window_lines_test {

struct LogWindowFixture : testing::Test {
  TestInterface savedHooks;
  uint8_t savedJob = gCommandLineJob;
  FILE* batch = nullptr;

  void SetUp() override {
    savedHooks.ops.LogWindowLine = AppendToLogWindow;
    batch = std::tmpfile();
    ASSERT_NE(batch, nullptr);
  }
  void TearDown() override {
    gBatchLogFile = nullptr;
    if (batch) std::fclose(batch);
    gCommandLineJob = savedJob;
  }
  std::string BatchText() {
    std::fflush(batch);
    std::rewind(batch);
    std::string text;
    for (int c; (c = std::fgetc(batch)) != EOF;) text += static_cast<char>(c);
    return text;
  }
};

struct LevelCase {
  int16_t logLevel;
  int16_t lineLevel;
  bool shown;
};

class LogLevels : public LogWindowFixture, public testing::WithParamInterface<LevelCase> {};

TEST_P(LogLevels, AJobShowsLinesWithinItsLevelOnTheConsoleOnly) {
  gCommandLineJob = 1;
  gLogSettings.verbosity = GetParam().logLevel;
  gBatchLogFile = batch;
  testing::internal::CaptureStderr();
  LogPrintf(GetParam().lineLevel, "phase %d", 7);
  std::string console = testing::internal::GetCapturedStderr();
  EXPECT_EQ(console, GetParam().shown ? "phase 7\n" : "");
  // Not even a batch log gets a job's lines.
  EXPECT_EQ(BatchText(), GetParam().shown ? "" : "phase 7\r\n");
}

// The log window cannot open yet: the application's lines go to a running
// batch's log only, every line, whatever its level, and never to a console.
TEST_P(LogLevels, TheApplicationLeavesItsLinesToTheBatchLog) {
  gCommandLineJob = 0;
  gLogSettings.verbosity = GetParam().logLevel;
  gBatchLogFile = batch;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  LogPrintf(GetParam().lineLevel, "phase %d", 7);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // A running batch logs every line, shown or not.
  EXPECT_EQ(BatchText(), "phase 7\r\n");
}

INSTANTIATE_TEST_SUITE_P(Levels, LogLevels,
                         testing::Values(LevelCase{0, 0, true}, LevelCase{0, 1, false},
                                         LevelCase{1, 1, true}, LevelCase{1, 2, false},
                                         LevelCase{2, 2, true}, LevelCase{2, 0, true}));

TEST_F(LogWindowFixture, WithoutABatchNothingIsWrittenAnywhereElse) {
  gCommandLineJob = 0;
  gLogSettings.verbosity = 0;
  gBatchLogFile = nullptr;
  testing::internal::CaptureStdout();
  LogPrintf(2, "quiet");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(LogWindowFixture, APercentSignInAJobLineIsSentAsItIs) {
  gCommandLineJob = 1;
  gLogSettings.verbosity = 1;
  testing::internal::CaptureStderr();
  AppendToLogWindow(1, "100% %s done\r");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "100% %s done\n");
}

}  // namespace log_window_lines_test

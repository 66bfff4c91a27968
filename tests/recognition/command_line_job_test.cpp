// A command-line job's result: it succeeds only when a PDF was converted,
// reports its process id and end code when a signal id is given, and ends
// with -2 on an unknown format before any PDF is looked at.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include <string>
#include <vector>

#include "recognition/command_line.h"
#include "toolbox/core/log.h"

namespace {

struct JobRun {
  int code;
  std::string output;
  std::string errors;
};

JobRun RunJob(std::vector<const char*> arguments) {
  std::vector<const char*> argv = {"/opt/korvalin/korvalin"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  uint8_t savedReportOpen = ErrorReportOpen;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  JobRun run;
  run.code = RunCommandLineJob(static_cast<int>(argv.size()), const_cast<char**>(argv.data()), "/");
  run.errors = testing::internal::GetCapturedStderr();
  run.output = testing::internal::GetCapturedStdout();
  ErrorReportOpen = savedReportOpen;
  return run;
}

TEST(CommandLineJob, NothingToConvertEndsWithMinusOneAndSaysNothing) {
  JobRun run = RunJob({"-c"});
  EXPECT_EQ(run.code, -1);
  EXPECT_EQ(run.output, "");
}

TEST(CommandLineJob, UnknownFormatEndsWithMinusTwo) {
  JobRun run = RunJob({"-c", "-format", "DOCX", "score.pdf"});
  EXPECT_EQ(run.code, -2);
  EXPECT_EQ(run.output, "Unknown format DOCX\n");
  EXPECT_EQ(run.errors, "");  // no PDF was looked at
}

// No PDF can be converted yet: the job says so and never reports success.
TEST(CommandLineJob, APdfThatWasNotConvertedIsNoSuccess) {
  JobRun run = RunJob({"-c", "-play", "score.pdf", "other.PDF", "notes.txt"});
  EXPECT_EQ(run.code, -1);
  EXPECT_NE(run.errors.find("PDF conversion is not available yet (score.pdf)"), std::string::npos);
  EXPECT_NE(run.errors.find("(other.PDF)"), std::string::npos);
  EXPECT_EQ(run.errors.find("notes.txt"), std::string::npos);
}

TEST(CommandLineJob, SignalIdSendsProcessIdAndEndCode) {
  JobRun run = RunJob({"-c", "-signal", "job1", "-format", "NONE"});
  EXPECT_EQ(run.code, -1);
  char pid[32];
  std::snprintf(pid, sizeof pid, "!PID!=%lX\n", static_cast<unsigned long>(getpid()));
  EXPECT_EQ(run.output, std::string(pid) + "!DONE!=5\n");

  run = RunJob({"-c", "-signal", "job2", "a.pdf"});
  EXPECT_NE(run.output.find("!DONE!=-1"), std::string::npos);
}

}  // namespace

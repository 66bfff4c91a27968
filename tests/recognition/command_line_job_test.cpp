// A command-line job's result: it succeeds only when a PDF was converted,
// ends with -2 on an unknown format before any PDF is looked at, and finds
// each PDF's folder from the folder the program was started in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "recognition/command_line.h"
#include "recognition/signal_files.h"
#include "toolbox/core/log.h"

namespace command_line_job_test {

namespace fs = std::filesystem;

struct JobRun {
  int code;
  std::string output;
  std::string messages;  // standard error: the messages of a job without signal id
};

struct CommandLineJobTest : testing::Test {
  fs::path start;

  void SetUp() override {
    char pattern[] = "/tmp/korvalin-job-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    start = pattern;
    fs::create_directory(start / "sub");
  }
  void TearDown() override {
    SetSignalFiles("", "");
    std::error_code ignored;
    fs::remove_all(start, ignored);
  }

  JobRun Run(std::vector<const char*> arguments) {
    std::vector<const char*> argv = {"/opt/korvalin/korvalin"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    uint8_t savedReportOpen = ErrorReportOpen;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    JobRun run;
    run.code = RunCommandLineJob(static_cast<int>(argv.size()), const_cast<char**>(argv.data()),
                                 start.c_str());
    run.messages = testing::internal::GetCapturedStderr();
    run.output = testing::internal::GetCapturedStdout();
    ErrorReportOpen = savedReportOpen;
    return run;
  }
};

TEST_F(CommandLineJobTest, NothingToConvertEndsWithMinusOneAndSaysNothing) {
  JobRun run = Run({"-c"});
  EXPECT_EQ(run.code, -1);
  EXPECT_EQ(run.messages, "");
  EXPECT_EQ(run.output, "");
}

TEST_F(CommandLineJobTest, UnknownFormatEndsWithMinusTwoBeforeAnyPdf) {
  JobRun run = Run({"-c", "-format", "DOCX", "score.pdf"});
  EXPECT_EQ(run.code, -2);
  EXPECT_EQ(run.messages, "Unknown format DOCX\n");  // no PDF was looked at
}

TEST_F(CommandLineJobTest, ARefusedSignalIdEndsTheJobBeforeAnyPdf) {
  JobRun run = Run({"-c", "-signal", "../other", "score.pdf"});
  EXPECT_EQ(run.code, -1);
  EXPECT_EQ(run.messages, "Korvalin: Invalid signal id ../other\n");
}

// Folders count from the start folder; a PDF that cannot be opened is said
// by its full path and never reported as success.
TEST_F(CommandLineJobTest, EveryPdfArgumentIsTakenUpFromItsFolder) {
  JobRun run = Run({"-c", "-play", "score.pdf", "sub/other.PDF", "notes.txt", "-format", "none",
                    "/nonexistent-korvalin/x.pdf"});
  EXPECT_EQ(run.code, -1);
  std::string folder = start.string() + "/";
  EXPECT_EQ(run.messages,
            "File '" + folder + "score.pdf'not found\n"
            "File '" + folder + "sub/other.PDF'not found\n"
            "File '/nonexistent-korvalin/x.pdf'not found\n");
}

}  // namespace command_line_job_test

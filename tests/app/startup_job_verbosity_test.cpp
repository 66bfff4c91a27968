// The verbosity a job's "-v" options give, read before the start-up so that
// the start-up's own lines already follow it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognition/command_line.h"

namespace startup_job_verbosity_test {

struct VerbosityCase {
  const char* name;
  std::vector<std::string> arguments;  // after "-c"
  int16_t verbosity;
};

class JobVerbosity : public testing::TestWithParam<VerbosityCase> {};

TEST_P(JobVerbosity, FollowsTheJobScan) {
  std::vector<std::string> texts = {"korvalin", "-c"};
  texts.insert(texts.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  EXPECT_EQ(ReadJobVerbosity(static_cast<int>(argv.size()), argv.data()), GetParam().verbosity);
}

INSTANTIATE_TEST_SUITE_P(
    Options, JobVerbosity,
    testing::Values(
        VerbosityCase{"NoneIsOne", {"x.pdf"}, 1},
        VerbosityCase{"AloneIsTwo", {"-v"}, 2},
        VerbosityCase{"Level", {"-v", "0", "x.pdf"}, 0},
        VerbosityCase{"CaseOfTheOption", {"-V", "0"}, 0},
        VerbosityCase{"LanguageThenLevel", {"-v", "FR", "0"}, 0},
        VerbosityCase{"UnknownWordLeavesTwo", {"-v", "3"}, 2},
        // Another option's value is never a level.
        VerbosityCase{"ValueOfAnotherOption", {"-lastpage", "0", "-v"}, 2},
        VerbosityCase{"OptionAfterTheVerbosity", {"-v", "-lastpage", "0"}, 2},
        VerbosityCase{"TheLastOneCounts", {"-v", "0", "-format", "NONE", "-v", "1"}, 1},
        VerbosityCase{"EmptyValueStops", {"-v", "", "0"}, 2}),
    [](const testing::TestParamInfo<VerbosityCase>& info) { return info.param.name; });

}  // namespace startup_job_verbosity_test

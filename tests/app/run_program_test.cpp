// Starting another program on a file: the file reaches it as one argument
// whatever it holds (nothing is run through a shell), relative paths count
// from the current folder, and a program that cannot be started gives the
// negated system error.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "app/shell/run_program.h"
#include "tests/app/folders_test_support.h"
#include "toolbox/core/files.h"

namespace run_program_test {

namespace fs = std::filesystem;

// A program that writes its argument count and arguments, each followed by
// '|', into "arguments.txt" beside itself (whole, through a rename).
std::string MakeRecorder(const std::string& folder) {
  const std::string program = folder + "/record arguments.sh";
  const std::string out = folder + "/arguments.txt";
  ScratchHome::WriteFile(program, "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" + out +
                                      ".part' && mv '" + out + ".part' '" + out + "'\n");
  fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  return program;
}

// What the recorder wrote; empty when it did not run within ten seconds.
std::string RecordedArguments(const std::string& folder) {
  const std::string out = folder + "/arguments.txt";
  for (int i = 0; i < 1000 && !fs::exists(out); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::string text = ScratchHome::ReadFile(out);
  fs::remove(out);
  return text;
}

TEST(RunProgram, TheFileIsOneArgumentWhateverItHolds) {
  ScratchHome home;
  const std::string program = MakeRecorder(home.Home());
  const std::string file =
      home.Home() + "/my \"best\" score; $(touch " + home.Home() + "/ran) `id` & 'x'.pdf";
  ASSERT_EQ(RunProgram(program.c_str(), file.c_str()), 0);
  EXPECT_EQ(RecordedArguments(home.Home()), "1|" + file + "|");
  EXPECT_FALSE(fs::exists(home.Home() + "/ran"));
}

TEST(RunProgram, RelativePathsCountFromTheCurrentFolder) {
  ScratchHome home;
  MakeRecorder(home.Home());
  SetCurrentDirectoryUtf8(home.Home().c_str());
  ASSERT_EQ(RunProgram("./record arguments.sh", "scores/Bach.pdf"), 0);
  EXPECT_EQ(RecordedArguments(home.Home()), "1|" + home.Home() + "/scores/Bach.pdf|");
}

TEST(RunProgram, ProgramThatCannotStartGivesTheNegatedError) {
  ScratchHome home;
  fs::create_directories(home.Home() + "/a folder");
  struct Case {
    std::string program;
    int result;
  };
  const Case cases[] = {
      {home.Home() + "/missing", -ENOENT},
      {home.Home() + "/a folder", -EACCES},
      {"", -ENOENT},
      {"korvalin-no-such-program-on-path", -ENOENT},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RunProgram(c.program.c_str(), "/tmp/x.pdf"), c.result) << c.program;
}

}  // namespace run_program_test

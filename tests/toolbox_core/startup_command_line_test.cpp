// The command line as the start-up splits it, and argc and argv in handles.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "toolbox/core/memory.h"
#include "toolbox/core/startup.h"

namespace startup_command_line_test {

// The arguments a handle of NUL-terminated strings holds.
std::vector<std::string> Arguments(Handle strings) {
  std::vector<std::string> result;
  Size size = GetHandleSize(strings);
  for (Size offset = 0; offset < size;) {
    const char* text = *strings + offset;
    result.emplace_back(text);
    offset += static_cast<Size>(std::strlen(text)) + 1;
  }
  return result;
}

std::vector<std::string> Split(const char* commandLine, int* count) {
  Handle strings = NewHandleGuarded(0);
  *count = SplitCommandLine(commandLine, strings);
  std::vector<std::string> result = Arguments(strings);
  DisposeHandleGuarded(strings);
  return result;
}

struct SplitCase {
  const char* commandLine;
  std::vector<std::string> arguments;
};

class SplitCommandLineTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineTest, GivesTheArgumentsInOrder) {
  int count = 0;
  std::vector<std::string> arguments = Split(GetParam().commandLine, &count);
  EXPECT_EQ(arguments, GetParam().arguments);
  EXPECT_EQ(count, static_cast<int>(GetParam().arguments.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Quoting, SplitCommandLineTest,
    ::testing::Values(
        // Quotes group and are dropped; a quote may close in mid-word.
        SplitCase{"a \"b c\" 'd e'f", {"a", "b c", "d ef"}},
        // An apostrophe inside a double-quoted group opens a single-quote
        // group, so the double quote after it opens a new group.
        SplitCase{"\"it's here\" x\"", {"its here x"}},
        SplitCase{"   ", {}},
        SplitCase{"", {}},
        SplitCase{"  one   two  ", {"one", "two"}},
        // Empty quotes make no argument; an unclosed quote runs to the end.
        SplitCase{"\"\" x 'open group", {"x", "open group"}},
        // Quotes do not nest: closing the inner group closes every group.
        SplitCase{"\"a 'b' c\"", {"a b", "c"}}));

TEST(SplitCommandLine, CutsAnOverlongArgumentAt2047BytesAndGoesOn) {
  std::string line(5000, 'x');
  line += " next";
  int count = 0;
  std::vector<std::string> arguments = Split(line.c_str(), &count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(arguments[0], std::string(kMaxArgumentBytes, 'x'));
  EXPECT_EQ(arguments[1], "next");
}

TEST(SplitCommandLine, AppendsAfterWhatTheHandleHolds) {
  Handle strings = NewHandleGuarded(0);
  PtrAndHandGuarded("/prog", strings, 6);
  EXPECT_EQ(SplitCommandLine("a b", strings), 2);
  EXPECT_EQ(Arguments(strings), (std::vector<std::string>{"/prog", "a", "b"}));
  DisposeHandleGuarded(strings);
}

TEST(ArgumentHandles, HoldTheProgramPathFirstAndPointIntoTheStrings) {
  const char* process[] = {"korvalin", "-c", "", "two words", "x.pdf"};
  Handle strings = nullptr;
  Handle pointers = nullptr;
  int argc = BuildArgumentHandles("/opt/korvalin/bin/korvalin", 5, const_cast<char**>(process),
                                  &strings, &pointers);
  ASSERT_EQ(argc, 5);
  char** argv = reinterpret_cast<char**>(*pointers);
  std::vector<std::string> expected = {"/opt/korvalin/bin/korvalin", "-c", "", "two words", "x.pdf"};
  Size size = GetHandleSize(strings);
  for (int i = 0; i < argc; ++i) {
    EXPECT_EQ(argv[i], expected[i]);
    // Every pointer lies inside the strings handle, on a string of its own.
    EXPECT_GE(argv[i], *strings);
    EXPECT_LT(argv[i], *strings + size);
    if (i > 0) {
      EXPECT_EQ(argv[i], argv[i - 1] + std::strlen(argv[i - 1]) + 1);
    }
  }
  EXPECT_EQ(argv[argc], nullptr);
  DisposeHandleGuarded(strings);
  DisposeHandleGuarded(pointers);
}

TEST(ArgumentHandles, WithoutArgumentsHoldOnlyTheProgram) {
  const char* process[] = {"korvalin"};
  Handle strings = nullptr;
  Handle pointers = nullptr;
  ASSERT_EQ(BuildArgumentHandles("/bin/k", 1, const_cast<char**>(process), &strings, &pointers), 1);
  EXPECT_STREQ(reinterpret_cast<char**>(*pointers)[0], "/bin/k");
  DisposeHandleGuarded(strings);
  DisposeHandleGuarded(pointers);
}

struct CommandLineCase {
  std::vector<const char*> arguments;
  const char* text;
};

class StartupCommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(StartupCommandLineTest, KeepsNamesWithBlanksTogether) {
  std::vector<const char*> argv = {"korvalin"};
  argv.insert(argv.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  SetStartupCommandLine(static_cast<int>(argv.size()), const_cast<char**>(argv.data()));
  EXPECT_STREQ(GetStartupCommandLine(), GetParam().text);
  ClearStartupCommandLine();
  EXPECT_STREQ(GetStartupCommandLine(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Joining, StartupCommandLineTest,
    ::testing::Values(CommandLineCase{{}, ""},
                      CommandLineCase{{"/p", "a.pdf"}, "/p a.pdf"},
                      CommandLineCase{{"/home/me/my score.pdf"}, "\"/home/me/my score.pdf\""},
                      CommandLineCase{{"a", ""}, "a \"\""}));

}  // namespace startup_command_line_test

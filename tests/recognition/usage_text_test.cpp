// The usage text of the command-line job: its head, one line per switch
// with the switch's current value, and the layout of the switch lines.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "recognition/command_line.h"

namespace usage_text_test {

// Collects what SendUsageText writes to stderr and splits it at newlines only, so tabs and
// trailing blanks survive for the layout checks. A final newline adds no empty last line, which
// lets lines.back() stand for the last line printed.
std::vector<std::string> UsageLines(const PrmCalcul& options) {
  testing::internal::CaptureStderr();
  SendUsageText(options);
  std::istringstream text(testing::internal::GetCapturedStderr());
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

// The switch lines, in the order the text lists them.
const char* const kSwitchOrder[] = {
    "multivoices", "chords",    "chordscomplextypo", "enhancedchords", "tuplets",
    "fingering",   "keychanges", "timesignaturechanges", "lyrics",     "sharedlyrics",
    "clefshift",   "complexlines", "thinbeams",       "breakadjust",   "multirest",
    "shortbar",    "leadgerlines", "tempi",           "dynamics",      "groupname",
    "bracketgroup", "modernnotation", "allowgraces"};

// Compares at position 0 only, so text further along a line cannot match. Without a match it
// returns lines.size(), which callers must rule out before indexing.
size_t IndexOfLineStarting(const std::vector<std::string>& lines, const std::string& start) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind(start, 0) == 0) return i;
  return lines.size();
}

TEST(UsageText, BeginsWithNameVersionAndUsageLine) {
  PrmCalcul options;
  SetDefaultRecognitionOptions(&options);
  std::vector<std::string> lines = UsageLines(options);
  ASSERT_GT(lines.size(), 5u);
  EXPECT_EQ(lines[0].rfind("Korvalin Pro ", 0), 0u);
  // The version itself is left open; something merely has to follow the name and its blank.
  EXPECT_GT(lines[0].size(), std::string("Korvalin Pro ").size());
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "usage: \"KVLP\" filename.pdf [options]");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "options:");
  EXPECT_EQ(lines.back(), "   -tw_commands string            ");
}

TEST(UsageText, ListsEverySwitchInOrderWithItsCurrentValue) {
  PrmCalcul options;
  SetDefaultRecognitionOptions(&options);
  // These values differ from the defaults, so the lines checked below show that the number after
  // "(default" is read from the record passed in.
  options.chords = 0;      // default 1
  options.tempi = 0;       // default 1
  options.matchLevel = 3;
  std::vector<std::string> lines = UsageLines(options);
  size_t first = IndexOfLineStarting(lines, "   -multivoices ");
  // Also fails when the first switch is not found, since first is then lines.size(). Passing
  // guarantees that every index used in the loop exists.
  ASSERT_LT(first + kRecognitionSwitchCount, lines.size());
  // The blank appended to the name makes the match a whole word: without it "chords" would also
  // accept the "chordscomplextypo" line.
  for (int i = 0; i < kRecognitionSwitchCount; ++i)
    EXPECT_EQ(lines[first + i].rfind(std::string("   -") + kSwitchOrder[i] + " ", 0), 0u)
        << lines[first + i];
  EXPECT_EQ(lines[first + 1], "   -chords n: 0 or 1                             (default 0)");
  EXPECT_EQ(lines[first + 17], "   -tempi  n: 0 or 1                             (default 0)");
  EXPECT_EQ(lines[first + 18], "   -dynamics  n: 0 or 1                     \t (default 1)");
  // kSwitchOrder holds 23 names, at offsets 0 to 22, so offset 23 is the line right after them.
  EXPECT_EQ(lines[first + 23], "   -matchlevel  n: 0 to 3                      (default 3)");
}

TEST(UsageText, SwitchLinesPutTheDefaultAtItsColumn) {
  PrmCalcul options;
  SetDefaultRecognitionOptions(&options);
  std::vector<std::string> lines = UsageLines(options);
  for (const std::string& line : lines) {
    // A tab is one character in the string but a varying width on screen, so lines with one, such
    // as that of "dynamics", have no comparable column.
    if (line.find("n: 0 or 1") == std::string::npos || line.find('\t') != std::string::npos)
      continue;
    // A zero-based offset: "   -chords n: 0 or 1" is 20 characters long, and 29 blanks bring
    // "(default" to 49.
    size_t column = line.rfind("(default");
    if (line.rfind("   -tw_", 0) == 0)
      EXPECT_EQ(column, 50u) << line;
    else
      EXPECT_EQ(column, 49u) << line;
  }
}

// Every switch the usage text names is one the option scan knows.
TEST(UsageText, EverySwitchNamedIsAccepted) {
  for (const char* name : kSwitchOrder) {
    // A new zeroed record for each name, so the value 1 must leave a trace in it; the memcmp below
    // thus catches a switch that is accepted but stored nowhere.
    PrmCalcul options = {};
    JobSettings settings;
    InitJobSettings(&settings, &options, "", "");
    std::string option = std::string("-") + name;
    const char* argv[] = {"k", "-c", option.c_str(), "1"};
    testing::internal::CaptureStderr();
    EXPECT_EQ(ScanJobOptions(4, const_cast<char**>(argv), &settings), OptionScanResult::kDone);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << name;
    PrmCalcul nothing = {};
    EXPECT_NE(std::memcmp(&options, &nothing, sizeof options), 0) << name << " set nothing";
  }
}

TEST(RecognitionOptions, DefaultsOfTheRecord) {
  // Zeroed first, so a field the call does not set reads 0: the expected 1s and 2 have to be
  // written by it.
  PrmCalcul options = {};
  SetDefaultRecognitionOptions(&options);
  EXPECT_EQ(options.multiVoices, 1);
  EXPECT_EQ(options.clefShift, 1);
  EXPECT_EQ(options.bracketGroup, 0);
  EXPECT_EQ(options.ledgerLines, 1);
  EXPECT_EQ(options.modernNotation, 0);
  EXPECT_EQ(options.allowGraces, 1);
  EXPECT_EQ(options.matchLevel, 2);
  EXPECT_EQ(options.highDefinition, 0);
}

}  // namespace usage_text_test

// The instrument name patterns: plain patterns with "*" and "." anchors,
// capitals that start words, "|" alternatives, "&" pieces and parentheses;
// the choice of the best line of the file, and files that are not well
// formed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pdfcapture/device/capture_services.h"
#include "recognition/parts/instrument_names.h"
#include "tests/support/test_interface.h"

namespace instrument_name_patterns_test {

struct PatternCase {
  const char* text;
  const char* expression;
  double expected;
};

const PatternCase kPatterns[] = {
    {"Flute", "flute", 0.005},
    {"FLUTE", "flute", 0.005},        // letters compare without case
    {"flute", "Flute", 0.005},
    {"Piccolo flute", "flute", 0.005},
    {"Contralto", "Alt", 0},          // a capital does not match inside a word
    {"Contralto", "alt", 0.003},
    {"Sop. Alt", "Alt", 0.003},
    {"Sop.Alt", "Alt", 0.003},        // after a "." a word starts too
    {"  Oboe", ".Oboe", 0.004},       // leading blanks are not the text
    {"English horn", ".horn", 0},     // "." first: only at the start
    {"Horns", "horn.", 0},            // "." last: the word must end
    {"Horn 1", "horn.", 0.004},
    {"Horn. 1", "horn.", 0.004},
    {"Viola", "vi*la", 0.005},
    {"Viola", "violin|viola|vla", 0.005},
    {"Violin", "vl|violin", 0.006},    // the best alternative
    {"Bass clarinet", "bass&clar", 2.008},
    {"Bass", "bass&clar", 0},          // every piece must match
    {"Alto sax", "(alto|tenor)&sax", 2.007},
    {"Tenor", "(alto|tenor)&sax", 0},
    {"Viola", "(viola)", 0.005},
    {"", "flute", 0},
};

TEST(InstrumentPatterns, ScoreAsExpected) {
  for (const PatternCase& c : kPatterns)
    EXPECT_NEAR(MatchInstrumentPattern(c.text, c.expression), c.expected, 1e-9)
        << '"' << c.text << "\" with \"" << c.expression << '"';
}

TEST(InstrumentPatterns, OverlongPiecesScoreNothing) {
  const std::string name(600, 'a');
  EXPECT_GT(MatchInstrumentPattern(name.c_str(), std::string(511, 'a').c_str()), 0);
  EXPECT_EQ(MatchInstrumentPattern(name.c_str(), std::string(512, 'a').c_str()), 0);
  EXPECT_EQ(MatchInstrumentPattern(name.c_str(), ("a&" + std::string(512, 'a')).c_str()), 0);
  EXPECT_GT(MatchInstrumentPattern(name.c_str(), ("x|" + std::string(300, 'a')).c_str()), 0);
}

class InstrumentNameFile : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = gCaptureFolders;
    DiagnosticHooks::OnWarning() = [](const char*, long, const char* text) { gWarnings.push_back(text); };
    gWarnings.clear();
  }
  void TearDown() override {
    gCaptureFolders = previous_;
    ReadInstrNameSearch(nullptr);
  }
  // Writes the text as the pattern file and reads it.
  void Load(const std::string& text) {
    const std::string path = testing::TempDir() + "InstrNameSearch.txt";
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    ASSERT_TRUE(ReadInstrNameSearch(path.c_str()));
  }
  static std::vector<std::string> gWarnings;
  DiagnosticHooks diagnostics_;
  CaptureFolders previous_{};
};
std::vector<std::string> InstrumentNameFile::gWarnings;

TEST_F(InstrumentNameFile, TheLongerPatternWinsAndTheEarlierLineOnEqualScores) {
  Load("# code \"pattern\" pan\n"
       "100 \"horn\" -20\n"
       "200 \"english horn\" 30\n"
       "  300 \"bass\"\n"
       "400 \"tuba\"\n"
       "500 \"bass\"\n");
  ASSERT_EQ(InstrumentNamePatterns().size(), 5u);
  EXPECT_EQ(InstrumentNamePatterns()[0].pan, -20);
  EXPECT_EQ(InstrumentNamePatterns()[2].pan, 0);
  EXPECT_EQ(MatchInstrumentName("English horn"), 200);
  EXPECT_EQ(MatchInstrumentName("Horn in F"), 100);
  EXPECT_EQ(MatchInstrumentName("Bass"), 300);
  EXPECT_EQ(MatchInstrumentName("Piano"), -1);
  EXPECT_EQ(MatchInstrumentName(""), -1);
  EXPECT_TRUE(gWarnings.empty());
}

TEST_F(InstrumentNameFile, NamesCompareInTheFilesCodePage) {
  // "Flûte" in Windows-1252 in the file, in UTF-8 from the score.
  Load("100 \"fl\xFBte\"\n");
  EXPECT_EQ(MatchInstrumentName("Fl\xC3\xBBte"), 100);
}

TEST_F(InstrumentNameFile, BadLinesAreLoggedAndSkipped) {
  Load("100 \"flute\"\n" + std::string(1 << 20, 'x') + "\n" +
       "200 \"oboe\n"
       "99999999999999999999 \"horn\"\n"
       "300 \"tuba\" 99999999\n"
       "no code \"harp\"\n"
       "400 \"viola\" 12\n");
  ASSERT_EQ(InstrumentNamePatterns().size(), 2u);
  EXPECT_EQ(MatchInstrumentName("Viola"), 400);
  EXPECT_EQ(InstrumentNamePatterns()[1].pan, 12);
  EXPECT_EQ(MatchInstrumentName("Oboe"), -1);
  EXPECT_EQ(MatchInstrumentName("Horn"), -1);
  ASSERT_EQ(gWarnings.size(), 5u);
  EXPECT_NE(gWarnings[0].find("line 2"), std::string::npos) << gWarnings[0];
  EXPECT_NE(gWarnings[1].find("line 3"), std::string::npos) << gWarnings[1];
}

TEST_F(InstrumentNameFile, ManyLinesAreAllRead) {
  std::string text;
  for (int i = 0; i < 10000; ++i) text += std::to_string(i) + " \"name" + std::to_string(i) + ".\"\n";
  Load(text);
  EXPECT_EQ(InstrumentNamePatterns().size(), 10000u);
  EXPECT_EQ(MatchInstrumentName("Name9999"), 9999);
  EXPECT_TRUE(gWarnings.empty());
}

TEST_F(InstrumentNameFile, AMissingFileLeavesNoPatterns) {
  Load("100 \"flute\"\n");
  EXPECT_FALSE(ReadInstrNameSearch((testing::TempDir() + "no such file.txt").c_str()));
  EXPECT_TRUE(InstrumentNamePatterns().empty());
  EXPECT_EQ(MatchInstrumentName("Flute"), -1);
}

}  // namespace instrument_name_patterns_test

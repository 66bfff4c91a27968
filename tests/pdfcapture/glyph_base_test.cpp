// The learned glyph base: a learned glyph written as one line of
// "BrisolaBase.txt" and read back, the exclusions of images and paths, a
// base that stays off without its preference, the deletion of the cache,
// a failed write that keeps the changed flag, and hostile base files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/identification/glyph_base.h"
#include "pdfcapture/outlines/glyph_outline.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/debug_switches.h"
#include "toolbox/core/folders.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/quickdraw.h"

namespace glyph_base_test {

namespace fs = std::filesystem;

// Counts the calls of the budget callback. It stands at namespace scope so that the captureless
// lambdas given to ArmAllocationBudget can reach it; each test zeroes it before arming.
int gBudgetCalls = 0;

// Filled by RecordError, which SetUp installs as the error hook and whose list it empties. The
// hostile-file tests read "was an error reported" from whether it is empty.
std::vector<std::string> gErrors;
void RecordError(const char*, long, const char* text) { gErrors.push_back(text); }

// A closed outline of the given size: side bearing, a move, lines, END.
Handle SquareOutline(float side, int lines = 2) {
  // With the default two lines the outline takes 37 bytes: 9 for each of the four items (one
  // operator byte and two 4-byte floats) and 1 for the end. Each further line adds 9, so three
  // lines make 46. The literal lengths in the base files below depend on this.
  Handle outline = NewGlyphOutline();
  const float hsbw[] = {0, side};
  const float move[] = {10, 10};
  const float line[] = {side, 0};
  PutOutlineOp(outline, GlyphOp::HSBW, hsbw, 2);
  PutOutlineOp(outline, GlyphOp::RMOVETO, move, 2);
  for (int i = 0; i < lines; ++i) PutOutlineOp(outline, GlyphOp::RLINETO, line, 2);
  PutOutlineEnd(outline);
  return outline;
}

// An image glyph of 8 x 2 pixels whose second row is `row`.
Handle ImageOutline(uint8_t row) {
  // The finished outline takes 17 bytes, the length written in the image lines of the look-up
  // test. Two images made with different `row` values differ in their bits alone.
  Handle outline = NewGlyphOutline();
  const uint8_t bits[2] = {0xF0, row};
  PutOutlineImage(outline, 8, 2, 1, bits, 2);
  PutOutlineEnd(outline);
  return outline;
}

// Two lower-case digits for each byte, the form in which WriteGlyphBase writes outlines, so the
// result can be compared with the file's text directly. The cast to uint8_t matters: a byte such
// as 0xF0 taken as a negative char would print as fffffff0, and the three-byte buffer would keep
// only "ff".
std::string Hex(Handle outline) {
  std::string text;
  char pair[3];
  for (Size i = 0; i < GetHandleSize(outline); ++i) {
    std::snprintf(pair, sizeof pair, "%02x", static_cast<uint8_t>((*outline)[i]));
    text += pair;
  }
  return text;
}

// Sets fields besides the code and the font to values other than zero, so that a test can tell a
// record kept whole in memory from one read back from the file, where those fields come back as
// zero.
GlyphInfo Identified(int32_t code) {
  GlyphInfo info{};
  info.symbolCode = code;
  info.secondSymbolCode = 36;
  info.fontIndex = 7;
  info.ownFontIndex = 3;
  info.textChar = 35;
  info.determined = 1;
  info.scoreMargin = 0.25f;
  return info;
}

// Gives each test an empty folder of its own as the glyph folder, with the base switched on and
// nothing loaded. The base is state shared by the whole process, so both ends of a test call
// ForgetGlyphBase; otherwise entries of one test would answer in the next.
class GlyphBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = gCaptureFolders;
    gCaptureFolders = CaptureFolders{};
    ClearDebugSwitches();
    DiagnosticHooks::OnError() = RecordError;
    // A writable array, not a string literal: mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/korvalin-glyphbase-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    gErrors.clear();
    gCaptureFolders.glyphes = FolderIDFromPath(folder_.c_str());
    SetGlyphBaseKept(true);
    // Comes after the folder is set, so that the first use of the base in the test reads from this
    // folder and not from entries loaded earlier.
    ForgetGlyphBase();
  }
  void TearDown() override {
    ClearDebugSwitches();
    ForgetGlyphBase();
    SetGlyphBaseKept(false);
    for (Handle h : handles_) DisposeHandle(h);
    gCaptureFolders = saved_;
    std::error_code ignored;
    // Gives the owner full rights again before the removal. The error_code forms are used so that
    // a failure here does not throw out of TearDown.
    fs::permissions(folder_, fs::perms::owner_all, ignored);
    fs::remove_all(folder_, ignored);
  }
  // Hands the handle to the fixture and returns it, so that an outline can be made inside a call.
  // TearDown disposes it, so a test must neither dispose a kept handle nor keep it twice.
  Handle Keep(Handle h) {
    handles_.push_back(h);
    return h;
  }
  std::string BasePath() const { return folder_ + "/" + kGlyphBaseFileName; }
  // Read in binary, so that "\r\n" reaches the comparison unchanged. A missing file gives an empty
  // string.
  std::string ReadBase() const {
    std::ifstream in(BasePath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Replaces the whole file. The unnamed stream is closed at the end of the statement, so the text
  // is on disk before the base reads it.
  void WriteBase(const std::string& text) const {
    std::ofstream(BasePath(), std::ios::binary) << text;
  }
  // Sorted, because a directory is listed in no fixed order and the tests compare the whole list.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string folder_;

 private:
  DiagnosticHooks diagnostics_;
  CaptureFolders saved_;
  std::vector<Handle> handles_;
};

// The line holds a running number, the name of the code, the length in bytes and the outline in
// hex: 37 bytes give 74 digits. The rest of the record is not in the file.
TEST_F(GlyphBaseTest, LearnedSharpIsOneLineAndReadsBackWithOnlyCodeAndFont) {
  Handle outline = Keep(SquareOutline(100));
  ASSERT_EQ(GetHandleSize(outline), 37);
  const GlyphInfo sharp = Identified(35);
  LearnGlyph(false, outline, &sharp, nullptr);
  EXPECT_TRUE(GlyphBaseChanged());
  ASSERT_TRUE(WriteGlyphBase());
  EXPECT_FALSE(GlyphBaseChanged());
  const std::string line = ReadBase();
  EXPECT_EQ(line, "1 DIESE 37 " + Hex(outline) + "\n");
  EXPECT_EQ(Hex(outline).size(), 74u);
  EXPECT_EQ(Files(), std::vector<std::string>{kGlyphBaseFileName}) << "no temporary file is left";

  ForgetGlyphBase();
  // Starts with other values in its fields, so that the byte comparison below also shows that the
  // look-up overwrites the whole record and does not just fill in the code and the font.
  GlyphInfo found = Identified(99);
  ASSERT_TRUE(FindInGlyphBase(outline, &found));
  GlyphInfo expected{};
  expected.symbolCode = 35;
  expected.fontIndex = static_cast<int16_t>(kMusicFontId);
  EXPECT_EQ(std::memcmp(&found, &expected, sizeof found), 0);
  EXPECT_EQ(found.determined, 0);
  EXPECT_EQ(CountGlyphBaseEntries(), 1);
}

// 1284 is 0x504, which has no name and is written as "?0x504". Reading does not turn that form
// back into a number: the entry is still found by its outline, but its code is -1. The test with
// rfind at position 0 asks whether the file starts with the text.
TEST_F(GlyphBaseTest, CodeWithoutNameIsWrittenInHexFormAndReadsBackUnknown) {
  Handle outline = Keep(SquareOutline(50));
  const GlyphInfo note = Identified(1284);
  LearnGlyph(false, outline, &note, nullptr);
  ASSERT_TRUE(WriteGlyphBase());
  EXPECT_EQ(ReadBase().rfind("1 ?0x504 37 ", 0), 0u) << ReadBase();
  ForgetGlyphBase();
  GlyphInfo found{};
  ASSERT_TRUE(FindInGlyphBase(outline, &found));
  EXPECT_EQ(found.symbolCode, -1);
}

// `excluded` goes to LearnGlyph as its first argument. `learned` is expected twice over: as one
// entry in the base and as a set changed flag.
struct ExclusionCase {
  const char* title;
  bool excluded;  // an image or a path
  int32_t code;
  bool learned;
};

class GlyphBaseExclusion : public GlyphBaseTest,
                           public ::testing::WithParamInterface<ExclusionCase> {};

// Neither the flag nor the code is enough by itself to keep a glyph out. Codes 85, 117 and 4098
// are refused when the flag is set, while 85 and 4098 are learned without it and 35 is learned
// with it. A refused glyph must leave the changed flag alone too, or the next write would have
// nothing new to write.
TEST_P(GlyphBaseExclusion, KeepsFermatasAndDashedRectanglesOfImagesOut) {
  const GlyphInfo info = Identified(GetParam().code);
  LearnGlyph(GetParam().excluded, Keep(SquareOutline(30)), &info, nullptr);
  EXPECT_EQ(CountGlyphBaseEntries(), GetParam().learned ? 1 : 0);
  EXPECT_EQ(GlyphBaseChanged(), GetParam().learned);
}

// The title becomes part of the test's name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Codes, GlyphBaseExclusion,
    ::testing::Values(ExclusionCase{"ImageFermataUp", true, 85, false},
                      ExclusionCase{"ImageFermataDown", true, 117, false},
                      ExclusionCase{"ImageDashedRectangle", true, 4098, false},
                      ExclusionCase{"ImageSharp", true, 35, true},
                      ExclusionCase{"FontFermataUp", false, 85, true},
                      ExclusionCase{"FontDashedRectangle", false, 4098, true}),
    [](const ::testing::TestParamInfo<ExclusionCase>& info) { return info.param.title; });

// Coordinates may differ by up to one unit, here 80 against 80.5, but the sequence of items must
// be the same: the last outline has the same side and one line more, and is not found. As nothing
// was read from the file in between, the record comes back with all its fields.
TEST_F(GlyphBaseTest, SecondGlyphWithTheSameOutlineIsFoundNotLearned) {
  Handle first = Keep(SquareOutline(80));
  Handle second = Keep(SquareOutline(80.5f));  // within one unit of the first
  GlyphInfo info = Identified(35);
  ASSERT_FALSE(FindInGlyphBase(first, &info));
  LearnGlyph(false, first, &info, nullptr);
  GlyphInfo again{};
  ASSERT_TRUE(FindInGlyphBase(second, &again));
  EXPECT_EQ(std::memcmp(&again, &info, sizeof info), 0) << "the stored record comes whole";
  EXPECT_EQ(CountGlyphBaseEntries(), 1);
  GlyphInfo other{};
  EXPECT_FALSE(FindInGlyphBase(Keep(SquareOutline(80, 3)), &other));
}

// The file is written while the base is on but not yet loaded. After the switch each call must do
// nothing: the look-up leaves the caller's record as it was, learning adds no entry, and even
// ClearGlyphBase leaves the file in place.
TEST_F(GlyphBaseTest, OffTouchesNoFileAndLearnsNothing) {
  const std::string text = "1 DIESE 37 " + Hex(Keep(SquareOutline(100))) + "\n";
  WriteBase(text);
  SetGlyphBaseKept(false);
  GlyphInfo info = Identified(12);
  const GlyphInfo before = info;
  EXPECT_FALSE(FindInGlyphBase(Keep(SquareOutline(100)), &info));
  EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0);
  LearnGlyph(false, Keep(SquareOutline(60)), &info, nullptr);
  EXPECT_EQ(CountGlyphBaseEntries(), 0);
  EXPECT_FALSE(GlyphBaseChanged());
  ClearGlyphBase();
  EXPECT_EQ(ReadBase(), text);
  EXPECT_EQ(Files(), std::vector<std::string>{kGlyphBaseFileName});
}

// The preference is off here, so the entry counted below is there because of the switch. The
// bitmap's file carries the number of the entry, 1 for the first. LearnGlyph does not take the
// bitmap over: the caller still disposes it.
TEST_F(GlyphBaseTest, DebugSwitchAloneActivatesAndWritesTheGlyphBitmap) {
  SetGlyphBaseKept(false);
  SetDebugSwitch(kDebugGlyphBaseBitmaps, true);
  GWorldPtr bitmap = NewBitMapGWorld(24, 30);  // a glyph bitmap, as identification makes it
  ASSERT_NE(bitmap, nullptr);
  const GlyphInfo info = Identified(35);
  LearnGlyph(false, Keep(SquareOutline(70)), &info, bitmap);
  DisposeGWorld(bitmap);
  EXPECT_EQ(CountGlyphBaseEntries(), 1);
  std::ifstream in(folder_ + "/Glyph1.bmp", std::ios::binary);
  char magic[2] = {};
  in.read(magic, 2);
  // A BMP file starts with the letters "BM". The stream is tested as well, since a missing or
  // shorter file would fail the read.
  EXPECT_TRUE(in && magic[0] == 'B' && magic[1] == 'M');
}

TEST_F(GlyphBaseTest, ClearDeletesTheBitmapsOfItsEntriesAndTheFile) {
  for (int i = 0; i < 3; ++i) {
    const GlyphInfo info = Identified(35 + i);
    LearnGlyph(false, Keep(SquareOutline(20.0f + 10 * i)), &info, nullptr);
  }
  ASSERT_TRUE(WriteGlyphBase());
  for (int i = 1; i <= 4; ++i) std::ofstream(folder_ + "/Glyph" + std::to_string(i) + ".bmp") << "x";
  ClearGlyphBase();
  EXPECT_EQ(Files(), std::vector<std::string>{"Glyph4.bmp"});
  EXPECT_EQ(CountGlyphBaseEntries(), 0);
  EXPECT_FALSE(GlyphBaseChanged());
}

// Neither ClearGlyphBase nor WriteGlyphBase loads the file. With nothing loaded, clearing must not
// delete a base it has not read, and writing succeeds without replacing the file by an empty one.
TEST_F(GlyphBaseTest, ABaseNeverLoadedLeavesTheFileToClearAndWrite) {
  const std::string text = "1 DIESE 37 " + Hex(Keep(SquareOutline(100))) + "\n";
  WriteBase(text);
  ClearGlyphBase();
  EXPECT_EQ(ReadBase(), text);
  EXPECT_TRUE(WriteGlyphBase());
  EXPECT_EQ(ReadBase(), text);
}

// LearnGlyph has to read the file before it adds its entry. If it did not, the write would replace
// the file with the new glyph alone. The new line's number continues after the file's entries,
// hence 2.
TEST_F(GlyphBaseTest, LearningBeforeAnyLookUpKeepsTheFilesEntries) {
  Handle known = Keep(SquareOutline(100));
  WriteBase("1 BEMOL 37 " + Hex(known) + "\n");
  const GlyphInfo sharp = Identified(35);
  Handle learned = Keep(SquareOutline(50));
  LearnGlyph(false, learned, &sharp, nullptr);
  ASSERT_TRUE(WriteGlyphBase());
  EXPECT_EQ(ReadBase(), "1 BEMOL 37 " + Hex(known) + "\n2 DIESE 37 " + Hex(learned) + "\n");
}

// A font tried as a tempo or dynamics font and found to be neither must
// leave the base as it found it, the file's entries and the changed flag
// included.
TEST_F(GlyphBaseTest, RollingBackRemovesOnlyWhatWasLearnedAfterTheMark) {
  Handle known = Keep(SquareOutline(100));
  WriteBase("1 BEMOL 37 " + Hex(known) + "\n");
  // With the switch on, the glyphs learned after the mark also leave bitmap files, which the
  // roll-back must delete. Those learned before the mark are given no bitmap, so the base should
  // be the one file left.
  SetDebugSwitch(kDebugGlyphBaseBitmaps, true);
  const struct {
    const char* what;
    int learnedBefore;  // learned before the mark
    int learnedAfter;
    bool changedAfterRollBack;
  } cases[] = {
      {"nothing before, two after", 0, 2, false},
      {"one before, two after", 1, 2, true},
      {"nothing after", 1, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ForgetGlyphBase();
    // Grows by 10 for each outline, well over the one-unit tolerance, so that no two of them
    // match. It reaches 50 at most and stays clear of the file's outline at 100.
    float side = 20;
    for (int i = 0; i < c.learnedBefore; ++i) {
      const GlyphInfo info = Identified(35);
      LearnGlyph(false, Keep(SquareOutline(side += 10)), &info, nullptr);
    }
    const GlyphBaseMark mark = MarkGlyphBase();  // the file is read here at the latest
    // One entry from the file and those learned before the mark. The file is not written in this
    // test, so each case starts again from its single line.
    const int32_t kept = CountGlyphBaseEntries();
    EXPECT_EQ(kept, 1 + c.learnedBefore);
    std::vector<Handle> trial;
    for (int i = 0; i < c.learnedAfter; ++i) {
      GWorldPtr bitmap = NewBitMapGWorld(24, 30);
      const GlyphInfo info = Identified(98);
      trial.push_back(Keep(SquareOutline(side += 10)));
      LearnGlyph(false, trial.back(), &info, bitmap);
      DisposeGWorld(bitmap);
    }
    RollBackGlyphBase(mark);
    EXPECT_EQ(CountGlyphBaseEntries(), kept);
    // The flag returns to its state at the mark, not simply to false: a glyph learned before the
    // mark still waits to be written.
    EXPECT_EQ(GlyphBaseChanged(), c.changedAfterRollBack);
    for (Handle outline : trial) {
      GlyphInfo info{};
      EXPECT_FALSE(FindInGlyphBase(outline, &info));
    }
    GlyphInfo info{};
    EXPECT_TRUE(FindInGlyphBase(known, &info));
    EXPECT_EQ(Files(), std::vector<std::string>{kGlyphBaseFileName}) << "the trial's bitmaps are gone";
  }
}

// The directory under the base's name makes the final replacement fail. The flag must survive,
// because it records that the learned glyph is not on disk yet; once the directory is removed, a
// second call writes the same entry without learning it again.
TEST_F(GlyphBaseTest, FailedWriteKeepsTheChangedFlagAndLeavesNoTemporaryFile) {
  fs::create_directory(BasePath());  // a folder in the way of the rename
  const GlyphInfo info = Identified(35);
  LearnGlyph(false, Keep(SquareOutline(40)), &info, nullptr);
  EXPECT_FALSE(WriteGlyphBase());
  EXPECT_TRUE(GlyphBaseChanged());
  EXPECT_FALSE(gErrors.empty());
  EXPECT_EQ(Files(), std::vector<std::string>{kGlyphBaseFileName});
  fs::remove(BasePath());
  EXPECT_TRUE(WriteGlyphBase());
  EXPECT_FALSE(GlyphBaseChanged());
  EXPECT_EQ(ReadBase().rfind("1 DIESE 37 ", 0), 0u);
}

// A line with an unknown name counts as an entry and keeps its text, its own number 3 and its
// "\r\n" included. A refused line is no entry and moves behind the entries. The learned glyph is
// the third entry, so it is written as 3 as well, although the unknown line already shows that
// number.
TEST_F(GlyphBaseTest, LearningKeepsRefusedLinesAndUnknownCodesVerbatimAndThePermissions) {
  Handle known = Keep(SquareOutline(100));
  const std::string refused = "7 DIESE 2 0g11  (a line this version cannot read)";
  const std::string unknown = "3 CODE_OF_A_LATER_VERSION 2 0e0f";
  WriteBase("1 BEMOL 37 " + Hex(known) + "\n" + refused + "\n" + unknown + "\r\n");
  // Read and write for the owner alone. The write puts a new file in place of the old one, so
  // these rights must be carried over or the base would come out with the default ones.
  fs::permissions(BasePath(), fs::perms::owner_read | fs::perms::owner_write);
  const GlyphInfo sharp = Identified(35);
  Handle learned = Keep(SquareOutline(50));
  LearnGlyph(false, learned, &sharp, nullptr);
  ASSERT_TRUE(WriteGlyphBase());
  EXPECT_EQ(ReadBase(), "1 BEMOL 37 " + Hex(known) + "\n" + unknown + "\r\n3 DIESE 37 " +
                            Hex(learned) + "\n" + refused + "\n");
  EXPECT_EQ(fs::status(BasePath()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Files(), std::vector<std::string>{kGlyphBaseFileName}) << "no temporary left";

  // The next run reads the same base and writes it unchanged.
  ForgetGlyphBase();
  // The second write adds its entry before the refused line, so the two files agree only up to
  // there. The comparison therefore drops the refused line and its line end, refused.size() + 1
  // characters, from the end of the first text.
  const std::string first = ReadBase();
  GlyphInfo found{};
  ASSERT_TRUE(FindInGlyphBase(learned, &found));
  EXPECT_EQ(found.symbolCode, 35);
  LearnGlyph(false, Keep(SquareOutline(60)), &sharp, nullptr);
  ASSERT_TRUE(WriteGlyphBase());
  EXPECT_EQ(ReadBase().substr(0, first.size() - refused.size() - 1),
            first.substr(0, first.size() - refused.size() - 1));
  EXPECT_NE(ReadBase().find("\n" + refused + "\n"), std::string::npos);
}

// Two conditions must hold before a leftover is removed: the name has the suffix of a replacement
// file, and the file is old. The young file meets only the first and the backup only the second,
// so both stay.
TEST_F(GlyphBaseTest, AnUnfinishedReplacementOfAnEarlierRunIsRemoved) {
  const std::string stale = BasePath() + ".korvalin-new-Ab12Cd";
  std::ofstream(stale) << "half a base";
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  // Set after the stream has closed, since writing to the file would bring its time back to now.
  fs::last_write_time(stale, old);
  const std::string young = BasePath() + ".korvalin-new-Ef34Gh";  // another instance writing now
  const std::string backup = BasePath() + ".backup";  // the user's own
  std::ofstream(backup) << "a copy";
  fs::last_write_time(backup, old);
  std::ofstream(young) << "being written";
  const GlyphInfo sharp = Identified(35);
  LearnGlyph(false, Keep(SquareOutline(40)), &sharp, nullptr);
  ASSERT_TRUE(WriteGlyphBase());
  EXPECT_EQ(Files(), (std::vector<std::string>{kGlyphBaseFileName, kGlyphBaseFileName + std::string(".backup"),
                                                kGlyphBaseFileName + std::string(".korvalin-new-Ef34Gh")}));
}

// Where the bad digit stands decides where the next line starts: the
// refused line is written back whole, and the line after it is read.
TEST_F(GlyphBaseTest, ARefusedLineComesBackWholeWhereverItsBadDigitStands) {
  struct Case {
    const char* what;
    std::string line;
  };
  // Each line promises two bytes, so four digits, and breaks off at a different point. In the last
  // case the line end stands where a byte should begin, so two refused lines result, and both must
  // come back in their order.
  const Case cases[] = {
      {"bad high digit", "1 DIESE 2 0eg0 tail"},
      {"bad low digit", "1 DIESE 2 0e0g tail"},
      {"bad high digit before the line end", "1 DIESE 2 0eg"},
      {"line end as a low digit", "1 DIESE 2 0e0"},
      {"line end as a high digit: the rest is a line of its own", "1 DIESE 2 0e\n0f"},
  };
  const std::string good = "2 DIESE 2 0e0f\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ForgetGlyphBase();
    WriteBase(c.line + "\n" + good);
    GlyphInfo info{};
    // Called for its effect of loading the file; the answer does not matter. No glyph is learned
    // in this test, so what is written comes from the file alone.
    FindInGlyphBase(Keep(SquareOutline(5)), &info);
    EXPECT_EQ(CountGlyphBaseEntries(), 1);
    ASSERT_TRUE(WriteGlyphBase());
    // The good line moves to the front and is numbered anew by its position, from 2 to 1. The
    // refused text follows with its own number unchanged.
    EXPECT_EQ(ReadBase(), "1 DIESE 2 0e0f\n" + c.line + "\n");
  }
}

// Names are matched whatever their case. The order of the cases counts: an unknown name stands
// between known ones, so a code carried over from the line before would show up as a wrong answer.
TEST_F(GlyphBaseTest, EverySpellingOfACodeNameGivesItsOwnCode) {
  const struct {
    const char* name;
    int32_t code;
  } cases[] = {{"DIESE", 35}, {"diese", 35}, {"NO_SUCH_CODE", -1}, {"Diese", 35}, {"DIESE", 35}};
  std::string text;
  std::vector<Handle> outlines;
  for (const auto& c : cases) {
    // The sides are 20, 40, 60, 80 and 100, far enough apart that each look-up can match only its
    // own line.
    outlines.push_back(Keep(SquareOutline(20.0f * (1 + outlines.size()))));
    text += std::to_string(outlines.size()) + " " + c.name + " 37 " + Hex(outlines.back()) + "\n";
  }
  WriteBase(text);
  for (size_t i = 0; i < outlines.size(); ++i) {
    GlyphInfo info{};
    ASSERT_TRUE(FindInGlyphBase(outlines[i], &info)) << cases[i].name;
    EXPECT_EQ(info.symbolCode, cases[i].code) << cases[i].name;
  }
}

// Outlines are decoded many digits at a time: a long one reads back byte for
// byte whatever the case of its digits, and a bad digit anywhere in it,
// in a run of digits or in the bytes after the last whole run, refuses it.
TEST_F(GlyphBaseTest, ALongOutlineReadsBackWholeOrIsRefusedWhereverItsDigitsGoWrong) {
  // Eight lines make 91 bytes, so 182 digits: five whole runs of 32 cover the first 160, and 22
  // digits remain after them.
  Handle outline = Keep(SquareOutline(100, 8));
  const std::string hex = Hex(outline);
  ASSERT_GT(hex.size(), 100u);
  ASSERT_NE(hex.size() % 32, 0u);  // bytes are left after the last run of 32 digits
  // Puts the digits from `from` up to but not including `to` in upper case, stopping at the end of
  // the text.
  const auto upper = [](std::string text, size_t from, size_t to) {
    for (size_t i = from; i < to && i < text.size(); ++i) text[i] = static_cast<char>(std::toupper(text[i]));
    return text;
  };
  const auto bad = [&](size_t at, char c) {
    std::string text = hex;
    text[at] = c;
    return text;
  };
  // For 182 digits `last` is 181 and `tail` is 160, the first digit after the whole runs.
  const size_t last = hex.size() - 1, tail = hex.size() / 32 * 32;
  struct Case {
    const char* what;
    std::string digits;
    bool found;
  };
  // Most of the bad characters are direct neighbours of the digit ranges in ASCII: '/' and ':'
  // stand on either side of 0 to 9, '@' just before A, 'G' and 'g' just after F and f. A range
  // check that is off by one would let them through.
  const Case cases[] = {
      {"lower case", hex, true},
      {"upper case", upper(hex, 0, hex.size()), true},
      {"upper case in the second run only", upper(hex, 32, 64), true},
      {"bad first digit", bad(0, 'g'), false},
      {"bad last digit of the first run", bad(31, '/'), false},
      {"bad first digit of the second run", bad(32, ':'), false},
      {"a letter past f", bad(40, 'G'), false},
      {"bad digit after the last run", bad(tail + 1, 'x'), false},
      {"bad last digit", bad(last, '@'), false},
  };
  const std::string size = std::to_string(GetHandleSize(outline));
  const std::string good = "2 BEMOL 37 " + Hex(Keep(SquareOutline(50))) + "\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ForgetGlyphBase();
    const std::string line = "1 DIESE " + size + " " + c.digits;
    WriteBase(line + "\n" + good);
    GlyphInfo found{};
    EXPECT_EQ(FindInGlyphBase(outline, &found), c.found);
    EXPECT_EQ(found.symbolCode, c.found ? 35 : 0);
    // The good line after it counts in both outcomes, which shows that the reader found the start
    // of the next line after a refusal.
    EXPECT_EQ(CountGlyphBaseEntries(), c.found ? 2 : 1);
    if (c.found) continue;
    // The refused line is kept whole, and the line after it was read.
    ASSERT_TRUE(WriteGlyphBase());
    // The line was first in the file, but comes back behind the good entry, so there is now a line
    // end before it to search for.
    EXPECT_NE(ReadBase().find("\n" + line + "\n"), std::string::npos);
  }
}

// Look-ups search only the entries whose outline has the shape of the
// glyph's; among several that match, the first in the file answers.
TEST_F(GlyphBaseTest, TheFirstMatchingEntryOfTheFileAnswers) {
  const std::string square100 = Hex(Keep(SquareOutline(100)));
  const std::string square102 = Hex(Keep(SquareOutline(102)));
  const std::string threeLines = Hex(Keep(SquareOutline(100, 3)));
  const std::string image = Hex(Keep(ImageOutline(0x0F)));
  struct Case {
    const char* what;
    std::string file;
    Handle query;
    int32_t code;  // 0: not found
  };
  // Side 101 is one unit from both 100 and 102, which still matches, so the earlier entry answers.
  // Side 101.8 is 1.8 from 100 and 0.2 from 102, so only the later one does. Cutting the hex to 72
  // digits leaves 36 bytes and drops the end; the length 39 adds two bytes after it. Images must
  // agree in every bit: 0x0F and 0x0E differ in one.
  const Case cases[] = {
      {"two match: the earlier one", "1 BEMOL 37 " + square100 + "\n2 DIESE 46 " + threeLines +
           "\n3 BECARRE 37 " + square102 + "\n",
       SquareOutline(101), 98},
      {"only the later of one shape matches", "1 BEMOL 37 " + square100 + "\n2 BECARRE 37 " + square102 + "\n",
       SquareOutline(101.8f), 110},
      {"bytes after the end are not compared", "1 DIESE 39 " + square100 + "0e0f\n", SquareOutline(100.4f), 35},
      {"an outline that never ends matches nothing",
       "1 DIESE 36 " + square100.substr(0, 72) + "\n2 BEMOL 37 " + square100 + "\n", SquareOutline(100), 98},
      {"same items, one more line", "1 BEMOL 37 " + square100 + "\n", SquareOutline(100, 3), 0},
      {"the same image", "1 BEMOL 37 " + square100 + "\n2 DIESE 17 " + image + "\n", ImageOutline(0x0F), 35},
      {"an image with other bits", "1 BEMOL 37 " + square100 + "\n2 DIESE 17 " + image + "\n",
       ImageOutline(0x0E), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The table makes its queries without keeping them, so each is handed to the fixture here.
    Keep(c.query);
    ForgetGlyphBase();
    WriteBase(c.file);
    GlyphInfo found{};
    EXPECT_EQ(FindInGlyphBase(c.query, &found), c.code != 0);
    // Works for the cases without a match too: `found` starts at zero and a failed look-up leaves
    // it so.
    EXPECT_EQ(found.symbolCode, c.code);
  }
}

// The entries learned between look-ups are searched as the file's are, and
// those taken back by a roll-back are no longer found, even when others
// are learned in their place.
TEST_F(GlyphBaseTest, LookUpsFollowLearningAndRollingBack) {
  Handle known = Keep(SquareOutline(100));
  WriteBase("1 BEMOL 37 " + Hex(known) + "\n");
  GlyphInfo found{};
  // This look-up comes before anything is learned, so the later ones must also see entries added
  // after the base was first searched.
  ASSERT_TRUE(FindInGlyphBase(known, &found));

  const GlyphBaseMark mark = MarkGlyphBase();
  const GlyphInfo sharp = Identified(35);
  Handle trial = Keep(SquareOutline(150));
  LearnGlyph(false, trial, &sharp, nullptr);
  ASSERT_TRUE(FindInGlyphBase(trial, &found));
  EXPECT_EQ(found.symbolCode, 35);
  ASSERT_TRUE(FindInGlyphBase(known, &found));
  EXPECT_EQ(found.symbolCode, 98) << "the file's entry stays first";

  // Learned again straight after the roll-back, in the trial's place.
  RollBackGlyphBase(mark);
  const GlyphInfo natural = Identified(110);
  Handle learned = Keep(SquareOutline(100, 3));
  // Takes the second place, where the trial stood. The trial's outline must not lead to this
  // entry: that would give 110 for a glyph no longer in the base.
  LearnGlyph(false, learned, &natural, nullptr);
  EXPECT_FALSE(FindInGlyphBase(trial, &found));
  ASSERT_TRUE(FindInGlyphBase(learned, &found));
  EXPECT_EQ(found.symbolCode, 110);
  EXPECT_EQ(CountGlyphBaseEntries(), 2);
}

// The file's outlines are read into one block, which every entry views; a
// refused line may have been decoded into it before it was refused.
TEST_F(GlyphBaseTest, TheFilesOutlinesStayWholeWhileTheBaseLearnsAndIsReadAgain) {
  Handle small = Keep(SquareOutline(100, 1));
  Handle large = Keep(SquareOutline(120, 6));
  Handle image = Keep(ImageOutline(0x0F));
  // The outlines take 73, 28 and 17 bytes, so an entry that viewed the wrong stretch of the block
  // would not match its glyph. The refused line stands between the first two, where bytes left
  // over from it would push the next outline out of place.
  const std::string file = "1 BEMOL " + std::to_string(GetHandleSize(large)) + " " + Hex(large) + "\n" +
                           "2 DIESE 1 0e0f\n" +  // more bytes than its length: refused
                           "3 BECARRE " + std::to_string(GetHandleSize(small)) + " " + Hex(small) + "\n" +
                           "4 DIESE " + std::to_string(GetHandleSize(image)) + " " + Hex(image) + "\n";
  WriteBase(file);
  const struct {
    Handle outline;
    int32_t code;
  } fileEntries[] = {{large, 98}, {small, 110}, {image, 35}};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first read" : "read again");
    ForgetGlyphBase();
    const GlyphBaseMark mark = MarkGlyphBase();
    ASSERT_EQ(CountGlyphBaseEntries(), 3);
    // Enough learned entries that the entry list moves in memory.
    float side = 200;
    for (int i = 0; i < 40; ++i) {
      const GlyphInfo info = Identified(35);
      LearnGlyph(false, Keep(SquareOutline(side += 10)), &info, nullptr);
    }
    RollBackGlyphBase(mark);
    for (const auto& entry : fileEntries) {
      GlyphInfo found{};
      ASSERT_TRUE(FindInGlyphBase(entry.outline, &found));
      EXPECT_EQ(found.symbolCode, entry.code);
    }
    // Written after a learned glyph: the file's lines come back as they were
    // (the refused line after the entries), the learned one after them.
    const GlyphInfo info = Identified(35);
    // Side 300 was also among the forty glyphs rolled back, whose sides run from 210 to 600. It is
    // learned afresh and becomes entry 4.
    Handle learned = Keep(SquareOutline(300));
    LearnGlyph(false, learned, &info, nullptr);
    ASSERT_TRUE(WriteGlyphBase());
    // Entries are numbered by position, so BECARRE goes from 3 to 2 and the image from 4 to 3. The
    // refused line keeps its 2.
    const std::string expected = "1 BEMOL " + std::to_string(GetHandleSize(large)) + " " + Hex(large) + "\n" +
                                 "2 BECARRE " + std::to_string(GetHandleSize(small)) + " " + Hex(small) + "\n" +
                                 "3 DIESE " + std::to_string(GetHandleSize(image)) + " " + Hex(image) + "\n" +
                                 "4 DIESE " + std::to_string(GetHandleSize(learned)) + " " + Hex(learned) +
                                 "\n" + "2 DIESE 1 0e0f\n";
    EXPECT_EQ(ReadBase(), expected);
    // The write above left four entries in the file; the second round expects the original three
    // again.
    WriteBase(file);
  }
}

// A base of megabytes is read a stretch at a time: the outlines come whole
// across the stretches, and a refused line longer than a stretch, whose
// start the reader has long passed when it finds the bad digit, comes back
// whole.
TEST_F(GlyphBaseTest, ABaseOfMegabytesReadsWholeAcrossItsStretches) {
  std::vector<Handle> outlines;
  std::string entries;
  for (int i = 0; i < 600; ++i) {
    // A hundred lines make 919 bytes, so 1838 digits for each entry and over a million for the 600
    // of them.
    outlines.push_back(Keep(SquareOutline(static_cast<float>(10 + i), 100)));
    entries += std::to_string(i + 1) + " DIESE " + std::to_string(GetHandleSize(outlines.back())) + " " +
               Hex(outlines.back()) + "\n";
  }
  std::string digits(700000, 'c');
  // The length 350000 agrees with the 700000 digits, so nothing is wrong with the line until this
  // digit, late in it.
  digits[650001] = 'x';
  const std::string refused = "9 DIESE 350000 " + digits;
  const size_t half = entries.find("\n301 ") + 1;
  WriteBase(entries.substr(0, half) + refused + "\n" + entries.substr(half));
  ASSERT_GT(ReadBase().size(), size_t{1} << 20);  // several stretches
  for (const size_t i : {size_t{0}, size_t{299}, size_t{300}, size_t{599}}) {
    SCOPED_TRACE(i);
    GlyphInfo found{};
    ASSERT_TRUE(FindInGlyphBase(outlines[i], &found));
    // Neighbouring outlines differ by one unit, so the entry before may answer in place of the
    // glyph's own. As all carry 35, this shows only that a match exists; the comparison of the
    // whole file at the end shows that each outline came through intact.
    EXPECT_EQ(found.symbolCode, 35);
  }
  EXPECT_EQ(CountGlyphBaseEntries(), 600);
  const GlyphInfo sharp = Identified(35);
  Handle learned = Keep(SquareOutline(5));
  LearnGlyph(false, learned, &sharp, nullptr);
  ASSERT_TRUE(WriteGlyphBase());
  EXPECT_EQ(ReadBase(), entries + "601 DIESE " + std::to_string(GetHandleSize(learned)) + " " + Hex(learned) +
                            "\n" + refused + "\n");
}

// The outlines read count in the run's allocation budget, as any allocation
// does.
TEST_F(GlyphBaseTest, TheFilesOutlinesCountInTheAllocationBudget) {
  Handle outline = Keep(SquareOutline(100));
  const Size size = GetHandleSize(outline);
  WriteBase("1 BEMOL " + std::to_string(size) + " " + Hex(outline) + "\n");
  // A limit of exactly 37 bytes is not exceeded, so nothing else the reading allocates counts
  // against it, while 36 calls the callback once. Passing the limit is only reported: the entry is
  // loaded in both cases.
  const struct {
    const char* what;
    int64_t limit;
    int calls;
  } cases[] = {
      {"one outline fits", size, 0},
      {"one outline past the limit", size - 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ForgetGlyphBase();
    gBudgetCalls = 0;
    ArmAllocationBudget(c.limit, [](void*) { ++gBudgetCalls; }, nullptr);
    // Called to make the base read its file while the budget is armed. ForgetGlyphBase must come
    // first, or the file would already be in memory and nothing would be counted.
    MarkGlyphBase();
    DisarmAllocationBudget();
    EXPECT_EQ(gBudgetCalls, c.calls);
    EXPECT_EQ(CountGlyphBaseEntries(), 1);
  }
}

// `entries` is how many lines must be accepted, kGood among them where it is present; `error`
// tells whether the reading must report something.
struct HostileCase {
  const char* title;
  std::string text;
  int32_t entries;
  bool error;
};

class GlyphBaseHostileFile : public GlyphBaseTest,
                             public ::testing::WithParamInterface<HostileCase> {};


// The budget of 1 MiB is far above what these short files need but below the 50000000 bytes one of
// them claims, so memory reserved on the word of a line would call the callback.
TEST_P(GlyphBaseHostileFile, KeepsTheGoodLinesAndSkipsTheRest) {
  WriteBase(GetParam().text);
  // A line that claims a length is never allocated beyond the file.
  gBudgetCalls = 0;
  ArmAllocationBudget(1 << 20, [](void*) { ++gBudgetCalls; }, nullptr);
  GlyphInfo info{};
  FindInGlyphBase(Keep(SquareOutline(5)), &info);
  DisarmAllocationBudget();
  EXPECT_EQ(gBudgetCalls, 0);
  EXPECT_EQ(CountGlyphBaseEntries(), GetParam().entries);
  EXPECT_EQ(!gErrors.empty(), GetParam().error);
}

// Follows most of the bad lines, so that an entry count of at least 1 proves the reader went on
// after them.
const std::string kGood = "2 DIESE 2 0e0f\n";

// A length of zero is passed over without an entry and without an error. A name may have 255
// characters, and being unknown does not refuse it, hence two entries; 300 are refused. The line
// with a zero byte is built with its length, 13, because a plain literal would end at that byte.
INSTANTIATE_TEST_SUITE_P(
    Files, GlyphBaseHostileFile,
    ::testing::Values(
        HostileCase{"Empty", "", 0, false},
        HostileCase{"Good", kGood, 1, false},
        HostileCase{"CarriageReturns", "1 DIESE 2 0e0f\r\n2 BEMOL 1 0e\r\n", 2, false},
        HostileCase{"ZeroLength", "1 DIESE 0 \n" + kGood, 1, false},
        HostileCase{"HugeLength", "1 DIESE 50000000 00ff\n" + kGood, 1, true},
        HostileCase{"LengthPastLong", "1 DIESE 99999999999999999999999 00\n" + kGood, 1, true},
        HostileCase{"NegativeLength", "1 DIESE -4 00ff\n" + kGood, 1, true},
        HostileCase{"LongName", "1 " + std::string(300, 'N') + " 1 00\n" + kGood, 1, true},
        HostileCase{"LongestName", "1 " + std::string(255, 'N') + " 1 00\n" + kGood, 2, false},
        HostileCase{"BadHex", "1 DIESE 2 0g11\n" + kGood, 1, true},
        HostileCase{"UpperCaseHex", "1 DIESE 2 0E0F\n" + kGood, 2, false},
        HostileCase{"NewlineInHex", "1 DIESE 2 0e\n0f\n" + kGood, 1, true},
        HostileCase{"MoreBytesThanLength", "1 DIESE 1 0e0f\n" + kGood, 1, true},
        HostileCase{"NumberNotNumeric", "one DIESE 1 00\n" + kGood, 1, true},
        HostileCase{"HeadOnly", "1 DIESE\n" + kGood, 1, true},
        HostileCase{"ZeroByte", std::string("1 DI\0SE 1 00\n", 13) + kGood, 1, true},
        HostileCase{"Truncated", kGood + "3 DIESE 4 0e0f", 1, true}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return info.param.title; });

}  // namespace glyph_base_test

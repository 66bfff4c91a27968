// The text-font database: outlines known by the MD5 fold of their bytes,
// the user's table winning over the system's, learning that replaces, a
// save only after a change and through a temporary file (the changed flag
// kept when it fails), and the lines a table file may not hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/outlines/glyph_outline.h"
#include "pdfcapture/fonts/text_font_database.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/text_md5.h"

namespace text_font_database_test {

namespace fs = std::filesystem;

// The fixture puts the system table in the data folder and the user table in the correction
// folder. The names must match those the database opens, or look-ups would find no table.
constexpr char kSystemFile[] = "DataBaseTextFontsSystem.txt";
constexpr char kUserFile[] = "DataBaseTextFontsUser.txt";

// The error hook is set to a plain function, which cannot reach the fixture, so the messages are
// gathered in a global. SetUp empties it, which lets a test read a non-empty list as an error of
// its own.
std::vector<std::string> gErrors;
void RecordError(const char*, long, const char* text) { gErrors.push_back(text); }

// The length is part of the outline's bytes, so each test picks a different one to get a different
// key. The caller owns the handle and normally passes it to Keep.
Handle LineOutline(float length) {
  Handle outline = NewGlyphOutline();
  const float move[] = {0, 0};
  const float line[] = {length, 5};
  PutOutlineOp(outline, GlyphOp::RMOVETO, move, 2);
  PutOutlineOp(outline, GlyphOp::RLINETO, line, 2);
  PutOutlineEnd(outline);
  return outline;
}

// The key folds the MD5 of all the handle's bytes, the same way the database does it, so tests can
// write table lines for an outline without hard-coded keys.
uint32_t KeyOf(Handle outline) {
  uint32_t key = 0;
  Md5Fold32(*outline, static_cast<uint32_t>(GetHandleSize(outline)), &key);
  return key;
}

// One table line is the key and the character in lower-case hex: key 0xabc with 'A' gives "abc 41"
// and a line feed. Tests compare saved files with this text byte for byte, so it also fixes the
// format the database writes.
std::string EntryLine(uint32_t key, unsigned character) {
  char line[64];
  std::snprintf(line, sizeof line, "%lx %x\n", static_cast<unsigned long>(key), character);
  return line;
}

class TextFontDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = gCaptureFolders;
    gCaptureFolders = CaptureFolders{};
    DiagnosticHooks::OnError() = RecordError;
    // A writable array is needed because mkdtemp replaces the X's in place with the name it has
    // chosen.
    char pattern[] = "/tmp/korvalin-textdb-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directory(root_ + "/Data");
    fs::create_directory(root_ + "/OCRCorrection");
    gErrors.clear();
    gCaptureFolders.data = FolderIDFromPath((root_ + "/Data").c_str());
    gCaptureFolders.ocrCorrection = FolderIDFromPath((root_ + "/OCRCorrection").c_str());
    char path[kFolderPathSize];
    int16_t volume = 0;
    // Some tests change the current folder, which belongs to the whole process, so it is noted
    // here for TearDown to put back.
    GetCurrentFolder(&volume, path, &previousFolder_);
    // Tables stay in memory once loaded. Dropping them makes the next look-up read from the
    // folders just set instead of using an earlier test's entries.
    ForgetTextFontDatabases();
  }
  // The tables are dropped first so that nothing learned here reaches the next test, and the
  // current folder is moved back before the temporary tree is deleted. The removal takes an error
  // code, so a failed clean-up does not throw.
  void TearDown() override {
    ForgetTextFontDatabases();
    SetCurrentFolderID(previousFolder_);
    for (Handle h : handles_) DisposeHandle(h);
    gCaptureFolders = saved_;
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  // Registers a handle for disposal in TearDown and hands it back, so it can wrap a call. A handle
  // is then released even when an assertion leaves the test early.
  Handle Keep(Handle h) {
    handles_.push_back(h);
    return h;
  }
  std::string SystemPath() const { return root_ + "/Data/" + kSystemFile; }
  std::string UserPath() const { return root_ + "/OCRCorrection/" + kUserFile; }
  static void Write(const std::string& path, const std::string& text) {
    // Binary mode keeps line ends exactly as given, which the cases with CR LF or without a final
    // line feed depend on.
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Directory iteration has no fixed order, so the names are sorted before they are compared.
  // Listing the whole folder also reveals a temporary file left behind by a save.
  std::vector<std::string> CorrectionFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_ + "/OCRCorrection"))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string root_;

 private:
  DiagnosticHooks diagnostics_;
  CaptureFolders saved_;
  int32_t previousFolder_ = 0;
  std::vector<Handle> handles_;
};

TEST_F(TextFontDatabaseTest, UserTableWinsThenSystemTableAnswers) {
  Handle both = Keep(LineOutline(10));
  Handle systemOnly = Keep(LineOutline(20));
  Handle nowhere = Keep(LineOutline(30));
  // The first outline is in both files with different characters, so the answer 'u' can only come
  // from the user's table.
  Write(SystemPath(), EntryLine(KeyOf(both), 'A') + EntryLine(KeyOf(systemOnly), 'S'));
  Write(UserPath(), EntryLine(KeyOf(both), 'u'));

  GlyphInfo info{};
  info.symbolCode = 12;
  ASSERT_TRUE(LookUpTextGlyph(both, &info));
  EXPECT_EQ(info.textChar, 'u');
  EXPECT_EQ(info.symbolCode, 12) << "only the character changes";
  ASSERT_TRUE(LookUpTextGlyph(systemOnly, &info));
  EXPECT_EQ(info.textChar, 'S');
  // A marker value: a failed look-up must leave the record as it was, not clear the character.
  info.textChar = 'z';
  EXPECT_FALSE(LookUpTextGlyph(nowhere, &info));
  EXPECT_EQ(info.textChar, 'z');
}

TEST_F(TextFontDatabaseTest, LearningTwiceKeepsOneEntryWithTheLastCharacter) {
  Handle outline = Keep(LineOutline(40));
  LearnTextGlyph(outline, 'a');
  LearnTextGlyph(outline, 'b');
  ASSERT_TRUE(SaveUserTextFontDatabase());
  EXPECT_EQ(Read(UserPath()), EntryLine(KeyOf(outline), 0x62));
  EXPECT_EQ(CorrectionFiles(), std::vector<std::string>{kUserFile});

  // Without this the look-up could be answered from memory. Forgetting the tables forces it to
  // read the file just saved, so the whole round trip is tested.
  ForgetTextFontDatabases();
  GlyphInfo info{};
  ASSERT_TRUE(LookUpTextGlyph(outline, &info));
  EXPECT_EQ(info.textChar, 'b');
}

TEST_F(TextFontDatabaseTest, SaveWithoutChangeTouchesNothing) {
  const std::string text = "abc 41\n";
  Write(UserPath(), text);
  GlyphInfo info{};
  // The result does not matter here. The look-up only gets the table loaded, so the save that
  // follows has entries in memory but no change to write.
  LookUpTextGlyph(Keep(LineOutline(50)), &info);
  EXPECT_TRUE(SaveUserTextFontDatabase());
  EXPECT_EQ(Read(UserPath()), text);

  LearnTextGlyph(Keep(LineOutline(60)), 'x');
  ASSERT_TRUE(SaveUserTextFontDatabase());
  // With the file gone, a needless second write would show up as a new file. The save still
  // returns true, since having nothing to write counts as success.
  fs::remove(UserPath());
  EXPECT_TRUE(SaveUserTextFontDatabase());
  EXPECT_FALSE(fs::exists(UserPath())) << "the second save wrote again";
}

TEST_F(TextFontDatabaseTest, FailedSaveKeepsTheChangeForTheNextSave) {
  fs::create_directory(UserPath());  // a folder in the way of the rename
  Handle outline = Keep(LineOutline(70));
  LearnTextGlyph(outline, 'q');
  EXPECT_FALSE(SaveUserTextFontDatabase());
  EXPECT_FALSE(gErrors.empty());
  EXPECT_EQ(CorrectionFiles(), std::vector<std::string>{kUserFile}) << "no temporary file is left";
  // The folder is empty, so a plain remove is enough. The outline is not learned again, so the
  // next save can only succeed in writing it if the failed one kept both the entry and its changed
  // flag.
  fs::remove(UserPath());
  ASSERT_TRUE(SaveUserTextFontDatabase());
  EXPECT_EQ(Read(UserPath()), EntryLine(KeyOf(outline), 'q'));
}

TEST_F(TextFontDatabaseTest, UnknownFoldersMeanTheCurrentFolder) {
  gCaptureFolders.data = 0;
  gCaptureFolders.ocrCorrection = 0;
  // A folder id of 0 stands for the current folder, so both tables are now expected directly under
  // the root and not in its two subfolders.
  ASSERT_EQ(SetCurrentFolderID(FolderIDFromPath(root_.c_str())), noErr);
  Handle outline = Keep(LineOutline(80));
  Write(root_ + "/" + kSystemFile, EntryLine(KeyOf(outline), 'k'));
  GlyphInfo info{};
  EXPECT_TRUE(LookUpTextGlyph(outline, &info));
  EXPECT_EQ(info.textChar, 'k');
  LearnTextGlyph(outline, 'm');
  EXPECT_TRUE(SaveUserTextFontDatabase());
  EXPECT_EQ(Read(root_ + "/" + kUserFile), EntryLine(KeyOf(outline), 'm'));
}

// The text is the file's whole content, except that "@" means no file is written. The error flag
// says whether at least one message is expected, not how many.
struct TableCase {
  const char* title;
  std::string text;
  std::vector<TextFontEntry> entries;
  bool error;
};

class TextFontTableFile : public TextFontDatabaseTest,
                          public ::testing::WithParamInterface<TableCase> {};

TEST_P(TextFontTableFile, TakesTheWellFormedLines) {
  if (GetParam().text != "@") Write(root_ + "/Data/table.txt", GetParam().text);
  // The table is opened by its bare name, which is looked up in the current folder.
  ASSERT_EQ(SetCurrentFolderID(gCaptureFolders.data), noErr);
  const TextFontTable table = ReadTextFontDatabase("table.txt");
  // The sizes must agree before the loop starts, because it indexes both lists with the same
  // counter.
  ASSERT_EQ(table.size(), GetParam().entries.size());
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].key, GetParam().entries[i].key) << i;
    EXPECT_EQ(table[i].character, GetParam().entries[i].character) << i;
  }
  EXPECT_EQ(!gErrors.empty(), GetParam().error);
}

// Placed after each malformed line to show that reading goes on: the bad line is dropped alone and
// this entry still arrives.
const std::string kGoodLine = "beef 62\n";
const TextFontEntry kGoodEntry{0xbeef, 0x62};

// A zero key is skipped without a message, while a malformed line is reported. 1ffffffff needs 33
// bits, and a 1 with sixteen zeros is 2 to the 64th, too large even for a 64-bit integer. 12345 is
// cut to 0x2345. The ZeroByte text passes its length of 8 because a string built from the literal
// alone would stop at the zero. Titles become test names, so they must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Lines, TextFontTableFile,
    ::testing::Values(
        TableCase{"Missing", "@", {}, false},  // no file at all
        TableCase{"TwoEntriesInOrder", "1a2b3c4d 41\nffffffff 20ac\n",
                  {{0x1a2b3c4d, 0x41}, {0xffffffff, 0x20ac}}, false},
        TableCase{"DuplicatesKept", "a 41\na 42\n", {{0xa, 0x41}, {0xa, 0x42}}, false},
        TableCase{"ZeroKeySkippedQuietly", "0 41\n" + kGoodLine, {kGoodEntry}, false},
        TableCase{"WideCharacterKeepsLow16Bits", "abc 12345\n", {{0xabc, 0x2345}}, false},
        TableCase{"UpperCaseAndCrLf", "ABC 4A\r\n", {{0xabc, 0x4a}}, false},
        TableCase{"NoFinalLineFeed", "abc 41", {{0xabc, 0x41}}, false},
        TableCase{"EmptyLines", "\n\n" + kGoodLine + "\n", {kGoodEntry}, false},
        TableCase{"NotHex", "zz 41\n" + kGoodLine, {kGoodEntry}, true},
        TableCase{"OneNumber", "abc\n" + kGoodLine, {kGoodEntry}, true},
        TableCase{"KeyWiderThan32Bits", "1ffffffff 41\n" + kGoodLine, {kGoodEntry}, true},
        TableCase{"SeventeenDigits", "10000000000000000 41\n" + kGoodLine, {kGoodEntry}, true},
        TableCase{"Overlong", std::string(5000, '1') + " 41\n" + kGoodLine, {kGoodEntry}, true},
        TableCase{"ZeroByte", std::string("ab\0c 41\n", 8) + kGoodLine, {kGoodEntry}, true},
        TableCase{"Signed", "-abc 41\n" + kGoodLine, {kGoodEntry}, true}),
    [](const ::testing::TestParamInfo<TableCase>& info) { return info.param.title; });

}  // namespace text_font_database_test

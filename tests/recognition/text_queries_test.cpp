// The order of words, the queries on them, the page text dump and the
// karaoke lyrics text file.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "pdfcapture/device/capture_services.h"
#include "recognition/parts/part_table.h"
#include "recognition/records/part_records.h"
#include "recognition/records/system_records.h"
#include "recognition/texts/texts.h"
#include "tests/recognition/text_page.h"
#include "tests/support/debug_switches_on.h"
#include "toolbox/core/folders.h"

namespace text_queries_test {

// Checks how the words of a page are sorted, found, selected, dumped as text, and how karaoke
// lyrics are written to a file. Words are placed through the base fixture, which returns their
// index; sorting rearranges the list, so such an index holds only until then. The file tests write
// into temporary folders that the fixture records and removes at teardown. Expected dumps and
// files are compared as exact text, so a change of format shows up here.
class TextQueries : public TextPage {
 protected:
  std::vector<std::string> WordOrder() {
    std::vector<std::string> order;
    for (long i = 0; i < CountWords(page_()->words); ++i) order.push_back(WordText(word(i)));
    return order;
  }
  std::string MakeTemporaryFolder() {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char pattern[] = "/tmp/korvalin-texts-XXXXXX";
    EXPECT_NE(mkdtemp(pattern), nullptr);
    folders_.push_back(pattern);
    return pattern;
  }
  void TearDown() override {
    // Teardown also runs after a failed assertion, so the folders go away in that case too.
    for (const std::string& f : folders_) std::filesystem::remove_all(f);
    TextPage::TearDown();
  }
  std::vector<std::string> folders_;
};

std::string FileText(const std::string& path) {
  // Binary mode keeps the bytes as written, which the byte order mark checks need. A file that
  // cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(TextQueries, SortByLineAndColumnTreatsNearPositionsAsEqualAndKeepsTheirOrder) {
  Word("c", 300, 101.5f, 10);  // same line as "a" within 2
  Word("a", 100, 100, 10);
  Word("b", 100, 100, 10);     // equal to "a": stays after it
  Word("d", 101, 300, 10);     // same column as "a" within 2
  ASSERT_TRUE(SortWords(page_()->words, CompareWordsByLine));
  // 101.5 and 100 count as one line, so x decides among a, b and c; d at 300 comes last.
  EXPECT_EQ(WordOrder(), (std::vector<std::string>{"a", "b", "c", "d"}));
  ASSERT_TRUE(SortWords(page_()->words, CompareWordsByColumn));
  // The columns 100, 100 and 101 count as one, so d follows a and b by its y, and c at 300 moves
  // to the end.
  EXPECT_EQ(WordOrder(), (std::vector<std::string>{"a", "b", "d", "c"}));
  EXPECT_EQ(CompareWordsByLine(word(0), word(1)), 0);
  // After the column sort index 3 is c and index 0 is a; 1 means the first argument comes later.
  EXPECT_EQ(CompareWordsByColumn(word(3), word(0)), 1);
}

TEST_F(TextQueries, PointRectangleAndIdLookUps) {
  const long first = Word("first", 100, 50, 10, 200);
  const long second = Word("second", 150, 55, 10, 250);  // overlaps the first
  FloatRect box{};
  // The point lies in both words, x 100-200 and x 150-250, and the earlier one in the list wins.
  EXPECT_EQ(FindWordAtPoint(document_, 0, 160, 48, &box), &word(first));
  // Baseline 50 less the size 10.
  EXPECT_FLOAT_EQ(box.top, 40);
  EXPECT_EQ(FindWordAtPoint(document_, 0, 240, 50, nullptr), &word(second));
  EXPECT_EQ(FindWordAtPoint(document_, 0, 500, 50, nullptr), nullptr);
  EXPECT_EQ(FindWordAtPoint(document_, 3, 160, 48, nullptr), nullptr);
  EXPECT_EQ(FindDocumentWordById(document_, word(second).id), &word(second));
  EXPECT_EQ(FindDocumentWordById(document_, -5), nullptr);

  // The rectangle starts at 220, past the first word's end at 200, and covers only part of the
  // second; touching is enough to select.
  EXPECT_EQ(SelectWordsInRect(document_, 0, {220, 0, 300, 100}, 1), 1);
  EXPECT_EQ(word(first).selected, 0);
  EXPECT_EQ(word(second).selected, 1);
  // A rectangle that hits nothing leaves the earlier selection standing, and the correction checks
  // below depend on it.
  EXPECT_EQ(SelectWordsInRect(document_, 0, {600, 0, 700, 100}, 1), 0);
  EXPECT_FALSE(SelectedWordHasCorrection(document_));
  // The correction is tied to its word by the word's id, not by its index.
  const CorrectionRecord c{word(second).id, 15, 0, 0};
  ASSERT_TRUE(AppendRecord(&document_->corrections, &c, sizeof c));
  EXPECT_TRUE(SelectedWordHasCorrection(document_));
  RemoveSelectedWordCorrections(document_);
  EXPECT_EQ(CountCorrections(document_->corrections), 0);
  ClearWordSelection(document_);
  EXPECT_EQ(word(second).selected, 0);
}

TEST_F(TextQueries, DumpListsLinesThenWordsWithTheirLabels) {
  const long digit = Word("7", 100, 50, 10);
  word(digit).line = 9999;
  const long freeWord = Word("Title", 300, 50, 12);
  word(freeWord).category = kWordFreeText;
  const std::string empty = FormatPageWords(document_, page_(), nullptr);
  // The leading number counts the lines passed in, none here, and not the two words of the page.
  EXPECT_EQ(empty.substr(0, 10), "0 valeurs\n");
  EXPECT_NE(empty.find("Non traite PDF=" + std::to_string(word(digit).id) + " 9999 Font=1 size=10.00 () X=100.00 "
                       "LastX=105.00 Y=50.00 NbTirets 0 nbUnderscore 0 [7]\n"),
            std::string::npos)
      << empty;
  EXPECT_NE(empty.find("text 133/9 PDF="), std::string::npos) << empty;

  // The handle holds exactly one record, which gives the 1 in the heading of the second dump.
  Handle lines = NewHandleBudget(sizeof(TextLine));
  TextLine& line = *reinterpret_cast<TextLine*>(*lines);
  std::memset(&line, 0, sizeof line);
  line.PosY = 150;
  line.NbMots = 2;
  line.lyric = 1;
  line.staff = 1;
  // Five bytes without a terminating zero; the text's length comes from the handle's size.
  line.text = NewHandleBudget(5);
  std::memcpy(*line.text, "la la", 5);
  const std::string listed = FormatPageWords(document_, page_(), lines);
  // The text is a handle of its own stored inside the line record, so it has to be released before
  // the record that holds it.
  DisposeHandleBudget(line.text);
  DisposeHandleBudget(lines);
  // The heading's newline is at position 9, so searching from 10 finds the end of the second row,
  // and the comparison covers both.
  EXPECT_EQ(listed.substr(0, listed.find('\n', 10) + 1),
            "1 valeurs\n#0 PosY=150 NbMots=2 NbChord=0 NbNumbers=0 NbDynamics=0 NbTirets=0 NbLettres=0 "
            "[Lyric] Staff 1 Line 0 la la\n");
}

TEST_F(TextQueries, DumpIsWrittenOnlyWithItsSwitch) {
  Word("7", 100, 50, 10);
  static std::string debug;
  debug = MakeTemporaryFolder();
  DebugSwitchesOn switches;
  // The folders are global, so they are saved here and put back at the end for other tests.
  const CaptureFolders saved = gCaptureFolders;
  gCaptureFolders = CaptureFolders{};
  gCaptureFolders.debug = FolderIDFromPath(debug.c_str());
  SetDebugSwitch(kDebugPageTextDump, false);
  EXPECT_FALSE(DumpPageWords(document_, page_(), nullptr));
  // With the switch off not even the subfolder may appear.
  EXPECT_FALSE(std::filesystem::exists(debug + "/Mots"));
  SetDebugSwitch(kDebugPageTextDump, true);
  ASSERT_TRUE(DumpPageWords(document_, page_(), nullptr));
  bool found = false;
  for (const auto& entry : std::filesystem::directory_iterator(debug + "/Mots")) {
    // Page index 0 is written as page 1 in the file name.
    EXPECT_NE(entry.path().filename().string().find("page 1.txt"), std::string::npos);
    EXPECT_EQ(FileText(entry.path()), FormatPageWords(document_, page_(), nullptr));
    found = true;
  }
  // Without this an empty folder would pass, since the loop would check nothing.
  EXPECT_TRUE(found);
  gCaptureFolders = saved;
}

TEST_F(TextQueries, KaraokeTextFileNameAndContents) {
  RecPart part{};
  part.name.nameText = TextHandle(u"Fl/Vn");
  ASSERT_TRUE(AppendRecord(&document_->parts, &part, sizeof part));
  Handle text = NewHandleBudget(5);
  std::memcpy(*text, "la\xC3\xA9!", 5);
  // The kept 4 bytes are l, a and the two bytes of the accented letter; the exclamation mark is
  // the fifth and must not reach the file.
  KaraokeText edit{4, text};  // the last byte lies past the kept length
  const KaraokeTextEntry entries[] = {{0, &edit}, {1, nullptr}};
  Handle list = NewHandleBudget(sizeof entries);
  std::memcpy(*list, entries, sizeof entries);

  const std::string name = MakeLyricsTextFileName(document_, list, 0, true);
  // A slash from the part's name would be read as a folder separator; it becomes a hyphen.
  EXPECT_EQ(name.find('/'), std::string::npos) << name;
  EXPECT_NE(name.find("Fl-Vn (1-2).txt"), std::string::npos) << name;
  EXPECT_EQ(MakeLyricsTextFileName(document_, nullptr, 0, true), "");

  const std::string folder = MakeTemporaryFolder();
  ASSERT_TRUE(WriteLyricsText(list, 0, (folder + "/song.kar").c_str()));
  // The .kar ending was replaced by .txt, and the text follows a UTF-8 byte order mark.
  EXPECT_EQ(FileText(folder + "/song.txt"), "\xEF\xBB\xBFla\xC3\xA9");
  EXPECT_FALSE(WriteLyricsText(list, 0, (folder + "/missing/song.txt").c_str()));
  // An entry without an edit still succeeds and gives a file holding only the mark.
  EXPECT_TRUE(WriteLyricsText(list, 1, (folder + "/empty.txt").c_str()));
  EXPECT_EQ(FileText(folder + "/empty.txt"), "\xEF\xBB\xBF");
  DisposeHandleBudget(list);
  DisposeHandleBudget(text);
}

}  // namespace text_queries_test

// Chord words made into harmony symbols on the staff below them, taken out
// again before the words are classified anew, and a root's accidental glyph
// joining the word that follows it.
#include <gtest/gtest.h>

#include <string>

#include "recognition/chords/chords.h"
#include "recognition/records/staff_records.h"
#include "tests/recognition/symbol_page.h"

namespace harmony_symbols_test {

// Hand-made words with exact page positions go into BuildChordSymbols, RemoveHarmonySymbols and
// JoinAccidentalToChordWord, and the tests read back what these leave in the bars or in the word
// list. The fixture starts each test with two staves and a bar line at x 500, so a chord at x 300
// lands in bar 0 and one at 600 in bar 1. Words are kept in one list owned by the fixture; the
// symbols belong to the bars of the document. The tests of joining work on the word list alone and
// build no symbols.
RecWord Word(const std::u16string& text, int32_t object, float xStart, float xEnd, float y, float size = 10) {
  RecWord word{};
  word.id = object;
  word.x = xStart;
  word.right = xEnd;
  word.y = y;
  word.box = {xStart, y - size, xEnd, y + 2};
  word.size = size;
  word.font = 3;
  word.style = 1;
  word.chars = TextHandle(text);
  RefreshWordText(&word);
  return word;
}

std::string Utf8(const std::u16string& text) {
  std::string out;
  // Keeps only the low byte of each character, which gives right UTF-8 for ASCII alone; a text
  // with a "♭" or an accent would need a real conversion.
  for (char16_t c : text) out.push_back(static_cast<char>(c));
  return out;
}

class HarmonySymbols : public SymbolPage {
 protected:
  void SetUp() override {
    SymbolPage::SetUp();
    AddPage(2);
    CutBars(0, {500, kStaffRight});
  }
  void TearDown() override {
    DisposeWordList(words_);
    SymbolPage::TearDown();
  }
  RecWord* AddWord(const std::u16string& text, int32_t object, float xStart, float xEnd, float y) {
    RecWord word = Word(text, object, xStart, xEnd, y);
    EXPECT_TRUE(AppendRecord(&words_, &word, sizeof word));
    // The pointer leads into the list's own storage, which a further AddWord may move, so the
    // joining tests fetch the root only after both words are in.
    return WordAt(words_, CountWords(words_) - 1);
  }
  bool Build(const std::u16string& text, float xStart, float xEnd, float y) {
    // Raising lastPdfIndex first gives each built word an object number of its own.
    RecWord* word = AddWord(text, ++document_->lastPdfIndex, xStart, xEnd, y);
    return BuildChordSymbols(document_, page_(), Utf8(text), word);
  }
  Handle barSymbols(int staffIndex, long bar) { return BarAt(staff(staffIndex)->bars, bar)->symbols; }

  Handle words_ = nullptr;
};

TEST_F(HarmonySymbols, EachChordOfAWordStandsUnderItsLetters) {
  // A diagram over the second chord's letters.
  AddChordDiagramGlyph(page_(), EMPTY_CHORD_DIAGRAM, {315, 30, 345, 60});
  // Three characters over 30 units make 10 each: C starts at 300, the blank at 310 and G at 320.
  ASSERT_TRUE(Build(u"C G", 300, 330, 80));
  EXPECT_TRUE(staff(0)->hasChords);
  EXPECT_FALSE(staff(1)->hasChords);
  const Handle symbols = barSymbols(0, 0);
  ASSERT_EQ(CountSymbols(symbols), 2);
  const RecSymbol& c = *SymbolAt(symbols, 0);
  const RecSymbol& g = *SymbolAt(symbols, 1);
  EXPECT_EQ(c.kind, kSymbolHarmony);
  EXPECT_EQ(c.harmony.rootStep, 0);
  EXPECT_FLOAT_EQ(c.xPage, 300);
  EXPECT_FLOAT_EQ(c.harmony.xEnd, 320);  // "C " of a word 10 units per letter
  // The diagram begins at 315, inside the span of "C " up to 320, yet it must go to G alone.
  EXPECT_EQ(c.harmony.diagramIndex, -1);
  EXPECT_EQ(g.harmony.rootStep, 4);
  EXPECT_FLOAT_EQ(g.xPage, 320);
  EXPECT_FLOAT_EQ(g.harmony.xEnd, 330);
  EXPECT_EQ(g.harmony.diagramIndex, 0);
  EXPECT_FLOAT_EQ(g.yPage, 80);
  // The first bar begins at the staff's left edge, so the place within the bar is measured from
  // there.
  EXPECT_FLOAT_EQ(g.XBar, 320 - kStaffLeft);
  EXPECT_EQ(g.harmony.fontIndex, 3);
  EXPECT_EQ(g.harmony.fontStyle, 1);
  EXPECT_EQ(g.harmony.fontSize, 10);
  // Both chords come from one word and so carry the same object number.
  EXPECT_EQ(g.pdfIndex, c.pdfIndex);
}

TEST_F(HarmonySymbols, WordsAwayFromAStaffAreNotTaken) {
  struct Place {
    const char* what;
    float xStart, y;
  };
  const Place places[] = {
      {"left of the staff", kStaffLeft - 1, 80},
      {"right of the staff", kStaffRight + 1, 80},
      {"more than 8 spacings above", 300, StaffTop(0) - 8 * kSpacing - 1},
      {"below the last staff", 300, StaffBottom(1) + 20},
  };
  // The places miss the limits by little, such as one unit past either end of the staff.
  for (const Place& p : places) EXPECT_FALSE(Build(u"Am", p.xStart, p.xStart + 20, p.y)) << p.what;
  // Exactly 8 spacings above the staff is still accepted; the refused place above lies one unit
  // higher.
  EXPECT_TRUE(Build(u"Am", 300, 320, StaffTop(0) - 8 * kSpacing));
  // A count of one also shows that the refused words left no symbol in this bar.
  EXPECT_EQ(CountSymbols(barSymbols(0, 0)), 1);
}

TEST_F(HarmonySymbols, TablatureWordsStartFourSpacingsIn) {
  staff(1)->isTablature = 1;
  // The limit lies at 40 units from the staff's left edge: a word starting at 39 is refused, one
  // starting at 40 is taken.
  EXPECT_FALSE(Build(u"D", kStaffLeft + 39, kStaffLeft + 49, StaffTop(1) - 10));
  EXPECT_TRUE(Build(u"D", kStaffLeft + 40, kStaffLeft + 50, StaffTop(1) - 10));
}

TEST_F(HarmonySymbols, AWordThatIsNoChordKeepsItsRoot) {
  ASSERT_TRUE(Build(u"Dxyz", 600, 640, 80));
  const Handle symbols = barSymbols(0, 1);
  ASSERT_EQ(CountSymbols(symbols), 1);
  const ChordSymbol& chord = SymbolAt(symbols, 0)->harmony;
  // Root steps count the letters from C, so D is 1, as C was 0 and G 4 above.
  EXPECT_EQ(chord.rootStep, 1);
  EXPECT_STREQ(chord.kindText, "xyz");
  EXPECT_STREQ(chord.text, "Dxyz");
  EXPECT_FLOAT_EQ(chord.xEnd, 640);
  EXPECT_EQ(chord.diagramIndex, -1);
}

TEST_F(HarmonySymbols, RemovedBeforeTheWordsAreClassifiedAgain) {
  RecSymbol note{};
  note.kind = kSymbolNote;
  note.xPage = 350;
  ASSERT_TRUE(AppendSymbolToBar(BarAt(staff(0)->bars, 0), note));
  ASSERT_TRUE(Build(u"C G", 300, 330, 80));
  ASSERT_TRUE(Build(u"F7", 600, 620, 80));
  const long before = CountSymbols(barSymbols(0, 0));
  // Two chords and the note: without this check the removal could pass with nothing to remove.
  ASSERT_EQ(before, 3);
  RemoveHarmonySymbols(document_);
  ASSERT_EQ(CountSymbols(barSymbols(0, 0)), 1);
  EXPECT_EQ(SymbolAt(barSymbols(0, 0), 0)->kind, kSymbolNote);
  EXPECT_EQ(CountSymbols(barSymbols(0, 1)), 0);
}

TEST_F(HarmonySymbols, AccidentalJoinsTheFollowingWord) {
  // "B" took the flat glyph (code 98) as the letter "b".
  AddWord(u"Bb", 1, 300, 316, 80);
  // A gap of 2 units and a height half a unit off still count as the same line and the next word.
  AddWord(u"m7", 2, 318, 334, 80.5f);
  RecWord* root = WordAt(words_, 0);
  ASSERT_TRUE(JoinAccidentalToChordWord(words_, root));
  EXPECT_EQ(NameTextUtf8(root->chars), "Bbm7");
  EXPECT_EQ(root->category, kWordChordSymbol);
  EXPECT_FLOAT_EQ(root->right, 334);
  EXPECT_FLOAT_EQ(root->box.right, 334);
  // The second word stays in the list with its category unchanged; only the root takes the joined
  // text and the wider box.
  EXPECT_EQ(WordAt(words_, 1)->category, kWordUntreated);
}

TEST_F(HarmonySymbols, AccidentalJoinsOnlyAFittingWord) {
  struct Other {
    const char* what;
    std::u16string text;
    int32_t object;
    float xStart, y;
    int32_t category;
  };
  // Each case spoils one condition of a pair that would otherwise join, so a failure points to
  // that condition.
  const Other others[] = {
      {"too far right", u"m7", 2, 336, 80, kWordUntreated},
      {"on another line", u"m7", 2, 318, 90, kWordUntreated},
      {"the same object", u"m7", 1, 318, 80, kWordUntreated},
      {"already classified", u"m7", 2, 318, 80, kWordDirection},
      {"no chord together", u"xyz", 2, 318, 80, kWordUntreated},
      {"together too long", std::u16string(260, u'7'), 2, 318, 80, kWordUntreated},
  };
  for (const Other& o : others) {
    DisposeWordList(words_);
    words_ = nullptr;
    AddWord(u"Bb", 1, 300, 316, 80);
    AddWord(o.text, o.object, o.xStart, o.xStart + 16, o.y)->category = o.category;
    RecWord* root = WordAt(words_, 0);
    EXPECT_FALSE(JoinAccidentalToChordWord(words_, root)) << o.what;
    // A refused join must leave the root whole, with neither text nor category already changed.
    EXPECT_EQ(NameTextUtf8(WordAt(words_, 0)->chars), "Bb") << o.what;
    EXPECT_EQ(WordAt(words_, 0)->category, kWordUntreated) << o.what;
  }
}

}  // namespace harmony_symbols_test

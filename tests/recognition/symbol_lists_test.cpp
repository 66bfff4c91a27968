// The list operations on recognised symbols: ordered insertion into bars,
// look-ups by position, and what a disposed or unclassified symbol frees.
#include <gtest/gtest.h>

#include <cstring>

#include "recognition/records/part_records.h"
#include "recognition/records/symbol_lists.h"
#include "tests/recognition/symbol_page.h"

namespace symbol_lists_test {

// Exercises the symbol lists on a page of three staves, each cut into bars from 100 to 300, 300 to
// 600 and 600 to 900. Symbols reach a list by ordered insertion into a bar or by a plain append to
// a staff or part bar, and the look-ups then search those lists. Lists own the handles inside
// their symbols, so the last two tests deal with copying, disposal and the change of a symbol's
// kind.
class SymbolLists : public SymbolPage {
 protected:
  void SetUp() override {
    SymbolPage::SetUp();
    AddPage(3);
    CutBars(0, {300, 600, 900});
  }
  // The box runs 12 to the right of x and 5 above and below y. Everything else is zero, so a test
  // sets only the handles it wants owned.
  static RecSymbol Note(float x, float y, int32_t id) {
    RecSymbol s;
    std::memset(&s, 0, sizeof s);
    s.pdfIndex = id;
    s.kind = kSymbolNote;
    s.xPage = x;
    s.yPage = y;
    s.boxLeft = x;
    s.boxRight = x + 12;
    s.boxTop = y - 5;
    s.boxBottom = y + 5;
    return s;
  }
};

TEST_F(SymbolLists, InsertKeepsBarsOrderedByXEqualXInFront) {
  ASSERT_NE(InsertSymbolInBar(page_(), 0, Note(400, 120, 1)), nullptr);
  EXPECT_NE(BarAt(staff(0)->bars, 1)->symbols, nullptr);  // the empty bar got a list
  InsertSymbolInBar(page_(), 0, Note(350, 120, 2));
  // The list is now 2 at 350 and 1 at 400; the new 400 goes before the old one, giving 2, 3, 1,
  // and then 500 goes last.
  InsertSymbolInBar(page_(), 0, Note(400, 120, 3));
  InsertSymbolInBar(page_(), 0, Note(500, 120, 4));
  Handle list = BarAt(staff(0)->bars, 1)->symbols;
  std::vector<int32_t> ids;
  for (long i = 0; i < CountSymbols(list); ++i) ids.push_back(SymbolAt(list, i)->pdfIndex);
  EXPECT_EQ(ids, (std::vector<int32_t>{2, 3, 1, 4}));
  // XBar is measured from the bar's left edge: 350 - 300 = 50.
  EXPECT_FLOAT_EQ(SymbolAt(list, 0)->XBar, 50);
  // Beyond the last bar: the last bar; a staff without bars: nothing.
  EXPECT_NE(InsertSymbolInBar(page_(), 0, Note(950, 120, 5)), nullptr);
  EXPECT_EQ(CountSymbols(BarAt(staff(0)->bars, 2)->symbols), 1);
  DisposeBarList(staff(1)->bars);
  // Disposing does not clear the field, so it is set to null here; otherwise the staff would keep
  // a freed handle.
  staff(1)->bars = nullptr;
  EXPECT_EQ(InsertSymbolInBar(page_(), 1, Note(400, 220, 6)), nullptr);
  RemoveSymbolFromBar(BarAt(staff(0)->bars, 1), 1);
  // Index 1 held symbol 3, so symbol 1 moves up into its place.
  EXPECT_EQ(SymbolAt(list = BarAt(staff(0)->bars, 1)->symbols, 1)->pdfIndex, 1);
  EXPECT_EQ(CountSymbols(list), 3);
}

TEST_F(SymbolLists, NoteBoxRuleTakesTheLastMatchNotTheNearest) {
  InsertSymbolInBar(page_(), 0, Note(400, 120, 1));
  InsertSymbolInBar(page_(), 0, Note(404, 121, 2));
  long staffIndex = -1, barIndex = -1;
  const RecSymbol* hit =
      FindSymbolOnPage(page_(), false, 405, 120, 1, 1, SymbolHitRule::kNoteBox, &staffIndex, &barIndex);
  ASSERT_NE(hit, nullptr);
  // The point (405, 120) lies in both boxes, 400 to 412 and 404 to 416, and the symbol later in
  // the list is returned.
  EXPECT_EQ(hit->pdfIndex, 2);
  EXPECT_EQ(staffIndex, 0);
  EXPECT_EQ(barIndex, 1);
  hit = FindSymbolOnPage(page_(), false, 401, 120, 1, 1, SymbolHitRule::kNoteDistance, &staffIndex, &barIndex);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->pdfIndex, 1);
  EXPECT_EQ(FindSymbolOnPage(page_(), false, 700, 500, 1, 1, SymbolHitRule::kNoteDistance, &staffIndex, &barIndex),
            nullptr);
  // The first hit set this to 0, so -1 shows that a miss resets the output.
  EXPECT_EQ(staffIndex, -1);
}

TEST_F(SymbolLists, NearestNoteLooksOneStaffAboveAndBelow) {
  // The notes sit at y 120, 220 and 320, on the staves' own lists rather than in bars.
  for (int s = 0; s < 3; ++s) {
    RecSymbol note = Note(400, StaffTop(s) + 20, 10 + s);
    ASSERT_TRUE(AppendRecord(&staff(s)->symbols, &note, sizeof note));
  }
  long found = -1;
  // Nearest to staff 2's note, but staff 2 is two staves away from staff 0.
  const RecSymbol* note = FindNearestNote(page_(), 0, 400, 310, &found);
  // From y 310 the notes are 190, 90 and 10 away. Staff 2 is out of reach from staff 0, so staff
  // 1's note wins.
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->pdfIndex, 11);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(FindNearestNote(page_(), 2, 400, 320, &found)->pdfIndex, 12);
}

TEST_F(SymbolLists, DisposingFreesWhatEachKindOwns) {
  // Under the leak checker: every handle below must be freed exactly once.
  RecSymbol note = Note(400, 120, 1);
  note.lyrics = NewHandleBudget(4);
  note.slurs = NewHandleBudget(4);
  note.effects = NewHandleBudget(4);
  RecSymbol rest = Note(420, 120, 2);
  rest.kind = kSymbolRest;
  rest.note.restMarks = NewHandleBudget(4);
  RecSymbol direction = Note(440, 120, 3);
  direction.kind = kSymbolDirection;
  std::memset(&direction.direction, 0, sizeof direction.direction);
  ASSERT_TRUE(AppendDirectionText(&direction, "pp"));
  // The bar's list takes over the handles held by these local records, so the test must not free
  // them itself.
  for (const RecSymbol* s : {&note, &rest, &direction}) ASSERT_NE(InsertSymbolInBar(page_(), 0, *s), nullptr);
  Handle copy = CopySymbolList(BarAt(staff(0)->bars, 1)->symbols);
  ASSERT_NE(copy, nullptr);
  // The copy needs handles of its own; sharing them would free the same handle twice, once with
  // each list.
  EXPECT_NE(SymbolAt(copy, 0)->lyrics, note.lyrics);
  DisposeSymbolList(copy);
}

TEST_F(SymbolLists, UnclassifiedSymbolsFreeTheirKindBlock) {
  RecPart part;
  std::memset(&part, 0, sizeof part);
  ASSERT_TRUE(AppendRecord(&document_->parts, &part, sizeof part));
  RecBar partBar;
  std::memset(&partBar, 0, sizeof partBar);
  RecSymbol direction = Note(440, 120, 7);
  direction.kind = kSymbolDirection;
  std::memset(&direction.direction, 0, sizeof direction.direction);
  ASSERT_TRUE(AppendDirectionText(&direction, "ff"));
  RecSymbol clef = Note(110, 120, 8);
  clef.kind = kSymbolClef;
  clef.clef.referenceValue = 0x7fffffff;  // would read as a rest's marks
  ASSERT_TRUE(AppendRecord(&partBar.symbols, &direction, sizeof direction));
  ASSERT_TRUE(AppendRecord(&partBar.symbols, &clef, sizeof clef));
  // The bar is added through the part stored in the document, because the local record is no
  // longer the one being searched.
  ASSERT_TRUE(AppendRecord(&PartAt(document_->parts, 0)->bars, &partBar, sizeof partBar));
  EXPECT_TRUE(UnclassifySymbolById(document_, 7));
  EXPECT_TRUE(UnclassifySymbolById(document_, 8));
  EXPECT_FALSE(UnclassifySymbolById(document_, 9));
  EXPECT_EQ(FindSymbolById(document_, 8)->kind, kSymbolUnidentified);
  // The symbol stays in its list under its id, but its kind block is cleared, so the clef's number
  // cannot later be taken for a handle and freed.
  EXPECT_EQ(FindSymbolById(document_, 8)->note.restMarks, nullptr);
}

}  // namespace symbol_lists_test

// Note stems: the line beside a head, on which side, the glyphs that draw
// their own stem, one head with a stem on each side read as two voices, and
// heads sharing a stem made to agree.
#include <gtest/gtest.h>

#include <cstring>

#include "recognition/symbols/symbols.h"
#include "tests/recognition/symbol_page.h"

namespace note_stems_test {

constexpr int32_t CORPS_NOIRE_CODE = 207;

class NoteStems : public SymbolPage {
 protected:
  void SetUp() override {
    SymbolPage::SetUp();
    AddPage(2);
  }
  // A black head at x 300..312 centred on y = 120.
  RecSymbol Head(int32_t code = CORPS_NOIRE_CODE) {
    RecSymbol s;
    std::memset(&s, 0, sizeof s);
    s.pdfIndex = ++document_->lastPdfIndex;
    s.kind = kSymbolNote;
    s.glyphCode = code;
    s.boxLeft = 300;
    s.boxTop = 115;
    s.boxRight = 312;
    s.boxBottom = 125;
    s.boxHeight = 10;
    s.xPage = 300;
    s.yPage = 120;
    return s;
  }
  // A black head at x 300..312 whose box starts at top, 10 high.
  RecSymbol HeadAt(float top) {
    RecSymbol s = Head();
    s.boxTop = top;
    s.boxBottom = top + 10;
    s.yPage = top + 5;
    return s;
  }
};

struct StemCase {
  const char* name;
  float left, top, bottom;  // the line, one unit wide
  bool exactUp, nearUp, exactDown, nearDown;
};

// Up stems stand at the head's right edge and end at it; down stems at its
// left edge and start at it.
const StemCase kStemCases[] = {
    {"exact up", 311, 85, 122, true, true, false, false},
    {"exact down", 300, 118, 155, false, false, true, true},
    {"near up through the head", 308, 85, 130, false, true, false, false},
    {"too far right", 316, 85, 122, false, false, false, false},
    {"too short", 311, 115, 122, false, false, false, false},
    {"too long", 311, -100, 122, false, false, false, false},
};

TEST_F(NoteStems, LinesBesideTheHead) {
  for (const StemCase& c : kStemCases) {
    if (&c != kStemCases) {
      TearDown();
      SetUp();
    }
    AddStem(0, c.left, c.top, c.bottom);
    const RecSymbol head = Head();
    StemLines lines;
    FindStemLines(page_(), *staff(0), head, false, &lines);
    EXPECT_EQ(lines.exactUp, c.exactUp) << c.name;
    EXPECT_EQ(lines.nearUp, c.nearUp) << c.name;
    EXPECT_EQ(lines.exactDown, c.exactDown) << c.name;
    EXPECT_EQ(lines.nearDown, c.nearDown) << c.name;
  }
}

TEST_F(NoteStems, TakenLinesAreFoundAgainOnlyWhenAnyOwnerIsAsked) {
  const long line = AddStem(0, 311, 85, 122);
  RecSymbol head = Head();
  ASSERT_TRUE(AttachNoteStem(document_, page_(), staff(0), &head));
  EXPECT_EQ(verticalLine(line)->usedAsStem, 1);
  StemLines lines;
  EXPECT_FALSE(FindStemLines(page_(), *staff(0), Head(), false, &lines));
  EXPECT_TRUE(FindStemLines(page_(), *staff(0), Head(), true, &lines));
  EXPECT_TRUE(HasStemLine(page_(), *staff(0), Head()));
}

TEST_F(NoteStems, ExactUpStemMakesAMasterStemUp) {
  const long line = AddStem(0, 311, 85, 122);
  RecSymbol head = Head();
  ASSERT_TRUE(AttachNoteStem(document_, page_(), staff(0), &head));
  EXPECT_EQ(head.note.masterStem, 1);
  EXPECT_EQ(head.note.stemDown, 0);
  EXPECT_EQ(head.note.stemToucheDroite, 1);
  EXPECT_EQ(head.note.stemToucheGauche, 0);
  EXPECT_EQ(head.note.stemUniqueId, verticalLine(line)->pdfIndex);
  EXPECT_FLOAT_EQ(head.note.stemLength, 35);  // from the head's middle to the top
  EXPECT_FLOAT_EQ(head.note.stemX, 311.5f);
  EXPECT_EQ(document_->stemWidthSum.count, 1);
}

// Two voices' up stems drawn at one x: an eighth chord's stem ending at its
// lower head and a quarter's stem ending at a head below, overlapping it.
// Taken from the top head down, as the symbol pass meets them, the chord's
// lower head keeps the stem that ends at it, though its upper head took
// that stem first and the quarter's stem passes by it free.
TEST_F(NoteStems, AHeadTakesTheStemEndingAtItBeforeAFreeOnePassingBy) {
  const long chordStem = AddStem(0, 311, 60, 102);
  const long quarterStem = AddStem(0, 311, 75, 122);
  RecSymbol upper = HeadAt(85), lower = HeadAt(95), quarter = HeadAt(115);
  for (RecSymbol* s : {&upper, &lower, &quarter}) ASSERT_TRUE(AttachNoteStem(document_, page_(), staff(0), s));
  EXPECT_EQ(upper.note.stemUniqueId, verticalLine(chordStem)->pdfIndex);
  EXPECT_EQ(lower.note.stemUniqueId, verticalLine(chordStem)->pdfIndex);
  EXPECT_EQ(lower.note.masterStem, 1);
  EXPECT_EQ(quarter.note.stemUniqueId, verticalLine(quarterStem)->pdfIndex);
  EXPECT_EQ(quarter.note.masterStem, 1);
}

struct PassingStemCase {
  const char* name;
  bool endingLineFirst;  // the line ending in the lowest head is listed first
  bool passingLine;      // the middle head has a stem of its own
};

// Two voices' down stems drawn at one x: a quarter's stem from the top head
// ends in the lowest head, and a half chord's stem starts at the middle
// head and passes the lowest one by. The lowest head is the chord's, on
// the line that goes on beyond it, in either order of the lines; with no
// such line it keeps the one that reaches into it.
TEST_F(NoteStems, ALowHeadTakesTheDownStemPassingItByBeforeOneEndingInIt) {
  const PassingStemCase cases[] = {
      {"ending line first", true, true},
      {"passing line first", false, true},
      {"only the ending line", true, false},
  };
  for (const PassingStemCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    long ending = -1, passing = -1;
    if (c.endingLineFirst) ending = AddStem(0, 300, 88, 122);
    if (c.passingLine) passing = AddStem(0, 300, 108, 155);
    if (!c.endingLineFirst) ending = AddStem(0, 300, 88, 122);
    RecSymbol top = HeadAt(85), middle = HeadAt(105), lowest = HeadAt(115);
    ASSERT_TRUE(AttachNoteStem(document_, page_(), staff(0), &top));
    if (c.passingLine) {
      ASSERT_TRUE(AttachNoteStem(document_, page_(), staff(0), &middle));
    }
    ASSERT_TRUE(AttachNoteStem(document_, page_(), staff(0), &lowest));
    EXPECT_EQ(top.note.stemUniqueId, verticalLine(ending)->pdfIndex);
    EXPECT_EQ(lowest.note.stemUniqueId, verticalLine(c.passingLine ? passing : ending)->pdfIndex);
    if (c.passingLine) {
      EXPECT_EQ(lowest.note.stemDown, 1);
    }
  }
}

TEST_F(NoteStems, StemsOnBothSidesMakeTwoVoicesUpFirst) {
  const long up = AddStem(0, 311, 85, 122);
  const long down = AddStem(0, 300, 118, 155);
  const float y = 120;
  ASSERT_TRUE(PlaceOn(0, CORPS_NOIRE_CODE, 300, y, HeadBox(300, y)));
  ASSERT_EQ(CountSymbols(symbols(0)), 2);
  const RecSymbol& first = *SymbolAt(symbols(0), 0);
  const RecSymbol& second = *SymbolAt(symbols(0), 1);
  EXPECT_EQ(first.note.stemDown, 0);
  EXPECT_EQ(first.note.stemUniqueId, verticalLine(up)->pdfIndex);
  EXPECT_EQ(first.note.stemToucheDroite, 1);
  EXPECT_FLOAT_EQ(first.note.stemTop, 85);
  EXPECT_EQ(second.note.stemDown, 1);
  EXPECT_EQ(second.note.stemUniqueId, verticalLine(down)->pdfIndex);
  EXPECT_EQ(second.note.stemToucheGauche, 1);
  EXPECT_FLOAT_EQ(second.note.stemBottom, 155);
  for (const RecSymbol* s : {&first, &second}) {
    EXPECT_EQ(s->kind, kSymbolNote);
    EXPECT_EQ(s->inDoubleStem, 1);
    EXPECT_EQ(s->StaffLine, 0);
    EXPECT_EQ(s->pdfIndex, first.pdfIndex);
  }
}

// A head where an up-stem chord ends and a down-stem chord begins, met
// after the head above took the up stem (the symbol pass goes from the top
// head down): it is one note of each chord, on each stem, so neither chord
// loses it.
TEST_F(NoteStems, AHeadWhereTwoVoicesChordsMeetBelongsToBoth) {
  const long up = AddStem(0, 311, 60, 122);      // from the shared head up past the top head
  const long down = AddStem(0, 300, 118, 152);   // from the shared head down past the bottom head
  auto head = [&](float middle) {
    RecSymbol s = Head();
    s.boxTop = middle - 5;
    s.boxBottom = middle + 5;
    s.yPage = middle;
    return s;
  };
  RecSymbol top = head(70), shared = head(120), bottom = head(145);
  for (RecSymbol* s : {&top, &shared, &bottom}) ASSERT_TRUE(AttachNoteStem(document_, page_(), staff(0), s));
  EXPECT_EQ(top.note.stemUniqueId, verticalLine(up)->pdfIndex);
  EXPECT_EQ(bottom.note.stemUniqueId, verticalLine(down)->pdfIndex);
  // The shared head stays on the down stem, in the bottom head's chord,
  // and its stem-up copy joins the top head's chord.
  EXPECT_EQ(shared.inDoubleStem, 1);
  EXPECT_EQ(shared.note.stemDown, 1);
  EXPECT_EQ(shared.note.stemUniqueId, bottom.note.stemUniqueId);
  ASSERT_EQ(CountSymbols(symbols(0)), 1);
  const RecSymbol& copy = *SymbolAt(symbols(0), 0);
  EXPECT_EQ(copy.note.stemDown, 0);
  EXPECT_EQ(copy.note.stemUniqueId, top.note.stemUniqueId);
  EXPECT_EQ(copy.pdfIndex, shared.pdfIndex);
}

// A taken stem that only passes by the head (another voice's stem drawn
// through it) does not double it: the head keeps its own free stem.
TEST_F(NoteStems, ATakenStemPassingByDoesNotDoubleAHead) {
  const long passing = AddStem(0, 308, 85, 130);
  const long down = AddStem(0, 300, 118, 155);
  RecSymbol other = Head();
  other.boxTop = 80;
  other.boxBottom = 90;
  other.yPage = 85;
  ASSERT_TRUE(AttachNoteStem(document_, page_(), staff(0), &other));
  ASSERT_EQ(other.note.stemUniqueId, verticalLine(passing)->pdfIndex);
  RecSymbol head = Head();
  ASSERT_TRUE(AttachNoteStem(document_, page_(), staff(0), &head));
  EXPECT_EQ(head.inDoubleStem, 0);
  EXPECT_EQ(head.note.stemDown, 1);
  EXPECT_EQ(head.note.stemUniqueId, verticalLine(down)->pdfIndex);
  EXPECT_EQ(CountSymbols(symbols(0)), 0);
}

struct OwnStemCase {
  int32_t code;
  bool down;
  bool ownFlags;
};

TEST_F(NoteStems, GlyphsThatDrawTheirOwnStem) {
  const OwnStemCase cases[] = {{101, false, false}, {113, false, false}, {1363, false, false},
                               {1281, true, false}, {1283, true, true},  {1379, true, false}};
  for (const OwnStemCase& c : cases) {
    RecSymbol s = Head(c.code);
    s.boxTop = 85;  // the stem's 30 units and the head
    s.boxBottom = 125;
    ASSERT_TRUE(TakeStemFromGlyph(&s, *staff(0))) << c.code;
    EXPECT_EQ(s.note.stemDown, c.down) << c.code;
    EXPECT_EQ(s.note.masterStem, 1);
    EXPECT_EQ(s.note.stemUniqueId, s.pdfIndex);
    EXPECT_EQ(s.flagAttached, c.ownFlags) << c.code;
    EXPECT_FLOAT_EQ(s.note.stemLength, 40);
    // The box keeps only the head, at the far end from the stem's tip.
    EXPECT_FLOAT_EQ(s.boxBottom - s.boxTop, kSpacing) << c.code;
    EXPECT_FLOAT_EQ(c.down ? s.boxTop : s.boxBottom, c.down ? 85 : 125) << c.code;
  }
  RecSymbol plain = Head();
  EXPECT_FALSE(TakeStemFromGlyph(&plain, *staff(0)));
  EXPECT_FLOAT_EQ(plain.boxTop, 115);
}

TEST_F(NoteStems, HeadsOfAMasterStemAgreeWithIt) {
  RecBar bar;
  std::memset(&bar, 0, sizeof bar);
  RecSymbol master = Head();
  master.note.masterStem = 1;
  master.note.stemUniqueId = 77;
  master.note.stemDown = 1;
  master.XBar = 30;
  master.beamUniqueId = 5;
  master.beamState = 1;
  SetAllDurations(&master, 20160);
  RecSymbol whole = Head(119);  // a whole-note head on the same stem
  whole.note.stemUniqueId = 77;
  whole.note.stemNotFound = 1;
  whole.XBar = 32;
  SetAllDurations(&whole, 161280);
  RecSymbol quarter = Head();  // a shorter value on the same stem
  quarter.note.stemUniqueId = 77;
  SetAllDurations(&quarter, 40320);
  RecSymbol other = Head();  // another stem
  other.note.stemUniqueId = 78;
  SetAllDurations(&other, 40320);
  for (const RecSymbol* s : {&master, &whole, &quarter, &other}) ASSERT_TRUE(AppendRecord(&bar.symbols, s, sizeof *s));
  ShareChordStems(&bar);
  const RecSymbol& w = *SymbolAt(bar.symbols, 1);
  EXPECT_EQ(w.glyphCode, 250);
  EXPECT_EQ(w.displayedDuration, 80640);
  EXPECT_EQ(w.realDuration, 80640);
  EXPECT_EQ(w.note.stemNotFound, 0);
  EXPECT_EQ(w.note.stemDown, 1);
  EXPECT_FLOAT_EQ(w.XBar, 30);
  EXPECT_EQ(w.beamUniqueId, 5);
  EXPECT_EQ(SymbolAt(bar.symbols, 2)->realDuration, 20160);
  EXPECT_EQ(SymbolAt(bar.symbols, 3)->realDuration, 40320);
  EXPECT_EQ(SymbolAt(bar.symbols, 3)->note.stemDown, 0);
  DisposeSymbolList(bar.symbols);
}

TEST_F(NoteStems, FlagGlyphStemBoxIsCutAtItsHeadEnd) {
  struct Case {
    int32_t code;
    FloatRect box;
  };
  const Case cases[] = {{101, {300, 115, 312, 125}}, {113, {300, 85, 312, 95}}, {1283, {300, 85, 312, 95}},
                        {207, {300, 85, 312, 125}}};
  for (const Case& c : cases) {
    RecSymbol s = Head(c.code);
    s.boxTop = 85;
    FloatRect box;
    StemBoxOfFlagGlyph(s, &box, 10);
    EXPECT_FLOAT_EQ(box.top, c.box.top) << c.code;
    EXPECT_FLOAT_EQ(box.bottom, c.box.bottom) << c.code;
  }
}

}  // namespace note_stems_test

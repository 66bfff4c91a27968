// What a glyph placed on a staff becomes: notes with their position and
// durations, rests by shape and position, time signatures, dynamics within
// their band, dots; heads repeated at one place merged.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "recognition/symbols/symbols.h"
#include "tests/recognition/symbol_page.h"

namespace symbol_classification_test {

constexpr int32_t CORPS_NOIRE_CODE = 207, CORPS_BLANCHE_CODE = 250, POINTE_CODE = 46;
constexpr int32_t kCutTime = 67, kCommonTime = 99, kDigitFour = 52, kDynamicF = 102, kDynamicM = 189;

class SymbolClassification : public SymbolPage {
 protected:
  void SetUp() override {
    SymbolPage::SetUp();
    AddPage(3);
  }
  RecSymbol Symbol(int32_t code, const FloatRect& box, float x, float y) {
    RecSymbol s;
    std::memset(&s, 0, sizeof s);
    s.pdfIndex = ++document_->lastPdfIndex;
    s.glyphCode = code;
    s.boxLeft = box.left;
    s.boxTop = box.top;
    s.boxRight = box.right;
    s.boxBottom = box.bottom;
    s.boxHeight = box.bottom - box.top;
    s.xPage = x;
    s.yPage = y;
    return s;
  }
  // An up stem right of a head at (x, y), exact on the head's right edge.
  void UpStem(float x, float y) { AddStem(0, x + 11, y - 33, y + 2); }
};

TEST_F(SymbolClassification, HeadFarAboveItsStaffStaysUnidentified) {
  // 21 spacings above staff 2's top line (300).
  const float y = 300 - 21 * kSpacing - 5;
  RecSymbol s = Symbol(CORPS_NOIRE_CODE, HeadBox(400, y), 400, y);
  EXPECT_EQ(ClassifySymbolOnStaff(page_(), document_, staff(2), nullptr, &s), kClassifyKept);
  EXPECT_EQ(s.kind, kSymbolUnidentified);
}

TEST_F(SymbolClassification, IdenticalHeadsMergeKeepingTheShorterDuration) {
  const float y = PositionY(0, -4);
  UpStem(300, y);
  ASSERT_TRUE(PlaceOn(0, CORPS_BLANCHE_CODE, 300, y, HeadBox(300, y)));
  ASSERT_TRUE(PlaceOn(0, CORPS_NOIRE_CODE, 300, y, HeadBox(300, y)));
  ASSERT_EQ(CountSymbols(symbols(0)), 1);
  const RecSymbol& head = *SymbolAt(symbols(0), 0);
  EXPECT_EQ(head.glyphCode, CORPS_BLANCHE_CODE);
  EXPECT_EQ(head.note.PosVerticale, -4);
  EXPECT_EQ(head.realDuration, 40320);
  EXPECT_EQ(head.displayedDuration, 40320);
  // One stem, seen once: the second head did not count it again.
  EXPECT_EQ(document_->stemWidthSum.count, 1);
}

TEST_F(SymbolClassification, StemlessNarrowBlackHeadIsADot) {
  const float y = PositionY(0, -3);
  ASSERT_TRUE(PlaceOn(0, CORPS_NOIRE_CODE, 300, y, HeadBox(300, y, 8)));
  EXPECT_EQ(CountSymbols(symbols(0)), 0);
  ASSERT_EQ(CountGlyphs(staff(0)->modifiers), 1);
  EXPECT_EQ(GlyphAt(staff(0)->modifiers, 0)->glyphCode, POINTE_CODE);
}

// A glyph read as a dot is a small head when a stem touches it; the thin
// line of a repeat sign, which its dots touch, runs from the staff's top
// line to its bottom line as no stem does.
struct DotBesideLine {
  const char* name;
  float lineTop, lineBottom;
  bool head;
};

class DotsBesideLines : public SymbolClassification, public testing::WithParamInterface<DotBesideLine> {};

TEST_P(DotsBesideLines, OnlyAStemMakesTheDotAHead) {
  const DotBesideLine& c = GetParam();
  const float y = PositionY(0, -5);
  const long line = AddStem(0, 302, c.lineTop, c.lineBottom);
  ASSERT_TRUE(PlaceOn(0, POINTE_CODE, 303, y, HeadBox(303, y, 6)));
  EXPECT_EQ(CountSymbols(symbols(0)), c.head ? 1 : 0);
  EXPECT_EQ(CountGlyphs(staff(0)->modifiers), c.head ? 0 : 1);
  EXPECT_EQ(verticalLine(line)->usedAsStem, c.head ? 1 : 0);
}

const DotBesideLine kDotsBesideLines[] = {
    {"StemFromTheDotDown", PositionY(0, -5), PositionY(0, 2), true},
    {"BarLineThroughTheStaff", StaffTop(0), StaffBottom(0), false},
    {"BarLineThroughTwoStaves", StaffTop(0), StaffBottom(1), false},
};

INSTANTIATE_TEST_SUITE_P(Lines, DotsBesideLines, testing::ValuesIn(kDotsBesideLines),
                         [](const testing::TestParamInfo<DotBesideLine>& info) { return std::string(info.param.name); });

TEST_F(SymbolClassification, StemlessWideBlackHeadIsANoteMissingItsStem) {
  const float y = PositionY(0, -3);
  ASSERT_TRUE(PlaceOn(0, CORPS_NOIRE_CODE, 300, y, HeadBox(300, y, 12)));
  ASSERT_EQ(CountSymbols(symbols(0)), 1);
  EXPECT_EQ(SymbolAt(symbols(0), 0)->kind, kSymbolNote);
  EXPECT_EQ(SymbolAt(symbols(0), 0)->note.stemNotFound, 1);
  EXPECT_EQ(SymbolAt(symbols(0), 0)->note.PosVerticale, -3);
  EXPECT_EQ(SymbolAt(symbols(0), 0)->accidental, -1);
}

TEST_F(SymbolClassification, CommonAndCutTimeAreAbbreviatedSignatures) {
  struct Case {
    int32_t code;
    int16_t numerator, denominator;
  };
  for (const Case& c : {Case{kCutTime, 2, 2}, Case{kCommonTime, 4, 4}}) {
    DisposeSymbolList(staff(0)->symbols);
    staff(0)->symbols = nullptr;
    ASSERT_TRUE(PlaceOn(0, c.code, 150, 120, {145, 110, 157, 130}));
    ASSERT_EQ(CountSymbols(symbols(0)), 1) << c.code;
    const RecSymbol& time = *SymbolAt(symbols(0), 0);
    EXPECT_EQ(time.kind, kSymbolTimeSignature);
    EXPECT_EQ(time.timeSignature.abreviated, 1);
    EXPECT_EQ(time.timeSignature.numerator, c.numerator);
    EXPECT_EQ(time.timeSignature.denominator, c.denominator);
  }
}

TEST_F(SymbolClassification, SecondDigitJoinsTheTimeSignature) {
  ASSERT_TRUE(PlaceOn(0, kDigitFour, 150, 110, {148, 100, 158, 119}));
  ASSERT_TRUE(PlaceOn(0, kDigitFour, 150, 130, {148, 121, 158, 140}));
  ASSERT_EQ(CountSymbols(symbols(0)), 1);
  const TimeSignatureRecord& time = SymbolAt(symbols(0), 0)->timeSignature;
  EXPECT_EQ(time.numerator, 4);
  EXPECT_EQ(time.denominator, 4);
  EXPECT_EQ(time.abreviated, 0);
}

TEST_F(SymbolClassification, DynamicsAreDirectionsOnlyWithinTheirBand) {
  document_->options.dynamics = 1;
  // Staff 2's middle is 320: up to 20 spacings above it, 10 below.
  struct Case {
    float y;
    int32_t kind;
  };
  for (const Case& c : {Case{320 - 15 * kSpacing, kSymbolDirection}, Case{320 + 15 * kSpacing, kSymbolUnidentified},
                        Case{320 - 21 * kSpacing, kSymbolUnidentified}}) {
    RecSymbol s = Symbol(kDynamicF, {400, c.y - 8, 410, c.y}, 400, c.y);
    EXPECT_EQ(ClassifySymbolOnStaff(page_(), document_, staff(2), nullptr, &s), kClassifyKept);
    EXPECT_EQ(s.kind, c.kind) << c.y;
    if (s.kind == kSymbolDirection) { EXPECT_EQ(s.direction.directionKind, 10); }
    DisposeSymbol(&s);
  }
}

TEST_F(SymbolClassification, DynamicDrawnLetterByLetterBecomesOne) {
  document_->options.dynamics = 1;
  ASSERT_TRUE(PlaceOn(0, kDynamicM, 300, 170, {300, 162, 310, 170}));
  ASSERT_TRUE(PlaceOn(0, kDynamicF, 311, 170, {311, 160, 318, 170}));
  ASSERT_EQ(Kinds(symbols(0)), (std::vector<int32_t>{kSymbolDirection, kSymbolUnidentified}));
  const RecSymbol& mf = *SymbolAt(symbols(0), 0);
  EXPECT_EQ(mf.direction.directionKind, 9);
  char text[16];
  GetDirectionText(mf, text, sizeof text);
  EXPECT_STREQ(text, "mf");
  EXPECT_FLOAT_EQ(mf.direction.directionBox.right, 318);
}

// Staff 2 runs from 300 to 340: an upward mark drawn under it shifts down,
// its glyph read as the downward one (the clef octave step reads the glyph).
TEST_F(SymbolClassification, OctaveMarksUnderTheStaffShiftDown) {
  struct Case {
    int32_t code;
    float top, bottom;
    int32_t kind, glyph;
  };
  const Case cases[] = {
      {195, 270, 282, 29, 195}, {195, 348, 360, 31, 215}, {337, 348, 360, 35, 336},
      {215, 270, 282, 31, 215}, {336, 348, 360, 35, 336}, {195, 325, 337, 29, 195},  // on the staff: as drawn
  };
  for (const Case& c : cases) {
    RecSymbol s = Symbol(c.code, {400, c.top, 410, c.bottom}, 400, c.bottom);
    EXPECT_EQ(ClassifySymbolOnStaff(page_(), document_, staff(2), nullptr, &s), kClassifyKept);
    ASSERT_EQ(s.kind, kSymbolDirection) << c.code << " at " << c.top;
    EXPECT_EQ(s.direction.directionKind, c.kind) << c.code << " at " << c.top;
    EXPECT_EQ(s.glyphCode, c.glyph) << c.code << " at " << c.top;
    DisposeSymbol(&s);
  }
}

TEST_F(SymbolClassification, DynamicsSwitchedOffAreNoSymbols) {
  document_->options.dynamics = 0;
  RecSymbol s = Symbol(kDynamicF, {400, 162, 410, 170}, 400, 170);
  EXPECT_EQ(ClassifySymbolOnStaff(page_(), document_, staff(0), nullptr, &s), kClassifyNotSymbol);
}

// Rectangles of rest size: hanging from the fourth line a whole rest, on
// the middle line a half rest; any other size or a stem beside it, none.
TEST_F(SymbolClassification, RectangleRestsByPositionAndSize) {
  struct Case {
    FloatRect rect;
    bool stem;
    int32_t kind;
    int32_t duration;
  };
  const Case cases[] = {
      {{300, 110, 312, 115}, false, kSymbolRest, 161280},  // even position -6
      {{300, 115, 312, 120}, false, kSymbolRest, 80640},   // odd position -5
      {{300, 110, 340, 115}, false, -1, 0},                // 4 spacings wide
      {{300, 110, 312, 111}, false, -1, 0},                // too thin
      {{300, 110, 312, 115}, true, -1, 0},                 // a stem touches it
  };
  for (const Case& c : cases) {
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    if (c.stem) AddStem(0, 311, 80, 113);
    PDFObject* rect = AddFilledRectangle(0, c.rect);
    const int32_t id = rect->pdfIndex;
    DetectSymbolsOnPage(document_, page_());
    const bool placed = CountSymbols(symbols(0)) == 1;
    EXPECT_EQ(placed, c.kind == kSymbolRest) << c.rect.right << " " << c.stem;
    if (placed) {
      EXPECT_EQ(SymbolAt(symbols(0), 0)->pdfIndex, id);
      EXPECT_EQ(SymbolAt(symbols(0), 0)->realDuration, c.duration);
    }
  }
}

TEST_F(SymbolClassification, RestGlyphsTakeTheirDurationAndPosition) {
  struct Case {
    int32_t code;
    float top;
    int16_t position;
    int32_t duration;
  };
  const Case cases[] = {
      {206, 105, -7, 40320}, {228, 115, -6, 20160}, {168, 115, -3, 5040}, {244, 115, -1, 2520}, {238, 115, -5, 80640},
  };
  for (const Case& c : cases) {
    RecSymbol s = Symbol(c.code, {300, c.top, 308, c.top + 20}, 300, c.top + 20);
    ASSERT_EQ(ClassifySymbolOnStaff(page_(), document_, staff(0), nullptr, &s), kClassifyKept) << c.code;
    EXPECT_EQ(s.kind, kSymbolRest);
    EXPECT_EQ(s.note.PosVerticale, c.position) << c.code;
    EXPECT_EQ(s.compatibleDuration, c.duration) << c.code;
  }
}

// Short rests pushed off the staff, with no staff beyond them: below the
// staff a rest reaches as far as the line it is set on (its hooks hang
// lower), above it as far as its box.
TEST_F(SymbolClassification, RestsPushedOffTheStaffWithinReach) {
  constexpr int32_t k64thRest = 244, k128thRest = 256;
  struct Case {
    const char* name;
    int staff;
    int32_t code;
    float top, bottom;
    bool kept;
    int16_t position;
  };
  // Staff 0 spans 100 .. 140, staff 2 300 .. 340; six spaces are 60.
  const Case cases[] = {
      {"64th set under the last staff, hooks past six spaces", 2, k64thRest, 357, 406, true, 7},
      {"128th set under the last staff, hooks past six spaces", 2, k128thRest, 357, 416, true, 9},
      {"64th set more than six spaces under the staff", 2, k64thRest, 390, 439, false, 0},
      {"64th over the first staff, its top past six spaces", 0, k64thRest, 35, 84, false, 0},
  };
  for (const Case& c : cases) {
    RecSymbol s = Symbol(c.code, {300, c.top, 308, c.bottom}, 300, c.top);
    const ClassifyResult result = ClassifySymbolOnStaff(page_(), document_, staff(c.staff), nullptr, &s);
    EXPECT_EQ(result, c.kept ? kClassifyKept : kClassifyNotSymbol) << c.name;
    if (c.kept) {
      EXPECT_EQ(s.kind, kSymbolRest) << c.name;
      EXPECT_EQ(s.note.PosVerticale, c.position) << c.name;
    }
  }
}

// LilyPond's breve rest is a filled block from one staff line to the next,
// narrower than tall; identified as a filled square, it is no dot and no
// head missing its stem.
TEST_F(SymbolClassification, AFilledBlockFromLineToLineIsABreveRest) {
  constexpr int32_t kFilledSquare = 4103;
  struct Case {
    const char* name;
    FloatRect box;
    bool rest;
  };
  const Case cases[] = {
      {"third space", {300, 120, 306, 130}, true},
      {"top space", {300, 100, 306, 110}, true},
      {"half a space off the lines", {300, 115, 306, 125}, false},
      {"as wide as tall", {300, 120, 310, 130}, false},
      {"half a space tall", {300, 120, 306, 125}, false},
      {"under the staff", {300, 140, 306, 150}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecSymbol s = Symbol(kFilledSquare, c.box, c.box.left, c.box.bottom);
    ClassifySymbolOnStaff(page_(), document_, staff(0), nullptr, &s);
    EXPECT_EQ(s.kind == kSymbolRest, c.rest);
    if (c.rest) { EXPECT_EQ(s.compatibleDuration, 322560); }
  }
}

// Two voices resting together may print their rests at one spot, the same
// character drawn twice: each voice keeps its rest. A head drawn twice is
// still one head.
TEST_F(SymbolClassification, ARestDrawnTwiceIsTwoRests) {
  constexpr int32_t kEighthRest = 228;
  const struct {
    const char* name;
    int32_t code;
    uint8_t drawnAgain;
    long symbols;
  } cases[] = {
      {"a rest drawn once", kEighthRest, 0, 1},
      {"a rest drawn twice", kEighthRest, 1, 2},
      {"a head drawn twice", CORPS_NOIRE_CODE, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DisposeSymbolList(staff(0)->symbols);
    staff(0)->symbols = nullptr;
    const float y = c.code == kEighthRest ? 135 : PositionY(0, -3);
    const FloatRect box = c.code == kEighthRest ? FloatRect{300, 115, 308, 135} : HeadBox(300, y);
    PDFObject* object = CharObject(0, 300, y);
    object->character.drawnAgain = c.drawnAgain;
    ASSERT_TRUE(PlaceSymbol(document_, object, Glyph(c.code, box), page_(), 0, 300, y, false));
    ASSERT_EQ(CountSymbols(symbols(0)), c.symbols);
    for (long i = 0; i < c.symbols; ++i) {
      EXPECT_EQ(SymbolAt(symbols(0), i)->kind, c.code == kEighthRest ? kSymbolRest : kSymbolNote);
      EXPECT_EQ(SymbolAt(symbols(0), i)->compatibleDuration, c.code == kEighthRest ? 20160 : 40320);
    }
  }
}

TEST_F(SymbolClassification, ClefsFromTallGlyphsOnly) {
  constexpr int32_t kClefG = 38;
  RecSymbol tall = Symbol(kClefG, {110, 85, 125, 150}, 110, 130);
  EXPECT_EQ(ClassifySymbolOnStaff(page_(), document_, staff(0), nullptr, &tall), kClassifyKept);
  EXPECT_EQ(tall.kind, kSymbolClef);
  EXPECT_EQ(tall.clef.clefKind, 1);
  EXPECT_EQ(tall.clef.offsetLigne, 0);
  RecSymbol small = Symbol(kClefG, {110, 115, 118, 130}, 110, 130);
  EXPECT_EQ(ClassifySymbolOnStaff(page_(), document_, staff(0), nullptr, &small), kClassifyNotSymbol);
}

}  // namespace symbol_classification_test

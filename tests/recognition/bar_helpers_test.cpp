// How a clef turns staff positions into pitches, key signatures into
// alterations, digits into time signatures and octave marks, and how bars
// are numbered.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "recognition/bars/bars.h"
#include "recognition/parts/part_table.h"
#include "recognition/records/clef_pitch.h"
#include "tests/recognition/described_document.h"

namespace bar_helpers_test {

ClefRecord Clef(int32_t kind, int8_t line = 0, int8_t octave = 0) { return ClefRecord{kind, line, octave, 0, 0, 0}; }

TEST(ClefPitch, BottomLinePitchOfEachClef) {
  const struct {
    ClefRecord clef;
    int32_t pitch;
  } cases[] = {{Clef(kClefG), 64},     {Clef(kClefF), 43},        {Clef(kClefC), 53},
               {Clef(kClefUnknown), 64}, {Clef(kClefG, 0, -1), 52}, {Clef(kClefF, 0, 1), 55},
               // A C clef moved up a line: its bottom line two steps below the alto clef's.
               {Clef(kClefC, 1), 50}};
  for (const auto& c : cases) EXPECT_EQ(GetClefBottomLinePitch(&c.clef), c.pitch) << c.clef.clefKind;
  EXPECT_EQ(GetClefBottomLinePitch(nullptr), 64);
}

TEST(ClefPitch, StepsAndOctavesOfPositions) {
  const ClefRecord g = Clef(kClefG);
  int32_t step = -1, octave = -1;
  GetPitchStepOctave(&g, 1, &step, &octave, 0);
  EXPECT_EQ(step, 1);  // one step below the treble bottom line: D
  GetPitchStepOctave(&g, 0, &step, &octave, 0);
  EXPECT_EQ(step, 2);
  const int32_t e = octave;
  GetPitchStepOctave(&g, 2, &step, &octave, 0);
  EXPECT_EQ(step, 0);
  EXPECT_EQ(octave, e);
  GetPitchStepOctave(&g, 1000, &step, &octave, 3);  // far below: clamped to step 0
  EXPECT_EQ(step, 0);
  EXPECT_EQ(octave, 3);
  EXPECT_EQ(PitchFromPosition(2, 0), 60);
  EXPECT_EQ(PitchFromPosition(0, 0), 64);
  EXPECT_EQ(PitchFromPosition(1, 0), 62);
  EXPECT_EQ(PitchFromPosition(-8, 1), 78);  // F#5 on the top line
  EXPECT_EQ(PitchFromPosition(-5, 0), 72);
}

TEST(KeyState, SharpsAndFlatsInEveryOctave) {
  int16_t state[kKeyStateSize];
  KeyRecord key{};
  key.keyPresent = 1;
  key.keySharps = 3;
  InitKeyState(key, state);
  for (int octave = 0; octave < 12; ++octave) {
    const int16_t* o = state + 7 * octave;
    EXPECT_EQ(std::vector<int16_t>(o, o + 7), (std::vector<int16_t>{1, 0, 0, 1, 1, 0, 0})) << octave;
  }
  key.keySharps = 0;
  key.keyFlats = 2;
  InitKeyState(key, state);
  EXPECT_EQ(std::vector<int16_t>(state, state + 7), (std::vector<int16_t>{0, 0, -1, 0, 0, 0, -1}));
  key.keyPresent = 0;
  InitKeyState(key, state);
  EXPECT_EQ(std::vector<int16_t>(state, state + 7), std::vector<int16_t>(7, 0));
}

TEST(KeyState, ASignatureOfFlatsAndSharpsKeepsBoth) {
  struct Case {
    int16_t sharps, flats;
    std::vector<int16_t> steps;  // C D E F G A B
  };
  const Case cases[] = {
      {1, 2, {0, 0, -1, 1, 0, 0, -1}},  // B flat, E flat, F sharp: D Phrygian dominant
      {2, 1, {1, 0, 0, 1, 0, 0, -1}},
      {1, 7, {-1, -1, -1, 1, -1, -1, -1}},  // the sharp's step stays sharp
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sharps << " sharps, " << c.flats << " flats");
    int16_t state[kKeyStateSize];
    KeyRecord key{};
    key.keyPresent = 1;
    key.keySharps = c.sharps;
    key.keyFlats = c.flats;
    InitKeyState(key, state);
    for (int octave = 0; octave < 12; ++octave)
      EXPECT_EQ(std::vector<int16_t>(state + 7 * octave, state + 7 * octave + 7), c.steps) << octave;
  }
}

class ClefGlyphs : public testing::Test {
 protected:
  ClefGlyphs() : d_("page\nstaff 100\n") {}
  DescribedDocument d_;
};

TEST_F(ClefGlyphs, KindsAndLinesFromTheGlyph) {
  const RecStaff& staff = *d_.staff(0);
  const struct {
    int32_t code;
    float y;
    int32_t kind;
    int offsetLigne;
    int offsetOctave;
    int32_t codeAfter;
  } cases[] = {
      {38, 130, kClefG, 0, 0, 38},          // on its home line
      {38, 120, kClefG, 1, 0, 38},          // a line higher: a French violin clef the other way
      {63, 110, kClefF, 0, 0, 63},          {1028, 110, kClefF, 0, 0, 63},  // no dot: an F clef
      {66, 120, kClefC, 0, 0, 66},          {66, 110, kClefC, 1, 0, 66},    // tenor
      {1025, 123, kClefG, 0, -1, 1025},     {1026, 110, kClefF, 0, 1, 1026},
      {0x7FFF, 140, kClefUnknown, 0, 0, 0x7FFF},
  };
  for (const auto& c : cases) {
    ClefRecord clef{};
    int32_t code = c.code;
    ASSERT_TRUE(SetClefFromGlyph(&code, staff, c.y, &clef, 0)) << c.code;
    EXPECT_EQ(clef.clefKind, c.kind) << c.code;
    EXPECT_EQ(clef.offsetLigne, c.offsetLigne) << c.code << " at " << c.y;
    EXPECT_EQ(clef.offsetOctave, c.offsetOctave) << c.code;
    EXPECT_EQ(code, c.codeAfter);
  }
  ClefRecord clef{};
  int32_t code = 99;
  EXPECT_FALSE(SetClefFromGlyph(&code, staff, 130, &clef, 0));
  code = 0x7FFF;  // an unknown clef far above the staff is refused
  EXPECT_FALSE(SetClefFromGlyph(&code, staff, 60, &clef, 0));
}

// LilyPond sets a staff of four lines about its middle: a G clef's curl and
// an F clef's dots then stand in a space, a step under the line counted.
TEST(ClefGlyphsOnFourLines, AClefInASpaceMovesTheBottomLineAStepUp) {
  DescribedDocument four("page\nstaff 100 4\nstaff 200\n");
  const struct {
    const char* what;
    int staff;
    int32_t code;
    float y;
    int offsetLigne;
    int offsetStep;
    int32_t bottomLinePitch;
  } cases[] = {
      {"G in the lowest space", 0, 38, 125, 0, -1, 65},      // F4 on the bottom line
      {"F in the highest space", 0, 63, 105, 0, -1, 45},     // A2
      {"G on the second line", 0, 38, 120, 0, 0, 64},        // on a line: as on five
      {"G in a space of five lines", 1, 38, 225, 1, 0, 60},  // five lines: rounded to the line above
  };
  for (const auto& c : cases) {
    ClefRecord clef{};
    int32_t code = c.code;
    ASSERT_TRUE(SetClefFromGlyph(&code, *four.staff(c.staff), c.y, &clef, 0)) << c.what;
    EXPECT_EQ(clef.offsetLigne, c.offsetLigne) << c.what;
    EXPECT_EQ(clef.offsetStep, c.offsetStep) << c.what;
    EXPECT_EQ(GetClefBottomLinePitch(&clef), c.bottomLinePitch) << c.what;
  }
}

// Clefs drawn with paths, boxes measured on abcm2ps' prints (staff lines at
// 100 to 140): a small clef before a bar line is about 0.82 the full size.
TEST_F(ClefGlyphs, APathClefTakesItsLineFromItsBox) {
  const RecStaff& staff = *d_.staff(0);
  const struct {
    const char* what;
    int32_t code;
    float top, bottom;
    int offsetLigne;
  } cases[] = {
      {"full G on line 1", 38, 92.7f, 166.0f, -1},  {"small G on line 2", 38, 93.0f, 153.3f, 0},
      {"small F on line 4", 1028, 100.0f, 130.2f, 0}, {"full F on line 3", 1028, 107.3f, 144.0f, -1},
      {"full C on line 2", 66, 105.1f, 154.9f, -1},  {"small C on line 4", 66, 89.6f, 130.5f, 1},
      {"small C on line 1", 66, 119.6f, 160.5f, -2},
  };
  for (const auto& c : cases) {
    // The music font's origin of a full-size shape, which a small clef misses.
    float y = c.bottom, anchor = 0;
    ClefAnchorFromBox(c.code, FloatRect{0, c.top, 20, c.bottom}, &y, &anchor);
    ClefRecord clef{};
    int32_t code = c.code;
    ASSERT_TRUE(SetClefFromGlyph(&code, staff, y, &clef, anchor)) << c.what;
    EXPECT_EQ(clef.offsetLigne, c.offsetLigne) << c.what;
  }
}

RecGlyph Digit(int32_t code, float left, float top, float width = 6, float height = 18) {
  RecGlyph m;
  std::memset(&m, 0, sizeof m);
  m.glyphCode = code;
  m.xPage = left;
  m.yPage = top + height;
  m.box = {left, top, left + width, top + height};
  return m;
}

TEST_F(ClefGlyphs, TimeSignatureDigitsNearTogetherMakeOneNumber) {
  const RecStaff& staff = *d_.staff(0);
  TimeSignatureRecord close{}, apart{};
  // "1" then "2", half an interline apart, in the upper half of the staff.
  ASSERT_TRUE(AddTimeSignatureDigit(d_.document(), staff, 200, Digit('1', 200, 101), 119, &close));
  ASSERT_TRUE(AddTimeSignatureDigit(d_.document(), staff, 211, Digit('2', 211, 101), 119, &close));
  EXPECT_EQ(close.numerator, 12);
  EXPECT_EQ(close.secondNumerator, 0);
  ASSERT_TRUE(AddTimeSignatureDigit(d_.document(), staff, 200, Digit('1', 200, 101), 119, &apart));
  ASSERT_TRUE(AddTimeSignatureDigit(d_.document(), staff, 226, Digit('2', 226, 101), 119, &apart));
  EXPECT_EQ(apart.numerator, 1);
  EXPECT_EQ(apart.secondNumerator, 2);
  // Lower half: the denominator; a digit left of the last one is ignored.
  ASSERT_TRUE(AddTimeSignatureDigit(d_.document(), staff, 200, Digit('8', 200, 121), 139, &close));
  ASSERT_TRUE(AddTimeSignatureDigit(d_.document(), staff, 190, Digit('4', 190, 121), 139, &close));
  EXPECT_EQ(close.denominator, 8);
  // Too small, another font, or far outside the staff: refused.
  EXPECT_FALSE(AddTimeSignatureDigit(d_.document(), staff, 240, Digit('3', 240, 101, 6, 10), 111, &close));
  RecGlyph otherFont = Digit('3', 240, 101);
  otherFont.fontIndex = 2;
  EXPECT_FALSE(AddTimeSignatureDigit(d_.document(), staff, 240, otherFont, 119, &close));
  EXPECT_FALSE(AddTimeSignatureDigit(d_.document(), staff, 240, Digit('3', 240, 60), 78, &close));
}

TEST_F(ClefGlyphs, OctaveDigitsNearTheClef) {
  const struct {
    int32_t code;
    float yBar;  // of the digit, from the staff's top line
    bool applies;
    int offsetOctave;
  } cases[] = {
      {'8', 50, true, -1}, {'8', -8, true, 1}, {'5', 50, true, -2},
      {'5', -8, true, 2},  {'1', 50, true, 0}, {'8', 20, false, 0},  // on the staff: no mark
      {'7', 50, false, 0},
  };
  for (const auto& c : cases) {
    DescribedDocument d("page\nstaff 100\nbar 100 500\nclef 105 125\n");
    RecBar* bar = BarAt(d.staff(0)->bars, 0);
    RecGlyph m = Digit(c.code, 110, 100 + c.yBar - 4, 6, 8);
    m.XBar = 10;
    m.YBar = c.yBar;
    EXPECT_EQ(ApplyClefOctaveDigit(bar, m), c.applies) << char(c.code) << " at " << c.yBar;
    EXPECT_EQ(SymbolAt(bar->symbols, 0)->clef.offsetOctave, c.offsetOctave) << char(c.code) << " at " << c.yBar;
  }
}

// The small 8 and 5 of a music font: no height test and no on-staff
// exclusion, only the clef under them and the bar's first five interlines.
TEST_F(ClefGlyphs, SmallOctaveMarksNearTheClef) {
  const struct {
    int32_t code;
    float xBar, yBar;
    bool applies;
    int offsetOctave;
  } cases[] = {
      {165, 10, 50, true, -1}, {165, 10, -8, true, 1}, {176, 10, 50, true, -2}, {176, 10, -8, true, 2},
      {165, 10, 20, true, 1},  {165, 50, 50, false, 0}, {'8', 10, 50, false, 0},
  };
  for (const auto& c : cases) {
    DescribedDocument d("page\nstaff 100\nbar 100 500\nclef 105 125\n");
    RecBar* bar = BarAt(d.staff(0)->bars, 0);
    RecGlyph m = Digit(c.code, 110, 100 + c.yBar - 2, 4, 4);
    m.XBar = c.xBar;
    m.YBar = c.yBar;
    EXPECT_EQ(ApplyClefOctaveWord(PageAt(d.document()->pages, 0), bar, m), c.applies) << c.code << " at " << c.yBar;
    EXPECT_EQ(SymbolAt(bar->symbols, 0)->clef.offsetOctave, c.offsetOctave) << c.code << " at " << c.yBar;
  }
}

// The "8" of a clef over a tablature staff stands above the tablature's
// clef: it is no mark of that clef, of a clef of unknown shape neither.
TEST_F(ClefGlyphs, NoOctaveMarkOnATablatureOrUnknownClef) {
  for (int32_t kind : {4, 5}) {
    for (int32_t code : {int32_t('8'), int32_t(165)}) {
      DescribedDocument d("page\nstaff 100\nbar 100 500\nclef 105 125\n");
      RecBar* bar = BarAt(d.staff(0)->bars, 0);
      SymbolAt(bar->symbols, 0)->clef.clefKind = kind;
      RecGlyph m = Digit(code, 110, 100 - 12, 6, 8);
      m.XBar = 10;
      m.YBar = -8;
      const bool applied = code == '8' ? ApplyClefOctaveDigit(bar, m)
                                       : ApplyClefOctaveWord(PageAt(d.document()->pages, 0), bar, m);
      EXPECT_FALSE(applied) << "clef kind " << kind << " glyph " << code;
      EXPECT_EQ(SymbolAt(bar->symbols, 0)->clef.offsetOctave, 0) << "clef kind " << kind << " glyph " << code;
    }
  }
}

class NumberedParts : public testing::Test {
 protected:
  NumberedParts() : d_("page\n") {}
  // A part with that many bars, each with a leading clef.
  RecPart* AddPart(int bars) {
    const long index = AddPartRecord(d_.document());
    EXPECT_GE(index, 0);
    RecPart* part = PartAt(d_.document()->parts, index);
    for (int i = 0; i < bars; ++i) {
      RecBar* bar = AddBar(&part->bars, 1);
      RecSymbol clef;
      std::memset(&clef, 0, sizeof clef);
      clef.kind = kSymbolClef;
      clef.clef.clefKind = kClefG;
      EXPECT_TRUE(AppendSymbolToBar(bar, clef));
      part = PartAt(d_.document()->parts, index);
    }
    part->barCount = bars;
    return part;
  }
  DescribedDocument d_;
};

TEST_F(NumberedParts, AMultiRestCountsItsBars) {
  RecPart* part = AddPart(4);
  BarAt(part->bars, 1)->multiRestCount = 4;
  NumberBars(d_.document());
  int16_t rest = 0;
  EXPECT_EQ(GetBarNumber(d_.document(), 1, &rest), 2);
  EXPECT_EQ(rest, 4);
  EXPECT_EQ(GetBarNumber(d_.document(), 2, nullptr), 6);
  EXPECT_EQ(GetBarNumber(d_.document(), 3, nullptr), 7);
  EXPECT_EQ(GetBarNumber(d_.document(), -1, nullptr), -1);
  EXPECT_EQ(GetBarNumber(d_.document(), 4, nullptr), -1);
}

TEST_F(NumberedParts, PrintedBarNumbersAreNoOctaveMarks) {
  RecPart* part = AddPart(16);
  BarAt(part->bars, 3)->printedNumber = 4;
  for (long i : {7L, 14L, 5L}) SymbolAt(BarAt(part->bars, i)->symbols, 0)->clef.offsetOctave = i == 14 ? 2 : 1;
  DropBarNumberOctaveMarks(d_.document());
  EXPECT_EQ(SymbolAt(BarAt(part->bars, 7)->symbols, 0)->clef.offsetOctave, 0);
  EXPECT_EQ(SymbolAt(BarAt(part->bars, 14)->symbols, 0)->clef.offsetOctave, 0);
  EXPECT_EQ(SymbolAt(BarAt(part->bars, 5)->symbols, 0)->clef.offsetOctave, 1);
}

TEST_F(NumberedParts, WithoutPrintedNumbersTheMarksStay) {
  RecPart* part = AddPart(16);
  SymbolAt(BarAt(part->bars, 7)->symbols, 0)->clef.offsetOctave = 1;
  DropBarNumberOctaveMarks(d_.document());
  EXPECT_EQ(SymbolAt(BarAt(part->bars, 7)->symbols, 0)->clef.offsetOctave, 1);
}

}  // namespace bar_helpers_test

namespace bar_helpers_test {

RecSymbol GlyphSymbol(int32_t code, float left, float top, float height) {
  RecSymbol s;
  std::memset(&s, 0, sizeof s);
  s.glyphCode = code;
  s.xPage = left;
  s.yPage = top + height;
  s.boxLeft = left;
  s.boxTop = top;
  s.boxRight = left + 6;
  s.boxBottom = top + height;
  return s;
}

TEST(TimeSignatureGlyphs, WhichGlyphsCanBeTimeSignatures) {
  DescribedDocument d("page\nstaff 100\nstaff 300 1\n");
  const RecStaff& five = *d.staff(0);
  const RecStaff& one = *d.staff(1);
  const struct {
    const RecStaff* staff;
    RecSymbol symbol;
    bool expected;
  } cases[] = {
      {&five, GlyphSymbol('3', 200, 101, 18), true},
      {&five, GlyphSymbol('3', 200, 101, 10), false},  // too small
      {&five, GlyphSymbol('3', 200, 70, 18), false},   // above the staff
      {&five, GlyphSymbol('3', 200, 90, 18), false},   // more above than inside
      {&five, GlyphSymbol('A', 200, 101, 18), false},
      {&five, GlyphSymbol(99, 200, 110, 10), true},    // common time, centred
      {&five, GlyphSymbol(99, 200, 95, 10), false},    // at the first line
      {&one, GlyphSymbol('4', 200, 285, 18), true},
      {&one, GlyphSymbol('4', 200, 320, 18), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsTimeSignatureGlyph(d.document(), *c.staff, c.symbol), c.expected)
        << c.symbol.glyphCode << " at " << c.symbol.boxTop;
}

TEST(TimeSignatureGlyphs, ALeftOverDigitJoinsTheTimeSignatureNearIt) {
  DescribedDocument d("page\nstaff 100\nbar 100 900\nsymbol 4 200 140\n");
  RecBar* bar = BarAt(d.staff(0)->bars, 0);
  SymbolAt(bar->symbols, 0)->timeSignature.numerator = 3;
  SymbolAt(bar->symbols, 0)->timeSignature.numeratorRight = 206;
  RecGlyph digit = Digit('4', 202, 121);
  EXPECT_TRUE(AddTimeSignatureDigitGlyph(d.document(), *d.staff(0), bar, digit));
  EXPECT_EQ(SymbolAt(bar->symbols, 0)->timeSignature.denominator, 4);
  EXPECT_FLOAT_EQ(bar->contentLeft, 208);
  RecGlyph far = Digit('4', 300, 121);
  EXPECT_FALSE(AddTimeSignatureDigitGlyph(d.document(), *d.staff(0), bar, far));
}

}  // namespace bar_helpers_test

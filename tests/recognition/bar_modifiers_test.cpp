// The modifier pass of a bar: marks given to the notes they stand by (also
// through the bar of the staff above), the arpeggio's chord, the dot at a
// bar's start, bar-line glyphs and repeat dots styling the right bar, the
// measure-repeat sign, the reports of marks and flags that find no note,
// and what the pass leaves for others.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "pdfcapture/identification/symbol_codes.h"
#include "tests/recognition/modifier_page.h"

namespace bar_modifiers_test {

using BarModifiers = ModifierPage;

TEST_F(BarModifiers, ASecondStaccatoOverTheNoteAddsNothing) {
  RecSymbol* note = AddNote(0, 1, 350, 120);
  AddGlyph(0, 1, kDotCode, {354, 103, 357, 106});
  AddGlyph(0, 1, kDotCode, {355, 96, 358, 99});
  Run(0, 1);
  EXPECT_EQ(EffectKinds(note), std::vector<int32_t>{ARTICULATION_STACCATO});
  EXPECT_EQ(EffectAt(note->effects, 0)->objectIndex, Glyph(0, 1, 0)->pdfIndex);
  EXPECT_TRUE(Glyph(0, 1, 0)->used);
  EXPECT_TRUE(Glyph(0, 1, 1)->used);
}

TEST_F(BarModifiers, AFermataOverARestGoesToTheRest) {
  AddRest(0, 2, 550, 120);
  AddNote(0, 2, 640, 120);
  AddGlyph(0, 2, kFermataUpCode, {551, 85, 567, 95});
  Run(0, 2);
  EXPECT_EQ(EffectKinds(Symbol(0, 2, 0)), std::vector<int32_t>{FERMATA_UP});
  EXPECT_TRUE(EffectKinds(Symbol(0, 2, 1)).empty());
  EXPECT_TRUE(Glyph(0, 2, 0)->used);
}

// The accent lies just above the lower staff, nine interlines under the
// high note of the upper staff: the lower staff's bar has no note, and the
// page search reaches only eight interlines, so the upper bar takes it.
TEST_F(BarModifiers, AMarkAboveTheLowerStaffReachesTheNoteOfTheStaffAbove) {
  RecSymbol* note = AddNote(0, 1, 350, 105);
  AddGlyph(1, 1, kAccentCode, {352, 190, 362, 197});
  Run(1, 1);
  EXPECT_EQ(EffectKinds(note), std::vector<int32_t>{ARTICULATION_MARCATO});
  EXPECT_TRUE(Glyph(1, 1, 0)->used);
}

TEST_F(BarModifiers, AMarkInsideItsStaffHasNoNeighbourBar) {
  RecSymbol* note = AddNote(0, 1, 350, 105);
  AddGlyph(1, 1, kAccentCode, {352, 201, 362, 208});
  Run(1, 1);
  EXPECT_TRUE(EffectKinds(note).empty());
  EXPECT_FALSE(Glyph(1, 1, 0)->used);
}

TEST_F(BarModifiers, AnArpeggioMarksTheChordNotesStartingWithinFourOfTheFirst) {
  AddNote(0, 2, 560, 130);
  AddNote(0, 2, 563.5f, 120);
  AddNote(0, 2, 560, 110);
  AddNote(0, 2, 565, 135);
  AddNote(0, 2, 600, 120);
  AddNote(0, 2, 561, 150);  // outside the line's height
  AddGlyph(0, 2, kArpeggioCode, {545, 100, 552, 140});
  Run(0, 2);
  std::vector<int> marked;
  for (long i = 0; i < 6; ++i) marked.push_back(Symbol(0, 2, i)->arpeggiate);
  EXPECT_EQ(marked, (std::vector<int>{1, 1, 1, 0, 0, 0}));
  EXPECT_TRUE(Glyph(0, 2, 0)->used);
}

TEST_F(BarModifiers, ADotAtTheBarsStartIsConsumedWithoutEffect) {
  struct Case {
    float contentLeft;
    std::vector<int32_t> effects;
  };
  const Case cases[] = {{160, {}}, {150, {}}, {120, {ARTICULATION_STACCATO}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contentLeft);
    TearDown();
    SetUp();
    RecSymbol* note = AddNote(0, 0, 150, 120);
    bar(0, 0)->contentLeft = c.contentLeft;
    AddGlyph(0, 0, kDotCode, {150, 103, 153, 106});
    Run(0, 0);
    EXPECT_EQ(EffectKinds(note), c.effects);
    EXPECT_TRUE(Glyph(0, 0, 0)->used);
  }
}

// Two heads on lines, a third apart on one stem, each with its dot in the
// space above it: whichever dot the engraver drew first, the chord's dots
// are read from the top, so the lower head's dot is not taken for the
// upper head's dot below it and both heads are dotted.
TEST_F(BarModifiers, AChordsDotsAreReadFromTheTopWhateverTheirDrawingOrder) {
  const struct {
    const char* name;
    std::vector<float> dotCentres;  // in drawing order
  } cases[] = {{"drawn from the top", {115, 125}}, {"drawn from the bottom", {125, 115}}};
  int b = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const float x = 350 + 200 * b;
    RecSymbol* upper = AddNote(0, b + 1, x, 120, 1);
    upper->note.PosVerticale = -4;
    upper->note.stemUniqueId = 77;
    RecSymbol* lower = AddNote(0, b + 1, x, 130, 1);
    lower->note.PosVerticale = -2;
    lower->note.stemUniqueId = 77;
    for (float y : c.dotCentres) AddGlyph(0, b + 1, kDotCode, {x + 16, y - 1.5f, x + 19, y + 1.5f});
    Run(0, b + 1);
    for (long i : {0, 1}) {
      SCOPED_TRACE(i == 0 ? "upper head" : "lower head");
      EXPECT_EQ(Symbol(0, b + 1, i)->dots, 1);
      EXPECT_EQ(Symbol(0, b + 1, i)->dotShift, -1);
      EXPECT_TRUE(Glyph(0, b + 1, i)->used);
    }
    ++b;
  }
}

TEST_F(BarModifiers, BarLineGlyphsStyleTheBarTheyMark) {
  struct Case {
    const char* what;
    int32_t code;
    int bar;
    float left, top;
    int styledBar;
    int32_t startStyle, endStyle;
  };
  const Case cases[] = {
      {"repeat end, left half of the third bar", FIN_REPET, 2, 520, 100, 1, 0, kBarBackwardRepeat},
      {"repeat end, right half of the third bar", FIN_REPET, 2, 680, 100, 2, 0, kBarBackwardRepeat},
      {"repeat end, left half of the second bar", FIN_REPET, 1, 320, 100, 1, 0, kBarBackwardRepeat},
      {"final bar line, right half of the last bar", FIN_MUSIQUE, 3, 880, 100, 3, 0, kBarLightHeavy},
      {"final bar line, left half of the last bar", FIN_MUSIQUE, 3, 720, 100, 2, 0, kBarLightHeavy},
      {"double bar line", BARLINE_DOUBLE, 1, 305, 100, 1, kBarLightLight, 0},
      {"repeat start", DEBUT_REPET, 1, 305, 100, 1, kBarForwardRepeat, 0},
      {"opening heavy line", DEBUT_MUSIQUE, 1, 305, 100, 1, kBarHeavyLight, 0},
      {"above the bar", FIN_REPET, 2, 680, 40, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    AddGlyph(0, c.bar, c.code, {c.left, c.top, c.left + 8, c.top + 40});
    Run(0, c.bar);
    for (int b = 0; b < 4; ++b) {
      EXPECT_EQ(bar(0, b)->startStyle, b == c.styledBar ? c.startStyle : 0) << "bar " << b;
      EXPECT_EQ(bar(0, b)->endStyle, b == c.styledBar ? c.endStyle : 0) << "bar " << b;
    }
    EXPECT_TRUE(Glyph(0, c.bar, 0)->used);
  }
}

TEST_F(BarModifiers, RepeatDotsInTheMiddleSpacesStyleTheNearerEnd) {
  struct Case {
    float left, top;
    int32_t startStyle, endStyle;
  };
  const Case cases[] = {{690, 112, 0, kBarBackwardRepeat},
                        {670, 112, 0, kBarBackwardRepeat},
                        {510, 112, kBarForwardRepeat, 0},
                        {690, 108, 0, 0},
                        {690, 130, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << " " << c.top);
    TearDown();
    SetUp();
    AddGlyph(0, 2, 123, {c.left, c.top, c.left + 4, c.top + 16});
    Run(0, 2);
    EXPECT_EQ(bar(0, 2)->startStyle, c.startStyle);
    EXPECT_EQ(bar(0, 2)->endStyle, c.endStyle);
    EXPECT_TRUE(Glyph(0, 2, 0)->used);
  }
}

TEST_F(BarModifiers, AMeasureRepeatSignNeedsABarWithoutNotesAtIt) {
  for (float noteX : {0.0f, 565.0f, 590.0f}) {
    SCOPED_TRACE(noteX);
    TearDown();
    SetUp();
    if (noteX > 0) AddNote(0, 2, noteX, 120);
    AddGlyph(0, 2, 212, {560, 110, 580, 130});
    Run(0, 2);
    EXPECT_EQ(bar(0, 2)->measureRepeat, noteX == 565.0f ? 0 : 1);
    EXPECT_FALSE(Glyph(0, 2, 0)->used);
  }
}

// A sign drawn over a bar line (LilyPond's two-bar repeat, one slash in
// each bar) repeats two bars: both bars it spans, when neither holds notes.
// Bars 300-500, 500-700 and 700-900; interline 10.
TEST_F(BarModifiers, AMeasureRepeatSignOverABarLineRepeatsTwoBars) {
  struct Case {
    const char* name;
    FloatRect sign;
    float noteX;  // a note in the bar after, 0 for none
    std::vector<int> expected;  // measureRepeat of bars 1, 2 and 3
  } cases[] = {
      {"inside its bar", {560, 110, 587, 130}, 0, {0, 1, 0}},
      {"over the bar line after it", {686, 110, 713, 130}, 0, {0, 2, 2}},
      {"over the bar line before it", {488, 110, 515, 130}, 0, {2, 2, 0}},
      {"reaching the line by less than half an interline", {670, 110, 704, 130}, 0, {0, 1, 0}},
      {"over a line into a bar of notes", {686, 110, 713, 130}, 800, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    if (c.noteX > 0) AddNote(0, 3, c.noteX, 120);
    AddGlyph(0, 2, 212, c.sign);
    Run(0, 2);
    EXPECT_EQ((std::vector<int>{bar(0, 1)->measureRepeat, bar(0, 2)->measureRepeat, bar(0, 3)->measureRepeat}),
              c.expected);
  }
}

// abcm2ps strokes its two-bar repeat as two thick parallel lines rising
// across the bar line between the two bars: both bars, when neither holds
// a note, repeat two bars. Bar line at 500; interline 10.
TEST_F(BarModifiers, TwoThickStrokesOverABarLineRepeatTwoBars) {
  struct Stroke {
    float x1, y1, x2, y2, thickness;
  };
  struct Case {
    const char* name;
    std::vector<Stroke> strokes;
    float noteX;  // a note in the bar after the line, 0 for none
    std::vector<int> expected;  // measureRepeat of bars 1 and 2
  } cases[] = {
      {"two strokes across the line", {{488, 133, 512, 117, 3}, {488, 123, 512, 107, 3}}, 0, {2, 2}},
      {"one stroke alone", {{488, 133, 512, 117, 3}}, 0, {0, 0}},
      {"thin lines", {{488, 133, 512, 117, 1}, {488, 123, 512, 107, 1}}, 0, {0, 0}},
      {"strokes short of the line", {{470, 133, 497, 117, 3}, {470, 123, 497, 107, 3}}, 0, {0, 0}},
      {"level lines, as beams", {{488, 120, 512, 120, 3}, {488, 125, 512, 125, 3}}, 0, {0, 0}},
      {"strokes into a bar of notes", {{488, 133, 512, 117, 3}, {488, 123, 512, 107, 3}}, 600, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    if (c.noteX > 0) AddNote(0, 2, c.noteX, 120);
    for (const Stroke& k : c.strokes) {
      ObliqueLine line;
      std::memset(&line, 0, sizeof line);
      line.x1 = k.x1;
      line.y1 = k.y1;
      line.x2 = k.x2;
      line.y2 = k.y2;
      line.thickness = k.thickness;
      line.slope = (k.y2 - k.y1) / (k.x2 - k.x1);
      ASSERT_TRUE(AppendRecord(&page_()->obliqueLines, &line, sizeof line));
    }
    ApplyStaffModifiers(page_(), document_, staff(0));
    EXPECT_EQ((std::vector<int>{bar(0, 1)->measureRepeat, bar(0, 2)->measureRepeat}), c.expected);
    const bool taken = c.expected[0] == 2;
    for (long i = 0; i < CountObliqueLines(page_()->obliqueLines); ++i)
      EXPECT_EQ(ObliqueLineAt(page_()->obliqueLines, i)->state, taken ? OBLIC_LINE_PROCESSED : OBLIC_LINE_NOT_PROCESSED);
  }
}

TEST_F(BarModifiers, MarksThatFindNoNoteAreReportedWhenAsked) {
  struct Case {
    const char* what;
    int32_t code;
    int16_t textChar;
    bool preference;
    bool used;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"accent", kAccentCode, 0, true, false, {"mark ARTICULATION_MARCATO alone"}},
      {"accent, preference off", kAccentCode, 0, false, false, {}},
      {"tilde", kTildeCode, 0, true, false, {}},
      {"arpeggio", kArpeggioCode, 0, true, false, {}},
      {"accent of a text font", kAccentCode, '>', true, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    document_->captureSettings.errorEffect = c.preference;
    AddGlyph(0, 2, c.code, {560, 110, 570, 120}, c.textChar);
    Run(0, 2);
    EXPECT_EQ(Glyph(0, 2, 0)->used, c.used);
    EXPECT_EQ(MessageTexts(), c.messages);
    ASSERT_EQ(errors_.size(), c.messages.size());
    if (c.messages.empty()) continue;
    EXPECT_EQ(errors_[0].rfind("pdfmodifier: Can't applicate effect ", 0), 0u) << errors_[0];
    EXPECT_NE(errors_[0].find(" page 1 staff 1 bar 3  object #" + std::to_string(Glyph(0, 2, 0)->pdfIndex)),
              std::string::npos)
        << errors_[0];
    const RecognitionMessage& m = *MessageAt(document_->messages, 0);
    EXPECT_EQ(m.kind, 1);
    EXPECT_FLOAT_EQ(m.x, 565);
    EXPECT_FLOAT_EQ(m.y, 115);
  }
}

TEST_F(BarModifiers, FlagsThatFindNoNoteAreReportedPastTheBarsStart) {
  struct Case {
    float left;
    bool preference;
    size_t messages;
  };
  const Case cases[] = {{560, true, 1}, {560, false, 0}, {515, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left);
    TearDown();
    SetUp();
    document_->captureSettings.errorCroche = c.preference;
    AddGlyph(0, 2, 74, {c.left, 110, c.left + 8, 130});
    Run(0, 2);
    EXPECT_FALSE(Glyph(0, 2, 0)->used);
    EXPECT_EQ(MessageTexts().size(), c.messages);
    ASSERT_EQ(errors_.size(), c.messages);
    if (c.messages == 0) continue;
    EXPECT_EQ(MessageTexts()[0], "flag alone");
    EXPECT_EQ(errors_[0], "pdfmodifier: Impossible d'appliquer la croche Bar # 3 StaffLigne # 1 modifier #" +
                              std::to_string(Glyph(0, 2, 0)->pdfIndex));
  }
}

TEST_F(BarModifiers, WhatThePassLeavesAndWhatGoesToText) {
  struct Case {
    const char* what;
    int32_t code;
    bool used;
  };
  const Case cases[] = {
      {"sharp: the accidentals' pass decides it", 35, false},
      {"closing parenthesis no note takes", 41, false},
      {"digit of no clef and no time signature", '7', true},
      {"small 8 of no clef", 165, true},
      {"any other glyph", 999, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    AddGlyph(0, 2, c.code, {560, 110, 568, 120});
    Run(0, 2);
    EXPECT_EQ(Glyph(0, 2, 0)->used, c.used);
  }
}

TEST_F(BarModifiers, ThePagePassStartsAfreshOnEveryStaff) {
  AddDocumentMessage(document_, 1, 0, 10, 10, "old mark");
  AddDocumentMessage(document_, 3, 0, 10, 10, "symbol without bar");
  AddDocumentMessage(document_, 1, 1, 10, 10, "other page");
  RecSymbol* upper = AddNote(0, 1, 350, 120);
  RecSymbol* lower = AddNote(1, 3, 750, 220);
  AddGlyph(0, 1, kAccentCode, {350, 95, 360, 102});
  AddGlyph(1, 3, kAccentCode, {750, 195, 760, 202});
  ApplyModifiersPass(document_, page_());
  EXPECT_NE(page_()->words, nullptr);
  EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"symbol without bar", "other page"}));
  EXPECT_EQ(EffectKinds(upper), std::vector<int32_t>{ARTICULATION_MARCATO});
  EXPECT_EQ(EffectKinds(lower), std::vector<int32_t>{ARTICULATION_MARCATO});
}

// An accidental printed over a turn or a trill above the staff is the
// ornament's (Mozart's "An Chloe", Finale: a natural and a sharp over
// turns); without the ornament it stays an accidental mark that alters the
// note, and one standing before the note in the staff stays the note's.
// LilyPond prints the accidental of a turn's lower note under the note,
// below the staff, in the turn's column ("An Chloe": a natural and a sharp
// that made B flat a B and G a G sharp).
TEST_F(BarModifiers, AnAccidentalOverAnOrnamentGlyphIsTheOrnaments) {
  constexpr int32_t kTurnCode = 84, kTrillCode = 96, kNatural = 110, kSharp = 35, kNone = -1;
  struct Case {
    const char* what;
    int32_t ornament;  // glyph code, 0 none
    int32_t code;
    FloatRect accidental;
    int32_t noteAccidental, ornamentAccidental;
    bool mark;
  };
  const Case cases[] = {
      {"natural under a turn", kTurnCode, kNatural, {352, 72, 358, 90}, kNone, 0, false},
      {"sharp under a trill", kTrillCode, kSharp, {351, 72, 358, 90}, kNone, 1, false},
      {"natural alone above the staff", 0, kNatural, {352, 72, 358, 90}, 0, kNone, true},
      {"sharp before the note, a turn above", kTurnCode, kSharp, {338, 110, 346, 130}, 1, kNone, false},
      {"natural below the staff, a turn above", kTurnCode, kNatural, {352, 150, 358, 168}, kNone, 0, false},
      {"natural alone below the staff", 0, kNatural, {352, 150, 358, 168}, 0, kNone, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    AddNote(0, 1, 350, 120, -1);
    if (c.ornament) AddGlyph(0, 1, c.ornament, {346, 60, 362, 69});
    AddGlyph(0, 1, c.code, c.accidental);
    ApplyStaffModifiers(page_(), document_, staff(0));
    RecSymbol* note = Symbol(0, 1, 0);
    EXPECT_EQ(note->accidental, c.noteAccidental);
    const int32_t ornamentKind = c.ornament ? CvtGlyphCodeToEffectKind(c.ornament) : 0;
    const EffectRecord* ornament = c.ornament ? FindEffect(note, ornamentKind) : nullptr;
    if (c.ornament) {
      ASSERT_NE(ornament, nullptr);
      EXPECT_EQ(ornament->ornamentAccidental, c.ornamentAccidental);
    }
    EXPECT_EQ(HasEffect(note, ACCIDENTAL_MARK_NATURAL) || HasEffect(note, ACCIDENTAL_MARK_SHARP), c.mark);
    for (long g = 0; g < CountGlyphs(bar(0, 1)->characters); ++g) EXPECT_TRUE(Glyph(0, 1, g)->used);
  }
}

}  // namespace bar_modifiers_test

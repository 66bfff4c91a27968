// Key signatures: which accidentals before a bar's first note, rest or time
// signature form its key, which are left to the notes, and the key change
// written after a bar's last note.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognition/accidentals/accidentals.h"
#include "recognition/parts/part_assembly.h"
#include "recognition/parts/part_table.h"
#include "recognition/records/clef_pitch.h"
#include "tests/recognition/modifier_bar.h"

namespace key_signatures_test {

constexpr int32_t kSharp = 35, kFlat = 98, kNatural = 110, kParenthesisedSharp = 308, kQuarterToneSharp = 304;

// Positions count staff steps and fall as the pitch rises. In the cases under clef kind 1, a flat
// at -4 is B and one at -7 is the E a fourth above it.
struct Written {
  int32_t code;
  float x;
  int position;
};
struct Head {
  float x;
  int position;
};

struct KeyCase {
  const char* name;
  long barIndex;
  bool keyChanges;
  std::vector<Written> glyphs;
  float timeSignatureLeft;  // 0: none
  std::vector<Head> notes;
  // Only sharps is tested for -1. When it is -1 the test expects no key and doesn't look at flats
  // or naturals, so their values there are fillers.
  int sharps, flats, naturals;  // of keyAtStart; -1: no key
  int endSharps;                // of keyAtEnd; -1: no key
  // One entry per note, in the order of notes. A shorter list would be read past its end. The
  // cases use 1 for a sharp, 0 for a natural, 3 for a flat and -1 for a note that takes no
  // accidental.
  std::vector<int32_t> accidentals;  // of the notes afterwards
};

// GoogleTest finds this overload through the namespace of KeyCase, so it must stay in the same
// namespace. Without it a failing case would be shown as raw bytes.
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class KeySignatures : public ModifierBar, public testing::WithParamInterface<KeyCase> {};
using KeySignatureRules = ModifierBar;

TEST_P(KeySignatures, KeyAndNotesTakeTheirAccidentals) {
  const KeyCase& c = GetParam();
  document_->options.keyChanges = c.keyChanges;
  // The clef ends at 125, left of the first accidental at 130. Bars after the first get none.
  if (c.barIndex == 0) AddStaffSymbol(kSymbolClef, 105, 125);
  for (const Written& g : c.glyphs) AddAccidental(g.code, g.x, g.position, c.barIndex);
  if (c.timeSignatureLeft > 0) AddStaffSymbol(kSymbolTimeSignature, c.timeSignatureLeft, c.timeSignatureLeft + 12, c.barIndex);
  std::vector<long> notes;
  // The returned symbol indexes are kept because the accidentals are checked on these same notes
  // once the bar has been processed.
  for (const Head& h : c.notes) notes.push_back(AddNote(h.x, h.position, c.barIndex));

  // This one call has to settle the key at the start, the key at the end and the notes' own
  // accidentals, so an accidental claimed by the wrong one shows up in two of the checks below.
  ApplyBarAccidentals(document_, page_(), bar(c.barIndex));

  const KeyRecord& key = bar(c.barIndex)->keyAtStart;
  if (c.sharps < 0) {
    EXPECT_EQ(key.keyPresent, 0);
  } else {
    EXPECT_EQ(key.keyPresent, 1);
    EXPECT_EQ(key.keySharps, c.sharps);
    EXPECT_EQ(key.keyFlats, c.flats);
    EXPECT_EQ(key.keyNaturals, c.naturals);
  }
  const KeyRecord& end = bar(c.barIndex)->keyAtEnd;
  EXPECT_EQ(end.keyPresent, c.endSharps >= 0 ? 1 : 0);
  if (c.endSharps >= 0) { EXPECT_EQ(end.keySharps, c.endSharps); }
  for (size_t n = 0; n < notes.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(symbol(notes[n], c.barIndex).accidental, c.accidentals[n]);
  }
  // Every accidental glyph is consumed; other glyphs are left alone.
  for (long m = 0; m < CountGlyphs(bar(c.barIndex)->characters); ++m)
    EXPECT_EQ(glyph(m, c.barIndex).used, IsAccidentalCode(glyph(m, c.barIndex).glyphCode) ? 1 : 0);
}

// The cases work in pairs. A natural at 148 on the note's own position belongs to the key
// (naturals 1, note -1) when a time signature stands at 160, but to the note (naturals 0, note 0)
// without it. In the later bar the sharp at 520 forms a key only with key changes allowed, while
// the one at 620, after the note at 560, is the closing key either way. Two sharps one unit apart
// count as one.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeySignatures,
    testing::Values(
        KeyCase{"three flats then a natural and a sharp before a chord", 0, false,
                {{kFlat, 130, -4}, {kFlat, 139, -7}, {kFlat, 148, -3}, {kNatural, 165, -2}, {kSharp, 174, 0}}, 0,
                {{186, -2}, {186, 0}}, 0, 3, 0, -1, {0, 1}},
        KeyCase{"a lone natural", 0, false, {{kNatural, 170, -2}}, 0, {{186, -2}}, -1, 0, 0, -1, {0}},
        KeyCase{"sharp, sharp, flat", 0, false, {{kSharp, 130, -8}, {kSharp, 139, -5}, {kFlat, 160, -3}}, 0,
                {{186, -3}}, 2, 0, 0, -1, {3}},
        KeyCase{"a time signature after the accidentals", 0, false,
                {{kSharp, 130, -8}, {kSharp, 139, -5}, {kNatural, 148, -3}}, 160, {{186, -3}}, 2, 0, 1, -1, {-1}},
        KeyCase{"the same without the time signature", 0, false,
                {{kSharp, 130, -8}, {kSharp, 139, -5}, {kNatural, 148, -3}}, 0, {{186, -3}}, 2, 0, 0, -1, {0}},
        KeyCase{"an accidental right before the first note", 0, false,
                {{kSharp, 130, -8}, {kSharp, 139, -5}, {kSharp, 176, -1}}, 0, {{186, -1}}, 2, 0, 0, -1, {1}},
        KeyCase{"two glyphs drawn at one place", 0, false, {{kSharp, 130, -8}, {kSharp, 131, -8}}, 0, {{300, 0}}, 1,
                0, 0, -1, {-1}},
        KeyCase{"a later bar without key changes", 1, false, {{kSharp, 520, -8}, {kSharp, 620, -8}}, 0, {{560, 0}},
                -1, 0, 0, 1, {-1}},
        KeyCase{"a later bar with key changes", 1, true, {{kSharp, 520, -8}, {kSharp, 620, -8}}, 0, {{560, 0}}, 1, 0,
                0, 1, {-1}},
        KeyCase{"a quarter-tone sharp before a note", 0, false, {{kQuarterToneSharp, 176, -1}}, 0, {{186, -1}}, -1,
                0, 0, -1, {-1}}));

// The second flat stands at 139 and the key ends 8 units further right, at 147. The bar's content
// has to start at that same place.
TEST_F(KeySignatureRules, TheKeyEndsWhereTheBarsMusicStarts) {
  AddStaffSymbol(kSymbolClef, 105, 125);
  AddAccidental(kFlat, 130, -4);
  AddAccidental(kFlat, 139, -7);
  AddNote(186, -2);
  ApplyBarAccidentals(document_, page_(), bar());
  EXPECT_FLOAT_EQ(bar()->keyAtStart.keyRight, 147);
  EXPECT_FLOAT_EQ(bar()->contentLeft, 147);
}

TEST_F(KeySignatureRules, AParenthesisedSharpInAKeyIsReportedAndNotCounted) {
  AddAccidental(kParenthesisedSharp, 130, -8);
  AddAccidental(kSharp, 139, -5);
  AddNote(300, 0);
  // Key detection is called alone here, so the used mark on the parenthesised glyph can't come
  // from the step that gives notes their accidentals.
  DetectKeySignature(document_, bar());
  EXPECT_TRUE(Logged("E Illegal accidental on key"));
  EXPECT_EQ(bar()->keyAtStart.keyPresent, 1);
  EXPECT_EQ(bar()->keyAtStart.keySharps, 1);
  EXPECT_EQ(glyph(0).used, 1);
}

TEST_F(KeySignatureRules, AParenthesisEndsTheKey) {
  AddAccidental(kSharp, 130, -8);
  // The parenthesis spans 137 to 140, between the sharps at 130 and 142. The second sharp is glyph
  // 2, and it must stay unused so that it is still free for a note.
  AddGlyph(40, {137, 105, 140, 135}, 137, 135);
  AddAccidental(kSharp, 142, -5);
  AddNote(300, 0);
  DetectKeySignature(document_, bar());
  EXPECT_EQ(bar()->keyAtStart.keySharps, 1);
  EXPECT_EQ(glyph(2).used, 0);
}

// Ambitus notes stand before the clef: the key after the clef is found
// once they are gone.
TEST_F(KeySignatureRules, TheKeyAfterAnAmbitusIsReadAgain) {
  // This note stands left of the clef, so at first the bar's music seems to start at 110 and the
  // sharps at 160 and 169 come too late for a key.
  AddNote(110, -8);
  AddStaffSymbol(kSymbolClef, 130, 150);
  AddNote(200, 0);
  AddAccidental(kSharp, 160, -8);
  AddAccidental(kSharp, 169, -5);
  const long partIndex = AddPartRecord(document_);
  ASSERT_GE(partIndex, 0);
  // DetectAmbitus is given only the document, so the bar is copied into a part, and the checks
  // read that copy instead of the page's bar.
  ASSERT_TRUE(CopyBars(1, StaffAt(page_()->staves, 0)->bars, &PartAt(document_->parts, partIndex)->bars, 0));
  RecBar* first = BarAt(PartAt(document_->parts, partIndex)->bars, 0);

  // Before the ambitus goes, the sharps stand among notes: no key.
  ApplyBarAccidentals(document_, page_(), first);
  EXPECT_EQ(first->keyAtStart.keyPresent, 0);
  EXPECT_EQ(GlyphAt(first->characters, 0)->used, 1);

  // The first pass has already marked the sharps as used, yet both must count now. A new reading
  // of the key that skipped used glyphs would find none.
  DetectAmbitus(document_);
  // The bar is looked up again, so that the checks don't rely on a pointer taken before the call.
  first = BarAt(PartAt(document_->parts, partIndex)->bars, 0);
  EXPECT_EQ(SymbolAt(first->symbols, 0)->kind, kSymbolUnidentified);
  EXPECT_EQ(first->keyAtStart.keyPresent, 1);
  EXPECT_EQ(first->keyAtStart.keySharps, 2);
  // The second sharp stands at 169, and 8 units more give 177.
  EXPECT_FLOAT_EQ(first->contentLeft, 177);

  // Read again, the key is counted anew, not added to.
  RedetectKeySignature(first, document_);
  EXPECT_EQ(first->keyAtStart.keySharps, 2);
}

TEST_F(KeySignatureRules, NoKeyInALaterBarUnlessKeyChangesAreAllowed) {
  AddAccidental(kSharp, 520, -8, 1);
  AddNote(600, 0, 1);
  // The same bar is asked twice with only the option changed. The refusal must therefore leave
  // nothing behind that keeps the second call from counting the sharp.
  DetectKeySignature(document_, bar(1));
  EXPECT_EQ(bar(1)->keyAtStart.keyPresent, 0);
  document_->options.keyChanges = 1;
  DetectKeySignature(document_, bar(1));
  EXPECT_EQ(bar(1)->keyAtStart.keySharps, 1);
}

// Which steps a signature alters: its accidentals' places under the clef
// when they leave the usual order, else the counts.
struct StepsCase {
  const char* name;
  int32_t clefKind;
  std::vector<Written> glyphs;
  const char* alters;  // C to B: '#', 'b' or '.'
  // True when the key record must hold its own list of steps (keyStepCount above 0). False means
  // the counts alone give the steps: three sharps are F, C and G.
  bool keptAsPrinted;
};

void PrintTo(const StepsCase& c, std::ostream* out) { *out << c.name; }

class KeySteps : public ModifierBar, public testing::WithParamInterface<StepsCase> {};

TEST_P(KeySteps, TheKeyAltersThePrintedSteps) {
  const StepsCase& c = GetParam();
  const long clef = AddStaffSymbol(kSymbolClef, 105, 125);
  // AddStaffSymbol isn't told the clef's kind, so it is set on the symbol before the key is read.
  symbol(clef).clef.clefKind = c.clefKind;
  for (const Written& g : c.glyphs) {
    // A flat's box: its stem well above the step, its bowl just below.
    const float y = PositionOnStaff(0, g.position);
    // The middle of this box lies 0.625 of kSpacing above the step, so a flat's step can't be
    // taken from the middle of its box as it stands.
    if (g.code == kFlat)
      AddGlyph(kFlat, {g.x, y - 1.75f * kSpacing, g.x + 8, y + 0.5f * kSpacing}, g.x, y - kSpacing);
    else
      AddAccidental(g.code, g.x, g.position);
  }
  AddNote(250, 0);

  ApplyBarAccidentals(document_, page_(), bar());

  const KeyRecord& key = bar()->keyAtStart;
  EXPECT_EQ(key.keyStepCount > 0, c.keptAsPrinted);
  int16_t state[kKeyStateSize];
  InitKeyState(key, state);
  std::string alters;
  // The sign of an entry gives the direction: above 0 is sharp, below 0 is flat. Three sharps on
  // F, C and G read "#..##..", as the string runs from C to B.
  for (int step = 0; step < 7; ++step) alters += state[step] > 0 ? '#' : state[step] < 0 ? 'b' : '.';
  EXPECT_EQ(alters, c.alters);
  // Every octave alike.
  for (int step = 0; step < 7; ++step) EXPECT_EQ(state[7 * 5 + step], state[step]);
}

// The same glyphs mean other steps under another clef: -8, -5 and -3 are F, C and A under kind 1,
// but A, E and C under kind 2. Signatures shifted as a whole by one step (-9, -6, -10) still count
// as F, C and G. Sharps at -8 and -1 are both F, an octave apart, so the count of two wins and
// gives F and C.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeySteps,
    testing::Values(
        StepsCase{"F, C and G sharp", 1, {{kSharp, 130, -8}, {kSharp, 139, -5}, {kSharp, 148, -9}}, "#..##..",
                  false},
        StepsCase{"F, C and A sharp", 1, {{kSharp, 130, -8}, {kSharp, 139, -5}, {kSharp, 148, -3}}, "#..#.#.",
                  true},
        StepsCase{"B, E and A flat", 1, {{kFlat, 130, -4}, {kFlat, 139, -7}, {kFlat, 148, -3}}, "..b..bb", false},
        StepsCase{"B and D flat", 1, {{kFlat, 130, -4}, {kFlat, 139, -6}}, ".b....b", true},
        StepsCase{"F, C and G sharp under an F clef", 2, {{kSharp, 130, -6}, {kSharp, 139, -3}, {kSharp, 148, -7}},
                  "#..##..", false},
        StepsCase{"F, C and A sharp under an F clef", 2, {{kSharp, 130, -6}, {kSharp, 139, -3}, {kSharp, 148, -8}},
                  "#..#.#.", true},
        StepsCase{"the treble's F, C and A sharp under an F clef", 2,
                  {{kSharp, 130, -8}, {kSharp, 139, -5}, {kSharp, 148, -3}}, "#.#..#.", true},
        StepsCase{"F, C and G sharp each read a step high", 1,
                  {{kSharp, 130, -9}, {kSharp, 139, -6}, {kSharp, 148, -10}}, "#..##..", false},
        StepsCase{"one step printed twice", 1, {{kSharp, 130, -8}, {kSharp, 139, -1}}, "#..#...", false}));

TEST_F(KeySignatureRules, AKeyReadAgainForgetsItsPrintedSteps) {
  AddStaffSymbol(kSymbolClef, 105, 125);
  AddAccidental(kSharp, 130, -8);
  AddAccidental(kSharp, 139, -3);
  AddNote(250, 0);
  DetectKeySignature(document_, bar());
  // F and A sharp skip C, so the steps are kept as printed. This is asserted first, because
  // otherwise the zero at the end would prove nothing.
  ASSERT_EQ(bar()->keyAtStart.keyStepCount, 2);
  // Without its glyphs the signature is gone, steps and all.
  for (long m = 0; m < CountGlyphs(bar()->characters); ++m) GlyphAt(bar()->characters, m)->glyphCode = 46;
  // Resetting the counts alone isn't enough: two leftover steps would still describe a signature
  // whose glyphs are gone.
  RedetectKeySignature(bar(), document_);
  EXPECT_EQ(bar()->keyAtStart.keySharps, 0);
  EXPECT_EQ(bar()->keyAtStart.keyStepCount, 0);
}

}  // namespace key_signatures_test

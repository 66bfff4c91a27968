// Note durations from the notated values, the provisional onsets of a bar
// and the alterations the running key and accidentals give its notes.
#include <gtest/gtest.h>

#include "recognition/records/clef_pitch.h"
#include "tests/recognition/rhythm_bars.h"

namespace note_durations_test {

struct DurationCase {
  const char* name;
  Sym symbol;
  int32_t compatible;
  int32_t real;
};

TEST(NoteDurations, ComeFromValueTupletAndDots) {
  const DurationCase cases[] = {
      {"quarter", Note(0), 40320, 40320},
      {"dotted quarter", Note(0).dots(1), 60480, 60480},
      {"double-dotted quarter", Note(0).dots(2), 70560, 70560},
      {"triplet quarter", Note(0).tuplet(3, 2), 26880, 26880},
      {"dotted triplet eighth", Note(0, 20160).tuplet(3, 2).dots(1), 20160, 20160},
      {"grace", Note(0, 20160).grace(), 0, 0},
      {"rest", Rest(0, 80640), 80640, 80640},
      // A ratio out of a PDF: the product still fits, so it is kept.
      {"tuplet 3:32767", Note(0).tuplet(3, 32767), 440388480, 440388480},
      // A product that cannot fit keeps the displayed value.
      {"breve tuplet 1:32767", Note(0, 322560).tuplet(1, 32767), 322560, 322560},
  };
  for (const DurationCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecSymbol s = c.symbol.s;
    s.realDuration = 0;
    ComputeDurations(&s);
    EXPECT_EQ(s.compatibleDuration, c.compatible);
    EXPECT_EQ(s.realDuration, c.real);
  }
}

TEST(NoteDurations, KeepAScalingAppliedBefore) {
  RecSymbol s = Note(0).s;
  s.compatibleDuration = 40320;
  s.realDuration = 20160;  // stretched to half by an earlier correction
  s.dots = 1;
  ComputeDurations(&s);
  EXPECT_EQ(s.compatibleDuration, 60480);
  EXPECT_EQ(s.realDuration, 30240);
}

TEST(ProvisionalOnsets, NotesThreeUnitsApartShareAnOnsetFourDoNot) {
  RhythmDocument d;
  const long p = d.AddPart();
  d.AddBar(p, {Note(10).stem(1, false), Note(13).stem(2, true), Note(50).stem(3, false), Note(54).stem(4, false)});
  ComputeProvisionalTimes(d.bar(p, 0), true);
  EXPECT_EQ(d.at(p, 0, 0).TimeInBar, 0);
  EXPECT_EQ(d.at(p, 0, 1).TimeInBar, 0);
  EXPECT_EQ(d.at(p, 0, 2).TimeInBar, 40320);
  EXPECT_EQ(d.at(p, 0, 3).TimeInBar, 80640);
}

TEST(ProvisionalOnsets, AShorterNoteAtTheSameOnsetSetsTheStep) {
  RhythmDocument d;
  const long p = d.AddPart();
  d.AddBar(p, {Note(10, 80640), Note(11, 20160), Note(40)});
  ComputeProvisionalTimes(d.bar(p, 0), true);
  EXPECT_EQ(d.at(p, 0, 2).TimeInBar, 20160);
}

TEST(ProvisionalOnsets, ALoneWholeRestIsAtZeroAndAdvancesNothing) {
  RhythmDocument d;
  const long p = d.AddPart(2);
  d.AddBar(p, {Note(10).staff(0), Rest(15, kWholeTicks).staff(1), Note(60).staff(0)});
  PrepareRhythmSymbols(d.document());
  EXPECT_EQ(d.at(p, 0, 1).TimeInBar, 0);
  EXPECT_EQ(d.at(p, 0, 1).measureRestKind, 3);
  EXPECT_EQ(d.at(p, 0, 2).TimeInBar, 40320);
  EXPECT_EQ(d.at(p, 0, 0).measureRestKind, 1);
}

TEST(ProvisionalOnsets, AWholeRestSharingItsStaffIsNoWholeBarRest) {
  RhythmDocument d;
  const long p = d.AddPart();
  d.AddBar(p, {Rest(15, kWholeTicks), Note(60)});
  PrepareRhythmSymbols(d.document());
  EXPECT_EQ(d.at(p, 0, 0).measureRestKind, 2);
}

TEST(ProvisionalOnsets, GraceNotesTakeTheOnsetOfTheNoteAfterThem) {
  RhythmDocument d;
  const long p = d.AddPart();
  d.AddBar(p, {Note(10), Note(40, 20160).grace(), Note(50), Note(90, 20160).grace()});
  ComputeProvisionalTimes(d.bar(p, 0), true);
  EXPECT_EQ(d.at(p, 0, 1).TimeInBar, 40320);
  EXPECT_EQ(d.at(p, 0, 2).TimeInBar, 40320);
  EXPECT_EQ(d.at(p, 0, 3).TimeInBar, 80640);  // trailing: after the last step
}

TEST(ProvisionalOnsets, ChordNotesFollowTheirStemsMaster) {
  RhythmDocument d;
  const long p = d.AddPart();
  Sym master = Note(20, 20160).stem(7, true);
  master.s.note.masterStem = 1;
  d.AddBar(p, {master, Note(22, kWholeTicks).glyph(119).stem(7, false)});
  ComputeProvisionalTimes(d.bar(p, 0), true);
  const RecSymbol& other = d.at(p, 0, 1);
  EXPECT_EQ(other.XBar, 20);
  EXPECT_EQ(other.note.stemDown, 1);
  // A whole-note head on a stem reads as a half note.
  EXPECT_EQ(other.glyphCode, 250);
  EXPECT_EQ(other.compatibleDuration, 80640);
}

// Alterations: the key's flat on B, an accidental written earlier in the
// bar, and notes whose position is unknown or far off the staff.
TEST(PitchState, KeyAndAccidentalsCarryThroughTheBar) {
  RhythmDocument d;
  const long p = d.AddPart();
  int32_t octave = 0, step = 0;
  GetClefBottomLine(nullptr, &octave, &step);
  // PosVerticale of the diatonic index e under the G clef.
  const auto position = [&](int32_t e) { return static_cast<int16_t>(step + 7 * octave - 14 - e); };
  int16_t state[kPitchStateSize] = {};
  int16_t reference[kPitchStateSize] = {};
  KeyRecord key{};
  key.keyPresent = 1;
  key.keyFlats = 1;
  InitKeyState(key, reference);
  int32_t flatIndex = -1;
  for (int32_t e = 0; e < kPitchStateSize && flatIndex < 0; ++e)
    if (reference[e] == -1) flatIndex = e;
  ASSERT_GE(flatIndex, 0);
  const int32_t other = flatIndex + 1;

  Sym keyNote = Note(10);
  keyNote.s.note.PosVerticale = position(flatIndex);
  Sym sharp = Note(20);
  sharp.s.note.PosVerticale = position(other);
  sharp.s.accidental = 1;
  sharp.s.accidentalShift = 1;
  Sym later = Note(30);
  later.s.note.PosVerticale = position(other);
  later.s.accidentalShift = 5;
  Sym unknown = Note(40);
  unknown.s.accidentalShift = 7;  // no position: left alone
  Sym below = Note(50);
  below.s.note.PosVerticale = position(flatIndex - 7 * 20);  // folded back by octaves
  Sym above = Note(60);
  above.s.note.PosVerticale = position(flatIndex + 7 * 20);
  RecBar* bar = d.AddBar(p, {keyNote, sharp, later, unknown, below, above});
  bar->keyAtStart = key;
  StaffClefs clefs{};
  ApplyPitchState(state, bar, &clefs);
  EXPECT_EQ(d.at(p, 0, 0).accidentalShift, -1);
  EXPECT_EQ(d.at(p, 0, 2).accidentalShift, 1);
  EXPECT_EQ(d.at(p, 0, 3).accidentalShift, 7);
  EXPECT_EQ(d.at(p, 0, 4).accidentalShift, reference[(flatIndex % 7)]);
  EXPECT_EQ(d.at(p, 0, 5).accidentalShift, reference[flatIndex + 7 * ((kPitchStateSize - 1 - flatIndex) / 7)]);
  // The written sharp lasts only for its bar.
  EXPECT_EQ(state[other], reference[other]);
}

}  // namespace note_durations_test

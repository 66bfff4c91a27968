// The accidental memory of a bar, pitch spelling, and staff positions back
// to MIDI pitches.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/model/score_model.h"
#include "tests/engine_model/marks_fixture.h"

namespace accidental_spelling_test {

// The memory and its options as the program starts.
struct SpellingFixture : MarksFixture {
  AccidentalMemory saved = gAccidentalMemory;
  SpellingFixture() {
    gAccidentalMemory.active = true;
    gAccidentalMemory.allOctaves = false;
    gAccidentalMemory.markWideAlterations = false;
  }
  ~SpellingFixture() { gAccidentalMemory = saved; }
};

KeySignature Preset(int index) {
  KeySignature k;
  GetPresetKey(index, 1, &k);
  return k;
}

struct SpellCase {
  const char* name;
  int preset;
  int pitch;
  uint8_t code;
  int position;
  uint8_t spelled;
  uint8_t shown;
};

TEST(Spelling, PitchesSpellAgainstTheKeyAndTheMemory) {
  const SpellCase cases[] = {
      {"F sharp in G major", 1, 66, 2, 38, 1, 2},
      {"C sharp in C major", 0, 61, 2, 35, 1, 1},
      {"D flat written", 0, 61, 3, 36, 3, 3},
      {"natural against the key", 1, 65, 0, 38, 0, 0},
      {"B flat in F major", 8, 70, 2, 41, 3, 2},
      {"E sharp written", 6, 65, 1, 37, 1, 2},  // F sharp major holds E sharp
      {"double sharp", 0, 62, 4, 35, 4, 4},
      {"cautionary", 1, 66, 2 | kCautionary, 38, 1, 1},
      {"A flat needs no key step", 0, 68, 2, 39, 1, 1},  // G sharp from the table
  };
  for (const SpellCase& c : cases) {
    SpellingFixture f;
    KeySignature key = Preset(c.preset);
    ResetAccidentalsToKey(&key);
    uint8_t code = c.code, shown = 99;
    int position = -1;
    SpellPitch(key.accidentals, c.pitch, &code, &shown, &position);
    EXPECT_EQ(position, c.position) << c.name;
    EXPECT_EQ(code, c.spelled) << c.name;
    EXPECT_EQ(shown, c.shown) << c.name;
  }
}

TEST(Spelling, TheMemoryHidesARepeatedAccidental) {
  SpellingFixture f;
  KeySignature c = Preset(0);
  ResetAccidentalsToKey(&c);
  uint8_t code = 2, shown;
  int position;
  SpellPitch(c.accidentals, 61, &code, &shown, &position);
  EXPECT_EQ(shown, 1);
  SetAccidentalAt(code, position);
  code = 2;
  SpellPitch(c.accidentals, 61, &code, &shown, &position);
  EXPECT_EQ(shown, 2);
  // Another octave still shows its sign, unless accidentals hold in all octaves.
  code = 2;
  SpellPitch(c.accidentals, 73, &code, &shown, &position);
  EXPECT_EQ(shown, 1);
  gAccidentalMemory.allOctaves = true;
  ResetAccidentalsToKey(&c);
  SetAccidentalAt(1, 35);
  code = 2;
  SpellPitch(c.accidentals, 73, &code, &shown, &position);
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(AccidentalAt(0), 1);
}

TEST(Spelling, WideAlterationsAreMarked) {
  SpellingFixture f;
  gAccidentalMemory.markWideAlterations = true;
  KeySignature c = Preset(0);
  ResetAccidentalsToKey(&c);
  SetAccidentalAt(kFlat, 36);  // D flat in force
  uint8_t code = kSharp, shown;
  int position;
  SpellPitch(c.accidentals, 63, &code, &shown, &position);  // D sharp
  EXPECT_EQ(position, 36);
  EXPECT_EQ(shown, kSharp | kWideAlteration);
}

TEST(Spelling, PositionsOutsideTheMemoryAreSpelledButNeverStored) {
  SpellingFixture f;
  KeySignature c = Preset(0);
  ResetAccidentalsToKey(&c);
  uint8_t before[kAccidentalPositions];
  std::memcpy(before, gAccidentalMemory.codes, sizeof before);
  for (int position : {-1, 78, 200, 100000}) SetAccidentalAt(kSharp, position);
  gAccidentalMemory.allOctaves = true;
  SetAccidentalAt(kSharp, 200);
  EXPECT_EQ(std::memcmp(before, gAccidentalMemory.codes, sizeof before), 0);
  EXPECT_EQ(AccidentalAt(200), -1);
  uint8_t out;
  EXPECT_EQ(ComputeNotePitch(nullptr, 200, -1, kNoAccidental, &c, &out), 127);
  EXPECT_EQ(ComputeNotePitch(nullptr, -200, -1, kNoAccidental, &c, &out), 0);
}

TEST(Spelling, AnInactiveMemoryIsNotWritten) {
  SpellingFixture f;
  KeySignature c = Preset(0), g = Preset(1);
  ResetAccidentalsToKey(&c);
  gAccidentalMemory.active = false;
  ResetAccidentalsToKey(&g);
  SetAccidentalAt(kFlat, 10);
  EXPECT_EQ(AccidentalAt(38), 0);
  EXPECT_EQ(AccidentalAt(10), 0);
}

TEST(NotePitch, PositionsWithCodesGiveClampedPitches) {
  const struct {
    int position, code, pitch;
    uint8_t outCode;
  } cases[] = {{0, kFlat, 0, kNoAccidental},   {77, kSharp, 127, kNoAccidental}, {35, kSharp, 61, kSharp},
               {38, kNoAccidental, 66, kSharp}, {38, kNatural, 65, kNatural},    {36, kDoubleFlat, 60, kDoubleFlat}};
  SpellingFixture f;
  KeySignature g = Preset(1);
  for (const auto& c : cases) {
    uint8_t out = 99;
    EXPECT_EQ(ComputeNotePitch(nullptr, c.position, -1, c.code, &g, &out), c.pitch) << c.position;
    EXPECT_EQ(out, c.outCode) << c.position;
  }
}

TEST(NotePitch, AnUnwrittenAccidentalFollowsEarlierNotesOfTheBar) {
  SpellingFixture f;
  f.Length(2);
  Portee staff = f.Staff();
  KeySignature c = Preset(0);
  SetPorteeChange(staff, 0, &c, nullptr, 7, 0, -1);
  PorteeObjet sharp = ModelFixture::Note(61, kTicksPerQuarter);  // C sharp
  ObjetAccidental(sharp) = kSharp;
  PorteeObjet quiet = ModelFixture::Note(63, kTicksPerQuarter);  // D sharp leaving the memory alone
  ObjetAccidental(quiet) = kSharp | kLeavesMemory;
  ASSERT_GE(AddObjet(staff, &sharp, 0), 0);
  ASSERT_GE(AddObjet(staff, &quiet, kTicksPerQuarter), 0);
  ASSERT_GE(AddObjet(staff, &sharp, 2 * kTicksPerQuarter), 0);
  ASSERT_GE(AddObjet(staff, &sharp, TICKS_PER_WHOLE), 0);  // the next bar starts afresh
  uint8_t out;
  EXPECT_EQ(ComputeNotePitch(staff, 35, 2 * kTicksPerQuarter, kNoAccidental, &c, &out), 61);
  EXPECT_EQ(out, kSharp);
  EXPECT_EQ(ComputeNotePitch(staff, 36, 2 * kTicksPerQuarter, kNoAccidental, &c, &out), 62);  // D stays natural
  EXPECT_EQ(ComputeNotePitch(staff, 35, TICKS_PER_WHOLE, kNoAccidental, &c, &out), 60);
  int position;
  uint8_t shown;
  ComputeNoteAccidental(2 * kTicksPerQuarter, 2, staff, &Objets(staff)[2], &position, &shown);
  EXPECT_EQ(position, 35);
  EXPECT_EQ(shown, kNoAccidental);
  int next = GetObjetAtTime(staff, TICKS_PER_WHOLE);  // after the rest that fills bar 0
  ASSERT_EQ(Objets(staff)[next].pitch, 61);
  ComputeNoteAccidental(TICKS_PER_WHOLE, next, staff, &Objets(staff)[next], &position, &shown);
  EXPECT_EQ(shown, kSharp);
}

TEST(NotePitch, JoinedStavesShareTheirAccidentals) {
  for (bool joined : {false, true}) {
    SpellingFixture f;
    f.Length(2);
    Portee upper = f.Staff();
    Portee lower = f.Staff();
    if (joined) {
      (*upper)->joinWithNext = 1;
      (*upper)->groupRole = 1;
      (*lower)->groupRole = 2;
    }
    PorteeObjet sharp = ModelFixture::Note(73, kTicksPerQuarter);  // C sharp, octave above
    ObjetAccidental(sharp) = kSharp;
    PorteeObjet plain = ModelFixture::Note(48, kTicksPerQuarter);
    ASSERT_GE(AddObjet(upper, &sharp, 0), 0);
    ASSERT_GE(AddObjet(lower, &plain, 0), 0);
    ASSERT_GE(AddObjet(lower, &plain, kTicksPerQuarter), 0);
    KeySignature c = Preset(0);
    uint8_t out;
    EXPECT_EQ(ComputeNotePitch(lower, 42, kTicksPerQuarter, kNoAccidental, &c, &out), joined ? 73 : 72);
    EXPECT_EQ(ComputeNotePitch(lower, 35, kTicksPerQuarter, kNoAccidental, &c, &out), 60);  // other octave
  }
}

TEST(NotePitch, StepOfAPitchClass) {
  SpellingFixture f;
  KeySignature flats = Preset(10);  // E flat major
  int step;
  uint8_t code;
  GetStepOfPitchClass(&step, &code, 70, &flats);
  EXPECT_EQ(step, 6);
  EXPECT_EQ(code, kFlat);
  GetStepOfPitchClass(&step, &code, -1, &flats);
  EXPECT_EQ(step, 0);
  EXPECT_EQ(code, kNoAccidental);
}

}  // namespace accidental_spelling_test

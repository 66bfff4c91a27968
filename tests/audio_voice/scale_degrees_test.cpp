// The scale degree of a note in its key, alone and as a staff's note in
// the key of its bar.
#include <gtest/gtest.h>

#include "audio/voice/sung_modulation.h"
#include "engine/model/accidental_spelling.h"
#include "engine/model/staff_objects.h"
#include "tests/engine_model/model_fixture.h"

namespace scale_degrees_test {

// Checks how a note splits into degree, alteration and octave, first with hand-made notes and keys
// given to ScaleDegreeOfPitch, then with notes on a fixture staff read through NoteScaleDegree.
// Degrees count from 0 at the tonic, and the octave number also changes at the tonic, not at C.
// Letters not listed for a key keep kind 0 from the cleared signature.
KeySignature Key(int tonicStep, int tonicAccidental, int32_t mode, std::initializer_list<std::pair<int, int>> letters) {
  KeySignature key{};
  key.tonicStep = static_cast<uint8_t>(tonicStep);
  key.tonicAccidental = static_cast<uint8_t>(tonicAccidental);
  key.mode = mode;
  for (const auto& [letter, kind] : letters) key.accidentals[letter] = static_cast<uint8_t>(kind);
  return key;
}

// Only pitch and written accidental are set; the pitch must fit in eight signed bits.
PorteeObjet NoteOf(int pitch, int accidentalKind) {
  PorteeObjet note{};
  note.pitch = static_cast<int8_t>(pitch);
  note.attributeA = static_cast<uint8_t>(accidentalKind);
  return note;
}

// Letters 0..6 = C..B; kinds 0 none, 1 sharp, 2 natural, 3 flat.
const KeySignature kCMajor = Key(0, 0, 1, {});
// Letters 3 and 0, F and C, carry the key's two sharps.
const KeySignature kDMajor = Key(1, 0, 1, {{3, 1}, {0, 1}});
const KeySignature kAMinor = Key(5, 0, 0, {});

TEST(ScaleDegrees, NotesFindTheirDegreeAlterationAndOctave) {
  struct Case {
    const char* what;
    const KeySignature* key;
    int pitch, kind;
    int degree, alteration, octave;
  };
  // Spelling decides the degree: 66 in C major is a raised F as kind 1 and a lowered G as kind 3.
  // The alteration is measured against the key, so F sharp in D major gives 0. There 61 lies below
  // the tonic 62 and still belongs to octave 4.
  const Case cases[] = {
      {"C major, E", &kCMajor, 64, 0, 2, 0, 5},
      {"C major, F sharp", &kCMajor, 66, 1, 3, +1, 5},
      {"C major, G flat", &kCMajor, 66, 3, 4, -1, 5},
      {"C major, middle C", &kCMajor, 60, 0, 0, 0, 5},
      {"C major, B below", &kCMajor, 59, 0, 6, 0, 4},
      {"C major, C double sharp", &kCMajor, 62, 4, 0, +2, 5},
      {"D major, F sharp as the key has it", &kDMajor, 66, 1, 2, 0, 5},
      {"D major, a natural sign takes the key's F sharp", &kDMajor, 66, 2, 2, 0, 5},
      {"D major, B flat", &kDMajor, 70, 3, 5, -1, 5},
      {"D major, the tonic's octave", &kDMajor, 61, 1, 6, 0, 4},
      {"A minor, G sharp", &kAMinor, 68, 1, 6, +1, 4},
  };
  for (const Case& c : cases) {
    const PorteeObjet note = NoteOf(c.pitch, c.kind);
    // No case expects these values, so a result left unwritten shows up.
    int degree = -1, alteration = -9, octave = -1;
    ASSERT_TRUE(ScaleDegreeOfPitch(&note, c.key, &degree, &alteration, &octave)) << c.what;
    EXPECT_EQ(degree, c.degree) << c.what;
    EXPECT_EQ(alteration, c.alteration) << c.what;
    EXPECT_EQ(octave, c.octave) << c.what;
  }
}

TEST(ScaleDegrees, MinorDegreesStartOnTheTonic) {
  // Semitones above C of A, B, C, D, E, F and G. The pitches drop from 71 to 60 on the way, so the
  // octave is not compared.
  const int classes[] = {9, 11, 0, 2, 4, 5, 7};
  for (int d = 0; d < 7; ++d) {
    const PorteeObjet note = NoteOf(60 + classes[d], 0);
    int degree = -1, alteration = -9, octave = -1;
    ASSERT_TRUE(ScaleDegreeOfPitch(&note, &kAMinor, &degree, &alteration, &octave));
    EXPECT_EQ(degree, d) << classes[d];
    EXPECT_EQ(alteration, 0);
  }
}

TEST(ScaleDegrees, NoteWithoutADegreeInItsSpelling) {
  int degree = 0, alteration = 0, octave = 0;
  // F sharp written without an accidental in D major is F sharp by the key,
  // but its spelling says F: it has no degree as written.
  const PorteeObjet plain = NoteOf(66, 0);
  EXPECT_FALSE(ScaleDegreeOfPitch(&plain, &kDMajor, &degree, &alteration, &octave));
  const PorteeObjet rest = NoteOf(kRestPitch, 2);
  EXPECT_FALSE(ScaleDegreeOfPitch(&rest, &kCMajor, &degree, &alteration, &octave));
}

TEST(ScaleDegrees, StaffNoteIsTriedAgainAsNatural) {
  ModelFixture model;
  model.Bars({{4, 4}, {4, 4}});
  Portee staff = model.Staff();
  SetKeyOfAllPortees(model.score, &kDMajor);
  PorteeObjet note = ModelFixture::Note(66, 40320);
  ObjetAccidental(note) = 0;
  // Insertion in time order makes the later indexes 0, 1 and 2; a negative result means the note
  // was not placed.
  ASSERT_GE(InsertObjetAtTime(staff, &note, 0), 0);
  PorteeObjet flat = ModelFixture::Note(70, 40320);
  ObjetAccidental(flat) = 3;
  ASSERT_GE(InsertObjetAtTime(staff, &flat, 40320), 0);
  PorteeObjet rest = ModelFixture::Note(kRestPitch, 40320);
  ASSERT_GE(InsertObjetAtTime(staff, &rest, 2 * 40320), 0);
  int degree = -1, alteration = -9, octave = -1;
  // The same pitch and missing accidental were refused by ScaleDegreeOfPitch in the test above;
  // here the key's F sharp is found as degree 2.
  ASSERT_TRUE(NoteScaleDegree(staff, 0, &degree, &alteration, &octave));
  EXPECT_EQ(degree, 2);
  EXPECT_EQ(alteration, 0);
  EXPECT_EQ(octave, 5);
  EXPECT_EQ(ObjetAccidental(Objets(staff)[0]), 0) << "the staff's note is untouched";
  ASSERT_TRUE(NoteScaleDegree(staff, 1, &degree, &alteration, &octave));
  EXPECT_EQ(degree, 5);
  EXPECT_EQ(alteration, -1);
  EXPECT_FALSE(NoteScaleDegree(staff, 2, &degree, &alteration, &octave)) << "a rest";
  // The staff was given three objects, so index 99 must be refused rather than read.
  EXPECT_FALSE(NoteScaleDegree(staff, 99, &degree, &alteration, &octave)) << "no such object";
}

}  // namespace scale_degrees_test

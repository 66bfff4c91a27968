// The accidental memory of a bar, pitch spelling, and staff positions back
// to MIDI pitches.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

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

// The memory is filled octave by octave and its last octave is cut short:
// each position takes its step's code and the options stored after the
// codes are left as they were.
TEST(Spelling, AResetGivesEveryPositionItsStepOfTheKey) {
  SpellingFixture f;
  KeySignature key = Preset(0);
  const uint8_t steps[7] = {kSharp, kFlat, kNatural, kDoubleSharp, kDoubleFlat, kNoAccidental, kSharp | kCautionary};
  std::memcpy(key.accidentals, steps, sizeof steps);
  for (bool allOctaves : {false, true}) {
    std::memset(gAccidentalMemory.codes, 0x55, sizeof gAccidentalMemory.codes);
    gAccidentalMemory.allOctaves = allOctaves;
    ResetAccidentalsToKey(&key);
    for (int p = 0; p < kAccidentalPositions; ++p) EXPECT_EQ(AccidentalAt(p), steps[p % 7]) << p;
    EXPECT_TRUE(gAccidentalMemory.active);
    EXPECT_EQ(gAccidentalMemory.allOctaves, allOctaves);
    EXPECT_FALSE(gAccidentalMemory.markWideAlterations);
  }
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

// A chord read member by member as the MusicXML import reads it: each new
// member goes in after the others with a stand-in pitch, takes its pitch,
// and is spelled against the bar up to it; the member before it is put in
// its place when the next one comes (or, while the sort waits, when the
// chord ends). A quarter before the chord and one
// after it share the bar.
struct ChordMember {
  int pitch;
  uint8_t accidental;
  int quarters;
};

// The signs shown for the notes read, in reading order, and the staff's
// pitches, accidental bytes and chord links at the end.
struct ReadChord {
  std::vector<uint8_t> shown;
  std::vector<int> pitches;
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> flags;
  bool operator==(const ReadChord& o) const {
    return shown == o.shown && pitches == o.pitches && bytes == o.bytes && flags == o.flags;
  }
};

// How the reader goes: the bar replayed for each note, the replay carried
// from note to note, or that and the chord's sort waiting for its end.
enum class Reading { kReplayed, kCarried, kSortWaiting };

ReadChord ReadAsImported(const std::vector<ChordMember>& chord, Reading reading, bool allOctaves, bool noteAfter = true) {
  SpellingFixture f;
  gAccidentalMemory.allOctaves = allOctaves;
  f.Length(2);
  Portee staff = f.Staff();
  KeySignature d = Preset(2);  // D major: F and C sharp
  SetPorteeChange(staff, 0, &d, nullptr, 7, 0, -1);
  KeepBarReplay(reading != Reading::kReplayed);
  WaitChordSorts(reading == Reading::kSortWaiting);
  ReadChord out;
  auto read = [&](int pitch, uint8_t accidental, int quarters, int32_t tick) {
    PorteeObjet o = ModelFixture::Note(1, quarters * kTicksPerQuarter);
    ObjetAccidental(o) = accidental;
    const int i = reading == Reading::kSortWaiting ? InsertChordMemberAtTime(staff, &o, tick)
                                                   : InsertObjetAtTime(staff, &o, tick);
    if (i < 0) return;
    Objets(staff)[i].pitch = static_cast<int8_t>(pitch);
    Objets(staff)[i].savedPitch = static_cast<int8_t>(pitch);
    int position;
    uint8_t shown;
    ComputeNoteAccidental(GetObjetTime(staff, i), i, staff, &Objets(staff)[i], &position, &shown);
    out.shown.push_back(shown);
  };
  read(65, kNatural, 1, 0);  // F natural before the chord
  for (const ChordMember& m : chord) read(m.pitch, m.accidental, m.quarters, kTicksPerQuarter);
  if (noteAfter) read(65, kNoAccidental, 1, 3 * kTicksPerQuarter);  // F after it: what the chord left in force
  WaitChordSorts(false);
  KeepBarReplay(false);
  for (int i = 0; i < (*staff)->objectCount; ++i) {
    if (Objets(staff)[i].pitch < 0) continue;
    out.pitches.push_back(Objets(staff)[i].pitch);
    out.bytes.push_back(ObjetAccidental(Objets(staff)[i]));
    out.flags.push_back(Objets(staff)[i].flags);
  }
  return out;
}

TEST(NotePitch, AChordReadMemberByMemberIsSpelledAsIfReplayedFromItsBar) {
  const ChordMember sharpF{66, kSharp, 1}, naturalF{65, kNatural, 1}, plainF{66, kNoAccidental, 1},
      flatB{58, kFlat, 1}, plainB{59, kNoAccidental, 1}, longNaturalF{65, kNatural, 2}, highF{78, kNatural, 1},
      quietSharpF{66, kSharp | kLeavesMemory, 1};
  const struct {
    const char* name;
    std::vector<ChordMember> chord;
  } cases[] = {
      {"one position written again and again", {sharpF, naturalF, sharpF, naturalF, plainF, naturalF, sharpF}},
      {"members of one pitch", {naturalF, naturalF, sharpF, sharpF, naturalF}},
      {"a longer member goes before the others", {sharpF, naturalF, longNaturalF, sharpF, plainF}},
      {"other steps and octaves", {flatB, highF, plainB, sharpF, flatB, naturalF, highF, plainF}},
      {"a member leaving the memory alone", {naturalF, quietSharpF, plainF, quietSharpF, plainF}},
      {"rising members", {flatB, plainB, naturalF, sharpF, highF}},
      {"a shorter member after longer ones", {longNaturalF, sharpF, naturalF, longNaturalF, plainF}},
      {"the lowest pitch of the staff", {{0, kNatural, 1}, sharpF, {1, kSharp, 1}, naturalF}},
  };
  for (const auto& c : cases) {
    for (bool allOctaves : {false, true}) {
      for (bool noteAfter : {true, false}) {
        SCOPED_TRACE(std::string(c.name) + (allOctaves ? ", all octaves" : "") + (noteAfter ? "" : ", chord last"));
        const ReadChord replayed = ReadAsImported(c.chord, Reading::kReplayed, allOctaves, noteAfter);
        ASSERT_EQ(replayed.shown.size(), c.chord.size() + (noteAfter ? 2 : 1));
        EXPECT_TRUE(ReadAsImported(c.chord, Reading::kCarried, allOctaves, noteAfter) == replayed);
        EXPECT_TRUE(ReadAsImported(c.chord, Reading::kSortWaiting, allOctaves, noteAfter) == replayed);
      }
    }
  }
  // What the first case shows: each F against the member placed last
  // before it (members go highest first, so natural Fs follow sharp ones);
  // the F after the chord against its last member read, which stays last.
  const ReadChord first = ReadAsImported(cases[0].chord, Reading::kSortWaiting, false);
  const std::vector<uint8_t> shown = {kNatural, kSharp,        kNatural, kSharp,  kNoAccidental,
                                      kSharp,   kNoAccidental, kSharp,   kNatural};
  EXPECT_EQ(first.shown, shown);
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

// G with a grace-note F sharp before it, then F written without an
// accidental: the mark's sharp holds for the rest of the bar.
struct GraceMarkFixture : SpellingFixture {
  Portee staff = nullptr;
  KeySignature c = Preset(0);
  GraceMarkFixture(bool after, bool suppressed) {
    Length(2);
    staff = Staff();
    SetPorteeChange(staff, 0, &c, nullptr, 7, 0, -1);
    PorteeObjet g = ModelFixture::Note(67, kTicksPerQuarter);
    PorteeObjet f = ModelFixture::Note(65, kTicksPerQuarter);
    EXPECT_GE(AddObjet(staff, &g, 0), 0);
    EXPECT_GE(AddObjet(staff, &f, kTicksPerQuarter), 0);
    EXPECT_GE(AddObjet(staff, &f, TICKS_PER_WHOLE), 0);
    EXPECT_TRUE(AddObjetMark(staff, 0, after ? 1 : 0, -1, kSharp));
    GetObjetParamEffet(staff, 0)->marksSuppressed = suppressed ? 1 : 0;
  }
  uint8_t ShownAt(int index) {
    int position = 0;
    uint8_t shown = 0;
    ComputeNoteAccidental(GetObjetTime(staff, index), index, staff, &Objets(staff)[index], &position, &shown);
    EXPECT_EQ(position, 38);
    return shown;
  }
};

TEST(GraceMarks, AMarksAccidentalHoldsForTheRestOfItsBar) {
  const struct {
    const char* what;
    bool after;
    bool suppressed;
    uint8_t shown;
  } cases[] = {
      {"before the note", false, false, kNatural},
      {"after the note", true, false, kNatural},
      {"marks switched off", false, true, kNoAccidental},
  };
  for (const auto& c : cases) {
    GraceMarkFixture f(c.after, c.suppressed);
    EXPECT_EQ(f.ShownAt(1), c.shown) << c.what;
    int next = GetObjetAtTime(f.staff, TICKS_PER_WHOLE);
    ASSERT_EQ(Objets(f.staff)[next].pitch, 65) << c.what;
    EXPECT_EQ(f.ShownAt(next), kNoAccidental) << c.what << ": the next bar starts afresh";
  }
}

TEST(GraceMarks, ModesReplayTheMarksBeforeAndAfter) {
  const struct {
    int mode;
    bool after;
    uint8_t memory;
  } cases[] = {
      {0, false, kNatural}, {1, false, kSharp}, {2, false, kSharp},
      {2, true, kNatural},  {3, true, kSharp},  {1, true, kNatural},
  };
  for (const auto& c : cases) {
    GraceMarkFixture f(c.after, false);
    ResetAccidentalsToKey(&f.c);
    ApplyObjetAccidental(&Objets(f.staff)[0], c.mode, f.staff, &f.c);
    EXPECT_EQ(AccidentalAt(38), c.memory) << c.mode << " " << c.after;
  }
}

TEST(GraceMarks, AMarkBelowPitchZeroWritesPositionZero) {
  GraceMarkFixture f(false, false);
  ParamEffet* r = GetObjetParamEffet(f.staff, 0);
  r->marks[0].pitchOffset = -100;
  r->marks[0].accidental = kFlat;
  ResetAccidentalsToKey(&f.c);
  ApplyMarkAccidentals(f.staff, &Objets(f.staff)[0], false, &f.c);
  EXPECT_EQ(AccidentalAt(0), kFlat);
}

}  // namespace accidental_spelling_test

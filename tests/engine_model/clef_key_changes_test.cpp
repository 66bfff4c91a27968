// Clef and key change records: lookup, setting with propagation, deleting
// bars, verse tables, and the key operations.
#include <gtest/gtest.h>

#include <vector>

#include "engine/model/score_model.h"
#include "tests/engine_model/marks_fixture.h"

namespace clef_key_changes_test {

// Returns the preset key for an index. The sharp keys follow C major at 0 by number of sharps, and
// 8 starts the flat keys, so 4 is E major and 10 is E flat major. Mode 1 is major and 0 minor with
// the same signature: preset 0 in mode 0 is A minor.
KeySignature Preset(int index, int mode = 1) {
  KeySignature k;
  GetPresetKey(index, mode, &k);
  return k;
}

std::vector<int> RecordBars(Portee staff) {
  std::vector<int> bars;
  for (int i = 0; i < PorteeChangeCount(staff); ++i) bars.push_back(PorteeChanges(staff)[i].bar);
  return bars;
}

// Reads the key in force at a bar and matches it back to a preset index. A result of 0 can be a
// stored C major or the default used where no record applies.
int PresetAt(Portee staff, int bar) {
  KeySignature k;
  GetKeyAt(staff, bar, &k);
  return FindPresetKey(&k);
}

TEST(ChangeLookup, StavesWithoutRecordsAndPercussionAnswerTheDefaults) {
  MarksFixture f;
  f.Length(4);
  Portee plain = f.Staff();
  Portee drums = f.Staff(kPorteePercussion);
  DisposePorteeChanges(plain);
  KeySignature a = Preset(3);
  // The A major has to be stored, or the C major read from the percussion staff below would prove
  // nothing: that lookup passes over an existing record, while the plain staff has none.
  ASSERT_GE(SetPorteeChange(drums, 0, &a, nullptr, 7, 0, -1), 0);
  for (Portee staff : {plain, drums}) {
    KeySignature key;
    ClefSpec clef;
    GetKeyAt(staff, 2, &key);
    GetClefAt(staff, 2, &clef);
    EXPECT_EQ(FindPresetKey(&key), 0);
    EXPECT_EQ(key.mode, 1);
    EXPECT_EQ(clef.kind, kClefG);
    EXPECT_EQ(clef.referencePitch, 64);
  }
  EXPECT_EQ(FindPorteeChange(plain, 3), -1);
}

TEST(ChangeLookup, NewStavesStartWithTheirClefAndTheKeyOfTheScore) {
  MarksFixture f;
  f.Length(6);
  Portee first = AddPortee(f.score, kPorteeNormal, kClefF);
  ASSERT_EQ(RecordBars(first), std::vector<int>{0});
  EXPECT_EQ(PorteeChanges(first)[0].shownFlags, 7);
  ClefSpec clef;
  GetClefAt(first, 3, &clef);
  EXPECT_EQ(clef.kind, kClefF);
  EXPECT_EQ(clef.referencePitch, 43);
  KeySignature e = Preset(4), b = Preset(5);
  ApplyChange(f.score, first, 0, &e, nullptr, 0, 7, 0);
  ApplyChange(f.score, first, 4, &b, nullptr, 0, kChangeKey, kChangeKey);
  // A later staff copies the changes of the first, with its own clef.
  Portee second = AddPortee(f.score, kPorteeNormal, kClefG);
  EXPECT_EQ(RecordBars(second), (std::vector<int>{0, 4}));
  EXPECT_EQ(PresetAt(second, 2), 4);
  EXPECT_EQ(PresetAt(second, 5), 5);
  // Bar 5 is read through the copied record at 4, so the staff's own G clef has to stand there
  // too, not just in the record at bar 0.
  GetClefAt(second, 5, &clef);
  EXPECT_EQ(clef.kind, kClefG);
  EXPECT_EQ(clef.referencePitch, 64);
  EXPECT_EQ((*second)->shown, 1);
}

TEST(ChangeLookup, BeforeTheFirstRecordThereIsNone) {
  MarksFixture f;
  f.Length(8);
  Portee staff = f.Staff();
  DisposePorteeChanges(staff);
  KeySignature d = Preset(2);
  SetPorteeChange(staff, 3, &d, nullptr, 2, 0, -1);
  // A null key takes over the one in force: this record names no key, yet bar 7 below still reads
  // D major, which was set at bar 3.
  SetPorteeChange(staff, 6, nullptr, nullptr, 1, 0, -1);
  SetPorteeChange(staff, 1, nullptr, nullptr, 1, 0, -1);  // inserted in bar order
  EXPECT_EQ(RecordBars(staff), (std::vector<int>{1, 3, 6}));
  EXPECT_EQ(FindPorteeChange(staff, 0), -1);
  EXPECT_EQ(PresetAt(staff, 0), 0);
  // Pairs of bar and expected record index. A bar between records answers the one before it, and
  // 7000, far past the end, the last. Bar 3 is asked again after that jump, so the answer must not
  // depend on the previous lookup.
  const std::pair<int, int> lookups[] = {{1, 0}, {2, 0}, {3, 1}, {5, 1}, {6, 2}, {7000, 2}, {3, 1}, {3, 1}};
  for (auto [bar, index] : lookups) EXPECT_EQ(FindPorteeChange(staff, bar), index) << bar;
  EXPECT_EQ(FindPorteeChangeExact(staff, 5), -1);
  EXPECT_EQ(PresetAt(staff, 7), 2);
}

struct PropagationCase {
  const char* name;
  int32_t flagsAt8;
  int presetAt8;
};

TEST(ApplyingChanges, ANewKeyReachesLaterRecordsUntilTheOldKeyStops) {
  const PropagationCase cases[] = {{"plain record at 8", 0, 2}, {"key shown at 8", kChangeKey, 0}};
  for (const PropagationCase& c : cases) {
    MarksFixture f;
    f.Length(12);
    Portee staff = f.Staff();
    KeySignature cMajor = Preset(0), dMajor = Preset(2);
    SetPorteeChange(staff, 0, &cMajor, nullptr, 7, 0, -1);
    SetPorteeChange(staff, 8, &cMajor, nullptr, c.flagsAt8, 0, -1);
    // Puts D major between the C major records at 0 and 8. Without flags the record at 8 merely
    // continues the old key, so it is rewritten and D major reaches bar 11. With the key flag it
    // is a change of its own, and C major returns at 8.
    ApplyChange(f.score, staff, 4, &dMajor, nullptr, 0, kChangeKey, kChangeKey);
    EXPECT_EQ(RecordBars(staff), (std::vector<int>{0, 4, 8})) << c.name;
    EXPECT_EQ(PresetAt(staff, 4), 2) << c.name;
    EXPECT_EQ(PresetAt(staff, 8), c.presetAt8) << c.name;
    EXPECT_EQ(PresetAt(staff, 11), c.presetAt8) << c.name;
    EXPECT_EQ(PresetAt(staff, 3), 0) << c.name;
  }
}

TEST(ApplyingChanges, AClefEqualToTheOneInForceChangesOnlyTheKey) {
  MarksFixture f;
  f.Length(8);
  Portee staff = f.Staff();
  ClefSpec bass{};
  bass.kind = kClefF;
  bass.referencePitch = 43;
  KeySignature cMajor = Preset(0), fMajor = Preset(8);
  ApplyChange(f.score, staff, 0, &cMajor, &bass, 0, 7, 0);
  // Repeats the bass clef already in force, but with the clef flag, which is what later stops the
  // treble clef set at bar 0.
  ApplyChange(f.score, staff, 2, nullptr, &bass, 0, kChangeClef, 0);
  ApplyChange(f.score, staff, 5, &fMajor, &bass, 0, kChangeKey, 0);
  ClefSpec clef;
  GetClefAt(staff, 6, &clef);
  EXPECT_EQ(clef.kind, kClefF);
  EXPECT_EQ(PresetAt(staff, 6), 8);
  EXPECT_EQ(GetChangeFlags(staff, 5), kChangeKey);
  EXPECT_EQ(GetChangeFlags(staff, 4), 0);
  // A new clef at 0 reaches the clef shown at bar 2, not beyond.
  ClefSpec treble;
  DefaultClef(&treble);
  ApplyChange(f.score, staff, 0, nullptr, &treble, 0, 7, 0);
  GetClefAt(staff, 1, &clef);
  EXPECT_EQ(clef.kind, kClefG);
  GetClefAt(staff, 6, &clef);
  EXPECT_EQ(clef.kind, kClefF);
  EXPECT_EQ(PresetAt(staff, 6), 8);
}

TEST(ApplyingChanges, DeletedBarsMoveRecordsBackAndMergeIntoRecordZero) {
  MarksFixture f;
  f.Length(12);
  Portee staff = f.Staff();
  KeySignature cMajor = Preset(0), dMajor = Preset(2), eFlat = Preset(10);
  SetPorteeChange(staff, 0, &cMajor, nullptr, 7, 0, -1);
  SetPorteeChange(staff, 2, &eFlat, nullptr, kChangeKey, 0, -1);
  SetPorteeChange(staff, 4, &dMajor, nullptr, kChangeKey, 0, -1);
  SetPorteeChange(staff, 9, &cMajor, nullptr, kChangeKey, 0, -1);
  // Removes bars 0 to 3. The E flat record at 2 goes with them, the D major at 4 lands on bar 0
  // and gives its key to record 0, and the record at 9 moves to 9 - 4 = 5.
  DeleteChangesInRange(staff, 0, 4);
  EXPECT_EQ(RecordBars(staff), (std::vector<int>{0, 5}));
  EXPECT_EQ(PresetAt(staff, 0), 2);
  EXPECT_EQ(PorteeChanges(staff)[0].shownFlags, 7);  // record 0 keeps its own flags
}

TEST(ApplyingChanges, RedundantRecordsAreMerged) {
  MarksFixture f;
  f.Length(8);
  Portee staff = f.Staff();
  KeySignature cMajor = Preset(0);
  SetPorteeChange(staff, 0, &cMajor, nullptr, 7, 0, -1);
  SetPorteeChange(staff, 3, &cMajor, nullptr, 0, 0, -1);
  SetPorteeChange(staff, 5, &cMajor, nullptr, kChangeClef, 0, -1);
  // The record at 3 repeats C major without flags, so it goes. The one at 5 repeats it too, but
  // its clef flag keeps it. The result tells whether anything was removed, hence false on the
  // second call.
  EXPECT_TRUE(MergeRedundantChanges(staff));
  EXPECT_EQ(RecordBars(staff), (std::vector<int>{0, 5}));
  EXPECT_FALSE(MergeRedundantChanges(staff));
}

TEST(ApplyingChanges, ScoreWideKeysClefsAndFlags) {
  MarksFixture f;
  f.Length(6);
  Portee melody = f.Staff();
  Portee tab = f.Staff(kPorteeTablature);
  Portee drums = f.Staff(kPorteePercussion);
  KeySignature a = Preset(3);
  SetKeyOfAllPortees(f.score, &a);
  EXPECT_EQ(PresetAt(melody, 5), 3);
  EXPECT_EQ(PresetAt(tab, 5), 3);
  EXPECT_EQ(PresetAt(drums, 5), 0);  // percussion reads the default key
  EXPECT_EQ(PorteeChanges(melody)[0].shownFlags, 7);

  KeySignature e = Preset(4);
  ApplyChangeToPortees(f.score, nullptr, 3, &e, 0);
  EXPECT_EQ(PresetAt(melody, 3), 4);
  EXPECT_EQ(PresetAt(tab, 4), 4);
  EXPECT_EQ(PorteeChangeCount(drums), 1);
  KeySignature byTime;
  // Five ticks into bar 3, as a bar here lasts 161280 ticks. The negative time further down lies
  // before the first bar and answers the default C major, not the A major of bar 0.
  GetKeyAtTime(melody, 3 * 161280 + 5, &byTime);
  EXPECT_EQ(FindPresetKey(&byTime), 4);
  GetKeyAtTime(melody, -1, &byTime);
  EXPECT_EQ(FindPresetKey(&byTime), 0);

  ClefSpec tenor{};
  tenor.kind = kClefC;
  tenor.line = 1;
  // The reference pitch is left at 0 here and worked out when the clef is applied. Bar 4 is read
  // through the record at 3, which already existed, so the clef set at 2 must have been passed on
  // to it.
  ApplyClefToPortee(f.score, melody, 2, &tenor);
  ClefSpec clef;
  GetClefAt(melody, 4, &clef);
  EXPECT_EQ(clef.kind, kClefC);
  EXPECT_EQ(clef.referencePitch, 50);
  EXPECT_EQ(PresetAt(melody, 2), 3);  // the key stays
  EXPECT_TRUE(IsClefShownAt(melody, 4));

  ApplyChangeFlagsToPortees(f.score, melody, 2, kChangeClef, kChangeClef);
  EXPECT_EQ(GetChangeFlags(melody, 2), kChangeClef);
  ApplyChangeDisplayFlagsToPortees(f.score, nullptr, 3, kChangeKey, kChangeKey);
  EXPECT_EQ(GetChangeDisplayFlags(melody, 3), kChangeKey);
  EXPECT_EQ(GetChangeDisplayFlags(drums, 3), kChangeKey);
  EXPECT_EQ(GetLastChangeBar(f.score), 3);

  PorteeChanges(melody)[1].attachment = 5;
  Handle copy = DuplicatePorteeChanges(melody);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(GetHandleSize(copy), PorteeChangeCount(melody) * static_cast<int>(sizeof(PorteeChange)));
  EXPECT_EQ(reinterpret_cast<PorteeChange*>(*copy)[1].attachment, -1);
  DisposeHandle(copy);
}

TEST(ApplyingChanges, ChangesKeepTheScoreLongEnough) {
  MarksFixture f;
  f.Length(2);
  Portee staff = f.Staff();
  KeySignature d = Preset(2);
  SetPorteeChange(staff, 0, nullptr, nullptr, 7, 0, -1);
  SetPorteeChange(staff, 9, &d, nullptr, kChangeKey, 0, -1);
  UpdateMesureCount(f.score, true);
  EXPECT_EQ((*f.score)->barsInUse, 10);
  DeletePorteeChange(staff, 0);  // record 0 is never deleted
  EXPECT_EQ(PorteeChangeCount(staff), 2);
}

TEST(Verses, PassesMapToVersesThroughTheRecordsTable) {
  MarksFixture f;
  f.Length(4);
  Portee staff = f.Staff();
  SetPorteeChange(staff, 0, nullptr, nullptr, 7, 0, -1);
  EXPECT_EQ(GetVerseForPass(staff, 1, 3), 3);  // 0, 1, 2 ... counts as not set
  // Edits the stored record directly. The table is indexed by pass: pass 1 is silent, pass 2 sings
  // verse 1 and pass 3 verse 3. Finding the pass for a verse reads the same table the other way.
  PorteeChange& r = PorteeChanges(staff)[0];
  r.verseOfPass[0] = 0;
  r.verseOfPass[1] = -1;
  r.verseOfPass[2] = 1;
  r.verseOfPass[3] = 3;
  EXPECT_EQ(GetVerseForPass(staff, 1, 2), 1);
  EXPECT_FALSE(IsPassSung(staff, 1, 1));
  EXPECT_EQ(GetPassForVerse(staff, 1, 1), 2);
  EXPECT_EQ(GetPassForVerse(staff, 1, 2), -1);  // verse 3 follows verse 1: 2 is never sung
  EXPECT_EQ(GetVerseForPass(staff, 1, 300), 300);
}

// The pitch is the MIDI number of the staff's bottom line. Raising a clef by one line lowers it
// two scale steps: the C clef's F at 53 becomes D at 50. An octave shifts it by 12, so the F clef
// goes from 43 to 31.
TEST(ClefPitch, ReferencePitchOfEachClef) {
  const struct {
    int32_t kind;
    int line, octave, pitch;
  } cases[] = {
      {kClefG, 0, 0, 64}, {kClefF, 0, 0, 43}, {kClefC, 0, 0, 53}, {kClefF, 0, -1, 31},
      {kClefC, 1, 0, 50}, {kClefG, 0, 1, 76}, {kClefC, -2, 0, 60}, {kClefF, 4, 0, 29},
  };
  for (const auto& c : cases) {
    ClefSpec clef{};
    clef.kind = c.kind;
    clef.line = static_cast<int8_t>(c.line);
    clef.octave = static_cast<int8_t>(c.octave);
    EXPECT_EQ(GetClefReferencePitch(&clef), c.pitch) << c.kind << " line " << c.line << " octave " << c.octave;
  }
}

// When a pitch has two spellings, the signature closest to the starting key wins. E major down 3
// gives C sharp with seven sharps (7), near its own four. C major up 1 reaches the same pitch as D
// flat with five flats (12), because seven sharps lie further off.
TEST(KeyOperations, TransposeFindsTheNearestPresetWithTheTargetTonic) {
  const struct {
    int preset, mode, semitones, want;
  } table[] = {{4, 1, -3, 7}, {2, 1, 12, 2}, {0, 1, 2, 2}, {0, 1, 1, 12}, {0, 0, 5, 8}, {8, 1, -5, 0}};
  for (const auto& c : table) {
    KeySignature key = Preset(c.preset, c.mode), out;
    TransposeKey(&key, c.semitones, &out);
    EXPECT_EQ(FindPresetKey(&out), c.want) << c.preset << " by " << c.semitones;
    EXPECT_EQ(out.mode, c.mode);
  }
}

// The key with the greatest total weight wins, and a tie goes to the key met first: 1, 8, 8, 1
// stands two against two and gives 1.
TEST(KeyOperations, PrevailingKeyWeighsStavesByTheirInstruments) {
  const struct {
    std::vector<int> presets;
    int want;
  } cases[] = {{{8, 1, 8, 1, 8}, 8}, {{1, 8, 8, 1}, 1}, {{8, 1, 1}, 1}};
  for (const auto& c : cases) {
    MarksFixture f;
    f.Length(2);
    for (int p : c.presets) {
      Portee staff = f.Staff();
      KeySignature k = Preset(p);
      SetPorteeChange(staff, 0, &k, nullptr, 7, 0, -1);
    }
    KeySignature k;
    GetPrevailingKey(f.score, 1, &k);
    EXPECT_EQ(FindPresetKey(&k), c.want);
  }
}

TEST(KeyOperations, ATransposingInstrumentSoundsItsKeyAndWeighsLess) {
  MarksFixture f;
  f.Length(2);
  ASSERT_GE((*f.score)->instrumentCount, 1);
  (*f.score)->instruments[0].used = 1;
  (*f.score)->instruments[0].transposition = -2;  // a B flat clarinet
  KeySignature d = Preset(2), fMajor = Preset(8);
  // Three clarinets outnumber one piano, so a plain count of staves would choose their key; at a
  // weight of 1 each they lose.
  for (int i = 0; i < 3; ++i) {
    Portee clarinet = f.Staff();
    (*clarinet)->instrument = 0;
    SetPorteeChange(clarinet, 0, &d, nullptr, 7, 0, -1);  // written D, sounding C
  }
  Portee piano = f.Staff();
  (*piano)->instrument = -1;
  SetPorteeChange(piano, 0, &fMajor, nullptr, 7, 0, -1);
  // Sounding C weighs 3 against the piano's F at 4.
  KeySignature k;
  GetPrevailingKey(f.score, 0, &k);
  EXPECT_EQ(FindPresetKey(&k), 8);
}

TEST(KeyOperations, AnInstrumentWithoutTranspositionCountsInFull) {
  MarksFixture f;
  f.Length(2);
  (*f.score)->instruments[0].used = 1;
  (*f.score)->instruments[0].transposition = 9999;  // unset
  KeySignature d = Preset(2), fMajor = Preset(8);
  Portee first = f.Staff();
  Portee second = f.Staff();
  (*first)->instrument = 0;
  (*second)->instrument = -1;
  SetPorteeChange(first, 0, &d, nullptr, 7, 0, -1);
  SetPorteeChange(second, 0, &fMajor, nullptr, 7, 0, -1);
  KeySignature k;
  GetPrevailingKey(f.score, 0, &k);
  EXPECT_EQ(FindPresetKey(&k), 2);  // a tie at 4 each: the first staff's key, untransposed
}

TEST(KeyOperations, AccidentalsBuiltFromTheTonic) {
  // Steps run from 0 for C to 6 for B, as do the columns of the wanted row. A tonic accidental of
  // 1 is sharp, 2 natural and 3 flat; in the row, 0 leaves the step unaltered.
  const struct {
    int tonicStep, tonicAccidental, mode;
    uint8_t want[7];
  } cases[] = {
      {0, 2, 1, {0, 0, 0, 0, 0, 0, 0}},  // C major
      {1, 2, 0, {0, 0, 0, 0, 0, 0, 3}},  // D minor: B flat only
      {1, 2, 1, {1, 0, 0, 1, 0, 0, 0}},  // D major
      {3, 2, 1, {0, 0, 0, 0, 0, 0, 3}},  // F major spells with flats
      {3, 1, 1, {1, 1, 1, 1, 1, 1, 0}},  // F sharp major: E sharp, B natural
      {6, 3, 1, {0, 0, 3, 0, 0, 0, 3}},  // B flat major
      {5, 2, 0, {0, 0, 0, 0, 0, 0, 0}},  // A minor
  };
  for (const auto& c : cases) {
    KeySignature key{};
    key.tonicStep = static_cast<uint8_t>(c.tonicStep);
    key.tonicAccidental = static_cast<uint8_t>(c.tonicAccidental);
    key.mode = c.mode;
    BuildKeyAccidentals(&key);
    EXPECT_EQ(std::vector<uint8_t>(key.accidentals, key.accidentals + 7), std::vector<uint8_t>(c.want, c.want + 7))
        << c.tonicStep << "/" << c.tonicAccidental << " mode " << c.mode;
  }
}

// A minor key counts from its own tonic, three semitones below the major one: three sharps give F
// sharp, 6, and five flats B flat, 10. Index 99 lies outside the presets and gives the 0 of C.
TEST(KeyOperations, PresetsAndPitchClasses) {
  const struct {
    int preset, mode, pitchClass;
  } cases[] = {{7, 1, 1}, {14, 1, 11}, {3, 0, 6}, {99, 1, 0}, {12, 0, 10}};
  for (const auto& c : cases) {
    KeySignature k = Preset(c.preset, c.mode);
    EXPECT_EQ(GetPitchClass(&k), c.pitchClass) << c.preset;
  }
}

}  // namespace clef_key_changes_test

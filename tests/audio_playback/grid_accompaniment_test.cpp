// The chord-grid accompaniment: the chords of the grid turned into the
// notes of a hidden staff per accompaniment part.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "audio/playback/player/grid_accompaniment.h"
#include "engine/layout/chord_grid.h"
#include "engine/model/accompaniment.h"
#include "engine/model/chord_symbols.h"
#include "engine/model/clef_key_changes.h"
#include "engine/model/dynamics_records.h"
#include "engine/model/param_curves.h"
#include "engine/model/staves.h"
#include "tests/audio_playback/play_fixture.h"

namespace grid_accompaniment_test {

// Builds small scores with a chord grid, lets PrepareChordGridAccompaniment write the
// accompaniment, and reads the notes back from the hidden staves. A test sets up the bars first,
// then the chords of each bar, then the parts and the bars that use them; only after the
// preparation does Generated find a part's staff. A part gets its chords from the grid, from a
// fixed key or from another staff's notes, and plays them as block chords or through a pattern.
// MakeChordKeyMap, which carries a pattern's keys onto a chord, is also tested by itself.
struct Sounded {
  int32_t time;
  int key;
  int32_t duration;
};

// Objects with a negative pitch, such as rests, are left out, but GetObjetTime still gives each
// note its place on the staff.
std::vector<Sounded> Notes(Portee staff) {
  std::vector<Sounded> notes;
  for (int i = 0; i < (*staff)->objectCount; ++i) {
    const PorteeObjet& o = Objets(staff)[i];
    if (o.pitch >= 0) notes.push_back({GetObjetTime(staff, i), o.pitch, o.duration});
  }
  return notes;
}

// Finds the keys that start exactly at this time; a note still held from earlier doesn't count.
// Sorting makes the result independent of the order in which a chord's notes are stored.
std::vector<int> KeysAt(Portee staff, int32_t time) {
  std::vector<int> keys;
  for (const Sounded& n : Notes(staff))
    if (n.time == time) keys.push_back(n.key);
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Kept apart from ::testing::Test, which is abstract, so that a test can create a fresh
// GridFixture, and with it a new score, for each case of a loop.
struct GridFixture : PlayFixture {
  // `bars` bars of num/den with one (empty) grid line each.
  void Score(int bars, int numerator, int denominator) {
    // This becomes staff 0, the one a part names when it takes its chords from a staff.
    Portee melody = Staff();
    (*melody)->instrument = static_cast<int16_t>(Instrument());
    for (int b = 0; b < bars; ++b) ASSERT_TRUE(SetSimpleTimeSignature(score, b, numerator, denominator));
    UpdateMesureCount(score, true);
    ASSERT_TRUE(SetChordGridLineCount(score, bars));
  }

  // The bar's grid line: the chords given ("" a slot without a chord),
  // entered by hand.
  void GridBar(int bar, std::vector<const char*> chords) {
    GridLine& line = ChordGridLines(score)[bar];
    // Slots without a chord count too, so they keep their share of the bar's time.
    line.chordCount = static_cast<uint8_t>(chords.size());
    for (size_t k = 0; k < chords.size(); ++k) {
      ClearChordCell(&line.chords[k]);
      if (!*chords[k]) continue;
      ASSERT_TRUE(ParseChordName(chords[k], &line.chords[k])) << chords[k];
      line.chords[k].isText = 1;
    }
  }

  // Kinds 0, 1 and 2 are block chords of three, four and five keys, and kind 3 plays a pattern. A
  // source of -1 takes the grid's chords, 0 or more names a staff, and -2 and -3 are fixed chords.
  // The index returned is what Use and Generated expect.
  int Part(int kind, int source = -1, int octave = 0) {
    const int i = AddStylePorteeLink(score);
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and don't
    // compile in a function that returns int.
    EXPECT_GE(i, 0);
    ChordGridPart& p = StylePorteeLinksOf(score)[i];
    p.kind = static_cast<int16_t>(kind);
    p.chordSource = static_cast<int16_t>(source);
    p.octave = static_cast<int16_t>(octave);
    p.instrument = static_cast<int16_t>(Instrument());
    return i;
  }

  // Both bars are included: 1 to 2 plays the second and third bars.
  void Use(int part, int first, int last) {
    EXPECT_GE(AddRangeCopy((*score)->styleRanges, -1, part, first, last, part), 0);
  }

  // Null until the preparation has made a staff for the part, and also afterwards if no active use
  // names the part.
  Portee Generated(int part) { return GetPortee(score, StylePorteeLinksOf(score)[part].generatedStaff); }
};

struct GridAccompaniment : GridFixture, ::testing::Test {};

// The five chord keys are root, third, fifth, seventh and ninth, with -1 for a missing tone. The
// pattern is read as written for C, so its C, E, G, B-flat and D pick those tones, and its octave
// is kept: with a ninth of 61, key 62 gives 61 and key 50 gives 49. A missing seventh falls back
// to the root above, so on A minor key 58 gives 57 + 12 = 69. The value 255 marks a key whose
// result would leave 0 to 127; at octave 6, key 60 would be 132.
TEST(ChordKeyMap, PatternKeysLandOnTheChordsTones) {
  struct Case {
    const char* what;
    int keys[5];
    int octave;
    std::vector<std::pair<int, int>> expected;  // pattern key, mapped key
  } cases[] = {
      // Octave 0 leaves a pattern written for C where the chord's tones are.
      {"C major onto C E G B-flat: B-flat becomes C above the root", {48, 52, 55, -1, -1}, 0,
       {{48, 48}, {52, 52}, {55, 55}, {58, 60}, {62, 62}, {49, 49}, {60, 60}}},
      {"A minor: the pattern's E plays C, its G plays E", {57, 60, 64, -1, -1}, 0,
       {{48, 57}, {52, 60}, {55, 64}, {58, 69}, {60, 69}}},
      {"G7 takes its seventh for class 10", {55, 59, 62, 65, -1}, 0, {{48, 55}, {52, 59}, {55, 62}, {58, 65}}},
      {"a flat ninth takes class 2", {48, 52, 55, 58, 61}, 0, {{62, 61}, {50, 49}}},
      {"octave 1 moves every key up by 12", {48, 52, 55, -1, -1}, 1, {{48, 60}, {52, 64}}},
      {"octave 4 moves every key up by 48", {48, 52, 55, -1, -1}, 4, {{48, 96}, {36, 84}}},
      {"keys past 127 have no place", {48, 52, 55, -1, -1}, 6, {{48, 120}, {60, 255}, {120, 255}}},
      {"keys below 0 have no place", {0, 4, 7, -1, -1}, 0, {{0, 255}, {47, 255}, {48, 0}, {60, 12}}},
      {"a tone below the root stays below it", {60, 55, 64, -1, -1}, 0, {{48, 60}, {52, 55}, {55, 64}}},
  };
  for (const Case& c : cases) {
    ChordKeyMap map;
    MakeChordKeyMap(c.keys, &map, c.octave);
    for (const auto& [key, mapped] : c.expected) EXPECT_EQ(map[key], mapped) << c.what << ", key " << key;
  }
}

TEST(ChordKeyMap, NoRootMapsNothing) {
  // The third and fifth are there, so it is the missing root alone that leaves the whole map
  // empty.
  const int keys[5] = {-1, 52, 55, -1, -1};
  ChordKeyMap map;
  MakeChordKeyMap(keys, &map, 4);
  EXPECT_TRUE(std::all_of(map.begin(), map.end(), [](uint8_t k) { return k == kUnmappedKey; }));
}

TEST_F(GridAccompaniment, BlockChordsWriteTheFirstThreeFourOrFiveKeysOfTheChord) {
  Score(1, 4, 4);
  GridBar(0, {"C7"});
  struct Case {
    int kind;
    std::vector<int> keys;
  } cases[] = {
      {0, {48, 52, 55}},
      {1, {48, 52, 55, 58}},
      // The C7 chord has no ninth: the pattern's D plays root + 2.
      {2, {48, 52, 55, 58, 62}},
  };
  for (const Case& c : cases) {
    const int part = Part(c.kind);
    Use(part, 0, 0);
  }
  (*score)->file.gridPlays = 1;
  ASSERT_TRUE(PrepareChordGridAccompaniment(score));
  // The parts were added to a new score in the order of the cases, so a case's index is also its
  // part's index, and the generated staff must name that same index as its generator.
  for (size_t i = 0; i < std::size(cases); ++i) {
    Portee staff = Generated(static_cast<int>(i));
    ASSERT_NE(staff, nullptr) << "kind " << cases[i].kind;
    EXPECT_EQ((*staff)->owner, kOwnerChordGrid);
    EXPECT_EQ((*staff)->shown, 0);
    EXPECT_EQ((*staff)->generatorIndex, static_cast<int16_t>(i));
    EXPECT_EQ((*staff)->instrument, StylePorteeLinksOf(score)[i].instrument);
    EXPECT_EQ(KeysAt(staff, 0), cases[i].keys) << "kind " << cases[i].kind;
    // The bar has a single chord, so its notes fill the whole 4/4 bar.
    for (const Sounded& n : Notes(staff)) EXPECT_EQ(n.duration, kWhole);
  }
}

// Slots share the bar equally, whatever its beats: a 3/4 bar of 120960 ticks with two chords gives
// 60480 each, and a 6/8 bar, just as long, gives 40320 to each of three.
TEST_F(GridAccompaniment, SegmentsDivideTheBarEvenly) {
  struct Case {
    int numerator, denominator;
    std::vector<const char*> chords;
    std::vector<int32_t> starts;
    int32_t length;
  } cases[] = {
      {3, 4, {"C", "F"}, {0, 60480}, 60480},
      {4, 4, {"C", "Dm", "G", "C"}, {0, 40320, 80640, 120960}, 40320},
      {6, 8, {"C", "G", "C"}, {0, 40320, 80640}, 40320},
  };
  for (const Case& c : cases) {
    GridFixture f;
    f.Score(1, c.numerator, c.denominator);
    f.GridBar(0, c.chords);
    f.Use(f.Part(0), 0, 0);
    ASSERT_TRUE(PrepareChordGridAccompaniment(f.score));
    Portee staff = f.Generated(0);
    ASSERT_NE(staff, nullptr);
    // A set, as the three notes of each chord share one start.
    std::set<int32_t> starts;
    for (const Sounded& n : Notes(staff)) {
      starts.insert(n.time);
      EXPECT_EQ(n.duration, c.length) << c.numerator << "/" << c.denominator;
    }
    EXPECT_EQ(std::vector<int32_t>(starts.begin(), starts.end()), c.starts) << c.numerator << "/" << c.denominator;
  }
}

TEST_F(GridAccompaniment, FixedChordSourcesPlayASeventhChordFromTheirKey) {
  Score(2, 4, 4);
  struct Case {
    int source;
    std::vector<int> keys;
  } cases[] = {
      {-2, {48, 52, 55, 58}},
      {-3, {49, 53, 56, 59}},
  };
  // The grid lines are left without chords, so what sounds can come only from the part's source: a
  // seventh chord on 48 for -2 and the same a semitone higher for -3, repeated in each bar.
  for (const Case& c : cases) Use(Part(1, c.source), 0, 1);
  ASSERT_TRUE(PrepareChordGridAccompaniment(score));
  for (size_t i = 0; i < std::size(cases); ++i) {
    Portee staff = Generated(static_cast<int>(i));
    ASSERT_NE(staff, nullptr);
    for (int32_t bar : {0, kWhole}) EXPECT_EQ(KeysAt(staff, bar), cases[i].keys) << "source " << cases[i].source;
  }
}

TEST_F(GridAccompaniment, ASlotWithoutAChordWritesNothing) {
  Score(1, 4, 4);
  GridBar(0, {"C", "", "G"});
  Use(Part(0), 0, 0);
  ASSERT_TRUE(PrepareChordGridAccompaniment(score));
  Portee staff = Generated(0);
  ASSERT_NE(staff, nullptr);
  std::set<int32_t> starts;
  for (const Sounded& n : Notes(staff)) starts.insert(n.time);
  // The empty middle slot still takes its third of the bar, so G starts at two thirds and the C
  // isn't lengthened.
  EXPECT_EQ(starts, (std::set<int32_t>{0, 2 * kWhole / 3}));
  EXPECT_EQ(KeysAt(staff, 2 * kWhole / 3), (std::vector<int>{55, 59, 62}));
}

TEST_F(GridAccompaniment, OnlyTheBarsOfActiveUsesAreWritten) {
  Score(4, 4, 4);
  for (int b = 0; b < 4; ++b) GridBar(b, {"F"});
  const int played = Part(0);
  const int deleted = Part(0);
  const int unused = Part(0);
  Use(played, 1, 2);
  Use(deleted, 0, 3);
  (*score)->styleRanges->deleted[deleted] = 1;
  ASSERT_TRUE(PrepareChordGridAccompaniment(score));
  Portee staff = Generated(played);
  ASSERT_NE(staff, nullptr);
  std::set<int32_t> starts;
  for (const Sounded& n : Notes(staff)) starts.insert(n.time);
  EXPECT_EQ(starts, (std::set<int32_t>{kWhole, 2 * kWhole}));
  // A part whose only use is deleted gets no staff at all, not an empty one, just like a part that
  // was never used.
  EXPECT_EQ(Generated(deleted), nullptr);
  EXPECT_EQ(Generated(unused), nullptr);
}

TEST_F(GridAccompaniment, BarsWithoutChordsOrPastTheScoreWriteNothing) {
  Score(2, 4, 4);
  GridBar(0, {"C"});
  ChordGridLines(score)[1].chordCount = 0;
  // The range runs far past the two bars of the score, and the preparation has to end with the
  // score instead of failing.
  Use(Part(0), 0, 7000);
  ASSERT_TRUE(PrepareChordGridAccompaniment(score));
  Portee staff = Generated(0);
  ASSERT_NE(staff, nullptr);
  for (const Sounded& n : Notes(staff)) EXPECT_EQ(n.time, 0);
  // Needed beside the loop above, which would also pass on an empty staff: the three notes are the
  // C chord of bar 0.
  EXPECT_EQ(Notes(staff).size(), 3u);
}

TEST_F(GridAccompaniment, ChordsTakenFromAStaffsNotes) {
  Score(2, 4, 4);
  Portee source = GetPortee(score, 0);
  // Bar 0: A C E; bar 1: nothing sounds.
  for (int pitch : {57, 60, 64}) {
    PorteeObjet o = Note(pitch, kWhole);
    ASSERT_GE(InsertObjetInChord(source, &o, 0), 0);
  }
  // Kind 0 with source 0: a three-key block chord taken from the notes of the melody staff that
  // Score added.
  Use(Part(0, 0), 0, 1);
  ASSERT_TRUE(PrepareChordGridAccompaniment(score));
  Portee staff = Generated(0);
  ASSERT_NE(staff, nullptr);
  // A minor around the notes' mean octave.
  EXPECT_EQ(KeysAt(staff, 0), (std::vector<int>{69, 72, 76}));
  // The bar is in use, but its source staff has no notes there, so no chord is found and the last
  // one isn't carried on.
  EXPECT_TRUE(KeysAt(staff, kWhole).empty());
}

// The pattern walks C, E, G in quarters through eight quarters, and each note takes the chord that
// holds at its start. The third quarter is the pattern's G under the G chord, whose fifth is 62.
// Bar 1 opens with the pattern's E, which is 57 on F, because the walk doesn't restart at the bar
// line.
TEST_F(GridAccompaniment, APatternPartTransposesItsPatternOntoEachChordAndCarriesItsPhase) {
  Score(2, 4, 4);
  GridBar(0, {"C", "G"});
  GridBar(1, {"F"});
  const int part = Part(3);
  ChordGridPart& p = StylePorteeLinksOf(score)[part];
  p.pattern = reinterpret_cast<GridPattern*>(NewPtrClear(sizeof(GridPattern)));
  ASSERT_NE(p.pattern, nullptr);
  // Three quarters C E G, repeated every three quarters.
  p.pattern->period = 3 * kQuarter;
  p.pattern->barLength = 3 * kQuarter;
  p.pattern->staff = AllocPortee();
  ASSERT_NE(p.pattern->staff, nullptr);
  for (int key : {48, 52, 55}) {
    PorteeObjet o = Note(key, kQuarter);
    o.paramIndex = -1;
    ASSERT_TRUE(InsertObjetRecord(p.pattern->staff, (*p.pattern->staff)->objectCount, &o));
  }
  Use(part, 0, 1);
  ASSERT_TRUE(PrepareChordGridAccompaniment(score));
  Portee staff = Generated(part);
  ASSERT_NE(staff, nullptr);
  std::vector<std::pair<int32_t, int>> heard;
  for (const Sounded& n : Notes(staff)) heard.push_back({n.time, n.key});
  // C for two quarters, G from the half; the walk goes on where it stood.
  const std::vector<std::pair<int32_t, int>> expected = {
      {0, 48}, {kQuarter, 52}, {2 * kQuarter, 62}, {3 * kQuarter, 55},
      {4 * kQuarter, 57}, {5 * kQuarter, 60}, {6 * kQuarter, 53}, {7 * kQuarter, 57}};
  EXPECT_EQ(heard, expected);
}

TEST_F(GridAccompaniment, APatternPartRepeatsItsDynamicsAndCurvePointsWithItsNotes) {
  Score(1, 4, 4);
  GridBar(0, {"C"});
  const int part = Part(3);
  ChordGridPart& p = StylePorteeLinksOf(score)[part];
  p.pattern = reinterpret_cast<GridPattern*>(NewPtrClear(sizeof(GridPattern)));
  ASSERT_NE(p.pattern, nullptr);
  // Two quarters, repeated every half note.
  p.pattern->period = 2 * kQuarter;
  p.pattern->barLength = 2 * kQuarter;
  Portee pattern = p.pattern->staff = AllocPortee();
  ASSERT_NE(pattern, nullptr);
  for (int key : {48, 55}) {
    PorteeObjet o = Note(key, kQuarter);
    o.paramIndex = -1;
    ASSERT_TRUE(InsertObjetRecord(pattern, (*pattern)->objectCount, &o));
  }
  // The period of two quarters fits twice into the bar, so this dynamic must appear at 0 and again
  // at 2 quarters.
  AddDynamic(pattern, 3, 0, kQuarter);
  AddDynamic(pattern, 22, 0, kQuarter);  // stays with the pattern
  AddDynamic(pattern, 4, 5 * kQuarter, 6 * kQuarter);  // past the period
  // The same code finds the curve in the pattern and later in the generated staff, since the
  // curve's index may differ between them.
  const uint32_t pan = FourCharCode("Ster");
  const int curve = FindOrAddPorteeParamCurve(pattern, pan);
  ASSERT_GE(curve, 0);
  ASSERT_GE(SetCurvePoint(pattern, curve, kQuarter, 40), 0);
  Use(part, 0, 0);
  ASSERT_TRUE(PrepareChordGridAccompaniment(score));
  Portee staff = Generated(part);
  ASSERT_NE(staff, nullptr);
  std::vector<std::pair<int32_t, int32_t>> dynamics;
  for (int d = 0; d < DynamicCount(staff); ++d) dynamics.push_back({Dynamics(staff)[d].kind, Dynamics(staff)[d].start});
  EXPECT_EQ(dynamics, (std::vector<std::pair<int32_t, int32_t>>{{3, 0}, {3, 2 * kQuarter}}));
  const int copied = FindPorteeParamCurve(staff, pan);
  ASSERT_GE(copied, 0);
  std::vector<int32_t> ticks;
  const ParamCurve& c = PorteeParamCurves(staff)[copied];
  for (int32_t k = 0; k < c.pointCount; ++k) ticks.push_back(CurvePoints(&c)[k].tick);
  // The point lies one quarter into the period, so the second pass puts it at 2 + 1 = 3 quarters.
  EXPECT_EQ(ticks, (std::vector<int32_t>{kQuarter, 3 * kQuarter}));
}

// Only the note's quarter may move the walk on, which gives four notes in the bar. If the negative
// length were added, the first note would start two quarters before the bar.
TEST_F(GridAccompaniment, APatternRestOfNoOrNegativeLengthTakesNoTime) {
  for (int32_t duration : {0, -2 * kQuarter}) {
    GridFixture f;
    f.Score(1, 4, 4);
    f.GridBar(0, {"C"});
    const int part = f.Part(3);
    ChordGridPart& p = StylePorteeLinksOf(f.score)[part];
    p.pattern = reinterpret_cast<GridPattern*>(NewPtrClear(sizeof(GridPattern)));
    ASSERT_NE(p.pattern, nullptr);
    // barLength stays 0 here, as NewPtrClear hands out zeroed memory.
    p.pattern->period = kQuarter;
    p.pattern->staff = AllocPortee();
    ASSERT_NE(p.pattern->staff, nullptr);
    PorteeObjet rest = Note(kRestPitch, duration);
    PorteeObjet note = Note(48, kQuarter);
    rest.paramIndex = note.paramIndex = -1;
    ASSERT_TRUE(InsertObjetRecord(p.pattern->staff, 0, &rest));
    ASSERT_TRUE(InsertObjetRecord(p.pattern->staff, 1, &note));
    f.Use(part, 0, 0);
    ASSERT_TRUE(PrepareChordGridAccompaniment(f.score));
    Portee staff = f.Generated(part);
    ASSERT_NE(staff, nullptr);
    std::vector<int32_t> starts;
    for (const Sounded& n : Notes(staff)) starts.push_back(n.time);
    EXPECT_EQ(starts, (std::vector<int32_t>{0, kQuarter, 2 * kQuarter, 3 * kQuarter})) << duration;
  }
}

TEST_F(GridAccompaniment, APatternPartsStaffTakesThePatternsClef) {
  struct Case {
    const char* what;
    bool changeRecord;  // the pattern staff has its clef as a change record
    int16_t firstClef;
    ClefSpec clef;
    ClefSpec expected;
  } cases[] = {
      {"a bass clef written an octave down", true, kClefF, {kClefF, 0, -1, 0, 100, 0}, {kClefF, 0, -1, 0, 100, 0}},
      {"a C clef on another line", true, kClefC, {kClefC, 1, 0, 0, 100, 0}, {kClefC, 1, 0, 0, 100, 0}},
      {"a pattern of an old file keeps only its clef's sign", false, kClefF, {}, {kClefF, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    GridFixture f;
    f.Score(3, 4, 4);
    f.GridBar(0, {"C"});
    const int part = f.Part(3);
    ChordGridPart& p = StylePorteeLinksOf(f.score)[part];
    p.pattern = reinterpret_cast<GridPattern*>(NewPtrClear(sizeof(GridPattern)));
    ASSERT_NE(p.pattern, nullptr);
    p.pattern->period = kQuarter;
    Portee pattern = p.pattern->staff = AllocPortee();
    ASSERT_NE(pattern, nullptr);
    (*pattern)->firstClef = c.firstClef;
    // With a change record the generated staff must take over the clef's line and octave as well
    // as its sign. Without one there is only firstClef to go by, so line and octave are expected
    // to be 0.
    if (c.changeRecord) {
      KeySignature key;
      DefaultKey(&key);
      ASSERT_GE(SetPorteeChange(pattern, 0, &key, &c.clef, kChangeClef | kChangeKey, 0, -1), 0);
    }
    PorteeObjet o = Note(48, kQuarter);
    o.paramIndex = -1;
    ASSERT_TRUE(InsertObjetRecord(pattern, 0, &o));
    f.Use(part, 0, 2);
    ASSERT_TRUE(PrepareChordGridAccompaniment(f.score));
    Portee staff = f.Generated(part);
    ASSERT_NE(staff, nullptr);
    EXPECT_EQ((*staff)->firstClef, c.expected.kind) << c.what;
    // The first and last bars of the use, to see that the clef holds through all of it and not
    // just at its start.
    for (int bar : {0, 2}) {
      ClefSpec heard;
      GetClefAt(staff, bar, &heard);
      EXPECT_EQ(heard.kind, c.expected.kind) << c.what << ", bar " << bar;
      EXPECT_EQ(heard.line, c.expected.line) << c.what << ", bar " << bar;
      EXPECT_EQ(heard.octave, c.expected.octave) << c.what << ", bar " << bar;
      ClefSpec plain = c.expected;
      // Worked out from the expected clef, so a staff that took the right sign but kept another
      // clef's reference pitch is caught here.
      EXPECT_EQ(heard.referencePitch, GetClefReferencePitch(&plain)) << c.what << ", bar " << bar;
    }
  }
}

TEST_F(GridAccompaniment, PreparingAgainReplacesTheStavesOfTheLastPreparation) {
  Score(1, 4, 4);
  GridBar(0, {"C"});
  Use(Part(0), 0, 0);
  ASSERT_TRUE(PrepareChordGridAccompaniment(score));
  // Counted with the generated staff in place. The same count after deleting and preparing again
  // means that the old staff is gone and just one new one was added.
  const int staves = (*score)->porteeCount;
  DeleteGeneratedPortees(score);
  // The link must be cleared together with the staff, or the part would still point to an index
  // that is no longer its own.
  EXPECT_EQ(StylePorteeLinksOf(score)[0].generatedStaff, -1);
  ASSERT_TRUE(PrepareChordGridAccompaniment(score));
  EXPECT_EQ((*score)->porteeCount, staves);
  EXPECT_EQ((*score)->gridBuilt, 1);
}

}  // namespace grid_accompaniment_test

/*
 * Checks how the chord grid is filled from the notes of a score: bars are cut into cells, the
 * pitches sounding in each cell are gathered, and a chord recogniser names them. The real
 * recogniser is replaced by one that records its input and answers with a predictable chord, so a
 * test can check both what was heard and what was written. The record is shared by the whole
 * program; GridFixture clears it and installs the recorder, and its destructor takes the recorder
 * out again. Tests build bars and cells first, then the staves, then run the analysis.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/layout/chord_grid.h"
#include "engine/layout/grid_analysis.h"
#include "engine/model/score_instruments.h"
#include "platform/platform.h"
#include "tests/engine_layout/layout_fixture.h"

namespace grid_analysis_test {

constexpr int32_t kQuarter = 40320;

// What the analysis handed the recogniser, cell by cell.
struct Call {
  std::vector<int> pitches;
  std::vector<int> previous;
};
// The recogniser is a plain function with no context argument, so its calls are collected in this
// shared list.
std::vector<Call>& Calls() {
  static std::vector<Call> calls;
  return calls;
}

// A major chord on the lowest pitch, so that cells can be told apart.
void RecordingRecogniser(const KeySignature*, int size, const int16_t* pitches, const ChordShape*, int chord[5]) {
  // The pitch list ends at the first negative value. The chord array works both ways: on entry it
  // holds the previous chord, which has to be copied before the answer overwrites it.
  EXPECT_EQ(size, 5);
  Call call;
  for (int i = 0; pitches[i] >= 0; ++i) call.pitches.push_back(pitches[i]);
  call.previous.assign(chord, chord + 5);
  Calls().push_back(call);
  // Needs at least one pitch, as the minimum of an empty list can't be read. For a lowest pitch of
  // 60 the answer is 60, 64, 67, -1, -1.
  const int lowest = *std::min_element(call.pitches.begin(), call.pitches.end());
  const int tones[5] = {lowest, lowest + 4, lowest + 7, -1, -1};
  std::copy(tones, tones + 5, chord);
}

struct GridFixture : LayoutFixture {
  GridFixture() {
    Calls().clear();
    SetGridChordRecognisers({RecordingRecogniser, nullptr});
  }
  ~GridFixture() { SetGridChordRecognisers({}); }

  struct Event {
    int pitch;  // negative: a rest
    int32_t duration;
    bool chordNext;  // the next object starts with this one
  };
  // The staff's objects exactly as given.
  Portee StaffOf(const std::vector<Event>& events, int32_t kind = kPorteeNormal) {
    Portee staff = Staff(kind);
    // The staff's initial objects are thrown away and the array is written directly, so the
    // analysis meets exactly these events in this order. No start times are given: positions
    // follow from the durations and the chord flags.
    DisposeHandleAndClear(&(*staff)->objects);
    (*staff)->objects = NewHandleClear(static_cast<Size>(events.size() * sizeof(PorteeObjet)));
    for (size_t i = 0; i < events.size(); ++i) {
      PorteeObjet o = Note(events[i].pitch, events[i].duration);
      o.flags = events[i].chordNext ? kChordNext : 0;
      // The handle is followed again for each write, so no pointer into its block is kept across
      // the call to Note.
      reinterpret_cast<PorteeObjet*>(*(*staff)->objects)[i] = o;
    }
    (*staff)->objectCount = static_cast<int32_t>(events.size());
    return staff;
  }

  // A grid of one line per bar with these cell counts.
  void Grid(std::initializer_list<std::pair<int, int>> signatures, std::initializer_list<int> cells) {
    // The bars must exist and the line count be set before cell counts are written. The list of
    // cells must not be longer than the list of signatures, or the writes run past the last line.
    Bars(signatures);
    (*score)->barsInUse = static_cast<int16_t>(signatures.size());
    ASSERT_TRUE(SetChordGridLineCount(score, (*score)->barsInUse));
    int b = 0;
    for (int n : cells) ChordGridLines(score)[b++].chordCount = static_cast<uint8_t>(n);
  }

  ChordShape& Cell(int line, int cell) { return ChordGridLines(score)[line].chords[cell]; }
};

std::vector<int> Pitches(int call) { return Calls()[call].pitches; }

// A 3/4 bar of 120960 ticks gives two cells of 60480. The first note ends at 60480 and must not be
// heard in the cell that begins there.
TEST(ChordGridAnalysis, CellsSplitTheBarAndHearWhatSoundsInThem) {
  GridFixture f;
  f.Grid({{3, 4}}, {2});
  EXPECT_EQ(ChordGridBarLength(f.score, 0), 120960);
  // A note ending exactly where the second cell begins, and one starting there.
  f.StaffOf({{60, 60480, false}, {64, 60480, false}});
  EXPECT_TRUE(AnalyseChordGrid(f.score));
  ASSERT_EQ(Calls().size(), 2u);
  EXPECT_EQ(Pitches(0), (std::vector<int>{60}));
  EXPECT_EQ(Pitches(1), (std::vector<int>{64}));
  // The recognised chords, spelled in the key, with the score's format.
  EXPECT_EQ(f.Cell(0, 0).root, 0);
  // Roots count scale steps from C, so pitch 64, an E, gives 2. The recorder's major third is
  // written as a third of 0.
  EXPECT_EQ(f.Cell(0, 1).root, 2);
  EXPECT_EQ(f.Cell(0, 1).third, 0);
  EXPECT_STREQ(f.Cell(0, 0).text, "...");
}

// The half note is heard in two cells, and the chord reaches the recogniser in staff order, 67
// before 64, not sorted. Cells with only rests make no call, hence three calls for five cells. The
// result is true in both cases because the first three cells get new chords.
TEST(ChordGridAnalysis, NotesFromBeforeACellCountAndRestsEmptyIt) {
  const struct {
    const char* what;
    bool heldChord;  // the last cell held a chord before
    bool changed;
  } cases[] = {
      {"a rest cell that held a chord", true, true},
      {"a rest cell already empty, other cells filled", false, true},
  };
  for (const auto& c : cases) {
    GridFixture f;
    f.Grid({{4, 4}, {4, 4}}, {4, 1});
    // A half note across cells 0 and 1, a chord of two in cell 2, then rests.
    f.StaffOf({{60, 2 * kQuarter, false}, {67, kQuarter, true}, {64, kQuarter, false}, {-1, kQuarter, false},
               {-1, 4 * kQuarter, false}});
    if (c.heldChord) {
      // An old chord whose root and octave both differ from the empty cell's -1 and 4, so a
      // partial reset would show.
      f.Cell(0, 3).root = 4;
      f.Cell(0, 3).octave = 5;
    }
    EXPECT_EQ(AnalyseChordGrid(f.score), c.changed) << c.what;
    ASSERT_EQ(Calls().size(), 3u) << c.what;
    EXPECT_EQ(Pitches(0), (std::vector<int>{60})) << c.what;
    EXPECT_EQ(Pitches(1), (std::vector<int>{60})) << c.what;
    EXPECT_EQ(Pitches(2), (std::vector<int>{67, 64})) << c.what;
    EXPECT_EQ(f.Cell(0, 3).root, -1) << c.what;
    EXPECT_EQ(f.Cell(0, 3).octave, 4) << c.what;
    EXPECT_STREQ(f.Cell(0, 3).text, "...") << c.what;
    EXPECT_EQ(f.Cell(1, 0).root, -1) << c.what;
  }
}

// When no cell changes, the result is false and accompanimentReady keeps its value; the next test
// shows it cleared after a change.
TEST(ChordGridAnalysis, OnlyRestsChangeNothingInEmptyCells) {
  GridFixture f;
  f.Grid({{4, 4}}, {2});
  f.StaffOf({{-1, 4 * kQuarter, false}});
  (*f.score)->accompanimentReady = 1;
  EXPECT_FALSE(AnalyseChordGrid(f.score));
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ((*f.score)->accompanimentReady, 1);
}

// The text cell is skipped, so only cells 0 and 2 are recognised. Cell 0 has no chord before it
// and gets five -1 values. Cell 2 gets the manual chord as pitches: D in octave 4 is 50, its minor
// third 53 and its fifth 57.
TEST(ChordGridAnalysis, AManualCellStaysAndIsTheNextCellsPreviousChord) {
  GridFixture f;
  f.Grid({{3, 4}}, {3});
  f.StaffOf({{60, 3 * kQuarter, false}});
  ChordShape& manual = f.Cell(0, 1);
  std::strcpy(manual.text, "Dm");
  manual.isText = 1;
  manual.root = 1;  // D
  manual.third = -1;
  manual.octave = 4;
  const ChordShape before = manual;
  (*f.score)->accompanimentReady = 1;
  EXPECT_TRUE(AnalyseChordGrid(f.score));
  EXPECT_TRUE(ChordCellsEqual(&f.Cell(0, 1), &before));
  ASSERT_EQ(Calls().size(), 2u);
  EXPECT_EQ(Calls()[0].previous, (std::vector<int>{-1, -1, -1, -1, -1}));
  EXPECT_EQ(Calls()[1].previous, (std::vector<int>{50, 53, 57, -1, -1}));
  EXPECT_EQ((*f.score)->accompanimentReady, 0);
}

TEST(ChordGridAnalysis, RunsOncePerScore) {
  GridFixture f;
  f.Grid({{4, 4}}, {1});
  f.StaffOf({{60, 4 * kQuarter, false}});
  EXPECT_TRUE(AnalyseChordGrid(f.score));
  EXPECT_FALSE(AnalyseChordGrid(f.score));
  // Still one call: the second run doesn't get as far as the recogniser.
  EXPECT_EQ(Calls().size(), 1u);
}

// No grid is set up, so the analysis has to make a line for each of the two bars. The long note
// sounds in both and is heard as 60, which is 62 moved by the instrument's -2. The drum note 36
// appears in neither list.
TEST(ChordGridAnalysis, GrowsTheGridToTheBarsAndHearsOnlyPitchedStaves) {
  GridFixture f;
  f.Bars({{4, 4}, {4, 4}});
  (*f.score)->barsInUse = 2;
  f.StaffOf({{62, 8 * kQuarter, false}});
  Portee drums = f.StaffOf({{36, 8 * kQuarter, false}}, kPorteePercussion);
  ASSERT_EQ((*drums)->pitched, 0);
  const int instrument = NewScoreInstrument(f.score);
  ASSERT_GE(instrument, 0);
  (*f.score)->instruments[instrument].transposition = -2;
  (*(*f.score)->portees[0])->instrument = static_cast<int16_t>(instrument);
  EXPECT_TRUE(AnalyseChordGrid(f.score));
  EXPECT_EQ((*f.score)->gridLineCount, 2);
  ASSERT_EQ(Calls().size(), 2u);
  EXPECT_EQ(Pitches(0), (std::vector<int>{60}));
  EXPECT_EQ(Pitches(1), (std::vector<int>{60}));
}

TEST(ChordGridAnalysis, APitchListPastItsSizeStartsAgain) {
  GridFixture f;
  f.Grid({{4, 4}}, {1});
  std::vector<GridFixture::Event> chord;
  // Every event but the last is flagged, which makes all 2000 pitches one chord starting at tick
  // 0.
  for (int i = 0; i < 2000; ++i) chord.push_back({i % 128, 4 * kQuarter, i < 1999});
  f.StaffOf(chord);
  EXPECT_TRUE(AnalyseChordGrid(f.score));
  ASSERT_EQ(Calls().size(), 1u);
  // One place of the list is kept for its end mark. When the rest is full, filling restarts from
  // the beginning, so only the pitches after the restart remain; the last is 1999 % 128 = 79.
  EXPECT_EQ(Pitches(0).size(), 2000u - (kGridPitchListSize - 1));
  EXPECT_EQ(Pitches(0).back(), 1999 % 128);
  const auto& texts = MessageCapture::Texts();
  EXPECT_NE(std::find_if(texts.begin(), texts.end(),
                         [](const std::string& t) { return t.find("BIG_BAD_ERROR NERGRILL 1") != std::string::npos; }),
            texts.end());
}

TEST(ChordGridAnalysis, BadGridsAreAnalysedWithoutHarm) {
  GridFixture f;
  // Many lines, 16 cells of one tick each.
  f.Bars({{4, 4}});
  TimeSignature& sig = MesureTable((*f.score)->barTables[0])[0].timeSignature;
  // A whole note is 161280 ticks, so a signature of 1/10080 makes a bar of 16 ticks.
  sig.numerator = 1;
  sig.denominator = 10080;
  (*f.score)->barsInUse = 7999;
  f.StaffOf({{60, 1, false}, {62, 1, false}, {-1, 100, false}});
  ASSERT_TRUE(SetChordGridLineCount(f.score, 10000));
  // Even lines ask for 200 cells, more than the bar has ticks. The first line is one of them, and
  // its first two calls must still hear 60 and 62, one tick apart.
  for (int b = 0; b < 10000; ++b) ChordGridLines(f.score)[b].chordCount = static_cast<uint8_t>(b % 2 ? 16 : 200);
  AnalyseChordGrid(f.score);
  EXPECT_EQ((*f.score)->gridLineCount, 7999);
  EXPECT_EQ(ChordGridBarLength(f.score, 0), 16);
  EXPECT_EQ(Pitches(0), (std::vector<int>{60}));
  EXPECT_EQ(Pitches(1), (std::vector<int>{62}));
}

// The heap refuses the pitch list's size, both times it is asked.
void* RefusePitchList(size_t size) { return size == kGridPitchListSize * sizeof(int16_t) ? nullptr : std::malloc(size); }
void* ResizeBlock(void* block, size_t size) { return std::realloc(block, size); }
void ReleaseBlock(void* block) { std::free(block); }

TEST(ChordGridAnalysis, NoMemoryForThePitchListChangesNoCell) {
  GridFixture f;
  f.Grid({{4, 4}}, {2});
  f.StaffOf({{60, 4 * kQuarter, false}});
  // A chord in the second cell, so that emptying the grid before the failure would be noticed.
  f.Cell(0, 1).root = 3;
  const GridLine before = ChordGridLines(f.score)[0];
  const PlatformMemoryOps refusing{RefusePitchList, ResizeBlock, ReleaseBlock, nullptr};
  const PlatformMemoryOps* saved = SetPlatformMemory(&refusing);
  const bool changed = AnalyseChordGrid(f.score);
  // Put back before any check: the refusing table is a local variable and must not stay installed
  // after the test returns.
  SetPlatformMemory(saved);
  EXPECT_FALSE(changed);
  // Compares every cell the line can hold, not just the two in use.
  for (int j = 0; j < kGridLineChords; ++j) {
    EXPECT_TRUE(ChordCellsEqual(&f.Cell(0, j), &before.chords[j])) << j;
    EXPECT_EQ(f.Cell(0, j).neckId, before.chords[j].neckId) << j;
  }
  EXPECT_EQ(MemError(), memFullErr);
  EXPECT_TRUE(Calls().empty());
}

}  // namespace grid_analysis_test

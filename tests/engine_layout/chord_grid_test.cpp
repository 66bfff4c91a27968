#include <cstring>

#include "engine/layout/chord_grid.h"
#include "engine/model/bar_edits.h"
#include "tests/engine_layout/layout_fixture.h"

namespace chord_grid_test {

// Marks line i by its first cell's octave, so that moves can be followed.
void Label(Partition score) {
  for (int i = 0; i < (*score)->gridLineCount; ++i) ChordGridLines(score)[i].chords[0].octave = static_cast<uint8_t>(i);
}

std::vector<int> Labels(Partition score) {
  std::vector<int> labels;
  for (int i = 0; i < (*score)->gridLineCount; ++i) labels.push_back(ChordGridLines(score)[i].chords[0].octave);
  return labels;
}

TEST(ChordGridLines, NewLinesHoldOneEmptyCell) {
  LayoutFixture f;
  ASSERT_TRUE(SetChordGridLineCount(f.score, 3));
  ASSERT_EQ((*f.score)->gridLineCount, 3);
  for (int i = 0; i < 3; ++i) {
    const GridLine& line = ChordGridLines(f.score)[i];
    EXPECT_EQ(line.chordCount, 1);
    for (const ChordShape& cell : line.chords) {
      EXPECT_STREQ(cell.text, "...");
      EXPECT_EQ(cell.root, -1);
      EXPECT_EQ(cell.accidental, 2);
      EXPECT_EQ(cell.third, 0);
      EXPECT_EQ(cell.seventh, 2);
      EXPECT_EQ(cell.fifth, 0);
      EXPECT_EQ(cell.ninth, 2);
      EXPECT_EQ(cell.isText, 0);
      EXPECT_EQ(cell.octave, 4);
      EXPECT_EQ(cell.bass, 0);
    }
  }
}

TEST(ChordGridLines, ResizingKeepsLinesAndInitialisesOnlyNewOnes) {
  LayoutFixture f;
  ASSERT_TRUE(SetChordGridLineCount(f.score, 2));
  ChordGridLines(f.score)[1].chordCount = 4;
  ASSERT_TRUE(SetChordGridLineCount(f.score, 5));
  EXPECT_EQ(ChordGridLines(f.score)[1].chordCount, 4);
  EXPECT_EQ(ChordGridLines(f.score)[4].chordCount, 1);
  ASSERT_TRUE(SetChordGridLineCount(f.score, 2));
  EXPECT_EQ(ChordGridLines(f.score)[1].chordCount, 4);
  // Past the largest count the grid stops at it.
  ASSERT_TRUE(SetChordGridLineCount(f.score, 40000));
  EXPECT_EQ((*f.score)->gridLineCount, kMaxGridLines);
  ASSERT_TRUE(SetChordGridLineCount(f.score, -5));
  EXPECT_EQ((*f.score)->gridLineCount, 0);
}

TEST(ChordGridLines, DeletionMovesLaterLinesDownOrCutsTheGrid) {
  const struct {
    const char* what;
    int first, count;
    std::vector<int> left;
  } cases[] = {
      {"a range inside", 1, 2, {0, 3, 4}},
      {"the first line", 0, 1, {1, 2, 3, 4}},
      {"a range ending at the last line", 3, 2, {0, 1, 2}},
      {"a range reaching past the last line cuts at its first", 2, 10, {0, 1}},
      {"no lines", 2, 0, {0, 1, 2, 3, 4}},
      {"a start past the grid", 7, 1, {0, 1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    LayoutFixture f;
    ASSERT_TRUE(SetChordGridLineCount(f.score, 5));
    Label(f.score);
    DeleteChordGridLines(f.score, c.first, c.count);
    EXPECT_EQ(Labels(f.score), c.left) << c.what;
  }
  LayoutFixture f;
  DeleteChordGridLines(f.score, 0, 3);  // no grid: nothing
  EXPECT_EQ((*f.score)->gridLines, nullptr);
}

TEST(ChordGridLines, LastUsedLineIsTheLastWithAManualChordInItsUsedCells) {
  const struct {
    const char* what;
    int line, cell, cells;
    int16_t expected;
  } cases[] = {
      {"no manual chord", -1, 0, 1, 0},
      {"manual chord in line 3", 3, 0, 1, 3},
      {"manual chord in the used second cell", 4, 1, 2, 4},
      {"manual chord in a cell past the used ones", 4, 3, 2, 0},
  };
  for (const auto& c : cases) {
    LayoutFixture f;
    EXPECT_EQ(GetLastUsedGridLine(f.score), 0) << c.what;
    ASSERT_TRUE(SetChordGridLineCount(f.score, 6));
    ChordGridLines(f.score)[4].chordCount = static_cast<uint8_t>(c.cells);
    if (c.line >= 0) ChordGridLines(f.score)[c.line].chords[c.cell].isText = 1;
    EXPECT_EQ(GetLastUsedGridLine(f.score), c.expected) << c.what;
  }
}

TEST(ChordGridLines, CellsCompareAllButTheirFormat) {
  ChordShape base{};
  ClearChordCell(&base);
  std::strcpy(base.text, "Am7");
  base.root = 5;
  const struct {
    const char* what;
    void (*change)(ChordShape*);
    bool equal;
  } cases[] = {
      {"the same", [](ChordShape*) {}, true},
      {"another format value", [](ChordShape* c) { c->neckId = 7; }, true},
      {"another text", [](ChordShape* c) { c->text[2] = '9'; }, false},
      {"another root", [](ChordShape* c) { c->root = 4; }, false},
      {"another accidental", [](ChordShape* c) { c->accidental = 1; }, false},
      {"another third", [](ChordShape* c) { c->third = -1; }, false},
      {"another seventh", [](ChordShape* c) { c->seventh = -1; }, false},
      {"another fifth", [](ChordShape* c) { c->fifth = 1; }, false},
      {"another ninth", [](ChordShape* c) { c->ninth = 0; }, false},
      {"another octave", [](ChordShape* c) { c->octave = 5; }, false},
      {"another bass", [](ChordShape* c) { c->bass = 1; }, false},
      {"manual", [](ChordShape* c) { c->isText = 1; }, false},
  };
  for (const auto& c : cases) {
    ChordShape other = base;
    c.change(&other);
    EXPECT_EQ(ChordCellsEqual(&base, &other), c.equal) << c.what;
  }
}

TEST(ChordGridLines, TheScoreModelDeletesFreesAndCountsThroughTheLayout) {
  LayoutFixture f;
  f.Bars({{4, 4}, {4, 4}, {4, 4}, {4, 4}, {4, 4}});
  (*f.score)->barsInUse = 5;
  ASSERT_TRUE(SetChordGridLineCount(f.score, 5));
  Label(f.score);
  // A manual chord in the last line keeps every bar.
  ChordGridLines(f.score)[4].chords[0].isText = 1;
  EXPECT_EQ(GetMinimumMesureCount(f.score), 5);
  DeleteMesures(f.score, 1, 2);
  EXPECT_EQ(Labels(f.score), (std::vector<int>{0, 3, 4}));
  FreeScoreChordGrid(f.score);
  EXPECT_EQ((*f.score)->gridLines, nullptr);
  EXPECT_EQ((*f.score)->gridLineCount, 0);
}

}  // namespace chord_grid_test

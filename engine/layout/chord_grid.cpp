#include "engine/layout/chord_grid.h"

#include <algorithm>
#include <cstring>

#include "engine/model/accidental_spelling.h"
#include "toolbox/core/memory.h"

namespace {

constexpr char kEmptyCellText[] = "...";

}  // namespace

GridLine* ChordGridLines(Partition score) {
  Handle lines = (*score)->gridLines;
  return lines ? reinterpret_cast<GridLine*>(*lines) : nullptr;
}

void ClearChordCell(ChordShape* cell) {
  std::memcpy(cell->text, kEmptyCellText, sizeof kEmptyCellText);
  cell->root = -1;
  cell->accidental = kNoAccidental;
  cell->third = 0;
  cell->seventh = 2;
  cell->fifth = 0;
  cell->ninth = 2;
  cell->isText = 0;
  cell->octave = 4;
  cell->bass = 0;
}

void InitChordGridLine(Partition score, int line) {
  GridLine* lines = ChordGridLines(score);
  if (!lines || line < 0 || line >= (*score)->gridLineCount) return;
  GridLine& l = lines[line];
  std::memset(&l, 0, sizeof l);
  for (ChordShape& cell : l.chords) ClearChordCell(&cell);
  l.chordCount = 1;
}

bool SetChordGridLineCount(Partition score, int n) {
  n = std::clamp(n, 0, kMaxGridLines);
  const int old = (*score)->gridLineCount;
  if (n == old && (*score)->gridLines) return true;
  const Size size = static_cast<Size>(n * sizeof(GridLine));
  if (!(*score)->gridLines) {
    (*score)->gridLines = NewHandle(size);
    if (!(*score)->gridLines) return false;
  } else if (!SetHandleSizeChecked((*score)->gridLines, size)) {
    return false;
  }
  (*score)->gridLineCount = static_cast<int16_t>(n);
  for (int i = old; i < n; ++i) InitChordGridLine(score, i);
  return true;
}

void DeleteChordGridLines(Partition score, int first, int count) {
  if (!(*score)->gridLines || first < 0 || count < 0) return;
  const int lines = (*score)->gridLineCount;
  if (first + count >= lines) {
    if (first < lines) SetChordGridLineCount(score, first);
    return;
  }
  if (count == 0) return;
  GridLine* l = ChordGridLines(score);
  std::memmove(l + first, l + first + count, (lines - first - count) * sizeof(GridLine));
  SetChordGridLineCount(score, lines - count);
}

void FreeChordGrid(Partition score) {
  DisposeHandleAndClear(&(*score)->gridLines);
  (*score)->gridLineCount = 0;
}

int16_t GetLastUsedGridLine(Partition score) {
  const GridLine* lines = ChordGridLines(score);
  for (int i = lines ? (*score)->gridLineCount - 1 : -1; i >= 0; --i) {
    const int used = std::clamp<int>(lines[i].chordCount, 1, kGridLineChords);
    for (int j = 0; j < used; ++j)
      if (lines[i].chords[j].isText) return static_cast<int16_t>(i);
  }
  return 0;
}

bool ChordCellsEqual(const ChordShape* a, const ChordShape* b) {
  return strncmp(a->text, b->text, sizeof a->text) == 0 && a->root == b->root && a->accidental == b->accidental &&
         a->third == b->third && a->seventh == b->seventh && a->fifth == b->fifth && a->ninth == b->ninth &&
         a->octave == b->octave && a->bass == b->bass && a->isText == b->isText;
}

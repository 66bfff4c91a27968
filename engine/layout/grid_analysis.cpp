/*
 * Walks the grid bar by bar and cell by cell, gathers the pitches that sound in each cell from all
 * pitched staves, and has a recogniser name the chord. One cursor per staff moves forward with the
 * cells, so no staff is read from its start again. The chord of one cell is handed to the next as
 * context, so cells have to be visited in order. Recognisers are installed beforehand through
 * SetGridChordRecognisers; without one, cells with notes are worked out as having no chord.
 */
#include "engine/layout/grid_analysis.h"

#include <algorithm>
#include <vector>

#include "engine/layout/chord_grid.h"
#include "engine/model/clef_key_changes.h"
#include "engine/model/engine_messages.h"
#include "engine/model/score_model.h"
#include "toolbox/core/memory.h"

namespace {

GridChordRecognisers gRecognisers = {};

constexpr int64_t kWholeTicks = 161280;

// Where the walk through one staff's objects stands.
struct StaffCursor {
  Portee staff;
  int32_t index;
  // The tick at which the object at `index` begins. Objects are timed by adding up durations, so
  // the two fields have to move together.
  int64_t start;
};

// The pitches of one staff's notes that sound between `from` and `to`, the
// instrument's transposition added. The cursor stays at the first note
// that sounded, for the next cell may still hear it.
void CollectPitches(Partition score, StaffCursor* cursor, int64_t from, int64_t to, int16_t* list, int* count) {
  Portee staff = cursor->staff;
  const int32_t objectCount = (*staff)->objectCount;
  int32_t i = cursor->index;
  int64_t start = cursor->start;
  int32_t firstIndex = -1;
  int64_t firstStart = 0;
  for (; i < objectCount && start < to; ++i) {
    const PorteeObjet& o = Objets(staff)[i];
    // A note counts if it ends after the cell begins. For a cell starting at 40320, a note from 0
    // lasting 40320 is left out and one lasting 60480 is taken.
    if (o.pitch >= 0 && start + o.duration > from) {
      if (firstIndex < 0) {
        firstIndex = i;
        firstStart = start;
      }
      // One place stays free for the -1 that AnalyseChordGrid writes after the last pitch.
      if (*count >= kGridPitchListSize - 1) {
        // Only the pitches after the overflow count.
        ReportBigBadError("NERGRILL", 1);
        *count = 0;
      }
      list[(*count)++] = static_cast<int16_t>(AddInstrumentTransposition(score, staff, o.pitch));
    }
    // Notes of a chord share one start, so time moves on only after the chord's last note.
    if (!(o.flags & kChordNext)) start += o.duration;
  }
  cursor->index = firstIndex >= 0 ? firstIndex : i;
  cursor->start = firstIndex >= 0 ? firstStart : start;
}

void NoChord(int chord[kChordTones]) { std::fill(chord, chord + kChordTones, -1); }

}  // namespace

int64_t ChordGridBarLength(Partition score, int bar) {
  const Handle table = (*score)->barTables[0];
  // The smaller of the two counts is used, so no bar is read past the table's real end.
  const int count = std::min<int>((*score)->barTableCount, table ? MesureTableCount(table) : 0);
  if (count <= 0) return kWholeTicks;
  const TimeSignature& sig = MesureTable(table)[std::clamp(bar, 0, count - 1)].timeSignature;
  if (sig.numerator <= 0 || sig.denominator <= 0) return kWholeTicks;
  // Multiplying first keeps the division exact where it can be: 3/4 gives 3 x 161280 / 4 = 120960.
  return int64_t{sig.numerator} * kWholeTicks / sig.denominator;
}

void SetGridChordRecognisers(const GridChordRecognisers& recognisers) { gRecognisers = recognisers; }

bool AnalyseChordGrid(Partition score) {
  if (!score || !SetChordGridLineCount(score, (*score)->barsInUse)) return false;
  if ((*score)->gridAnalysed) return false;
  (*score)->gridAnalysed = 1;
  // gridAnalysed is already set, so a score that stops here or for lack of memory below is not
  // tried again while the flag stands.
  if ((*score)->porteeCount <= 0) return false;
  std::vector<StaffCursor> cursors;
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    if ((*staff)->pitched) cursors.push_back(StaffCursor{staff, 0, 0});
  }
  auto* list = reinterpret_cast<int16_t*>(NewPtr(static_cast<Size>(kGridPitchListSize * sizeof(int16_t))));
  if (!list) return false;
  const GridChordRecogniser recognise =
      (*score)->gridRecognitionStyle ? gRecognisers.alternative : gRecognisers.plain;
  bool changed = false;
  int previous[kChordTones];
  NoChord(previous);
  int64_t barStart = 0;
  for (int b = 0; b < (*score)->gridLineCount; ++b) {
    const int64_t length = ChordGridBarLength(score, b);
    const int cells = std::clamp<int>(ChordGridLines(score)[b].chordCount, 1, kGridLineChords);
    int64_t cellStart = barStart;
    for (int j = 0; j < cells; ++j) {
      const int64_t cellEnd = cellStart + length / cells;
      // Copied before the cell is rewritten, both for the recogniser and to detect a change at the
      // end.
      const ChordShape before = ChordGridLines(score)[b].chords[j];
      // A text cell is left as written, but its chord still becomes the context for the next cell.
      if (before.isText) {
        IntervalsToChord(&before, previous, false);
      } else {
        int count = 0;
        for (StaffCursor& cursor : cursors) CollectPitches(score, &cursor, cellStart, cellEnd, list, &count);
        if (count > 0) {
          list[count] = -1;
          KeySignature key{};
          GetPrevailingKey(score, b, &key);
          if (recognise) recognise(&key, kChordTones, list, &before, previous);
          else NoChord(previous);
          ChordToIntervalsInKey((*score)->chordNameFormat, &key, previous, &ChordGridLines(score)[b].chords[j]);
        } else {
          ClearChordCell(&ChordGridLines(score)[b].chords[j]);
          // Silence also clears the context, so the next chord is judged without a predecessor.
          NoChord(previous);
        }
        if (!ChordCellsEqual(&before, &ChordGridLines(score)[b].chords[j])) changed = true;
      }
      cellStart = cellEnd;
    }
    // The next bar starts from the full length, not from the last cell's end, so ticks lost in
    // dividing the bar do not add up.
    barStart += length;
  }
  DisposePtr(list);
  // An accompaniment prepared from the old chords no longer fits, so it is marked as not ready.
  if (changed) (*score)->accompanimentReady = 0;
  return changed;
}

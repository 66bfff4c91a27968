// The bracket around structural edits: before the change every object is
// numbered and the staves' timelines are kept; after it the kept snapshot
// is mapped back and released. Only the outermost bracket acts.
#include "engine/model/score_model.h"
#include "toolbox/core/log.h"

uint8_t gPreserveSwitch = 1;
int32_t gPreserveNesting = 0;
Handle gObjetSnapshot = nullptr;

namespace {
// The syllables of the two lyric lines, kept from the outermost preserve.
Handle gLyricSnapshots[2] = {nullptr, nullptr};
}  // namespace

namespace {

// One object of the snapshot: where it stood before the change.
struct ObjetAnchor {
  int16_t staff;
  int32_t sequence;
  int32_t tick;
};

Handle TakeObjetSnapshot(Partition score) {
  Handle snapshot = NewHandleClear(0);
  if (!snapshot) return nullptr;
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    for (int i = 0; i < (*staff)->objectCount; ++i) {
      ObjetAnchor anchor{static_cast<int16_t>(s), Objets(staff)[i].sequence, GetObjetTime(staff, i)};
      if (PtrAndHand(&anchor, snapshot, sizeof anchor) != noErr) return snapshot;
    }
  }
  return snapshot;
}

}  // namespace

void PreserveObjetsPartitionAvantChangement(Partition score) {
  if (!gPreserveSwitch || !score) return;
  if (gPreserveNesting++ > 0) return;
  if (gObjetSnapshot) {
    ReportAlert("PreserveObjetsPartitionAvantChangement: reentrance");
    return;
  }
  SetPorteeObjetSequence(score);
  gObjetSnapshot = TakeObjetSnapshot(score);
  PreserveStaffGraphics(score, true);
  PreserveDynamics(score);
  PreserveTextes(score);
  PreserveEffets(score);
  gLyricSnapshots[0] = PreserveLyricSyllables(score, kTexteLyric1);
  gLyricSnapshots[1] = PreserveLyricSyllables(score, kTexteLyric2);
}

void RestaureObjetsPartitionApresChangement(Partition score) {
  if (!gPreserveSwitch) return;
  if (gPreserveNesting <= 0) {
    ReportAlert("RestaureObjetsPartitionApresChangement: no save");
    return;
  }
  if (--gPreserveNesting > 0) return;
  if (!gObjetSnapshot) {
    ReportAlert("RestaureObjetsPartitionApresChangement: no save");
    return;
  }
  // The objects keep their order through a change of bars; what is anchored
  // to them is mapped back to their new ticks.
  RestoreStaffGraphics(score, true);
  RestoreDynamics(score);
  RestoreTextes(score);
  RestoreEffets(score);
  for (int line = 0; line < 2; ++line) {
    RestoreLyricSyllables(score, line + 1, gLyricSnapshots[line]);
    gLyricSnapshots[line] = nullptr;
  }
  DisposeHandleAndClear(&gObjetSnapshot);
}

// The engine's document and its scores: allocation with defaults,
// selection, freeing and deletion.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/model/accompaniment_patterns.h"
#include "engine/model/param_curves.h"
#include "engine/model/score_model.h"
#include "toolbox/core/log.h"

void InitRehearsalMarkDefaults(Partition score) {
  // The reference points into the handle's block, so it holds only while that block stays in
  // place; the lines below just store numbers and call nothing.
  PartitionRecord& s = **score;
  s.rehearsalFlag = 1;
  s.rehearsalFont = 65;
  s.rehearsalStyle = 1;
  s.rehearsalSize = 20;
  s.rehearsalFrame = 129;
  s.rehearsalOffset = 24;
  s.rehearsalShift = -8;
}

// With a document, the new score is appended to its list and becomes current; with null it joins
// no list and belongs to the caller. Null comes back when memory runs out.
Partition AllocPartition(MusicDocument* document) {
  auto score = reinterpret_cast<Partition>(NewHandleClear(sizeof(PartitionRecord)));
  if (!score) return nullptr;
  (*score)->hResolution = 72;
  (*score)->linearZoom = 72;
  (*score)->pageZoom = 72.0f;
  (*score)->deviceResolution = 72;
  (*score)->vResolution = 72;
  (*score)->resolution = 72.0f;
  (*score)->scale = 1.0f;
  (*score)->settings = gDefaultScoreSettings;
  (*score)->curvesOn = 1;
  (*score)->midiResolution = 192;
  (*score)->secondResolution = 420;
  ResetChannelParams(&(*score)->masterParams);
  InitRehearsalMarkDefaults(score);
  (*score)->layoutDefaults = gCurrentLayoutDefaults;
  (*score)->layoutDefaults.bytes[0] = 0;
  // A score without a document leaves here with styleRanges and gridStyle still null from the
  // cleared block.
  if (!document) return score;
  int count = document->scoreCount;
  // The longer list is allocated before the old one is given up, so a failure leaves the document
  // unchanged. With two scores it has room for three: two handles are copied and the new one goes
  // into list[2].
  auto list = reinterpret_cast<Partition*>(NewPtr(static_cast<Size>((count + 1) * sizeof(Partition))));
  if (!list) {
    // FreePartition empties the record but keeps its handle, hence the separate disposal.
    FreePartition(score);
    DisposeHandle(reinterpret_cast<Handle>(score));
    return nullptr;
  }
  if (count > 0) std::memcpy(list, document->scores, count * sizeof(Partition));
  if (document->scores) DisposePtr(document->scores);
  (*score)->document = document;
  list[count] = score;
  document->scores = list;
  (*score)->styleRanges = NewStyleRanges();
  (*score)->gridStyle = NewGridStyle();
  document->scoreCount = static_cast<int16_t>(count + 1);
  document->currentScore = score;
  return score;
}

// Leaves the record in place with its pointers and counts cleared; the handle and the document's
// list remain the caller's business, as in DeletePartition.
void FreePartition(Partition score) {
  if (!score) return;
  // Raised here and lowered after the collection is released; an early return added in between
  // would leave the counter unbalanced.
  ++(*score)->lock;
  DeleteAllPortees(score);
  if ((*score)->portees) DisposePtr((*score)->portees);
  (*score)->portees = nullptr;
  (*score)->porteeCount = 0;
  DisposeRenvois(score);
  (*score)->playedOrderGiven = 0;
  DeleteStylePorteeLinks(score);
  FreeStyleRanges(&(*score)->styleRanges);
  FreeStyleRanges(&(*score)->gridStyle);
  DeleteAccompanimentPatterns(score);
  FreeScoreChordGrid(score);
  FreeScorePages(score);
  for (Handle& table : (*score)->barTables) DisposeHandleAndClear(&table);
  (*score)->barTableCount = 0;
  DisposeHandleAndClear(&(*score)->playedSequence);
  (*score)->playedCount = 0;
  FreeTempoMap(score);
  ClearTempoMaps(score);
  // Must precede the disposal of the array, since the call is given both the array and its count.
  FreeScoreInstruments((*score)->instruments, (*score)->instrumentCount);
  if ((*score)->instruments) DisposePtr((*score)->instruments);
  (*score)->instruments = nullptr;
  (*score)->instrumentCount = 0;
  DeleteAllPageObjects(score);
  if ((*score)->collection) ReleaseCollection((*score)->collection);
  (*score)->collection = nullptr;
  --(*score)->lock;
  DisposeHandleAndClear(&(*score)->partGroups);
  DisposeHandleAndClear(&(*score)->rehearsalMarks);
  (*score)->pending = 0;
}

void ClearTempoMaps(Partition score) {
  if (!score) return;
  for (Handle& map : (*score)->tempoMaps) DisposeHandleAndClear(&map);
}

// Sets index and score together, so that they name the same entry; an index outside 0 to
// scoreCount - 1 changes neither.
void SelectPartition(MusicDocument* document, int index) {
  if (!document) return;
  if (index < 0 || index >= document->scoreCount) {
    // The current score stays as it was.
    ReportBigBadError("NERPOBJ", 125);
    return;
  }
  document->currentIndex = static_cast<int16_t>(index);
  document->currentScore = document->scores[index];
}

void DeletePartition(MusicDocument* document, Partition score) {
  if (!document) return;
  int found = -1;
  for (int i = 0; i < document->scoreCount; ++i)
    if (document->scores[i] == score) found = i;
  // A score that is not in the list is not freed; only the current score is cleared.
  if (found < 0) {
    document->currentScore = nullptr;
    return;
  }
  FreePartition(score);
  DisposeHandle(reinterpret_cast<Handle>(score));
  int count = document->scoreCount - 1;
  // Closes the gap: deleting entry 1 of 3 gives count 2 and moves one handle down. The block keeps
  // its size.
  std::memmove(document->scores + found, document->scores + found + 1,
               (count - found) * sizeof(Partition));
  document->scoreCount = static_cast<int16_t>(count);
  if (count == 0) {
    DisposePtr(document->scores);
    document->scores = nullptr;
    document->currentScore = nullptr;
    return;
  }
  // Runs after scoreCount is lowered, because SelectPartition checks against it. The follower that
  // slid into the gap is chosen, or the new last score when the deleted one was last.
  SelectPartition(document, found < count ? found : found - 1);
}

// Each pass removes entry 0 and the rest slide down, until the list itself is disposed of. The
// MusicDocument structure is not freed.
void FreeMusicDocument(MusicDocument* document) {
  if (!document) return;
  while (document->scoreCount > 0) DeletePartition(document, document->scores[0]);
  FreeVariants(document);
  FreeDocumentFileFields(&document->file);
}

void FreeDocumentFileFields(DocumentFileFields* fields) {
  DisposeHandleAndClear(&fields->extraData);
}

Partition NewPartition(MusicDocument* document) {
  Partition score = AllocPartition(document);
  if (!score) return nullptr;
  ++(*score)->lock;
  (*score)->document = document;
  (*score)->state = 0;
  (*score)->tempo = 60;
  (*score)->second16 = -1;
  if (std::fabs((*score)->scale - 1.0f) > 0.0001f) {
    (*score)->scale = 1.0f;
    RequestUpdate(score, kUpdateMesures | kUpdatePages);
    UpdatePartition(score, kUpdateMesures | kUpdatePages);
  }
  // A negative result only skips the naming; the score is still returned.
  int instrument = NewScoreInstrument(score);
  if (instrument >= 0) SetInstrumentName(score, instrument, "...");
  --(*score)->lock;
  UpdatePorteesLayout(score);
  RequestUpdate(score, kUpdateMesures);
  return score;
}

// Works on the current score and keeps the old selection when there is none or it has no portees.
// The third argument is not read, and start and end are stored unchecked.
void SetPartitionSelection(MusicDocument* document, int32_t start, int32_t ignored, int32_t end,
                           int32_t lastPortee) {
  Partition score = document ? document->currentScore : nullptr;
  if (!score || (*score)->porteeCount == 0) return;
  (*score)->selectionFirstPortee = GetLastPorteeOfGroup(score, 0);
  (*score)->selectionLastPortee = GetLastPorteeInGroupRun(score, lastPortee);
  (*score)->selectionStart = start;
  (*score)->selectionEnd = end;
  (*score)->selectionSet = 1;
}

void SelectWholePartition(MusicDocument* document) {
  Partition score = document ? document->currentScore : nullptr;
  if (!score || (*score)->porteeCount == 0) return;
  // Ends as the highest index whose portee is shown, or 0 when none is.
  int last = 0;
  for (int i = 0; i < (*score)->porteeCount; ++i)
    if ((*(*score)->portees[i])->shown) last = i;
  // One less than the start time of the mesure at index barsInUse: if that were 5000, the
  // selection would end at 4999.
  int32_t end = GetMesureStartTime(score, (*score)->barsInUse) - 1;
  SetPartitionSelection(document, -2, 0, end, last);
}

Handle GetViewBarTable(Partition score) {
  if (!score || (*score)->viewMode < 0 || (*score)->viewMode > 3) return nullptr;
  return (*score)->barTables[(*score)->viewMode];
}

// Tries the existing table first, then a plain update, and only then requests the same parts
// explicitly and updates again. The result can still be null, for instance when viewMode is
// outside 0 to 3.
Handle GetPartitionBarTable(Partition score) {
  if (!score) return nullptr;
  if (!GetViewBarTable(score)) {
    UpdatePartition(score, kUpdateMesures | kUpdatePages | kUpdateTimes);
    if (!GetViewBarTable(score)) {
      RequestUpdate(score, kUpdateMesures | kUpdatePages | kUpdateTimes);
      UpdatePartition(score, kUpdateMesures | kUpdatePages | kUpdateTimes);
    }
  }
  return GetViewBarTable(score);
}

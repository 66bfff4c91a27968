// The correction table of a document: one entry per IndexInPdf and kind in
// the order the user made them, and the undo history of snapshots, each a
// copy of the correction table and of the page-zone table.
#include <cstring>

#include "recognition/corrections/corrections.h"
#include "recognition/document_driver.h"
#include "recognition/recognition_pipeline.h"
#include "recognition/records/symbol_records.h"
#include "recognition/window_hooks.h"
#include "recognition/zones/page_zones.h"
#include "toolbox/core/memory.h"

namespace {

// One level of the undo history; either copy is null when its table was.
struct CorrectionsSnapshot {
  Handle corrections;
  Handle zones;
};

long CountSnapshots(const PDFDocument* document) {
  return CountHandleRecords(document->correctionsUndo, sizeof(CorrectionsSnapshot));
}

CorrectionsSnapshot* SnapshotAt(const PDFDocument* document, long index) {
  return reinterpret_cast<CorrectionsSnapshot*>(*document->correctionsUndo) + index;
}

Handle CopyTable(Handle table) { return table ? HandToHandBudget(table) : nullptr; }

void FreeTable(Handle* table) {
  if (*table) DisposeHandleBudget(*table);
  *table = nullptr;
}

void FreeSnapshot(CorrectionsSnapshot* snapshot) {
  FreeTable(&snapshot->corrections);
  FreeTable(&snapshot->zones);
}

// The undo levels with the snapshots they own.
void FreeSnapshotList(Handle levels) {
  const long count = CountHandleRecords(levels, sizeof(CorrectionsSnapshot));
  for (long i = 0; i < count; ++i) FreeSnapshot(reinterpret_cast<CorrectionsSnapshot*>(*levels) + i);
  DisposeHandleBudget(levels);
}

// The capture frees documents without knowing what undo levels own: from
// the moment a snapshot can exist, the capture frees them through this.
[[maybe_unused]] const bool kFreerInstalled = [] {
  gFreeCorrectionsUndo = FreeSnapshotList;
  return true;
}();

// Kinds that change what a page's recognition starts from.
bool ChangesPageInput(int32_t kind) {
  return kind == kCorrectionWord || kind == kCorrectionDisableObject || kind == kCorrectionFreeText;
}

void MarkPageForReprocess(PDFDocument* document, long pageIndex) {
  document->restructurePending = 1;
  ClearPageProcessed(document, pageIndex);
}

void TellWindow(PDFDocument* document) { gRecognitionWindowHooks.SetSettingsModified(document); }

}  // namespace


bool AddCorrection(PDFDocument* document, long pageIndex, int32_t indexInPdf, int32_t kind, int32_t value,
                   int32_t extra, bool withUndo) {
  if (!document) return false;
  if (withUndo) {
    PushCorrectionsUndo(document);
    TellWindow(document);
  }
  if (ChangesPageInput(kind)) MarkPageForReprocess(document, pageIndex);
  if (CorrectionRecord* existing = FindCorrection(document, indexInPdf, kind)) {
    existing->value = value;
    existing->extra = extra;
    return true;
  }
  const CorrectionRecord entry{indexInPdf, kind, value, extra};
  return AppendRecord(&document->corrections, &entry, sizeof entry);
}

void RemoveCorrectionAt(PDFDocument* document, long pageIndex, long index) {
  if (!document || index < 0 || index >= CountCorrections(document->corrections)) return;
  PushCorrectionsUndo(document);
  TellWindow(document);
  const int32_t kind = CorrectionAt(document->corrections, index)->kind;
  if (kind == kCorrectionWord || kind == kCorrectionDisableObject) MarkPageForReprocess(document, pageIndex);
  RemoveRecordAt(document->corrections, index, sizeof(CorrectionRecord));
}

void RemoveCorrectionsOf(PDFDocument* document, long pageIndex, int32_t indexInPdf) {
  if (!document) return;
  for (;;) {
    const CorrectionRecord* found = FindCorrection(document, indexInPdf, 0);
    if (!found) return;
    RemoveCorrectionAt(document, pageIndex, found - CorrectionAt(document->corrections, 0));
  }
}

bool RemoveCorrection(PDFDocument* document, int32_t indexInPdf, int32_t kind) {
  const CorrectionRecord* found = FindCorrection(document, indexInPdf, kind);
  if (!found) return false;
  RemoveRecordAt(document->corrections, found - CorrectionAt(document->corrections, 0), sizeof(CorrectionRecord));
  return true;
}

CorrectionRecord* FindCorrection(PDFDocument* document, int32_t indexInPdf, int32_t kind) {
  if (!document) return nullptr;
  return const_cast<CorrectionRecord*>(FindCorrection(document->corrections, indexInPdf, kind));
}

int16_t FindObjectCorrection(PDFDocument* document, int32_t indexInPdf) {
  if (!document) return -1;
  const long count = CountCorrections(document->corrections);
  // The answer is a 16-bit index: entries past it are not reachable here.
  for (long i = 0; i < count && i <= INT16_MAX; ++i) {
    const CorrectionRecord& c = *CorrectionAt(document->corrections, i);
    if (c.key == indexInPdf && (c.kind == kCorrectionWord || c.kind == kCorrectionDisableObject))
      return static_cast<int16_t>(i);
  }
  return -1;
}

long CountCorrectionsUndo(const PDFDocument* document) { return document ? CountSnapshots(document) : 0; }

void PushCorrectionsUndo(PDFDocument* document) {
  if (!document) return;
  gRecognitionWindowHooks.FreeAnnotationUndo(document);
  long count = CountSnapshots(document);
  if (count >= kCorrectionsUndoLevels) {
    FreeSnapshot(SnapshotAt(document, 0));
    RemoveRecordAt(document->correctionsUndo, 0, sizeof(CorrectionsSnapshot));
    --count;
  }
  CorrectionsSnapshot snapshot{CopyTable(document->corrections), CopyTable(document->zones)};
  // A copy that failed would restore an empty table: no snapshot then.
  if ((document->corrections && !snapshot.corrections) || (document->zones && !snapshot.zones) ||
      !AppendRecord(&document->correctionsUndo, &snapshot, sizeof snapshot))
    FreeSnapshot(&snapshot);
}

void UndoLastCorrection(PDFDocument* document) {
  const long count = CountCorrectionsUndo(document);
  if (count == 0) return;
  CorrectionsSnapshot newest = *SnapshotAt(document, count - 1);
  RemoveRecordAt(document->correctionsUndo, count - 1, sizeof(CorrectionsSnapshot));
  // The pages touched by what is undone and by what comes back are both
  // recognised again.
  MarkCorrectedPagesForReprocess(document);
  ApplyZones(document);
  FreeTable(&document->corrections);
  FreeTable(&document->zones);
  document->corrections = newest.corrections;
  document->zones = newest.zones;
  MarkCorrectedPagesForReprocess(document);
  ApplyZones(document);
  TellWindow(document);
  ReprocessDocument(document);
}

void ClearCorrectionsUndo(PDFDocument* document) {
  if (!document || !document->correctionsUndo) return;
  FreeSnapshotList(document->correctionsUndo);
  document->correctionsUndo = nullptr;
}

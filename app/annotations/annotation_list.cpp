// A document window's annotation list, its undo ring and selection.
#include "app/annotations/annotation_list.h"

#include <cstring>

#include "app/annotations/page_zone_editing.h"
#include "app/shell/document_window.h"
#include "app/shell/stand_ins.h"
#include "pdfcapture/capture.h"
#include "recognition/corrections/corrections.h"

namespace {

// Gives null for a null window, so callers need only test the one pointer.
WindowAnnotations* Of(DocumentWindow* window) { return window ? &window->annotations : nullptr; }

void DisposeRecord(Annotation* record) {
  if (record->routines.Dispose) record->routines.Dispose(record);
}

void MarkChanged(DocumentWindow* window) {
  RedrawDocumentWindow(window);
  MarkDocumentWindowModified(window);
}

// Takes one record out and closes the gap by shifting the records in between, whose order is kept.
// With A B C D E, moving 1 to 3 gives A C D B E; moving 3 to 1 gives A D B C E. Only from is
// checked here, so to must already be a valid index. The records move as plain bytes and their
// handles go with them, so nothing is duplicated or freed.
void MoveRecord(DocumentWindow* window, long from, long to) {
  WindowAnnotations* a = Of(window);
  const long count = a ? CountAnnotationRecords(a->list) : 0;
  if (from < 0 || from >= count || from == to) return;
  Annotation* records = AnnotationAt(a->list, 0);
  // Held by value because the memmove below overwrites this slot.
  const Annotation moving = records[from];
  if (from < to)
    std::memmove(records + from, records + from + 1, static_cast<size_t>(to - from) * sizeof(Annotation));
  else
    std::memmove(records + to + 1, records + to, static_cast<size_t>(from - to) * sizeof(Annotation));
  records[to] = moving;
}

}  // namespace

// The count is not stored anywhere: it follows from the handle's size, so resizing the handle is
// what adds or removes records.
long CountAnnotationRecords(Handle list) { return list ? GetHandleSize(list) / static_cast<Size>(sizeof(Annotation)) : 0; }

// The pointer goes straight into the handle's block. Growing or shrinking the list can move that
// block, so fetch the record again after such a call.
Annotation* AnnotationAt(Handle list, long index) {
  if (index < 0 || index >= CountAnnotationRecords(list)) return nullptr;
  return reinterpret_cast<Annotation*>(*list) + index;
}

// Frees the list but cannot clear the caller's variable; whoever keeps the handle must set it to
// null or replace it.
void DisposeAnnotationList(Handle list) {
  if (!list) return;
  for (long i = CountAnnotationRecords(list) - 1; i >= 0; --i) DisposeRecord(AnnotationAt(list, i));
  DisposeHandleBudget(list);
}

Handle CopyAnnotationList(Handle list) {
  // A null list becomes an empty handle, not null. An undo slot can thus hold "no annotations yet"
  // and still differ from a slot that was never filled, which is null.
  Handle copy = list ? HandToHandBudget(list) : NewHandleBudget(0);
  if (!copy) return nullptr;
  for (long i = 0; i < CountAnnotationRecords(copy); ++i) {
    Annotation* record = AnnotationAt(copy, i);
    // Until this runs, the copied record holds the same text and picture handles as the original,
    // and disposing either list would free them for both.
    if (record->routines.Duplicate) record->routines.Duplicate(record);
  }
  return copy;
}

bool AppendAnnotation(Handle* list, const Annotation* record) {
  if (!*list) *list = NewHandleBudget(0);
  // The bytes are copied as they are, so on success the list owns the record's handles and the
  // caller must not dispose them. On failure they stay with the caller.
  return *list && PtrAndHandBudget(record, *list, sizeof *record) == noErr;
}

long CreateAnnotationAt(DocumentWindow* window, uint32_t kind, Point where) {
  WindowAnnotations* a = Of(window);
  if (!a) return -1;
  Rect pageRect;
  const long page = PageAtViewPoint(window, &pageRect, where);
  if (page < 0) return -1;
  // The point in page units.
  const float h = static_cast<float>(where.h - pageRect.left) / window->zoom;
  const float v = static_cast<float>(where.v - pageRect.top) / window->zoom;
  Annotation record;
  InitAnnotationDefaults(&record);
  record.kind = kind;
  if (kind == kAnnotationPost) BindAnnotationRoutines(&record);
  // Style comes before Init, which frees any picture copied from the template and leaves the new
  // note without one. It also needs the defaults set first, since it disposes the picture handle
  // it finds in the record.
  CopyAnnotationStyle(&record, &gAnnotationTemplate);
  if (record.routines.Init) record.routines.Init(&record, h, v);
  record.page = static_cast<int32_t>(page);
  if (!AppendAnnotation(&a->list, &record)) {
    // The list did not take the record, so its handles are still owned here.
    DisposeRecord(&record);
    return -1;
  }
  return CountAnnotationRecords(a->list) - 1;
}

long CountAnnotations(DocumentWindow* window) {
  WindowAnnotations* a = Of(window);
  return a ? CountAnnotationRecords(a->list) : 0;
}

void DeleteAnnotation(DocumentWindow* window, long index) {
  WindowAnnotations* a = Of(window);
  const long count = a ? CountAnnotationRecords(a->list) : 0;
  if (index < 0 || index >= count) return;
  // The record's handles must go while it is still in the list; the move then puts it last, where
  // shrinking the handle by one record cuts it off.
  DisposeRecord(AnnotationAt(a->list, index));
  MoveRecord(window, index, count - 1);
  SetHandleSizeBudget(a->list, static_cast<Size>((count - 1) * sizeof(Annotation)));
}

void BringAnnotationToFront(DocumentWindow* window, long index) { MoveRecord(window, index, CountAnnotations(window) - 1); }

void SendAnnotationToBack(DocumentWindow* window, long index) { MoveRecord(window, index, 0); }

// Call this before changing the list, since it saves the state to return to. The level names the
// next slot to fill: after slot 15 it wraps to 0, so the seventeenth push in a row replaces the
// oldest copy.
void PushAnnotationUndo(DocumentWindow* window) {
  WindowAnnotations* a = Of(window);
  if (!a) return;
  if (PDFDocument* document = window->document) ClearCorrectionsUndo(document);
  Handle& slot = a->undoRing[a->undoLevel];
  DisposeAnnotationList(slot);
  slot = CopyAnnotationList(a->list);
  a->undoLevel = static_cast<int16_t>((a->undoLevel + 1) % kAnnotationUndoLevels);
}

void UndoAnnotations(DocumentWindow* window) {
  WindowAnnotations* a = Of(window);
  if (!a) return;
  // Adding 15 before the modulo steps back by one without going negative: level 0 becomes 15,
  // level 5 becomes 4.
  a->undoLevel = static_cast<int16_t>((a->undoLevel + kAnnotationUndoLevels - 1) % kAnnotationUndoLevels);
  Handle& slot = a->undoRing[a->undoLevel];
  if (!slot) return;
  // The two handles trade places without copying, so the state being left stays in the ring at the
  // current level, where RedoAnnotations looks for it.
  Handle current = a->list;
  a->list = slot;
  slot = current;
  MarkChanged(window);
}

void RedoAnnotations(DocumentWindow* window) {
  WindowAnnotations* a = Of(window);
  if (!a || !a->undoRing[a->undoLevel]) return;
  // Copied before the current list is disposed, so the window keeps its annotations when memory is
  // short. The ring keeps its own handle.
  Handle copy = CopyAnnotationList(a->undoRing[a->undoLevel]);
  if (!copy) return;
  DisposeAnnotationList(a->list);
  a->list = copy;
  MarkChanged(window);
  a->undoLevel = static_cast<int16_t>((a->undoLevel + 1) % kAnnotationUndoLevels);
}

void ClearAnnotationUndo(DocumentWindow* window) {
  WindowAnnotations* a = Of(window);
  if (!a) return;
  for (Handle& slot : a->undoRing) {
    // Unused slots are null, which DisposeAnnotationList passes over.
    DisposeAnnotationList(slot);
    slot = nullptr;
  }
  a->undoLevel = 0;
}

void ForgetAnnotations(DocumentWindow* window) {
  WindowAnnotations* a = Of(window);
  if (!a) return;
  DisposeAnnotationList(a->list);
  a->list = nullptr;
  ClearAnnotationUndo(window);
}

long FindFirstSelectedAnnotation(DocumentWindow* window) {
  WindowAnnotations* a = Of(window);
  const long count = a ? CountAnnotationRecords(a->list) : 0;
  for (long i = 0; i < count; ++i)
    if (AnnotationAt(a->list, i)->selected) return i;
  return -1;
}

bool SelectAnnotation(DocumentWindow* window, long index, bool deselectOthers, bool goToPage) {
  WindowAnnotations* a = Of(window);
  if (!a) return false;
  Annotation* record = AnnotationAt(a->list, index);
  const long first = FindFirstSelectedAnnotation(window);
  bool changed = false;
  if (record && index != first) {
    // Has to come before the record is marked, or it would clear the new selection too.
    if (deselectOthers && first >= 0) SelectAllAnnotations(window, false);
    record->selected = 1;
    // Setting both values puts the note at full opacity at once, with no difference left to fade
    // through.
    record->shownOpacity = record->targetOpacity = 1;
    RefreshPageView(window);
    RedrawAnnotationPalette();
    changed = true;
  }
  // Runs even when the record was already selected and the result is false.
  if (goToPage && record) GoToPage(window, record->page);
  return changed;
}

void SelectAllAnnotations(DocumentWindow* window, bool selected) {
  WindowAnnotations* a = Of(window);
  if (!a) return;
  for (long i = 0; i < CountAnnotationRecords(a->list); ++i) AnnotationAt(a->list, i)->selected = selected ? 1 : 0;
  RedrawAnnotationPalette();
}

void ForEachSelectedAnnotation(DocumentWindow* window, void (*setter)(Annotation* record, void* data), void* data) {
  WindowAnnotations* a = Of(window);
  if (!a) return;
  for (long i = 0; i < CountAnnotationRecords(a->list); ++i) {
    Annotation* record = AnnotationAt(a->list, i);
    if (!record->selected) continue;
    setter(record, data);
    // The record is looked up again because the setter may have caused the list's block to move.
    RedrawAnnotation(window, AnnotationAt(a->list, i));
  }
}

void SetSelectedArrowPart(DocumentWindow* window, int part, uint32_t code) {
  WindowAnnotations* a = Of(window);
  if (!a) return;
  for (long i = 0; i < CountAnnotationRecords(a->list); ++i) {
    Annotation* record = AnnotationAt(a->list, i);
    // A part outside the three arrow parts leaves the record as it was.
    if (record->selected) SetArrowPartCode(record, part, code);
  }
}

void DeleteSelectedAnnotations(DocumentWindow* window) {
  WindowAnnotations* a = Of(window);
  if (!a) return;
  PushAnnotationUndo(window);
  // Runs from the end because a deletion shifts later records down by one; going forward would
  // skip the record after each deleted one.
  for (long i = CountAnnotationRecords(a->list) - 1; i >= 0; --i)
    if (AnnotationAt(a->list, i)->selected) DeleteAnnotation(window, i);
  RefreshDocumentContents(window);
  RefreshPageView(window);
  // Stacking positions have changed with the deletions, so the search through stacked annotations
  // starts afresh.
  a->clickedLast = 0;
  MarkDocumentWindowModified(window);
  RedrawAnnotationPalette();
}

// The annotations of a document window: the list in drawing order (the
// first drawn first, the last on top), creation, deletion and stacking,
// the selection, and the 16-level undo ring.
#pragma once

#include <cstdint>

#include "app/annotations/annotation_record.h"

struct DocumentWindow;
struct PDFDocument;

constexpr int kAnnotationUndoLevels = 16;

// The annotation fields of a document window record.
struct WindowAnnotations {
  uint8_t shown;
  int16_t undoLevel;    // 0 .. 15
  int16_t clickedLast;  // where the search through stacked annotations starts
  Handle undoRing[kAnnotationUndoLevels];
  Handle list;  // Annotation records; null until the first one
  uint32_t lastFadeStep;
};

// The record at an index of a list; null out of range.
Annotation* AnnotationAt(Handle list, long index);
long CountAnnotationRecords(Handle list);

// ---- Lists ----
// Each record's dispose routine, then the handle; nothing for none.
void DisposeAnnotationList(Handle list);
// A copy whose records own copies of their text and picture; an empty list
// for none; null when the copy cannot be made.
Handle CopyAnnotationList(Handle list);
// Appends a copy of the record (which hands over what it owns); false when
// the list cannot grow.
bool AppendAnnotation(Handle* list, const Annotation* record);

// ---- A window's annotations ----
// A new annotation of the kind under a point of the view, in the
// template's style: its index, -1 when no page lies there.
long CreateAnnotationAt(DocumentWindow* window, uint32_t kind, Point where);
long CountAnnotations(DocumentWindow* window);
void DeleteAnnotation(DocumentWindow* window, long index);
// Moves the record to the end of the list (drawn last) or to its start.
void BringAnnotationToFront(DocumentWindow* window, long index);
void SendAnnotationToBack(DocumentWindow* window, long index);

// ---- Undo ring ----
// Saves a copy of the list at the undo level and advances the level; the
// corrections' own undo history is emptied first.
void PushAnnotationUndo(DocumentWindow* window);
void UndoAnnotations(DocumentWindow* window);
void RedoAnnotations(DocumentWindow* window);
void ClearAnnotationUndo(DocumentWindow* window);
// Disposes the list and the undo ring, as a window does when it closes or
// re-reads its settings.
void ForgetAnnotations(DocumentWindow* window);

// ---- Selection ----
long FindFirstSelectedAnnotation(DocumentWindow* window);
bool SelectAnnotation(DocumentWindow* window, long index, bool deselectOthers, bool goToPage);
void SelectAllAnnotations(DocumentWindow* window, bool selected);
void ForEachSelectedAnnotation(DocumentWindow* window, void (*setter)(Annotation* record, void* data), void* data);
void SetSelectedArrowPart(DocumentWindow* window, int part, uint32_t code);
void DeleteSelectedAnnotations(DocumentWindow* window);

// Slurs and ties: the drawings that may be slurs are collected per page,
// attached to the notes at their two ends, then, once the parts are built,
// the halves broken by system ends are joined and the slurs between two
// equal notes that follow each other become ties.
#pragma once

#include <cstdint>

#include "pdfcapture/capture.h"
#include "recognition/records/part_records.h"
#include "recognition/records/slur_records.h"
#include "recognition/records/symbol_records.h"

// A path identified as a slur with some complexity, an image identified as
// one, or a character of a non-system font whose glyph is one, at least
// HauteurMinCoule × m wide (m the page's mean interline). The object's box
// goes to box.
bool IsSlurCandidate(PDFDocument* document, const PDFObject* object, float m, FloatRect* box);
// The page's candidates as they are (list A, duplicates replaced by the
// larger) and with touching pieces merged (list B).
void CollectPageSlurCandidates(PDFDocument* document, RecPage* page);
// Both lists on every page, then the document's choice between them: the
// merged lists when merging made notably fewer candidates.
void CollectSlurCandidates(PDFDocument* document);
// Attaches every candidate of the page wide enough to the notes at its
// ends, then frees the list.
void AttachSlurCandidates(PDFDocument* document, RecPage* page);

// The two end points of a slur drawing, left first.
struct SlurExtent {
  float leftX, leftY;
  float rightX, rightY;
};
// Attaches one slur (its ends, the drawing's box and kind, 1 for a line);
// true when a chord diagram or a note took it.
bool AttachSlur(PDFDocument* document, RecPage* page, const SlurExtent& extent, int32_t objectIndex,
                const FloatRect& drawingBox, int32_t drawingKind);
// Appends one end to the note's slur list; false when memory ran out.
bool AddSlurEnd(RecSymbol* note, bool curveAbove, bool placeAbove, bool isStart, bool broken, float offset,
                int32_t objectIndex, const FloatRect& box, int32_t drawingKind);
// The first end of a whose slur id is also on b; null when none.
SlurEnd* FindSharedSlur(RecSymbol* a, RecSymbol* b);
// The first note of the part with an end (not a start) of that id; its bar
// index goes to barIndex (-1 when none).
RecSymbol* FindNoteWithSlurEnd(RecPart* part, int32_t id, long* barIndex);

// Joins the broken halves of every part; with "ErrorSlur" the halves left
// alone are reported.
void BuildSlurs(PDFDocument* document);
// Turns into ties the slurs between two notes of one pitch of which the
// second starts where the first ends; where the second landed in another
// voice of the staff, that voice and the tie's trade the rest of its bar.
void BuildTies(PDFDocument* document);

// Oblique and short lines: every straight segment of a page, whatever its
// slope (beams, tuplet brackets, hairpins, tremolo strokes, slurs drawn as
// polylines, strokes of accidentals), with the pieces that continue each
// other joined, and a state that says which later pass took each one.
#pragma once

#include <cstdint>

#include "pdfcapture/capture.h"
#include "recognition/records/staff_records.h"

// A segment on its way into the page's list.
struct ObliqueSegment {
  int32_t pdfIndex;
  int32_t objectKind;
  float x1, y1, x2, y2;
  float thickness;
  const FloatRect* clip;  // null: not clipped
  float minLength;        // in x
};

// Builds the page's obliqueLines; a page without staves (mean spacing 0)
// gets an empty list.
void BuildObliqueLines(PDFDocument* document, RecPage* page);
void CollectObliqueLines(PDFDocument* document, RecPage* page, Handle objects, const FloatRect* clipOverride,
                         float scale, bool disableObjects, float minLength);
// Orders, clips and joins the segment, or appends it; true when joined.
bool AddObliqueLine(const ObliqueSegment& segment, PDFDocument* document, RecPage* page, float scale);
// Clips the segment to the rectangle; a segment that misses it, or a
// degenerate rectangle, leaves the single point (x1, y1).
void ClipSegmentToRect(const FloatRect& rect, float* x1, float* y1, float* x2, float* y2);
// Joins the segment into the first free record of the page that is the
// same stroke or a collinear piece of it; true when joined.
bool JoinObliqueLine(RecPage* page, int32_t pdfIndex, float scale, float x1, float y1, float x2, float y2,
                     float thickness, bool allowInside);
// The collinear join of new segment a into record r within tolerance m;
// r takes the merged ends. False (r untouched) when they do not continue
// each other or a has no length.
bool MergeCollinearSegments(const ObliqueSegment& a, ObliqueLine* r, float m, bool allowInside);
// Both ends of the line lie within the page's spacing of the ends of a
// staff-line candidate that a staff took.
bool IsOnStaffLine(RecPage* page, const ObliqueLine& line);

void ResetObliqueLineStates(PDFDocument* document);
// A free record other than `line`, thin enough for a bracket, that starts
// within xTol of line's end and lies within yTol of its continuation.
ObliqueLine* FindObliqueLineOnExtension(RecPage* page, const ObliqueLine* line, float xTol, float yTol);
// The first free record other than `line` whose start lies within
// `distance` of line's end.
ObliqueLine* FindObliqueLineNearEnd(RecPage* page, const ObliqueLine* line, float distance);
// Follows the segments that start near the end of the previous one (each
// taken once, at most 999); with at least one follower, `object` becomes
// the line from line's start to the last end, every segment of the chain
// is marked as a slur, and the result is true.
bool ChainObliqueLines(RecPage* page, ObliqueLine* line, PDFObject* object);

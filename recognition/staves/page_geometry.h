// The geometric questions the recognition passes keep asking about a page:
// which staff holds a point or a height, where the staves end, what the
// page's staff spacing is, which line lies near a glyph, whether a
// rectangle is framed by lines. Pure reads or small flag updates.
#pragma once

#include <cstdint>

#include "pdfcapture/capture.h"
#include "recognition/records/staff_records.h"

// ---- Staff look-ups (the page's staves are sorted by top) ----

// Null without staves; the first staff above its top; otherwise the first
// staff (not the last) for which y <= (its bottom + next top) / 2; else the
// last staff.
RecStaff* FindStaffAtY(RecPage* page, float y);
// The first staff whose top >= y, or null.
RecStaff* FindFirstStaffBelowY(RecPage* page, float y);
// The last staff whose top <= y, or null.
RecStaff* FindLastStaffAboveY(RecPage* page, float y);
// The first staff whose rectangle grown by its own spacing on every side
// holds (x, y); -1 when none.
long FindStaffIndexAtPoint(Handle staves, float x, float y);
// The union of the staves' rectangles; (99999, 99999, -99999, -99999)
// without staves. With withContent a staff's left is its left plus its
// first bar's contentLeft.
FloatRect GetStavesBounds(RecPage* page, bool withContent);
// Mean interline of the staves; 0 without staves.
float GetPageMeanInterline(RecPage* page);
long CountPageStaves(PDFDocument* document, long pageIndex);

// ---- Line look-ups ----

// Sorts by left, then top.
void SortVerticalLines(Handle lines);
// Marks as ledger candidates the short thin active horizontal lines of the
// page near (x, y); *centre gets the centre height of the marked line
// whose left is nearest to x. True when any line was marked.
bool MarkLedgerCandidates(PDFDocument* document, RecPage* page, float x, float y, float scale, float* centre);
// Every candidate gets ledger = value and stops being a candidate; its
// thickness goes into the document's ledger line width.
void ConfirmLedgerLines(Handle lines, PDFDocument* document, uint8_t value);
bool IsOnActiveHorizontalLine(RecPage* page, float x, float y);
// After the record `after` (from the start when null): the first active
// line not used by a staff with its top within yTol of y and its left
// within xTol of x.
LineRecord* FindNextLineStartingNear(Handle lines, const LineRecord* after, float y, float x, float xTol,
                                     float yTol);
// The first line not used by a staff, active or an ending line, with its
// top within yTol of y, thinner than EpaisseurMaxLigneEnding spacings and
// its left within xTol of x (any x for an ending line).
LineRecord* FindThinLineAt(Handle lines, float spacing, float y, float x, float xTol, float yTol);
// The same for a line overlapping [x - xTol, x + xTol].
LineRecord* FindThinLineAcross(Handle lines, float spacing, float y, float x, float xTol, float yTol);
// The first line not used by a staff with its bottom within yTol of y and
// its left within xTol of x.
LineRecord* FindLineEndingNear(Handle lines, float y, float x, float xTol, float yTol);
// True when active lines frame the rectangle on all four sides, each
// within half its height.
bool IsEnclosedByLines(RecPage* page, const FloatRect& rect);
// The first horizontal and the first vertical line made from the object
// become inactive.
void DeactivateLinesOfObject(RecPage* page, int32_t pdfIndex);

// Font classification's staff test: a point is on a staff of the page when
// FindStaffIndexAtPoint finds one. Installed once at start-up.
void InstallStaffLookUp();

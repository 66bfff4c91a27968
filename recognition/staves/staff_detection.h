// Staff detection: the long thin horizontal lines of a page become staff
// line candidates, and runs of 6, 5 or 4 candidates with one spacing and
// common ends become staves. After glyph identification a second pass adds
// the one-line staves (percussion and rhythm staves) and the staves too short
// for the first pass, which need the identified note heads, clefs and bar
// lines.
#pragma once

#include <cstdint>

#include "pdfcapture/capture.h"

// Staff detection of every page, with progress.
void DetectAllStaves(PDFDocument* document);
// Staff detection of one page; a processed page is left alone.
void DeterminePortees(PDFDocument* document, RecPage* page);

// The candidates of the page's horizontal lines (sorted by top, then left).
Handle CollectStaffLineCandidates(PDFDocument* document, RecPage* page);
// The staves of the page's horizontal lines, sorted by top; the
// candidates replace the page's staffLineCandidates.
Handle BuildStaves(PDFDocument* document, RecPage* page);

// Staff search parameters of one BuildStaves run.
struct StaffSearch {
  float smallestSpacing;  // m
  float largestSpacing;   // M
  float endTolerance;     // t
};
// A staff found from a candidate.
struct StaffRun {
  long firstLine;
  long lastLine;
  float spacing;
  int16_t lineCount;
  float lineY[6];
  float left, right;
};
// The staff that starts at candidate `first`, trying 6, then 5, then 4
// lines for each spacing to a later candidate; its lines are marked used.
bool FindStaffFromLine(Handle candidates, long first, const StaffSearch& search, StaffRun* run);
// The index of the last candidate from `from` on (while their top is below
// targetY + endTol) that is unused, thinner than maxThickness, centred
// within heightTol of targetY and with both ends within endTol of
// left/right; -1 when none.
long FindNextStaffLine(Handle candidates, long from, float targetY, float left, float right, float maxThickness,
                       float endTol, float heightTol);
// Follows `count` - 1 lines below candidate `first` at `spacing`: their
// centres (the first's included) and indexes, the extent of the lines
// after the first widened into *left/*right, and, with markUsed, the lines
// marked used. False when a line is missing (nothing is marked).
bool FollowStaffLines(Handle candidates, long first, int count, float spacing, float endTol, float heightTol,
                      float* centres, long* indexes, float* left, float* right, bool markUsed);
// Appends the staff of a run to *staves; false when the list cannot grow.
bool AppendStaff(Handle* staves, Handle candidates, const StaffRun& run);
// Makes inactive the page lines that lie on the staff of a run.
void DeactivateStaffPageLines(PDFDocument* document, RecPage* page, Handle candidates, const StaffRun& run);

// One-line staves and short staves of every page, after glyph
// identification.
void DetectSingleLineStaves(PDFDocument* document);
void FindSingleLineStaves(PDFDocument* document, RecPage* page);
// Staves whose lines are shorter than the page's staff-line minimum (a
// one-bar system, an incipit): a run of equally long, equally spaced lines
// is a staff when a clef or note head of its size sits on it.
void FindShortStaves(PDFDocument* document, RecPage* page);
// True when a glyph (not of a system font) of the page has its origin in
// the line's rectangle grown by the margin and is a note head (with notes)
// or a double bar line (with doubleBar).
bool HasGlyphNearLine(PDFDocument* document, RecPage* page, float margin, const FloatRect& line, bool notes,
                      bool doubleBar);

// Sorts a staff list by top and renumbers it.
void SortStaves(Handle staves);

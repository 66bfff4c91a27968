// Beams, tremolo strokes and tuplets: the oblique lines of a page matched
// to the stems of the notes in its bars. A beam halves the durations of
// the notes it joins and gives them a group; a tuplet number along it
// makes them a tuplet; strokes that reach a stem from one side only are
// tremolos or stubs, corrected after the page. The second-loop page pass
// hands the free lines to the hairpin, tuplet, tremolo, beam and slur code.
#pragma once

#include <cstdint>

#include "pdfcapture/capture.h"
#include "recognition/records/bar_record.h"
#include "recognition/records/staff_records.h"
#include "recognition/records/symbol_records.h"
#include "recognition/records/word_records.h"

// A tuplet as its number reads: the actual and the normal count.
struct TupletRecord {
  int32_t tupletState;
  int16_t actual;
  int16_t normal;
  int32_t ratioWritten;  // the number was printed as "a:n"
};

// ---- Tuplet numbers among the page's words ----

// The untreated word nearest vertically to the line through (x, y) of that
// slope that reads as a tuplet number, within vTol interlines of the line
// and hTol of x; null when none. Tolerances are in interlines.
RecWord* FindTupletNumber(PDFDocument* document, RecPage* page, float x, float y, float slope, float vTol,
                          float hTol, float interline, TupletRecord* tuplet, bool acceptSetAside);
// The search at the line's middle; null while tuplets are off.
RecWord* FindTupletNumberAlongLine(PDFDocument* document, RecPage* page, const ObliqueLine& line,
                                   TupletRecord* tuplet, float vTol, float hTol);
// Reads "a" or "a:n" (blanks around); the normal count a number without
// one implies. False when the text is no tuplet number.
bool ReadTupletNumber(Handle text, TupletRecord* tuplet);

// ---- Beams ----

void DetectBeams(PDFDocument* document, RecPage* page);
// True when some stem was matched.
bool ProcessBeamLine(PDFDocument* document, RecPage* page, ObliqueLine* line);

enum BeamPosition : int { kBeamNoMatch = 0, kBeamBegin = 1, kBeamContinue = 2, kBeamEnd = 3 };
// Where the line meets the note's stem (a interline): no match, or the
// stem at its left end, its middle or its right end. `tremolo` tells that
// the line reached the stem only within the tremolo tolerance. May extend
// the stem's length to a line just beyond its end.
int MatchBeamToStem(RecSymbol* note, const ObliqueLine& line, float a, bool beamBelow, bool* tremolo);
// The stem's own side first, then the other.
int MatchBeamToStemAnyDirection(RecSymbol* note, const ObliqueLine& line, float a, bool* tremolo);
// Every note of the bar in group oldId joins group newId.
void RenameBeamGroup(RecBar* bar, int32_t oldId, int32_t newId);
// Each note of a tuplet of that sum and actual count must be a plain binary
// value; a zero sum or count is not correct (and logged).
bool IsDureeTupletCorrecte(int64_t sum, int64_t actual);
// The x range of the beam that a tuplet number covers.
void TupletSpan(RecPage* page, const RecWord& number, const ObliqueLine& line, float* left, float* right);
// The vertical distance from the point to the nearest free line thick
// enough for a beam whose x range holds it; 10000 when none.
float DistanceToNearestBeam(RecPage* page, float x, float y);
// Notes that open lines reached get their durations back (doubled per
// line); those without a complete beam leave their group.
void ApplyOpenLineCounts(RecPage* page);

// ---- The second-loop page pass ----

// Thin lines (every free line with thin beams allowed) go to the hairpins.
bool ReachesHairpinStep(const PDFDocument* document, const RecPage* page, const ObliqueLine& line);
void DetectBeamsAndTuplets(PDFDocument* document, RecPage* page);
// A short stroke rising to the right across a note's stem (or above a note
// without one): one more tremolo stroke, or the slash of a grace note.
// True when the line was taken.
bool DetectTremoloStroke(RecPage* page, ObliqueLine* line, float spacing);

// Marks drawn with lines over part of a staff: ending brackets (voltas:
// a hook and a line above the staff with numbers such as "1." or "1.2."),
// which mark the first and last bar of each ending, and octave shifts
// (8va, 8vb, 15ma, 15mb, a glyph or a text followed by a dashed line),
// which become a start and an end mark, or the octave change of the clef
// they stand on.
#pragma once

#include <cstdint>
#include <string_view>

#include "pdfcapture/capture.h"
#include "recognition/records/bar_record.h"
#include "recognition/records/staff_records.h"
#include "recognition/records/symbol_records.h"

// ---- Ending brackets ----

// Finds the endings of the page: sets endingAtStart and endingAtEnd of
// their bars and takes their lines out of the active ones.
void DetectEndings(PDFDocument* document, RecPage* page);
// The bit mask (bit n-1 for ending n) of the numbers written under an
// ending line, with the hook's left, right and bottom; the words read
// become ending numbers.
uint32_t ReadEndingNumbers(PDFDocument* document, RecPage* page, float left, float lineY, float right,
                           float bottom, float meanInterline);
// The numbers of an ending text separated by points ("1.2." gives bits 0
// and 1); only 1 to 32 count. 0 when it holds none.
uint32_t EndingNumberMask(std::u16string_view text);

// ---- Octave shifts ----

// The music font's octave-shift glyphs.
constexpr int32_t OCTAVE_8VA = 195;
constexpr int32_t OCTAVE_8VB = 215;
constexpr int32_t OCTAVE_15MB = 336;
constexpr int32_t OCTAVE_15MA = 337;

bool IsOctaveShiftGlyph(int32_t glyphCode);
// The glyph an octave-shift mark reads as at height y of its staff: below
// the staff an upward mark shifts down (the bare "8" of an ottava line
// serves both ways, and "8va" under the notes is the older way of writing
// 8va bassa).
int32_t OctaveShiftGlyphAt(int32_t glyphCode, const RecStaff& staff, float y);
// The direction kind a start mark's glyph begins: 0 (with an error line)
// for a glyph that is no octave shift.
int32_t CvtConvertedGlyphEnOctaveShift(int32_t glyphCode);
// The direction kind of "8va", "8vb", "15ma" or "15mb" (case ignored); 0
// for any other text.
int32_t OctaveShiftTextKind(std::u16string_view text);
// When a clef of the bar spans the mark, the mark's glyph sets the clef's
// octave change; false when no clef is there or the glyph is no shift.
bool ApplyOctaveToClef(RecBar* bar, const RecSymbol* symbol);
// Follows the dashed line after a start mark of that kind and adds its end
// mark on the staff.
void ExtendOctaveShift(PDFDocument* document, RecPage* page, RecStaff* staff, const RecSymbol* symbol,
                       int32_t kind);
// One direction of the bar: the octave change of a clef under it, or the
// extent of an octave shift it starts.
void ResolveOctaveShift(PDFDocument* document, RecPage* page, RecStaff* staff, RecBar* bar, RecSymbol* symbol);
// Every direction of every bar of the page, last to first.
void ExtendOctaveShifts(PDFDocument* document, RecPage* page);

// Directions: the words and glyphs that stand above or below a staff
// without belonging to one note (dynamics, tempo and expression words,
// jumps, hairpins), made into direction symbols of the staff's bars.
#pragma once

#include <cstdint>

#include "pdfcapture/capture.h"
#include "recognition/records/bar_record.h"
#include "recognition/records/staff_records.h"
#include "recognition/records/symbol_records.h"
#include "recognition/records/word_records.h"

// ---- Words ----

// The quarter-note tempo a tempo word gives; -1 for none.
float TempoWordValue(const char* text);
// True when the text qualifies a tempo ("molto", "non troppo", ...).
bool IsTempoQualifier(const char* text);
// Fine, coda, segno and the jumps (44 to 53); 0 for other texts.
int32_t DirectionTextKind(const char* text);
// Expression words 40, "ped." and "sub." 38; 0 for other texts.
int32_t ExpressionTextKind(const char* text);

// Draws a dynamics text at the pen in the port's font (the caller sets
// the music font): one glyph a letter, each 4 units into the one before;
// a recording port records the new pen after each.
void DrawDynamicText(const char* text);

// ---- Direction symbols ----

// Creates a direction on the given staff, or (staff null) on the first
// staff below y with findBelow, else the staff whose band holds y, and
// stores it in the staff's bar at x. Null when the option of its kind is
// off, there is no staff, the box misses the staff horizontally or memory
// ran out. The text is copied.
RecSymbol* AddDirectionSymbol(PDFDocument* document, RecPage* page, RecStaff* staff, bool findBelow, float x,
                              float y, const FloatRect& box, int32_t directionKind, int32_t objectIndex,
                              const char* text, float value, const RecWord* word, bool fromText);
// The staff a dynamic or hairpin belongs to when its box's middle lies in
// the gap between two staves of one system: the upper one, whose marks
// printed below it fill that gap, unless the mark stands on the lower
// staff (its middle within an interline of the top line). Null for a mark
// outside such a gap.
RecStaff* FindGapMarkStaff(RecPage* page, const FloatRect& box);
// True when the direction's letters followed by the glyph's make a dynamic.
bool IsDynamicContinuation(const RecSymbol& direction, int32_t glyphCode);
// The first direction of the list overlapping the box vertically whose
// right edge lies less than the box's width from the box's left; null.
RecSymbol* FindDirectionAtBox(Handle symbols, const FloatRect& box);
// Takes the free oblique line and a partner as a hairpin: two directions
// on the staff (crescendo or decrescendo), or a marcato on the note under a
// short closing one. True when the line was taken.
bool DetectHairpin(PDFDocument* document, RecPage* page, ObliqueLine* line);
// Appends to the word the untreated (or to-become-direction) words of its
// line that start within one font size after its end; they become joined.
void JoinFollowingWords(RecPage* page, RecWord* word);
// Turns the page word (with the words that continue it on its line) into
// a dynamic, a jump or mark, or an expression word; true when one was made.
bool ClassifyDirectionWord(RecPage* page, PDFDocument* document, RecWord* word);
// A dot above the bar tall enough to be the dot of an ending number, with
// a page word beside it.
bool IsEndingNumberDot(PDFDocument* document, RecPage* page, RecBar* bar, RecGlyph* dot);
// Removes the directions made from words from every bar of every staff.
void RemoveTextDirections(PDFDocument* document);

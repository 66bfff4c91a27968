// The main symbol pass: every music glyph, symbol path, symbol image and
// rest-sized rectangle of a page matched to a staff, classified as a note,
// rest, clef, time signature or direction (note heads with their stems),
// then moved from its staff into the bar that holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pdfcapture/capture.h"
#include "recognition/records/bar_record.h"
#include "recognition/records/staff_records.h"
#include "recognition/records/symbol_records.h"

// ---- Shapes: durations, rest rectangles, breves and longas ----

// Ticks of a note head's code; -1 when unknown.
int32_t NoteHeadDuration(int32_t code);
// Ticks of a rest's code at that staff position; -1 when unknown.
int32_t RestDuration(int32_t code, int32_t position);
// The head's duration; a hollow or generic head without its stem becomes a
// whole note, or counts twice as long.
int32_t NoteDuration(RecSymbol* symbol);
void SetAllDurations(RecSymbol* symbol, int32_t ticks);
// A longa without stem is a breve.
void LongaWithoutStem(RecSymbol* symbol);
// A head standing between two thin vertical lines of equal extent becomes
// a breve; both lines are taken.
bool BreveBetweenLines(RecPage* page, const RecStaff& staff, RecSymbol* symbol);
bool IsRestRectangle(const RecStaff& staff, int32_t code, const FloatRect& box);
// The head of an arrow (a stroke's direction over a guitar chord) or a
// staccatissimo wedge matches a black triangle head, but is narrower than
// any triangle head: no note.
bool IsArrowHead(int32_t code, float width, float interline);

// ---- Direction texts ----

// The direction code of a dynamics text (5 to 28), 0 for none.
int32_t CvtDynamicTextToCode(const char* text);
// "" for a code that is no dynamic.
const char* GetDynamicName(int32_t code);
// The letters a dynamics glyph stands for; "" for other codes.
const char* GlyphDynamicName(int32_t code);
// Segno, coda, part start and end: their direction codes; 0 for others.
int32_t CvtConvertedGlyphEnBreakSymbol(int32_t code);
// The direction's text as UTF-8 ("" without one).
void GetDirectionText(const RecSymbol& symbol, char* out, size_t size);
// Appends ASCII letters to a direction's text, creating it; false when
// memory ran out.
bool AppendDirectionText(RecSymbol* symbol, const char* letters);

// ---- Classification and stems ----

enum ClassifyResult : int { kClassifyMerged = -1, kClassifyNotSymbol = 0, kClassifyKept = 1 };
ClassifyResult ClassifySymbolOnStaff(RecPage* page, PDFDocument* document, RecStaff* staff, const PDFObject* object,
                                     RecSymbol* symbol);

struct StemLines {
  bool exactUp, nearUp, exactDown, nearDown;
  LineRecord* up;
  LineRecord* down;
};
// The stem lines around the head among the page's enabled vertical lines
// (only free ones unless anyOwner); true when a line was kept.
bool FindStemLines(RecPage* page, const RecStaff& staff, const RecSymbol& symbol, bool anyOwner, StemLines* found);
bool TakeStemFromGlyph(RecSymbol* symbol, const RecStaff& staff);
// Gives the head its stem; a head with stems on both sides is doubled: the
// stem-up copy goes to the staff's list at once. True when it has a stem.
bool AttachNoteStem(PDFDocument* document, RecPage* page, RecStaff* staff, RecSymbol* symbol);
bool HasStemLine(RecPage* page, const RecStaff& staff, const RecSymbol& symbol);
// HasStemLine, where a line drawn through the whole staff (a bar line) is
// no stem: what decides whether a dot-sized glyph is a head.
bool HasStemLineBesideBarLines(RecPage* page, const RecStaff& staff, const RecSymbol& symbol);
// The heads of one stem agree with their master.
void PropagateStemDirection(RecBar* bar, const RecSymbol& master);
void ShareMasterStem(const RecSymbol& master, RecBar* bar);
void ShareChordStems(RecBar* bar);
// The box of a glyph that draws its stem, cut to `length` at its head end.
void StemBoxOfFlagGlyph(const RecSymbol& glyph, FloatRect* box, float length);

// ---- The page pass ----

// Where a flag glyph of a music font is matched to a staff: (x, y) holds the
// glyph's origin and is moved for flag codes; other codes keep it.
void FlagAnchor(int32_t code, const FloatRect& box, float* x, float* y);
// Staff index for a glyph of that code at (x, y), or -1.
long MatchSymbolToStaff(PDFDocument* document, float x, int32_t code, float y, float width, RecPage* page);
// False when the glyph is noise to drop; may change its code.
bool CorrectGlyphCode(PDFDocument* document, RecStaff* staff, RecSymbol* symbol, RecPage* page, bool smallIsNoise);
// The identification of what the pass places: a glyph, a path, an image or
// a rectangle.
struct SymbolGlyph {
  int32_t fontIndex;
  int32_t code;
  int32_t secondCode;
  uint16_t textChar;
  uint8_t determined;
  float width;
  FloatRect box;
  float referenceValue;
};
// False when the glyph was dropped; true when the object is used.
bool PlaceSymbol(PDFDocument* document, const PDFObject* object, const SymbolGlyph& glyph, RecPage* page,
                 long staffIndex, float x, float y, bool smallIsNoise);
void DetectSymbolsOnPage(PDFDocument* document, RecPage* page);
// A short rest drawn beyond its nearest staff's lines, where that staff
// prints no voice on its side, goes to the staff across the gap when that
// one has notes at its x.
void MoveRestsAcrossGaps(RecPage* page);
// Moves the symbols of every staff into its bars: in the dynamics pass the
// dynamics only (to the staff of their nearest note), otherwise the rest,
// then the kept glyphs.
void AttachSymbolsToBars(PDFDocument* document, RecPage* page, int16_t dynamicsPass);

// ---- Listings ----

// The symbols and kept glyphs of each staff of the page, then of each bar,
// each with the object it came from.
std::string ListPageSymbols(PDFDocument* document, RecPage* page);
// The listing in the log at level 2, in debug mode only.
void LogPageSymbols(PDFDocument* document, RecPage* page);
// Every symbol of every part whose glyph box holds the point, described in
// the log at level 2.
void DumpSymbolsAtPoint(PDFDocument* document, float x, float y);

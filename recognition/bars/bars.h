// Bars: the bar lists of staves and parts and the operations on them, the
// page pass that cuts staves into bars at their bar lines, and the bar-line
// styles read from the strokes of those lines.
#pragma once

#include <cstdint>
#include <string>

#include "pdfcapture/capture.h"
#include "recognition/records/bar_record.h"
#include "recognition/records/staff_records.h"
#include "recognition/records/symbol_records.h"
#include "recognition/records/system_records.h"
#include "recognition/records/word_records.h"

struct RecPart;

// ---- Bar lists ----

// Appends a zeroed bar (creating the list when null): barIndex its
// position, repeatCount 1, newSystem when this call created the list. Null
// when the list cannot grow.
RecBar* AddBar(Handle* bars, uint8_t detected);
// A bar cut from the staff between the two x positions; null when memory
// ran out.
RecBar* AddStaffBar(int32_t pageIndex, RecStaff* staff, float xLeft, float xRight);
// Index of the bar at x (with boxTest: whose box holds (x, y)); -1 when none.
long FindBarIndexAtX(Handle bars, bool boxTest, float x, float y);
// The bar at x; with snapToMiddle, between the middles of two bars.
RecBar* FindBarAtX(Handle bars, bool snapToMiddle, float x);
RecBar* FindBarById(PDFDocument* document, int32_t id);
// Disposes the bar's lists and closes the gap; out of range does nothing.
void DeleteBar(Handle bars, long index);
// Cuts the bar at `index` in two at `cut` (from its xLeft): what stands at
// or after the cut goes to a new bar inserted after it, which takes the
// closing bar line; the first ends on no line. False when memory ran out.
bool SplitBarAt(Handle bars, long index, float cut);
// Copies count bars of source to destination from position start (growing
// it), each with its own symbols and characters; false when memory ran out.
bool CopyBars(long count, Handle source, Handle* destination, long start);
// Merges the staff's bars into the last bars of the part list, end being
// the part's bar count.
void MergeTabBar(int16_t staffInPart, Handle staffBars, Handle partBars, long end);
// Stable: equal XBar keep their order.
void SortSymbolsByX(Handle symbols);
long CountBarNotes(const RecBar* bar, bool withRests);
long CountBarDirections(const RecBar* bar);
bool HasNoteOrRestAfter(const RecBar* bar, long index);
void DisableBarNotesAndRests(RecBar* bar);
void SetBarLineStyleAllParts(PDFDocument* document, long barIndex, bool atStart, int32_t style);
// A new list with a copy of every symbol and of what each owns; null for
// null or when memory ran out.
Handle CopySymbolList(Handle symbols);
// Sets XBar and YBar from the bar and appends a copy; false when memory ran
// out.
bool AppendSymbolToBar(RecBar* bar, const RecSymbol& symbol);
// Adds dx to the XBar of every harmony and direction symbol of the bar.
void ShiftTextSymbols(RecBar* bar, float dx);

// ---- Bar lines ----

enum BarLineStyle : int32_t {
  kBarRegular = 0,
  kBarDashed = 1,
  kBarLightLight = 2,
  kBarHeavy = 3,
  kBarHeavyLight = 4,
  kBarForwardRepeat = 5,
  kBarLightHeavy = 6,
  kBarBackwardRepeat = 7,
};
enum BarStroke : int32_t { kStrokeThin = 0, kStrokeThick = 1, kStrokeDashed = 2 };

// Cuts every staff of every system of the page into bars at its bar lines
// and records their strokes.
void DetectBarLines(PDFDocument* document, RecPage* page);
// Cuts the staves of the system between start and end when wide enough and
// records the stroke; true when bars were cut.
bool AddBarSystem(PDFDocument* document, RecPage* page, float start, RecSystem* system, float end, float width,
                  float strokeLeft, float strokeRight, bool dashed);

struct BarLineStyles {
  int32_t endStyle;    // of the bar left of the line
  int32_t startStyle;  // of the bar right of it
};
BarLineStyles ClassifyBarLineMarks(const StrokeRecord& strokes);
void ApplyBarLineStyles(PDFDocument* document, RecPage* page);
void PropagateBarLineStyles(PDFDocument* document, RecPage* page);
// Every staff bar of every page gets a document-wide id.
void AssignBarIds(PDFDocument* document);

// ---- Bar numbers, time-signature digits and clef octave marks ----

// Every part's bars numbered from 1, a multi-bar rest counting its bars.
void NumberBars(PDFDocument* document);
// The number a reader finds over bar `index` of the part: counted on from
// the last number printed at or before it, else from the first bar, which
// is 1, or 0 when it is a pickup shorter than the bar after it; a
// multi-bar rest counts its bars. -1 when the index is out of range.
int32_t PrintedBarNumber(const RecPart& part, long index);
// barNumber (and multiRestCount) of bar `index` of the first part; -1 when
// there are no parts or the index is out of range.
int32_t GetBarNumber(PDFDocument* document, long index, int16_t* multiRest);
// Over the parts in order, the first time signature of bar barIndex.
bool GetFirstTimeSignature(PDFDocument* document, long barIndex, TimeSignatureRecord* record);
// Adds a digit glyph at x, y to the time signature's numbers; false when
// it is refused.
bool AddTimeSignatureDigit(PDFDocument* document, const RecStaff& staff, float x, const RecGlyph& glyph, float y,
                           TimeSignatureRecord* record);
// Digits, small digits and the common and cut time C that can belong to a
// time signature of the staff.
bool IsTimeSignatureGlyph(PDFDocument* document, const RecStaff& staff, const RecSymbol& symbol);
// The first time signature of the list within 6 interlines of the glyph,
// which must lie inside the staff unless notation is modern; null when none.
RecSymbol* FindTimeSignatureNear(PDFDocument* document, const RecStaff& staff, Handle symbols, const RecGlyph& glyph);
// A digit glyph left over in the bar added to its time signature; the bar's
// content then starts after it.
bool AddTimeSignatureDigitGlyph(PDFDocument* document, const RecStaff& staff, RecBar* bar, const RecGlyph& modifier);
// Whether an octave mark can change the clef: not a tablature clef nor one
// of unknown shape (a mark over those belongs to the staff above's clef).
bool TakesOctaveMark(const RecSymbol& clef);
// An "8", "5" or "1" near the clef of the bar shifts it by octaves; false
// when the modifier is no such mark.
bool ApplyClefOctaveDigit(RecBar* bar, const RecGlyph& modifier);
// The same for a small "8" or "5" glyph (no height test), whose page word
// is then taken.
bool ApplyClefOctaveWord(RecPage* page, RecBar* bar, const RecGlyph& modifier);
// Printed bar numbers 8 and 15 over the clefs of bars 8 and 15 are no
// octave marks.
void DropBarNumberOctaveMarks(PDFDocument* document);
// The first clef, bars in order, whose box spans x in the staff at y; the
// staff (null when the page has none) goes to *staff.
RecSymbol* FindClefOnPage(RecPage* page, RecStaff** staff, float x, float y);
// A number printed as text inside the first bar of its staff (or any bar
// when time signatures may change) becomes the numerator or denominator of
// the bar's time signature, made when missing; the word is then used.
bool TimeSignatureFromWord(PDFDocument* document, RecPage* page, RecWord* word, const FloatRect& glyph);
// The debug listing of one bar of a part, at level 2.
void DumpBar(PDFDocument* document, long partIndex, long barIndex);

// ---- Showing a bar in the page view ----

// Flashes the bars numbered `number` of every part on the page of the first
// one found, going there first when the page view shows another
// (shownPage); false without a document, when none is found or their boxes
// make no area.
bool ShowBar(PDFDocument* document, long shownPage, int32_t number);
// A multi-line description of a symbol, appended to the text.
void DescribeSymbol(const RecSymbol& symbol, std::string* text);

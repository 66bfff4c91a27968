// The records every recognition pass reads after staff detection: the line
// records of a page (thin horizontal or vertical rectangles), its oblique
// segments, and its staves. Each list is a Handle of fixed-size records
// whose count is its size divided by the record size; a null list counts
// as empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pdfcapture/capture.h"
#include "recognition/records/bar_record.h"
#include "recognition/records/symbol_records.h"

// A horizontal or vertical line of a page: an element of its
// `horizontalLines`, `verticalLines` and `staffLineCandidates`.
struct LineRecord {
  int32_t pdfIndex;  // the object it was made from (the first piece of a join)
  int32_t lineId;    // from the document's lineIdCounter
  uint8_t active;    // 0 once known to belong to a staff
  uint8_t usedByStaff;  // candidates only: a staff took it
  float left, top, right, bottom;
  int32_t pathIndex;  // the compound path it was found in, -1 none
  uint8_t fromChar;   // made from a glyph
  uint8_t ledgerCandidate;
  uint8_t ledger;
  uint8_t ending;  // the horizontal line of a volta bracket
  uint8_t usedAsStem;  // vertical lines: a note head took it as its stem
};

// States of an oblique line: which pass took it.
enum ObliqueLineState : int32_t {
  OBLIC_LINE_NOT_PROCESSED = 0,
  OBLIC_LINE_PROCESSED = 1,
  OBLIC_LINE_PROCESSED_AS_BEAM = 2,
  OBLIC_LINE_PROCESSED_AS_TUPLET = 3,
  OBLIC_LINE_PROCESSED_AS_SLUR = 4,
  OBLIC_LINE_PROCESSED_AS_CRESCENDO = 5,
  OBLIC_LINE_PROCESSED_AS_DOUBLE_DIESE = 6,
  OBLIC_LINE_PROCESSED_AS_TREMOLO = 7,
};

// A straight segment of any slope: an element of a page's `obliqueLines`.
struct ObliqueLine {
  int32_t pdfIndex;
  int32_t obliqueId;  // from the document's obliqueLineCounter
  int32_t state;      // ObliqueLineState
  float x1, y1, x2, y2;  // x1 <= x2
  float thickness;
  float slope;  // (y2 - y1) / (x2 - x1), set when the record is appended
  int32_t stemPosition;
  int32_t objectKind;  // PDF_LINE, PDF_FRAME, PDF_CHAR, PDF_PATH or PDF_IMAGE
};

// The strokes of a bar line, left to right: 0 thin, 1 thick, 2 a piece of
// a dashed line.
struct StrokeRecord {
  int16_t markCount;  // at most 4
  int32_t marks[4];
  float marksRight;  // rightmost x of the strokes
};

// The name of a staff, a part group or a part, filled by the word pass.
struct LabelRecord {
  int32_t objectIndex;
  Handle nameText;  // UTF-16, owned by the record holding the label
  FloatRect box;
  int16_t fontIndex;
  int16_t fontStyle;
  float fontSize;
  RGBColor color;
  float angle;
  // Where the last word of the name stands: a word below it is a new line.
  float lastX, lastBaseline;
};

// The UTF-8 form of a name text, "" for none.
std::string NameTextUtf8(Handle text);
// At most n bytes of a UTF-8 text, never cutting a character.
std::string CutUtf8(const std::string& text, size_t n);

constexpr int kMinStaffLines = 4, kMaxStaffLines = 6;

// A staff of a page: an element of its `staves`, sorted by `top`.
struct RecStaff {
  int32_t staffIndex;   // 0 = topmost; renumbered after every sort
  int16_t partIndex;
  int16_t forcedPart;   // -1 none
  int16_t staffInPart;
  float left, top, right, bottom;  // top and bottom: top edges of the first and last lines
  float interline;  // distance between the centres of neighbouring lines
  int16_t lineCount;  // 4, 5 or 6; 1 for a one-line staff
  float lineY[kMaxStaffLines];  // line centres, top first
  Handle bars;       // RecBar
  Handle symbols;    // RecSymbol, before they are put into bars
  Handle modifiers;  // RecGlyph, before they are put into bars
  float largestHeadHeight;  // of the black and half heads found
  StrokeRecord openingMarks;
  LabelRecord staffName;
  uint8_t isTablature;
  uint8_t fretDigitsInMusicFont;
  uint8_t hasLyrics;
  uint8_t hasChords;
  uint8_t edited;
  int16_t brokenSlurCount;  // slur halves attached that go on over a system end
};

// ---- Typed views; counts of absent lists are 0 ----

long CountLineRecords(Handle lines);
long CountObliqueLines(Handle lines);
long CountStaves(Handle staves);
inline LineRecord* LineAt(Handle lines, long index) {
  return reinterpret_cast<LineRecord*>(*lines) + index;
}
inline ObliqueLine* ObliqueLineAt(Handle lines, long index) {
  return reinterpret_cast<ObliqueLine*>(*lines) + index;
}
inline RecStaff* StaffAt(Handle staves, long index) {
  return reinterpret_cast<RecStaff*>(*staves) + index;
}
// Calls visit(bar) for every bar of every staff of the page, staff by staff.
template <typename Visit>
void ForEachPageBar(RecPage* page, Visit visit) {
  for (long st = 0; st < CountStaves(page->staves); ++st) {
    Handle bars = StaffAt(page->staves, st)->bars;
    for (long b = 0; b < CountBarRecords(bars); ++b) visit(*BarAt(bars, b));
  }
}

// Appends a copy to the list, creating it when null; false (the memory
// error set) when the list cannot grow.
bool AppendRecord(Handle* list, const void* record, size_t size);
// Removes the record at index, closing the gap; out of range does nothing.
void RemoveRecordAt(Handle list, long index, size_t size);

// Frees every staff's bars (with what they own), symbols, modifiers and
// name text, then the list.
void FreeStaffList(Handle staves);
// Frees and clears the name text of every staff of every page.
void FreeStaffNames(PDFDocument* document);
// Every line that a staff took becomes inactive.
void DeactivateUsedStaffLines(Handle lines);

// The classic TextEdit: one block of single-byte text (a Shift-JIS pair is
// never split on a Japanese interface) of at most 65534 bytes with 16-bit
// offsets, as dialog edit fields use it. The record and its editing, the
// line layout and drawing, and the style runs of a styled record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolbox/appearance/styled_text.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/quickdraw_types.h"
#include "toolbox/graphics/quickdraw.h"

constexpr int32_t kTEMaxLength = 65534;

struct TERecord;
using TEPtr = TERecord*;
using TEHandle = TERecord**;
struct TEStyleRec;
using TEStyleHandle = TEStyleRec**;

// Nonzero when the byte at the offset belongs to a word.
using TEWordBreakProc = int16_t (*)(const char* text, uint16_t offset);
// Zero stops click tracking.
using TEClickLoopProc = uint8_t (*)(Point mouse, TEHandle te);

// Lives in one handle: the fixed fields, then nLines + 1 line starts.
struct TERecord {
  Rect destRect;
  Rect viewRect;
  int16_t lineHeight;
  int16_t fontAscent;
  Point selPoint;
  uint16_t selStart, selEnd;  // selStart is the anchor of Shift+arrows
  int16_t active;
  TEWordBreakProc wordBreak;
  TEClickLoopProc clickLoop;
  uint32_t clickTime;
  uint32_t caretTime;
  int16_t caretState;
  int16_t just;  // 0 left, 1 centred, -1 right, -2 forced left
  uint16_t teLength;
  Handle hText;
  int16_t txFont;
  uint8_t txFace;
  uint8_t filler;
  int16_t txMode;
  int16_t txSize;  // negative in a styled record
  TEStyleHandle hStyle;  // the style record of a styled record, else null
  GrafPtr inPort;
  int32_t nLines;  // wider than 16 bits: 65534 CRs make 65534 lines
  int16_t autoView;
  uint16_t lineStarts[1];
};

inline Size TERecordSize(int32_t nLines) {
  return Size(offsetof(TERecord, lineStarts) + sizeof(uint16_t) * size_t(nLines + 1));
}

// Insertion (1, the initial value) or overwriting (0), shared by all records.
extern uint8_t TEInsertMode;

// ---- Records, editing and selection ----
TEHandle TENew(const Rect* dest, const Rect* view);
void TEDispose(TEHandle te);
void TESetText(const void* text, int32_t length, TEHandle te);
void TESetSelect(int32_t start, int32_t end, TEHandle te);
void TEActivate(TEHandle te);
void TEDeactivate(TEHandle te);
void TEDrawSelection(TEHandle te);
void TEIdle(TEHandle te);
void TEClick(Point mouse, bool extend, TEHandle te);
uint8_t TEDefaultClickLoop(Point mouse, TEHandle te);
void TEKey(uint8_t key, TEHandle te);
void TEInsert(const void* text, int32_t length, Handle styleScrap, TEHandle te);
void TEDelete(TEHandle te);
void TECopy(TEHandle te);
void TEPaste(TEHandle te);
void TEScroll(int16_t dh, int16_t dv, TEHandle te);
void TEPinScroll(int16_t dh, int16_t dv, TEHandle te);
void TESelView(TEHandle te);
void TETextBox(const void* text, int32_t length, const Rect* box, int16_t just);
int16_t DefaultWordBreak(const char* text, uint16_t offset);
// The offset moved off the middle of a Shift-JIS pair (forward when step
// is positive, else back); unchanged on other interfaces.
int32_t AdjustOffsetToCharBoundary(TEHandle te, int32_t offset, int32_t step);

// ---- Line layout and drawing ----
int16_t TETextWidth(TEHandle te, int32_t offset, int32_t count);
int32_t TELineOfOffset(int32_t offset, TEHandle te);
int32_t TEGetHeight(int32_t lineA, int32_t lineB, TEHandle te);
int16_t TEJustifyOffset(TEHandle te, int32_t line);
Point TEGetPoint(int32_t offset, TEHandle te);
uint16_t TEGetOffset(Point pt, TEHandle te);
// Lines after an edit at offset (-1: everything) with that length change;
// the offsets to redraw come back in first and last (either may be null).
void TECalText(int32_t offset, int32_t leastEnd, int32_t change, TEHandle te, int32_t* first,
               int32_t* last);
bool TEReflowLines(int32_t first, int32_t stop, int32_t change, TEHandle te);
bool TEMoveLineStarts(int32_t index, int32_t count, TEHandle te);
void TELineMetrics(TEHandle te, int32_t offset, int32_t count, int16_t* height, int16_t* ascent);
void TEDrawLines(TEHandle te, int32_t start, int32_t end, int32_t oldHeight, int32_t newHeight);
void TEUpdate(const Rect* r, TEHandle te);
void TEUpdateRange(TEHandle te, int32_t start, int32_t end, int32_t oldHeight);
void TEHiliteRange(TEHandle te, int32_t start, int32_t end);
void TEDrawCaret(TEHandle te);

// ---- Style runs ----
// A run of the classic record (the extended TextEdit has its own StyleRun).
struct TEStyleRun {
  uint16_t startChar;
  int16_t styleIndex;
};
struct STElement {
  int16_t stCount;
  int16_t stHeight;
  int16_t stAscent;
  int16_t stFont;
  uint8_t stFace;
  uint8_t stFiller;
  int16_t stSize;
  RGBColor stColor;
};
struct LHElement {
  int16_t lhHeight;  // top bit: an entry that layout keeps
  int16_t lhAscent;
};
struct NullStRec {
  int32_t teReserved;
  Handle nullScrap;
};
// A handle; the run table grows with it.
struct TEStyleRec {
  int16_t nRuns;
  int16_t nStyles;
  Handle styleTab;  // STElement entries
  Handle lhTab;     // LHElement entries, one per line plus one
  Handle nullStyle; // one NullStRec
  TEStyleRun runs[1]; // nRuns + 1, the last the closing run
};
inline Size TEStyleRecSize(int32_t nRuns) {
  return Size(offsetof(TEStyleRec, runs) + sizeof(TEStyleRun) * size_t(nRuns + 1));
}

// The style scrap ('styl'): a 16-bit count, then 20-byte elements in the
// machine's byte order.
constexpr uint32_t kScrapStyleType = 0x7374796C;  // 'styl'
constexpr int32_t kScrapElementSize = 20;
struct ScrpSTElement {
  int32_t scrpStartChar;
  int16_t scrpHeight;
  int16_t scrpAscent;
  int16_t scrpFont;
  uint8_t scrpFace;
  uint8_t scrpFiller;
  int16_t scrpSize;
  RGBColor scrpColor;
};
// The elements a scrap of that many bytes holds; -1 when its count is
// negative or its elements do not fit.
int32_t StyleScrapCount(const void* scrap, int32_t size);
bool ReadStyleScrapElement(Handle scrap, int32_t index, ScrpSTElement* element);
Handle NewStyleScrap(int32_t count);
void WriteStyleScrapElement(Handle scrap, int32_t index, const ScrpSTElement* element);

bool TEIsStyled(TEHandle te);
// Makes the record styled: a style record in the port's style.
bool TEUseStyles(TEHandle te);
int16_t vemo_NumRun(int32_t offset, TEStyleHandle style);
int16_t TEStyleIndexAt(int32_t offset, TEStyleHandle style);
int16_t TEFindStyle(const TextStyle* ts, TEStyleHandle style);
int16_t TEAddStyle(const TextStyle* ts, TEStyleHandle style);
void vemo_DelStyle(int16_t index, TEStyleHandle style);
bool TEInsertRunSlot(int16_t run, TEStyleHandle style);
void TEDeleteRun(int16_t run, TEStyleHandle style);
int16_t TEInsertRunBoundary(int32_t offset, int16_t styleIndex, TEStyleHandle style);
void TECoalesceRuns(TEStyleHandle style);
void TEShiftRuns(int32_t offset, int32_t change, TEHandle te);
void TEGetStyle(int32_t offset, TextStyle* ts, int16_t* lineHeight, int16_t* ascent, TEHandle te);
void TESetStyle(const TextStyle* ts, TEHandle te);
void TEGetNullStyle(TEStyleHandle style, STElement* element);
Handle TEGetStyleScrap(TEHandle te);
void TEInsertStyleScrap(int32_t start, int32_t end, Handle scrap, TEHandle te);
void TEStyleReset(TEHandle te);
void TEDisposeStyles(TEHandle te);
void TEDrawStyledLines(TEHandle te, int32_t start, int32_t end, int32_t oldHeight, int32_t newHeight);
// The style before the insertion point becomes the typing style.
void ReapplyLastStyle(TEHandle te);

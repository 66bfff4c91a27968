// The extended TextEdit record: UTF-8 text (or one byte per character),
// 32-bit byte offsets, float line metrics, optional styles, and a table of
// hooks through which it measures, draws and erases. Creation, disposal,
// changing the text, the selection fields, and the text settings saved
// around measuring. Line layout is in extended_te_layout.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolbox/appearance/styled_text.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/quickdraw_types.h"
#include "toolbox/graphics/quickdraw.h"

// The style argument (TextStyle, styled_text.h); a mode word says which parts apply.
enum : int16_t {
  kTEStyleFont = 1,
  kTEStyleFace = 2,
  kTEStyleSize = 4,
  kTEStyleColor = 8,
  kTEStyleAll = 15,
  kTEStyleAddSize = 0x10,
  kTEStyleToggleFace = 0x20,
};

// Wider than a Rect: the text box may scroll far beyond 16 bits.
struct ExtendedTERect {
  int32_t left, right, top, bottom;
};
// Horizontal first.
struct ExtendedTEPoint {
  int32_t h, v;
};

struct ExtendedTERecord;
using ExtendedTEPtr = ExtendedTERecord*;
using ExtendedTEHandle = ExtendedTERecord**;

// What changeHook is told.
enum : int16_t { kTEChangeDelete = 1, kTEChangeInsert = 2 };
constexpr int32_t kTEEncodingUtf8 = 4;

// Table: the owner may replace any of these after creation (the
// application measures and draws some records into its own surfaces).
struct ExtendedTEHooks {
  int16_t (*wordBreakHook)(ExtendedTEHandle te, int32_t offset);
  int16_t (*wordCharHook)(ExtendedTEHandle te, int32_t offset);
  uint8_t (*clickLoopHook)(ExtendedTEPoint mouse, ExtendedTEHandle te);
  uint8_t (*drawTextHook)(ExtendedTEHandle te, int32_t line, const char* text, int32_t count);
  // Null: every over-long line wraps.
  int32_t (*lineBreakHook)(ExtendedTEHandle te, int32_t lineStart, int32_t count);
  float (*textWidthHook)(ExtendedTEHandle te, int32_t line, const char* text, int32_t offset,
                         int32_t count);
  void (*changeHook)(ExtendedTEHandle te, int16_t what);
  // Called before the line table changes; count < 0 for removed lines.
  void (*linesChangedHook)(ExtendedTEHandle te, int32_t line, int32_t count);
  int32_t (*lineIndentHook)(ExtendedTEHandle te, int32_t line, int32_t offset);
  void (*afterDrawHook)(ExtendedTEHandle te, int32_t first, int32_t last, float oldHeight,
                        float newHeight);
  void (*setFontHook)(int16_t font);
  void (*setFaceHook)(uint8_t face);
  void (*setModeHook)(int16_t mode);
  void (*setSizeHook)(float size);
  void (*setSpaceExtraHook)(int16_t extra);
  void (*setForeColorHook)(const RGBColor* color);
  // ascent, descent, widMax, leading
  void (*fontMetricsHook)(float* metrics);
  void (*moveToHook)(float h, float v);
  void (*setAlphaHook)(float alpha);
  void (*eraseRectHook)(void* context, const Rect* r, const RGBColor* color);
  void (*eraseRgnHook)(void* context, RgnHandle rgn, const RGBColor* color);
};

// Lives in one handle: the fixed fields, then nLines + 1 line starts.
struct ExtendedTERecord {
  ExtendedTERect destRect;
  Rect viewRect;
  uint32_t filterFlags;
  int32_t maxLength;
  int32_t lineHeight;  // -1 in a styled record
  float fontAscent;    // -1 in a styled record
  ExtendedTEPoint caretPoint;
  int32_t selStart, selEnd;
  int32_t anchor, activeEnd;
  RGBColor backColor;
  float backAlpha;
  uint8_t useHiliteColor;
  RGBColor hiliteColor;
  int16_t active;
  uint8_t deferUpdate;
  uint8_t noCharWrap;
  ExtendedTEHooks hooks;
  void* hookContext;  // owners keep pointers here
  uint32_t clickTime;
  int16_t clickCount;
  uint32_t caretTime;
  int16_t caretShown;
  int16_t caretWidth;
  int16_t just;  // 0 left, 1 centred, -1 right, -2 forced left
  float extraLeading;
  int16_t angle;
  int32_t encoding;  // kTEEncodingUtf8, or one byte per character
  int32_t teLength;
  Handle hText;
  uint8_t eraseLines;
  uint8_t noWrap;
  uint8_t noClip;
  TextStyle txStyle;  // size -1 in a styled record
  int16_t txMode;
  void* ownerWords[2];  // the edit-field bracket keeps a drawing state and a port here
  StyleRecord* hStyle;  // null in an unstyled record
  GrafPtr inPort;
  int32_t nLines;
  int16_t autoView;
  int32_t lineStarts[1];  // nLines + 1 entries, the last one teLength
};

// The block size for a table of nLines lines.
inline Size ExtendedTERecordSize(int32_t nLines) {
  return Size(offsetof(ExtendedTERecord, lineStarts) + sizeof(int32_t) * size_t(nLines + 1));
}

// Typing inserts (1) or overwrites the next character (0); shared by all records.
extern uint8_t insertMode;

ExtendedTEHandle Extended_TENew(const Rect* dest, const Rect* view);
ExtendedTEHandle Extended_TEStyleNew(const Rect* dest, const Rect* view);
// A null record only resets the input-method window.
void Extended_TEDispose(ExtendedTEHandle te);

// Replaces the whole text, caret after it; no redraw. A negative length
// sets an empty text; when memory is short text and selection stay.
void Extended_TESetText(const char* text, int32_t length, ExtendedTEHandle te);
// Inserts at selStart without deleting the selection; the caret ends
// after the inserted bytes. Lines are recalculated and redrawn.
void Extended_TEStyleInsert(const char* text, int32_t length, Handle styleScrap,
                            ExtendedTEHandle te);
void Extended_TEInsert(const char* text, int32_t length, ExtendedTEHandle te);
void Extended_TEInsertWithStyles(const char* text, int32_t length, Handle styleScrap,
                                 ExtendedTEHandle te);
// Appends at the end of the text; the owner recalculates and redraws.
void Extended_TEInsertAtSelection(const char* text, int32_t length, ExtendedTEHandle te);
void Extended_TEDelete(ExtendedTEHandle te);
void Extended_TEEndDeferredUpdate(ExtendedTEHandle te);

void Extended_TENormalizeSelection(ExtendedTEHandle te);
void Extended_TESetSelectRaw(ExtendedTEHandle te, int32_t start, int32_t end);

// Around measuring: detaches a picture being recorded so that font changes
// never reach it; without a current port a measuring port serves.
using TETextState = TextState;
void SaveTETextState(TETextState* state);
void RestoreTETextState(TETextState* state, ExtendedTEHandle te);

// Byte offset reached after `count` characters, never beyond `length`.
int32_t Utf8ByteCountOfChars(const char* text, int32_t count, int32_t length);
// Characters that begin within the first byteCount bytes.
int32_t Utf8CharCountOfBytes(const char* text, int32_t byteCount);

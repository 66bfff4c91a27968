// Symbol codes: the code carried by every identified glyph, path and
// recognised symbol, the table that names them, the predicates with which
// the recognition passes classify them, their conversions to digits and
// effect kinds, the reference boxes of the music font, and the small text
// helpers the recognition passes share.
#pragma once

#include <cstdint>

#include "toolbox/core/memory.h"

// Codes 1 to 255 are the music font's characters (or a text font's own
// character); the program's own codes start at 256.
constexpr int32_t kUnknownSymbolCode = 0x7FFF;  // UNKNOWN

struct SymbolCodeName {
  const char* name;
  int16_t code;
};

constexpr int kSymbolCodeNameCount = 243;
extern const SymbolCodeName SymbolCodeNames[kSymbolCodeNameCount];

// The name of the first row with this code; otherwise "?0x%x" in one
// shared buffer, valid until the next such call.
const char* GetSymbolCodeName(int32_t code);
// The code of the first row whose name matches without regard to case; -1
// when none.
int32_t GetSymbolCodeByName(const char* name);

bool IsClefCode(int32_t code);
bool IsTimeSigDigitCode(int32_t code);
bool IsWhiteShapedHeadCode(int32_t code);
bool IsWhiteHeadCode(int32_t code);
bool IsBlackShapedHeadCode(int32_t code);
bool IsBlackHeadCode(int32_t code);
bool IsStemmedNoteCode(int32_t code);
bool IsNoteCode(int32_t code);
bool IsNoteOrWholeCode(int32_t code);
bool IsAccidentalCode(int32_t code);
bool IsSlurCode(int32_t code);
bool IsParenthesisCode(int32_t code);
bool IsUpFlagCode(int32_t code);
bool IsDownFlagCode(int32_t code);
bool IsFlagCode(int32_t code);
// The flags a flag glyph draws (one glyph may stack several, some draw
// their stem too); 0 for any other code.
int FlagCountOfCode(int32_t code);
bool IsDynamicCode(int32_t code);

// '0' to '9' for a small digit, -1 otherwise.
int CvtSmallDigitToChar(int32_t code);
// The digit value of a time-signature digit (a vertical bar reads as one);
// negative for every other code.
int CvtTimeSigDigitCode(int32_t code);
// The effect kind of the symbol's effect list, 0 when the code is no effect.
int CvtGlyphCodeToEffectKind(int32_t code);

// The reference bounds (top, left, bottom, right) of a music-font character
// scaled to the size; false, box untouched, outside the font's codes.
bool GetReferenceGlyphBox(int32_t code, int16_t box[4], float size);
// Where the glyph's origin and baseline lie, from the box (x0, y0, x1, y1)
// that it occupies on the page; codes it does not know write nothing.
void GetGlyphOriginFromBox(int32_t code, const float box[4], float size, float* x, float* y,
                           float* sizeRatio);

// The same for a music-font glyph whose code may lack reference bounds: the
// origin first comes from the font's ascent share of the box.
void GetMusicGlyphOrigin(int32_t code, const float box[4], float size, float* x, float* y,
                         float* sizeRatio);

// ---- Text helpers on UTF-8 C strings, in place ----
int RemoveBlanks(char* text);
int CleanControlChars(char* text);
bool IsDecimalNumberText(const char* text);
bool IsNumberText(const char* text);
// UTF-16 text handles: units [start, end) reversed.
void ReverseUnitRange(Handle text, int32_t start, int32_t end);
// Puts the right-to-left runs of a UTF-16 text handle into display order.
Handle ReverseRightToLeftTail(Handle text);

// ---- Measuring and drawing in the current port ----
// The bytes as UTF-16 with control characters as blanks (and, when the
// port's font is the music font, in its private-use block); 0 when the text
// cannot be converted.
int16_t CStringWidth(const char* text, int32_t byteCount);
// Draws at the pen, at the angle in degrees, right to left when the first
// character is.
void DrawCString(const char* text, int32_t byteCount, int16_t angle);
void DrawUnicodeChar(char16_t unit, int16_t angle);

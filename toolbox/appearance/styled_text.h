// Styled text strings: a zero-terminated text that may begin with a style
// header (0x01, a version byte, the styles and the runs they cover, 0x02)
// before its plain characters. Reading a header into a style record and
// writing a whole record's header back.
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/core/memory.h"
#include "toolbox/core/quickdraw_types.h"

struct StyleEntry {
  int16_t useCount;  // runs that use it
  float lineHeight;  // ascent + descent + leading
  float ascent;
  int16_t font;
  uint8_t face;
  float size;        // at the resolution the record was read at
  RGBColor color;
};

struct StyleRun {
  int32_t start;       // byte offset into the plain text
  int16_t styleIndex;  // -1 for the closing run
};

// The styles of a text and the runs of bytes they cover; runs[nRuns] is
// the closing run, starting at the plain length + 1.
struct StyleRecord {
  int16_t nRuns;
  int16_t nStyles;
  StyleEntry* styles;
  StyleRun* runs;
  float scale;
  // Kept by the extended TextEdit for its lines: one LineHeightEntry per
  // line and one after the last, and the typing style's 'styl' scrap.
  Handle lineHeights = nullptr;
  Handle nullScrap = nullptr;
};

// A line's measured height and ascent in pixels; a negative height is
// never overwritten by layout.
struct LineHeightEntry {
  int16_t height;
  int16_t ascent;
};

// Told about each font a header names that is not installed under its own
// name: the substitute's name, and whether it replaced the font (set) or
// the layer fell back to its default (clear).
using StyledTextFontReport = void (*)(const char* name, const char* substitute, bool substituted);

// The resolution sizes are read at (72 for document texts) and the font
// report. Reading takes these unless the caller gives its own.
struct StyledTextReading {
  int16_t resolution;
  StyledTextFontReport report;
};
extern StyledTextReading gStyledTextReading;

// The plain characters: after the header, or the text itself without one.
const char* GetStyledTextPlainText(const char* text);
int32_t GetStyledTextPlainLength(const char* text);

// The length of the style header in front of the plain characters, 0 for none.
int32_t GetStyledTextHeaderLength(const char* text);
// Bytes from..to of the plain text (clamped to it) with the styles that
// cover them in a header of their own; "" for an empty range.
std::string CopyStyledTextRange(const char* text, int32_t from, int32_t to);
// The text with the bytes inserted at a plain offset (clamped to the plain
// length); the inserted bytes take the style in force before the offset.
std::string InsertStyledText(const char* insert, int32_t length, const char* text, int32_t offset);

// A new record, or none for a plain text or a bad header. A bad header is
// reported and the text overwritten with "<?>" (or "?" when it is three
// bytes or shorter), so it is not read as styles again.
StyleRecord* CvtTextDataToStyleHandle(char* text, const StyledTextReading* reading = nullptr);
// A new handle holding the record's header (none for no record, empty
// handle when memory is short).
Handle WriteStyledTextHeader(const StyleRecord* record, int16_t resolution = 72);
void DisposeStyleRecord(StyleRecord* record);

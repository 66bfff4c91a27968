// Styled text strings: a zero-terminated text that may begin with a style
// header (0x01, a version byte, the styles and the runs they cover, 0x02)
// before its plain characters. The style record they are read into, and
// the operations on strings that go through one.
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/core/memory.h"
#include "toolbox/core/quickdraw_types.h"

// A style as callers give and receive it: whole points.
struct TextStyle {
  int16_t tsFont;
  uint8_t tsFace;
  int16_t tsSize;
  RGBColor tsColor;
};

struct StyleEntry {
  int16_t useCount;  // runs that use it
  float lineHeight;  // ascent + descent + leading
  float ascent;
  int16_t font;
  uint8_t face;
  float size;        // at the output resolution
  RGBColor color;
};

struct StyleRun {
  int32_t start;       // byte offset into the plain text
  int16_t styleIndex;  // -1 for the closing run
};

// The typing style: nullScrap is a 'styl' block of one element, or null.
struct NullStyleRecord {
  int32_t word;
  Handle nullScrap;
};

// The styles of a text and the runs of bytes they cover; runs[nRuns] is
// the closing run, starting at the text length + 1.
struct StyleRecord {
  int16_t nRuns;
  int16_t nStyles;
  StyleEntry* styles;      // nStyles entries; null without styles
  Handle lineHeights;      // one LineHeightEntry per line and one after the last
  int32_t word;            // kept for the owner
  float scale;             // multiplies sizes and line heights
  NullStyleRecord* nullStyle;
  StyleRun* runs;          // nRuns + 1 entries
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

// The output resolution sizes are held at in a style record (72: points)
// and the font report. Reading takes these unless the caller gives its own.
struct StyledTextReading {
  int16_t resolution;
  StyledTextFontReport report;
};
extern StyledTextReading gStyledTextReading;

// Holds the output resolution at 72 while it lives; restores it after
// (1 when it was 0).
class StyledTextAtPoints {
 public:
  StyledTextAtPoints() : saved_(gStyledTextReading.resolution) { gStyledTextReading.resolution = 72; }
  ~StyledTextAtPoints() { gStyledTextReading.resolution = saved_ == 0 ? 1 : saved_; }
  StyledTextAtPoints(const StyledTextAtPoints&) = delete;
  StyledTextAtPoints& operator=(const StyledTextAtPoints&) = delete;

 private:
  int16_t saved_;
};

// The plain characters: after the header, or the text itself without one.
const char* GetStyledTextPlainText(const char* text);
int32_t GetStyledTextPlainLength(const char* text);
// The length of the style header in front of the plain characters, 0 for none.
int32_t GetStyledTextHeaderLength(const char* text);

// A new record, or none for a plain text or a bad header. A bad header is
// reported and the text overwritten with "<?>" (or "?" when it is three
// bytes or shorter), so it is not read as styles again.
StyleRecord* CvtTextDataToStyleHandle(char* text, const StyledTextReading* reading = nullptr);
// A new handle holding the record's header (empty for no record). With an
// out style, the style of run 0 goes there, and a one-run record writes
// no header.
Handle WriteStyledTextHeader(const StyleRecord* record, TextStyle* out);
// A new handle holding the header of the range from..to: the first style
// goes to the out style when one is given, else it is a run at 0. Styles
// equal in font, size, face and colour are written once.
Handle CvtStyleHandleToTextData(const StyleRecord* record, int32_t from, int32_t to,
                                const TextStyle* defaultStyle, TextStyle* out);
void DisposeStyleRecord(StyleRecord* record);

// The strings returned below hold their header, plain bytes and nothing
// after; c_str() gives the terminated string.

// Plain bytes from..to with the styles that cover them.
std::string CopyStyledTextRange(const char* text, int32_t from, int32_t to,
                                const TextStyle* defaultStyle);
// The string without the plain bytes from..to of its `length`.
std::string DeleteStyledTextRange(const char* text, int32_t from, int32_t to, int32_t length);
// The piece (plain length n) inserted into the target (plain length
// length) at offset, each keeping its styles.
std::string InsertStyledText(const char* piece, int32_t n, const char* target, int32_t offset,
                             int32_t length);
// True and the style of the run holding offset; false for a plain string
// or an offset outside the runs.
bool GetStyledTextStyleAt(const char* text, int32_t offset, TextStyle* style);
// The runs of a piece, already moved to offset, made the target's styles
// there; the target keeps its style after the piece.
void MergeStyledRuns(const StyleRecord* piece, int32_t offset, StyleRecord* target);

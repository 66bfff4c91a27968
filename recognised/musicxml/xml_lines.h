// The MusicXML writer's output and its shared state: text lines with a
// tab per level of depth, ended by CR LF, going into a memory handle or a
// file; the program's extension instructions; the conversion of page
// positions to tenths; the style attributes of texts. The writer is one
// per process and not re-entrant.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "toolbox/core/memory.h"
#include "toolbox/core/quickdraw_types.h"

struct PDFDocument;


// MusicXML 2.0 numbers six levels of slurs, ties and beams at once.
constexpr int kWriterSlotCount = 6;
// Ties open at once past the sixth (chords held over a bar in both hands)
// keep a slot but are written without a number: readers pair ties by pitch.
constexpr int kTieSlotCount = 16;
constexpr int kOctaveShiftStaves = 1000;

struct MusicXMLWriterState {
  PDFDocument* document;
  Handle output;  // when set, the text goes here; else to the file
  FILE* file;
  int32_t position;  // bytes used in the output handle
  int32_t capacity;  // bytes allocated in the output handle
  bool failed;       // a write or a growth failed: the text is incomplete
  int16_t depth;
  int16_t version;  // 1 for MusicXML 1.1, 2 for 2.0
  float scale;            // device pixels per PDF point
  float standardSpacing;  // staff-line spacing in device pixels, 0 unknown
  float millimeters;      // per 40 tenths
  bool allowExtensions;
  bool fillRestAsEmptyBar;
  bool debug;
  int16_t octaveShift[kOctaveShiftStaves];
  int32_t slurSlots[kWriterSlotCount];
  int32_t tieSlots[kTieSlotCount];
  int32_t beamSlots[kWriterSlotCount];
};
extern MusicXMLWriterState gXml;

void AppendToOutputHandle(const char* bytes, size_t length);
// Depth tabs, the text, CR LF.
void WriteXMLLine(const char* text);
void PrintXMLLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The line, then one level deeper: an opening tag whose content follows.
void PrintXMLLineOpen(const char* format, ...) __attribute__((format(printf, 1, 2)));
// One level up, then the closing tag.
void CloseXMLLine(const char* text);

// The program's own elements inside "<?Talvex" ... "?>", written only when
// extensions are allowed.
void OpenExtensionPI(const char* format, ...) __attribute__((format(printf, 1, 2)));
void CloseExtensionPI(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintExtensionPI(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same three lines whatever the extensions switch says.
void PrintExtensionPIAlways(const char* format, ...) __attribute__((format(printf, 1, 2)));

// printf into a string of any length.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A length in device pixels as tenths; 0 when the scale or the
// millimeters are not above 0, or the result is no number.
float ToTenths(float pixels);

// ' font-family="..." font-size=... font-weight=... font-style=...' and the
// colour and rotation attributes of a text; a rotation of 0 writes none.
std::string FormatTextStyleAttributes(int32_t font, int16_t style, float size, const RGBColor* color,
                                      float rotation);
// ' color="#RRGGBB"', or "" for black or no colour.
std::string FormatColorAttribute(const RGBColor* color);
// "<element type="...">text</element>" when the escaped UTF-16 text is not
// empty; type "" writes no type attribute.
void WriteTextElement(const char* element, const char* type, Handle text);
// The UTF-16 text escaped for XML, "" for none.
std::string EscapedText(Handle text);
// The same for `count` UTF-16 units.
std::string EscapedUnits(const char16_t* units, size_t count);

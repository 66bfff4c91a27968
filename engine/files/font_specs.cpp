/*
 * Reads and writes font specifications and texts so that fonts keep their meaning between
 * machines: a number is stored with its name, and on reading the name decides the local number.
 * Fonts that are missing or replaced are collected in two comma-separated lists in gFontReports,
 * which the font and styled-text readers share. The file version, set before reading, selects
 * between named and bare font numbers and between UTF-8 and older texts.
 */
#include "engine/files/font_specs.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/files/byte_stream.h"
#include "toolbox/appearance/styled_text.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/log.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/core/text_utilities.h"
#include "toolbox/graphics/fonts.h"

// Both switches start off, so nothing is reported until they are turned on.
FontReports gFontReports = {};

namespace {

// The classic numbers that stand for the same fonts everywhere.
constexpr int16_t kKeptFontIds[] = {0, 1, 3, 4, 20, 21, 22, 23};

constexpr int32_t kFontNameSize = 254;

// Compares whole items without regard to case: "arial" is found in "Times,Arial" but not in "Arial
// Black".
bool ListHolds(const char* list, const char* entry) {
  size_t length = std::strlen(entry);
  for (const char* at = list; *at;) {
    const char* comma = std::strchr(at, ',');
    size_t itemLength = comma ? static_cast<size_t>(comma - at) : std::strlen(at);
    if (itemLength == length && strncasecmp(at, entry, length) == 0) return true;
    if (!comma) break;
    at = comma + 1;
  }
  return false;
}

// The name the font table gives an id, with 1 standing for 3; empty when
// the table has none.
const char* StoredFontName(int16_t font) {
  if (font == 1) font = 3;
  // The table answers a missing id with its default font: not this one's name.
  const FontEntry* entry = GetFontEntry(font);
  bool own = entry && (entry->id == static_cast<uint16_t>(font) || FindFontIndex(font) >= 0);
  return own ? LookUpFontName(font) : "";
}

}  // namespace

// Unlike StoredFontName, this accepts whatever name the table answers for an id it lacks.
const char* FontNameForRecord(int16_t font) {
  const char* name = LookUpFontName(font == 1 ? 3 : font);
  return name ? name : "";
}

// Empties the two lists but leaves their switches as they are.
void EmptyFontReports() {
  gFontReports.missing[0] = 0;
  gFontReports.substituted[0] = 0;
}

void AddToFontReport(const char* entry, bool substituted) {
  char* list = substituted ? gFontReports.substituted : gFontReports.missing;
  if (!(substituted ? gFontReports.substitutedOn : gFontReports.missingOn) || !entry) return;
  if (ListHolds(list, entry)) return;
  size_t length = std::strlen(list);
  if (length + std::strlen(entry) >= kFontReportLength) return;
  if (length) std::strcat(list, ",");
  std::strcat(list, entry);
}

// Has the form of the callback in StyledTextReading, so styled texts and font specifications
// report alike. A replaced font is listed as "Old=>New", a missing one by its name alone.
void MapStyledTextFont(const char* name, const char* substitute, bool substituted) {
  if (substituted)
    AddToFontReport((std::string(name) + "=>" + substitute).c_str(), true);
  else
    AddToFontReport(name, false);
}

void ReportStaffCharset(char* charsetName) {
  if (!charsetName || !charsetName[0]) return;
  AddToFontReport(("'Charset " + std::string(charsetName) + "'").c_str(), false);
  // Emptied after the report, so a second call with the same buffer does nothing.
  charsetName[0] = 0;
}

// Kept numbers return at once, without a look at the name. For the others the lookup starts from
// the file's number; result 1 is reported as a substitution, 0 is not reported, and any other
// value is reported as missing.
int16_t FontIdForName(int16_t font, const char* name) {
  for (int16_t kept : kKeptFontIds)
    if (font == kept) return font;
  char used[256] = "";
  int16_t id = font;
  int result = GetIDFontSelonNom(name, &id, used);
  if (result == 1)
    MapStyledTextFont(name, used, true);
  else if (result != 0)
    MapStyledTextFont(name, used, false);
  return id;
}

bool ReadFontSpec(FontSpec* spec) {
  uint8_t flags = 0;
  return ReadFlaggedFontSpec(spec, &flags);
}

bool ReadFlaggedFontSpec(FontSpec* spec, uint8_t* flags) {
  int16_t font = ReadShort();
  if (gReadFileVersion >= kFontNamesVersion) {
    char name[kFontNameSize];
    // A failure here returns before the record is touched.
    if (!ReadString(name, sizeof name)) return false;
    font = FontIdForName(font, name);
  } else {
    // Old files carry no name: the number must mean the same font here.
    int32_t local = GetFontIdByName(LookUpFontName(font == 1 ? 3 : font));
    // The number is turned into a name and back. If another number comes out, it means a different
    // font here, and the theme's text font is used.
    if (local != font) font = GetThemeTextFont();
  }
  uint8_t style[2] = {0, 0};
  ReadBytes(style, 2);  // the flag byte, then the style
  *flags = style[0];
  spec->font = font;
  spec->style = style[1];
  spec->size = ReadShort();
  spec->color.red = static_cast<uint16_t>(ReadShort());
  spec->color.green = static_cast<uint16_t>(ReadShort());
  spec->color.blue = static_cast<uint16_t>(ReadShort());
  return !StreamReadEnded();
}

bool WriteFontSpec(const FontSpec* spec) { return WriteFlaggedFontSpec(spec, 0); }

bool WriteFlaggedFontSpec(const FontSpec* spec, uint8_t flags) {
  // The chain stops at the first write that fails, so the order of the terms is the order in the
  // file.
  return WriteShort(spec->font) && WriteString(StoredFontName(spec->font)) && WriteByte(flags) &&
         WriteByte(spec->style) &&
         WriteShort(spec->size) && WriteShort(spec->color.red) && WriteShort(spec->color.green) &&
         WriteShort(spec->color.blue);
}

bool ReadStyledText(char* buffer, int32_t size) {
  if (!ReadString(buffer, size)) return false;
  if (gReadFileVersion >= kUtf8TextsVersion) {
    // A first byte of 1 marks a styled text; anything else is plain and stays as read.
    if (buffer[0] != 1) return true;
    // Sizes stay in points; fonts not found here go to the report lists.
    const StyledTextReading reading = {72, MapStyledTextFont};
    StyleRecord* record = CvtTextDataToStyleHandle(buffer, &reading);
    // A text that cannot be converted is kept as it was read, and the call still succeeds.
    if (!record) return true;
    StyledTextAtPoints points;
    Handle header = WriteStyledTextHeader(record, nullptr);
    DisposeStyleRecord(record);
    if (!header) return true;
    std::string text(*header, static_cast<size_t>(GetHandleSize(header)));
    DisposeHandle(header);
    // The plain text is taken from the buffer before the line below overwrites it with the new
    // header and text.
    text += GetStyledTextPlainText(buffer);
    StrCopyBounded(buffer, text.c_str(), size);
    return true;
  }
  ConvertOldText(buffer, size);
  return true;
}

void ConvertOldText(char* buffer, int32_t size) {
  if (!buffer[0]) return;
  int32_t count = 0;
  char* converted = MacRomanToUtf8(buffer, static_cast<int32_t>(std::strlen(buffer)), &count);
  if (!converted) return;
  if (count < 0) {
    ReportAlert("BlockMove negatif");
  } else {
    // Leaves room for the final zero: with a size of 256 and 300 converted bytes, 255 are kept.
    int32_t kept = count < size - 1 ? count : size - 1;
    std::memcpy(buffer, converted, static_cast<size_t>(kept));
    buffer[kept] = 0;
  }
  // Reached with a negative count too, so the converted text is released on both paths.
  DisposeTempPtr(converted);
}

// Fonts and texts in native files: the font spec (a font number and the
// font's name, so a file opens with the same fonts on another machine),
// styled texts and old Mac Roman texts, and the two report lists of fonts
// that were missing or replaced while a file was read.
#pragma once

#include <cstdint>

#include "toolbox/appearance/font_spec.h"

// Font names are stored from this file version on.
constexpr uint16_t kFontNamesVersion = 1298;
// Texts are UTF-8 and may carry style headers from this version on.
constexpr uint16_t kUtf8TextsVersion = 2336;

bool ReadFontSpec(FontSpec* spec);
bool WriteFontSpec(const FontSpec* spec);
// The same with the record's flag byte (0x80: the text it styles is UTF-8),
// which the plain pair writes as 0 and drops.
bool ReadFlaggedFontSpec(FontSpec* spec, uint8_t* flags);
bool WriteFlaggedFontSpec(const FontSpec* spec, uint8_t flags);

// The name a record stores beside a font id: the font table's name, 1
// standing for 3, the default entry's name for an unknown id; "" without a
// table.
const char* FontNameForRecord(int16_t font);

// The local font for a stored id and name; replaced and missing fonts are
// reported.
int16_t FontIdForName(int16_t font, const char* name);

// Reads a string and makes it a text of this machine: a style header is
// rebuilt with the local fonts, an old file's Mac Roman text becomes UTF-8.
bool ReadStyledText(char* buffer, int32_t size);
// An old file's Mac Roman text made UTF-8 in place, cut to the buffer.
void ConvertOldText(char* buffer, int32_t size);

// The missing-fonts and substituted-fonts lists: comma-separated entries,
// at most 253 characters each; a list takes entries only while its switch
// (a preference, off by default) is on.
constexpr int kFontReportLength = 253;
struct FontReports {
  bool missingOn;
  bool substitutedOn;
  char missing[kFontReportLength + 1];
  char substituted[kFontReportLength + 1];
};
extern FontReports gFontReports;

void EmptyFontReports();
void AddToFontReport(const char* entry, bool substituted);
// The report routine of styled-text conversion.
void MapStyledTextFont(const char* name, const char* substitute, bool substituted);
// A staff's character set name, when it has one, goes to the missing-fonts
// list as 'Charset NAME' and is cleared.
void ReportStaffCharset(char* charsetName);

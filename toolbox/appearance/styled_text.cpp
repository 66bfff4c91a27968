#include "toolbox/appearance/styled_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "toolbox/core/log.h"
#include "toolbox/graphics/fonts.h"

StyledTextReading gStyledTextReading = {72, nullptr};

namespace {

constexpr char kHeaderStart = 0x01;
constexpr char kHeaderEnd = 0x02;
constexpr char kFieldEnd = 0x03;
constexpr int kLongestField = 253;
enum : uint8_t { kFlagFont = 1, kFlagFace = 2, kFlagSize = 4, kFlagColor = 8, kFlagBase = 0x80 };

// Reads the fields of a header, never past its terminator.
struct HeaderReader {
  const char* p;
  bool ok = true;

  // A field of at most 253 bytes up to 0x03 (consumed) or the terminator.
  std::string Field() {
    std::string field;
    while (*p && *p != kFieldEnd && field.size() < kLongestField) field += *p++;
    if (*p == kFieldEnd)
      ++p;
    else
      ok = false;
    return field;
  }
  long Number() {
    std::string field = Field();
    char* end = nullptr;
    long value = std::strtol(field.c_str(), &end, 10);
    if (field.empty() || *end) ok = false;
    return value;
  }
  float Real() {
    std::string field = Field();
    char* end = nullptr;
    float value = std::strtof(field.c_str(), &end);
    if (field.empty() || *end || !std::isfinite(value)) ok = false;
    return value;
  }
  uint8_t Byte() {
    if (!*p) {
      ok = false;
      return 0;
    }
    return static_cast<uint8_t>(*p++);
  }
};

float AtResolution(float points, int16_t resolution) {
  float whole = std::trunc(points);
  if (whole == 0) return points;
  return std::max(1.0f, std::floor(resolution * whole / 72.0f + 0.5f));
}

void ReadStyle(HeaderReader& in, StyleEntry* style, const StyledTextReading& reading) {
  uint8_t flags = in.Byte();
  if (flags & kFlagSize) {
    style->size = in.Real();
    style->lineHeight = in.Real();
    style->ascent = in.Real();
  }
  if (flags & kFlagFont) {
    std::string name = in.Field();
    char used[256] = "";
    int16_t id = 1;
    int result = GetIDFontSelonNom(name.c_str(), &id, used);
    if (result != 0 && reading.report) reading.report(name.c_str(), used, result == 1);
    style->font = id;
  }
  if (flags & kFlagFace) style->face = static_cast<uint8_t>(in.Number());
  if (flags & kFlagColor) {
    style->color.red = static_cast<uint16_t>(in.Number());
    style->color.green = static_cast<uint16_t>(in.Number());
    style->color.blue = static_cast<uint16_t>(in.Number());
  }
}

void RejectHeader(char* text) {
  ReportAlert("CvtTextDataToStyleHandle: wrong style structure, deleting styled text");
  if (std::strlen(text) > 3)
    std::strcpy(text, "<?>");
  else
    std::strcpy(text, "?");
}

void Append(Handle h, const std::string& bytes) { PtrAndHand(bytes.data(), h, static_cast<Size>(bytes.size())); }

std::string Number(long value) { return std::to_string(value) + kFieldEnd; }

std::string Real(float value, int16_t resolution) {
  char field[64];
  std::snprintf(field, sizeof field, "%.3f", static_cast<double>(value) * 72.0 / resolution);
  return std::string(field) + kFieldEnd;
}

bool SameColor(const RGBColor& a, const RGBColor& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// The text's plain bytes after a header rebuilt from its style record with
// the runs that `edit` made; the plain bytes alone when the text has no
// readable header.
template <typename Edit>
std::string WithEditedRuns(const char* text, const std::string& plain, Edit edit) {
  if (!text || text[0] != kHeaderStart) return plain;
  // Reading may overwrite a bad header: read a copy.
  std::vector<char> copy(text, text + std::strlen(text) + 1);
  StyleRecord* record = CvtTextDataToStyleHandle(copy.data());
  if (!record) return plain;
  std::vector<StyleRun> runs(record->runs, record->runs + record->nRuns);
  edit(&runs);
  std::string result;
  if (!runs.empty()) {
    runs.push_back({static_cast<int32_t>(plain.size()) + 1, -1});
    StyleRecord edited = *record;
    edited.nRuns = static_cast<int16_t>(runs.size() - 1);
    edited.runs = runs.data();
    Handle header = WriteStyledTextHeader(&edited);
    if (header) {
      result.assign(*header, static_cast<size_t>(GetHandleSize(header)));
      DisposeHandle(header);
    }
  }
  DisposeStyleRecord(record);
  return result + plain;
}

}  // namespace

int32_t GetStyledTextHeaderLength(const char* text) {
  return text ? static_cast<int32_t>(GetStyledTextPlainText(text) - text) : 0;
}

std::string CopyStyledTextRange(const char* text, int32_t from, int32_t to) {
  const char* plain = GetStyledTextPlainText(text);
  int32_t length = plain ? static_cast<int32_t>(std::strlen(plain)) : 0;
  from = std::clamp(from, 0, length);
  to = std::clamp(to, from, length);
  if (from == to) return "";
  return WithEditedRuns(text, std::string(plain + from, static_cast<size_t>(to - from)), [&](std::vector<StyleRun>* runs) {
    std::vector<StyleRun> kept;
    for (size_t i = 0; i < runs->size(); ++i) {
      int32_t end = i + 1 < runs->size() ? (*runs)[i + 1].start : length;
      if (end <= from || (*runs)[i].start >= to) continue;
      kept.push_back({std::max((*runs)[i].start, from) - from, (*runs)[i].styleIndex});
    }
    *runs = kept;
  });
}

std::string InsertStyledText(const char* insert, int32_t length, const char* text, int32_t offset) {
  const char* plain = GetStyledTextPlainText(text);
  std::string result = plain ? plain : "";
  offset = std::clamp(offset, 0, static_cast<int32_t>(result.size()));
  length = insert ? std::max(length, 0) : 0;
  result.insert(static_cast<size_t>(offset), insert ? insert : "", static_cast<size_t>(length));
  return WithEditedRuns(text, result, [&](std::vector<StyleRun>* runs) {
    for (StyleRun& run : *runs)
      if (run.start > 0 && run.start >= offset) run.start += length;
  });
}

const char* GetStyledTextPlainText(const char* text) {
  if (!text || text[0] != kHeaderStart) return text;
  const char* end = std::strchr(text, kHeaderEnd);
  return end ? end + 1 : text + std::strlen(text);
}

int32_t GetStyledTextPlainLength(const char* text) {
  const char* plain = GetStyledTextPlainText(text);
  return plain ? static_cast<int32_t>(std::strlen(plain)) : 0;
}

StyleRecord* CvtTextDataToStyleHandle(char* text, const StyledTextReading* given) {
  if (!text || text[0] != kHeaderStart || !text[1]) return nullptr;
  const StyledTextReading& reading = given ? *given : gStyledTextReading;
  const int16_t resolution = reading.resolution > 0 ? reading.resolution : 72;
  HeaderReader in{text + 2};
  long styleCount = in.Number();
  long runCount = in.Number();
  // Each style takes a byte at least and each run four: counts beyond the
  // text are a bad header, not an allocation.
  const long length = static_cast<long>(std::strlen(text));
  if (!in.ok || styleCount < 1 || runCount < 1 || styleCount > length || runCount > length / 4 ||
      styleCount > INT16_MAX || runCount >= INT16_MAX) {
    RejectHeader(text);
    return nullptr;
  }
  auto* record = reinterpret_cast<StyleRecord*>(NewPtrClear(sizeof(StyleRecord)));
  auto* styles = reinterpret_cast<StyleEntry*>(NewPtrClear(static_cast<Size>(sizeof(StyleEntry) * styleCount)));
  auto* runs = reinterpret_cast<StyleRun*>(NewPtrClear(static_cast<Size>(sizeof(StyleRun) * (runCount + 1))));
  if (!record || !styles || !runs) {
    DisposePtr(record);
    DisposePtr(styles);
    DisposePtr(runs);
    return nullptr;
  }
  record->styles = styles;
  record->runs = runs;
  record->nStyles = static_cast<int16_t>(styleCount);
  record->scale = 1.0f;
  StyleEntry previous = {};
  for (long i = 0; i < styleCount && in.ok; ++i) {
    StyleEntry entry = previous;
    ReadStyle(in, &entry, reading);
    previous = entry;
    if (entry.size == 0) entry.size = 12;
    entry.size = AtResolution(entry.size, resolution);
    entry.lineHeight = AtResolution(entry.lineHeight, resolution);
    entry.ascent = AtResolution(entry.ascent, resolution);
    entry.useCount = 0;
    styles[i] = entry;
  }
  for (long i = 0; i <= runCount && in.ok; ++i) {
    long start = in.Number();
    long index = in.Number();
    if (i == runCount) break;
    if (start < 0 || start > INT32_MAX || index < 0 || index >= styleCount) in.ok = false;
    runs[i] = {static_cast<int32_t>(start), static_cast<int16_t>(index)};
  }
  if (!in.ok || *in.p != kHeaderEnd) {
    DisposeStyleRecord(record);
    RejectHeader(text);
    return nullptr;
  }
  // Neighbouring runs of one style are one run.
  int16_t kept = 0;
  for (long i = 0; i < runCount; ++i)
    if (kept == 0 || runs[kept - 1].styleIndex != runs[i].styleIndex) runs[kept++] = runs[i];
  record->nRuns = kept;
  for (int16_t i = 0; i < kept; ++i) ++styles[runs[i].styleIndex].useCount;
  runs[kept] = {static_cast<int32_t>(std::strlen(in.p + 1)) + 1, -1};
  return record;
}

Handle WriteStyledTextHeader(const StyleRecord* record, int16_t resolution) {
  Handle header = NewHandle(0);
  if (!header || !record) return header;
  if (resolution <= 0) resolution = 72;
  std::string bytes;
  bytes += kHeaderStart;
  bytes += 'A';
  bytes += Number(record->nStyles);
  bytes += Number(record->nRuns);
  StyleEntry previous = {};
  for (int16_t i = 0; i < record->nStyles; ++i) {
    const StyleEntry& style = record->styles[i];
    uint8_t flags = kFlagBase;
    if (style.size != previous.size || style.font != previous.font) flags |= kFlagSize;
    if (style.font != previous.font) flags |= kFlagFont;
    if (style.face != previous.face) flags |= kFlagFace;
    if (!SameColor(style.color, previous.color)) flags |= kFlagColor;
    bytes += static_cast<char>(flags);
    if (flags & kFlagSize)
      bytes += Real(style.size, resolution) + Real(style.lineHeight, resolution) + Real(style.ascent, resolution);
    if (flags & kFlagFont) {
      // A font this machine lacks has no name: an empty one reads back as the substitute font.
      const char* name = LookUpFontName(style.font == 1 ? 3 : style.font);
      bytes += std::string(name ? name : "") + kFieldEnd;
    }
    if (flags & kFlagFace) bytes += Number(style.face);
    if (flags & kFlagColor) bytes += Number(style.color.red) + Number(style.color.green) + Number(style.color.blue);
    previous = style;
  }
  for (int16_t i = 0; i <= record->nRuns; ++i)
    bytes += Number(record->runs[i].start) + Number(record->runs[i].styleIndex);
  bytes += kHeaderEnd;
  Append(header, bytes);
  return header;
}

void DisposeStyleRecord(StyleRecord* record) {
  if (!record) return;
  DisposePtr(record->styles);
  DisposePtr(record->runs);
  if (record->lineHeights) DisposeHandleGuarded(record->lineHeights);
  if (record->nullScrap) DisposeHandleGuarded(record->nullScrap);
  DisposePtr(record);
}

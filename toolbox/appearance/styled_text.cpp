#include "toolbox/appearance/styled_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "toolbox/appearance/extended_te_styles.h"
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
    // Sizes and metrics are whole 16-bit numbers wherever they are used.
    if (field.empty() || *end || !std::isfinite(value) || std::fabs(value) > INT16_MAX) ok = false;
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
  return std::clamp(std::floor(resolution * whole / 72.0f + 0.5f), 1.0f, float(INT16_MAX));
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

}  // namespace

int32_t GetStyledTextHeaderLength(const char* text) {
  return text ? static_cast<int32_t>(GetStyledTextPlainText(text) - text) : 0;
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
  StyleRecord* record = NewStyleRecord();
  auto* styles = reinterpret_cast<StyleEntry*>(NewPtrClear(static_cast<Size>(sizeof(StyleEntry) * styleCount)));
  auto* runs = reinterpret_cast<StyleRun*>(NewPtrClear(static_cast<Size>(sizeof(StyleRun) * (runCount + 1))));
  if (!record || !styles || !runs) {
    DisposeStyleRecord(record);
    DisposePtr(styles);
    DisposePtr(runs);
    return nullptr;
  }
  DisposePtr(record->runs);
  record->styles = styles;
  record->runs = runs;
  record->nStyles = static_cast<int16_t>(styleCount);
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
  long previousStart = 0;
  for (long i = 0; i <= runCount && in.ok; ++i) {
    long start = in.Number();
    long index = in.Number();
    if (i == runCount) break;
    if (start < previousStart || start > INT32_MAX || index < 0 || index >= styleCount) in.ok = false;
    previousStart = start;
    runs[i] = {static_cast<int32_t>(start), static_cast<int16_t>(index)};
  }
  if (!in.ok || *in.p != kHeaderEnd) {
    DisposeStyleRecord(record);
    RejectHeader(text);
    return nullptr;
  }
  // Equal entries are one style, so that runs compare by index.
  std::vector<int16_t> sameAs(static_cast<size_t>(styleCount));
  std::map<std::tuple<int16_t, uint8_t, uint16_t, uint16_t, uint16_t, float>, int16_t> distinct;
  int16_t nDistinct = 0;
  for (long i = 0; i < styleCount; ++i) {
    const StyleEntry& e = styles[i];
    auto found = distinct.emplace(std::make_tuple(e.font, e.face, e.color.red, e.color.green, e.color.blue, e.size),
                                  nDistinct);
    if (found.second) styles[nDistinct++] = e;
    sameAs[static_cast<size_t>(i)] = found.first->second;
  }
  record->nStyles = nDistinct;
  for (long i = 0; i < runCount; ++i) runs[i].styleIndex = sameAs[static_cast<size_t>(runs[i].styleIndex)];
  // Neighbouring runs of one style are one run; a run starting where the
  // next starts covers nothing. Starts past the text end there.
  const int32_t plainLength = static_cast<int32_t>(std::strlen(in.p + 1));
  int16_t kept = 0;
  for (long i = 0; i < runCount; ++i) {
    StyleRun run = runs[i];
    if (run.start > plainLength) run.start = plainLength;
    if (kept > 0 && runs[kept - 1].start == run.start) --kept;
    if (kept == 0 || runs[kept - 1].styleIndex != run.styleIndex) runs[kept++] = run;
  }
  record->nRuns = kept;
  for (int16_t i = 0; i < kept; ++i) ++styles[runs[i].styleIndex].useCount;
  runs[kept] = {plainLength + 1, -1};
  return record;
}

namespace {

// The header of a style table and its runs, the closing run included.
Handle WriteHeader(const StyleEntry* styles, int32_t nStyles, const StyleRun* runs, int32_t nRuns) {
  Handle header = NewHandle(0);
  if (!header) return nullptr;
  const int16_t resolution = gStyledTextReading.resolution > 0 ? gStyledTextReading.resolution : 72;
  std::string bytes;
  bytes += kHeaderStart;
  bytes += 'A';
  bytes += Number(nStyles);
  bytes += Number(nRuns);
  StyleEntry previous = {};
  for (int32_t i = 0; i < nStyles; ++i) {
    const StyleEntry& style = styles[i];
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
  for (int32_t i = 0; i <= nRuns; ++i) bytes += Number(runs[i].start) + Number(runs[i].styleIndex);
  bytes += kHeaderEnd;
  Append(header, bytes);
  return header;
}

TextStyle TextStyleOf(const StyleEntry& entry) {
  return TextStyle{entry.font, entry.face, static_cast<int16_t>(entry.size), entry.color};
}

bool SameStyle(const StyleEntry& a, const StyleEntry& b) {
  return a.font == b.font && a.face == b.face && SameColor(a.color, b.color) && std::fabs(a.size - b.size) < 0.0001f;
}

// The default style of a range: the given style measured in its font.
StyleEntry DefaultStyleEntry(const TextStyle* style) {
  FontInfo info{0, 0, 0, 0};
  FetchFontInfo(style->tsFont, style->tsSize, &info);
  if (style->tsFont == musicFontNumber) {
    info.ascent = static_cast<int16_t>(info.ascent / 4);
    info.descent = static_cast<int16_t>(info.descent / 4);
  }
  return StyleEntry{0, static_cast<float>(info.ascent + info.descent + info.leading), static_cast<float>(info.ascent),
                    style->tsFont, style->tsFace, static_cast<float>(style->tsSize), style->tsColor};
}

std::string HandleBytes(Handle h) {
  std::string bytes;
  if (h) {
    if (GetHandleSize(h) > 0) bytes.assign(*h, static_cast<size_t>(GetHandleSize(h)));
    DisposeHandle(h);
  }
  return bytes;
}

// The record of a styled string (read from a copy: a bad header is
// overwritten while read); null for a plain one.
StyleRecord* ReadStyles(const std::string& text) {
  if (text.empty() || text[0] != kHeaderStart) return nullptr;
  std::vector<char> copy(text.begin(), text.end());
  copy.push_back('\0');
  return CvtTextDataToStyleHandle(copy.data());
}

// The string's header and its first `length` plain bytes (clamped to its plain text).
std::string Prefix(const char* text, int32_t length) {
  if (!text) return "";
  const char* plain = GetStyledTextPlainText(text);
  int32_t plainLength = static_cast<int32_t>(std::strlen(plain));
  length = std::clamp(length, 0, plainLength);
  return std::string(text, static_cast<size_t>(plain - text) + static_cast<size_t>(length));
}

}  // namespace

Handle WriteStyledTextHeader(const StyleRecord* record, TextStyle* out) {
  if (!record) return NewHandle(0);
  if (out && record->nRuns > 0) {
    int32_t index = record->runs[0].styleIndex;
    if (record->styles && index >= 0 && index < record->nStyles) *out = TextStyleOf(record->styles[index]);
  }
  if (record->nRuns > 1 || !out) return WriteHeader(record->styles, record->nStyles, record->runs, record->nRuns);
  return NewHandle(0);
}

Handle CvtStyleHandleToTextData(const StyleRecord* record, int32_t from, int32_t to,
                                const TextStyle* defaultStyle, TextStyle* out) {
  const TextStyle zero = {0, 0, 0, RGBColor{0, 0, 0}};
  const StyleEntry fallback = DefaultStyleEntry(defaultStyle ? defaultStyle : &zero);
  auto styleOf = [&](int32_t run) {
    int32_t index = run < record->nRuns ? record->runs[run].styleIndex : -1;
    return record->styles && index >= 0 && index < record->nStyles ? record->styles[index] : fallback;
  };
  int32_t holding = -1;
  if (record)
    for (int32_t i = 0; i < record->nRuns && record->runs[i].start <= from; ++i) holding = i;
  std::vector<std::pair<int32_t, StyleEntry>> pieces;
  StyleEntry first = holding >= 0 ? styleOf(holding) : fallback;
  if (out)
    *out = TextStyleOf(first);
  else
    pieces.emplace_back(0, first);
  if (record)
    for (int32_t i = holding + 1; i <= record->nRuns && record->runs[i].start < to; ++i)
      pieces.emplace_back(record->runs[i].start - from, styleOf(i));
  if (pieces.empty()) return NewHandle(0);
  std::vector<StyleEntry> styles;
  std::vector<StyleRun> runs;
  for (const auto& piece : pieces) {
    size_t index = 0;
    while (index < styles.size() && !SameStyle(styles[index], piece.second)) ++index;
    if (index == styles.size()) styles.push_back(piece.second);
    runs.push_back(StyleRun{piece.first, static_cast<int16_t>(index)});
  }
  runs.push_back(StyleRun{to - from + 1, -1});
  return WriteHeader(styles.data(), static_cast<int32_t>(styles.size()), runs.data(),
                     static_cast<int32_t>(runs.size()) - 1);
}

void DisposeStyleRecord(StyleRecord* record) {
  if (!record) return;
  DisposePtr(record->styles);
  DisposePtr(record->runs);
  if (record->lineHeights) DisposeHandleGuarded(record->lineHeights);
  if (record->nullStyle) {
    if (record->nullStyle->nullScrap) DisposeHandleGuarded(record->nullStyle->nullScrap);
    DisposePtr(record->nullStyle);
  }
  DisposePtr(record);
}

std::string CopyStyledTextRange(const char* text, int32_t from, int32_t to, const TextStyle* defaultStyle) {
  StyledTextAtPoints points;
  if (!text) return "";
  const char* plain = GetStyledTextPlainText(text);
  const int32_t length = static_cast<int32_t>(std::strlen(plain));
  from = std::clamp(from, 0, length);
  to = std::clamp(to, 0, length);
  if (to <= from) return "";
  std::string bytes(plain + from, static_cast<size_t>(to - from));
  if (text[0] != kHeaderStart) return bytes;
  const TextStyle zero = {0, 0, 0, RGBColor{0, 0, 0}};
  StyleRecord* record = ReadStyles(text);
  std::string header = HandleBytes(CvtStyleHandleToTextData(record, from, to, defaultStyle ? defaultStyle : &zero, nullptr));
  DisposeStyleRecord(record);
  return header + bytes;
}

std::string DeleteStyledTextRange(const char* text, int32_t from, int32_t to, int32_t length) {
  StyledTextAtPoints points;
  if (!text) return "";
  const char* plain = GetStyledTextPlainText(text);
  length = std::clamp(length, 0, static_cast<int32_t>(std::strlen(plain)));
  from = std::clamp(from, 0, length);
  to = std::clamp(to, from, length);
  std::string rest = std::string(plain, static_cast<size_t>(from)) + std::string(plain + to, static_cast<size_t>(length - to));
  StyleRecord* record = ReadStyles(Prefix(text, length));
  if (!record) return rest;
  AdjustRunsForEdit(from, from - to, record);
  std::string header = HandleBytes(WriteStyledTextHeader(record, nullptr));
  DisposeStyleRecord(record);
  return header + rest;
}

std::string InsertStyledText(const char* piece, int32_t n, const char* target, int32_t offset, int32_t length) {
  if (!piece || n <= 0 || !*GetStyledTextPlainText(piece)) return Prefix(target, length);
  StyledTextAtPoints points;
  const char* targetPlain = target ? GetStyledTextPlainText(target) : "";
  length = std::clamp(length, 0, static_cast<int32_t>(std::strlen(targetPlain)));
  offset = std::clamp(offset, 0, length);
  const char* piecePlain = GetStyledTextPlainText(piece);
  n = std::min(n, static_cast<int32_t>(std::strlen(piecePlain)));
  StyleRecord* from = ReadStyles(Prefix(piece, n));
  StyleRecord* into = target ? ReadStyles(Prefix(target, length)) : nullptr;
  if (from) ShiftRuns(0, offset, from);
  if (into) AdjustRunsForEdit(offset, n, into);
  StyleRecord* result = into ? into : from;
  if (from && into && from->nRuns > 0) {
    MergeStyledRuns(from, offset, into);
  } else if (from && from->nRuns > 0) {
    from->runs[0].start = 0;
    from->runs[from->nRuns].start = n + length + 1;
  }
  std::string header = result ? HandleBytes(WriteStyledTextHeader(result, nullptr)) : "";
  DisposeStyleRecord(from);
  DisposeStyleRecord(into);
  return header + std::string(targetPlain, static_cast<size_t>(offset)) + std::string(piecePlain, static_cast<size_t>(n)) +
         std::string(targetPlain + offset, static_cast<size_t>(length - offset));
}

void MergeStyledRuns(const StyleRecord* piece, int32_t offset, StyleRecord* target) {
  int32_t end = piece->runs[piece->nRuns].start - 1;  // the piece's runs were moved to the offset
  int32_t after = FindStyleRunIndex(end, target);
  StyleEntry restored = {};
  bool restore = after >= 0 && end < target->runs[target->nRuns].start - 1 && target->styles &&
                 target->runs[after].styleIndex >= 0 && target->runs[after].styleIndex < target->nStyles;
  if (restore) restored = target->styles[target->runs[after].styleIndex];
  // The piece's bytes take the piece's styles only: boundaries the target
  // had inside them go.
  for (int32_t i = target->nRuns - 1; i > 0; --i)
    if (target->runs[i].start > offset && target->runs[i].start < end) RemoveRun(i, target);
  for (int32_t i = 0; i < piece->nRuns; ++i) {
    int32_t index = piece->runs[i].styleIndex;
    if (!piece->styles || index < 0 || index >= piece->nStyles) continue;
    if (FindStyleRunIndex(std::max(piece->runs[i].start, offset), target) < 0) break;
    int32_t added = AddStyle(&piece->styles[index], target, nullptr);
    if (added >= 0) SetRunStyleAt(std::max(piece->runs[i].start, offset), added, target);
  }
  if (restore) {
    int32_t at = FindStyleRunIndex(end, target);
    if (at < 0 || target->runs[at].start != end) {
      int32_t added = AddStyle(&restored, target, nullptr);
      if (added >= 0) SetRunStyleAt(end, added, target);
    }
  }
  MergeRuns(target, 0, target->nRuns);
}

bool GetStyledTextStyleAt(const char* text, int32_t offset, TextStyle* style) {
  StyledTextAtPoints points;
  if (!text || text[0] != kHeaderStart || offset < 0) return false;
  StyleRecord* record = ReadStyles(text);
  int32_t run = FindStyleRunIndex(offset, record);
  bool found = run >= 0 && record->runs[run].styleIndex >= 0 && record->runs[run].styleIndex < record->nStyles;
  if (found && style) *style = TextStyleOf(record->styles[record->runs[run].styleIndex]);
  DisposeStyleRecord(record);
  return found;
}

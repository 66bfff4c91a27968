// Text measures and run-by-run drawing in the current port: the text is cut
// at control characters (which have no width) and each run goes to the
// glyph renderer.
#include <cmath>
#include <cstring>

#include "toolbox/core/text_charsets.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/pictures.h"

float TextAngle = 0.0f;
uint8_t RightToLeftRun = 0;
uint8_t ConvertTextForGDI = 0;

namespace {

constexpr int16_t kConversionOffComment = 5476;
constexpr int16_t kConversionOnComment = 5477;
constexpr int32_t kMaxTextWidth = 32767;

bool IsControl(const void* text, int32_t i, bool unicode) {
  if (unicode) return static_cast<const char16_t*>(text)[i] < 0x20;
  return static_cast<const uint8_t*>(text)[i] < 0x20;
}

const void* At(const void* text, int32_t i, bool unicode) {
  if (unicode) return static_cast<const char16_t*>(text) + i;
  return static_cast<const uint8_t*>(text) + i;
}

// Calls `run` for every stretch of the text between control characters.
template <typename RunProc>
void ForEachRun(const void* text, int32_t count, bool unicode, RunProc run) {
  int32_t start = 0;
  for (int32_t i = 0; i <= count; ++i) {
    if (i < count && !IsControl(text, i, unicode)) continue;
    if (i > start) run(At(text, start, unicode), i - start);
    start = i + 1;
  }
}

}  // namespace

int16_t TextWidth(const void* text, int32_t offset, int32_t count, bool unicode) {
  if (count <= 0 || !text || offset < 0) return 0;
  const void* start = At(text, offset, unicode);
  uint8_t savedDirection = RightToLeftRun;
  if (unicode) {
    RightToLeftRun = GetCharDirectionClass(*static_cast<const char16_t*>(start)) != 0;
  }
  float sum = 0.0f;
  ForEachRun(start, count, unicode, [&](const void* run, int32_t n) {
    sum += DrawTextRunGDI(run, n, unicode, true);
  });
  if (unicode) RightToLeftRun = savedDirection;
  double rounded = std::floor(double(sum) + 0.5);
  if (!(rounded < kMaxTextWidth + 1)) return kMaxTextWidth;
  if (rounded < 0) return 0;
  return int16_t(rounded);
}

int16_t TextWidthInPort(GrafPtr port, const char16_t* text, int32_t count) {
  GrafPtr saved = GetPort();
  if (port) SetPort(port);
  int16_t width = TextWidth(text, 0, count, true);
  if (port && saved) SetPort(saved);
  return width;
}

void FetchFontInfo(int16_t id, int16_t size, FontInfo* info) {
  if (!info) return;
  *info = FontInfo{0, 0, 0, 0};
  FontEntry* entry = GetFontEntry(id);
  if (!entry) entry = GetFontEntry(0);
  if (!entry) return;
  ReadFontMetrics(entry);
  int32_t s = size == 0 ? 12 : size;
  auto scaled = [s](int32_t perThousand) {
    int64_t v = int64_t(perThousand) * s / 1000;
    return int16_t(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
  };
  info->ascent = scaled(entry->ascent);
  info->descent = scaled(entry->descent);
  info->widMax = scaled(entry->widMax);
  info->leading = scaled(entry->leading);
  if (info->leading < 1 && entry->leading != 0) info->leading = 1;
}

void DrawTextRuns(const void* text, int16_t offset, int16_t count, bool unicode) {
  if (count <= 0 || !text || offset < 0) return;
  ForEachRun(At(text, offset, unicode), count, unicode,
             [&](const void* run, int32_t n) { DrawTextRunGDI(run, n, unicode, false); });
}

void DrawTextInPort(GrafPtr port, const void* text, int16_t offset, int16_t count, bool unicode) {
  GrafPtr saved = GetPort();
  if (port) SetPort(port);
  DrawTextRuns(text, offset, count, unicode);
  if (port && saved) SetPort(saved);
}

void DrawTextGDI(GrafPtr port, const void* text, int16_t offset, int16_t count, bool unicode,
                 float angle) {
  // The renderer clips every run to the port's combined clip itself.
  float savedAngle = TextAngle;
  TextAngle = angle;
  DrawTextInPort(port, text, offset, count, unicode);
  TextAngle = savedAngle;
}

Ptr TextForFont(int16_t id, const void* bytes, int32_t count, int32_t* outCount,
                bool* outUnicode) {
  if (outCount) *outCount = 0;
  if (outUnicode) *outUnicode = false;
  if (!bytes || count < 0) return nullptr;
  FontEntry* entry = GetFontEntry(id);
  bool convert = ConvertTextForGDI && entry && entry->textFont == 1;
  const char* text = static_cast<const char*>(bytes);
  int32_t n = 0;
  if (convert && FontIndexOfId(id) >= 0 && InterfaceLanguage == 5) {
    char16_t* units = ShiftJisToUtf16(text, count, &n);
    if (!units) return nullptr;
    Ptr result = NewPtrGuarded(Size(size_t(n) * sizeof(char16_t) + sizeof(char16_t)));
    if (result) {
      std::memcpy(result, units, size_t(n) * sizeof(char16_t));
      if (outCount) *outCount = n;
      if (outUnicode) *outUnicode = true;
    }
    DisposeTempPtr(units);
    return result;
  }
  Ptr result = NewPtrGuarded(Size(count + 1));
  if (!result) return nullptr;
  char16_t* units = convert ? MacRomanToUtf16(text, count, &n) : nullptr;
  if (units && n == count) {
    for (int32_t i = 0; i < count; ++i) result[i] = char(Utf16ToAnsiChar(units[i]));
  } else {
    std::memcpy(result, text, size_t(count));
  }
  if (units) DisposeTempPtr(units);
  result[count] = 0;
  if (outCount) *outCount = count;
  return result;
}

void SetTextConversion(bool on) {
  ConvertTextForGDI = on ? 1 : 0;
  if (GetPort()) PicComment(on ? kConversionOnComment : kConversionOffComment, 0, nullptr);
}

void SnapOffsetToShiftJis(const char* text, int16_t* offset, int16_t step) {
  if (!text || !offset || InterfaceLanguage != 5) return;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
  int32_t position = 0;
  while (position < *offset) {
    uint8_t c = p[position];
    bool lead = (c >= 0x80 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF);
    position += (lead && p[position + 1] != 0) ? 2 : 1;
    if (c == 0) break;  // never walk past the end of the text
  }
  if (position != *offset) *offset = int16_t(*offset + step);
}

bool UsesUnicodeApi() { return true; }

// The Japanese glyphs come from whatever fonts are installed; there is no
// separate language group to ask about.
bool JapaneseSupportInstalled() { return false; }

bool IsNameChar(const char* s, int16_t position) {
  if (!s || position < 0) return false;
  uint8_t c = static_cast<uint8_t>(s[position]);
  return c == '.' || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
         (c >= 'A' && c <= 'Z') || c >= 0x81;
}

// Measuring and drawing UTF-8 text through the Unicode text path, and the
// way it is stored in a recorded picture: plain 8-bit text stays an
// ordinary text opcode; anything else is recorded three times over (tagged
// UTF-8 comment, UTF-16 comment, 8-bit text) so that every player finds
// something it knows.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "toolbox/core/memory.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/pictures.h"
#include "toolbox/graphics/quickdraw.h"
#include "toolbox/graphics/unicode_text.h"

namespace {

constexpr int16_t kShiftJisInterface = 5;
constexpr int32_t kMaxTextCount = 32767;

// Makes a port current for the length of a call.
class CurrentPortScope {
 public:
  explicit CurrentPortScope(GrafPtr port) : previous_(GetPort()) {
    if (port != previous_) SetPort(port);
  }
  ~CurrentPortScope() {
    if (GetPort() != previous_) SetPort(previous_);
  }
  CurrentPortScope(const CurrentPortScope&) = delete;
  CurrentPortScope& operator=(const CurrentPortScope&) = delete;

 private:
  GrafPtr previous_;
};

// Drawing units of a text: control characters become spaces. A NewTempPtr
// buffer, null when the text cannot be converted.
char16_t* ToDrawingUnits(const char* text, int32_t length, TextEncodingSelector selector,
                         int32_t* count) {
  *count = 0;
  int kind = selector & kTextKindMask;
  char16_t* units;
  if (kind == kTextUtf8) {
    units = Utf8ToUtf16(text, 0, length, count);
  } else {
    // Line ends are left as they are: they measure as spaces either way.
    units = reinterpret_cast<char16_t*>(ConvertTextEncoding(text, length, kind, kTextUtf16, count));
  }
  if (!units) return nullptr;
  for (int32_t i = 0; i < *count; ++i)
    if (units[i] < 32) units[i] = u' ';
  return units;
}

// The 8-bit text of the interface: Shift-JIS for a Japanese interface,
// Mac OS Roman otherwise.
char* ToEightBit(const char16_t* units, int32_t count, int32_t* outCount) {
  *outCount = 0;
  if (InterfaceLanguage == kShiftJisInterface) return Utf16ToShiftJis(units, count, outCount);
  return Utf16ToMacRoman(units, count, outCount);
}

// The music font's characters sit in the private range.
void MapMusicFont(GrafPtr port, char16_t* units, int32_t count) {
  if (uint16_t(port->txFont) != kMusicFontId) return;
  for (int32_t i = 0; i < count; ++i)
    if (units[i] < 0x1000) units[i] = char16_t(units[i] | 0xF000);
}

int16_t Clamp16(int32_t value) {
  return int16_t(value > 32767 ? 32767 : value < -32768 ? -32768 : value);
}

int16_t MeasureUnits(GrafPtr port, char16_t* units, int32_t count) {
  if (UsesUnicodeApi()) {
    MapMusicFont(port, units, count);
    int32_t width = TextWidthInPort(port, units, count);
    return int16_t(width > 32767 ? 32767 : width);
  }
  int32_t byteCount = 0;
  char* bytes = ToEightBit(units, count, &byteCount);
  if (!bytes) return 0;
  CurrentPortScope scope(port);
  int16_t width = TextWidth(bytes, 0, byteCount, false);
  DisposeTempPtr(bytes);
  return width;
}

void RecordTaggedText(const char* bytes, int32_t length, int16_t angle) {
  int32_t dataSize = kTaggedTextHeaderSize + length;
  Handle data = NewHandleGuarded(dataSize);
  if (!data) return;
  uint8_t* p = reinterpret_cast<uint8_t*>(*data);
  memcpy(p, kTaggedTextTag, sizeof kTaggedTextTag);
  StorePicShort(p + 6, angle);
  memcpy(p + kTaggedTextHeaderSize, bytes, size_t(length));
  PicComment(kCommentTaggedText, int16_t(dataSize), data);
  DisposeHandleGuarded(data);
}

void RecordUnicodeText(GrafPtr port, const char* bytes, int32_t length, const char16_t* units,
                       int32_t count, int16_t angle) {
  int32_t eightCount = 0;
  char* eight = ToEightBit(units, count, &eightCount);
  if (angle == 0 && eight && eightCount == length && memcmp(eight, bytes, size_t(length)) == 0) {
    DrawText(bytes, 0, int16_t(length));
    DisposeTempPtr(eight);
    return;
  }
  Point start = port->pnLoc;
  RecordTaggedText(bytes, length, angle);
  PicCommentUnicodeText(units, int16_t(count > kMaxTextCount ? kMaxTextCount : count), angle);
  if (eight) {
    DrawText(eight, 0, int16_t(eightCount > kMaxTextCount ? kMaxTextCount : eightCount));
    DisposeTempPtr(eight);
  }
  int32_t width = TextWidthUnicode(port, bytes, length, kTextUtf8);
  int32_t dh = width, dv = 0;
  if (angle != 0) {
    double a = angle * 3.14159265358979 * (1.0 / 180.0);
    dh = int32_t(std::cos(a) * width);
    dv = int32_t(std::sin(a) * -width);
  }
  MoveTo(start.h, start.v);
  Move(Clamp16(dh), Clamp16(dv));
}

}  // namespace

int16_t TextWidthUnicode(GrafPtr port, const char* text, int32_t length,
                         TextEncodingSelector selector) {
  if (!port || !text || length <= 0) return 0;
  int32_t count = 0;
  char16_t* units = ToDrawingUnits(text, length, selector, &count);
  if (!units) return 0;
  int16_t width = count > 0 ? MeasureUnits(port, units, count) : 0;
  DisposeTempPtr(units);
  return width;
}

void DrawTextUnicode(GrafPtr port, const char* text, int32_t offset, int32_t length,
                     int16_t angle) {
  if (!port || !text || offset < 0 || length <= 0) return;
  const char* bytes = text + offset;
  // The tagged comment's size is a signed 16-bit word that counts its
  // 8-byte header too.
  if (length > kMaxTextCount - kTaggedTextHeaderSize) {
    length = kMaxTextCount - kTaggedTextHeaderSize;
    while (length > 0 && (uint8_t(bytes[length]) & 0xC0) == 0x80) --length;
  }
  int32_t count = 0;
  char16_t* units = ToDrawingUnits(bytes, length, kTextUtf8, &count);
  if (!units) return;
  if (count > kMaxTextCount) count = kMaxTextCount;
  CurrentPortScope scope(port);
  if (PortRecords(port)) {
    RecordUnicodeText(port, bytes, length, units, count, angle);
  } else if (UsesUnicodeApi()) {
    MapMusicFont(port, units, count);
    DrawTextGDI(port, units, 0, int16_t(count), true, float(angle));
  } else {
    int32_t eightCount = 0;
    char* eight = ToEightBit(units, count, &eightCount);
    if (eight) {
      DrawText(eight, 0, int16_t(eightCount > kMaxTextCount ? kMaxTextCount : eightCount));
      DisposeTempPtr(eight);
    }
  }
  DisposeTempPtr(units);
}

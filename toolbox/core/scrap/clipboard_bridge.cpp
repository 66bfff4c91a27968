// The scrap's text and the system clipboard. The clipboard keeps one UTF-8
// text with LF line ends; the scrap keeps 'utxt' (UTF-16) and 'TEXT' (the
// interface's 8-bit encoding), both with CR line ends.
#include <string>

#include "platform/window_system_table.h"
#include "toolbox/core/scrap.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/core/window_layer.h"

namespace {

// Takes a converter's buffer and releases it. The count is read through
// the reference after the converter has set it.
template <typename Unit>
std::basic_string<Unit> Take(Unit* buffer, const int32_t& count) {
  // A null buffer or a count of zero or less gives an empty text; a buffer that exists is released
  // in either case.
  std::basic_string<Unit> text;
  if (buffer) {
    if (count > 0) text.assign(buffer, size_t(count));
    DisposeTempPtr(buffer);
  }
  return text;
}

// CR LF and lone LF become CR.
std::u16string WithCarriageReturns(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // The CR of a pair is dropped and its LF then becomes the one CR, so "a\r\nb\nc" gives
    // "a\rb\rc".
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
    out += text[i] == u'\n' ? u'\r' : text[i];
  }
  return out;
}

// CR LF and lone CR become LF.
std::string WithLineFeeds(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i] == '\r' ? '\n' : text[i];
  }
  return out;
}

// Expects text whose line ends are CR alone; a CR already followed by LF would come out as CR LF
// LF.
std::u16string CrToCrLf(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size() + text.size() / 8);
  for (char16_t unit : text) {
    if (unit == u'\r') out += u"\r\n";
    else out += unit;
  }
  return out;
}

// The first scrap entry of a type, its bytes; false when absent.
bool ScrapEntryBytes(uint32_t type, std::string* bytes) {
  Handle h = NewHandleGuarded(0);
  if (!h) return false;
  int32_t offset = -1;
  const int32_t length = GetScrap(h, type, &offset);
  // GetScrap returns 0 both for an empty entry and when there is no scrap handle. The offset,
  // still -1 in the second case, tells them apart.
  const bool found = length >= 0 && offset >= 0;
  if (found) bytes->assign(*h, size_t(length));
  DisposeHandleGuarded(h);
  return found;
}

// Reads the low byte first, so AC 20 gives U+20AC; an odd last byte is dropped. The uint8_t casts
// keep bytes above 7F from being sign-extended.
std::u16string UnitsOf(const std::string& bytes) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = char16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8);
  return units;
}

// The inverse of UnitsOf: the low byte comes first whatever the machine's own byte order.
std::string BytesOf(const std::u16string& units) {
  std::string bytes(units.size() * 2, '\0');
  for (size_t i = 0; i < units.size(); ++i) {
    bytes[2 * i] = char(units[i] & 0xFF);
    bytes[2 * i + 1] = char(units[i] >> 8);
  }
  return bytes;
}

std::u16string CutAtNul(std::u16string text) {
  const size_t nul = text.find(u'\0');
  if (nul != std::u16string::npos) text.resize(nul);
  return text;
}

}  // namespace

// Both formats are brought to UTF-16, cut at the first NUL, and only then turned into UTF-8 with
// LF line ends. An empty text is handed over too and still counts as success.
bool SetClipboardBytes(uint32_t format, const void* data, int32_t byteCount, bool emptyFirst) {
  if (!data || byteCount < 0) return false;
  std::u16string units;
  if (format == kClipboardUnicodeText) {
    units = UnitsOf(std::string(static_cast<const char*>(data), size_t(byteCount)));
  } else if (format == kClipboardText) {
    int32_t count = 0;
    units = Take(AnsiToUtf16(static_cast<const char*>(data), byteCount, &count), count);
  } else {
    return false;
  }
  units = CutAtNul(units);
  int32_t count = 0;
  const std::string text = Take(Utf16ToUtf8(units.data(), 0, int32_t(units.size()), &count), count);
  PlatformWindowSystem()->SetClipboardText(WithLineFeeds(text).c_str());
  return true;
}

void ImportClipboardToScrap() {
  const PlatformWindowSystemOps* system = PlatformWindowSystem();
  // The call without a buffer gives the length, and one byte is added for the ending NUL. The
  // second call's result then trims the string to the text itself.
  std::string text(system->GetClipboardText(nullptr, 0) + 1, '\0');
  text.resize(system->GetClipboardText(&text[0], text.size()));
  // Removed before the test for an empty text, so that an empty clipboard does not leave older
  // text in the scrap. PutScrap appends, so without this GetScrap would go on finding the old
  // entries.
  VemoPurgeScrap(kScrapTextType);
  VemoPurgeScrap(kScrapUnicodeType);
  if (text.empty()) return;
  int32_t count = 0;
  const std::u16string units =
      WithCarriageReturns(Take(Utf8ToUtf16(text.data(), 0, int32_t(text.size()), &count), count));
  if (units.empty()) return;
  const std::string utxt = BytesOf(units);
  // The length is in bytes, two per unit: three units make a 6-byte entry.
  PutScrap(int32_t(utxt.size()), kScrapUnicodeType, utxt.data());
  const int32_t unitCount = int32_t(units.size());
  const std::string local = InterfaceTextIsShiftJis() ? Take(Utf16ToShiftJis(units.data(), unitCount, &count), count)
                                                      : Take(Utf16ToMacRoman(units.data(), unitCount, &count), count);
  PutScrap(int32_t(local.size()), kScrapTextType, local.data());
}

// Reads 'TEXT' only when no 'utxt' is found. With neither, the system clipboard is left as it was.
void ExportScrapToClipboard() {
  std::string bytes;
  std::u16string units;
  if (ScrapEntryBytes(kScrapUnicodeType, &bytes)) {
    units = UnitsOf(bytes);
  } else if (ScrapEntryBytes(kScrapTextType, &bytes)) {
    int32_t count = 0;
    const int32_t length = int32_t(bytes.size());
    units = InterfaceTextIsShiftJis() ? Take(ShiftJisToUtf16(bytes.data(), length, &count), count)
                                      : Take(MacRomanToUtf16(bytes.data(), length, &count), count);
  } else {
    return;
  }
  // "a\rb" becomes a, CR, LF, b, NUL: 5 units, 10 bytes. SetClipboardBytes cuts the NUL again and
  // hands over "a\nb".
  const std::string windowsForm = BytesOf(CrToCrLf(CutAtNul(units)) + u'\0');
  SetClipboardBytes(kClipboardUnicodeText, windowsForm.data(), int32_t(windowsForm.size()), true);
}

// XML escaping of strings and the UTF-16 handle operations of the MusicXML
// and web writers. Strings here are budget pointers (NewPtrBudget).
#include <cstdint>
#include <cstring>

#include "toolbox/core/memory.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/core/text_encoding.h"
#include "toolbox/core/text_tables.h"

namespace {

char* NewBudgetString(const char* text, size_t length) {
  if (length + 1 > size_t(INT32_MAX)) return nullptr;
  char* s = NewPtrBudget(Size(length + 1));
  if (!s) return nullptr;
  if (length) memcpy(s, text, length);
  s[length] = 0;
  return s;
}

// The size of a handle of UTF-16 units; a null or unallocated handle counts
// as empty and leaves its error in MemErr.
Size UnitHandleBytes(Handle h) {
  gMemErr = noErr;
  if (!h) {
    gMemErr = nilHandleErr;
    return 0;
  }
  Size size = GetHandleSize(h);
  return gMemErr != noErr ? 0 : size;
}

// The handle's units as a UTF-8 budget string. For XML, the two
// noncharacters that no XML document may contain become U+FFFD.
char* UnitHandleToBudgetUtf8(Handle h, bool forXml) {
  int32_t unitCount = UnitHandleBytes(h) / 2;
  if (unitCount == 0) {
    OSErr handleErr = gMemErr;  // the caller learns of a bad handle
    char* empty = NewBudgetString("", 0);
    if (empty) gMemErr = handleErr;
    return empty;
  }
  auto* units = reinterpret_cast<char16_t*>(NewTextBuffer(int64_t(unitCount) * 2, TextTag("xmu6")));
  if (!units) return nullptr;
  memcpy(units, *h, size_t(unitCount) * 2);
  if (forXml)
    for (int32_t i = 0; i < unitCount; ++i)
      if (units[i] == 0xFFFE || units[i] == 0xFFFF) units[i] = 0xFFFD;
  int32_t byteCount = 0;
  char* utf8 = Utf16ToUtf8(units, 0, unitCount, &byteCount);
  DisposeTempPtr(units);
  if (!utf8) return nullptr;
  char* s = NewBudgetString(utf8, size_t(byteCount));
  DisposeTempPtr(utf8);
  return s;
}

}  // namespace

char* ReplaceAllInString(char* s, const char* find, const char* replacement) {
  if (!s || !find || !*find) return s;
  if (!replacement) replacement = "";
  size_t findLength = strlen(find), replacementLength = strlen(replacement);
  // One pass to size the result, one to build it; a replacement is never
  // searched again, so occurrences are counted left to right without overlap.
  size_t occurrences = 0;
  for (const char* p = strstr(s, find); p; p = strstr(p + findLength, find)) ++occurrences;
  if (occurrences == 0) return s;
  size_t length = strlen(s) - occurrences * findLength + occurrences * replacementLength;
  if (length + 1 > size_t(INT32_MAX)) return s;
  char* result = NewPtrBudget(Size(length + 1));
  if (!result) return s;
  char* out = result;
  const char* from = s;
  for (const char* p = strstr(s, find); p; p = strstr(from, find)) {
    memcpy(out, from, size_t(p - from));
    out += p - from;
    memcpy(out, replacement, replacementLength);
    out += replacementLength;
    from = p + findLength;
  }
  strcpy(out, from);
  DisposePtrBudget(s);
  return result;
}

char* ReplaceAllInBuffer(char* buffer, const char* find, const char* replacement, int16_t size) {
  if (!buffer || size <= 0) return buffer;
  char* copy = NewBudgetString(buffer, strlen(buffer));
  if (!copy) return buffer;
  copy = ReplaceAllInString(copy, find, replacement);
  size_t length = strlen(copy);
  if (length >= size_t(size - 1)) length = size_t(size - 1);
  memcpy(buffer, copy, length);
  buffer[length] = 0;
  DisposePtrBudget(copy);
  return buffer;
}

char* XmlEscape(char* s) {
  if (!s) return s;
  s = ReplaceAllInString(s, "&", "&amp;");
  s = ReplaceAllInString(s, "<", "&lt;");
  s = ReplaceAllInString(s, ">", "&gt;");
  s = ReplaceAllInString(s, "\"", "&quot;");
  s = ReplaceAllInString(s, "\r", "\r\n");
  // Control characters other than LF and CR go, tab included.
  char* out = s;
  for (const char* p = s; *p; ++p)
    if (uint8_t(*p) >= 0x20 || *p == '\n' || *p == '\r') *out++ = *p;
  *out = 0;
  return s;
}

char* XmlEscapeUnicodeHandle(Handle h) {
  char* s = UnitHandleToBudgetUtf8(h, true);
  return s ? XmlEscape(s) : nullptr;
}

char* UnicodeHandleToUtf8(Handle h) { return UnitHandleToBudgetUtf8(h, false); }

void AppendMacRomanToUnicodeHandle(Handle h, const char* macRoman) {
  Size old = UnitHandleBytes(h);
  if (gMemErr != noErr || !macRoman) return;
  Size length = Size(strlen(macRoman));
  Size grown = old + 2 * (length + 1);
  SetHandleSizeGuarded(h, grown);
  if (gMemErr != noErr) return;
  memset(*h + old, 0, size_t(grown - old));
  // The text ends at its first zero unit; the new part guarantees one.
  Size units = grown / 2, at = 0;
  char16_t unit;
  for (; at < units; ++at) {
    memcpy(&unit, *h + 2 * at, 2);
    if (unit == 0) break;
  }
  for (Size i = 0; i < length; ++i) {
    unit = MacRomanByteToUnit(uint8_t(macRoman[i]));
    memcpy(*h + 2 * (at + i), &unit, 2);
  }
  SetHandleSizeGuarded(h, grown - 2);
}

void PrependMarkerToUnicodeHandle(Handle h) {
  Size old = UnitHandleBytes(h);
  if (gMemErr != noErr) return;
  SetHandleSizeGuarded(h, old + 6);
  if (gMemErr != noErr) return;
  memmove(*h + 6, *h, size_t(old));
  const char16_t marker[3] = {u'$', u'T', u' '};
  memcpy(*h, marker, 6);
}

// XML escaping of strings and the UTF-16 handle operations of the MusicXML
// and web writers. Strings here are budget pointers (NewPtrBudget).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "toolbox/core/memory.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/core/text_encoding.h"
#include "toolbox/core/text_tables.h"

namespace {

// Escapes text for XML, replaces substrings and edits handles of UTF-16 units. NewBudgetString
// makes the zero-terminated blocks most of these functions work on. ReplaceAllInString and
// XmlEscape may release their argument and return another block, so callers must go on with the
// returned pointer. The handle functions measure through UnitHandleBytes, which resets gMemErr
// first, and the two that edit a handle stop when it reports an error.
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
  // Clearing the error first keeps one left by an earlier call from being taken for this handle's.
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
  // The division drops an odd last byte.
  int32_t unitCount = UnitHandleBytes(h) / 2;
  if (unitCount == 0) {
    OSErr handleErr = gMemErr;  // the caller learns of a bad handle
    char* empty = NewBudgetString("", 0);
    // The error is put back after the allocation, which might have changed it. A bad handle thus
    // gives an empty string with gMemErr set, while null means that memory ran out.
    if (empty) gMemErr = handleErr;
    return empty;
  }
  auto* units = reinterpret_cast<char16_t*>(NewTextBuffer(int64_t(unitCount) * 2, TextTag("xmu6")));
  if (!units) return nullptr;
  // Working on a copy leaves the handle's own units untouched by the substitution below.
  memcpy(units, *h, size_t(unitCount) * 2);
  if (forXml)
    for (int32_t i = 0; i < unitCount; ++i)
      if (units[i] == 0xFFFE || units[i] == 0xFFFF) units[i] = 0xFFFD;
  int32_t byteCount = 0;
  char* utf8 = Utf16ToUtf8(units, 0, unitCount, &byteCount);
  // The copy is released before the result is tested, so the failure path frees it too.
  DisposeTempPtr(units);
  if (!utf8) return nullptr;
  char* s = NewBudgetString(utf8, size_t(byteCount));
  DisposeTempPtr(utf8);
  return s;
}

}  // namespace

char* ReplaceAllInString(char* s, const char* find, const char* replacement) {
  // An empty search string would match everywhere without advancing, and the counting loop would
  // never end.
  if (!s || !find || !*find) return s;
  if (!replacement) replacement = "";
  size_t findLength = strlen(find), replacementLength = strlen(replacement);
  // One pass to size the result, one to build it; a replacement is never
  // searched again, so occurrences are counted left to right without overlap.
  size_t occurrences = 0;
  for (const char* p = strstr(s, find); p; p = strstr(p + findLength, find)) ++occurrences;
  if (occurrences == 0) return s;
  // The occurrences don't overlap, so the subtraction can't go below zero. Replacing "&" by "and"
  // in "a&b&c" gives 5 - 2 + 6 = 9.
  size_t length = strlen(s) - occurrences * findLength + occurrences * replacementLength;
  if (length + 1 > size_t(INT32_MAX)) return s;
  char* result = NewPtrBudget(Size(length + 1));
  // When no block can be had, the caller keeps the string it passed, unchanged.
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
  // Copies the tail after the last occurrence together with its terminator.
  strcpy(out, from);
  // The old string is released only now, because from points into it until the tail is copied.
  DisposePtrBudget(s);
  return result;
}

char* ReplaceAllInBuffer(char* buffer, const char* find, const char* replacement, int16_t size) {
  if (!buffer || size <= 0) return buffer;
  // ReplaceAllInString may release its argument, so it gets a budget copy and never the caller's
  // buffer.
  char* copy = NewBudgetString(buffer, strlen(buffer));
  if (!copy) return buffer;
  copy = ReplaceAllInString(copy, find, replacement);
  size_t length = strlen(copy);
  // A size of 8 keeps at most 7 bytes, leaving one for the terminator.
  if (length >= size_t(size - 1)) length = size_t(size - 1);
  memcpy(buffer, copy, length);
  buffer[length] = 0;
  DisposePtrBudget(copy);
  return buffer;
}

int AllowedXmlUtf8Length(const uint8_t* t) {
  const uint8_t c = t[0];
  if (c < 0x80) return 1;
  if (c > 0xF4) return 0;
  // Stray continuation bytes and C0 and C1, which could only start overlong forms, get 0 here,
  // skip the checks below and are refused.
  const int n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  // The terminating zero fails the continuation test, so a sequence cut off by the end of the
  // string is never read past it.
  for (int k = 1; k < n; ++k)
    if ((t[k] & 0xC0) != 0x80) return 0;
  if (n == 3) {
    const uint32_t v = ((c & 0x0F) << 12) | ((t[1] & 0x3F) << 6) | (t[2] & 0x3F);
    if (v < 0x800 || (v >= 0xD800 && v <= 0xDFFF) || v == 0xFFFE || v == 0xFFFF) return 0;
  }
  if (n == 4) {
    // The first two bytes settle the range, since both bounds fall on multiples of 0x1000: F4 90
    // already gives 0x110000, and F0 8F only 0xF000.
    const uint32_t v = ((c & 0x07) << 18) | ((t[1] & 0x3F) << 12);
    if (v < 0x10000 || v > 0x10FFFF) return 0;
  }
  return n;
}

void AppendXmlEscaped(std::string* out, const char* text, XmlEscapeForm form) {
  if (!out || !text) return;
  const auto* t = reinterpret_cast<const uint8_t*>(text);
  while (*t) {
    const uint8_t c = *t;
    const bool lineOrTab = c == '\t' || c == '\n' || c == '\r';
    if (form == XmlEscapeForm::kEntities) {
      switch (c) {
        case '&': *out += "&amp;"; break;
        case '<': *out += "&lt;"; break;
        case '>': *out += "&gt;"; break;
        case '"': *out += "&quot;"; break;
        case '\r': *out += "\r\n"; break;
        default:
          if (c >= 0x20 || c == '\n') *out += char(c);
          break;
      }
      ++t;
      continue;
    }
    if (c < 0x20 && !lineOrTab) {
      *out += "&#xfffd;";
      ++t;
    } else if (lineOrTab || (c >= 0x21 && c <= 0x27) || c == '<' || c == '>') {
      // The longest reference, such as "&#x26;", takes six characters and a terminator.
      char reference[8];
      std::snprintf(reference, sizeof reference, "&#x%02x;", c);
      *out += reference;
      ++t;
    } else if (const int n = AllowedXmlUtf8Length(t)) {
      out->append(reinterpret_cast<const char*>(t), size_t(n));
      t += n;
    } else {
      *out += "&#xfffd;";
      // Only one byte is skipped, so a valid character right after a bad byte is still recognised.
      ++t;
    }
  }
}

char* XmlEscape(char* s) {
  if (!s) return s;
  std::string escaped;
  AppendXmlEscaped(&escaped, s, XmlEscapeForm::kEntities);
  // Text that needs no change keeps its block, with no allocation.
  if (escaped == s) return s;
  // A result no longer than the string fits where it is.
  if (escaped.size() <= strlen(s)) {
    memcpy(s, escaped.c_str(), escaped.size() + 1);
    return s;
  }
  // The new block is made before s is released, so s is still valid if the allocation fails.
  char* result = NewBudgetString(escaped.data(), escaped.size());
  if (!result) return s;
  DisposePtrBudget(s);
  return result;
}

char* XmlEscapeUnicodeHandle(Handle h) {
  // A bad handle yields an empty string here, not null; gMemErr tells the two cases apart.
  char* s = UnitHandleToBudgetUtf8(h, true);
  return s ? XmlEscape(s) : nullptr;
}

char* UnicodeHandleToUtf8(Handle h) { return UnitHandleToBudgetUtf8(h, false); }

void AppendMacRomanToUnicodeHandle(Handle h, const char* macRoman) {
  Size old = UnitHandleBytes(h);
  if (gMemErr != noErr || !macRoman) return;
  Size length = Size(strlen(macRoman));
  // Room for the new text plus one zero unit, which the search below relies on.
  Size grown = old + 2 * (length + 1);
  SetHandleSizeGuarded(h, grown);
  if (gMemErr != noErr) return;
  memset(*h + old, 0, size_t(grown - old));
  // The text ends at its first zero unit; the new part guarantees one.
  Size units = grown / 2, at = 0;
  char16_t unit;
  for (; at < units; ++at) {
    // The unit is copied out by bytes, so the handle's data needs no particular alignment.
    memcpy(&unit, *h + 2 * at, 2);
    if (unit == 0) break;
  }
  for (Size i = 0; i < length; ++i) {
    unit = MacRomanByteToUnit(uint8_t(macRoman[i]));
    memcpy(*h + 2 * (at + i), &unit, 2);
  }
  // Removes the extra unit, so the handle grows by exactly the text. A handle of 'A', 0 with "B"
  // appended ends as 'A', 'B', 0; without the zero at first, it ends without one.
  SetHandleSizeGuarded(h, grown - 2);
}

void PrependMarkerToUnicodeHandle(Handle h) {
  Size old = UnitHandleBytes(h);
  if (gMemErr != noErr) return;
  SetHandleSizeGuarded(h, old + 6);
  if (gMemErr != noErr) return;
  // The old and new ranges overlap, hence memmove. The handle is dereferenced again after the
  // resize, because its block may have moved.
  memmove(*h + 6, *h, size_t(old));
  const char16_t marker[3] = {u'$', u'T', u' '};
  memcpy(*h, marker, 6);
}

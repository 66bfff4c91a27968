// 8-bit text with HTML character entities and "<br>" line breaks.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "toolbox/core/memory.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/core/text_tables.h"

// Chooses how HtmlToUtf16 reads bytes from 0x7F up: 1 as ANSI, 2 as Mac Roman, 4 as UTF-8, and
// with other values the byte becomes the unit unchanged. Utf16ToHtml does not consult it.
int32_t EntityTextHighByte = 1;

namespace {

constexpr int kEntityNameMax = 7;

// A decimal entity ("#233") reads as a signed 16-bit number; 0 when not a number.
int16_t EntityNumber(const char* digits, int length) {
  uint32_t value = 0;
  bool negative = false;
  int i = 0;
  if (i < length && (digits[i] == '-' || digits[i] == '+')) negative = digits[i++] == '-';
  // The unsigned sum may wrap, and only its low 16 bits are kept: "65535" returns -1, which
  // EntityUnit turns back into 0xFFFF, while "65536" returns 0 and so counts as no entity.
  for (; i < length && digits[i] >= '0' && digits[i] <= '9'; ++i) value = value * 10 + uint32_t(digits[i] - '0');
  if (negative) value = 0u - value;
  return int16_t(uint16_t(value));
}

// The unit an entity name stands for, 0 when none.
char16_t EntityUnit(const char* name, int length) {
  if (length > 0 && name[0] == '#') return char16_t(uint16_t(EntityNumber(name + 1, length - 1)));
  // The entry with point 0 ends the table. Names must match in length and in case.
  for (int i = 0; EntityTable[i].point != 0; ++i)
    if (int(strlen(EntityTable[i].name)) == length && memcmp(EntityTable[i].name, name, size_t(length)) == 0)
      return char16_t(EntityTable[i].point);
  return 0;
}

const char* EntityName(char16_t unit) {
  for (int i = 0; EntityTable[i].point != 0; ++i)
    if (EntityTable[i].point == unit) return EntityTable[i].name;
  return nullptr;
}

bool IsBreakTag(const uint8_t* p, int32_t available) {
  // Setting bit 0x20 folds capitals to small letters, so "<BR>" matches too; "<br/>" does not.
  return available >= 4 && p[0] == '<' && (p[1] | 0x20) == 'b' && (p[2] | 0x20) == 'r' && p[3] == '>';
}

bool NeedsEscape(char16_t unit) {
  return unit == '\r' || unit == '"' || unit == '&' || unit == '<' || unit == '>' || unit >= 0x7F;
}

}  // namespace

char16_t* HtmlToUtf16(const char* bytes, int32_t count, int32_t* outCount) {
  if (outCount) *outCount = 0;
  if (!bytes || count <= 0) return nullptr;
  // One unit per input byte is enough room, since an entity or a "<br>" shrinks to a single unit
  // and a surrogate pair comes from four UTF-8 bytes.
  auto* out = reinterpret_cast<char16_t*>(NewTextBuffer(int64_t(count) * 2, TextTag("htu6")));
  if (!out) return nullptr;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes);
  int32_t n = 0;
  int32_t i = 0;
  while (i < count) {
    uint8_t b = p[i];
    if (b >= 0x7F) {
      switch (EntityTextHighByte) {
        case 1: out[n++] = AnsiByteToUnit(b); ++i; break;
        case 2: out[n++] = MacRomanByteToUnit(b); ++i; break;
        case 4: {
          char16_t units[2];
          int32_t unitCount;
          i += Utf8DecodeUnits(p + i, count - i, units, &unitCount);
          for (int32_t k = 0; k < unitCount; ++k) out[n++] = units[k];
          break;
        }
        default: out[n++] = b; ++i; break;
      }
      continue;
    }
    if (b == '&') {
      int32_t j = i + 1;
      int length = 0;
      // For "&#233;" at offset 0 the scan stops with j at 5 on the ";" and length 4; the unit is
      // 233 and reading goes on at offset 6.
      while (j < count && length < kEntityNameMax && p[j] != ';') {
        ++j;
        ++length;
      }
      bool ended = j < count || length == kEntityNameMax;
      char16_t unit = ended ? EntityUnit(reinterpret_cast<const char*>(p + i + 1), length) : 0;
      if (unit != 0) {
        out[n++] = unit;
        // "&", the name and its ";" (the end of the text when the name filled
        // all seven places and nothing follows).
        i = j + 1 < count ? j + 1 : count;
      } else {
        // Only the "&" is consumed, so what follows is read again as ordinary text and a "<br>"
        // right after it still becomes a line break.
        out[n++] = '&';
        ++i;
      }
      continue;
    }
    if (IsBreakTag(p + i, count - i)) {
      out[n++] = '\r';
      i += 4;
      continue;
    }
    out[n++] = b;
    ++i;
  }
  if (outCount) *outCount = n;
  return out;
}

char* Utf16ToHtml(const char16_t* units, int32_t count, int32_t* outCount) {
  if (outCount) *outCount = 0;
  if (!units || count <= 0) return nullptr;
  // The size is a worst case: one byte per unit plus 8 for an escaped one makes 9, the length of
  // "&", seven name characters and ";".
  int64_t size = count;
  for (int32_t i = 0; i < count; ++i)
    if (NeedsEscape(units[i])) size += 8;
  char* out = NewTextBuffer(size, TextTag("u6ht"));
  if (!out) return nullptr;
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    char16_t u = units[i];
    if (u == '\r') {
      memcpy(out + n, "<br>", 4);
      n += 4;
    } else if (!NeedsEscape(u)) {
      out[n++] = char(u);
    } else {
      // Room: "&" + up to 7 name characters + ";", or "&#65535;".
      char entity[16];
      // A name from the table is preferred to a number. Units are escaped one by one, so a
      // surrogate pair without names becomes two numbers, such as "&#55357;&#56832;", which
      // HtmlToUtf16 joins again.
      const char* name = EntityName(u);
      int length = name ? snprintf(entity, sizeof entity, "&%s;", name)
                        : snprintf(entity, sizeof entity, "&#%u;", unsigned(u));
      memcpy(out + n, entity, size_t(length));
      n += length;
    }
  }
  if (outCount) *outCount = n;
  return out;
}

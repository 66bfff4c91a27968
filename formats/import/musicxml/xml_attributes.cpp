// Reading attributes and texts of elements as strings and numbers, and
// the computed attributes the import's phases attach to elements.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "formats/import/musicxml/xml_tree.h"
#include "formats/import/musicxml/xml_tree_storage.h"

namespace {

const XMLAttrPair* FindPair(const XMLAttrPair* pairs, int32_t count, const char* name) {
  for (int32_t i = 0; i < count; ++i)
    if (std::strcmp(pairs[i].name, name) == 0) return &pairs[i];
  return nullptr;
}

// The leading decimal number, saturated to 32 bits; the missing value when
// the text does not start with one.
int32_t LeadingInteger(const char* text) {
  const char* p = text;
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  if (*p < '0' || *p > '9') return kXMLMissingInt;
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;
  }
  if (negative) return int32_t(-value);
  return value > INT32_MAX ? INT32_MAX : int32_t(value);
}

}  // namespace

const char* GetXMLAttr(const MusicXMLNode* element, const char* name) {
  if (!element || !name) return nullptr;
  const XMLAttrPair* pair = FindPair(element->attrs, element->attrCount, name);
  if (!pair) pair = FindPair(element->computed, element->computedCount, name);
  return pair ? pair->value : nullptr;
}

int32_t GetXMLAttrInt(const MusicXMLNode* element, const char* name) {
  const char* value = GetXMLAttr(element, name);
  return value ? LeadingInteger(value) : kXMLMissingInt;
}

float GetXMLAttrFloat(const MusicXMLNode* element, const char* name) {
  const char* value = GetXMLAttr(element, name);
  if (!value) return kXMLMissingFloat;
  // Only the decimal form: the C reader would also take hexadecimal,
  // "inf" and "nan".
  const char* p = value;
  while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
  const char* start = p;
  if (*p == '+' || *p == '-') ++p;
  const char* digits = p;
  while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
  if (*p == '.') ++p;
  while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
  if (p == digits || (p == digits + 1 && *digits == '.')) return kXMLMissingFloat;
  if (*p == 'e' || *p == 'E') {
    const char* exponent = p + 1;
    if (*exponent == '+' || *exponent == '-') ++exponent;
    if (std::isdigit(static_cast<unsigned char>(*exponent))) {
      p = exponent;
      while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    }
  }
  const std::string number(start, size_t(p - start));
  return std::strtof(number.c_str(), nullptr);
}

int32_t GetXMLTextInt(const MusicXMLNode* element) {
  if (!element || !element->text) return kXMLMissingInt;
  const char* p = element->text;
  while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
  return LeadingInteger(p);
}

void SetXMLAttr(MusicXMLNode* element, const char* name, const char* value) {
  if (!element || !name || !value) return;
  XMLTreeArena* arena = XMLArenaOf(element);
  const size_t valueLength = std::strlen(value);
  // A computed attribute set again takes the new value too: a second one
  // of the same name would never be read.
  XMLAttrPair* existing = const_cast<XMLAttrPair*>(FindPair(element->attrs, element->attrCount, name));
  if (!existing)
    existing = const_cast<XMLAttrPair*>(FindPair(element->computed, element->computedCount, name));
  if (existing) {
    // The old value is the arena's: a new one no longer takes its place.
    if (valueLength <= std::strlen(existing->value))
      std::memmove(existing->value, value, valueLength + 1);
    else if (char* copy = CopyXMLString(arena, value, valueLength))
      existing->value = copy;
    return;
  }
  // The computed list's room doubles from four, implied by its count.
  const int32_t count = element->computedCount;
  if (count == INT32_MAX / int32_t(sizeof(XMLAttrPair))) {
    gMemErr = memFullErr;
    return;
  }
  if (count == 0 || (count >= 4 && (count & (count - 1)) == 0)) {
    const size_t room = count == 0 ? 4 : size_t(count) * 2;
    auto* grown = static_cast<XMLAttrPair*>(
        TakeFromXMLArena(arena, room * sizeof(XMLAttrPair), alignof(XMLAttrPair)));
    if (!grown) return;
    if (count > 0) std::memcpy(grown, element->computed, size_t(count) * sizeof(XMLAttrPair));
    element->computed = grown;
  }
  const XMLAttrPair pair = {CopyXMLString(arena, name, std::strlen(name)),
                            CopyXMLString(arena, value, valueLength)};
  if (!pair.name || !pair.value) return;
  element->computed[element->computedCount++] = pair;
}

void SetXMLAttrInt(MusicXMLNode* element, const char* name, long number) {
  // Written as "%ld" would, digit by digit: the import sets a few of these
  // for every note, and the C formatter costs several times more.
  char text[24];
  char* digits = text + sizeof text;
  *--digits = 0;
  const auto bits = static_cast<unsigned long>(number);
  unsigned long magnitude = number < 0 ? 0UL - bits : bits;
  do {
    *--digits = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  if (number < 0) *--digits = '-';
  SetXMLAttr(element, name, digits);
}

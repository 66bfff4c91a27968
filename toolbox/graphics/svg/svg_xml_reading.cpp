// A small reader of XML elements and attributes for SVG font texts: enough
// for font-face and glyph elements, bounded by the text's length.
#include <cstring>

#include "toolbox/graphics/svg.h"

static char* CopyText(const char* start, int32_t length) {
  char* copy = NewPtr(length + 1);
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, start, size_t(length));
  copy[length] = 0;
  return copy;
}

static bool IsBlank(char c) { return uint8_t(c) <= 0x20; }

Handle XMLElementAttributes(const char* text, const char* element, int32_t length,
                            int32_t* position) {
  int32_t nameLength = int32_t(std::strlen(element));
  int32_t p = *position < 0 ? 0 : *position;
  int32_t start = -1;
  for (; p + 1 + nameLength < length; ++p) {
    if (text[p] == '<' && std::memcmp(text + p + 1, element, size_t(nameLength)) == 0 &&
        IsBlank(text[p + 1 + nameLength])) {
      start = p;
      break;
    }
  }
  if (start < 0) {
    *position = length;
    return nullptr;
  }
  // The element ends at the '>' that balances its '<'.
  int32_t depth = 0, end = start;
  for (; end < length; ++end) {
    if (text[end] == '<') ++depth;
    if (text[end] == '>' && --depth == 0) break;
  }
  Handle pairs = NewHandleGuarded(0);
  if (pairs == nullptr) {
    *position = length;
    return nullptr;
  }
  int32_t q = start + 1 + nameLength;
  while (q < end) {
    while (q < end && IsBlank(text[q])) ++q;
    int32_t nameStart = q;
    while (q < end && text[q] != '=' && !IsBlank(text[q])) ++q;
    int32_t nameEnd = q;
    if (q >= end || text[q] != '=') {
      if (q == nameStart) ++q;
      continue;
    }
    int32_t open = q + 1;
    while (open < end && text[open] != '"') ++open;
    int32_t close = open + 1;
    while (close < end && text[close] != '"') ++close;
    if (open >= end || close >= end) break;
    if (nameEnd > nameStart) {
      XMLAttribute pair{CopyText(text + nameStart, nameEnd - nameStart),
                        CopyText(text + open + 1, close - open - 1)};
      bool stored = pair.name != nullptr && pair.value != nullptr &&
                    PtrAndHandGuarded(&pair, pairs, sizeof pair) == noErr;
      if (!stored) {
        if (pair.name != nullptr) DisposePtr(pair.name);
        if (pair.value != nullptr) DisposePtr(pair.value);
      }
    }
    q = close + 1;
  }
  *position = end < length ? end + 1 : length;
  return pairs;
}

const char* XMLAttributeValue(Handle pairs, const char* name) {
  if (pairs == nullptr) return "";
  int32_t count = GetHandleSize(pairs) / int32_t(sizeof(XMLAttribute));
  const XMLAttribute* list = reinterpret_cast<const XMLAttribute*>(*pairs);
  for (int32_t i = 0; i < count; ++i)
    if (std::strcmp(list[i].name, name) == 0) return list[i].value;
  return "";
}

void DisposeXMLAttributes(Handle pairs) {
  if (pairs == nullptr) return;
  int32_t count = GetHandleSize(pairs) / int32_t(sizeof(XMLAttribute));
  XMLAttribute* list = reinterpret_cast<XMLAttribute*>(*pairs);
  for (int32_t i = 0; i < count; ++i) {
    DisposePtr(list[i].name);
    DisposePtr(list[i].value);
  }
  DisposeHandleGuarded(pairs);
}

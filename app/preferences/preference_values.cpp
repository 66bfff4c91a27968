/*
 * Reads typed values from the settings input, a memory handle or else a file, and writes the
 * caller's variable only once the value has been accepted. Numbers and switches come through one
 * token reader, while quoted text is first checked for its opening quote. The readers do not put a
 * refused token back, so a caller that wants it again marks the input beforehand and returns to
 * the mark.
 */
#include "app/preferences/preference_values.h"

#include <strings.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "toolbox/core/settings.h"

namespace {

bool ReadToken(char* token) {
  return ReadCfgToken(token, kCfgTokenMax + 1) && token[0] != 0;
}

bool ReadWholeNumber(long low, long high, long* value) {
  char token[kCfgTokenMax + 1];
  if (!ReadToken(token)) return false;
  char* end = nullptr;
  // strtol reports overflow only through errno, which it does not clear on success, so an old
  // error would refuse a good number. The end test refuses "12x", and the range test refuses 40000
  // for a short.
  errno = 0;
  long number = std::strtol(token, &end, 10);
  if (errno != 0 || *end != 0 || number < low || number > high) return false;
  *value = number;
  return true;
}

// Skips blanks and tells whether the next character is an opening quote,
// leaving that character in the input.
bool AtOpeningQuote() {
  if (gCfgStream.handle) {
    Size size = GetHandleSize(gCfgStream.handle);
    while (gCfgStream.position >= 0 && gCfgStream.position < size &&
           static_cast<uint8_t>((*gCfgStream.handle)[gCfgStream.position]) <= ' ')
      ++gCfgStream.position;
    return gCfgStream.position >= 0 && gCfgStream.position < size &&
           (*gCfgStream.handle)[gCfgStream.position] == '"';
  }
  if (!gCfgStream.file) return false;
  int c;
  do {
    // The end of the file is tested apart because EOF is negative: it would pass for a blank and
    // the loop would never end.
    c = std::getc(gCfgStream.file);
  } while (c != EOF && c <= ' ');
  if (c == EOF) {
    gCfgStream.lastChar = -1;
    return false;
  }
  // The character goes back even when it is not a quote, so the next reader still finds it.
  std::ungetc(c, gCfgStream.file);
  return c == '"';
}

}  // namespace

bool ReadShortValue(int16_t* value) {
  long number;
  if (!ReadWholeNumber(INT16_MIN, INT16_MAX, &number)) return false;
  *value = static_cast<int16_t>(number);
  return true;
}

bool ReadLongValue(int32_t* value) {
  long number;
  if (!ReadWholeNumber(INT32_MIN, INT32_MAX, &number)) return false;
  *value = static_cast<int32_t>(number);
  return true;
}

bool ReadBoolValue(uint8_t* value) {
  char token[kCfgTokenMax + 1];
  if (!ReadToken(token)) return false;
  if (std::strcmp(token, "1") == 0 || strcasecmp(token, "true") == 0) {
    *value = 1;
  } else if (std::strcmp(token, "0") == 0 || strcasecmp(token, "false") == 0) {
    *value = 0;
  } else {
    return false;
  }
  return true;
}

bool ReadFloatValue(float* value) {
  char token[kCfgTokenMax + 1];
  if (!ReadToken(token)) return false;
  char* end = nullptr;
  float number = std::strtof(token, &end);
  // strtof accepts "inf" and "nan" and gives infinity for a number too large, such as 1e99; the
  // finite test refuses them.
  if (*end != 0 || !std::isfinite(number)) return false;
  *value = number;
  return true;
}

bool ReadRectValue(Rect* value) {
  // The local rectangle keeps the caller's intact when, say, the third number is bad.
  Rect r;
  if (!ReadShortValue(&r.left) || !ReadShortValue(&r.top) || !ReadShortValue(&r.right) ||
      !ReadShortValue(&r.bottom))
    return false;
  *value = r;
  return true;
}

bool ReadStringValue(char* buffer, size_t size) {
  if (!AtOpeningQuote()) return false;
  ReadCfgString(buffer, static_cast<int>(size));
  return true;
}

CfgMark MarkCfgInput() {
  // A file position of -1 means there is none to return to, and ReturnToCfgMark then does not
  // seek.
  CfgMark mark = {gCfgStream.position, -1, gCfgStream.lastChar};
  if (!gCfgStream.handle && gCfgStream.file) mark.filePosition = std::ftell(gCfgStream.file);
  return mark;
}

void ReturnToCfgMark(const CfgMark& mark) {
  if (gCfgStream.handle) {
    gCfgStream.position = mark.position;
  } else if (gCfgStream.file && mark.filePosition >= 0) {
    std::fseek(gCfgStream.file, mark.filePosition, SEEK_SET);
  }
  gCfgStream.lastChar = mark.lastChar;
}

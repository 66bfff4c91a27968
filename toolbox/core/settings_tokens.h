// The token rules of keyed text over any source of bytes, so that a reader
// with buffering of its own (a data file of millions of tokens read in
// large blocks) splits tokens exactly as the settings reader does.
//
// A source gives:
//   int Next();               the next byte (0..255), or kCfgEnd at the end
//   void Unread(int c);       puts c, the byte Next() last gave, back
//   bool HighBytesBlank();    true when bytes from 0x80 on count as blanks
#pragma once

#include "toolbox/core/settings.h"

constexpr int kCfgEnd = -1;

// Memory is read as signed characters, so there bytes from 0x80 on are
// below every printable code: they count as blanks and end tokens. A file
// is read as unsigned bytes: there they are ordinary characters.
inline bool IsCfgBlank(int c, bool highBytesBlank) { return c <= 32 || (highBytesBlank && c >= 128); }
inline bool EndsCfgToken(int c, bool highBytesBlank) { return c < 46 || (highBytesBlank && c >= 128); }

// Reads one token into buffer (size bytes, the terminator included; what
// does not fit is consumed and dropped). Blanks before it are skipped; the
// token is empty only when the source ended first.
template <typename Source>
void ScanCfgToken(Source& in, char* buffer, int size) {
  const bool highBytesBlank = in.HighBytesBlank();
  int stored = 0;
  auto keep = [&](int c) {
    if (stored < size - 1) buffer[stored++] = static_cast<char>(c);
  };
  int c;
  do {
    c = in.Next();
  } while (c != kCfgEnd && IsCfgBlank(c, highBytesBlank));
  if (c != kCfgEnd) {
    keep(c);  // the first character is taken whatever it is
    for (int length = 1;;) {
      c = in.Next();
      if (c == kCfgEnd) break;
      if (length == kCfgTokenMax) break;  // that character is dropped
      if (EndsCfgToken(c, highBytesBlank)) {
        // A blank is consumed; any other character that ends a token starts
        // the next one, so that "12-3" reads as 12 and -3.
        if (!IsCfgBlank(c, highBytesBlank)) in.Unread(c);
        break;
      }
      keep(c);
      ++length;
    }
  }
  if (size > 0) buffer[stored] = 0;
}

// Reads the text between the next two double quotes into buffer (size
// bytes, the terminator included; the rest is dropped). Whatever stands
// before the opening quote is skipped; an unclosed string runs to the end.
template <typename Source>
void ScanCfgString(Source& in, char* buffer, int size) {
  int stored = 0;
  int c;
  do {
    c = in.Next();
  } while (c != kCfgEnd && c != '"');
  if (c == '"') {
    while ((c = in.Next()) != kCfgEnd && c != '"') {
      if (stored < size - 1) buffer[stored++] = static_cast<char>(c);
    }
  }
  if (size > 0) buffer[stored] = 0;
}

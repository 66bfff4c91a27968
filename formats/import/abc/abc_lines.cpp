// The line reader of ABC files: comments, the private "%%" lines and the
// backslash escapes of accented letters, read one character at a time from
// the engine stream.
#include <cstring>
#include <string>

#include "formats/import/abc/abc_reader.h"
#include "toolbox/core/engine_stream.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/text_charsets.h"

namespace {

constexpr int kLineStoreMax = kABCLineSize - 2;
constexpr uint8_t kCopyright = 169;

// The accents an escape puts on a vowel, as Windows-1252 bytes: the vowels
// A E I O U a e i o u in turn.
struct AccentRow {
  char accent;
  uint8_t letters[10];
};
constexpr AccentRow kAccentRows[] = {
    {'`', {0xC0, 0xC8, 0xCC, 0xD2, 0xD9, 0xE0, 0xE8, 0xEC, 0xF2, 0xF9}},
    {'\'', {0xC1, 0xC9, 0xCD, 0xD3, 0xDA, 0xE1, 0xE9, 0xED, 0xF3, 0xFA}},
    {'^', {0xC2, 0xCA, 0xCE, 0xD4, 0xDB, 0xE2, 0xEA, 0xEE, 0xF4, 0xFB}},
    {'"', {0xC4, 0xCB, 0xCF, 0xD6, 0xDC, 0xE4, 0xEB, 0xEF, 0xF6, 0xFC}},
};
constexpr char kVowels[] = "AEIOUaeiou";

// The other letter escapes: the mark, the letter it takes, and the byte.
struct LetterEscape {
  char mark;
  char letter;
  uint8_t byte;
};
constexpr LetterEscape kLetterEscapes[] = {
    {'c', 'C', 0xC7}, {'c', 'c', 0xE7}, {'~', 'N', 0xD1}, {'~', 'n', 0xF1}, {'s', 's', 0xDF},
};

int NextCar() { return gEngineStream.ReadCar ? gEngineStream.ReadCar() : -1; }

struct LineStore {
  char* buffer;
  int held;
  bool storing;
  void Put(int c) {
    if (storing && c >= 13 && held < kLineStoreMax) buffer[held++] = static_cast<char>(c);
  }
};

// The escape after a backslash; returns the character that follows it and
// still has to be treated (-2 for none).
int ReadEscape(LineStore* line) {
  const int c = NextCar();
  if (c < 0) return -1;
  if (c == '\r' || c == '\n') {
    line->storing = false;
    return c;
  }
  for (const AccentRow& row : kAccentRows) {
    if (c != row.accent) continue;
    const int letter = NextCar();
    const char* vowel = letter > 0 ? std::strchr(kVowels, letter) : nullptr;
    if (vowel && *vowel) {
      line->Put(row.letters[vowel - kVowels]);
    } else {
      line->Put(c);
      if (letter < 32) return letter;
    }
    return -2;
  }
  if (c == 'c' || c == '~' || c == 's') {
    const int letter = NextCar();
    for (const LetterEscape& e : kLetterEscapes)
      if (e.mark == c && e.letter == letter) {
        line->Put(e.byte);
        return -2;
      }
    line->Put(c);
    return letter < 32 ? letter : -2;
  }
  if (c >= '0' && c <= '9') {
    long number = 0;
    int d = c;
    while (d >= '0' && d <= '9') {
      if (number < 100000) number = number * 10 + (d - '0');
      d = NextCar();
    }
    if (number == 251) line->Put(kCopyright);
    if (d >= 0) UnGetCar(d);
    return -2;
  }
  if (c == '-') {
    line->Put('=');
    return -2;
  }
  UnGetCar(c);
  line->storing = false;
  return -2;
}

}  // namespace

bool ReadABCLine(char* buffer) {
  LineStore line{buffer, 0, true};
  int c = NextCar();
  int end = -1;
  while (c >= 0) {
    if (c == '\t') c = ' ';
    if (c == '%') {
      const int next = NextCar();
      if (next == '%' || next == '!') {
        line.Put('%');
        c = NextCar();
        continue;
      }
      if (line.held == 0 && line.storing) line.Put(static_cast<uint8_t>(kABCCommentLine));
      line.storing = false;
      c = next;
      continue;
    }
    if (c == '\\') {
      c = ReadEscape(&line);
      if (c == -2) c = NextCar();
      continue;
    }
    if (c < 32) {
      if (c == '\r' || c == '\n') end = c;
      // A carriage return ends the line as a line feed does: the line keeps
      // neither, so a CR LF file reads as its LF copy.
      if (c != '\r') line.Put(c);
      break;
    }
    line.Put(c);
    c = NextCar();
  }
  buffer[line.held] = 0;
  if (c < 0) return false;
  if (end >= 0) {
    const int next = NextCar();
    if (next < 0) return false;
    const bool pair = (end == '\r' && next == '\n') || (end == '\n' && next == '\r');
    if (!pair) UnGetCar(next);
  }
  return true;
}

std::string ConvertABCText(const char* text) {
  std::string s = text ? text : "";
  if (gABCReader.utf8 || s.empty()) return s.substr(0, kABCTextMax);
  int32_t count = 0;
  char* utf8 = AnsiToUtf8(s.data(), static_cast<int32_t>(s.size()), &count);
  if (!utf8) return s.substr(0, kABCTextMax);
  std::string converted(utf8, static_cast<size_t>(count > 0 ? count : 0));
  DisposeTempPtr(utf8);
  const size_t nul = converted.find('\0');
  if (nul != std::string::npos) converted.resize(nul);
  // Cut between characters.
  if (converted.size() > kABCTextMax) converted.resize(Utf8PrefixLength(converted.data(), converted.size(), kABCTextMax));
  return converted;
}

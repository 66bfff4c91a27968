// How well one staff label stands for another: abbreviations keep the
// letters of the full name in order, digits and Roman numerals are one,
// and a few instruments are named in two ways.
#include <cstring>
#include <string>

#include "recognition/parts/staff_matching.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/text_charsets.h"

namespace {

constexpr const char* kRomanNumerals[] = {"I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX"};

// Every byte of a multi-byte UTF-8 character counts as a separator.
bool IsSeparator(unsigned char c) { return c == ' ' || c < 32 || c >= 127; }

bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string UpperCased(const std::string& text) {
  char* upper = Utf8Upcase(text.c_str());
  if (!upper) return text;
  std::string result(upper);
  DisposeTempPtr(upper);
  return result;
}

// Length of the digit's Roman numeral when it stands at the position as a
// whole word, else 0.
size_t RomanNumeralAt(char digit, const std::string& text, size_t position) {
  if (digit < '1' || digit > '9') return 0;
  const char* numeral = kRomanNumerals[digit - '1'];
  size_t length = strlen(numeral);
  if (text.compare(position, length, numeral) != 0) return 0;
  if (position > 0 && IsAsciiLetter(text[position - 1])) return 0;
  if (position + length < text.size() && IsAsciiLetter(text[position + length])) return 0;
  return length;
}

// The other spelling of a few instrument names, empty when there is none.
std::string RewrittenName(const std::string& v) {
  if (v.compare(0, 5, "CELLO") == 0) return "VIOLONc" + v.substr(1);
  if (v.compare(0, 3, "SAX") == 0) return "SAS" + v.substr(3);
  if (v.compare(0, 5, "PIANO") == 0) return "PF" + v.substr(3);
  return std::string();
}

std::string AfterLastSlash(const std::string& text) {
  size_t slash = text.rfind('/');
  return slash == std::string::npos ? text : text.substr(slash + 1);
}

int32_t Similarity(const std::string& a, const std::string& b) {
  if (a.empty() && b.empty()) return 100;
  if (a.empty() || b.empty()) return 1;
  if (a == b) return 100;
  const std::string v = UpperCased(a);
  const std::string u = UpperCased(b);
  if (u == v) return 98;

  int32_t penalty = u[0] != v[0] ? 1 : 0;
  size_t p = 0;
  for (size_t i = 0; i < u.size(); ++i) {
    const unsigned char c = u[i];
    if (IsSeparator(c)) {
      p = 0;
      continue;
    }
    if (c == '.') continue;
    size_t found = std::string::npos;
    size_t end = 0;
    for (size_t q = p; q < v.size() && found == std::string::npos; ++q) {
      size_t length = 0;
      if (v[q] == char(c)) {
        found = q;
        end = q;
      } else if ((length = RomanNumeralAt(char(c), v, q)) != 0) {
        found = q;
        end = q + length - 1;
      } else if ((length = RomanNumeralAt(v[q], u, i)) != 0) {
        found = q;
        end = q;
        i += length - 1;  // the numeral of U is used up with the digit
      }
    }
    if (found == std::string::npos) {
      std::string rewritten = RewrittenName(v);
      return rewritten.empty() ? 0 : Similarity(rewritten, u);
    }
    // A word start of U met inside a word of V is a weaker match.
    const bool wordStartInU = i < 2 || IsSeparator(u[i - 2]);
    const bool insideWordOfV = found != 0 && !IsSeparator(v[found - 1]);
    if (wordStartInU && insideWordOfV) penalty += 10;
    p = end + 1;
  }
  int32_t result = penalty > 97 ? 0 : 97 - penalty;
  if (u.find('/') != std::string::npos || v.find('/') != std::string::npos) {
    int32_t tail = Similarity(AfterLastSlash(u), AfterLastSlash(v)) / 2;
    if (tail > result) result = tail;
  }
  return result;
}

}  // namespace

int32_t NameSimilarity(const char* a, const char* b) { return Similarity(a ? a : "", b ? b : ""); }

// The tokens of a chord's kind ("maj7", "sus4", "b9", "-"), each with what
// it says of the degrees 3, 5, 6, 7, 9, 11 and 13. Tried in table order at
// every position: longer and more specific spellings come first.
#include <array>

#include "recognition/chords/chords.h"

namespace {

constexpr int32_t U = kDegreeUnset;  // the token says nothing of the degree
constexpr int32_t W = kDegreeWeak;
constexpr int32_t X = kDegreeAbsent;

struct TokenRow {
  std::array<const char*, 3> texts;  // spellings of one meaning, null-ended
  ChordDegrees values;
};

// "°" and "º" (U+00B0, U+00BA) are read whole: their first byte alone
// would leave a stray second byte that no token reads.
constexpr TokenRow kTokens[] = {
    {{"omit5", "Omit5"}, {U, X, U, U, U, U, U}},
    {{"add11", "Add11"}, {U, U, U, W, W, 0, U}},
    {{"Maj11", "maj11"}, {U, U, U, 0, U, 0, U}},
    {{"Maj13", "maj13"}, {U, U, U, 0, U, U, 0}},
    {{"min13", "Min13"}, {-1, U, U, U, U, U, 0}},
    {{"add9", "Add9"}, {U, U, U, W, 0, U, U}},
    {{"7aug", "7Aug"}, {U, 1, U, -1, U, U, U}},
    {{"maj7", "Maj7"}, {U, U, U, 0, U, U, U}},
    {{"maj9", "Maj9"}, {U, U, U, 0, 0, U, U}},
    {{"2no3", "sus2", "Sus2"}, {-2, U, U, U, U, U, U}},
    {{"sus4", "Sus4"}, {1, U, U, U, U, U, U}},
    {{"m7-5", "m7b5"}, {-1, -1, U, -1, U, U, U}},
    {{"dim7", "Dim7"}, {-1, -1, U, -2, U, U, U}},
    {{"aug7", "Aug7"}, {U, 1, U, -1, U, U, U}},
    {{"mi13", "Mi13"}, {-1, U, U, U, U, U, 0}},
    {{"\xC2\xBA" "7", "\xC2\xB0" "7"}, {-1, -1, U, -2, U, U, U}},
    {{"ma7", "Ma7"}, {U, U, U, 0, U, U, U}},
    {{"min"}, {-1, U, U, U, U, U, U}},
    {{"maj", "Maj"}, {U, U, U, U, U, U, U}},
    {{"add", "Add"}, {U, U, U, W, W, W, W}},
    {{"sus", "Sus"}, {1, U, U, U, U, U, U}},
    {{"dim", "Dim"}, {-1, -1, U, U, U, U, U}},
    {{"aug", "Aug"}, {U, 1, U, U, U, U, U}},
    {{"7+5", "7#5"}, {U, 1, U, -1, U, U, U}},
    {{"7b9"}, {U, U, U, -1, -1, U, U}},
    {{"M13"}, {U, U, U, 0, U, U, 0}},
    {{"m13"}, {-1, U, U, U, U, U, 0}},
    {{"M7"}, {U, U, U, 0, U, U, U}},
    {{"mi"}, {-1, U, U, U, U, U, U}},
    {{"-5", "b5", "5b"}, {U, -1, U, U, U, U, U}},
    {{"+5", "#5"}, {U, 1, U, U, U, U, U}},
    {{"7+", "+7"}, {U, 1, U, -1, U, U, U}},
    {{"b9", "-9"}, {U, U, U, U, -1, U, U}},
    {{"9+"}, {U, 1, U, U, 0, U, U}},
    {{"#9"}, {U, U, U, U, 1, U, U}},
    {{"b11"}, {U, U, U, U, U, -1, U}},
    {{"#11"}, {U, U, U, U, U, 1, U}},
    {{"11"}, {U, U, U, U, U, 0, U}},
    {{"b13"}, {U, U, U, U, U, U, -1}},
    {{"#13"}, {U, U, U, U, U, U, 1}},
    {{"13"}, {U, U, U, U, U, U, 0}},
    {{"m2"}, {-1, U, U, X, 0, U, U}},
    {{"\xC2\xB0", "\xC2\xBA"}, {-1, -1, U, U, U, U, U}},
    {{"m"}, {-1, U, U, U, U, U, U}},
    {{"5"}, {X, 0, U, U, U, U, U}},
    {{"6"}, {U, U, 0, X, U, U, U}},
    {{"+"}, {U, 1, U, U, U, U, U}},
    {{"7"}, {U, U, U, -1, X, X, U}},
    {{"9"}, {U, U, U, U, 0, X, U}},
    {{"-"}, {-1, U, U, U, U, U, U}},
    {{"Alt", "alt"}, {X, X, X, X, X, X, X}},
    {{"2"}, {U, U, U, W, 0, U, U}},
    {{"b4"}, {U, U, U, U, U, -1, U}},
    {{"#4"}, {U, U, U, U, U, 1, U}},
    {{"4"}, {U, U, U, W, W, 0, U}},
};

bool IsParenthesis(char c) { return c == '(' || c == ')'; }

// The length of text read when the token spells the text at `at`, the
// text's parentheses skipped; 0 when it does not. A token's "b" and "#"
// also read the printed flat and sharp signs.
size_t SpellsAt(std::string_view text, size_t at, const char* token) {
  size_t i = at;
  for (const char* t = token; *t; ++t) {
    while (i < text.size() && IsParenthesis(text[i])) ++i;
    const size_t sign = *t == 'b' || *t == '#' ? AccidentalSignAt(text, i, *t) : 0;
    if (sign > 0) {
      i += sign;
      continue;
    }
    if (i >= text.size() || text[i] != *t) return 0;
    ++i;
  }
  return i - at;
}

}  // namespace

size_t AccidentalSignAt(std::string_view text, size_t at, char sign) {
  if (at >= text.size()) return 0;
  if (text[at] == sign) return 1;
  // U+266D and U+266F in UTF-8.
  const std::string_view printed = sign == 'b' ? "\xE2\x99\xAD" : sign == '#' ? "\xE2\x99\xAF" : "";
  return !printed.empty() && text.substr(at, printed.size()) == printed ? printed.size() : 0;
}

bool MatchToken(std::string_view text, size_t* at, ChordDegrees* degrees) {
  size_t i = *at;
  while (i < text.size() && text[i] == ' ') ++i;
  size_t kept = i;  // a failed match leaves a bass's "/" in place
  while (kept < text.size() && IsParenthesis(text[kept])) ++kept;
  while (i < text.size() && (IsParenthesis(text[i]) || text[i] == '/')) ++i;
  for (const TokenRow& row : kTokens) {
    for (const char* token : row.texts) {
      if (!token) break;
      const size_t length = SpellsAt(text, i, token);
      if (length == 0) continue;
      for (int d = 0; d < kChordDegreeCount; ++d) {
        const int32_t value = row.values[d];
        if (value == kDegreeUnset) continue;
        if (value == kDegreeWeak && (*degrees)[d] != kDegreeUnset) continue;
        (*degrees)[d] = value;
      }
      *at = i + length;
      return true;
    }
  }
  *at = kept;
  return false;
}

// Chord-symbol texts: the root, the tokens of the kind with the defaults
// they leave to the other degrees, the bass, and several chords written in
// one word. The text is UTF-8 and compared byte by byte.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "recognition/chords/chords.h"
#include "recognition/records/staff_records.h"
#include "toolbox/core/memory.h"

namespace {

constexpr int kThird = 0, kFifth = 1, kSixth = 2, kSeventh = 3, kNinth = 4, kEleventh = 5, kThirteenth = 6;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// True when the text at `at` starts with the ASCII word, case ignored.
bool StartsWithNoCase(std::string_view text, size_t at, const char* word) {
  for (size_t k = 0; word[k]; ++k)
    if (at + k >= text.size() || Lower(text[at + k]) != word[k]) return false;
  return true;
}

bool TokenFollows(std::string_view text, size_t at) {
  ChordDegrees scratch;
  scratch.fill(kDegreeUnset);
  return MatchToken(text, &at, &scratch);
}

struct RootName {
  int16_t step = -1;
  uint8_t latin = 0;
  size_t length = 0;
};

// The step of an upper-case English letter, accents removed (À..Å, Ç,
// È..Ë in UTF-8); -1 for any other character. A lower-case letter is a
// word's ("a", "b", "break"), not a chord's root.
RootName EnglishRoot(std::string_view text, size_t at) {
  static constexpr int16_t kLetterSteps[7] = {5, 6, 0, 1, 2, 3, 4};  // A .. G
  RootName root;
  if (at >= text.size()) return root;
  char letter = text[at] >= 'A' && text[at] <= 'Z' ? Lower(text[at]) : 0;
  root.length = 1;
  if (static_cast<unsigned char>(text[at]) == 0xC3 && at + 1 < text.size()) {
    const unsigned char accented = static_cast<unsigned char>(text[at + 1]);
    if (accented >= 0x80 && accented <= 0x85)
      letter = 'a';
    else if (accented == 0x87)
      letter = 'c';
    else if (accented >= 0x88 && accented <= 0x8B)
      letter = 'e';
    else
      letter = 0;
    root.length = 2;
  }
  if (letter >= 'a' && letter <= 'g') root.step = kLetterSteps[letter - 'a'];
  return root;
}

// A note name at `at`: Latin (do, ré, mi, fa, sol, la, si, case ignored)
// or English.
RootName ParseRootName(std::string_view text, size_t at) {
  struct Latin {
    const char* name;
    int16_t step;
  };
  // "do" and "fa" give way when their "o" or "a" starts a token ("Domit5",
  // "Fadd9").
  static constexpr Latin kLatin[] = {{"do", 0}, {"r\xC3\xA9", 1}, {"re", 1}, {"mi", 2}, {"fa", 3},
                                     {"sol", 4}, {"la", 5}, {"si", 6}};
  for (const Latin& latin : kLatin) {
    if (!StartsWithNoCase(text, at, latin.name)) continue;
    if ((latin.step == 0 || latin.step == 3) && TokenFollows(text, at + 1)) break;
    RootName root;
    root.step = latin.step;
    root.latin = 1;
    root.length = std::strlen(latin.name);
    return root;
  }
  return EnglishRoot(text, at);
}

// "#" raises, a "b" after it lowers (or their printed signs); the length
// read.
size_t ParseAlteration(std::string_view text, size_t at, int16_t* alter) {
  size_t i = at;
  if (const size_t sharp = AccidentalSignAt(text, i, '#')) {
    *alter = 1;
    i += sharp;
  }
  if (const size_t flat = AccidentalSignAt(text, i, 'b')) {
    *alter = -1;
    i += flat;
  }
  return i - at;
}

void CopyCut(std::string_view text, char* out, size_t size) {
  const std::string cut = CutUtf8(std::string(text), size - 1);
  std::memcpy(out, cut.data(), cut.size());
  out[cut.size()] = '\0';
}

void ApplyDegreeDefaults(ChordDegrees* degrees) {
  ChordDegrees& d = *degrees;
  auto unset = [&](int i) { return d[i] == kDegreeUnset; };
  auto unsetOrWeak = [&](int i) { return d[i] == kDegreeUnset || d[i] == kDegreeWeak; };
  if (unset(kThird)) d[kThird] = 0;
  if (unset(kFifth)) d[kFifth] = 0;
  if (unset(kSixth)) d[kSixth] = kDegreeAbsent;
  if (!unset(kThirteenth) && unset(kEleventh)) d[kEleventh] = 0;
  if ((!unset(kThirteenth) || !unset(kEleventh)) && unset(kNinth)) d[kNinth] = 0;
  if (!unset(kNinth) || !unset(kEleventh) || !unset(kThirteenth)) {
    if (unset(kSeventh)) d[kSeventh] = -1;
    else if (d[kSeventh] == kDegreeWeak) d[kSeventh] = kDegreeAbsent;
  } else if (unsetOrWeak(kSeventh)) {
    d[kSeventh] = kDegreeAbsent;
  }
  for (int i : {kNinth, kEleventh, kThirteenth})
    if (unsetOrWeak(i)) d[i] = kDegreeAbsent;
}

// One chord from the start of the text; the length it takes, 0 when the
// text does not start with a chord.
size_t ParseOneChord(std::string_view text, ChordSymbol* chord) {
  size_t at = ParseRoot(text, chord);
  if (chord->rootStep < 0) return 0;
  ChordDegrees degrees;
  degrees.fill(kDegreeUnset);
  while (MatchToken(text, &at, &degrees)) {
  }
  ApplyDegreeDefaults(&degrees);
  if (at < text.size() && text[at] == '/') {
    const RootName bass = ParseRootName(text, at + 1);
    if (bass.step < 0) return 0;
    chord->bassStep = bass.step;
    at += 1 + bass.length;
    at += ParseAlteration(text, at, &chord->bassAlter);
  }
  CopyCut(text.substr(0, at), chord->text, sizeof chord->text);
  ClassifyChordKind(chord, degrees);
  return at;
}

// Every chord of the text in order, or nothing when any part of it is no
// chord. A loop: a hostile word may hold any number of chords.
std::vector<ChordSymbol> ParseChords(std::string_view text) {
  std::vector<ChordSymbol> chords;
  if (text.empty() || text.size() > kMaxChordText) return chords;
  for (size_t at = 0; at < text.size();) {
    ChordSymbol chord;
    std::memset(&chord, 0, sizeof chord);
    chord.diagramIndex = -1;
    const size_t length = ParseOneChord(text.substr(at), &chord);
    if (length == 0) return {};
    chords.push_back(chord);
    at += length;
  }
  return chords;
}

}  // namespace

size_t ParseRoot(std::string_view text, ChordSymbol* chord) {
  chord->rootStep = -1;
  chord->rootAlter = 0;
  chord->latinRoot = 0;
  chord->bassStep = -1;
  chord->bassAlter = 0;
  size_t at = 0;
  if (StartsWithNoCase(text, 0, "n.c.")) {
    chord->rootStep = kNoChordStep;
    at = 4;
  } else {
    const RootName root = ParseRootName(text, 0);
    if (root.step >= 0) {
      chord->rootStep = root.step;
      chord->latinRoot = root.latin;
      at = root.length;
      at += ParseAlteration(text, at, &chord->rootAlter);
    }
  }
  CopyCut(text.substr(std::min(at, text.size())), chord->kindText, sizeof chord->kindText);
  return at;
}

Handle ParseChordSymbol(std::string_view text, Handle list) {
  for (const ChordSymbol& chord : ParseChords(text))
    if (!AppendRecord(&list, &chord, sizeof chord)) break;
  return list;
}

bool IsChordSymbolText(std::string_view text, bool allowLatin, bool exactlyOne) {
  const std::vector<ChordSymbol> chords = ParseChords(text);
  size_t count = chords.size();
  if (count > 0 && chords[0].latinRoot && !allowLatin) count = 0;
  return exactlyOne ? count == 1 : count > 0;
}

// The tuning and the capo a print states in words over a tablature
// ("Tuning D-A-D-G-B-D, Capo 4th fret", "DADGAD", "6 = D", "Capo II"):
// the tablature's strings take them before any notation is compared.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "recognition/records/clef_pitch.h"
#include "recognition/records/word_records.h"
#include "recognition/tablature/tablature.h"
#include "toolbox/core/log.h"

namespace {

constexpr int kNaturalSemitones[7] = {9, 11, 0, 2, 4, 5, 7};  // A .. G
constexpr int kMaxCapo = 19;

// ♯ and ♭ as the ASCII signs the parser reads, circled digits (①..⑳) as
// plain numbers.
std::string Normalise(const char* text) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
    if (p[0] == 0xE2 && p[1] == 0x99 && (p[2] == 0xAF || p[2] == 0xAD)) {
      out += p[2] == 0xAF ? '#' : 'b';
      p += 3;
    } else if (p[0] == 0xE2 && p[1] == 0x91 && p[2] >= 0xA0 && p[2] <= 0xB3) {
      out += std::to_string(p[2] - 0xA0 + 1);
      p += 3;
    } else {
      out += static_cast<char>(*p++);
    }
  }
  return out;
}

// A note name at text[i] (a capital A to G, then # or b): its pitch class,
// and i moved past it; -1 when none stands there.
int ReadNoteName(const std::string& text, size_t* i) {
  if (*i >= text.size() || text[*i] < 'A' || text[*i] > 'G') return -1;
  int pc = kNaturalSemitones[text[*i] - 'A'];
  ++*i;
  if (*i < text.size() && (text[*i] == '#' || text[*i] == 'b')) pc += text[(*i)++] == '#' ? 1 : -1;
  return (pc + 12) % 12;
}

bool IsWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '#'; }

std::string LowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

// One note name per string, lowest first: hyphenated ("D-A-D-G-B-D"), run
// together ("DADGAD", "EbAbDbGbBbEb") or, where the text says it is a
// tuning, apart ("Tuning: D A D G B D"). Run together a few letters are as
// likely a word ("BEAD", "FACE"): under six strings the text must say it
// is a tuning.
bool ReadStringLetters(const std::string& text, int stringCount, PrintedTuning* tuning) {
  const bool saysTuning = LowerCase(text).find("tuning") != std::string::npos;
  for (size_t start = 0; start < text.size(); ++start) {
    if (start > 0 && IsWordCharacter(text[start - 1])) continue;
    size_t i = start;
    std::vector<int> names;
    bool separated = false;
    for (int pc; (pc = ReadNoteName(text, &i)) >= 0;) {
      names.push_back(pc);
      const bool apart = i < text.size() && (text[i] == '-' || (saysTuning && text[i] == ' '));
      if (i + 1 < text.size() && apart && text[i + 1] >= 'A' && text[i + 1] <= 'G') ++i, separated = true;
    }
    if (int(names.size()) != stringCount || (i < text.size() && IsWordCharacter(text[i]))) continue;
    if (!separated && stringCount < 6 && !saysTuning) continue;
    std::copy(names.begin(), names.end(), tuning->strings);
    return true;
  }
  return false;
}

// "6 = D", "(6)=D", "⑥ = D": string 6, the lowest of six, tuned to D.
bool ReadStringEquals(const std::string& text, int stringCount, PrintedTuning* tuning) {
  bool found = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i])) || (i > 0 && IsWordCharacter(text[i - 1]))) continue;
    size_t j = i;
    int number = 0;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])) && number < 100)
      number = 10 * number + (text[j++] - '0');
    if (j < text.size() && text[j] == ')') ++j;
    while (j < text.size() && text[j] == ' ') ++j;
    if (j >= text.size() || text[j] != '=') continue;
    ++j;
    while (j < text.size() && text[j] == ' ') ++j;
    const int pc = ReadNoteName(text, &j);
    if (pc < 0 || number < 1 || number > stringCount || (j < text.size() && IsWordCharacter(text[j]))) continue;
    tuning->strings[stringCount - number] = static_cast<int8_t>(pc);
    found = true;
  }
  return found;
}

// A roman numeral of I to XIX at text[i], ending the word; 0 when none.
int ReadRoman(const std::string& text, size_t i) {
  static constexpr const char* kNumerals[] = {"I",   "II",   "III",   "IV",   "V",   "VI",   "VII",
                                              "VIII", "IX",   "X",     "XI",   "XII", "XIII", "XIV",
                                              "XV",  "XVI",  "XVII", "XVIII", "XIX"};
  int best = 0;
  for (int n = 0; n < kMaxCapo; ++n) {
    const size_t length = std::strlen(kNumerals[n]);
    if (text.compare(i, length, kNumerals[n]) == 0 && (i + length >= text.size() || !IsWordCharacter(text[i + length])) &&
        length > (best ? std::strlen(kNumerals[best - 1]) : 0))
      best = n + 1;
  }
  return best;
}

// "Capo 4", "Capo 4th fret", "capo at the 2nd fret", "Capo: IV"; never the
// "da capo" of a repeat.
int ReadCapo(const std::string& text) {
  const std::string lower = LowerCase(text);
  for (size_t at = lower.find("capo"); at != std::string::npos; at = lower.find("capo", at + 1)) {
    if (at > 0 && IsWordCharacter(lower[at - 1])) continue;
    if (at >= 3 && lower.compare(at - 3, 3, "da ") == 0) continue;
    size_t i = at + 4;
    if (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) continue;
    for (bool skipped = true; skipped;) {
      skipped = false;
      while (i < text.size() && (text[i] == ' ' || text[i] == '.' || text[i] == ':')) ++i, skipped = true;
      for (const char* filler : {"at ", "on ", "the "})
        if (lower.compare(i, std::strlen(filler), filler) == 0) i += std::strlen(filler), skipped = true;
    }
    if (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      int number = 0;
      while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && number <= kMaxCapo)
        number = 10 * number + (text[i++] - '0');
      for (const char* suffix : {"st", "nd", "rd", "th"})
        if (lower.compare(i, 2, suffix) == 0) i += 2;
      if (number >= 1 && number <= kMaxCapo && (i >= text.size() || !IsWordCharacter(text[i]))) return number;
      continue;
    }
    if (const int roman = ReadRoman(text, i)) return roman;
  }
  return 0;
}

}  // namespace

bool ReadPrintedTuning(const char* text, int stringCount, PrintedTuning* tuning) {
  if (!text || stringCount <= 0 || stringCount > kMaxTablatureStrings) return false;
  const std::string normal = Normalise(text);
  bool found = ReadStringLetters(normal, stringCount, tuning);
  found = ReadStringEquals(normal, stringCount, tuning) || found;
  if (const int capo = ReadCapo(normal)) {
    tuning->capo = static_cast<int16_t>(capo);
    found = true;
  }
  return found;
}

PrintedTuning FindPrintedTuning(PDFDocument* document, int stringCount) {
  PrintedTuning tuning{};
  std::fill(tuning.strings, tuning.strings + kMaxTablatureStrings, int8_t{-1});
  for (long p = 0; p < CountPageRecords(document->pages); ++p) {
    Handle words = PageAt(document->pages, p)->words;
    for (long i = 0; words && i < CountWords(words); ++i) {
      const RecWord& word = *WordAt(words, i);
      if (word.category == kWordMerged || word.category == kWordTablatureNumber) continue;
      if (ReadPrintedTuning(WordText(word), stringCount, &tuning))
        LogPrintf(2, "Tuning printed: \"%s\"", WordText(word));
    }
  }
  return tuning;
}

// A lyric word to the phonemes its language sings: each letter of the
// lower-cased word takes the replacement of the first rule whose context
// fits, widest contexts first; the language's post-processing then fixes
// what letter rules can't see.
#include <cstring>

#include "audio/voice/phonetics.h"
#include "audio/voice/sing_languages.h"
#include "audio/voice/word_postprocessing.h"
#include "engine/model/engine_messages.h"
#include "toolbox/core/text_charsets.h"

namespace {

// A copy of at most kMaxPhonemeWord units, lower-cased, without trailing
// spaces.
std::u16string PreparedWord(const char16_t* word) {
  std::u16string text;
  for (int32_t i = 0; word != nullptr && word[i] != 0 && i < kMaxPhonemeWord; ++i) {
    text += DowncaseUnicodeChar(word[i]);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

bool IsLanguageLetter(const SingLanguage* language, char16_t unit) {
  if (unit == 0) return false;
  if (language != nullptr && language->letters[0] != 0) {
    for (int i = 0; i < kSingLetterListSize && language->letters[i] != 0; ++i) {
      if (language->letters[i] == unit) return true;
    }
    return false;
  }
  return (unit >= 'A' && unit <= 'Z') || (unit >= 'a' && unit <= 'z') || unit == 223 || IsVowelLetter(unit);
}

bool TextEndsWith(const char16_t* text, const char* suffix) {
  const size_t length = UnicodeStrLen(text);
  const size_t tail = std::strlen(suffix);
  if (length < tail) return false;
  for (size_t i = 0; i < tail; ++i) {
    if (text[length - tail + i] != static_cast<uint8_t>(suffix[i])) return false;
  }
  return true;
}

int32_t ReadTextLine(const char16_t* buffer, int32_t position, int32_t end, char16_t* line, int32_t* length) {
  while (position < end && (buffer[position] == '\r' || buffer[position] == '\n')) ++position;
  int32_t n = 0;
  while (position < end && n < kMaxPhonemeWord && buffer[position] != '\r' && buffer[position] != '\n') {
    line[n++] = buffer[position++];
  }
  line[n] = 0;
  *length = n;
  return position;
}

void BuildLetterContext(const char16_t* word, int32_t position, int16_t width, char16_t* out) {
  const int32_t length = UnicodeStrLen(word);
  const int32_t before = width / 2;
  const int32_t after = width - before;
  int32_t n = 0;
  for (int32_t i = position - before; i < position; ++i) out[n++] = i >= 0 && i < length ? word[i] : u'*';
  out[n++] = '.';
  for (int32_t i = position + 1; i <= position + after; ++i) out[n++] = i >= 0 && i < length ? word[i] : u'*';
  out[n] = 0;
}

bool MatchLetterRule(const LetterRuleGroup* group, const char16_t* word, int32_t position,
                     const char16_t** replacement) {
  const char16_t letter = word[position];
  const LetterRuleEntry* entries = reinterpret_cast<const LetterRuleEntry*>(group->entries.data);
  const LetterRuleEntry* entry = nullptr;
  for (uint32_t e = 0; e < group->entries.count && entry == nullptr; ++e) {
    if (entries[e].letter == letter) entry = &entries[e];
  }
  // No pattern is longer than 13 units: a wider group can't match.
  if (entry == nullptr || group->width < 0 || group->width >= kLetterPatternUnits) return false;
  char16_t window[kLetterPatternUnits + 1];
  BuildLetterContext(word, position, group->width, window);
  const int32_t length = group->width + 1;
  const LetterPattern* patterns = reinterpret_cast<const LetterPattern*>(entry->patterns.data);
  for (uint32_t p = 0; p < entry->patterns.count; ++p) {
    const char16_t* pattern = patterns[p].pattern;
    int32_t i = 0;
    while (i < length && pattern[i] != 0 && (pattern[i] == window[i] || pattern[i] == '?')) ++i;
    if (i == length && pattern[i] == 0) {
      *replacement = patterns[p].replacement;
      return true;
    }
  }
  return false;
}

bool ConvertWordToPhonemes(PhoneticContext* context, int16_t language, const char16_t* word,
                           const int16_t* syllables, const char16_t* next, const char16_t* previousWord,
                           const char16_t* previousPhonemes, char16_t* slots, char16_t* prefix) {
  prefix[0] = 0;
  if (language == 0) language = kDefaultSingLanguage;
  const std::u16string current = PreparedWord(word);
  const int32_t n = static_cast<int32_t>(current.size());
  for (int32_t i = 0; i < 4 * n; ++i) slots[i] = ' ';
  slots[4 * n] = 0;
  SingLanguage* record = GetSingLanguage(language, false);
  if (record == nullptr || record->letterRuleGroups.count == 0) {
    ReportError("Orvanel: can't found dictionary for language #%d", language);
    return false;
  }
  const LetterRuleGroup* groups = reinterpret_cast<const LetterRuleGroup*>(record->letterRuleGroups.data);
  for (int32_t i = 0; i < n; ++i) {
    const char16_t* replacement = nullptr;
    for (uint32_t g = record->letterRuleGroups.count; g-- > 0 && replacement == nullptr;) {
      MatchLetterRule(&groups[g], current.c_str(), i, &replacement);
    }
    if (replacement == nullptr) {
      slots[4 * i] = current[static_cast<size_t>(i)];
      continue;
    }
    for (int k = 0; k < kLetterReplacementUnits && replacement[k] != 0; ++k) slots[4 * i + k] = replacement[k];
  }
  PhoneticContext noVoice{};
  WordInConversion conversion{};
  conversion.context = context != nullptr ? context : &noVoice;
  conversion.language = record;
  conversion.word = current;
  conversion.syllables = syllables;
  conversion.next = next != nullptr ? next : u"";
  conversion.previousWord = PreparedWord(previousWord);
  conversion.previousPhonemes = previousPhonemes != nullptr ? previousPhonemes : u"";
  conversion.slots = slots;
  conversion.prefix = prefix;
  const char* code = record->postprocessing;
  if (std::strcmp(code, "FR") == 0) {
    ApplyFrenchMuteE(&conversion);
  } else if (std::strcmp(code, "EN") == 0) {
    ApplyEnglishExceptions(&conversion);
  } else if (std::strcmp(code, "HEB") == 0) {
    MarkApostropheVowels(&conversion);
  }
  return true;
}

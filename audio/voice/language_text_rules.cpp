// A language's own adjustments of lyric text: named exception word lists,
// solo letters, pre-process substitutions and the written stress accent.
#include <cstdio>
#include <cstring>
#include <string>

#include "audio/voice/sing_languages.h"
#include "toolbox/core/files.h"
#include "toolbox/core/log.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/graphics/unicode_text.h"

namespace {

constexpr int32_t kMaxExceptionWord = 254;

char16_t LowerUnit(char16_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 192 && c <= 222 && c != 215)) return static_cast<char16_t>(c + 32);
  return c;
}

bool EqualIgnoringCase(const std::u16string& a, const char16_t* b) {
  size_t i = 0;
  for (; i < a.size(); ++i) {
    if (b[i] == 0 || LowerUnit(a[i]) != LowerUnit(b[i])) return false;
  }
  return b[i] == 0;
}

}  // namespace

bool LoadExceptionList(SingLanguage* language, const char* name, const char* filePath) {
  ExceptionList list{};
  const size_t nameLength = std::strlen(name);
  if (nameLength >= sizeof list.name) LogLine("Language %s: exception list name %s cut", language->code, name);
  std::memcpy(list.name, name, std::min(nameLength, sizeof list.name - 1));
  bool opened = false;
  FILE* file = OpenFileUtf8(filePath, "rb");
  if (file != nullptr) {
    opened = true;
    int32_t units = 0;
    Ptr text = ReadTextFileUnicode(file, kTextUtf16, &units);
    std::fclose(file);
    const char16_t* at = reinterpret_cast<const char16_t*>(text);
    int32_t i = 0;
    while (text != nullptr && i < units) {
      while (i < units && (at[i] == '\r' || at[i] == '\n')) ++i;
      const int32_t start = i;
      while (i < units && at[i] != '\r' && at[i] != '\n') ++i;
      if (start < i && at[start] > 64) {
        int32_t end = start;
        while (end < i && at[end] > 32 && end - start < kMaxExceptionWord) ++end;
        list.words.emplace_back(at + start, at + end);
      }
    }
    if (text != nullptr) DisposeTempPtr(text);
  } else {
    LogLine("Language %s: exception file %s not found", language->code, filePath);
  }
  language->exceptionLists.push_back(std::move(list));
  return opened;
}

const ExceptionList* FindExceptionList(int16_t number, const char* name) {
  const SingLanguage* language = GetSingLanguage(number, false);
  if (language == nullptr) return nullptr;
  for (const ExceptionList& list : language->exceptionLists) {
    if (std::strcmp(list.name, name) == 0) return &list;
  }
  return nullptr;
}

bool IsExceptionWord(const ExceptionList* list, const char16_t* word) {
  if (list == nullptr || word == nullptr) return false;
  for (const std::u16string& candidate : list->words) {
    if (EqualIgnoringCase(candidate, word)) return true;
  }
  return false;
}

void FreeExceptionLists(SingLanguage* language) { language->exceptionLists.clear(); }

const char* GetSoloLetterText(int16_t number, char16_t letter) {
  const SingLanguage* language = GetSingLanguage(number, false);
  if (language == nullptr) return nullptr;
  for (const SoloLetter& solo : language->soloLetters) {
    if (solo.letter == letter) return solo.text;
  }
  return nullptr;
}

void ApplyPreprocessRules(int16_t number, char* text) {
  const SingLanguage* language = GetSingLanguage(number, false);
  std::string output;
  const size_t length = std::strlen(text);
  size_t at = 0;
  while (at < length) {
    bool replaced = false;
    for (int r = 0; language != nullptr && r < kMaxPreprocessRules && language->rules[r].source[0] != 0; ++r) {
      const PreprocessRule& rule = language->rules[r];
      const size_t sourceLength = std::strlen(rule.source);
      if (std::strncmp(text + at, rule.source, sourceLength) == 0) {
        output += rule.replacement;
        at += sourceLength;
        replaced = true;
        break;
      }
    }
    if (!replaced) output += text[at++];
  }
  if (output.size() > 511) output.resize(511);
  std::memcpy(text, output.c_str(), output.size() + 1);
}

// ---- Stress marking ----

namespace {

bool IsAccented(char16_t c) {
  return (c >= 192 && c <= 197) || (c >= 200 && c <= 207) || (c >= 210 && c <= 214) || (c >= 217 && c <= 221) ||
         (c >= 224 && c <= 229) || (c >= 232 && c <= 239) || (c >= 242 && c <= 246) || (c >= 249 && c <= 253);
}

bool IsWordLetter(char16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 192 && c <= 254); }

bool IsPlainVowel(char16_t c) {
  switch (c) {
    case 'A': case 'E': case 'I': case 'O': case 'U': case 'a': case 'e': case 'i': case 'o': case 'u':
      return true;
    default:
      return false;
  }
}

char16_t Accented(char16_t c) {
  switch (c) {
    case 'A': return 192;
    case 'E': return 200;
    case 'I': return 205;
    case 'O': return 210;
    case 'U': return 218;
    case 'a': return 224;
    case 'e': return 232;
    case 'i': return 237;
    case 'o': return 242;
    case 'u': return 250;
    default: return c;
  }
}

char UpperAscii(char16_t c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : static_cast<char>(c); }

// Whether the letters of word (up to its last letter) end with the ending.
bool EndsWith(const std::u16string& word, size_t letters, const char* ending) {
  const size_t n = std::strlen(ending);
  if (n > letters) return false;
  for (size_t i = 0; i < n; ++i) {
    if (UpperAscii(word[letters - n + i]) != ending[i]) return false;
  }
  return true;
}

bool EndsWithAny(const std::u16string& word, size_t letters, const char* const* endings) {
  for (; *endings != nullptr; ++endings) {
    if (EndsWith(word, letters, *endings)) return true;
  }
  return false;
}

constexpr const char* kSecondGroupEndings[] = {"A", "AS", "E", "ES", "I", "IS", "O", "OS", "U", "US", "EN", "IN", nullptr};
constexpr const char* kDiphthongEndings[] = {"AU", "AUS", "EU", "EUS", "IU", "IUS", "OU", "OUS", "AI", "AIS", "EI",
                                             "EIS", "II", "IIS", "OI", "OIS", "UI", "UIS", nullptr};

// The unit before position i that is not a hyphen; 0 at the start.
char16_t PreviousUnit(const char16_t* word, int32_t i, int32_t* at) {
  for (int32_t j = i - 1; j >= 0; --j) {
    if (word[j] != '-') {
      if (at != nullptr) *at = j;
      return word[j];
    }
  }
  if (at != nullptr) *at = -1;
  return 0;
}

}  // namespace

void MarkStressAccent(int16_t number, char16_t* word) {
  const SingLanguage* language = GetSingLanguage(number, false);
  if (language == nullptr || std::strcmp(language->preprocessing, "CAT") != 0 || word == nullptr) return;
  int32_t length = 0;
  while (word[length] != 0) {
    if (IsAccented(word[length])) return;
    ++length;
  }
  std::u16string bare;
  for (int32_t i = 0; i < length; ++i) {
    if (word[i] != '-') bare += word[i];
  }
  if (IsExceptionWord(FindExceptionList(number, "ATONE"), bare.c_str())) return;
  size_t letters = bare.size();
  while (letters > 0 && !IsWordLetter(bare[letters - 1])) --letters;
  int wanted = 1;
  if (EndsWithAny(bare, letters, kSecondGroupEndings) && !EndsWithAny(bare, letters, kDiphthongEndings)) wanted = 2;

  int groups = 0;
  int32_t earliest = -1;
  for (int32_t i = length - 1; i >= 0; --i) {
    const char16_t c = word[i];
    if (!IsPlainVowel(c)) continue;
    int32_t before = -1;
    const char16_t previous = PreviousUnit(word, i, &before);
    const bool closesDiphthong = (c == 'I' || c == 'U' || c == 'i' || c == 'u') && IsPlainVowel(previous);
    if (closesDiphthong) continue;
    ++groups;
    earliest = i;
    if (groups == wanted) {
      word[i] = Accented(c);
      return;
    }
    // The u of "gu" and "qu" before a vowel is silent: it is no group.
    if (previous == 'U' || previous == 'u' || previous == 220 || previous == 252) {
      const char16_t beforeU = PreviousUnit(word, before, nullptr);
      if (beforeU == 'G' || beforeU == 'Q' || beforeU == 'g' || beforeU == 'q') i = before;
    }
  }
  if (earliest >= 0) word[earliest] = Accented(word[earliest]);
}

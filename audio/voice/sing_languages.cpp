// Language codes and numbers, the table of loaded languages and its queries.
#include "audio/voice/sing_languages.h"

#include <cstdio>
#include <cstring>

#include "toolbox/core/text_charsets.h"

std::vector<SingLanguage> SingLanguageTable;
std::vector<int16_t> SingLanguageIndex[256];

namespace {

struct FixedCode {
  const char* code;
  int16_t number;
};
constexpr FixedCode kFixedCodes[] = {
    {"fre-0", 1}, {"fre-1", 2}, {"eng-0", 3}, {"enu-0", 4}, {"lat-0", 5}, {"spa-0", 6},
    {"ita-0", 7}, {"fin-0", 8}, {"jpn-0", 9}, {"ger-0", 10}, {"oci-0", 11},
};

constexpr IsoLanguageCode kIsoCodes[] = {
#include "audio/voice/iso_language_codes.inc"
};

}  // namespace

int16_t SingLanguageCodeNumber(const char* code) {
  for (const FixedCode& fixed : kFixedCodes) {
    if (std::strcmp(code, fixed.code) == 0) return fixed.number;
  }
  if (std::strlen(code) != 5) return 0;
  const int32_t value = (code[0] - 'a') * 2028 + (code[1] - 'a') * 78 + (code[2] - 'a') * 3 + (code[4] - '0');
  return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF));
}

void SingLanguageNumberCode(int16_t number, char* code) {
  if (number >= 1 && number <= 11) {
    std::memcpy(code, kFixedCodes[number - 1].code, 6);
    return;
  }
  const int32_t n = static_cast<uint16_t>(number);
  code[0] = static_cast<char>('a' + (n / 2028) % 26);
  code[1] = static_cast<char>('a' + (n / 78) % 26);
  code[2] = static_cast<char>('a' + (n / 3) % 26);
  code[3] = '-';
  code[4] = static_cast<char>('0' + n % 3);
  code[5] = 0;
}

const IsoLanguageCode* IsoLanguageCodes(int* count) {
  *count = static_cast<int>(sizeof kIsoCodes / sizeof kIsoCodes[0]);
  return kIsoCodes;
}

int16_t IsoCodeToSingLanguage(const char* isoCode) {
  if (isoCode == nullptr) return 0;
  for (const IsoLanguageCode& row : kIsoCodes) {
    if (std::strcmp(row.two, isoCode) == 0) {
      char code[8];
      std::snprintf(code, sizeof code, "%s-0", row.three);
      return SingLanguageCodeNumber(code);
    }
  }
  return 0;
}

void SingLanguageToIsoCode(int16_t number, char* isoCode) {
  char code[6];
  SingLanguageNumberCode(number, code);
  for (const IsoLanguageCode& row : kIsoCodes) {
    if (std::strncmp(row.three, code, 3) == 0) {
      std::memcpy(isoCode, row.two, 3);
      return;
    }
  }
  std::memcpy(isoCode, "??", 3);
}

// ---- Queries ----

int16_t FindSingLanguage(int16_t number) {
  for (size_t i = 0; i < SingLanguageTable.size(); ++i) {
    if (SingLanguageTable[i].number == number) return static_cast<int16_t>(i);
  }
  return -1;
}

SingLanguage* GetSingLanguage(int16_t number, bool exact) {
  if (SingLanguageTable.empty()) return nullptr;
  int index = FindSingLanguage(number);
  if (index < 0 && !exact) {
    index = FindSingLanguage(kDefaultSingLanguage);
    if (index < 0) index = FindSingLanguage(1);
    if (index < 0) index = 0;
  }
  return index < 0 ? nullptr : &SingLanguageTable[index];
}

int16_t FindSingLanguageByCodeText(const char* code) {
  if (code == nullptr) return -1;
  // Even a bucket of one language is compared: a code that is not loaded
  // must not land on another language of the same first letter.
  for (int16_t index : SingLanguageIndex[static_cast<uint8_t>(code[0])]) {
    if (std::strcmp(SingLanguageTable[index].code, code) == 0) return index;
  }
  return -1;
}

const char* SingLanguageCodeTextAt(int index) {
  if (index < 0 || index >= static_cast<int>(SingLanguageTable.size())) return nullptr;
  return SingLanguageTable[index].code;
}

int16_t SingLanguageNumberAt(int index) {
  if (index < 0 || index >= static_cast<int>(SingLanguageTable.size())) return 0;
  return SingLanguageTable[index].number;
}

namespace {

int InterfaceSlot() {
  return InterfaceLanguage >= 0 && InterfaceLanguage < kSingInterfaceLanguages ? InterfaceLanguage : 1;
}

const char* TextOrEnglish(const char (*texts)[100]) {
  const char* own = texts[InterfaceSlot()];
  return own[0] != 0 ? own : texts[1];
}

const char* LongTextOrEnglish(const char (*texts)[1024]) {
  const char* own = texts[InterfaceSlot()];
  return own[0] != 0 ? own : texts[1];
}

}  // namespace

int16_t GetSingLanguageTexts(int index, const char** name, const char** credit, const char** comment) {
  if (index < 0) index = 0;
  if (index >= static_cast<int>(SingLanguageTable.size())) return 0;
  const SingLanguage& language = SingLanguageTable[index];
  if (name != nullptr) *name = TextOrEnglish(language.names);
  if (credit != nullptr) *credit = LongTextOrEnglish(language.credits);
  if (comment != nullptr) *comment = LongTextOrEnglish(language.comments);
  return language.number;
}

const char* SingLanguageName(int16_t number) {
  const int index = FindSingLanguage(number);
  if (index < 0) return "";
  const char* name = "";
  GetSingLanguageTexts(index, &name, nullptr, nullptr);
  return name;
}

// ---- Letters ----

int16_t AddLanguageLetter(SingLanguage* language, char16_t unit) {
  int16_t i = 0;
  while (i < kSingLetterListSize - 1 && language->letters[i] != 0) {
    if (language->letters[i] == unit) return i;
    ++i;
  }
  if (i < kSingLetterListSize - 1) {
    language->letters[i] = unit;
    language->letters[i + 1] = 0;
  }
  return i;
}

bool IsVowelLetter(char16_t unit) {
  if (unit == 0) return false;
  if ((unit >= 'A' && unit <= 'Z') || (unit >= 192 && unit <= 222 && unit != 215)) unit = static_cast<char16_t>(unit + 32);
  switch (unit) {
    case 'a': case 'e': case 'i': case 'o': case 'u': case 'y':
    case 209: case 230: case 241: case 255: case 297: case 339: case 361: case 375: case 7869: case 7929:
      return true;
    default:
      break;
  }
  return (unit >= 224 && unit <= 228) || (unit >= 232 && unit <= 239) || (unit >= 242 && unit <= 246) ||
         (unit >= 249 && unit <= 253);
}

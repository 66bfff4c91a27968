// The language-specific steps after the letter rules of a word (French mute
// e and liaison, English contractions and linking r, the apostrophe sign);
// called only by the word conversion.
#pragma once

#include <cstdint>
#include <string>

#include "audio/voice/phonetics.h"

struct WordInConversion {
  PhoneticContext* context;
  SingLanguage* language;
  std::u16string word;  // lower-cased
  const int16_t* syllables;  // null: all one syllable
  const char16_t* next;
  std::u16string previousWord;  // lower-cased
  const char16_t* previousPhonemes;
  char16_t* slots;
  char16_t* prefix;
};

void ApplyFrenchMuteE(WordInConversion* conversion);
void ApplyFrenchLiaisons(WordInConversion* conversion);
void ApplyEnglishExceptions(WordInConversion* conversion);
void MarkApostropheVowels(WordInConversion* conversion);

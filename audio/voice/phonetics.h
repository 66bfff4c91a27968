// How a language pronounces its words: the letter rules of its dictionary,
// its table of phonetic elements, and the conversion of a lyric word into
// phoneme slots with the lookups that read them back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/model/model_records.h"

struct SingLanguage;

// ---- Letter rules ----
constexpr int kLetterPatternUnits = 13;
constexpr int kLetterReplacementUnits = 4;

// The letters before the letter, '.', the letters after; '?' matches any
// unit, '*' a place outside the word. The replacement holds the letter's
// element symbols.
struct LetterPattern {
  char16_t pattern[kLetterPatternUnits + 1];
  char16_t replacement[kLetterReplacementUnits + 1];
};
struct LetterRuleEntry {
  char16_t letter;
  Darray patterns;  // LetterPattern
};
// A rule of width w sees w/2 letters before the letter and w - w/2 after.
struct LetterRuleGroup {
  int16_t width;
  Darray entries;  // LetterRuleEntry
};

// ---- Phonetic elements ----
constexpr int kElementFragmentSlots = 16;
constexpr int kFragmentNameSize = 10;
constexpr int kExampleWordUnits = 64;
struct PhoneticElement {
  char16_t symbol;  // 0: the line defined no element
  char16_t halfSymbol;
  char sampaName[4];  // Mac Roman
  // Mac Roman names, zero-filled; the first empty one ends the list.
  char fragmentNames[kElementFragmentSlots][kFragmentNameSize];
  char16_t exampleWord[kExampleWordUnits];
};

// Appends a zeroed element; null without memory.
void* AppendDarrayElement(Darray* array);
// The name after the path's last '/'.
const char* FileNameOf(const char* path);
// The whole text of an open file, any encoding the text reader knows.
std::u16string ReadPhoneticText(FILE* file);

// ---- Dictionaries (file names are full paths) ----
void LoadLanguageDictionary(const char* filePath, SingLanguage* language);
bool LitDico(const char* filePath, SingLanguage* language);
bool ReadDictionaryHeader(const char* filePath, SingLanguage* language);
// The readers of an open file (a compiled dictionary; a source).
bool ReadCompiledDictionary(FILE* file, SingLanguage* language);
void ReadDictionarySource(FILE* file, SingLanguage* language);
void FreeLetterRuleGroups(SingLanguage* language);

// ---- Element tables ----
void LoadLanguageSampa(const char* filePath, SingLanguage* language);
bool ReadP2fFile(const char* filePath, SingLanguage* language);
bool ReadPhonemeFragmentLut(const char* filePath, SingLanguage* language);
// The reader of an open table file, of either form.
void ReadElementTable(FILE* file, SingLanguage* language, bool p2f);

// ---- Compiling dictionary sources ----
// One letter of a spelled piece with its context, before grouping.
struct CompiledRule {
  int16_t width;
  int32_t lettersLeft;
  char16_t letter;
  int32_t rulesLeft;
  char16_t pattern[100];
  char16_t replacement[100];
};
void CompileDictionarySource(SingLanguage* language);
// Appends the rules of one prefix + stem + suffix (UTF-8, the boundary
// already '*') with its value; false, with a report and nothing appended,
// when the value can't be converted or a rule would not fit.
bool ConvertToSampa(std::vector<CompiledRule>* collector, SingLanguage* language, const char* prefix,
                    const char* stem, const char* suffix, const char* value);
int CompareCompiledRules(const CompiledRule* a, const CompiledRule* b);

// ---- Lookups ----
// The voice's fragments (VoiceFragment records, null for none) and the
// element table of the language looked at last.
struct PhoneticContext {
  Handle fragments;
  const std::vector<PhoneticElement>* elements;
};
const PhoneticElement* LookupPhoneticElement(PhoneticContext* context, int16_t language, const char16_t** text);
char16_t MatchElementBySampa(PhoneticContext* context, int16_t language, const char** text);
// outSize counts units, the terminating zero included.
void ConvertSampaToSymbols(const char* text, char16_t* symbols, int32_t outSize, PhoneticContext* context,
                           int16_t language);
// The index in the voice's fragments of the first fragment of type 0 that
// sounds one of the symbols (zero-terminated).
bool FindFirstVoicedFragment(PhoneticContext* context, int16_t language, const char16_t* symbols,
                             int32_t* fragment);

// ---- Words to phonemes ----
constexpr int kMaxPhonemeWord = 254;
// Four units per letter, plus room for the longest text a post-processing
// step copies over a short word.
constexpr int kPhonemeSlotsSize = 4 * kMaxPhonemeWord + 1;
constexpr int kPhonemePrefixSize = 4;

// Texts are zero-terminated UTF-16; syllables holds one number per letter
// (null: all one syllable); slots receives kPhonemeSlotsSize units, prefix
// kPhonemePrefixSize. False when the language has no letter rules.
bool ConvertWordToPhonemes(PhoneticContext* context, int16_t language, const char16_t* word,
                           const int16_t* syllables, const char16_t* next, const char16_t* previousWord,
                           const char16_t* previousPhonemes, char16_t* slots, char16_t* prefix);
bool MatchLetterRule(const LetterRuleGroup* group, const char16_t* word, int32_t position,
                     const char16_t** replacement);
// width + 1 units and a zero into out.
void BuildLetterContext(const char16_t* word, int32_t position, int16_t width, char16_t* out);

bool IsLanguageLetter(const SingLanguage* language, char16_t unit);
bool TextEndsWith(const char16_t* text, const char* suffix);
// Skips line ends, copies up to the next one (at most 254 units) and a zero
// into line (255 units); returns the position after the copied units.
int32_t ReadTextLine(const char16_t* buffer, int32_t position, int32_t end, char16_t* line, int32_t* length);

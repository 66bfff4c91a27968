// The singing languages: one record per language folder of the languages
// folder, loaded from the folder's set-up file, kept in one table sorted by
// language number, with an index by the first byte of the code text. The
// rest of the singing voice reaches a language through its number.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/voice/fragment_config.h"
#include "audio/voice/phonetics.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/quickdraw_types.h"

constexpr int kSingInterfaceLanguages = 8;  // FR EN IT DE SP JP PT NL
constexpr int kMaxSingLanguages = 100;
constexpr int kMaxPreprocessRules = 100;
constexpr int kSingLetterListSize = 1024;
constexpr int16_t kDefaultSingLanguage = 3;

struct PreprocessRule {
  char source[10];
  char replacement[10];
};

// A named word list of a language ("ATONE", "LIAISON"...): UTF-16 words.
struct ExceptionList {
  char name[40];
  std::vector<std::u16string> words;
};

// The text sung for a letter that stands alone.
struct SoloLetter {
  char16_t letter;
  char text[120];
};

struct SingLanguage {
  char names[kSingInterfaceLanguages][100];
  char credits[kSingInterfaceLanguages][1024];
  char comments[kSingInterfaceLanguages][1024];
  uint32_t dictionaryFlags;  // bit 0: process unbreakable spaces
  char code[6];              // "fre-0"
  int16_t number;
  char tag[10];
  char preprocessing[10];   // "CAT": stress marking
  char postprocessing[10];  // "FR", "EN", "HEB"
  uint8_t caseFlag;
  uint8_t dictionaryInSampa;
  // The files the set-up names.
  char dictionaryFile[256];
  char sampaFile[256];
  char realSingerFile[256];
  char fragmentsFile[256];
  std::vector<uint8_t> flagFile;  // the picture file's bytes, empty without flag
  std::vector<PhoneticElement> phoneticElements;  // longest SAMPA name first
  Darray letterRuleGroups;                        // LetterRuleGroup, widest last
  // Key and value of every entry of a dictionary source, each
  // zero-terminated UTF-8, until they are compiled into letter rules.
  std::vector<char> dictionarySource;
  int32_t fragmentDescriptionCount;
  char16_t letters[kSingLetterListSize];  // zero-terminated; empty = default letters
  PreprocessRule rules[kMaxPreprocessRules];
  std::vector<ExceptionList> exceptionLists;
  std::vector<SoloLetter> soloLetters;
  // The fragment files: descriptions, aliases and the fragment records.
  std::vector<FragmentDescription> fragmentDescriptions;
  std::vector<FragmentDescription> fragmentAliases;
  Handle fragmentList = nullptr;  // VoiceFragment records, null without list
};

// Sorted by number once loaded; the index holds, per first byte of a code
// text, the table indexes of the languages whose code starts with it.
extern std::vector<SingLanguage> SingLanguageTable;
extern std::vector<int16_t> SingLanguageIndex[256];

// ---- Codes and numbers ----
int16_t SingLanguageCodeNumber(const char* code);
void SingLanguageNumberCode(int16_t number, char* code);  // 6 bytes
int16_t IsoCodeToSingLanguage(const char* isoCode);
// The two-letter code, "??" when none; code receives 3 bytes.
void SingLanguageToIsoCode(int16_t number, char* isoCode);
// The rows of the two-letter / three-letter table, in search order.
struct IsoLanguageCode {
  char two[3];
  char three[4];
};
const IsoLanguageCode* IsoLanguageCodes(int* count);

// ---- Loading ----
// Every language folder of the languages folder (or of the current folder
// while that is unknown).
void LoadSingLanguages();
// Every language folder of folderPath; returns how many were loaded.
int LoadSingLanguagesIn(const char* folderPath);
// One language folder of the current folder.
bool LoadSingLanguage(const char* code);
bool LoadSingLanguageFrom(const char* folderPath, const char* code);
void FreeSingLanguages();
// A set-up line: skips line ends, then the bytes up to the next one (tabs
// kept), at most 2047; returns the position after them.
// The whole text of an open file in any encoding the text reader knows, as
// UTF-8 up to its first zero; empty when unreadable.
std::string ReadLanguageText(FILE* file);
size_t ReadSetupLine(const std::string& text, size_t at, std::string* line, bool* cut);
int16_t AddLanguageLetter(SingLanguage* language, char16_t unit);
bool IsVowelLetter(char16_t unit);

// ---- Queries ----
SingLanguage* GetSingLanguage(int16_t number, bool exact);
int16_t FindSingLanguage(int16_t number);
int16_t FindSingLanguageByCodeText(const char* code);
const char* SingLanguageCodeTextAt(int index);
int16_t SingLanguageNumberAt(int index);
// The texts of the interface language, else the English ones; outputs may
// be null. Returns the number, 0 past the table.
int16_t GetSingLanguageTexts(int index, const char** name, const char** credit, const char** comment);
// The name in the interface language, else English; "" for no language.
const char* SingLanguageName(int16_t number);
void DrawLanguageFlag(int16_t number, const Rect* rect);

// ---- Text rules ----
bool LoadExceptionList(SingLanguage* language, const char* name, const char* filePath);
const ExceptionList* FindExceptionList(int16_t number, const char* name);
bool IsExceptionWord(const ExceptionList* list, const char16_t* word);
void FreeExceptionLists(SingLanguage* language);
const char* GetSoloLetterText(int16_t number, char16_t letter);
// Rewrites the zero-terminated UTF-8 text in place; its buffer holds at
// least 512 bytes.
void ApplyPreprocessRules(int16_t number, char* text);
void MarkStressAccent(int16_t number, char16_t* word);

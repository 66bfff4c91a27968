// The two fragment files a singing language names: the real-singer
// configuration (one description per fragment of the language, and the
// aliases) and the fragment list (fragment records in the keyed format of
// the fragment file), and the gathering of every language's list.
#pragma once

#include <cstdint>
#include <vector>

#include "toolbox/core/memory.h"

struct SingLanguage;

struct FragmentWord {
  char word[10];
  int16_t value;
};

struct FragmentDescription {
  char name[10];
  char displayName[10];
  char alias[10];  // not empty for an alias
  int32_t localisation;
  int16_t fragmentType;
  int16_t size;
  int16_t beginTransition;
  int16_t endTransition;
  int16_t noise;
  float powerStart;
  float powerMax;
  float closeLips;
  char example[32];
  std::vector<FragmentWord> words;
};

// The localisation type of a "TypeLocalisation" value: the first word of
// the table found anywhere in it; `unchanged` when none is.
int32_t FragmentLocalisationType(const char* value, int32_t unchanged);
// Reads the configuration into the language's descriptions and aliases;
// false, with a report, when the file cannot be opened.
bool LoadFragmentConfig(const char* fileName, SingLanguage* language);
// The same from a file's text.
void ReadFragmentConfigText(Handle text, SingLanguage* language);
// Reads the fragment list into a new handle of the language; a missing
// file leaves the language without one. Always true.
bool LoadFragmentList(const char* fileName, SingLanguage* language);
// The fragments of every "FragmentListStart" ... "FragmentListEnd" block.
Handle ReadFragmentListBlocks(Handle text);
void FreeFragmentDescriptions(SingLanguage* language);
// Frees the language's descriptions and its fragment list.
void FreeLanguageFragments(SingLanguage* language);
// Appends, language by language, the records of every fragment list; their
// spectra stay the languages'. False when memory is short.
bool CollectLanguageFragments(Handle target);

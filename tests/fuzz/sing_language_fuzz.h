// What the singing-language fuzz targets share: one fresh language in the
// table, and the input as an open file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "audio/voice/phonetics.h"
#include "audio/voice/sing_languages.h"
#include "tests/fuzz/quiet_interface.h"

namespace fuzz {

// The only language of the table, its code and post-processing as given.
inline SingLanguage* FreshSingLanguage(const char* code, const char* postprocessing) {
  QuietInterface();
  FreeSingLanguages();
  SingLanguageTable.emplace_back();
  SingLanguage* language = &SingLanguageTable.back();
  std::memcpy(language->code, code, 6);
  language->number = SingLanguageCodeNumber(code);
  std::snprintf(language->postprocessing, sizeof language->postprocessing, "%s", postprocessing);
  FreeLetterRuleGroups(language);
  return language;
}

// Null for no bytes.
inline FILE* OpenBytes(const void* data, size_t size) {
  return size > 0 ? fmemopen(const_cast<void*>(data), size, "rb") : nullptr;
}

}  // namespace fuzz

// Test support for the phonetic tests: a language made in the table from
// the texts of its element table and dictionary, and a voice's fragments.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/voice/phonetics.h"
#include "audio/voice/sing_languages.h"
#include "engine/model/staff_header.h"
#include "tests/audio_voice/voice_reports.h"
#include "toolbox/core/memory.h"

namespace phonetic_language {

using Reports = voice_reports::Reports;

// A voice's fragments of the names and types given (VoiceFragment records).
inline Handle VoiceFragments(const std::vector<std::pair<const char*, int32_t>>& fragments) {
  Handle handle = NewHandleClear(static_cast<Size>(fragments.size() * sizeof(VoiceFragment)));
  for (size_t i = 0; i < fragments.size(); ++i) {
    VoiceFragment& fragment = reinterpret_cast<VoiceFragment*>(*handle)[i];
    std::snprintf(fragment.ID, sizeof fragment.ID, "%s", fragments[i].first);
    fragment.type = fragments[i].second;
  }
  return handle;
}

// An open file holding the bytes; closed by the caller.
inline FILE* FileOf(const std::string& bytes) {
  FILE* file = std::tmpfile();
  if (file != nullptr) {
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::rewind(file);
  }
  return file;
}

// Appends a cleared language with the code (number from the code) to the
// table.
inline SingLanguage* NewLanguage(const char* code) {
  SingLanguageTable.emplace_back();
  SingLanguage* language = &SingLanguageTable.back();
  std::memcpy(language->code, code, 6);
  language->number = SingLanguageCodeNumber(code);
  FreeLetterRuleGroups(language);
  return language;
}

// A language made from an element table text and a dictionary source text,
// compiled as loading does, with a post-processing code.
inline SingLanguage* MakeLanguage(const char* code, const std::string& table, bool p2f, const std::string& source,
                                  const char* postprocessing) {
  SingLanguage* language = NewLanguage(code);
  std::strncpy(language->postprocessing, postprocessing, sizeof language->postprocessing - 1);
  FILE* file = FileOf(table);
  ReadElementTable(file, language, p2f);
  std::fclose(file);
  file = FileOf(source);
  ReadDictionarySource(file, language);
  std::fclose(file);
  CompileDictionarySource(language);
  return language;
}

// Frees the table at the end of a test.
struct Languages {
  ~Languages() { FreeSingLanguages(); }
};

inline std::u16string Units(const char16_t* text) { return text; }

}  // namespace phonetic_language

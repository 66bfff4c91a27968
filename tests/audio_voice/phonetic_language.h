// Test support for the phonetic tests: a language made in the table from
// the texts of its element table and dictionary, and the reports of a test.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/voice/phonetics.h"
#include "audio/voice/sing_languages.h"
#include "tests/support/test_interface.h"

namespace phonetic_language {

// The reports and log lines of one test.
struct Reports {
  TestInterface ui;
  static inline std::vector<std::string> texts;
  Reports() {
    texts.clear();
    ui.ops.ShowErrorReport = [](const char* text) { texts.emplace_back(text); };
    ui.ops.ShowAlert = [](const char* text) { texts.emplace_back(text); };
    ui.ops.LogWindowLine = [](int, const char* text) { texts.emplace_back(text); };
  }
  static int Count(const std::string& part) {
    int n = 0;
    for (const std::string& text : texts) n += text.find(part) != std::string::npos ? 1 : 0;
    return n;
  }
};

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

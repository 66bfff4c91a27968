// The lyrics language model file, read against a table of one language.
#include <string>

#include "audio/voice/lyrics_language.h"
#include "tests/fuzz/sing_language_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FreshSingLanguage("eng-0", "");
  ReadBayesLanguageText(std::string(reinterpret_cast<const char*>(data), size));
  gBayesModel = BayesModel{};
  FreeSingLanguages();
  return 0;
}

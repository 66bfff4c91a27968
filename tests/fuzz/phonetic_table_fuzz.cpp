// A phonetic element table, ".p2f" or phoneme-to-fragment form by the first
// byte, then the lookups that read it.
#include "tests/fuzz/sing_language_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  SingLanguage* language = fuzz::FreshSingLanguage("eng-0", "");
  FILE* file = fuzz::OpenBytes(data + 1, size - 1);
  if (file != nullptr) {
    ReadElementTable(file, language, (data[0] & 1) != 0);
    std::fclose(file);
  }
  PhoneticContext context{};
  char16_t symbols[64];
  ConvertSampaToSymbols("aI@Ux+ASP+", symbols, 64, &context, 3);
  int32_t fragment = -1;
  FindFirstVoicedFragment(&context, 3, symbols, &fragment);
  const char16_t* at = symbols;
  while (*at != 0 && LookupPhoneticElement(&context, 3, &at) != nullptr) {
  }
  FreeSingLanguages();
  return 0;
}

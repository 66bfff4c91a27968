// A phonetic element table, ".p2f" or phoneme-to-fragment form by the first
// byte, then the lookups that read it.
#include <cstdio>
#include <cstring>

#include "audio/voice/phonetics.h"
#include "audio/voice/sing_languages.h"
#include "tests/fuzz/quiet_interface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz::QuietInterface();
  FreeSingLanguages();
  SingLanguageTable.emplace_back();
  SingLanguage& language = SingLanguageTable.back();
  std::memcpy(language.code, "eng-0", 6);
  language.number = 3;
  FreeLetterRuleGroups(&language);
  FILE* file = size > 1 ? fmemopen(const_cast<uint8_t*>(data + 1), size - 1, "rb") : nullptr;
  if (file != nullptr) {
    ReadElementTable(file, &language, (data[0] & 1) != 0);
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

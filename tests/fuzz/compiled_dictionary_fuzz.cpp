// A compiled pronunciation dictionary read into letter-rule groups, then
// words converted through them.
#include <cstdio>
#include <cstring>

#include "audio/voice/phonetics.h"
#include "audio/voice/sing_languages.h"
#include "tests/fuzz/quiet_interface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietInterface();
  FreeSingLanguages();
  SingLanguageTable.emplace_back();
  SingLanguage& language = SingLanguageTable.back();
  std::memcpy(language.code, "eng-0", 6);
  language.number = 3;
  std::strcpy(language.postprocessing, "EN");
  FreeLetterRuleGroups(&language);
  if (size > 0) {
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (file != nullptr) {
      ReadCompiledDictionary(file, &language);
      std::fclose(file);
    }
  }
  PhoneticContext context{};
  char16_t slots[kPhonemeSlotsSize];
  char16_t prefix[kPhonemePrefixSize];
  for (const char16_t* word : {u"the", u"can", u"abracadabra", u""}) {
    ConvertWordToPhonemes(&context, 3, word, nullptr, u"t", u"x", u"a   ?   ", slots, prefix);
  }
  FreeSingLanguages();
  return 0;
}

// A compiled pronunciation dictionary read into letter-rule groups, then
// words converted through them.
#include "tests/fuzz/sing_language_fuzz.h"

// Loads the input as a dictionary file into a fresh language, then converts four fixed words, the
// last one empty. The conversions run even if no file could be opened, and the languages are freed
// last.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SingLanguage* language = fuzz::FreshSingLanguage("eng-0", "EN");
  FILE* file = fuzz::OpenBytes(data, size);
  if (file != nullptr) {
    ReadCompiledDictionary(file, language);
    std::fclose(file);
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

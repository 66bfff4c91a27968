// A pronunciation dictionary source (header keys and entries) compiled into
// letter rules against a small element table, then a word converted.
#include "tests/fuzz/sing_language_fuzz.h"

namespace {

constexpr char kTable[] = "a a a A\nb b b B\nk k k K\nS S S CH\n~ ~ ~ N\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SingLanguage* language = fuzz::FreshSingLanguage("fre-0", "FR");
  FILE* file = fuzz::OpenBytes(kTable, sizeof kTable - 1);
  ReadElementTable(file, language, true);
  std::fclose(file);
  file = fuzz::OpenBytes(data, size);
  if (file != nullptr) {
    ReadDictionarySource(file, language);
    std::fclose(file);
  }
  CompileDictionarySource(language);
  PhoneticContext context{};
  char16_t slots[kPhonemeSlotsSize];
  char16_t prefix[kPhonemePrefixSize];
  ConvertWordToPhonemes(&context, 1, u"achabka", nullptr, u"", u"les", u"l   e       ", slots, prefix);
  FreeSingLanguages();
  return 0;
}

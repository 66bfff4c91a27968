// A pronunciation dictionary source (header keys and entries) compiled into
// letter rules against a small element table, then a word converted.
#include <cstdio>
#include <cstring>

#include "audio/voice/phonetics.h"
#include "audio/voice/sing_languages.h"
#include "tests/fuzz/quiet_interface.h"

namespace {

constexpr char kTable[] = "a a a A\nb b b B\nk k k K\nS S S CH\n~ ~ ~ N\n";

void ReadText(const char* text, size_t size, bool table) {
  SingLanguage& language = SingLanguageTable.back();
  FILE* file = fmemopen(const_cast<char*>(text), size, "rb");
  if (file == nullptr) return;
  if (table) {
    ReadElementTable(file, &language, true);
  } else {
    ReadDictionarySource(file, &language);
  }
  std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietInterface();
  FreeSingLanguages();
  SingLanguageTable.emplace_back();
  SingLanguage& language = SingLanguageTable.back();
  std::memcpy(language.code, "fre-0", 6);
  language.number = 1;
  std::strcpy(language.postprocessing, "FR");
  FreeLetterRuleGroups(&language);
  ReadText(kTable, sizeof kTable - 1, true);
  if (size > 0) ReadText(reinterpret_cast<const char*>(data), size, false);
  CompileDictionarySource(&SingLanguageTable.back());
  PhoneticContext context{};
  char16_t slots[kPhonemeSlotsSize];
  char16_t prefix[kPhonemePrefixSize];
  ConvertWordToPhonemes(&context, 1, u"achabka", nullptr, u"", u"les", u"l   e       ", slots, prefix);
  FreeSingLanguages();
  return 0;
}

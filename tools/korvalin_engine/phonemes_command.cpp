// phonemes CODE WORD... [--languages FOLDER] [--previous WORD] [--next TEXT]:
// the phonemes a language sings for each word, with its liaison.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/voice/phonetics.h"
#include "audio/voice/sing_languages.h"
#include "tools/korvalin_engine/command_files.h"
#include "tools/korvalin_engine/commands.h"
#include "toolbox/core/text_charsets.h"

namespace {

std::u16string Utf16Of(const char* utf8) {
  int32_t units = 0;
  char16_t* text = Utf8ToUtf16(utf8, 0, static_cast<int32_t>(std::strlen(utf8)), &units);
  if (text == nullptr) return {};
  std::u16string result(text, static_cast<size_t>(units));
  DisposeTempPtr(reinterpret_cast<Ptr>(text));
  return result;
}

std::string Utf8Of(const std::u16string& units) {
  if (units.empty()) return {};
  int32_t bytes = 0;
  char* text = Utf16ToUtf8(units.data(), 0, static_cast<int32_t>(units.size()), &bytes);
  if (text == nullptr) return {};
  std::string result(text, static_cast<size_t>(bytes));
  DisposeTempPtr(text);
  return result;
}

// The SAMPA names of the symbols in the slots, in letter order; a symbol
// the table does not know is shown as itself.
std::string SymbolNames(PhoneticContext* context, int16_t number, const char16_t* slots) {
  std::string names;
  for (const char16_t* at = slots; *at != 0;) {
    if (*at == ' ') {
      ++at;
      continue;
    }
    if (!names.empty()) names += ' ';
    const char16_t unit = *at;
    // '+' would open a fragment name, which letter rules never write.
    const PhoneticElement* element =
        unit == '?' || unit == '+' ? nullptr : LookupPhoneticElement(context, number, &at);
    if (element != nullptr && element->sampaName[0] != 0) {
      names += element->sampaName;
    } else {
      names += Utf8Of(std::u16string(1, unit));
      if (element == nullptr) ++at;
    }
  }
  return names.empty() ? "-" : names;
}

}  // namespace

int PhonemesCommand(int argc, char** argv) {
  const char* folder = nullptr;
  std::u16string previous;
  std::u16string next;
  std::vector<const char*> words;
  for (int i = 1; i < argc; ++i) {
    const bool option = std::strcmp(argv[i], "--languages") == 0 || std::strcmp(argv[i], "--previous") == 0 ||
                        std::strcmp(argv[i], "--next") == 0;
    if (!option) {
      words.push_back(argv[i]);
      continue;
    }
    if (i + 1 == argc) return Usage("phonemes");
    if (std::strcmp(argv[i], "--languages") == 0) folder = argv[i + 1];
    if (std::strcmp(argv[i], "--previous") == 0) previous = Utf16Of(argv[i + 1]);
    if (std::strcmp(argv[i], "--next") == 0) next = Utf16Of(argv[i + 1]);
    ++i;
  }
  if (argc < 2 || words.empty()) return Usage("phonemes");
  if (!LoadCommandLanguages(folder)) return 1;
  const int16_t index = FindSingLanguageByCodeText(argv[0]);
  if (index < 0) {
    std::fprintf(stderr, "phonemes: language %s not loaded\n", argv[0]);
    FreeSingLanguages();
    return 1;
  }
  const int16_t number = SingLanguageNumberAt(index);
  PhoneticContext context{};
  std::vector<char16_t> slots(kPhonemeSlotsSize);
  std::vector<char16_t> previousSlots(kPhonemeSlotsSize, 0);
  char16_t prefix[kPhonemePrefixSize];
  // The word before the first gives its phonemes to the first liaison.
  if (!previous.empty() && !ConvertWordToPhonemes(&context, number, previous.c_str(), nullptr, u"", u"", u"",
                                                  previousSlots.data(), prefix)) {
    FreeSingLanguages();
    return 1;
  }
  int result = 0;
  for (size_t w = 0; w < words.size(); ++w) {
    const std::u16string word = Utf16Of(words[w]);
    const std::u16string following = w + 1 < words.size() ? Utf16Of(words[w + 1]) : next;
    if (!ConvertWordToPhonemes(&context, number, word.c_str(), nullptr, following.c_str(), previous.c_str(),
                               previousSlots.data(), slots.data(), prefix)) {
      result = 1;
      break;
    }
    std::printf("%s\t%s\t%s\n", words[w], SymbolNames(&context, number, slots.data()).c_str(),
                prefix[0] != 0 ? Utf8Of(prefix).c_str() : "-");
    previous = word;
    previousSlots = slots;
  }
  FreeSingLanguages();
  return result;
}

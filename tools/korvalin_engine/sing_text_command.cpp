// sing-text CODE WORD... [--languages FOLDER]: the words as a language's
// text rules leave them.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/voice/sing_languages.h"
#include "tools/korvalin_engine/command_files.h"
#include "tools/korvalin_engine/commands.h"
#include "toolbox/core/text_charsets.h"

namespace {

std::string StressMarked(int16_t number, const char* utf8) {
  int32_t units = 0;
  char16_t* word = Utf8ToUtf16(utf8, 0, static_cast<int32_t>(std::strlen(utf8)), &units);
  if (word == nullptr) return {};
  std::vector<char16_t> text(word, word + units);
  DisposeTempPtr(word);
  text.push_back(0);
  MarkStressAccent(number, text.data());
  int32_t bytes = 0;
  char* marked = Utf16ToUtf8(text.data(), 0, units, &bytes);
  if (marked == nullptr) return {};
  std::string result(marked, static_cast<size_t>(bytes));
  DisposeTempPtr(marked);
  return result;
}

}  // namespace

int SingTextCommand(int argc, char** argv) {
  const char* folder = nullptr;
  std::vector<const char*> words;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--languages") == 0) {
      if (++i == argc) return Usage("sing-text");
      folder = argv[i];
    } else {
      words.push_back(argv[i]);
    }
  }
  if (argc < 2 || words.empty()) return Usage("sing-text");
  if (!LoadCommandLanguages(folder)) return 1;
  const int16_t index = FindSingLanguageByCodeText(argv[0]);
  if (index < 0) {
    std::fprintf(stderr, "sing-text: language %s not loaded\n", argv[0]);
    FreeSingLanguages();
    return 1;
  }
  const int16_t number = SingLanguageNumberAt(index);
  for (const char* word : words) {
    char text[512];
    const size_t kept = Utf8PrefixLength(word, std::strlen(word), sizeof text - 1);
    std::memcpy(text, word, kept);
    text[kept] = 0;
    ApplyPreprocessRules(number, text);
    std::printf("%s\t%s\t%s\n", word, text, StressMarked(number, text).c_str());
  }
  FreeSingLanguages();
  return 0;
}

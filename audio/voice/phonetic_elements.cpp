// A language's table of phonetic elements: the symbol that letter rules
// write, its SAMPA name, the voice fragments that sound it and an example
// word. Read from a ".p2f" file, whose lines give the symbols, or from a
// phoneme-to-fragment table, whose symbols are numbered while reading.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "audio/voice/phonetics.h"
#include "audio/voice/sing_languages.h"
#include "engine/model/engine_messages.h"
#include "toolbox/core/files.h"
#include "toolbox/core/log.h"
#include "toolbox/core/program_folders.h"
#include "toolbox/core/text_charsets.h"

namespace {

// Fills a language's element table from a text file of either form. Both readers go through
// ReadTableFile, which opens the file and hands it to ReadElementTable; there each line is split
// into tokens, the leading ones give symbol and SAMPA name, and ReadElementTail takes the example
// word and the fragments. A faulty line is reported and in most cases dropped, and reading goes on
// with the next. The finished table is sorted by name length, which the SAMPA lookup relies on.
constexpr char16_t kFirstNumberedSymbol = 128;
// Three characters and the zero fill sampaName.
constexpr size_t kMaxSampaName = 3;
constexpr size_t kMaxFragmentName = kFragmentNameSize - 1;

std::string MacRoman(const std::u16string& token) {
  std::string bytes;
  for (char16_t unit : token) bytes += static_cast<char>(Utf16ToMacRomanChar(unit));
  return bytes;
}

// Tokens are split at blanks, so a file writes '_' for the space symbol. The token must not be
// empty, which Tokens ensures.
char16_t SymbolOf(const std::u16string& token) { return token[0] == '_' ? u' ' : token[0]; }

// The tokens of a line: runs of units above 32.
std::vector<std::u16string> Tokens(const char16_t* line, int32_t length) {
  std::vector<std::u16string> tokens;
  int32_t i = 0;
  while (i < length) {
    while (i < length && line[i] <= 32) ++i;
    const int32_t start = i;
    while (i < length && line[i] > 32) ++i;
    if (i > start) tokens.emplace_back(line + start, line + i);
  }
  return tokens;
}

bool StoreSampaName(PhoneticElement* element, const std::u16string& token) {
  const std::string name = MacRoman(token);
  if (name.size() > kMaxSampaName) {
    ReportError("SAMPA name %s longer than %zu characters in the phonetic table", name.c_str(), kMaxSampaName);
    return false;
  }
  std::memcpy(element->sampaName, name.c_str(), name.size() + 1);
  return true;
}

// The tokens after the first ones: the example word, fragment names, a
// comment. False when the element must be dropped.
bool ReadElementTail(PhoneticElement* element, const std::vector<std::u16string>& tokens, size_t first) {
  int slot = 0;
  for (size_t t = first; t < tokens.size(); ++t) {
    const std::u16string& token = tokens[t];
    if (token[0] == '#') break;
    if (token[0] == '[') {
      // The size still counts the '['. A word that is too long ends the reading of the line, but
      // the element is kept with the fragments found before it.
      if (token.size() >= static_cast<size_t>(kExampleWordUnits)) {
        ReportError("Sample word too long in .p2f");
        break;
      }
      std::u16string word = token.substr(1);
      if (!word.empty() && word.back() == ']') word.pop_back();
      std::copy(word.begin(), word.end(), element->exampleWord);
      element->exampleWord[word.size()] = 0;
      continue;
    }
    // A seventeenth fragment drops the whole element, not just the surplus name.
    if (slot == kElementFragmentSlots) {
      ReportError("More than %d fragments for the phonetic element %s", kElementFragmentSlots, element->sampaName);
      return false;
    }
    const std::string name = MacRoman(token);
    // Longer names are cut to nine characters; the element starts zeroed, so a zero always follows
    // the name.
    std::memcpy(element->fragmentNames[slot++], name.c_str(), std::min(name.size(), kMaxFragmentName));
  }
  return true;
}

bool ReadTableFile(const char* filePath, SingLanguage* language, bool p2f) {
  FILE* file = OpenFileUtf8(filePath, "rb");
  // The old table is cleared only in ReadElementTable, so a file that can't be opened leaves it as
  // it was.
  if (file == nullptr) {
    ReportError("File lut phoneme->fragment '%s' not found", filePath);
    return false;
  }
  ReadElementTable(file, language, p2f);
  std::fclose(file);
  return true;
}

}  // namespace

void LoadLanguageSampa(const char* filePath, SingLanguage* language) {
  if (HasExtension(FileNameOf(filePath), "p2f")) {
    ReadP2fFile(filePath, language);
  } else {
    ReadPhonemeFragmentLut(filePath, language);
  }
}

bool ReadP2fFile(const char* filePath, SingLanguage* language) { return ReadTableFile(filePath, language, true); }

bool ReadPhonemeFragmentLut(const char* filePath, SingLanguage* language) {
  return ReadTableFile(filePath, language, false);
}

// Replaces the whole table. The file stays open; closing it is up to the caller.
void ReadElementTable(FILE* file, SingLanguage* language, bool p2f) {
  std::vector<PhoneticElement>& table = language->phoneticElements;
  table.clear();
  const std::u16string text = ReadPhoneticText(file);
  const int32_t end = static_cast<int32_t>(text.size());
  char16_t nextNumber = kFirstNumberedSymbol;
  char16_t line[kMaxPhonemeWord + 1];
  int32_t length = 0;
  int32_t at = 0;
  while (at < end) {
    at = ReadTextLine(text.data(), at, end, line, &length);
    if (length == 0 || line[0] == '#') continue;
    const std::vector<std::u16string> tokens = Tokens(line, length);
    if (tokens.empty()) continue;
    PhoneticElement element{};
    size_t first = 1;
    if (p2f) {
      // The columns of this form are symbol, half symbol and SAMPA name, then the tail. A line may
      // stop after any of them, and the fields it doesn't reach stay zero.
      if (tokens[0].size() > 1) {
        ReportError("Character Syphomy too long in .p2f");
        continue;
      }
      element.symbol = SymbolOf(tokens[0]);
      if (tokens.size() > 1) {
        if (tokens[1].size() > 1) {
          ReportError("Character half-Syphomy too long in .p2f");
          // The element is kept with its symbol alone; the rest of the line is not read.
          table.push_back(element);
          continue;
        }
        element.halfSymbol = SymbolOf(tokens[1]);
      }
      if (tokens.size() > 2 && !StoreSampaName(&element, tokens[2])) continue;
      first = 3;
    } else {
      if (!StoreSampaName(&element, tokens[0])) continue;
      // A name of one unit is its own symbol, a longer one gets the next number from 128: "a",
      // "aI", "OI" become 'a', 128, 129. The numbers follow the order of the lines, and a line
      // dropped later in its tail has still used one up.
      if (tokens[0].size() == 1) {
        element.symbol = tokens[0][0];
        element.halfSymbol = tokens[0][0];
      } else {
        element.symbol = nextNumber++;
        element.halfSymbol = tokens[0][0];
      }
    }
    if (!ReadElementTail(&element, tokens, first)) continue;
    if (element.symbol != 0) table.push_back(element);
  }
  // Longest names first, because MatchElementBySampa takes the first name that fits: with "a"
  // ahead of "aI", the longer one would never be found. Names of equal length keep the order of
  // the file.
  std::stable_sort(table.begin(), table.end(), [](const PhoneticElement& a, const PhoneticElement& b) {
    return std::strlen(a.sampaName) > std::strlen(b.sampaName);
  });
}

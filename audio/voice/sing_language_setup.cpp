// Loading the language folders: the set-up file of each, its keys, its
// pre-process rules and solo letters, then the sorted table and its index.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "audio/voice/sing_languages.h"
#include "toolbox/core/files.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"
#include "toolbox/core/program_folders.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/graphics/unicode_text.h"

namespace {

// The order gives the index into names, credits and comments; the dictionary header reader counts
// on FR at 0 and EN at 1.
constexpr const char* kInterfaceSuffixes[kSingInterfaceLanguages] = {"FR", "EN", "IT", "DE", "SP", "JP", "PT", "NL"};
constexpr size_t kMaxSetupLine = 2047;

// Copies value into a field of `size` bytes; a longer value is cut between
// characters and logged.
void CopyField(const SingLanguage& language, const char* key, char* field, size_t size, const char* value) {
  const size_t length = std::strlen(value);
  size_t kept = length;
  if (length >= size) {
    kept = Utf8PrefixLength(value, length, size - 1);
    LogLine("Language %s: value of %s cut to %zu bytes", language.code, key, kept);
  }
  std::memcpy(field, value, kept);
  field[kept] = 0;
}

std::string Joined(const std::string& folder, const char* name) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + name;
}

// The whole file as UTF-8, any encoding the text reader knows; empty when
// it cannot be read.
std::string ReadTextAsUtf8(const std::string& path) {
  FILE* file = OpenFileUtf8(path.c_str(), "rb");
  if (file == nullptr) return {};
  std::string result = ReadLanguageText(file);
  std::fclose(file);
  return result;
}

}  // namespace

std::string ReadLanguageText(FILE* file) {
  int32_t length = 0;
  Ptr text = ReadTextFileUnicode(file, kTextUtf8, &length);
  if (text == nullptr) return {};
  std::string result(text, static_cast<size_t>(std::max<int32_t>(length, 0)));
  DisposeTempPtr(text);
  // Cut at the first zero, because later steps hand pieces of the text on as C strings.
  const size_t end = result.find('\0');
  if (end != std::string::npos) result.resize(end);
  return result;
}

namespace {

// Each control character from 1 to 13 but the tab ends a line, so CR, LF and CR LF all work.
bool IsLineBreak(uint8_t c) { return c >= 1 && c <= 13 && c != '\t'; }

// Takes pairs such as ab/c de/f: the slash ends the source, a space ends the replacement. The
// first empty source marks the end of the table, so the rules of a further PREPROCESS line follow
// the earlier ones.
void AddPreprocessRules(SingLanguage* language, const char* value) {
  const char* at = value;
  while (*at != 0) {
    int slot = 0;
    while (slot < kMaxPreprocessRules && language->rules[slot].source[0] != 0) ++slot;
    if (slot == kMaxPreprocessRules) {
      LogLine("Language %s: more than %d pre-process rules, the rest ignored", language->code, kMaxPreprocessRules);
      return;
    }
    PreprocessRule& rule = language->rules[slot];
    int n = 0;
    while (*at != 0 && *at != '/' && n < 9) rule.source[n++] = *at++;
    rule.source[n] = 0;
    if (*at != 0) ++at;
    n = 0;
    while (*at != 0 && *at != ' ' && n < 9) rule.replacement[n++] = *at++;
    rule.replacement[n] = 0;
    if (*at != 0) ++at;
    if (rule.source[0] == 0) continue;  // an empty source would end the table
    // Only a language that still has no letters gets this default set, so it matters whether
    // PREPROCESS stands before or after a DICT whose header has $CHARSET. It comes ahead of the
    // replacement letters, which would otherwise make the list look filled.
    if (language->letters[0] == 0) {
      for (char16_t c = 'A'; c <= 'Z'; ++c) AddLanguageLetter(language, c);
      for (char16_t c = 'a'; c <= 'z'; ++c) AddLanguageLetter(language, c);
      for (char16_t c = 1; c <= 0x3FFF; ++c) {
        if (IsVowelLetter(c)) AddLanguageLetter(language, c);
      }
      AddLanguageLetter(language, 223);
    }
    int32_t units = 0;
    char16_t* replacement = Utf8ToUtf16(rule.replacement, 0, static_cast<int32_t>(std::strlen(rule.replacement)), &units);
    for (int32_t i = 0; i < units; ++i) AddLanguageLetter(language, replacement[i]);
    if (replacement != nullptr) DisposeTempPtr(reinterpret_cast<Ptr>(replacement));
  }
}

void AddSoloLetter(SingLanguage* language, const char* key, const char* value) {
  int32_t units = 0;
  char16_t* letter = Utf8ToUtf16(key, 0, static_cast<int32_t>(std::strlen(key)), &units);
  if (letter == nullptr) return;
  // A longer key is reported but still stored, under its first unit.
  if (units > 1) ReportErrorAlert("Language %s: wrong solo letter %s", language->code, key);
  SoloLetter solo{};
  solo.letter = letter[0];
  DisposeTempPtr(reinterpret_cast<Ptr>(letter));
  CopyField(*language, key, solo.text, sizeof solo.text, value);
  language->soloLetters.push_back(solo);
}

// The whole rest of the key has to be a known suffix: NAME_EN is taken, while NAME_ENG is not and
// passes on to the tests of ApplySetupKey.
bool TextKey(SingLanguage* language, const char* key, const char* value) {
  for (int i = 0; i < kSingInterfaceLanguages; ++i) {
    const char* suffix = kInterfaceSuffixes[i];
    if (std::strncmp(key, "NAME_", 5) == 0 && std::strcmp(key + 5, suffix) == 0) {
      CopyField(*language, key, language->names[i], sizeof language->names[i], value);
      return true;
    }
    if (std::strncmp(key, "CREDIT_", 7) == 0 && std::strcmp(key + 7, suffix) == 0) {
      CopyField(*language, key, language->credits[i], sizeof language->credits[i], value);
      return true;
    }
    if (std::strncmp(key, "COMMENT_", 8) == 0 && std::strcmp(key + 8, suffix) == 0) {
      CopyField(*language, key, language->comments[i], sizeof language->comments[i], value);
      return true;
    }
  }
  return false;
}

// DICT and SAMPA read their files at once, while REALSINGER and FRAGMENTS only note a name that
// LoadSingLanguageFrom uses once all lines are done. A key that fits no test is taken for a solo
// letter, so a new key needs its test above the last branch.
void ApplySetupKey(SingLanguage* language, const std::string& folder, const char* key, const char* value) {
  if (TextKey(language, key, value)) return;
  if (std::strcmp(key, "PREPROCESSING") == 0) {
    CopyField(*language, key, language->preprocessing, sizeof language->preprocessing, value);
  } else if (std::strcmp(key, "PREPROCESS") == 0) {
    AddPreprocessRules(language, value);
  } else if (std::strcmp(key, "DICT") == 0) {
    CopyField(*language, key, language->dictionaryFile, sizeof language->dictionaryFile, value);
    LoadLanguageDictionary(Joined(folder, value).c_str(), language);
  } else if (std::strcmp(key, "SAMPA") == 0) {
    CopyField(*language, key, language->sampaFile, sizeof language->sampaFile, value);
    LoadLanguageSampa(Joined(folder, value).c_str(), language);
  } else if (std::strcmp(key, "REALSINGER") == 0) {
    CopyField(*language, key, language->realSingerFile, sizeof language->realSingerFile, value);
  } else if (std::strcmp(key, "FRAGMENTS") == 0) {
    CopyField(*language, key, language->fragmentsFile, sizeof language->fragmentsFile, value);
  } else if (std::strcmp(key, "FLAG") == 0) {
    FILE* file = OpenFileUtf8(Joined(folder, value).c_str(), "rb");
    // A second FLAG line replaces the first, and a file that cannot be opened leaves the flag
    // empty.
    language->flagFile.clear();
    if (file != nullptr) {
      uint8_t buffer[4096];
      size_t got = 0;
      while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) language->flagFile.insert(language->flagFile.end(), buffer, buffer + got);
      std::fclose(file);
    }
  } else if (std::strcmp(key, "TAG") == 0) {
    CopyField(*language, key, language->tag, sizeof language->tag, value);
  } else if (std::strcmp(key, "CASE") == 0) {
    language->caseFlag = strcasecmp(value, "YES") == 0 ? 1 : 0;
  } else if (std::strcmp(key, "POSTPROCESSING") == 0) {
    CopyField(*language, key, language->postprocessing, sizeof language->postprocessing, value);
  } else if (std::strncmp(key, "EXCEPTION", 9) == 0) {
    // Skips EXCEPTION and one character after it: EXCEPTION_ab gives ab, and a key of 9 or 10
    // characters gives an empty name.
    const char* name = std::strlen(key) > 10 ? key + 10 : "";
    LoadExceptionList(language, name, Joined(folder, value).c_str());
  } else {
    AddSoloLetter(language, key, value);
  }
}

void ReadSetupText(SingLanguage* language, const std::string& folder, const std::string& text) {
  size_t at = 0;
  std::string line;
  while (at < text.size()) {
    bool cut = false;
    at = ReadSetupLine(text, at, &line, &cut);
    // A cut line is still used here, whereas ReadDictionarySource refuses one.
    if (cut) LogLine("Language %s: set-up line cut to %zu bytes", language->code, kMaxSetupLine);
    if (line.empty() || line[0] == '#') continue;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    // The key runs to the first = and is not trimmed, so a space before the sign becomes part of
    // it; the value may hold further = signs.
    const std::string key = line.substr(0, equals);
    ApplySetupKey(language, folder, key.c_str(), line.c_str() + equals + 1);
  }
  // Compiled once the whole file is read, so that the element table is
  // there whatever the order of the lines.
  if (!language->dictionarySource.empty()) CompileDictionarySource(language);
}

// Files table positions under the first byte of the code, abc-d going to list 97. Positions go
// stale when the table is sorted or changed, so this has to run after each such step.
void BuildIndex() {
  for (std::vector<int16_t>& bucket : SingLanguageIndex) bucket.clear();
  for (size_t i = 0; i < SingLanguageTable.size(); ++i) {
    SingLanguageIndex[static_cast<uint8_t>(SingLanguageTable[i].code[0])].push_back(static_cast<int16_t>(i));
  }
}

}  // namespace

// Skips the breaks in front of the line and returns the place of the break after it, which the
// next call skips. Blank lines thus do not come out, save for one empty line when only breaks are
// left. A line over 2047 bytes sets cut, and its rest is passed over, not returned as a new line.
size_t ReadSetupLine(const std::string& text, size_t at, std::string* line, bool* cut) {
  const size_t size = text.size();
  while (at < size && IsLineBreak(static_cast<uint8_t>(text[at]))) ++at;
  const size_t start = at;
  while (at < size && !IsLineBreak(static_cast<uint8_t>(text[at]))) ++at;
  line->assign(text, start, std::min(at - start, kMaxSetupLine));
  *cut = line->size() < at - start;
  return at;
}

// For code abc-d the set-up file is abc-d/abc-d-setup.txt under the folder; a missing or empty one
// gives false. A number already loaded or a full table is reported as well. These tests come
// before the table grows, so a refused language leaves no half-filled entry.
bool LoadSingLanguageFrom(const char* folderPath, const char* code) {
  if (std::strlen(code) != 5) return false;
  const int16_t number = SingLanguageCodeNumber(code);
  const std::string folder = Joined(folderPath, code);
  const std::string setupName = std::string(code) + "-setup.txt";
  const std::string text = ReadTextAsUtf8(Joined(folder, setupName.c_str()));
  if (text.empty()) return false;
  if (FindSingLanguage(number) >= 0) {
    ReportErrorAlert("Language %s: number %d already loaded, language ignored", code, number);
    return false;
  }
  if (SingLanguageTable.size() >= static_cast<size_t>(kMaxSingLanguages)) {
    ReportErrorAlert("Language %s: more than %d languages, language ignored", code, kMaxSingLanguages);
    return false;
  }
  SingLanguageTable.emplace_back();
  // Refers into the table's own storage, so nothing called from here on may add a language while
  // it is in use.
  SingLanguage& language = SingLanguageTable.back();
  // The dictionary header reader appends to credits and comments, so they have to be empty strings
  // before the set-up is read.
  std::memset(language.names, 0, sizeof language.names);
  std::memset(language.credits, 0, sizeof language.credits);
  std::memset(language.comments, 0, sizeof language.comments);
  std::memcpy(language.code, code, 6);
  language.number = number;
  ReadSetupText(&language, folder, text);
  if (language.realSingerFile[0]) LoadFragmentConfig(Joined(folder, language.realSingerFile).c_str(), &language);
  if (language.fragmentsFile[0]) LoadFragmentList(Joined(folder, language.fragmentsFile).c_str(), &language);
  BuildIndex();
  return true;
}

bool LoadSingLanguage(const char* code) {
  char path[kFolderPathSize] = {0};
  int32_t folderID = 0;
  GetCurrentFolderPathAndID(path, &folderID);
  return LoadSingLanguageFrom(path, code);
}

// Drops every language loaded before, so positions and pointers into the table held elsewhere are
// no longer valid. A folder counts when its name has five characters with a dash as the fourth.
// The result is the number of languages in the table, not of folders found.
int LoadSingLanguagesIn(const char* folderPath) {
  FreeSingLanguages();
  std::string pattern = folderPath;
  if (!pattern.empty() && pattern.back() != '/') pattern += '/';
  pattern += "*.*";
  std::vector<std::string> codes;
  FolderIterator it;
  if (OpenFolderIterator(pattern.c_str(), kEntryFolder, &it)) {
    do {
      if ((it.attributes & kEntryFolder) != 0 && std::strlen(it.name) == 5 && it.name[3] == '-') codes.emplace_back(it.name);
    } while (NextFolderEntry(&it));
    CloseFolderIterator(&it);
  }
  // Listing order differs between systems: a steady order makes the report
  // of a number loaded twice name the same folder every time.
  std::sort(codes.begin(), codes.end());
  for (const std::string& code : codes) LoadSingLanguageFrom(folderPath, code.c_str());
  std::stable_sort(SingLanguageTable.begin(), SingLanguageTable.end(),
                   [](const SingLanguage& a, const SingLanguage& b) { return a.number < b.number; });
  // LoadSingLanguageFrom indexed the unsorted order, so the positions must be made again.
  BuildIndex();
  return static_cast<int>(SingLanguageTable.size());
}

void LoadSingLanguages() {
  char path[kFolderPathSize] = {0};
  // The current folder serves only when no languages folder is set or its path cannot be had.
  if (gProgramFolders.languages != 0 && GetFolderPath(gProgramFolders.languages, path) != nullptr) {
    LoadSingLanguagesIn(path);
    return;
  }
  int32_t folderID = 0;
  GetCurrentFolderPathAndID(path, &folderID);
  LoadSingLanguagesIn(path);
}

// The letter-rule groups keep their inner arrays behind raw memory, which clearing the vector
// would not free, so each language is emptied first. The index lists hold positions in the table
// and must not outlive its contents.
void FreeSingLanguages() {
  for (SingLanguage& language : SingLanguageTable) {
    FreeExceptionLists(&language);
    FreeLetterRuleGroups(&language);
    FreeLanguageFragments(&language);
  }
  SingLanguageTable.clear();
  for (std::vector<int16_t>& bucket : SingLanguageIndex) bucket.clear();
}

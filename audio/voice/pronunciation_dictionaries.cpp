// A language's pronunciation dictionary: a compiled file of letter-rule
// groups read as it stands, or a source whose header fills texts and
// options of the language and whose entries wait to be compiled.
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
#include "toolbox/graphics/unicode_text.h"

namespace {

constexpr uint16_t kGroupArrayStep = 25000;
constexpr long kDefaultEntryStep = 64;
constexpr long kDefaultPatternStep = 256;
constexpr size_t kMaxSourceField = 1024;

// The hint comes from the dictionary text, so it is held to 16 bits: 70000 gives 65535, while 0 or
// -3 gives the fallback.
uint16_t GrowthStep(long hint, long fallback) {
  if (hint <= 0) return static_cast<uint16_t>(fallback);
  return static_cast<uint16_t>(hint > 65535 ? 65535 : hint);
}

bool IsBlank(char16_t unit) { return unit <= 32; }

// Copies the units of line from *at up to the next blank into field (at
// most `room` units and a zero); returns how many the text had.
int32_t TakeWord(const char16_t* line, int32_t* at, char16_t* field, int32_t room) {
  while (line[*at] != 0 && IsBlank(line[*at])) ++*at;
  // The count goes on past room while the copy stops, so a caller detects an overlong word by
  // comparing the result with room. The field needs room + 1 units for the zero.
  int32_t length = 0;
  while (line[*at] != 0 && !IsBlank(line[*at])) {
    if (length < room) field[length] = line[*at];
    ++length;
    ++*at;
  }
  field[length < room ? length : room] = 0;
  return length;
}

// One byte per unit, so that an index means the same place in the bytes and in the line; the #T
// and #L parsing relies on this.
std::string MacRomanLine(const char16_t* line, int32_t length) {
  std::string bytes;
  for (int32_t i = 0; i < length; ++i) bytes += static_cast<char>(Utf16ToMacRomanChar(line[i]));
  return bytes;
}

// Appends value to a text field of `size` bytes, cut between characters.
void AppendField(const SingLanguage& language, const char* key, char* field, size_t size, const char* value) {
  // The field must already hold a zero-terminated text, as the new bytes start at its end. One
  // byte of size is kept back for the zero: with size 10 and 6 bytes used, at most 3 more fit.
  const size_t used = std::strlen(field);
  const size_t length = std::strlen(value);
  const size_t kept = Utf8PrefixLength(value, length, size - 1 - used);
  if (kept < length) LogLine("Language %s: value of %s cut to %zu bytes", language.code, key, kept);
  std::memcpy(field + used, value, kept);
  field[used + kept] = 0;
}

// False for a key that is no header key.
bool ApplyHeaderKey(SingLanguage* language, const std::string& key, const std::string& value) {
  // These positions are the ones FR and EN have in the interface suffix table of the set-up
  // reader, which fills the same fields.
  constexpr int kFrench = 0;
  constexpr int kEnglish = 1;
  const char* k = key.c_str();
  if (key == "$ENTITLE" || key == "$FRTITLE") {
    char* field = language->names[key == "$ENTITLE" ? kEnglish : kFrench];
    // Emptied first, so a later title replaces an earlier one, whereas author and comment lines
    // add up with nothing put between them.
    field[0] = 0;
    AppendField(*language, k, field, sizeof language->names[0], value.c_str());
  } else if (key == "$ENAUTHOR" || key == "$FRAUTHOR") {
    AppendField(*language, k, language->credits[key == "$ENAUTHOR" ? kEnglish : kFrench], sizeof language->credits[0],
                value.c_str());
  } else if (key == "$ENCOMMENT" || key == "$FRCOMMENT") {
    AppendField(*language, k, language->comments[key == "$ENCOMMENT" ? kEnglish : kFrench],
                sizeof language->comments[0], value.c_str());
  } else if (key == "$CHARSET") {
    int32_t units = 0;
    char16_t* letters = Utf8ToUtf16(value.c_str(), 0, static_cast<int32_t>(value.size()), &units);
    for (int32_t i = 0; i < units; ++i) AddLanguageLetter(language, letters[i]);
    if (letters != nullptr) DisposeTempPtr(reinterpret_cast<Ptr>(letters));
  } else if (key == "$SAMPA") {
    language->dictionaryInSampa = 1;
  } else if (key == "$PROCESSUNBREAKABLESPACE") {
    language->dictionaryFlags |= 1;
  } else {
    return false;
  }
  return true;
}

}  // namespace

// Doubles the array once its capacity has passed one step: at a capacity of 128 with step 64,
// index 255 is asked for first. The count is put back after that, so the element returned is the
// one just after the last. Null when the element cannot be had.
void* AppendDarrayElement(Darray* array) {
  // A small step would make a long array grow one copy at a time.
  if (array->count == array->capacity && array->capacity > array->step && array->capacity < UINT32_MAX / 2) {
    const uint32_t count = array->count;
    if (Darray_find(array, array->capacity * 2 - 1) == nullptr) return nullptr;
    array->count = count;
  }
  return Darray_find(array, array->count);
}

const char* FileNameOf(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

std::u16string ReadPhoneticText(FILE* file) {
  int32_t units = 0;
  Ptr text = ReadTextFileUnicode(file, kTextUtf16, &units);
  if (text == nullptr) return {};
  std::u16string result(reinterpret_cast<const char16_t*>(text), static_cast<size_t>(units > 0 ? units : 0));
  DisposeTempPtr(text);
  return result;
}

void LoadLanguageDictionary(const char* filePath, SingLanguage* language) {
  if (HasExtension(FileNameOf(filePath), "dic")) {
    LitDico(filePath, language);
  } else {
    ReadDictionaryHeader(filePath, language);
  }
}

bool LitDico(const char* filePath, SingLanguage* language) {
  FILE* file = OpenFileUtf8(filePath, "rb");
  if (file == nullptr) {
    LogLine("Language %s: dictionary %s not found", language->code, filePath);
    return false;
  }
  const bool read = ReadCompiledDictionary(file, language);
  std::fclose(file);
  return read;
}

// Works line by line with two cursors: #T opens a group, #L opens a letter in that group, and a
// line without # adds a pattern to that letter. Other # lines are passed over. The old groups go
// first, so on failure the language keeps what was read up to then, not its former rules.
bool ReadCompiledDictionary(FILE* file, SingLanguage* language) {
  FreeLetterRuleGroups(language);
  const std::u16string text = ReadPhoneticText(file);
  const int32_t end = static_cast<int32_t>(text.size());
  LetterRuleGroup* group = nullptr;
  LetterRuleEntry* entry = nullptr;
  bool accepted = true;
  char16_t line[kMaxPhonemeWord + 1];
  int32_t length = 0;
  int32_t at = 0;
  while (at < end) {
    at = ReadTextLine(text.data(), at, end, line, &length);
    if (length == 0) continue;
    const std::string bytes = MacRomanLine(line, length);
    // For #T 3 100 the scan starts after the T, giving width 3 and an entry step of 100.
    if (bytes[0] == '#' && length >= 2 && bytes[1] == 'T') {
      // Read wide: a number past 16 bits is no undefined conversion.
      long width = 0;
      long hint = 0;
      std::sscanf(bytes.c_str() + 2, "%ld %ld", &width, &hint);
      group = static_cast<LetterRuleGroup*>(AppendDarrayElement(&language->letterRuleGroups));
      if (group == nullptr) return false;
      group->width = static_cast<int16_t>(width);
      group->entries.elementSize = sizeof(LetterRuleEntry);
      group->entries.step = GrowthStep(hint, kDefaultEntryStep);
      // Without this, a pattern line before the group's first #L would join a letter of the group
      // before.
      entry = nullptr;
    } else if (bytes[0] == '#' && length >= 2 && bytes[1] == 'L') {
      if (group == nullptr) {
        ReportError("Language %s: letter line before any group in the dictionary", language->code);
        return false;
      }
      long hint = 0;
      // Index 2 is the letter itself, so the number is looked for from index 3: #La 200 gives
      // letter a and a pattern step of 200.
      if (length > 3) std::sscanf(bytes.c_str() + 3, "%ld", &hint);
      // Pointers into the group's array move when it grows: take it anew.
      entry = static_cast<LetterRuleEntry*>(AppendDarrayElement(&group->entries));
      if (entry == nullptr) return false;
      // Taken from the wide line, as the Mac Roman bytes cannot hold every letter.
      entry->letter = length > 2 ? line[2] : 0;
      entry->patterns.elementSize = sizeof(LetterPattern);
      entry->patterns.step = GrowthStep(hint, kDefaultPatternStep);
    } else if (bytes[0] != '#') {
      if (entry == nullptr) {
        ReportError("Language %s: pattern line before any letter in the dictionary", language->code);
        return false;
      }
      LetterPattern pattern{};
      int32_t word = 0;
      const int32_t patternLength = TakeWord(line, &word, pattern.pattern, kLetterPatternUnits);
      const int32_t replacementLength = TakeWord(line, &word, pattern.replacement, kLetterReplacementUnits);
      if (patternLength > kLetterPatternUnits) {
        ReportError("Language %s: dictionary pattern %s longer than %d units refused", language->code,
                    bytes.c_str(), kLetterPatternUnits);
        // An overlong pattern is dropped and makes the result false, but reading goes on; an
        // overlong replacement is kept in its cut form and leaves the result alone.
        accepted = false;
        continue;
      }
      if (replacementLength > kLetterReplacementUnits) {
        ReportError("LitDico: debordement de phonetique");
        LogLine("Language %s: replacement of %s cut to %d units", language->code, bytes.c_str(),
                kLetterReplacementUnits);
      }
      LetterPattern* stored = static_cast<LetterPattern*>(AppendDarrayElement(&entry->patterns));
      if (stored == nullptr) return false;
      *stored = pattern;
    }
  }
  return accepted;
}

bool ReadDictionaryHeader(const char* filePath, SingLanguage* language) {
  FILE* file = OpenFileUtf8(filePath, "rb");
  if (file == nullptr) {
    LogLine("Language %s: dictionary %s not found", language->code, filePath);
    return true;
  }
  ReadDictionarySource(file, language);
  std::fclose(file);
  return true;
}

// Header keys take effect wherever they stand, even in the data part; other keys are kept only
// between $DATASTART and $DATAEND. Their pairs are appended to dictionarySource, which
// ReadSetupText has compiled once the set-up file is read.
void ReadDictionarySource(FILE* file, SingLanguage* language) {
  const std::string text = ReadLanguageText(file);
  bool inData = false;
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    bool cut = false;
    at = ReadSetupLine(text, at, &line, &cut);
    if (line.empty() || line[0] == '#') continue;
    if (cut) {
      ReportError("Language %s: dictionary line longer than 2047 bytes refused: %.40s", language->code, line.c_str());
      continue;
    }
    size_t i = 0;
    while (i < line.size() && static_cast<uint8_t>(line[i]) < '!') ++i;
    const size_t keyStart = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '=') ++i;
    const std::string key = line.substr(keyStart, i - keyStart);
    while (i < line.size() && (line[i] == ' ' || line[i] == '=')) ++i;
    // The value runs to the first control character and may hold spaces: from chat = S a come key
    // chat and value S a.
    const size_t valueStart = i;
    while (i < line.size() && static_cast<uint8_t>(line[i]) >= 32) ++i;
    const std::string value = line.substr(valueStart, i - valueStart);
    if (key.size() > kMaxSourceField || value.size() > kMaxSourceField) {
      ReportError("Language %s: dictionary key or value longer than %zu bytes refused: %.40s", language->code,
                  kMaxSourceField, key.c_str());
      continue;
    }
    if (key == "$DATASTART") {
      inData = true;
    } else if (key == "$DATAEND") {
      inData = false;
    } else if (!ApplyHeaderKey(language, key, value) && inData && !key.empty()) {
      std::vector<char>& pairs = language->dictionarySource;
      // Key and value are each stored with their zero, which alone marks where they end.
      // ReadLanguageText cuts its text at the first zero, so neither can hold one inside.
      pairs.insert(pairs.end(), key.c_str(), key.c_str() + key.size() + 1);
      pairs.insert(pairs.end(), value.c_str(), value.c_str() + value.size() + 1);
    }
  }
}

// Goes from the patterns up to the groups, since each level is reachable only through the one
// above it. The element size and step are then set anew; ReadCompiledDictionary does not set them
// itself, so this call must stay ahead of its loop.
void FreeLetterRuleGroups(SingLanguage* language) {
  Darray& groups = language->letterRuleGroups;
  for (uint32_t g = 0; g < groups.count; ++g) {
    LetterRuleGroup* group = reinterpret_cast<LetterRuleGroup*>(groups.data) + g;
    for (uint32_t e = 0; e < group->entries.count; ++e) {
      FreeDarray(&(reinterpret_cast<LetterRuleEntry*>(group->entries.data) + e)->patterns);
    }
    FreeDarray(&group->entries);
  }
  FreeDarray(&groups);
  groups.elementSize = sizeof(LetterRuleGroup);
  groups.step = kGroupArrayStep;
}

#include "pdfcapture/fonts/text_font_database.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "pdfcapture/device/capture_services.h"
#include "toolbox/core/files.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"
#include "toolbox/core/text_md5.h"

namespace {

constexpr char kModule[] = "textfontdatabase";
constexpr char kSystemFileName[] = "DataBaseTextFontsSystem.txt";
constexpr char kUserFileName[] = "DataBaseTextFontsUser.txt";
// The longest line taken: two 64-bit numbers in hexadecimal and a blank
// are 33 characters, the rest is room for trailing blanks.
constexpr size_t kMaxLineLength = 80;
// Sixteen hexadecimal digits fill an unsigned long; more would overflow.
constexpr size_t kMaxHexDigits = 16;

TextFontTable gSystemTable;
TextFontTable gUserTable;
bool gLoaded = false;
bool gUserChanged = false;

// The folder of a CaptureFolder made current (the current one when the
// folder is unknown), the caller's folder kept in the save slot.

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A hexadecimal number of at most 16 digits at *at, followed by a blank or
// the end of the text; *at moves past it.
bool ParseHex(const char** at, unsigned long* value) {
  const char* p = *at;
  unsigned long v = 0;
  size_t digits = 0;
  for (int d; (d = HexValue(*p)) >= 0; ++p) {
    if (++digits > kMaxHexDigits) return false;
    v = v << 4 | static_cast<unsigned long>(d);
  }
  if (digits == 0 || (*p && !IsBlank(*p))) return false;
  *value = v;
  *at = p;
  return true;
}

enum class LineKind { kEntry, kEmpty, kZeroKey, kBad };

// One line: key and character, the rest of the line ignored.
LineKind ParseEntryLine(const char* line, TextFontEntry* entry) {
  const char* p = line;
  while (*p && IsBlank(*p)) ++p;
  if (!*p) return LineKind::kEmpty;
  unsigned long key = 0, character = 0;
  if (!ParseHex(&p, &key)) return LineKind::kBad;
  while (*p && IsBlank(*p)) ++p;
  if (!ParseHex(&p, &character)) return LineKind::kBad;
  if (key == 0) return LineKind::kZeroKey;
  if (key > 0xFFFFFFFFul) return LineKind::kBad;
  entry->key = static_cast<uint32_t>(key);
  entry->character = static_cast<uint16_t>(character & 0xFFFF);
  return LineKind::kEntry;
}

// The next line without its line feed into a buffer of kMaxLineLength + 1
// bytes; *overlong when it did not fit (the rest is skipped) or held a
// zero byte. False at the end of the file.
bool NextLine(FILE* file, char* line, bool* overlong) {
  size_t n = 0;
  *overlong = false;
  int c = std::fgetc(file);
  if (c == EOF) return false;
  for (; c != EOF && c != '\n'; c = std::fgetc(file)) {
    if (c == 0 || n >= kMaxLineLength) *overlong = true;
    else line[n++] = static_cast<char>(c);
  }
  line[n] = 0;
  return true;
}

bool WriteEntries(FILE* file, void* context) {
  for (const TextFontEntry& entry : *static_cast<const TextFontTable*>(context)) {
    if (std::fprintf(file, "%lx %lx\n", static_cast<unsigned long>(entry.key),
                     static_cast<unsigned long>(entry.character)) < 0)
      return false;
  }
  return true;
}

TextFontEntry* FindUserEntry(uint32_t key) {
  for (TextFontEntry& entry : gUserTable)
    if (entry.key == key) return &entry;
  return nullptr;
}

}  // namespace

uint32_t TextGlyphKey(Handle outline) {
  uint32_t key = 0;
  if (!outline) return key;
  const Size size = GetHandleSize(outline);
  if (size < 0 || static_cast<uint64_t>(size) > UINT32_MAX) return key;
  Md5Fold32(size > 0 ? *outline : "", static_cast<uint32_t>(size), &key);
  return key;
}

bool LookUpTextGlyph(Handle outline, GlyphInfo* info) {
  if (!outline || !info) return false;
  LoadTextFontDatabases();
  const uint32_t key = TextGlyphKey(outline);
  uint16_t character = 0;
  if (!FindTextFontEntry(key, gUserTable, &character) &&
      !FindTextFontEntry(key, gSystemTable, &character))
    return false;
  info->textChar = character;
  return true;
}

void LearnTextGlyph(Handle outline, uint16_t character) {
  if (!outline) return;
  LoadTextFontDatabases();
  const uint32_t key = TextGlyphKey(outline);
  if (TextFontEntry* entry = FindUserEntry(key)) {
    entry->character = character;
  } else {
    try {
      gUserTable.push_back(TextFontEntry{key, character});
    } catch (const std::bad_alloc&) {
      LogError(kModule, __LINE__, "LearnTextGlyph : out of memory");
      return;
    }
    ChargeBudget(sizeof(TextFontEntry));
  }
  gUserChanged = true;
}

bool SaveUserTextFontDatabase() {
  if (!gUserChanged) return true;
  char target[kMaxLayerPath + 1];
  bool resolved = false;
  {
    CaptureFolderScope folder(kCaptureOcrCorrectionFolder);
    resolved = folder.ok() && ResolveLayerPath(kUserFileName, target, sizeof target);
  }
  // The flag stays set on failure, so that a later save may still keep the
  // user's corrections.
  if (!resolved || !WriteTextFontDatabaseFile(target, gUserTable)) {
    LogError(kModule, __LINE__, "%s : can't be written", kUserFileName);
    return false;
  }
  gUserChanged = false;
  return true;
}

void LoadTextFontDatabases() {
  if (gLoaded) return;
  gLoaded = true;
  {
    CaptureFolderScope folder(kCaptureDataFolder);
    if (folder.ok()) gSystemTable = ReadTextFontDatabase(kSystemFileName);
  }
  {
    CaptureFolderScope folder(kCaptureOcrCorrectionFolder);
    if (folder.ok()) gUserTable = ReadTextFontDatabase(kUserFileName);
  }
}

TextFontTable ReadTextFontDatabase(const char* fileName) {
  TextFontTable table;
  FILE* file = fileName ? OpenFileUtf8(fileName, "rb") : nullptr;
  if (!file) return table;
  char line[kMaxLineLength + 1];
  long lineNumber = 0, skipped = 0, firstSkipped = 0;
  bool overlong = false;
  while (NextLine(file, line, &overlong)) {
    ++lineNumber;
    TextFontEntry entry{};
    const LineKind kind = overlong ? LineKind::kBad : ParseEntryLine(line, &entry);
    if (kind == LineKind::kEntry) {
      try {
        table.push_back(entry);
      } catch (const std::bad_alloc&) {
        LogError(kModule, __LINE__, "%s : out of memory", fileName);
        break;
      }
      ChargeBudget(sizeof(TextFontEntry));
    } else if (kind == LineKind::kBad && skipped++ == 0) {
      firstSkipped = lineNumber;
    }
  }
  std::fclose(file);
  if (skipped > 0)
    LogError(kModule, __LINE__, "%s : %ld line(s) ignored, the first is line %ld", fileName,
                    skipped, firstSkipped);
  return table;
}

bool WriteTextFontDatabaseFile(const char* path, const TextFontTable& table) {
  if (!path) return false;
  return ReplaceFileContents(path, WriteEntries, const_cast<TextFontTable*>(&table));
}

bool FindTextFontEntry(uint32_t key, const TextFontTable& table, uint16_t* character) {
  for (const TextFontEntry& entry : table) {
    if (entry.key == key) {
      if (character) *character = entry.character;
      return true;
    }
  }
  return false;
}

void ForgetTextFontDatabases() {
  TextFontTable().swap(gSystemTable);
  TextFontTable().swap(gUserTable);
  gLoaded = false;
  gUserChanged = false;
}

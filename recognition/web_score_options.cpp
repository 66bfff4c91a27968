/*
 * Keeps the web-score options as text files and as three global records. One key table drives both
 * directions: saving writes its keys in order between a start and an end mark, and loading looks
 * up each key found in a block and stores its value. Values pass through a settings stream that
 * WithCfgStream sets up, over a memory handle for reading and over an open file for writing.
 * Loading first resets the record to the defaults, so keys absent from a file keep them.
 */
#include "recognition/web_score_options.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "toolbox/core/files.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"
#include "toolbox/core/program_folders.h"
#include "toolbox/core/settings.h"

namespace {

// Both marks are part of the file format: the loader searches for the same words the writer puts
// out, so changing one makes existing files unreadable.
constexpr char kBlockStart[] = "Debut";
constexpr char kBlockEnd[] = "Fin";
// An option file is a few kilobytes: anything far larger is not one.
constexpr long kLargestOptionFile = 1L << 20;
// The longest line a writer makes: "commands" with its 1999 characters.
constexpr size_t kLongestOptionLine = 4096;

// The kind decides how a value is read and written. A new kind needs a case in both WriteOptionKey
// and ReadTlvWebOption; without the latter, its key would count as known while its value stayed
// unread.
enum class OptionKind { kSwitch, kShort, kQuality, kPictureSwitch, kPictureName, kCommands };

struct OptionKey {
  const char* key;
  OptionKind kind;
  // Null for the other kinds, so it may be followed only after the kind has been checked.
  uint8_t TlvWebOptions::*flag;  // kSwitch
  int picture;                   // kPictureSwitch, kPictureName
};

// The keys in the order they are written.
constexpr OptionKey kOptionKeys[] = {
    {"displayScore", OptionKind::kSwitch, &TlvWebOptions::displayScore, 0},
    {"embedAllViews", OptionKind::kSwitch, &TlvWebOptions::embedAllViews, 0},
    {"displayLyrics", OptionKind::kSwitch, &TlvWebOptions::displayLyrics, 0},
    {"exportMp3", OptionKind::kSwitch, &TlvWebOptions::exportMp3, 0},
    {"exportOgg", OptionKind::kSwitch, &TlvWebOptions::exportOgg, 0},
    {"exportWav", OptionKind::kSwitch, &TlvWebOptions::exportWav, 0},
    {"exportQuality", OptionKind::kQuality, nullptr, 0},
    {"embedOriginal", OptionKind::kSwitch, &TlvWebOptions::embedOriginal, 0},
    {"embedMXL", OptionKind::kSwitch, &TlvWebOptions::embedMXL, 0},
    {"embedXML", OptionKind::kSwitch, &TlvWebOptions::embedXML, 0},
    {"embedPDF", OptionKind::kSwitch, &TlvWebOptions::embedPDF, 0},
    {"embedMID", OptionKind::kSwitch, &TlvWebOptions::embedMID, 0},
    {"embedTLV", OptionKind::kSwitch, &TlvWebOptions::embedTLV, 0},
    {"seeKeyboard", OptionKind::kSwitch, &TlvWebOptions::seeKeyboard, 0},
    {"metronome", OptionKind::kSwitch, &TlvWebOptions::metronome, 0},
    {"compressData", OptionKind::kSwitch, &TlvWebOptions::compressData, 0},
    {"autoGroups", OptionKind::kShort, nullptr, 0},
    {"isPictBackground", OptionKind::kPictureSwitch, nullptr, kTlvWebPictBackground},
    {"pictBackgroundFileName", OptionKind::kPictureName, nullptr, kTlvWebPictBackground},
    {"isPictDesktop", OptionKind::kPictureSwitch, nullptr, kTlvWebPictDesktop},
    {"pictDesktopFileName", OptionKind::kPictureName, nullptr, kTlvWebPictDesktop},
    {"isPictLyrics", OptionKind::kPictureSwitch, nullptr, kTlvWebPictLyrics},
    {"pictLyricsFileName", OptionKind::kPictureName, nullptr, kTlvWebPictLyrics},
    {"commands", OptionKind::kCommands, nullptr, 0},
};

TlvWebOptions DefaultTlvWebOptions() {
  TlvWebOptions options;
  InitTlvWebOptions(&options);
  return options;
}

// A text cut to its field may end inside a UTF-8 sequence: the partial
// sequence is dropped so that the field holds whole characters.
void DropPartialCharacter(char* text) {
  // Steps back over the trailing continuation bytes (10xxxxxx) to the byte that leads them, then
  // compares the length that byte announces with the bytes present. For 61 E2 82, start goes from
  // 3 to 2, the lead is E2, three bytes are expected and two are there, so the text is cut to 61.
  size_t n = std::strlen(text);
  size_t start = n;
  while (start > 0 && (static_cast<uint8_t>(text[start - 1]) & 0xC0) == 0x80) --start;
  // Empty text, or nothing but continuation bytes: there is no lead byte to judge by.
  if (start == 0) return;
  const auto lead = static_cast<uint8_t>(text[start - 1]);
  size_t expected = 1;
  if ((lead & 0xE0) == 0xC0)
    expected = 2;
  else if ((lead & 0xF0) == 0xE0)
    expected = 3;
  else if ((lead & 0xF8) == 0xF0)
    expected = 4;
  if (lead >= 0xC0 && n - (start - 1) < expected) text[start - 1] = 0;
}

void ReadTextOption(char* field, int capacity) {
  ReadCfgString(field, capacity);
  // Only a completely filled field can have been cut, such as 511 bytes in a capacity of 512. Text
  // that fits exactly and ends in a whole character is left unchanged.
  if (static_cast<int>(std::strlen(field)) == capacity - 1) DropPartialCharacter(field);
}

// Adapter for ReadCfgBlock, with the options record as its context. It returns true for an unknown
// key as well, so such a key is not reported as a failure.
bool ReadOptionKey(const char* key, void* context) {
  ReadTlvWebOption(key, static_cast<TlvWebOptions*>(context));
  return true;
}

// An empty result means no path could be made, and both callers treat it as failure. A name with a
// '/' anywhere is used as given, so a relative one depends on the current directory.
std::string OptionFilePath(const char* name) {
  if (!name || !name[0]) return "";
  if (std::strchr(name, '/')) return name;
  char folder[kFolderPathSize];
  if (gProgramFolders.userSettings == 0 || !FolderPathFromID(gProgramFolders.userSettings, folder)) return "";
  std::string full = folder;
  if (!full.empty() && full.back() != '/') full += '/';
  return full + name;
}

// The file's text; none for what no writer of option files makes: a file
// larger than any, a control byte, or a line far longer than the longest
// value.
Handle ReadOptionText(FILE* file) {
  // The caller owns the returned handle and must dispose of it. The checks use the open file
  // itself, and only a regular file has a size that can be relied on for the allocation.
  struct stat info;
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kLargestOptionFile) return nullptr;
  Handle text = NewHandle(static_cast<Size>(info.st_size));
  if (!text) return nullptr;
  const auto size = static_cast<size_t>(info.st_size);
  bool ok = size == 0 || std::fread(*text, 1, size, file) == size;
  size_t line = 0;
  for (size_t i = 0; ok && i < size; ++i) {
    // Read as unsigned so that UTF-8 bytes from 0x80 up pass the test below; as negative chars
    // they would fail c >= 0x20.
    const auto c = static_cast<uint8_t>((*text)[i]);
    // Either line-end byte restarts the count, so CR LF works too. A line of 4096 bytes passes and
    // the 4097th byte rejects the file.
    line = c == '\n' || c == '\r' ? 0 : line + 1;
    ok = (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') && c != 0x7F && line <= kLongestOptionLine;
  }
  if (!ok) {
    DisposeHandle(text);
    return nullptr;
  }
  return text;
}

bool WriteOptionKey(const OptionKey& k, const TlvWebOptions* o) {
  switch (k.kind) {
    case OptionKind::kSwitch:
      return WriteCfgKeyBool(k.key, o->*k.flag);
    case OptionKind::kQuality:
      return WriteCfgKeyLong(k.key, o->exportQuality);
    case OptionKind::kShort:
      return WriteCfgKeyShort(k.key, o->autoGroups);
    case OptionKind::kPictureSwitch:
      return WriteCfgKeyBool(k.key, o->pictures[k.picture].enabled);
    case OptionKind::kPictureName: {
      char name[kTlvWebPictureNameCapacity];
      // The copy has the same capacity as the field, so a terminated name fits whole.
      std::snprintf(name, sizeof name, "%s", o->pictures[k.picture].fileName);
      return WriteCfgKeyString(k.key, name);
    }
    case OptionKind::kCommands: {
      char commands[kTlvWebCommandsCapacity];
      std::snprintf(commands, sizeof commands, "%s", o->commands);
      return WriteCfgKeyString(k.key, commands);
    }
  }
  return false;
}

// Callback for ReplaceFileContents; its result tells whether the whole block was written.
bool WriteOptionFile(FILE* file, void* context) {
  const auto* o = static_cast<const TlvWebOptions*>(context);
  bool ok = true;
  WithCfgStream(CfgStream{nullptr, file, 0, 0, 0}, [&] {
    ok = WriteCfgKey(kBlockStart);
    // Once a write fails, ok stays false and the remaining keys and the end mark are skipped.
    for (const OptionKey& k : kOptionKeys) ok = ok && WriteOptionKey(k, o);
    ok = ok && WriteCfgKey(kBlockEnd) && WriteCfgChar('\n');
  });
  return ok;
}

}  // namespace

// Filled by code at program start, so static initialisers in other source files cannot count on
// these records being ready.
TlvWebOptions gTlvWebStdOptions = DefaultTlvWebOptions();
TlvWebOptions gTlvWebAutoOptions = DefaultTlvWebOptions();
TlvWebOptions gTlvWebBatchOptions = DefaultTlvWebOptions();

// Clears the whole record first, including the export's working fields. Handles and pointers in it
// are overwritten, not released, so their owner must deal with them beforehand.
void InitTlvWebOptions(TlvWebOptions* options) {
  *options = TlvWebOptions{};
  options->displayScore = 1;
  options->embedAllViews = 1;
  options->displayLyrics = 1;
  options->exportMp3 = 1;
  options->seeKeyboard = 1;
  options->embedOriginal = 1;
  options->embedTLV = 1;
  options->metronome = 1;
  options->compressData = 1;
  options->exportQuality = 2;
  options->autoGroups = 0;
}

bool WantsAudioExport(const TlvWebOptions* options) {
  return options->exportMp3 || options->exportOgg || options->exportWav;
}

// The value is taken from the current settings stream, which must stand just behind the key.
// Matching is exact and case-sensitive; an unknown key returns false with the record untouched and
// the value unread.
bool ReadTlvWebOption(const char* key, TlvWebOptions* options) {
  for (const OptionKey& k : kOptionKeys) {
    if (std::strcmp(key, k.key) != 0) continue;
    switch (k.kind) {
      case OptionKind::kSwitch:
        options->*k.flag = ReadCfgBool() ? 1 : 0;
        break;
      case OptionKind::kQuality:
        options->exportQuality = ReadCfgShort();  // sign-extended
        break;
      case OptionKind::kShort:
        options->autoGroups = ReadCfgShort();
        break;
      case OptionKind::kPictureSwitch:
        options->pictures[k.picture].enabled = ReadCfgBool() ? 1 : 0;
        break;
      case OptionKind::kPictureName:
        ReadTextOption(options->pictures[k.picture].fileName, kTlvWebPictureNameCapacity);
        break;
      case OptionKind::kCommands:
        ReadTextOption(options->commands, kTlvWebCommandsCapacity);
        break;
    }
    return true;
  }
  return false;
}

// A missing file returns false silently, while one that ReadOptionText refuses also raises an
// alert. In both cases the record holds the defaults.
bool LoadTlvWebOptions(const char* fileName, TlvWebOptions* options) {
  InitTlvWebOptions(options);
  const std::string path = OptionFilePath(fileName);
  if (path.empty()) return false;
  FILE* file = OpenFileUtf8(path.c_str(), "rb");
  if (!file) return false;
  Handle text = ReadOptionText(file);
  std::fclose(file);
  if (!text) {
    ReportAlert("'%s' is not a web-score option file", path.c_str());
    return false;
  }
  // Blocks are applied in turn to the same record, so a later one wins: exportOgg 0 in the first
  // and 1 in the second ends as 1.
  WithCfgStream(CfgStream{text, nullptr, 0, 0, 0}, [&] {
    while (FindCfgKey(kBlockStart, nullptr)) ReadCfgBlock(kBlockEnd, ReadOptionKey, options);
  });
  // Only after WithCfgStream has returned, since the stream reads from this handle.
  DisposeHandle(text);
  return true;
}

// The const_cast merely fits the callback's void* context; WriteOptionFile turns it back into a
// const pointer and does not change the record.
bool SaveTlvWebOptions(const char* fileName, const TlvWebOptions* options) {
  const std::string path = OptionFilePath(fileName);
  if (!path.empty() &&
      ReplaceFileContents(path.c_str(), WriteOptionFile, const_cast<TlvWebOptions*>(options)))
    return true;
  ReportErrorAlert("Can't open '%s' for writing.", path.empty() ? (fileName ? fileName : "") : path.c_str());
  return false;
}

// The results are ignored on purpose of the defaults: a record whose file cannot be loaded simply
// keeps them, and the other files are still read.
void LoadTlvWebOptionFiles() {
  LoadTlvWebOptions(kTlvWebStdFile, &gTlvWebStdOptions);
  LoadTlvWebOptions(kTlvWebAutoFile, &gTlvWebAutoOptions);
  LoadTlvWebOptions(kTlvWebBatchFile, &gTlvWebBatchOptions);
}

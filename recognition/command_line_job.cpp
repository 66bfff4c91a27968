#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/files_posix.h"
#include "platform/process.h"
#include "recognition/command_line.h"
#include "recognition/job_document.h"
#include "recognition/signal_files.h"
#include "toolbox/core/events.h"
#include "toolbox/core/files.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/startup.h"
#include "toolbox/core/text_charsets.h"

namespace {

enum class OptionKind : uint8_t {
  kHelp,
  kFirstPage,
  kLastPage,
  kFormat,
  kPassword,
  kPathDest,
  kPathTemp,
  kSignal,
  kMatchLevel,
  kHighDefinition,
  kPlay,
  kSinging,
  kWebSwitch,
  kWebQuality,
  kWebAutoGroups,
  kWebCommands,
  kVerbosity,
};

struct JobOption {
  const char* name;
  OptionKind kind;
  uint8_t TlvWebOptions::*webSwitch;
};

// The job's options besides the recognition switches, which the options
// table of the recognition lists. The embed-all-views option is read under
// its name with two s at the end.
constexpr JobOption kJobOptions[] = {
    {"-h", OptionKind::kHelp, nullptr},
    {"--help", OptionKind::kHelp, nullptr},
    {"-firstpage", OptionKind::kFirstPage, nullptr},
    {"-lastpage", OptionKind::kLastPage, nullptr},
    {"-format", OptionKind::kFormat, nullptr},
    {"-password", OptionKind::kPassword, nullptr},
    {"-pathdest", OptionKind::kPathDest, nullptr},
    {"-pathtemp", OptionKind::kPathTemp, nullptr},
    {"-signal", OptionKind::kSignal, nullptr},
    {"-matchlevel", OptionKind::kMatchLevel, nullptr},
    {"-highdef", OptionKind::kHighDefinition, nullptr},
    {"-play", OptionKind::kPlay, nullptr},
    {"-vs", OptionKind::kSinging, nullptr},
    {"-v", OptionKind::kVerbosity, nullptr},
    {"-tw_displayScore", OptionKind::kWebSwitch, &TlvWebOptions::displayScore},
    {"-tw_embedAllViewss", OptionKind::kWebSwitch, &TlvWebOptions::embedAllViews},
    // The name the usage text prints; the one above is kept for callers that use it.
    {"-tw_embedAllViews", OptionKind::kWebSwitch, &TlvWebOptions::embedAllViews},
    {"-tw_displayLyrics", OptionKind::kWebSwitch, &TlvWebOptions::displayLyrics},
    {"-tw_exportMp3", OptionKind::kWebSwitch, &TlvWebOptions::exportMp3},
    {"-tw_exportOgg", OptionKind::kWebSwitch, &TlvWebOptions::exportOgg},
    {"-tw_exportWav", OptionKind::kWebSwitch, &TlvWebOptions::exportWav},
    {"-tw_seeKeyboard", OptionKind::kWebSwitch, &TlvWebOptions::seeKeyboard},
    {"-tw_embedOriginal", OptionKind::kWebSwitch, &TlvWebOptions::embedOriginal},
    {"-tw_embedMXL", OptionKind::kWebSwitch, &TlvWebOptions::embedMXL},
    {"-tw_embedXML", OptionKind::kWebSwitch, &TlvWebOptions::embedXML},
    {"-tw_embedMID", OptionKind::kWebSwitch, &TlvWebOptions::embedMID},
    {"-tw_embedTLV", OptionKind::kWebSwitch, &TlvWebOptions::embedTLV},
    {"-tw_metronome", OptionKind::kWebSwitch, &TlvWebOptions::metronome},
    {"-tw_compressData", OptionKind::kWebSwitch, &TlvWebOptions::compressData},
    {"-tw_exportQuality", OptionKind::kWebQuality, nullptr},
    {"-tw_autoGroups", OptionKind::kWebAutoGroups, nullptr},
    {"-tw_commands", OptionKind::kWebCommands, nullptr},
};

struct ExportFormat {
  const char* name;
  int32_t kind;
};
constexpr ExportFormat kExportFormats[] = {
    {"XML", kExportMusicXML},   {"MXL", kExportCompressedMusicXML},
    {"TLV", kExportNative},     {"MID", kExportMidi},
    {"KAR", kExportKaraoke},    {"WAV", kExportWav},
    {"AIFF", kExportAiff},      {"MP3", kExportMp3},
    {"OGG", kExportOgg},        {"BMP", kExportBmp},
    {"TLVWEB", kExportWebScore}, {"SVG", kExportSvgPages},
    {"SVGM", kExportSvgAllPages}, {"NONE", kExportNone},
};

// The words that may follow "-v".
struct VerbosityWord {
  const char* word;
  int16_t language;   // kLanguageUnchanged for a level
  int16_t verbosity;  // -1 for a language
};
constexpr VerbosityWord kVerbosityWords[] = {
    {"EN", kLanguageEnglish, -1}, {"FR", kLanguageFrench, -1}, {"DE", kLanguageGerman, -1},
    {"NL", kLanguageDutch, -1},   {"0", kLanguageUnchanged, 0}, {"1", kLanguageUnchanged, 1},
    {"2", kLanguageUnchanged, 2},
};

// A decimal number from the start of the text, 0 without digits; values
// beyond the setting's range stop at its ends.
template <typename T>
T ReadNumber(const char* text) {
  errno = 0;
  long value = std::strtol(text, nullptr, 10);
  if (value < std::numeric_limits<T>::min()) return std::numeric_limits<T>::min();
  if (value > std::numeric_limits<T>::max()) return std::numeric_limits<T>::max();
  return static_cast<T>(value);
}

// A text value longer than its setting is refused, never cut: a cut path
// or password would name something else.
bool CopyValue(char* destination, size_t capacity, const char* value, const char* option) {
  size_t length = std::strlen(value);
  if (length >= capacity) {
    SignalPrintf("Korvalin: Value too long for option %s\n", option);
    return false;
  }
  std::memcpy(destination, value, length + 1);
  return true;
}

const JobOption* FindJobOption(const char* name) {
  for (const JobOption& option : kJobOptions)
    if (strcasecmp(option.name, name) == 0) return &option;
  return nullptr;
}

const RecognitionSwitch* FindRecognitionSwitch(const char* name) {
  if (name[0] != '-') return nullptr;
  for (const RecognitionSwitch& entry : kRecognitionSwitches)
    if (strcasecmp(entry.name, name + 1) == 0) return &entry;
  return nullptr;
}

const VerbosityWord* FindVerbosityWord(const char* text) {
  for (const VerbosityWord& entry : kVerbosityWords)
    if (std::strcmp(entry.word, text) == 0) return &entry;
  return nullptr;
}

// "-v": verbosity 2, then the value and the arguments after it are read
// while they are levels or languages. Returns the index of the next
// argument to scan.
int ReadVerbosity(int argc, char** argv, int index, JobSettings* settings) {
  settings->verbosity = 2;
  int next = index + 1;
  if (next >= argc || argv[next][0] == '-') return next;
  if (argv[next][0] == 0) return next + 1;  // an empty value: nothing more
  while (next < argc) {
    const VerbosityWord* word = FindVerbosityWord(argv[next]);
    if (!word) break;  // scanned again as an ordinary argument
    if (word->verbosity >= 0) settings->verbosity = word->verbosity;
    if (word->language != kLanguageUnchanged) settings->interfaceLanguage = word->language;
    ++next;
  }
  return next;
}

OptionScanResult ApplyOption(const JobOption& option, const char* name, const char* value,
                             JobSettings* settings) {
  switch (option.kind) {
    case OptionKind::kHelp:
      return OptionScanResult::kHelp;
    case OptionKind::kFirstPage:
      settings->firstPage = ReadNumber<int16_t>(value);
      break;
    case OptionKind::kLastPage:
      settings->lastPage = ReadNumber<int16_t>(value);
      break;
    case OptionKind::kFormat: {
      for (const ExportFormat& format : kExportFormats) {
        if (strcasecmp(format.name, value) == 0) {
          settings->formatExportLotName = format.kind;
          return OptionScanResult::kDone;
        }
      }
      SignalPrintf("Unknown format %s\n", value);
      return OptionScanResult::kUnknownFormat;
    }
    case OptionKind::kPassword:
      if (!CopyValue(settings->password, sizeof settings->password, value, name))
        return OptionScanResult::kRefusedValue;
      break;
    case OptionKind::kPathDest:
      if (std::strcmp(value, ".") == 0) {
        SetCurrentDirectoryUtf8(gStartupFolder);
        if (!CopyValue(settings->destinationFolder, sizeof settings->destinationFolder,
                       gStartupFolder, name))
          return OptionScanResult::kRefusedValue;
        std::snprintf(settings->restoreFolder, sizeof settings->restoreFolder, "%s",
                      gStartupFolder);
      } else if (!CopyValue(settings->destinationFolder, sizeof settings->destinationFolder,
                            value, name)) {
        return OptionScanResult::kRefusedValue;
      }
      break;
    case OptionKind::kPathTemp:
      if (!CopyValue(settings->temporaryFolder, sizeof settings->temporaryFolder, value, name))
        return OptionScanResult::kRefusedValue;
      SetSignalFiles(settings->temporaryFolder, settings->signalId);
      break;
    case OptionKind::kSignal:
      // The id names the signal files: one that leads into another folder
      // is refused before any file is named after it.
      if (std::strchr(value, '/')) {
        SignalPrintf("Korvalin: Invalid signal id %s\n", value);
        return OptionScanResult::kRefusedValue;
      }
      if (!CopyValue(settings->signalId, sizeof settings->signalId, value, name))
        return OptionScanResult::kRefusedValue;
      SetSignalFiles(settings->temporaryFolder, settings->signalId);
      break;
    case OptionKind::kMatchLevel:
      settings->options->matchLevel = ReadNumber<int16_t>(value);
      break;
    case OptionKind::kHighDefinition:
      settings->options->highDefinition = ReadNumber<uint8_t>(value);
      break;
    case OptionKind::kPlay:
      settings->play = 1;
      break;
    case OptionKind::kSinging:
      settings->singing = ReadNumber<uint8_t>(value);
      break;
    case OptionKind::kWebSwitch:
      settings->web.*option.webSwitch = ReadNumber<uint8_t>(value);
      break;
    case OptionKind::kWebQuality:
      settings->web.exportQuality = ReadNumber<int32_t>(value);
      break;
    case OptionKind::kWebAutoGroups:
      settings->web.autoGroups = ReadNumber<int16_t>(value);
      break;
    case OptionKind::kWebCommands: {
      size_t used = std::strlen(settings->web.commands);
      if (!CopyValue(settings->web.commands + used, sizeof settings->web.commands - used, value,
                     name))
        return OptionScanResult::kRefusedValue;
      break;
    }
    case OptionKind::kVerbosity:
      break;  // read by ReadVerbosity
  }
  return OptionScanResult::kDone;
}

// The job's default temporary folder, ending with the separator; empty when
// the system has none.
void FindJobTemporaryFolder(char* buffer, size_t capacity) {
  buffer[0] = 0;
  int32_t folderID = 0;
  char folder[kFolderPathSize];
  if (FindFolder(FourCharCode("temp"), true, nullptr, &folderID) != noErr ||
      !FolderPathFromID(folderID, folder))
    return;
  size_t length = std::strlen(folder);
  bool separator = length > 0 && folder[length - 1] == '/';
  if (length + (separator ? 1 : 2) > capacity) return;
  std::memcpy(buffer, folder, length + 1);
  if (!separator) std::strcat(buffer, "/");
}

}  // namespace

void InitJobSettings(JobSettings* settings, PrmCalcul* options, const char* temporaryFolder,
                     const char* startFolder) {
  std::memset(settings, 0, sizeof *settings);
  settings->firstPage = 1;
  settings->lastPage = 9999;
  settings->verbosity = 1;
  settings->interfaceLanguage = kLanguageUnchanged;
  settings->singing = 1;
  settings->formatExportLotName = kExportMusicXML;
  settings->options = options;
  std::snprintf(settings->temporaryFolder, sizeof settings->temporaryFolder, "%s",
                temporaryFolder ? temporaryFolder : "");
  std::snprintf(settings->restoreFolder, sizeof settings->restoreFolder, "%s",
                startFolder ? startFolder : "");
  // The batch record loaded at start, without an earlier export's state.
  settings->web = gTlvWebBatchOptions;
  settings->web.packingDepth = 0;
}

OptionScanResult ScanJobOptions(int argc, char** argv, JobSettings* settings) {
  bool unknown = false;
  int index = 2;
  while (index < argc) {
    const char* name = argv[index];
    if (name[0] != '-') {  // a file name, perhaps: the PDF loop looks at it
      ++index;
      continue;
    }
    int next = index + 1;
    const char* value = "";
    if (next < argc && argv[next][0] != '-') value = argv[next++];

    if (std::strncmp(name, "-psn", 4) == 0) {
      index = next;
      continue;
    }
    const JobOption* option = FindJobOption(name);
    if (option && option->kind == OptionKind::kVerbosity) {
      index = ReadVerbosity(argc, argv, index, settings);
      continue;
    }
    if (option) {
      OptionScanResult result = ApplyOption(*option, name, value, settings);
      if (result != OptionScanResult::kDone) return result;
    } else if (const RecognitionSwitch* entry = FindRecognitionSwitch(name)) {
      settings->options->*entry->field = ReadNumber<uint8_t>(value);
    } else {
      SignalPrintf("Korvalin: Unknown option %s\n", name);
      unknown = true;
    }
    index = next;
  }
  return unknown ? OptionScanResult::kUnknownOption : OptionScanResult::kDone;
}

bool JobUsesSoundBase(const JobSettings& settings) {
  // The scores' text and the pages' pictures hold no sound.
  constexpr int32_t kSilentKinds[] = {kExportNone,     kExportMusicXML, kExportCompressedMusicXML,
                                      kExportBmp,      kExportSvgPages, kExportSvgAllPages};
  if (settings.play) return true;
  for (int32_t kind : kSilentKinds)
    if (settings.formatExportLotName == kind) return false;
  return true;
}

bool IsPdfArgument(const char* argument) {
  if (!argument || argument[0] == '-') return false;
  const char* dot = std::strrchr(argument, '.');
  return dot && strcasecmp(dot + 1, "pdf") == 0;
}

uint8_t BatchExportActive = 0;

namespace {

// Toolbox key codes of the keys that stop a job's playback.
constexpr int kSpaceKeyCode = 49;
constexpr int kEscapeKeyCode = 53;

// The folder of a PDF argument, absolute and ending with '/'. A relative
// folder counts from the folder the program was started in, where the user
// typed it.
std::string PdfFolder(const char* folderPart, const char* workingFolder) {
  std::string folder;
  if (folderPart[0] != '/') {
    folder = workingFolder;
    if (folder.empty() || folder.back() != '/') folder += '/';
  }
  folder += folderPart;
  if (folder.back() != '/') folder += '/';
  return folder;
}

// The file name's bytes read as Windows Latin or as PC code page 437 and
// converted to UTF-8; empty when the conversion fails.
std::string ConvertedFileName(const std::string& name, bool codePage437) {
  int32_t count = static_cast<int32_t>(name.size()) + 1;  // with its NUL
  int32_t converted = 0;
  char* text = codePage437 ? Cp437ToUtf8(name.c_str(), count)
                           : AnsiToUtf8(name.c_str(), count, &converted);
  if (!text) return std::string();
  std::string result(text);
  DisposeTempPtr(text);
  return result;
}

// Steps of one PDF argument up to its conversion; the result of the last
// conversion attempt, or nothing when the PDF was skipped.
bool ConvertPdfArgument(const char* argument, const char* workingFolder, JobSettings* settings,
                        int* result, JobDocumentOutcome* outcome) {
  std::string folderPart(std::strlen(argument) + 1, '\0');
  std::string fileName(std::strlen(argument) + 1, '\0');
  SplitPath(argument, folderPart.data(), fileName.data());
  folderPart.resize(std::strlen(folderPart.c_str()));
  fileName.resize(std::strlen(fileName.c_str()));
  std::string folder = PdfFolder(folderPart.c_str(), workingFolder);

  if (settings->formatExportLotName != kExportNone) {
    BatchExportActive = 1;
    if (settings->destinationFolder[0]) {
      settings->exportSameFolder = 0;
    } else {
      settings->exportSameFolder = 1;
      // Kept for all later PDFs of the job.
      if (folder.size() >= sizeof settings->destinationFolder) {
        // No -pathdest was given: the PDF's own folder is what is too long.
        SignalPrintf("Korvalin: Folder name too long: '%s'\n", folder.c_str());
        return false;
      }
      std::memcpy(settings->destinationFolder, folder.c_str(), folder.size() + 1);
    }
    settings->onlyIfNotExistExportLot = 0;
  }
  gLogSettings.verbosity = settings->verbosity;
  if (SetCurrentDirectoryUtf8(folder.c_str()) != 0) {
    SignalPrintf("File '%s%s'not found\n", folder.c_str(), fileName.c_str());
    return false;
  }

  // A name that cannot be opened may have come in another code page.
  const std::string names[] = {fileName, ConvertedFileName(fileName, false),
                               ConvertedFileName(fileName, true)};
  *result = kJobDocumentNotOpened;
  for (size_t i = 0; i < 3 && *result == kJobDocumentNotOpened; ++i) {
    if (names[i].empty() || (i > 0 && names[i] == fileName)) continue;
    std::string path = folder + names[i];
    *outcome = JobDocumentOutcome{};
    *result = ConvertJobDocument(path.c_str(), settings, outcome);
  }
  if (*result == kJobDocumentNotOpened) {
    // Say what is wrong with the file: absent, not a file, or not a PDF.
    PlatformFileInfo info{};
    if (PlatformFiles()->Stat((folder + fileName).c_str(), &info) != 0)
      SignalPrintf("File '%s%s'not found\n", folder.c_str(), fileName.c_str());
    else if (info.isFolder || info.isSpecial)
      SignalPrintf("File '%s%s' is not a regular file\n", folder.c_str(), fileName.c_str());
    else
      SignalPrintf("File '%s%s' is damaged or not a PDF\n", folder.c_str(), fileName.c_str());
  }
  return true;
}

}  // namespace

uint8_t StopKeyPressed() {
  uint8_t keys[16];
  GetKeys(keys);
  auto held = [&keys](int code) { return (keys[code >> 3] >> (code & 7)) & 1; };
  if (held(kSpaceKeyCode) || held(kEscapeKeyCode)) return 1;
  if (!SignalFilesOn()) return 0;
  char command[kCommandTextCapacity];
  if (ReadCommandFile(command) <= 0) return 0;
  int16_t code = ReadNumber<int16_t>(command);
  return code == 32 || code == 27 ? 1 : 0;
}

uint8_t gCommandLineJob = 0;

int16_t ReadJobVerbosity(int argc, char** argv) {
  // Only the "-v" options and the words after them, read by the job's own
  // scan: the other options' values must not pass for levels.
  std::vector<char*> verbosityArguments;
  for (int i = 0; i < argc && i < 2; ++i) verbosityArguments.push_back(argv[i]);
  for (int i = 2; i < argc; ++i) {
    if (strcasecmp(argv[i], "-v") != 0) continue;
    verbosityArguments.push_back(argv[i]);
    while (i + 1 < argc && argv[i + 1][0] != '-') verbosityArguments.push_back(argv[++i]);
  }
  PrmCalcul options{};
  JobSettings settings;
  InitJobSettings(&settings, &options, "", "");
  ScanJobOptions(static_cast<int>(verbosityArguments.size()), verbosityArguments.data(), &settings);
  return settings.verbosity;
}

int ReadCommandLineJob(int argc, char** argv, const char* startFolder, JobSettings* settings) {
  char temporaryFolder[kJobFolderCapacity];
  FindJobTemporaryFolder(temporaryFolder, sizeof temporaryFolder);

  InitJobSettings(settings, &prmBatchProcess, temporaryFolder, startFolder);
  SetSignalFiles(settings->temporaryFolder, "");

  switch (ScanJobOptions(argc, argv, settings)) {
    case OptionScanResult::kHelp:
      PrintUsage(*settings->options);
    case OptionScanResult::kUnknownFormat:
    case OptionScanResult::kUnknownOption:
      return -2;
    case OptionScanResult::kRefusedValue:
      return -1;
    case OptionScanResult::kDone:
      break;
  }
  return kJobOptionsRead;
}

int ConvertJobDocuments(int argc, char** argv, const char* startFolder, JobSettings* settings) {
  const bool signalling = settings->signalId[0] != 0;
  if (signalling) SignalPrintf("!PID!=%lX", static_cast<unsigned long>(PlatformProcessId()));

  const char* workingFolder = gStartupFolder[0] ? gStartupFolder : startFolder;
  int taken = 0;
  int converted = 0;
  int lastResult = 0;
  bool noResult = true;  // reported as 5 when no PDF was taken up
  for (int i = 1; i < argc; ++i) {
    if (!IsPdfArgument(argv[i])) continue;
    SetCurrentDirectoryUtf8(settings->restoreFolder);
    ++taken;
    int result = 0;
    JobDocumentOutcome outcome{};
    if (!ConvertPdfArgument(argv[i], workingFolder, settings, &result, &outcome)) continue;
    lastResult = result;
    if (result == kJobDocumentDone) ++converted;
    noResult = outcome.documentWithoutParts;
  }
  if (signalling) SignalPrintf("!DONE!=%d", noResult ? 5 : lastResult);

  // A job succeeds only when every PDF it took up was converted: a failure
  // the log reports for one of them is the job's failure too.
  if (taken > 0 && converted == taken) return 0;
  SetCurrentDirectoryUtf8(startFolder);
  return -1;
}

int RunCommandLineJob(int argc, char** argv, const char* startFolder) {
  JobSettings settings;
  const int code = ReadCommandLineJob(argc, argv, startFolder, &settings);
  if (code != kJobOptionsRead) return code;
  return ConvertJobDocuments(argc, argv, startFolder, &settings);
}

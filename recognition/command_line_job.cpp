#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/process.h"
#include "recognition/application_services.h"
#include "recognition/command_line.h"
#include "recognition/signal_files.h"
#include "toolbox/core/files.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"
#include "toolbox/core/shell_hooks.h"
#include "toolbox/core/startup.h"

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
  uint8_t JobWebOptions::*webSwitch;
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
    {"-tw_displayScore", OptionKind::kWebSwitch, &JobWebOptions::displayScore},
    {"-tw_embedAllViewss", OptionKind::kWebSwitch, &JobWebOptions::embedAllViews},
    {"-tw_displayLyrics", OptionKind::kWebSwitch, &JobWebOptions::displayLyrics},
    {"-tw_exportMp3", OptionKind::kWebSwitch, &JobWebOptions::exportMp3},
    {"-tw_exportOgg", OptionKind::kWebSwitch, &JobWebOptions::exportOgg},
    {"-tw_exportWav", OptionKind::kWebSwitch, &JobWebOptions::exportWav},
    {"-tw_seeKeyboard", OptionKind::kWebSwitch, &JobWebOptions::seeKeyboard},
    {"-tw_embedOriginal", OptionKind::kWebSwitch, &JobWebOptions::embedOriginal},
    {"-tw_embedMXL", OptionKind::kWebSwitch, &JobWebOptions::embedMXL},
    {"-tw_embedXML", OptionKind::kWebSwitch, &JobWebOptions::embedXML},
    {"-tw_embedMID", OptionKind::kWebSwitch, &JobWebOptions::embedMID},
    {"-tw_embedTLV", OptionKind::kWebSwitch, &JobWebOptions::embedTLV},
    {"-tw_metronome", OptionKind::kWebSwitch, &JobWebOptions::metronome},
    {"-tw_compressData", OptionKind::kWebSwitch, &JobWebOptions::compressData},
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
        return OptionScanResult::kValueTooLong;
      break;
    case OptionKind::kPathDest:
      if (std::strcmp(value, ".") == 0) {
        SetCurrentDirectoryUtf8(gStartupFolder);
        if (!CopyValue(settings->destinationFolder, sizeof settings->destinationFolder,
                       gStartupFolder, name))
          return OptionScanResult::kValueTooLong;
        std::snprintf(settings->restoreFolder, sizeof settings->restoreFolder, "%s",
                      gStartupFolder);
      } else if (!CopyValue(settings->destinationFolder, sizeof settings->destinationFolder,
                            value, name)) {
        return OptionScanResult::kValueTooLong;
      }
      break;
    case OptionKind::kPathTemp:
      if (!CopyValue(settings->temporaryFolder, sizeof settings->temporaryFolder, value, name))
        return OptionScanResult::kValueTooLong;
      SetSignalFiles(settings->temporaryFolder, settings->signalId);
      break;
    case OptionKind::kSignal:
      if (!CopyValue(settings->signalId, sizeof settings->signalId, value, name))
        return OptionScanResult::kValueTooLong;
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
        return OptionScanResult::kValueTooLong;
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

void InitJobWebOptions(JobWebOptions* options) {
  *options = JobWebOptions{};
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
  InitJobWebOptions(&settings->web);
}

OptionScanResult ScanJobOptions(int argc, char** argv, JobSettings* settings) {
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
    }
    index = next;
  }
  return OptionScanResult::kDone;
}

bool IsPdfArgument(const char* argument) {
  if (!argument || argument[0] == '-') return false;
  const char* dot = std::strrchr(argument, '.');
  return dot && strcasecmp(dot + 1, "pdf") == 0;
}

int RunCommandLineJob(int argc, char** argv, const char* startFolder) {
  // Error reports of a job take the plain message box for the whole run.
  ErrorReportOpen = 1;
  char temporaryFolder[kJobFolderCapacity];
  FindJobTemporaryFolder(temporaryFolder, sizeof temporaryFolder);
  // The preferences are not read yet: the switches start from their defaults.
  SetDefaultRecognitionOptions(&prmBatchProcess);

  JobSettings settings;
  InitJobSettings(&settings, &prmBatchProcess, temporaryFolder, startFolder);
  SetSignalFiles(settings.temporaryFolder, "");

  switch (ScanJobOptions(argc, argv, &settings)) {
    case OptionScanResult::kHelp:
      PrintUsage(*settings.options);
    case OptionScanResult::kUnknownFormat:
      return -2;
    case OptionScanResult::kValueTooLong:
      return -1;
    case OptionScanResult::kDone:
      break;
  }
  if (settings.interfaceLanguage != kLanguageUnchanged &&
      !gApplicationServices.SetInterfaceLanguage(settings.interfaceLanguage))
    return -1;
  const bool signalling = settings.signalId[0] != 0;
  if (signalling) SignalPrintf("!PID!=%lX", static_cast<unsigned long>(PlatformProcessId()));

  int taken = 0;
  int converted = 0;  // conversions the per-document driver reported as done
  int lastResult = 0;
  bool noResult = true;
  for (int i = 1; i < argc; ++i) {
    if (!IsPdfArgument(argv[i])) continue;
    SetCurrentDirectoryUtf8(settings.restoreFolder);
    ++taken;
    gShellHooks.Verbosity = settings.verbosity;
    // There is no per-document driver yet: the PDF is not converted, and
    // the job must not say otherwise.
    std::fprintf(stderr, "Korvalin: PDF conversion is not available yet (%s)\n", argv[i]);
    lastResult = -1;
    noResult = false;  // no recognised document came to exist
  }
  if (signalling) SignalPrintf("!DONE!=%d", noResult ? 5 : lastResult);

  // A job succeeds only when a PDF was converted; taking one up is not enough.
  if (taken > 0 && converted > 0) return 0;
  SetCurrentDirectoryUtf8(startFolder);
  return -1;
}

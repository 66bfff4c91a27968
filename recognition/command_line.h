// The program's main entry and its command-line conversion job: "-c",
// options, then PDF file names; the job ends the process with its code.
#pragma once

#include <cstdint>

#include "recognition/recognition_options.h"

// The main entry that the toolbox's start-up calls with the argument
// handles. Never returns: it ends the process.
int ProgramMain(int argc, char** argv);

// Export kinds, numbered as in the whole program.
enum : int32_t {
  kExportNone = -1,
  kExportMusicXML = 0,
  kExportCompressedMusicXML = 1,
  kExportNative = 2,
  kExportMidi = 3,
  kExportKaraoke = 4,
  kExportWav = 5,
  kExportAiff = 6,
  kExportMp3 = 7,
  kExportOgg = 8,
  kExportBmp = 9,
  kExportWebScore = 10,
  kExportSvgPages = 11,
  kExportSvgAllPages = 12,
};

// The web-export options a job can set; the web export's own record takes
// them over once it is built.
constexpr int kWebCommandsCapacity = 1024;
struct JobWebOptions {
  uint8_t displayScore;
  uint8_t embedAllViews;
  uint8_t displayLyrics;
  uint8_t exportMp3;
  uint8_t exportOgg;
  uint8_t exportWav;
  uint8_t seeKeyboard;
  uint8_t embedOriginal;
  uint8_t embedMXL;
  uint8_t embedXML;
  uint8_t embedMID;
  uint8_t embedTLV;
  uint8_t metronome;
  uint8_t compressData;
  int32_t exportQuality;
  int16_t autoGroups;
  char commands[kWebCommandsCapacity];
};
void InitJobWebOptions(JobWebOptions* options);

// Capacities of the text settings, the terminating NUL included.
constexpr int kPasswordCapacity = 256;
constexpr int kJobFolderCapacity = 512;
constexpr int kSignalIdCapacity = 256;
constexpr int kRestoreFolderCapacity = 1024;

// Interface languages that "-v" can choose.
enum : int16_t {
  kLanguageUnchanged = -1,
  kLanguageFrench = 0,
  kLanguageEnglish = 1,
  kLanguageGerman = 3,
  kLanguageDutch = 7,
};

struct JobSettings {
  int16_t firstPage;
  int16_t lastPage;
  char password[kPasswordCapacity];
  char destinationFolder[kJobFolderCapacity];
  char temporaryFolder[kJobFolderCapacity];
  char signalId[kSignalIdCapacity];
  uint8_t play;
  int16_t verbosity;          // 0 to 2
  int16_t interfaceLanguage;  // kLanguageUnchanged unless "-v" chose one
  uint8_t singing;
  int32_t formatExportLotName;  // export kind
  // The folder made current again before each PDF.
  char restoreFolder[kRestoreFolderCapacity];
  PrmCalcul* options;  // the switches land here (prmBatchProcess in a job)
  JobWebOptions web;
};

// The defaults of a job: pages 1 to 9999, verbosity 1, singing on, MusicXML.
void InitJobSettings(JobSettings* settings, PrmCalcul* options, const char* temporaryFolder,
                     const char* startFolder);

enum class OptionScanResult {
  kDone,           // every option read
  kHelp,           // "-h" or "--help": the usage text is due
  kUnknownFormat,  // "-format" with an unknown name (reported)
  kValueTooLong,   // a text value longer than its setting holds (reported)
};
// Reads the options from argv[2] on. Every option consumes a following
// argument that does not begin with '-'. Messages go through SignalPrintf.
OptionScanResult ScanJobOptions(int argc, char** argv, JobSettings* settings);

// An argument that does not begin with '-' and whose text after the last
// '.' is "pdf" in any case.
bool IsPdfArgument(const char* argument);

// Sends the usage text, with the switch values of options as defaults.
void SendUsageText(const PrmCalcul& options);
// Sends the usage text and ends the process with 0.
[[noreturn]] void PrintUsage(const PrmCalcul& options);

// Runs a job (argv[1] is "-c") and returns its exit code.
int RunCommandLineJob(int argc, char** argv, const char* startFolder);

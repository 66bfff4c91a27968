// The command-line conversion job: "-c", options, then PDF file names; the
// program's main entry ends the process with the job's code.
#pragma once

#include <cstdint>

#include "recognition/recognition_options.h"
#include "recognition/web_score_options.h"

// Set for the whole of a command-line job: every message, trace line and
// error report goes to the job's console or signal file.
extern uint8_t gCommandLineJob;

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
  TlvWebOptions web;
  // Per PDF: 1 when the destination is the PDF's own folder; existing
  // export files are always overwritten in a job.
  uint8_t exportSameFolder;
  uint8_t onlyIfNotExistExportLot;
};

// The defaults of a job: pages 1 to 9999, verbosity 1, singing on, MusicXML.
void InitJobSettings(JobSettings* settings, PrmCalcul* options, const char* temporaryFolder,
                     const char* startFolder);

enum class OptionScanResult {
  kDone,           // every option read
  kHelp,           // "-h" or "--help": the usage text is due
  kUnknownFormat,  // "-format" with an unknown name (reported)
  kRefusedValue,   // a text too long for its setting, or a signal id that
                   // names another folder (reported)
  kUnknownOption,  // every option read, but one or more were not known
                   // (each reported): a mistyped option must not leave the
                   // job running with a setting the user did not ask for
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

// The verbosity the job's "-v" options ask for (1 without one), read before
// the start-up so that its lines already follow it.
int16_t ReadJobVerbosity(int argc, char** argv);

// Runs a job (argv[1] is "-c") and returns its exit code: 0 when a PDF
// was converted, -1 when none was, -2 for an unknown export format. The
// interface language a "-v" names is the caller's to set, between the two
// halves below.
int RunCommandLineJob(int argc, char** argv, const char* startFolder);
// The first half: the settings from the options, and the signal files
// opened. kJobOptionsRead when the documents are due, else the job's exit
// code.
constexpr int kJobOptionsRead = 1;
int ReadCommandLineJob(int argc, char** argv, const char* startFolder, JobSettings* settings);
// The second half: converts every PDF argument and returns the job's code.
int ConvertJobDocuments(int argc, char** argv, const char* startFolder, JobSettings* settings);
// Whether the job plays or writes what the synthesizer's sound base serves:
// false for a job that only writes its scores as MusicXML or its pages as
// pictures (or nothing) and does not play.
bool JobUsesSoundBase(const JobSettings& settings);

// Set per PDF while a job exports: the recognised document then takes its
// options from prmBatchProcess and the pipeline exports the result.
extern uint8_t BatchExportActive;

// 1 when Space or Escape is held down, or, while the signal files are on,
// when the command file asked for a stop ("32" or "27"); else 0.
uint8_t StopKeyPressed();

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "platform/process.h"
#include "recognition/application_services.h"
#include "recognition/command_line.h"
#include "toolbox/core/files.h"
#include "toolbox/core/log.h"
#include "toolbox/core/startup.h"

namespace {

bool NoFoldersToSetUp() { return true; }
void NoStartUp(bool) {}
bool NoLanguages(int16_t) { return true; }

void NoMainLoop() {
  std::fprintf(stderr, "Korvalin: the interactive application is not available yet; use -c\n");
}

bool NoServerMode(int, char**) {
  std::fprintf(stderr, "Korvalin: the server mode is not available\n");
  return false;
}

void LogEnding() { WriteProgramLog("Ending"); }

[[noreturn]] void RunInteractive(int argc, char** argv) {
  if (FindRunningInstance()) PlatformExit(0);  // the file names went to it
  gCommandLineJob = 0;
  gApplicationServices.InitApplication(true);
  if (argc >= 2 && std::strncmp(argv[1], "-brandel", 8) == 0 &&
      !gApplicationServices.StartServerMode(argc, argv))
    PlatformExit(-1);
  WriteProgramLog("Starting");
  PlatformAtExit(LogEnding);
  gApplicationServices.MainEventLoop();
  PlatformExit(-1);  // no main loop ran
}

[[noreturn]] void RunJob(int argc, char** argv, const char* startFolder) {
  gCommandLineJob = 1;
  ErrorReportOpen = 1;
  // The job's arguments are options and PDFs for the job, not documents to
  // hand over to a window.
  ClearStartupCommandLine();
  gLogSettings.verbosity = ReadJobVerbosity(argc, argv);
  gApplicationServices.InitApplication(false);
  PlatformExit(RunCommandLineJob(argc, argv, startFolder));
}

}  // namespace

ApplicationServices gApplicationServices = {
    NoFoldersToSetUp,
    NoStartUp,
    NoLanguages,
    NoMainLoop,
    NoServerMode,
};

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
  ScanJobOptions(static_cast<int>(verbosityArguments.size()), verbosityArguments.data(),
                 &settings);
  return settings.verbosity;
}

int ProgramMain(int argc, char** argv) {
  char startFolder[kRestoreFolderCapacity];
  GetCurrentDirectoryUtf8(startFolder, sizeof startFolder);
  // The argument vector comes from the system already split, and paths
  // already use '/': there is nothing to split or convert again.
  if (!gApplicationServices.SetUpApplicationFolders()) PlatformExit(-1);
  SetApplicationName("Korvalin Pro");

  if (argc < 2 || strcasecmp(argv[1], "-c") != 0) RunInteractive(argc, argv);
  RunJob(argc, argv, startFolder);
}

#include "app/shell/program_main.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "app/server/server_mode.h"
#include "app/shell/application_folders.h"
#include "app/shell/application_startup.h"
#include "app/shell/interface_back_end.h"
#include "app/shell/language.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/window_system_table.h"
#include "recognition/command_line.h"
#include "toolbox/core/files.h"
#include "toolbox/core/log.h"
#include "toolbox/core/startup.h"
#include "recognition/web_score_options.h"
#include "toolbox/core/user_interface.h"
#include "toolbox/ui/alerts.h"
#include "toolbox/ui/native_windows.h"

namespace {

void LogEnding() { WriteProgramLog("Ending"); }

// Until the application's main loop exists only the server mode has idle
// work to run.
void RunMainLoop() {
  if (gServerMode.on) {
    RunServerIdleLoop();
    return;
  }
  std::fprintf(stderr, "Korvalin: the interactive application is not available yet; use -c\n");
}

[[noreturn]] void RunInteractive(int argc, char** argv, bool windowless) {
  if (FindRunningInstance()) PlatformExit(0);  // the file names went to it
  gCommandLineJob = 0;
  // The server mode has no screen: the toolbox keeps its headless windows.
  if (!windowless) InstallNativeWindows();
  InitApplication(true);
  if (gServicesAbove.Start) gServicesAbove.Start();
  if (argc >= 2 && std::strncmp(argv[1], "-brandel", 8) == 0 && !StartServerMode(argc, argv)) PlatformExit(-1);
  WriteProgramLog("Starting");
  PlatformAtExit(LogEnding);
  // From here on the person at the screen may be asked questions.
  InteractiveFlag = 1;
  RunMainLoop();
  PlatformExit(-1);  // no main loop ran
}

[[noreturn]] void RunJob(int argc, char** argv, const char* startFolder) {
  // The job's arguments are options and PDFs for the job, not documents to
  // hand over to a window.
  ClearStartupCommandLine();
  gLogSettings.verbosity = ReadJobVerbosity(argc, argv);
  InitApplication(false, SoundBaseAtStart::kLeftToJob);
  JobSettings settings;
  int code = ReadCommandLineJob(argc, argv, startFolder, &settings);
  if (code == kJobOptionsRead) {
    // The web-score export of this job takes the batch record with the
    // job's "-tw_" options over it.
    gTlvWebBatchOptions = settings.web;
    if (JobUsesSoundBase(settings)) LoadSoundBase();
    // "-v" may name the language the job's messages take.
    const bool languageRefused =
        settings.interfaceLanguage != kLanguageUnchanged && !SetInterfaceLanguage(settings.interfaceLanguage);
    code = languageRefused ? -1 : ConvertJobDocuments(argc, argv, startFolder, &settings);
  }
  PlatformExit(code);
}

}  // namespace

ServicesAbove gServicesAbove = {.Start = nullptr};

bool RunsWithoutWindows(int argc, char** argv) {
  if (argc < 2) return false;
  return strcasecmp(argv[1], "-c") == 0 || std::strncmp(argv[1], "-brandel", 8) == 0;
}

int ProgramMain(int argc, char** argv) {
  char startFolder[kRestoreFolderCapacity];
  GetCurrentDirectoryUtf8(startFolder, sizeof startFolder);
  // A job's alerts are lines of its messages from the very start: the
  // folders' own errors must not wait for a person either.
  const bool job = argc >= 2 && strcasecmp(argv[1], "-c") == 0;
  if (job) {
    gCommandLineJob = 1;
    CommandLineJobFlag = 1;
    InstallUserInterface();
  }
  // The argument vector comes from the system already split, and paths
  // already use '/': there is nothing to split or convert again.
  if (!SetUpApplicationFolders()) PlatformExit(-1);
  SetApplicationName("Korvalin Pro");

  // The window system, once for the whole run.
  const bool windowless = RunsWithoutWindows(argc, argv);
  ChooseWindowSystem(windowless);
  if (!job) RunInteractive(argc, argv, windowless);
  RunJob(argc, argv, startFolder);
}

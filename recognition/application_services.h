// What the program's main entry asks of the application above it: the
// folder trees, the start-up, the interface language and the main loop.
// The recognition sits below the application, so it calls them through
// this table; the application fills it before WinMain, and until then (and
// in the recognition's own tests) headless defaults serve.
#pragma once

#include <cstdint>

struct ApplicationServices {
  // Finds or creates the folder trees; false (after a message) when the
  // program cannot run: the process then ends with a failure.
  bool (*SetUpApplicationFolders)();
  // The start-up, for the interactive application or for a job.
  void (*InitApplication)(bool interactive);
  // Switches the interface language; false when no language could be opened.
  bool (*SetInterfaceLanguage)(int16_t code);
  // The interactive main loop; returns only when there is none to run.
  void (*MainEventLoop)();
  // The server mode asked for by "-brandel" (argv[1]); false, after a
  // message, when it is refused: the process then ends with a failure.
  bool (*StartServerMode)(int argc, char** argv);
};
extern ApplicationServices gApplicationServices;

// Set for the whole of a command-line job: every message, trace line and
// error report goes to the job's console or signal file.
extern uint8_t gCommandLineJob;

// The verbosity the job's "-v" options ask for (1 without one), read before
// the start-up so that its lines already follow it.
int16_t ReadJobVerbosity(int argc, char** argv);

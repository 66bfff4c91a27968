// The crash report: a handler for the fatal signals that writes a short
// text report of the program, the system, the signal and the processor
// state, appends it to "crash.log" in the user's settings folder and lets
// the process end. Nothing is sent anywhere.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kCrashReportSize = 2048;
constexpr size_t kCrashPathSize = 1024;
// Whom the report asks to be sent to.
constexpr const char* kCrashSupportAddress = "the Korvalin maintainers";

// What the report says of the program, taken when the filter is installed:
// the handler cannot look anything up.
struct CrashReportSettings {
  const char* supportAddress;
  char programName[256];
  char versionText[256];
  int systemMajor;
  int systemMinor;
  char folder[kCrashPathSize];  // where "crash.log" goes, ending in '/'
};
extern CrashReportSettings gCrashSettings;
// Fills gCrashSettings from the application's name, version, the system's
// release and the settings folder (the program folder when unknown).
void TakeCrashReportSettings();

// Installs the handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT, once,
// and registers RestoreCrashFilter to run at exit. The folder of "crash.log"
// is taken now (the settings folder when known, else the program folder),
// since the handler must not look anything up.
void InstallCrashFilter();
// Puts the previous handlers back when the filter was installed.
void RestoreCrashFilter();
// Set once a report has been made, and by the server mode so that none is
// made there: the handler then writes nothing.
extern volatile uint8_t gCrashReportDone;

// Builds the report of one fault into buffer (at most capacity - 1 bytes,
// always terminated) and returns its length. Uses only async-signal-safe
// code: no allocation, no stdio. context is the handler's ucontext_t, or
// null.
size_t BuildCrashReport(char* buffer, size_t capacity, int signalNumber, uintptr_t faultAddress,
                        const void* context);
// Builds the report and appends it to "crash.log" in folder (a path ending
// in '/'); best effort, async-signal-safe. Does nothing when a report was
// already made (and marks one made otherwise).
void WriteCrashLog(const char* folder, int signalNumber, uintptr_t faultAddress,
                   const void* context);

// Form encoding of a text in place: letters and digits stay, carriage
// returns are dropped, a blank becomes '+', every other byte "%XX". The
// result is cut (never mid-escape) to fit capacity - 1 bytes.
void UrlEncodeForm(char* text, size_t capacity);

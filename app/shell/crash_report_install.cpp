// Installing the crash report as the handler of the fatal signals.
#include <sys/utsname.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "app/shell/application_folders.h"
#include "app/shell/crash_report.h"
#include "app/shell/language.h"
#include "platform/platform.h"
#include "toolbox/core/startup.h"

namespace {

// The order matters: gPreviousActions[i] holds the earlier action of kFatalSignals[i], so
// installing and restoring must walk both arrays with the same index.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kSignalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];
struct sigaction gPreviousActions[kSignalCount];
bool gCrashFilterInstalled = false;
// Its own stack, so that a stack overflow can still be reported.
alignas(16) char gHandlerStack[65536];

// Runs inside the signal handler, hence plain write on descriptor 2 instead of stdio. A short
// write moves text forward and sends the rest; an error or a zero count gives up.
void WriteToStandardError(const char* text) {
  size_t length = std::strlen(text);
  while (length) {
    ssize_t n = write(2, text, length);
    if (n <= 0) return;
    text += n;
    length -= static_cast<size_t>(n);
  }
}

void CrashFilter(int signalNumber, siginfo_t* info, void* context) {
  // Read before WriteCrashLog, which sets the flag. The notice below appears only if this call
  // turned it from clear to set, so a flag set beforehand keeps the handler silent.
  bool first = !gCrashReportDone;
  WriteCrashLog(gCrashSettings.folder, signalNumber,
                info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0, context);
  if (first && gCrashReportDone) {
    WriteToStandardError("Sorry, a crash occurred in ");
    WriteToStandardError(gCrashSettings.programName);
    WriteToStandardError(". A report was added to '");
    WriteToStandardError(gCrashSettings.folder);
    WriteToStandardError("crash.log'.\n");
  }
  // The default action ends the process with the signal once the handler
  // returns (SA_RESETHAND) and the fault repeats, or at once for a raise.
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

}  // namespace

void TakeCrashReportSettings() {
  gCrashSettings.supportAddress = kCrashSupportAddress;
  std::snprintf(gCrashSettings.programName, sizeof gCrashSettings.programName, "%s",
                gApplicationName);
  GetApplicationVersionString(gCrashSettings.versionText, false);
  utsname system;
  if (uname(&system) == 0) {
    // atoi stops at the first character that is not a digit: a release of "5.15.0-91" gives major
    // 5 and, from behind the first dot, minor 15. Without a dot the minor number is 0.
    gCrashSettings.systemMajor = std::atoi(system.release);
    const char* dot = std::strchr(system.release, '.');
    gCrashSettings.systemMinor = dot ? std::atoi(dot + 1) : 0;
  }
  char folder[kFolderPathSize];
  GetApplicationFolderPath(gApplicationFolders.settings, folder);
  const char* chosen = folder[0] ? folder : gProgramFolder;
  size_t length = std::strlen(chosen);
  // The slash is added only where it is missing, as "crash.log" is joined on directly: "/home/a"
  // becomes "/home/a/". An empty path stays empty, since a lone slash would name the root folder.
  const int written = std::snprintf(gCrashSettings.folder, sizeof gCrashSettings.folder, "%s%s", chosen,
                                    length && chosen[length - 1] != '/' ? "/" : "");
  // A cut path would name another folder: no report rather than a stray file.
  if (written < 0 || static_cast<size_t>(written) >= sizeof gCrashSettings.folder) gCrashSettings.folder[0] = 0;
}

void InstallCrashFilter() {
  // Comes before the installed check, so a repeated call refreshes the settings but leaves the
  // handlers alone.
  TakeCrashReportSettings();
  if (gCrashFilterInstalled) return;
  stack_t stack = {};
  stack.ss_sp = gHandlerStack;
  stack.ss_size = sizeof gHandlerStack;
  // SA_ONSTACK below relies on this stack. It is registered for the calling thread only, as
  // sigaltstack works per thread.
  sigaltstack(&stack, nullptr);
  struct sigaction action = {};
  action.sa_sigaction = CrashFilter;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  // Saves each earlier action while replacing it. A second pass without a restore would save
  // CrashFilter as its own predecessor, which the check at the top prevents.
  for (int i = 0; i < kSignalCount; ++i) sigaction(kFatalSignals[i], &action, &gPreviousActions[i]);
  gCrashFilterInstalled = true;
  // Kept apart from gCrashFilterInstalled, which a restore clears: installing, restoring and
  // installing again must not register the exit call twice.
  static bool registered = false;
  if (!registered) {
    registered = true;
    PlatformAtExit(RestoreCrashFilter);
  }
}

void RestoreCrashFilter() {
  if (!gCrashFilterInstalled) return;
  // With the flag cleared, a second restore does nothing and a later install saves the then
  // current actions anew.
  gCrashFilterInstalled = false;
  for (int i = 0; i < kSignalCount; ++i) sigaction(kFatalSignals[i], &gPreviousActions[i], nullptr);
}

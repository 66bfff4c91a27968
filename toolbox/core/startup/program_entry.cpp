#include <cstdio>
#include <cstring>
#include <string>

#include "platform/folders_posix.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "toolbox/core/events.h"
#include "toolbox/core/files.h"
#include "toolbox/core/log.h"
#include "toolbox/core/startup.h"
#include "toolbox/core/window_layer.h"

char gStartupFolder[kStartupFolderCapacity];
char gProgramFolder[kModulePathCapacity];
uint8_t gWideCommandLine = 0;
uint8_t gUnicodeAvailable = 0;
int16_t gFpuPatch = -1;
uint8_t gPortableMode = 0;
char gApplicationName[256] = "Talvex Application";
uint8_t gSingleInstanceCheck = 1;
uint16_t gVemoMessage = 0;
uint16_t gTimerPeriod = 0;
uint8_t gTimerStarted = 0;
Handle gArgvStrings = nullptr;
Handle gArgvPointers = nullptr;

namespace {

// The layer's message keeps the first number of the system's range of
// registered messages; nothing else registers one here.
constexpr uint16_t kVemoMessageNumber = 0xC000;

[[noreturn]] void StartupFailed(const char* what) {
  std::fprintf(stderr, "Start-up failed: %s\n", what);
  PlatformExit(-1);
}

void StartTimer() {
  gTimerRoutine = TimeManagerTick;
  if (gTimerStarted) return;  // a timer already runs: its period stays
  uint32_t period = StartPeriodicTimer();
  gTimerPeriod = static_cast<uint16_t>(period > 0xFFFF ? 0xFFFF : period);
  ReportTimerStart(gTimerPeriod);
  gTimerStarted = 1;
  PlatformAtExit(StopPeriodicTimer);
}

}  // namespace

void LoadUnicodeApi() {
  // Text is UTF-8 throughout on this system: there is no wide interface to
  // resolve and nothing to load.
  gUnicodeAvailable = 1;
}

bool GetModulePathUtf8(char* buffer, int capacity) {
  if (!buffer || capacity <= 0) return false;
  buffer[0] = 0;
  if (PlatformFolders()->StandardFolder(PlatformStandardFolder::ProgramFile, buffer,
                                        static_cast<size_t>(capacity)))
    return true;
  buffer[0] = 0;
  return false;
}

const char* GetProgramFileName() {
  static char name[kModulePathCapacity];
  char path[kModulePathCapacity];
  name[0] = 0;
  if (!GetModulePathUtf8(path, sizeof path)) return name;
  const char* slash = std::strrchr(path, '/');
  std::snprintf(name, sizeof name, "%s", slash ? slash + 1 : path);
  return name;
}

namespace {

bool ProgramFolderHolds(const char* name) {
  std::string path = gProgramFolder;
  if (path.empty() || path.back() != '/') path += '/';
  return FileExists((path + name).c_str());
}

}  // namespace

void CheckFpuPatchFile() { gFpuPatch = ProgramFolderHolds("FPUPatch.txt") ? 1 : 0; }

void DetectPortableMode() {
  // Only the marker counts: removable drives are not told apart here.
  gPortableMode = ProgramFolderHolds("nomad.txt") ? 1 : 0;
}

void SetApplicationName(const char* name) {
  if (!name || !name[0]) name = "Talvex Application";
  std::snprintf(gApplicationName, sizeof gApplicationName, "%s", name);
  // The frame window shows the name as its title.
  if (gFrameWindow) PlatformWindowSystem()->SetWindowTitle(gFrameWindow, gApplicationName);
}

void ReportTimerStart(uint16_t period) {
  if (period == 0) AlertPrintf("StartTimer1000: Impossible de lancer un timer");
}

int WinMain(int argc, char** argv, ProgramMainEntry mainEntry) {
  GetCurrentDirectoryUtf8(gStartupFolder, sizeof gStartupFolder);

  // Common controls and COM have no counterpart here.
  LoadUnicodeApi();
  SetStartupCommandLine(argc, argv);
  gWideCommandLine = 1;

  char modulePath[kModulePathCapacity];
  if (!GetModulePathUtf8(modulePath, sizeof modulePath))
    StartupFailed("the program file cannot be found");
  std::snprintf(gProgramFolder, sizeof gProgramFolder, "%s", modulePath);
  char* slash = std::strrchr(gProgramFolder, '/');
  if (slash == gProgramFolder)
    slash[1] = 0;  // the program sits in the root folder
  else if (slash)
    *slash = 0;
  if (SetCurrentDirectoryUtf8(gProgramFolder) != 0)
    StartupFailed("the program folder cannot be made current");

  CheckFpuPatchFile();
  DetectPortableMode();
  gVemoMessage = kVemoMessageNumber;

  if (gSingleInstanceCheck && FindRunningInstance()) PlatformExit(0);

  InitMouseSupport();
  // Without a display there is no cursor to reset at exit.
  StartTimer();

  int count = BuildArgumentHandles(modulePath, argc, argv, &gArgvStrings, &gArgvPointers);
  if (count < 0) StartupFailed("not enough memory for the arguments");
  return mainEntry(count, reinterpret_cast<char**>(*gArgvPointers));
}

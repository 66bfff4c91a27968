// The program entry: the start-up folder is kept, the program folder
// becomes current, the marker files are noted, the application names
// itself, and the main entry gets the program path and the arguments.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "toolbox/core/events.h"
#include "toolbox/core/files.h"
#include "toolbox/core/log.h"
#include "toolbox/core/startup.h"

namespace startup_program_entry_test {

std::vector<std::string> gMainArguments;
// Returns 42 only when the slot after the last argument is null, so the single result check in the
// test proves both that WinMain passes the main entry's result back and that the array it built is
// terminated.
int RecordingMain(int argc, char** argv) {
  gMainArguments.assign(argv, argv + argc);
  return argv[argc] == nullptr ? 42 : -42;
}

std::vector<std::string> gAlerts;
void RecordAlert(const char*, const char* text) { gAlerts.push_back(text); }
void NoBeep() {}
const PlatformAlertOps kRecordingAlert = {RecordAlert, NoBeep};

TEST(ProgramEntry, RunsTheStartUpAndCallsTheMainEntry) {
  char before[kStartupFolderCapacity];
  GetCurrentDirectoryUtf8(before, sizeof before);
  char savedName[256];
  std::snprintf(savedName, sizeof savedName, "%s", gApplicationName);
  // Named before the start-up, as the application does, and no guard here.
  SetApplicationName("Entry Test");
  gSingleInstanceCheck = 0;
  // The start-up puts TimeManagerTick in this global, so the earlier routine is kept here and put
  // back at the end.
  void (*savedRoutine)() = gTimerRoutine;

  // The first entry must not reach the main entry: WinMain is expected to replace it with the real
  // path of the executable, which the test reads from /proc/self/exe.
  const char* process[] = {"ignored-name", "two words", "-c"};
  int result = WinMain(3, const_cast<char**>(process), RecordingMain);

  char program[4096];
  ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
  ASSERT_GT(length, 0);
  // readlink writes no terminator, which is why one byte of the buffer was held back for it above.
  program[length] = 0;
  std::string programPath = program;
  std::string programFolder = programPath.substr(0, programPath.rfind('/'));

  EXPECT_EQ(result, 42);  // and argv ended with a null pointer
  EXPECT_EQ(gMainArguments, (std::vector<std::string>{programPath, "two words", "-c"}));
  EXPECT_STREQ(gStartupFolder, before);
  EXPECT_EQ(std::string(gProgramFolder), programFolder);
  char now[kStartupFolderCapacity];
  GetCurrentDirectoryUtf8(now, sizeof now);
  EXPECT_EQ(std::string(now), programFolder);
  EXPECT_STREQ(gApplicationName, "Entry Test");
  EXPECT_EQ(gUnicodeAvailable, 1);
  EXPECT_EQ(gWideCommandLine, 1);
  EXPECT_NE(gFpuPatch, -1);
  EXPECT_EQ(gTimerStarted, 1);
  EXPECT_EQ(gTimerRoutine, &TimeManagerTick);
  // The command line leaves out the program name and quotes an argument that holds a space, so the
  // two arguments can still be told apart.
  EXPECT_STREQ(GetStartupCommandLine(), "\"two words\" -c");
  EXPECT_STREQ(GetProgramFileName(), programPath.substr(programPath.rfind('/') + 1).c_str());

  // The timer thread is not left running for the tests that follow.
  StopPeriodicTimer();
  gTimerStarted = 0;
  gTimerRoutine = savedRoutine;
  ClearStartupCommandLine();
  SetApplicationName(savedName);
  // The current directory belongs to the whole process, and later tests would otherwise resolve
  // relative paths against the program folder.
  SetCurrentDirectoryUtf8(before);
}

TEST(ProgramEntry, NotesTheMarkerFilesOfTheProgramFolder) {
  char saved[kModulePathCapacity];
  std::snprintf(saved, sizeof saved, "%s", gProgramFolder);
  char pattern[] = "/tmp/kv-markers-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  // mkdtemp has filled in the pattern in place, so the program folder now names a new, empty
  // directory and both markers start out absent.
  std::snprintf(gProgramFolder, sizeof gProgramFolder, "%s", pattern);

  CheckFpuPatchFile();
  DetectPortableMode();
  EXPECT_EQ(gFpuPatch, 0);
  EXPECT_EQ(gPortableMode, 0);

  // The files are created empty: their presence alone has to turn the flags from 0 to 1.
  std::ofstream(std::string(pattern) + "/FPUPatch.txt") << "";
  std::ofstream(std::string(pattern) + "/nomad.txt") << "";
  CheckFpuPatchFile();
  DetectPortableMode();
  EXPECT_EQ(gFpuPatch, 1);
  EXPECT_EQ(gPortableMode, 1);

  std::filesystem::remove_all(pattern);
  std::snprintf(gProgramFolder, sizeof gProgramFolder, "%s", saved);
  gPortableMode = 0;
}

TEST(ProgramEntry, ATimerThatDidNotStartIsReported) {
  gAlerts.clear();
  const PlatformAlertOps* previous = SetPlatformAlert(&kRecordingAlert);
  ReportTimerStart(3);
  EXPECT_TRUE(gAlerts.empty());
  ReportTimerStart(0);
  // The previous alert table goes back before the ASSERT, which leaves the test at once when it
  // fails and would skip any clean-up after it.
  SetPlatformAlert(previous);
  ASSERT_EQ(gAlerts.size(), 1u);
  EXPECT_EQ(gAlerts[0], "StartTimer1000: Impossible de lancer un timer");
}

TEST(ProgramEntry, TheApplicationNameHasAFallbackAndALimit) {
  char saved[256];
  std::snprintf(saved, sizeof saved, "%s", gApplicationName);
  SetApplicationName("");
  EXPECT_STREQ(gApplicationName, "Talvex Application");
  // 400 characters are cut to 255, which with the terminator still fits the 256-byte copies these
  // tests use to save and restore the name.
  SetApplicationName(std::string(400, 'n').c_str());
  EXPECT_EQ(std::strlen(gApplicationName), 255u);
  SetApplicationName(saved);
}

}  // namespace startup_program_entry_test

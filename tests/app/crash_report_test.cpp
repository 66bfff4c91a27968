// The crash report: its text, its file in the settings folder, the switch
// that keeps a second report (or the server mode) from writing, and the form
// encoding.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/shell/application_folders.h"
#include "app/shell/crash_report.h"
#include "tests/app/folders_test_support.h"

namespace crash_report_test {

// Runs the encoding in a buffer of full size, while capacity is the limit the encoder is told; a
// small one tests the cutting without a small array.
std::string Encoded(const char* text, size_t capacity) {
  char buffer[kCrashReportSize];
  std::snprintf(buffer, sizeof buffer, "%s", text);
  UrlEncodeForm(buffer, capacity);
  return buffer;
}

// A space becomes a plus sign, a carriage return is dropped, and a line feed is kept as %0A, so
// both kinds of line end give the same text. Letters and digits pass through.
TEST(CrashReport, UrlEncodeForm) {
  struct Case {
    const char* in;
    const char* out;
  };
  static const Case kCases[] = {
      {"a b\rb", "a+bb"},
      {"a b\r\nc:", "a+b%0Ac%3A"},
      {"Zz09", "Zz09"},
      {"%+&=\xe9", "%25%2B%26%3D%E9"},
      {"", ""},
  };
  for (const Case& c : kCases) EXPECT_EQ(Encoded(c.in, kCrashReportSize), c.out) << c.in;
  // Cut to the buffer, never inside an escape.
  EXPECT_EQ(Encoded("ab:c", 5), "ab");
  // "ab%3A" is five characters and needs a sixth for the terminating zero. With a capacity of 5
  // the whole escape goes, and nothing after it is written either, so the "c" is lost too.
  EXPECT_EQ(Encoded("ab:c", 6), "ab%3A");
}

TEST(CrashReport, ReportText) {
  ScratchHome home;
  TakeCrashReportSettings();
  char report[kCrashReportSize];
  size_t length = BuildCrashReport(report, sizeof report, SIGSEGV, 0x1234, nullptr);
  EXPECT_EQ(length, std::strlen(report));
  std::string text = report;
  // Position 0 makes this a test of how the text begins: 32 dashes open each report.
  EXPECT_EQ(text.rfind(std::string(32, '-') + "\nPlease e-mail this report to ", 0), 0u) << text;
  for (const char* line : {"\nPROGRAM: ", "\nVERSION: ", "\nCOMPILED: ", "\nOS: LINUX\nOSVERSION: ",
                           "\nDATE: ", "\nTYPE: 0000000b\n", "\nADDRESS: 00001234\n",
                           "\nADDR_WINMAIN: "})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  // A report too long for its buffer is cut and stays terminated.
  char small[40];
  // The result is the length written, here 39, not the length the full report would have had, as
  // snprintf would return.
  EXPECT_EQ(BuildCrashReport(small, sizeof small, SIGSEGV, 0, nullptr), sizeof small - 1);
  EXPECT_EQ(std::strlen(small), sizeof small - 1);
}

TEST(CrashReport, ReportsAreAppendedOnceEach) {
  ScratchHome home;
  std::string folder = home.Home() + "/";
  // The flag is global and a written report leaves it set, so each test sets it first and clears
  // it at the end.
  gCrashReportDone = 0;
  WriteCrashLog(folder.c_str(), SIGSEGV, 0, nullptr);
  // A second fault during the report writes nothing.
  WriteCrashLog(folder.c_str(), SIGBUS, 0, nullptr);
  std::string log = ScratchHome::ReadFile(folder + "crash.log");
  EXPECT_NE(log.find("TYPE: 0000000b"), std::string::npos);
  // The types are signal numbers in hexadecimal: b is 11 for SIGSEGV and 7 is SIGBUS on Linux.
  EXPECT_EQ(log.find("TYPE: 00000007"), std::string::npos);

  gCrashReportDone = 0;
  WriteCrashLog(folder.c_str(), SIGFPE, 0, nullptr);
  log = ScratchHome::ReadFile(folder + "crash.log");
  size_t first = log.find(std::string(32, '-'));
  ASSERT_NE(first, std::string::npos);
  // A second row of dashes after the first shows that the new report was added to the file and did
  // not replace it.
  EXPECT_NE(log.find(std::string(32, '-'), first + 1), std::string::npos);
  EXPECT_NE(log.find("TYPE: 00000008"), std::string::npos);
  gCrashReportDone = 0;
}

TEST(CrashReport, ServerModeWritesNoReport) {
  ScratchHome home;
  std::string folder = home.Home() + "/";
  // Setting the flag in advance, as the server mode does, makes the first report count as already
  // written.
  gCrashReportDone = 1;
  WriteCrashLog(folder.c_str(), SIGSEGV, 0, nullptr);
  EXPECT_FALSE(std::filesystem::exists(folder + "crash.log"));
  gCrashReportDone = 0;
}

// Runs in the forked child. If the folders cannot be set up, the ASSERT returns from here without
// a signal, and the parent's EXPECT_EXIT fails.
void CrashWithTheFilter() {
  ASSERT_TRUE(SetUpApplicationFolders());
  gCrashReportDone = 0;
  InstallCrashFilter();
  std::raise(SIGSEGV);
}

TEST(CrashReport, DeliberateCrashWritesTheReportIntoTheSettingsFolder) {
  // Forked, so that the child reports into this test's home.
  GTEST_FLAG_SET(death_test_style, "fast");
  ScratchHome home;
  // The child must still die of SIGSEGV, so the filter has to let the signal take its course after
  // the report. "crash.log" is a pattern that must appear in what the child prints to standard
  // error.
  EXPECT_EXIT(CrashWithTheFilter(), ::testing::KilledBySignal(SIGSEGV), "crash.log");
  std::string log = ScratchHome::ReadFile(home.Settings() + "crash.log");
  EXPECT_NE(log.find("TYPE: 0000000b"), std::string::npos) << log;
#if defined(__x86_64__)
  // The instruction pointer, the code bytes and the stack are checked only on x86-64, where the
  // registers have these names.
  EXPECT_NE(log.find("\nRIP: "), std::string::npos) << log;
  EXPECT_NE(log.find("\nINSTR: "), std::string::npos) << log;
  EXPECT_NE(log.find("\nSTK8: "), std::string::npos) << log;
#endif
}

}  // namespace crash_report_test

// The program log file: numbered dated lines, the backup of the previous
// run, the limit of lines per run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "tests/toolbox_core/files_test_support.h"

namespace log_program_log {

// The text has the shape: '#' a digit, '?' a digit or none, any other
// character itself. (std::regex draws false warnings from GCC 12.)
bool HasShape(const char* text, const char* shape) {
  // When the shape ends, the text must have ended too. A text that ends first stops at its null,
  // which is no digit and equals no shape character, so nothing past it is read.
  if (!*shape) return !*text;
  const bool digit = std::isdigit(static_cast<unsigned char>(*text)) != 0;
  // Takes a digit if that lets the rest match, else skips the '?'. For "#?/" against "7/", '#'
  // takes the 7, '/' is no digit, and the '?' is passed over.
  if (*shape == '?') return (digit && HasShape(text + 1, shape + 1)) || HasShape(text, shape + 1);
  if (*shape == '#') return digit && HasShape(text + 1, shape + 1);
  return *text == *shape && HasShape(text + 1, shape + 1);
}

TEST(ProgramLog, LinesAreNumberedAndDated) {
  ScratchFolder scratch;
  ReportSink sink;
  WriteProgramLog("first %d", 1);
  WriteProgramLog("%s", "second");
  std::string log = scratch.Read("KRVP-log.txt");
  // The first two date fields may have one digit or two, so the check does not depend on the day
  // of the run.
  EXPECT_TRUE(HasShape(log.c_str(),
                       "1 #?/#?/#### ##:##:## first 1\n"
                       "2 #?/#?/#### ##:##:## second\n"))
      << log;
}

TEST(ProgramLog, TwoThousandAndOneCallsLeaveTwoThousandLines) {
  ScratchFolder scratch;
  ReportSink sink;
  for (int i = 1; i <= 2001; ++i) WriteProgramLog("call %d", i);
  std::string log = scratch.Read("KRVP-log.txt");
  // The abort notice ends without a line feed, so this counts the numbered lines alone.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2000);
  const std::string abort = "Too many lines, aborting";
  ASSERT_GE(log.size(), abort.size());
  EXPECT_EQ(log.substr(log.size() - abort.size()), abort);
  size_t lastLine = log.rfind('\n', log.size() - abort.size() - 2);
  EXPECT_EQ(log.substr(lastLine + 1, 5), "2000 ");
  EXPECT_NE(log.find(" call 2000\n"), std::string::npos);
  EXPECT_EQ(log.find("call 2001"), std::string::npos);
  EXPECT_EQ(gProgramLog.linesWritten, 2000u);
}

TEST(ProgramLog, ASecondRunMovesTheLogToTheBackup) {
  ScratchFolder scratch;
  ReportSink sink;
  scratch.Write("KRVP-log.bak.txt", "older run");
  WriteProgramLog("run one");
  WriteProgramLog("run one again");
  // There was no log to move at the first line, and the second line of the same run moves nothing,
  // so the old backup is still whole.
  EXPECT_EQ(scratch.Read("KRVP-log.bak.txt"), "older run");

  // With the state reset, the next write moves the existing log over the old backup and numbers
  // from 1 again.
  gProgramLog = {0, 1};  // the next run of the program
  WriteProgramLog("run two");
  std::string backup = scratch.Read("KRVP-log.bak.txt");
  std::string log = scratch.Read("KRVP-log.txt");
  EXPECT_NE(backup.find("run one\n"), std::string::npos);
  EXPECT_NE(backup.find("run one again\n"), std::string::npos);
  EXPECT_EQ(log.find("run one"), std::string::npos);
  EXPECT_EQ(log.substr(0, 2), "1 ");
  EXPECT_NE(log.find("run two\n"), std::string::npos);
}

TEST(ProgramLog, LinesStayInTheSettingsFolderWhateverIsCurrent) {
  ScratchFolder scratch;
  ReportSink sink;
  scratch.MakeFolder("settings");
  scratch.MakeFolder("elsewhere");
  SetCurrentFolderPath(0, "settings");
  GetCurrentFolder(nullptr, nullptr, &gProgramFolders.userSettings);
  // Moved away only after the settings folder was recorded, so a log that followed the current
  // folder would land in "elsewhere".
  SetCurrentFolderPath(0, "../elsewhere");
  WriteProgramLog("one");
  WriteProgramLog("two");
  // Writing the log leaves the caller's current folder as it was.
  EXPECT_EQ(CurrentFolderPath(), scratch.path() + "/elsewhere/");
  EXPECT_FALSE(scratch.Exists("elsewhere/KRVP-log.txt"));
  std::string log = scratch.Read("settings/KRVP-log.txt");
  EXPECT_NE(log.find("one\n"), std::string::npos);
  EXPECT_NE(log.find("two\n"), std::string::npos);
}

TEST(ProgramLog, ProductCodeNamesTheFile) {
  ScratchFolder scratch;
  ReportSink sink;
  // The code takes the place of the KRVP prefix that the other tests read.
  gLogSettings.productCode = "TEST";
  WriteProgramLog("named");
  EXPECT_TRUE(scratch.Exists("TEST-log.txt"));
}

TEST(ProgramLog, LogThatCannotBeOpenedLosesTheLineQuietly) {
  ScratchFolder scratch;
  ReportSink sink;
  scratch.MakeFolder("settings");
  SetCurrentFolderPath(0, "settings");
  GetCurrentFolder(nullptr, nullptr, &gProgramFolders.userSettings);
  SetCurrentFolderPath(0, "..");
  // std::filesystem::remove deletes a folder only when it is empty, so this comes before the first
  // write. The recorded settings folder then no longer exists.
  std::filesystem::remove(scratch / "settings");
  WriteProgramLog("lost");
  WriteProgramLog("lost again");
  // A line counts only when it was written, so two lost lines leave the count at zero.
  EXPECT_EQ(gProgramLog.linesWritten, 0u);
  EXPECT_FALSE(scratch.Exists("KRVP-log.txt"));
  EXPECT_TRUE(ReportSink::alerts().empty());
}

}  // namespace log_program_log

// Trace lines, the layer's alert and the error report for the user.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/toolbox_core/files_test_support.h"

namespace log_reports {

// Checks how trace lines, error reports and alerts leave the program. The LogPrintf tests collect
// lines in the static vector behind TraceLines(), which each of them clears first. An error report
// is written to the program log, and server mode, ErrorReportOpen and the modal dialog callback
// then decide whether it reaches ReportSink::reports(), ReportSink::alerts() or neither. The last
// test puts its own callbacks under AlertPrintf.
std::vector<std::pair<int, std::string>>& TraceLines() {
  static std::vector<std::pair<int, std::string>> lines;
  return lines;
}

TEST(LogPrintf, AppendsOneCarriageReturn) {
  ReportSink sink;
  TraceLines().clear();
  sink.ops().LogWindowLine = [](int level, const char* text) { TraceLines().emplace_back(level, text); };
  LogPrintf(1, "abc");
  LogPrintf(2, "done\r");
  LogPrintf(0, "%s=%d", "n", 5);
  LogPrintf(0, "%s", "");
  ASSERT_EQ(TraceLines().size(), 4u);
  EXPECT_EQ(TraceLines()[0], std::make_pair(1, std::string("abc\r")));
  // A text that already ends in a carriage return gets no second one.
  EXPECT_EQ(TraceLines()[1], std::make_pair(2, std::string("done\r")));
  EXPECT_EQ(TraceLines()[2].second, "n=5\r");
  EXPECT_EQ(TraceLines()[3].second, "\r");
}

TEST(LogPrintf, LongTextIsCutAndStillEndsTheLine) {
  ReportSink sink;
  TraceLines().clear();
  sink.ops().LogWindowLine = [](int level, const char* text) { TraceLines().emplace_back(level, text); };
  LogPrintf(0, "%s", std::string(5000, 'x').c_str());
  ASSERT_EQ(TraceLines().size(), 1u);
  // Of the 5000 characters 4094 are kept; with the carriage return that makes 4095, so the cut
  // never costs the line its ending.
  EXPECT_EQ(TraceLines()[0].second.size(), 4095u);
  EXPECT_EQ(TraceLines()[0].second.back(), '\r');
}

TEST(ErrorReport, GoesToTheLogAndTheAlert) {
  ScratchFolder scratch;
  ReportSink sink;
  ReportErrorAlert("Can't open '%s'", "x.pdf");
  EXPECT_EQ(ReportSink::reports(), std::vector<std::string>{"Can't open 'x.pdf'"});
  EXPECT_NE(scratch.Read("KRVP-log.txt").find(" Collapse: 'Can't open 'x.pdf''\n"), std::string::npos);
  // Must be zero again, or the next report would go to the plain alert.
  EXPECT_EQ(ErrorReportOpen, 0);
}

TEST(ErrorReport, ServerModeKeepsItInTheLog) {
  ScratchFolder scratch;
  ReportSink sink;
  gLogSettings.serverMode = true;
  ReportErrorAlert("quiet");
  EXPECT_TRUE(ReportSink::reports().empty());
  EXPECT_TRUE(ReportSink::alerts().empty());
  EXPECT_NE(scratch.Read("KRVP-log.txt").find("Collapse: 'quiet'"), std::string::npos);
}

TEST(ErrorReport, AReportInsideAReportTakesThePlainBox) {
  ScratchFolder scratch;
  ReportSink sink;
  // Reports again while the outer report is still being shown. The inner one has to take the
  // alert, since coming back to this callback would recurse without end.
  sink.ops().ShowErrorReport = [](const char* text) {
    ReportSink::reports().emplace_back(text);
    ReportErrorAlert("inner");
  };
  ReportErrorAlert("outer");
  EXPECT_EQ(ReportSink::reports(), std::vector<std::string>{"outer"});
  EXPECT_EQ(ReportSink::alerts(), std::vector<std::string>{"inner"});
  std::string log = scratch.Read("KRVP-log.txt");
  EXPECT_NE(log.find("Collapse: 'outer'"), std::string::npos);
  EXPECT_NE(log.find("Collapse: 'inner'"), std::string::npos);
}

TEST(ErrorReport, CommandLineJobAndModalDialog) {
  ScratchFolder scratch;
  ReportSink sink;
  ErrorReportOpen = 1;  // as the command-line job sets it
  ReportErrorAlert("job");
  // ErrorReportOpen is still 1 here, but with a modal dialog open even the plain alert is left
  // out, so "job" stays the only one.
  sink.ops().ModalDialogOpen = [] { return true; };
  ReportErrorAlert("under a dialog");
  // Set by hand above, so it is cleared by hand for the tests that follow.
  ErrorReportOpen = 0;
  EXPECT_TRUE(ReportSink::reports().empty());
  EXPECT_EQ(ReportSink::alerts(), std::vector<std::string>{"job"});
}

TEST(ErrorReport, LeavesTheMemoryErrorBeingReported) {
  ScratchFolder scratch;
  ReportSink sink;
  sink.ops().LogWindowLine = [](int, const char*) {};
  // Reporting a memory failure must not overwrite the error it reports, although it writes a log
  // and a trace line on the way.
  gMemErr = memFullErr;
  ReportErrorAlert("out of memory");
  LogPrintf(0, "trace");
  EXPECT_EQ(MemError(), memFullErr);
  gMemErr = noErr;
}

int gBeeps = 0;
std::vector<std::string> gShown;

TEST(AlertPrintf, ShowsNothingWhileItsBoxIsUp) {
  // The first callback calls AlertPrintf while its own box is up. That inner call is dropped, so
  // "nested" never reaches gShown.
  static const PlatformAlertOps kNesting = {
      [](const char* caption, const char* text) {
        gShown.push_back(std::string(caption) + "|" + text);
        AlertPrintf("nested");
      },
      [] { ++gBeeps; }};
  // The callback table and the beep switch outlive the test, so both are saved here and put back.
  const PlatformAlertOps* previous = SetPlatformAlert(&kNesting);
  int16_t beep = gBeepSwitch;
  gShown.clear();
  gBeeps = 0;
  // On for the first alert and off for the second, which is why gBeeps ends at 1.
  gBeepSwitch = 1;
  AlertPrintf("value %d", 42);
  gBeepSwitch = 0;
  AlertPrintf("silent");
  gBeepSwitch = beep;
  SetPlatformAlert(previous);
  EXPECT_EQ(gShown, (std::vector<std::string>{"W-VEMO Message|value 42", "W-VEMO Message|silent"}));
  EXPECT_EQ(gBeeps, 1);
}

}  // namespace log_reports

// The diagnostic lines and the formatted alert: their exact line formats,
// where each goes, and what happens to percent signs and long messages.
#include <gtest/gtest.h>

#include <string>

#include "app/shell/diagnostics.h"
#include "tests/app/folders_test_support.h"
#include "toolbox/core/shell_hooks.h"

namespace {

// Pins down the exact text that the logging and alert calls produce. The fixture points
// gShellHooks at ShowFormattedAlert and WriteLogLine, and the tests then read back what
// ReportRecorder collected in its trace and alert lists. The file name quoted by a letal error is
// global state, so it is cleared both before and after each test; otherwise one test's name would
// turn up in the next one's message.
class DiagnosticLines : public ::testing::Test {
 protected:
  void SetUp() override {
    gShellHooks.ReportAlert = ShowFormattedAlert;
    gShellHooks.LogLine = WriteLogLine;
    SetLetalErrorFileName(nullptr);
  }
  void TearDown() override { SetLetalErrorFileName(nullptr); }
  ScratchHome home_;
};

TEST_F(DiagnosticLines, ErrorAndWarningGoToTheTraceAtLevelTwo) {
  const char* empty = "";
  LogError("pdfressources", 176, "Ressource file not found");
  LogWarning("pdfmodule", 12, "%d pages, %s", 3, "ok");
  // An empty message still gives the whole prefix, including the space after the bracket, and the
  // closing return.
  LogWarning("pdfmodule", 13, empty);
  const auto& trace = ReportRecorder::Trace();
  ASSERT_EQ(trace.size(), 3u);
  EXPECT_EQ(trace[0], std::make_pair(2, std::string("*** Error (pdfressources,176) Ressource file not found\r")));
  EXPECT_EQ(trace[1], std::make_pair(2, std::string("*** Warning (pdfmodule,12) 3 pages, ok\r")));
  EXPECT_EQ(trace[2], std::make_pair(2, std::string("*** Warning (pdfmodule,13) \r")));
  EXPECT_TRUE(ReportRecorder::Alerts().empty());
}

TEST_F(DiagnosticLines, LetalErrorIsReportedWithTheDocumentName) {
  ReportLetalError("pdfressources", 181, "Ressource file not found");
  SetLetalErrorFileName("score.pdf");
  ReportLetalError("pdfpage", 7, "page %d", 4);
  const auto& alerts = ReportRecorder::Alerts();
  ASSERT_EQ(alerts.size(), 2u);
  // With no name set the quotes stay, with nothing between them.
  EXPECT_EQ(alerts[0], "*** Letal Error (pdfressources,181) Ressource file not found File ''");
  EXPECT_EQ(alerts[1], "*** Letal Error (pdfpage,7) page 4 File 'score.pdf'");
}

TEST_F(DiagnosticLines, AlertShowsPercentSignsUnchanged) {
  ReportAlert("100%% done");
  // The argument itself holds %d and %s. Formatting the finished text a second time would look for
  // arguments that were never passed.
  ReportAlert("%s", "50% off %d %s");
  const auto& alerts = ReportRecorder::Alerts();
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[0], "100% done");
  EXPECT_EQ(alerts[1], "50% off %d %s");
}

TEST_F(DiagnosticLines, LogLineEndsWithALineFeed) {
  LogLine("x=%d", 3);
  ASSERT_EQ(ReportRecorder::Trace().size(), 1u);
  EXPECT_EQ(ReportRecorder::Trace()[0].second, "x=3\n\r");
  EXPECT_EQ(ReportRecorder::Trace()[0].first, 2);
}

TEST_F(DiagnosticLines, LongMessagesAreCutAtTheirBuffer) {
  std::string longText(2000, 'a');
  LogError("m", 1, "%s", longText.c_str());
  ReportLetalError("m", 2, "%s", longText.c_str());
  ASSERT_EQ(ReportRecorder::Trace().size(), 1u);
  // Only the message is cut, to the buffer size less one for the terminator. The prefix and the
  // ending are added in full.
  EXPECT_EQ(ReportRecorder::Trace()[0].second,
            "*** Error (m,1) " + std::string(kDiagnosticMessageSize - 1, 'a') + "\r");
  ASSERT_EQ(ReportRecorder::Alerts().size(), 1u);
  EXPECT_EQ(ReportRecorder::Alerts()[0],
            "*** Letal Error (m,2) " + std::string(kDiagnosticMessageSize - 1, 'a') + " File ''");
}

}  // namespace

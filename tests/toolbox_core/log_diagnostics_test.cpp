// The diagnostic lines and the formatted alert: their exact line formats,
// where each goes, and what happens to percent signs and long messages.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/toolbox_core/files_test_support.h"
#include "toolbox/core/log.h"

namespace log_diagnostics_test {

// Checks the exact text and the destination of the diagnostic calls. The fixture points the trace
// window callback at one static vector, returned by Trace(), which a callback without captures can
// reach. Errors, warnings and log lines are read back from it together with their level, while
// letal errors and alerts are read from ReportSink::reports(). SetUp empties the vector first, so
// no test sees the lines of an earlier one.
std::vector<std::pair<int, std::string>>& Trace() {
  static std::vector<std::pair<int, std::string>> trace;
  return trace;
}

class DiagnosticLines : public ::testing::Test {
 protected:
  void SetUp() override {
    Trace().clear();
    sink_.ops().LogWindowLine = [](int level, const char* text) { Trace().push_back({level, text}); };
    // The name goes into each letal error and lasts beyond one call, so it is cleared both before
    // and after a test.
    SetLetalErrorFileName(nullptr);
  }
  void TearDown() override { SetLetalErrorFileName(nullptr); }
  ScratchFolder scratch_;
  ReportSink sink_;
};

TEST_F(DiagnosticLines, ErrorAndWarningGoToTheTraceAtLevelTwo) {
  const char* empty = "";
  LogError("pdfressources", 176, "Ressource file not found");
  LogWarning("pdfmodule", 12, "%d pages, %s", 3, "ok");
  LogWarning("pdfmodule", 13, empty);
  ASSERT_EQ(Trace().size(), 3u);
  EXPECT_EQ(Trace()[0], std::make_pair(2, std::string("*** Error (pdfressources,176) Ressource file not found\r")));
  EXPECT_EQ(Trace()[1], std::make_pair(2, std::string("*** Warning (pdfmodule,12) 3 pages, ok\r")));
  // An empty message still gets its prefix and carriage return.
  EXPECT_EQ(Trace()[2], std::make_pair(2, std::string("*** Warning (pdfmodule,13) \r")));
  EXPECT_TRUE(ReportSink::reports().empty());
}

TEST_F(DiagnosticLines, LetalErrorIsReportedWithTheDocumentName) {
  ReportLetalError("pdfressources", 181, "Ressource file not found");
  SetLetalErrorFileName("score.pdf");
  ReportLetalError("pdfpage", 7, "page %d", 4);
  EXPECT_EQ(ReportSink::reports(),
            (std::vector<std::string>{"*** Letal Error (pdfressources,181) Ressource file not found File ''",
                                      "*** Letal Error (pdfpage,7) page 4 File 'score.pdf'"}));
}

TEST_F(DiagnosticLines, AlertShowsPercentSignsUnchanged) {
  ReportAlert("100%% done");
  // Formatting happens once: "%%" in a format becomes one sign, but "%d %s" inside an argument is
  // plain text.
  ReportAlert("%s", "50% off %d %s");
  EngineReportError("%s", "engine 10% %s");
  EXPECT_EQ(ReportSink::reports(), (std::vector<std::string>{"100% done", "50% off %d %s", "engine 10% %s"}));
}

TEST_F(DiagnosticLines, LogLineEndsWithALineFeed) {
  LogLine("x=%d", 3);
  ASSERT_EQ(Trace().size(), 1u);
  EXPECT_EQ(Trace()[0], std::make_pair(2, std::string("x=3\n\r")));
}

TEST_F(DiagnosticLines, LongMessagesAreCutAtTheirBuffer) {
  std::string longText(2000, 'a');
  LogError("m", 1, "%s", longText.c_str());
  ReportLetalError("m", 2, "%s", longText.c_str());
  ASSERT_EQ(Trace().size(), 1u);
  // The limit applies to the formatted message alone: one place of the buffer goes to the
  // terminating null, and the prefix and ending are added whole.
  EXPECT_EQ(Trace()[0].second, "*** Error (m,1) " + std::string(kDiagnosticMessageSize - 1, 'a') + "\r");
  EXPECT_EQ(ReportSink::reports(),
            std::vector<std::string>{"*** Letal Error (m,2) " + std::string(kDiagnosticMessageSize - 1, 'a') + " File ''"});
}

}  // namespace log_diagnostics_test

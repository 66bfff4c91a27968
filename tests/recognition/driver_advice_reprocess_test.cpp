// What the driver does after a recognition and for an open document: the
// advice entries that the document's measures call for, and the
// reprocessing that waits for the user's recompute when recomputation is
// not instant.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/device/pdf_document.h"
#include "recognition/document_driver.h"
#include "recognition/records/document_messages.h"
#include "recognition/window_hooks.h"
#include "tests/support/interface_strings.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/memory.h"

namespace driver_advice_reprocess_test {

// Sets a document's measures and flags by hand, calls the driver, and compares what it showed or
// called with an expected list. The fixture replaces the message display and three window hooks
// with recorders that append to gRecorded, in the order the driver calls them. SetUp clears
// gRecorded and creates the document; TearDown frees it and puts back the hooks and capture
// folders that were saved when the fixture was constructed. The advice cases compare the shown
// texts, the reprocessing tests the hook calls.
struct Recorded {
  std::vector<std::string> shown;
  std::vector<std::string> calls;
};
// Global because the recording lambdas capture nothing and could not reach a member of the
// fixture.
Recorded gRecorded;

// The advice entries of the application's list, each naming itself.
std::vector<InterfaceStrings::Entry> AdviceTexts() {
  std::vector<InterfaceStrings::Entry> entries;
  // Each text spells out its own list and entry number, so a wrong entry is named in the failure
  // output.
  for (int16_t entry : {42, 64, 74, 103}) entries.push_back({1000, entry, "list 1000 entry " + std::to_string(entry)});
  return entries;
}

struct DriverDocumentTest : testing::Test {
  // Initialised before SetUp runs, so this holds the hooks as they were before the test replaced
  // them.
  RecognitionWindowHooks savedWindowHooks = gRecognitionWindowHooks;
  CaptureFolders savedCapture = gCaptureFolders;
  InterfaceStrings strings{AdviceTexts()};
  TestInterface ui;
  PDFDocument* document = nullptr;

  void SetUp() override {
    gRecorded = Recorded();
    gCaptureFolders = CaptureFolders{};
    ui.ops.ShowMessage = [](const char* text) { gRecorded.shown.push_back(text); };
    gRecognitionWindowHooks = HeadlessRecognitionWindowHooks();
    gRecognitionWindowHooks.ShowReprocessPending = [](PDFDocument*, bool newMark) {
      gRecorded.calls.push_back(newMark ? "pending new" : "pending again");
    };
    gRecognitionWindowHooks.BeginReprocess = [](PDFDocument*) { gRecorded.calls.push_back("begin"); };
    gRecognitionWindowHooks.EndReprocess = [](PDFDocument*) { gRecorded.calls.push_back("end"); };
    document = NewRecognisedDocument(nullptr, {"advice.pdf"});
    ASSERT_NE(document, nullptr);
  }
  void TearDown() override {
    // googletest runs TearDown even after a failed assertion in SetUp, so the document can be null
    // here.
    if (document) FreeRecognisedDocument(document);
    gRecognitionWindowHooks = savedWindowHooks;
    gCaptureFolders = savedCapture;
  }
};

// One row of measures and the advice expected for it. Measures that a row does not test are left
// at zero, which calls for no advice: an interline of 0, for example, shows nothing even with 11
// messages.
struct AdviceCase {
  const char* title;
  float meanInterline;
  long messages;
  uint8_t highDefinition;
  int16_t headChecks, headProblems;
  uint8_t complexLines;
  int32_t unplaced, ledgerPlaced;
  uint8_t ledgerLines;
  std::vector<std::string> shown;
};

class DriverAdvice : public DriverDocumentTest, public testing::WithParamInterface<AdviceCase> {};

TEST_P(DriverAdvice, ShowsTheEntriesTheMeasuresCallFor) {
  const AdviceCase& c = GetParam();
  document->documentMeanInterline = c.meanInterline;
  // Kind 1 is a reported message; the document's own list is counted.
  for (long i = 0; i < c.messages; ++i) ASSERT_TRUE(AddDocumentMessage(document, 1, 0, 0, 0, nullptr));
  document->options.highDefinition = c.highDefinition;
  document->headCheckCount = c.headChecks;
  document->headProblemCount = c.headProblems;
  document->options.complexLines = c.complexLines;
  document->unplacedSymbolCount = c.unplaced;
  document->ledgerPlacedCount = c.ledgerPlaced;
  document->options.ledgerLines = c.ledgerLines;
  GiveRecognitionAdvice(document);
  // The whole list is compared, so an extra entry or a wrong order fails as well as a missing one.
  EXPECT_EQ(gRecorded.shown, c.shown);
}

const std::string k42 = "list 1000 entry 42";
const std::string k64 = "list 1000 entry 64";
const std::string k74 = "list 1000 entry 74";

// Entry 42 needs an interline above 0 and below 6, more than ten messages and no high definition:
// 5.9 with 11 messages shows it, with 10 it does not. Entry 64 appears for 5 problems in 9 checks
// but not for 4, and not with complexLines set. Entry 74 needs more unplaced symbols than placed
// ones, 3 against 2 but not 3 against 3, and ledgerLines at 1 rather than 2.
INSTANTIATE_TEST_SUITE_P(
    Measures, DriverAdvice,
    testing::Values(
        AdviceCase{"Nothing", 10.0f, 50, 0, 0, 0, 0, 0, 0, 0, {}},
        AdviceCase{"SmallStavesManyMessages", 5.9f, 11, 0, 0, 0, 0, 0, 0, 0, {k42}},
        AdviceCase{"SmallStavesTenMessages", 5.9f, 10, 0, 0, 0, 0, 0, 0, 0, {}},
        AdviceCase{"SmallStavesInHighDefinition", 5.9f, 11, 1, 0, 0, 0, 0, 0, 0, {}},
        AdviceCase{"InterlineSix", 6.0f, 11, 0, 0, 0, 0, 0, 0, 0, {}},
        AdviceCase{"NoInterline", 0.0f, 11, 0, 0, 0, 0, 0, 0, 0, {}},
        AdviceCase{"HeadProblemsOverHalf", 0, 0, 0, 9, 5, 0, 0, 0, 0, {k64}},
        AdviceCase{"HeadProblemsIntegerHalf", 0, 0, 0, 9, 4, 0, 0, 0, 0, {}},
        AdviceCase{"HeadProblemsComplexLines", 0, 0, 0, 9, 5, 1, 0, 0, 0, {}},
        AdviceCase{"UnplacedLedgerLines", 0, 0, 0, 0, 0, 0, 3, 2, 1, {k74}},
        AdviceCase{"UnplacedNotMoreThanPlaced", 0, 0, 0, 0, 0, 0, 3, 3, 1, {}},
        AdviceCase{"UnplacedOtherLedgerOption", 0, 0, 0, 0, 0, 0, 3, 2, 2, {}},
        AdviceCase{"AllInOrder", 4.0f, 20, 0, 9, 5, 0, 3, 2, 1, {k42, k64, k74}}),
    [](const testing::TestParamInfo<AdviceCase>& info) { return info.param.title; });

TEST_F(DriverDocumentTest, WithoutInstantRecomputationTheDocumentOnlyWaits) {
  document->captureSettings.instantRecomputation = 0;
  document->restructurePending = 1;
  // The first call marks the document as waiting and reports a new mark; the second finds the mark
  // already set and only reports it again.
  ReprocessDocument(document);
  ReprocessDocument(document);
  EXPECT_EQ(document->reprocessPending, 1);
  EXPECT_EQ(document->restructurePending, 1) << "nothing was recomputed";
  EXPECT_EQ(gRecorded.calls, (std::vector<std::string>{"pending new", "pending again"}));

  // This recomputes although instant recomputation is still off. The pending hook is called once
  // more after the end, with newMark false.
  ReprocessIfPending(document);
  EXPECT_EQ(document->reprocessPending, 0);
  EXPECT_EQ(document->restructurePending, 0);
  EXPECT_EQ(gRecorded.calls, (std::vector<std::string>{"pending new", "pending again", "begin",
                                                       "end", "pending again"}));
  // Emptied so that a call recorded below can only come from the second ReprocessIfPending.
  gRecorded.calls.clear();
  ReprocessIfPending(document);
  EXPECT_TRUE(gRecorded.calls.empty()) << "no waiting reprocessing runs twice";
}

TEST_F(DriverDocumentTest, InstantReprocessingFreesTheBarMapAndRecomputes) {
  // The map and its count are given values so that the test can see both cleared; the count must
  // not outlive the map it describes.
  document->barMap = NewHandleBudget(64);
  document->barMapCount = 4;
  document->createdTicks = 0;
  document->restructurePending = 1;
  ReprocessDocument(document);
  EXPECT_EQ(document->barMap, nullptr);
  EXPECT_EQ(document->barMapCount, 0);
  EXPECT_EQ(document->restructurePending, 0);
  EXPECT_EQ(document->reprocessPending, 0);
  // No pending call is recorded: an instant run goes straight from begin to end without marking
  // the document as waiting.
  EXPECT_EQ(gRecorded.calls, (std::vector<std::string>{"begin", "end"}));
}

}  // namespace driver_advice_reprocess_test

// The user's stored corrections: one entry per IndexInPdf and kind, the
// removals with their undo snapshots, the 32-level history, the objects a
// kind-16 entry switches off, the pages marked for a new recognition, and
// the keyed text they are stored in, read back as untrusted input.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pdfcapture/pages/graphic_objects.h"
#include "recognition/bars/bars.h"
#include "recognition/corrections/corrections.h"
#include "recognition/records/part_records.h"
#include "tests/recognition/correction_text.h"
#include "tests/recognition/staff_page.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/settings.h"

namespace stored_corrections_test {

// Covers the table of stored corrections through its whole life: adding, finding, removing and
// undoing entries, applying them to objects and symbols, and passing them through their text form.
// Each test starts with two one-staff pages and an empty list of caught warnings. An entry is the
// four numbers key, kind, value and extra, and the tests mostly compare whole tables, order
// included. Changes to disabled objects also clear the processed mark of the page concerned and
// set the document's pending flag, so those tests mark everything processed first.
std::vector<CorrectionRecord> Table(PDFDocument* document) { return CorrectionTable(document); }

// Compares field by field and in order, so two tables with the same entries in another order are
// different.
bool Same(const std::vector<CorrectionRecord>& a, const std::vector<CorrectionRecord>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].key != b[i].key || a[i].kind != b[i].kind || a[i].value != b[i].value || a[i].extra != b[i].extra)
      return false;
  return true;
}

// Global because the warning hook is a lambda without captures and can reach nothing of the
// fixture. SetUp empties it for each test.
std::vector<std::string> gWarnings;

class StoredCorrections : public StaffPage {
 protected:
  void SetUp() override {
    StaffPage::SetUp();
    saved_ = gCaptureFolders;
    gWarnings.clear();
    DiagnosticHooks::OnWarning() = [](const char*, long, const char* text) { gWarnings.push_back(text); };
    AddPage(1);
    AddPage(1);
  }
  // The document goes first: its snapshots are freed through our service.
  void TearDown() override {
    StaffPage::TearDown();
    gCaptureFolders = saved_;
  }
  // An object of the page that FindObjectById can see; its PDF index.
  int32_t AddVisibleObject(long page) {
    const int32_t id = AddObject(page, PDF_PATH)->pdfIndex;
    // AddObject appends the record without touching objectCount, so the count is brought up to
    // date here; the lookup by id depends on it.
    page_(page)->objectCount = static_cast<int32_t>(CountHandleRecords(page_(page)->objects, sizeof(PDFObject)));
    return id;
  }
  // Sets the state after a finished recognition, so that a mark cleared later must come from the
  // call under test.
  void MarkProcessed() {
    for (long p = 0; p < CountPageRecords(document_->pages); ++p) page_(p)->processed = 1;
    document_->restructurePending = 0;
  }
  std::string Written() { return WrittenCorrections(document_); }
  bool Read(const std::string& text) { return ReadCorrectionsText(document_, text); }
  DiagnosticHooks diagnostics_;
  CaptureFolders saved_;
};

TEST_F(StoredCorrections, TheSameIndexAndKindKeepsOneEntryWithTheSecondValue) {
  EXPECT_TRUE(AddCorrection(document_, 0, 77, kCorrectionNoteDuration, 10, 0, false));
  EXPECT_TRUE(AddCorrection(document_, 0, 77, kCorrectionNoteDots, 46, 0, false));
  // The third call meets the pair 77 and NoteDuration again. It overwrites value and extra where
  // the entry stands, so the duration stays ahead of the dots.
  EXPECT_TRUE(AddCorrection(document_, 0, 77, kCorrectionNoteDuration, 20, 5, false));
  EXPECT_TRUE(Same(Table(document_), {{77, kCorrectionNoteDuration, 20, 5}, {77, kCorrectionNoteDots, 46, 0}}));
  EXPECT_EQ(CountCorrectionsUndo(document_), 0) << "no snapshot without undo";
}

TEST_F(StoredCorrections, NothingIsRecordedWithoutADocument) {
  EXPECT_FALSE(AddCorrection(nullptr, 0, 1, kCorrectionClef, 1, 0, true));
}

TEST_F(StoredCorrections, FindingByKindOrAnyKindAndTheObjectEntries) {
  AddCorrection(document_, 0, 5, kCorrectionClef, 3, 0, false);
  AddCorrection(document_, 0, 5, kCorrectionDisableObject, 5, 0, false);
  AddCorrection(document_, 0, 9, kCorrectionWord, 3, 0, false);
  // Kind 0 in a search matches whatever kind comes first for that key, here the clef.
  EXPECT_EQ(FindCorrection(document_, 5, 0)->kind, kCorrectionClef);
  EXPECT_EQ(FindCorrection(document_, 5, kCorrectionDisableObject)->value, 5);
  EXPECT_EQ(FindCorrection(document_, 6, 0), nullptr);
  // The result is a row number, not a key. Key 5 has a clef in row 0, which is passed over for the
  // object entry in row 1.
  EXPECT_EQ(FindObjectCorrection(document_, 5), 1);
  EXPECT_EQ(FindObjectCorrection(document_, 9), 2);
  EXPECT_EQ(FindObjectCorrection(document_, 6), -1);
  EXPECT_TRUE(RemoveCorrection(document_, 5, kCorrectionClef));
  EXPECT_FALSE(RemoveCorrection(document_, 5, kCorrectionClef));
  EXPECT_EQ(CountCorrectionsUndo(document_), 0) << "RemoveCorrection takes no snapshot";
}

TEST_F(StoredCorrections, RemovingThreeEntriesOfAnObjectIsUndoneOneByOne) {
  AddCorrection(document_, 0, 8, kCorrectionNoteDuration, 1, 0, false);
  AddCorrection(document_, 0, 9, kCorrectionClef, 2, 0, false);
  AddCorrection(document_, 0, 8, kCorrectionNoteDots, 46, 0, false);
  AddCorrection(document_, 0, 8, kCorrectionNoteAccidental, 4097, 0, false);
  const std::vector<CorrectionRecord> full = Table(document_);
  RemoveCorrectionsOf(document_, 0, 8);
  EXPECT_TRUE(Same(Table(document_), {{9, kCorrectionClef, 2, 0}}));
  // One call removes three entries but takes a snapshot before each, so the user gets them back
  // one at a time.
  ASSERT_EQ(CountCorrectionsUndo(document_), 3);
  UndoLastCorrection(document_);
  // The last snapshot was taken with the accidental still in the table, so the first undo brings
  // back that entry alone.
  EXPECT_TRUE(Same(Table(document_), {{9, kCorrectionClef, 2, 0}, {8, kCorrectionNoteAccidental, 4097, 0}}));
  UndoLastCorrection(document_);
  EXPECT_EQ(Table(document_).size(), 3u);
  UndoLastCorrection(document_);
  // A snapshot holds the whole table, so the entries return to their old rows and not to the end.
  EXPECT_TRUE(Same(Table(document_), full));
  EXPECT_EQ(CountCorrectionsUndo(document_), 0);
  UndoLastCorrection(document_);
  EXPECT_TRUE(Same(Table(document_), full)) << "an empty history changes nothing";
}

TEST_F(StoredCorrections, TheHistoryKeepsThe32NewestSnapshots) {
  // Entry i has key 100 + i, so the last key left after an undo tells which snapshot was restored.
  for (int32_t i = 0; i < 33; ++i) AddCorrection(document_, 0, 100 + i, kCorrectionClef, i, 0, true);
  ASSERT_EQ(CountCorrectionsUndo(document_), 32);
  // Snapshot n was taken before entry n was added: the oldest (empty) one
  // is gone, so undoing 32 times goes back to the first entry alone.
  for (int n = 32; n >= 1; --n) {
    UndoLastCorrection(document_);
    ASSERT_EQ(CountCorrections(document_->corrections), n) << "after undoing entry " << n;
    // For n = 32 the table holds keys 100 to 131, and its last row, 31, must be 131. For n = 1
    // only key 100 is left.
    EXPECT_EQ(CorrectionAt(document_->corrections, n - 1)->key, 100 + n - 1);
  }
  EXPECT_EQ(CountCorrectionsUndo(document_), 0);
}

TEST_F(StoredCorrections, TheCaptureFreesTheHistoryWithTheDocument) {
  // Remembered so that the fixture's document can be made current again once the second one has
  // been freed.
  PDFDocument* current = currentDocument;
  PDFDocument* other = NewRecognisedDocument(nullptr, {"undo.pdf"});
  ASSERT_NE(other, nullptr);
  for (int32_t i = 0; i < 5; ++i) AddCorrection(other, 0, i, kCorrectionClef, i, 0, true);
  ASSERT_EQ(CountCorrectionsUndo(other), 5);
  // Freeing the document frees every snapshot with it: the sanitizer's
  // leak check at the end finds none of their tables.
  FreeRecognisedDocument(other);
  currentDocument = current;
  for (int32_t i = 0; i < 5; ++i) AddCorrection(document_, 0, i, kCorrectionClef, i, 0, true);
  ClearCorrectionsUndo(document_);
  EXPECT_EQ(CountCorrectionsUndo(document_), 0);
  // Clearing gives up the handle itself; a handle of size zero would not be enough.
  EXPECT_EQ(document_->correctionsUndo, nullptr);
}

TEST_F(StoredCorrections, ADisabledObjectIsOffOnEveryRunAndItsPageReprocessed) {
  const int32_t kept = AddVisibleObject(1);
  const int32_t off = AddVisibleObject(1);
  MarkProcessed();
  // For this kind both the key and the value carry the PDF index of the object.
  AddCorrection(document_, 1, off, kCorrectionDisableObject, off, 0, true);
  EXPECT_EQ(page_(1)->processed, 0);
  EXPECT_EQ(page_(0)->processed, 1);
  EXPECT_EQ(document_->restructurePending, 1);
  // Each run enables every object and then applies the table again. The second pass shows that the
  // entry is still there and has the same effect.
  for (int run = 0; run < 2; ++run) {
    EnableAllObjects(document_);
    ApplyDisabledObjects(document_);
    long page = -1;
    EXPECT_EQ(FindObjectById(document_, off, &page)->enabled, 0);
    EXPECT_EQ(FindObjectById(document_, kept, &page)->enabled, 1);
  }
  MarkProcessed();
  // The arguments are page 1 and row 0 of the table, which holds the disabling entry alone.
  RemoveCorrectionAt(document_, 1, 0);
  EXPECT_EQ(page_(1)->processed, 0) << "removing it reprocesses the page too";
  EXPECT_EQ(document_->restructurePending, 1);
}

TEST_F(StoredCorrections, AMissingObjectIsReportedAndTheEntryStays) {
  // AddObject counts indexes up from the document's last one, and no object was added here, so
  // 4242 matches nothing.
  AddCorrection(document_, 0, 4242, kCorrectionDisableObject, 4242, 0, false);
  ApplyDisabledObjects(document_);
  ASSERT_EQ(gWarnings.size(), 1u);
  EXPECT_EQ(gWarnings[0], "Object to delete, id #4242 not found");
  EXPECT_EQ(CountCorrections(document_->corrections), 1);
}

TEST_F(StoredCorrections, WordFreeTextAndObjectEntriesMarkTheirObjectsPages) {
  const int32_t word = AddVisibleObject(1);
  AddCorrection(document_, 1, word, kCorrectionWord, word, 0, false);
  AddCorrection(document_, 0, 3, kCorrectionClef, 2, 0, false);
  // Comes after the entries are added, since adding one may itself clear a page's mark. What is
  // cleared from here on is the work of MarkCorrectedPagesForReprocess.
  MarkProcessed();
  MarkCorrectedPagesForReprocess(document_);
  EXPECT_EQ(page_(0)->processed, 1) << "a clef correction marks nothing";
  EXPECT_EQ(page_(1)->processed, 0);
  EXPECT_EQ(document_->restructurePending, 1);
}

TEST_F(StoredCorrections, AKeyCorrectionForAMissingBarChangesNothing) {
  // The fixture's pages have staves but no bars, so no bar can match the key.
  AddCorrection(document_, 0, 99999, kCorrectionKey, 3, 0, false);
  ApplySymbolCorrections(document_);
  EXPECT_TRUE(gWarnings.empty()) << "reported only as an alert in debug mode";
  EXPECT_EQ(CountCorrections(document_->corrections), 1);
}

TEST_F(StoredCorrections, ASymbolCorrectionWithoutItsSymbolWarns) {
  AddCorrection(document_, 0, 31337, kCorrectionNoteDuration, 5, 0, false);
  AddCorrection(document_, 0, 7, kCorrectionWord, 3, 0, false);
  // A staff link uses page times 1000 plus staff as its key, so 1000 is staff 0 of page 1. Looked
  // up as a symbol it would give a second warning.
  AddCorrection(document_, 0, 1000, kCorrectionStaffPart, 1, 0, false);
  ApplySymbolCorrections(document_);
  ASSERT_EQ(gWarnings.size(), 1u) << "words and staff links are applied elsewhere";
  EXPECT_EQ(gWarnings[0], "Symbol id #31337 not found");
}

TEST_F(StoredCorrections, WriteThenReadGivesTheSameTable) {
  AddCorrection(document_, 0, 12, kCorrectionNoteDuration, 59, 0, false);
  AddCorrection(document_, 0, 13, kCorrectionWord, 12, 96, false);
  // Key 2001 would be staff 1 of page 2, which this document does not have. Writing and reading
  // carry the entry all the same, along with its negative value.
  AddCorrection(document_, 0, 2001, kCorrectionStaffPart, -2, 0, false);
  AddCorrection(document_, 0, 3, kCorrectionKey, -7, 0, false);
  AddCorrection(document_, 0, 14, kCorrectionFreeText, 2, 0, false);
  const std::vector<CorrectionRecord> table = Table(document_);
  const std::string text = Written();
  EXPECT_NE(text.find("CorrectionBegin \n\t NoteDuration \n\t IndexInPdf 12 \n\t Param 59 0 \nCorrectionEnd"),
            std::string::npos)
      << text;
  // The table is emptied first, so whatever is compared afterwards came from the text.
  DisposeHandleAndClear(&document_->corrections);
  EXPECT_TRUE(Read(text));
  EXPECT_TRUE(Same(Table(document_), table));
}

TEST_F(StoredCorrections, AKindZeroEntryStaysInMemoryButIsNotWritten) {
  const CorrectionRecord memoryOnly{50, 0, 1, 0};
  // Appended to the table directly, past AddCorrection, to get an entry whose kind has no word in
  // the text form.
  ASSERT_TRUE(AppendRecord(&document_->corrections, &memoryOnly, sizeof memoryOnly));
  AddCorrection(document_, 0, 51, kCorrectionClef, 2, 0, false);
  const std::string text = Written();
  EXPECT_EQ(text.find("IndexInPdf 50"), std::string::npos) << text;
  EXPECT_NE(text.find("IndexInPdf 51"), std::string::npos);
  EXPECT_EQ(CountCorrections(document_->corrections), 2);
  DisposeHandleAndClear(&document_->corrections);
  EXPECT_EQ(Written(), "\nCorrectionSymbolsBegin \nCorrectionSymbolsEnd ") << "the pair is written even when empty";
}

// A correction text and the entries that must be in the table after reading it; an empty list
// means that everything was refused.
struct BadBlock {
  const char* name;
  const char* text;
  std::vector<CorrectionRecord> kept;
};

// The kind is given by a word, and a block without a known one is dropped while the next still
// reads. 4294967296 is 2 to the 32nd, one more than 32 bits can hold. A repeated pair follows the
// rule of AddCorrection, so Param 6 replaces Param 1.
const BadBlock kBadBlocks[] = {
    {"kind 0 and kind 99 by their numbers only",
     "CorrectionSymbolsBegin CorrectionBegin IndexInPdf 4 Param 1 0 CorrectionEnd "
     "CorrectionBegin Key IndexInPdf 5 Param 2 0 CorrectionEnd CorrectionSymbolsEnd",
     {{5, kCorrectionKey, 2, 0}}},
    {"IndexInPdf past 32 bits",
     "CorrectionSymbolsBegin CorrectionBegin Mot IndexInPdf 4294967296 Param 1 0 CorrectionEnd CorrectionSymbolsEnd",
     {}},
    {"negative IndexInPdf",
     "CorrectionSymbolsBegin CorrectionBegin Mot IndexInPdf -3 Param 1 0 CorrectionEnd CorrectionSymbolsEnd", {}},
    {"value past 32 bits",
     "CorrectionSymbolsBegin CorrectionBegin Mot IndexInPdf 3 Param 99999999999999999999 0 CorrectionEnd "
     "CorrectionSymbolsEnd",
     {}},
    {"a value that is no number",
     "CorrectionSymbolsBegin CorrectionBegin Mot IndexInPdf 3 Param x 0 CorrectionEnd CorrectionSymbolsEnd", {}},
    {"negative values are kept",
     "CorrectionSymbolsBegin CorrectionBegin Key IndexInPdf 3 Param -7 -1 CorrectionEnd CorrectionSymbolsEnd",
     {{3, kCorrectionKey, -7, -1}}},
    {"the same IndexInPdf and kind merged",
     "CorrectionSymbolsBegin CorrectionBegin Mot IndexInPdf 3 Param 1 0 CorrectionEnd "
     "CorrectionBegin Mot IndexInPdf 3 Param 6 0 CorrectionEnd CorrectionSymbolsEnd",
     {{3, kCorrectionWord, 6, 0}}},
    {"a sub-block without its end", "CorrectionSymbolsBegin CorrectionBegin Mot IndexInPdf 3 Param 1 0", {}},
};

TEST_F(StoredCorrections, ReadEntriesAreCheckedAndMerged) {
  for (const BadBlock& c : kBadBlocks) {
    SCOPED_TRACE(c.name);
    DisposeHandleAndClear(&document_->corrections);
    // The result is not looked at, since the cases are about the entries that remain and some of
    // the texts are cut short.
    Read(c.text);
    EXPECT_TRUE(Same(Table(document_), c.kept));
  }
}

TEST_F(StoredCorrections, AMillionEntryBlockIsReadWithoutTrouble) {
  std::string text = "CorrectionSymbolsBegin ";
  text.reserve(48u * 1000000u);
  // Each of the five forms occurs 200000 times. Form 0 gives a new key every time, forms 1 to 3
  // are refused, and the last form repeats the pair 7 and Key.
  for (long i = 0; i < 1000000; ++i) {
    // Good and bad entries in turn: huge, negative, kinds 0 and 99.
    switch (i % 5) {
      case 0: text += "CorrectionBegin Mot IndexInPdf " + std::to_string(i) + " Param 3 0 CorrectionEnd "; break;
      case 1: text += "CorrectionBegin Mot IndexInPdf 9223372036854775807 Param 3 0 CorrectionEnd "; break;
      case 2: text += "CorrectionBegin Mot IndexInPdf -" + std::to_string(i) + " Param 3 0 CorrectionEnd "; break;
      case 3: text += "CorrectionBegin IndexInPdf 1 Param 3 0 CorrectionEnd "; break;
      default: text += "CorrectionBegin Key IndexInPdf 7 Param " + std::to_string(i) + " 0 CorrectionEnd ";
    }
  }
  text += "CorrectionSymbolsEnd";
  EXPECT_TRUE(Read(text));
  // 200000 distinct word entries and one merged key entry.
  ASSERT_EQ(CountCorrections(document_->corrections), 200001);
  const CorrectionRecord* key = FindCorrection(document_, 7, kCorrectionKey);
  ASSERT_NE(key, nullptr);
  // The last i is 999999, and 999999 modulo 5 is 4, so the final round writes the key entry and
  // its value wins.
  EXPECT_EQ(key->value, 999999);
}

}  // namespace stored_corrections_test

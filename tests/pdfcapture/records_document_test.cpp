// The recognised document: its creation (defaults, producer detection,
// reset capture state), the page start and end, object numbering and the
// growth of the object table, the sort orders and the freeing of it all.
#include <gtest/gtest.h>

#include <poppler/GlobalParams.h>
#include <poppler/PDFDoc.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pdfcapture/device/capture_hooks.h"
#include "pdfcapture/outlines/glyph_outline.h"
#include "pdfcapture/device/pdf_adapter.h"
#include "tests/pdfcapture/recording_test_support.h"

namespace records_document_test {

using namespace recording_test;

// A one-page PDF of 200 x 100 points whose Info dictionary holds `info`.
std::string WriteInfoPdf(const std::string& name, const std::string& info) {
  // Order matters: the entry at index i is written as object i + 1, and the references 2 0 R and 3
  // 0 R, like the trailer's Root 1 and Info 4, rely on it.
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>",
      "<< " + info + " >>",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, since the cross-reference table needs the byte where
    // the object begins.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[32];
    // Table entries have a fixed length of 20 bytes: ten digits, a space, five digits, a space,
    // the letter n, a space and the newline.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R /Info 4 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  const std::string path = testing::TempDir() + "records_" + name + ".pdf";
  // Binary mode keeps newlines as they are; a translated newline would shift the offsets already
  // written into the table.
  FILE* file = std::fopen(path.c_str(), "wb");
  EXPECT_NE(file, nullptr);
  if (file) {
    std::fwrite(pdf.data(), 1, pdf.size(), file);
    std::fclose(file);
  }
  return path;
}

// NewRecognisedDocument makes its result the current document, and freeing that one leaves
// currentDocument null. Tests that create further documents therefore point it back at the
// fixture's document before they end.
class RecordsDocumentTest : public RecordingTest {};

TEST_F(RecordsDocumentTest, NewDocumentStartsWithItsDefaults) {
  EXPECT_EQ(currentDocument, document);
  EXPECT_EQ(document->producerKind, kProducerOther);
  EXPECT_FLOAT_EQ(document->captureScale, 2.0f);
  EXPECT_EQ(document->playbackLevel, -1);
  EXPECT_EQ(document->surround, 1);
  EXPECT_EQ(document->tempoOverride, 0);
  EXPECT_EQ(document->pageRangeMark, 0);
  EXPECT_EQ(document->firstPageIndex, 0);
  EXPECT_EQ(document->lastPdfPage, 1);  // without a library document
  EXPECT_EQ(document->lastPageIndex, 1);
  EXPECT_EQ(document->pageLimit, 999999);
  EXPECT_FLOAT_EQ(document->clipRect.left, -32767);
  EXPECT_FLOAT_EQ(document->clipRect.bottom, 32768);
  // A margin of 10 mm in points, times the capture scale of 2: 2 * 72 * 10 / 25.4 is about 56.69.
  EXPECT_NEAR(document->pageMarginLeft, 2.0 * 72 * 10 / 25.4, 1e-3);
  EXPECT_NE(document->pages, nullptr);
  EXPECT_NE(document->partGroups, nullptr);
  EXPECT_NE(document->stateStack, nullptr);
  EXPECT_NE(document->userMusicalFonts, nullptr);
  EXPECT_FALSE(HasFontCorrections(document));
  EXPECT_EQ(document->options.matchLevel, kDefaultMatchLevel);
  EXPECT_EQ(document->options.multiVoices, 1);
  EXPECT_EQ(document->options.chords, 1);  // chord names are read by default
}

// The capture state is global and outlives a document, so it is dirtied first: merge flag, open
// path outline and type 3 outline. The second document must start with all three cleared, though
// the first one still exists.
TEST_F(RecordsDocumentTest, CreatingADocumentResetsTheCaptureState) {
  gCaptureState.mergeWithPrevious = 1;
  RecordOpenPath(document, FILL);
  ASSERT_NE(gCaptureState.pathOutline, nullptr);
  gCaptureState.type3Outline = NewGlyphOutline();
  PDFDocument* second = NewRecognisedDocument(nullptr, {});
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(gCaptureState.mergeWithPrevious, 0);
  EXPECT_EQ(gCaptureState.type3Outline, nullptr);
  EXPECT_EQ(gCaptureState.pathOutline, nullptr);
  EXPECT_EQ(currentDocument, second);
  FreeRecognisedDocument(second);
  EXPECT_EQ(currentDocument, nullptr);
  currentDocument = document;
}

TEST_F(RecordsDocumentTest, ProducerKindAndInfoStringsComeFromTheInfoDictionary) {
  struct Case {
    const char* name;
    const char* info;
    int32_t kind;
  };
  // When two entries match, the table fixes which wins: an Author match overrides the Digital
  // Performer Creator but not the own-notation Creator. The Author match for Digital Performer
  // ignores case, while the own-notation one needs the exact case. A number or an array is not
  // read as a string, so that row stays kProducerOther.
  const Case cases[] = {
      {"plain", "/Creator (LilyPond 2.24) /Producer (Cairo)", kProducerOther},
      {"dp_creator", "/Creator (Digital Performer 9.1)", kProducerDigitalPerformer},
      {"dp_author_folded", "/Author (DIGITAL PERFORMER)", kProducerDigitalPerformer},
      {"later_test_wins", "/Creator (Digital Performer 9.1) /Author (Music Time)", kProducerMusicTime},
      {"own", "/Creator (Talvex Scorer) /Author (Music Time)", kProducerOwnNotation},
      {"own_exact_case", "/Creator (talvex scorer)", kProducerOther},
      {"not_a_string", "/Creator 12 /Author [(Music Time)]", kProducerOther},
  };
  CreatePDFGlobalParams();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteInfoPdf(c.name, std::string(c.info) + " /Title (Sonate)");
    PDFDoc pdf(std::make_unique<GooString>(path.c_str()));
    ASSERT_TRUE(pdf.isOk());
    PDFDocument* doc = NewRecognisedDocument(&pdf, {});
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->producerKind, c.kind);
    ASSERT_NE(doc->infoTitle, nullptr);
    EXPECT_STREQ(doc->infoTitle, "Sonate");
    EXPECT_EQ(doc->infoSubject, nullptr);
    // The one-page file gives 0 here, where a document made without a library document has 1.
    EXPECT_EQ(doc->lastPdfPage, 0);
    // The page size comes from the library document, times the scale.
    StartPageRecord(1);
    // The MediaBox is 200 x 100 points and the scale 2, hence 400 x 200. With a real size the page
    // can also be ended without the fixture's StartPage.
    EXPECT_FLOAT_EQ(doc->currentPage.pageWidth, 400);
    EXPECT_FLOAT_EQ(doc->currentPage.pageHeight, 200);
    EXPECT_TRUE(EndPageRecord());
    // The library document is a local of this round and is destroyed at its end, so the recognised
    // document lets go of it before being freed.
    doc->pdfDoc = nullptr;
    FreeRecognisedDocument(doc);
    std::remove(path.c_str());
  }
  DeletePDFGlobalParams();
  currentDocument = document;
}

// Passed off as a DocumentWindow by a cast. The replaced hook casts it back and notes the document
// it was given and how often it was called.
struct FakeWindow {
  PDFDocument* document;
  int attachCount;
};
FakeWindow gWindow;

TEST_F(RecordsDocumentTest, ReopeningInAWindowKeepsTheProducerKind) {
  // The hooks are global, so the whole set is saved here and put back at the end for the tests
  // that follow.
  const CaptureHooks saved = gCaptureHooks;
  gCaptureHooks.AttachRecognisedDocument = [](DocumentWindow* w, PDFDocument* d) {
    reinterpret_cast<FakeWindow*>(w)->document = d;
    reinterpret_cast<FakeWindow*>(w)->attachCount += 1;
  };
  gWindow = {nullptr, 0};
  CaptureRequest request;
  request.window = reinterpret_cast<DocumentWindow*>(&gWindow);
  PDFDocument* first = NewRecognisedDocument(nullptr, request);
  ASSERT_EQ(gWindow.document, first);
  // Set by hand after creation. Without a library document there is no Info dictionary to detect a
  // producer from, so finding the same kind in the second document shows it came from the replaced
  // one.
  first->producerKind = kProducerPathsAsSymbols;
  StartPage(1);
  EndPageRecord();
  // The first one is freed by the second (ASan reports a leak otherwise).
  request.replaces = gWindow.document;
  PDFDocument* second = NewRecognisedDocument(nullptr, request);
  EXPECT_EQ(second->producerKind, kProducerPathsAsSymbols);
  EXPECT_EQ(gWindow.document, second);
  EXPECT_EQ(gWindow.attachCount, 2);
  EXPECT_EQ(second->documentWindow, request.window);
  FreeRecognisedDocument(second);
  gCaptureHooks = saved;
  currentDocument = document;
}

TEST_F(RecordsDocumentTest, TheDocumentKeepsThePathItWasCapturedFrom) {
  const struct {
    const char* path;
    const char* folder;
    const char* fileName;
  } cases[] = {
      {"/scores/bach/menuet.pdf", "/scores/bach/", "menuet.pdf"},
      {"/menuet.pdf", "/", "menuet.pdf"},
      {"menuet.pdf", "", "menuet.pdf"},
      {nullptr, "", ""},
  };
  // The path is split after its last slash: the folder keeps the slash, and a path without one has
  // an empty folder. A null path reads back as empty strings. pdfName differs from each file name,
  // so a mix-up of the two would show.
  for (const auto& c : cases) {
    CaptureRequest request;
    request.pdfName = "as named";
    request.pdfPath = c.path;
    PDFDocument* made = NewRecognisedDocument(nullptr, request);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(PDFPathOf(made), c.path ? c.path : "") << (c.path ? c.path : "null");
    EXPECT_STREQ(PDFFolderOf(made), c.folder) << (c.path ? c.path : "null");
    EXPECT_STREQ(PDFFileNameOf(made), c.fileName) << (c.path ? c.path : "null");
    FreeRecognisedDocument(made);
  }
  currentDocument = document;
}

TEST_F(RecordsDocumentTest, PagesAreNumberedInCaptureOrder) {
  CaptureGraphicState state = MakeState();
  RecordPathOp(FILL, &state, Rectangle(0, 0, 10, 10).Get());
  EXPECT_EQ(Page()->pageIndex, 0);
  EXPECT_EQ(Page()->document, document);
  ASSERT_TRUE(EndPageRecord());
  StartPage(2);
  EXPECT_EQ(Page()->pageIndex, 1);
  EXPECT_EQ(Page()->objectCount, 0);
  ASSERT_TRUE(EndPageRecord());
  ASSERT_EQ(CountPageRecords(document->pages), 2);
  const RecPage* first = PageAt(document->pages, 0);
  EXPECT_EQ(first->objectCount, 1);
  // Ending the page trims the table to the objects in use; while recording, its capacity grows in
  // steps of kObjectTableGrowth.
  EXPECT_EQ(first->objectCapacity, 1);
  EXPECT_EQ(GetHandleSize(first->objects), static_cast<Size>(sizeof(PDFObject)));
  EXPECT_NE(first->words, nullptr);
  // Ending again without a start keeps nothing more.
  EXPECT_FALSE(EndPageRecord());
  EXPECT_EQ(CountPageRecords(document->pages), 2);
}

// The index counts pages kept, not pages started: the first page was never ended, so the page
// started as number 2 still gets index 0.
TEST_F(RecordsDocumentTest, PageStartedTwiceDropsTheUnfinishedOne) {
  CaptureGraphicState state = MakeState();
  RecordPathOp(FILL, &state, Rectangle(0, 0, 10, 10).Get());
  StartPage(2);  // the first page's objects are freed (ASan)
  EXPECT_EQ(Page()->pageIndex, 0);
  EXPECT_EQ(Page()->objectCount, 0);
}

// The first page is kept at index 0. The second would be index 1 but is dropped, so the third gets
// 1 and the page list has no gap.
TEST_F(RecordsDocumentTest, PageWithoutABitmapSurfaceIsDropped) {
  CaptureGraphicState state = MakeState();
  RecordPathOp(FILL, &state, Rectangle(0, 0, 10, 10).Get());
  ASSERT_TRUE(EndPageRecord());
  StartPageRecord(2);  // no size: no page bitmap can be made
  RecordPathOp(FILL, &state, Rectangle(0, 0, 10, 10).Get());
  EXPECT_FALSE(EndPageRecord());
  EXPECT_EQ(CountPageRecords(document->pages), 1);
  StartPage(3);
  EXPECT_EQ(Page()->pageIndex, 1);  // the next page takes the dropped one's place
}

PDFObject Line(float x, float y) {
  PDFObject object;
  std::memset(&object, 0, sizeof object);
  object.kind = PDF_LINE;
  object.x = x;
  object.y = y;
  return object;
}

TEST_F(RecordsDocumentTest, ObjectTableGrowsBySixteenThousand) {
  PDFObject object = Line(1, 1);
  AddPDFObject(document, &object);
  EXPECT_EQ(Page()->objectCapacity, kObjectTableGrowth);
  // The loop starts at 1 because one object is already in, so it fills the table exactly and the
  // capacity must not move. One more object doubles it. Numbers start at 1, so slot
  // kObjectTableGrowth holds number kObjectTableGrowth + 1.
  for (int i = 1; i < kObjectTableGrowth; ++i) AddPDFObject(document, &object);
  EXPECT_EQ(Page()->objectCapacity, kObjectTableGrowth);
  AddPDFObject(document, &object);
  EXPECT_EQ(Page()->objectCapacity, 2 * kObjectTableGrowth);
  EXPECT_EQ(Page()->objectCount, kObjectTableGrowth + 1);
  EXPECT_EQ(Object(kObjectTableGrowth)->pdfIndex, kObjectTableGrowth + 1);
  EXPECT_EQ(Object(0)->enabled, 1);
  ASSERT_TRUE(EndPageRecord());
  const RecPage* page = PageAt(document->pages, 0);
  EXPECT_EQ(page->objectCapacity, kObjectTableGrowth + 1);
  EXPECT_EQ(GetHandleSize(page->objects),
            static_cast<Size>((kObjectTableGrowth + 1) * sizeof(PDFObject)));
}

// Slots past the count are never handed out and may hold anything: a page
// dropped while its table has spare room must not follow their pointers.
TEST_F(RecordsDocumentTest, DroppedPageLeavesItsSpareSlotsAlone) {
  struct Case {
    const char* name;
    bool freeDocument;  // else the page is started again
  };
  const Case cases[] = {{"page started again", false}, {"document freed", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDFObject object = Line(1, 1);
    AddPDFObject(document, &object);
    // The stray record is written just past the count, which stays inside the table only while
    // there is spare room.
    ASSERT_LT(Page()->objectCount, Page()->objectCapacity);
    // A stack array stands in for the matrix of a character object. If dropping the page went
    // beyond objectCount, it would try to release memory that was never allocated.
    double notOwned[6] = {};
    PDFObject stray = Line(2, 2);
    stray.kind = PDF_CHAR;
    stray.character.textMatrix = notOwned;
    *ObjectAt(Page()->objects, Page()->objectCount) = stray;
    if (c.freeDocument) {
      FreeRecognisedDocument(document);
      document = NewRecognisedDocument(nullptr, {});
      ASSERT_NE(document, nullptr);
    }
    StartPage(2);
    EXPECT_EQ(Page()->objectCount, 0);
  }
}

// The page's object takes number 1 and the path's two take 2 and 3 from the same counter, while
// the page's count stays at 1.
TEST_F(RecordsDocumentTest, ObjectsOfAnOpenPathGoToThePathButTakeNumbers) {
  PDFObject object = Line(1, 1);
  AddPDFObject(document, &object);
  RecordOpenPath(document, FILL);
  AddPDFObject(document, &object);
  AddPDFObject(document, &object);
  EXPECT_EQ(Page()->objectCount, 1);
  EXPECT_EQ(CountHandleRecords(Page()->pathObjects, sizeof(PDFObject)), 2);
  EXPECT_EQ(ObjectAt(Page()->pathObjects, 1)->pdfIndex, 3);
  EXPECT_EQ(document->lastPdfIndex, 3);
}

// x is compared first, then y, then the number. Objects 2 and 4 are both at (2, 9), so 2 comes
// before 4. The number is needed because qsort may leave equal items in either order.
TEST_F(RecordsDocumentTest, ObjectsSortByPositionThenNumber) {
  const float positions[][2] = {{5, 1}, {2, 9}, {5, 0}, {2, 9}, {1, 50}};
  for (const auto& p : positions) {
    PDFObject object = Line(p[0], p[1]);
    AddPDFObject(document, &object);
  }
  std::vector<PDFObject> objects(Object(0), Object(0) + ObjectCount());
  // Reverse first so that equal positions must be put back in number order.
  std::reverse(objects.begin(), objects.end());
  std::qsort(objects.data(), objects.size(), sizeof(PDFObject), CompareObjectsByPosition);
  const int32_t expected[] = {5, 2, 4, 3, 1};
  for (size_t i = 0; i < objects.size(); ++i) EXPECT_EQ(objects[i].pdfIndex, expected[i]) << i;
}

// The comparison reads the 32-bit integer at the start of a record, whatever follows it; -3
// sorting before 0 shows that it is signed.
TEST(RecordsSortOrders, CompareByFirstNumber) {
  struct Record {
    int32_t number;
    float other;
  };
  Record records[] = {{7, 0}, {-3, 0}, {12, 0}, {0, 0}};
  std::qsort(records, 4, sizeof(Record), CompareByFirstNumber);
  EXPECT_EQ(records[0].number, -3);
  EXPECT_EQ(records[1].number, 0);
  EXPECT_EQ(records[2].number, 7);
  EXPECT_EQ(records[3].number, 12);
}

TEST_F(RecordsDocumentTest, EnableAllObjectsSwitchesEveryObjectBackOn) {
  PDFObject object = Line(1, 1);
  AddPDFObject(document, &object);
  AddPDFObject(document, &object);
  ASSERT_TRUE(EndPageRecord());
  RecPage* page = PageAt(document->pages, 0);
  ObjectAt(page->objects, 1)->enabled = 0;
  EnableAllObjects(document);
  EXPECT_EQ(ObjectAt(page->objects, 1)->enabled, 1);
}

// The processed mark protects the lists: with it set, FreePageWordLists leaves both in place. It
// is taken off before ClearAllPageWordLists, which then frees them and sets the pointers to null.
TEST_F(RecordsDocumentTest, WordListsOfAProcessedPageStay) {
  ASSERT_TRUE(EndPageRecord());
  RecPage* page = PageAt(document->pages, 0);
  page->staves = NewHandle(16);
  page->processed = 1;
  FreePageWordLists(page);
  EXPECT_NE(page->staves, nullptr);
  EXPECT_NE(page->words, nullptr);
  page->processed = 0;
  ClearAllPageWordLists(document);
  EXPECT_EQ(page->staves, nullptr);
  EXPECT_EQ(page->words, nullptr);
}

TEST_F(RecordsDocumentTest, FreeingADocumentFreesEverythingItOwns) {
  // Everything here is released by the fixture's FreeRecognisedDocument;
  // ASan reports whatever is left behind or freed twice.
  CaptureGraphicState state = MakeState();
  const double scale[6] = {1.5, 0, 0, 1, 0, 0};
  RecordChar(document, &state, 65, 0, 0, 0, 0, nullptr, scale, 0, 12, 0, 5, 5, 3);
  RecordPathOp(FILL, &state, Triangle(10, 10, 20).Get());
  // Eight bytes hold 8 x 8 pixels at one bit each; the twelve bytes of the second image hold 2 x 2
  // pixels at three bytes each.
  std::vector<uint8_t> bits(8, 0x3C);
  const double matrix[6] = {10, 0, 0, -10, 50, 60};
  RecordImage(8, 8, 1, 1, 0, bits.data(), bits.size(), matrix);
  std::vector<uint8_t> rgb(12, 1);
  RecordImage(2, 2, 0, 0, 0, rgb.data(), rgb.size(), matrix);
  ASSERT_TRUE(EndPageRecord());
  StartPage(2);
  RecordPathOp(STROKE, &state, Triangle(10, 10, 20).Get());  // left unfinished
  // The entry has a handle of its own. PtrAndHand appends the entry's bytes to the stack, so the
  // copy there carries the only lasting reference to that handle.
  DrawStateEntry entry = {NewHandle(0), {0, 0, 1, 1}};
  PtrAndHand(&entry, document->stateStack, sizeof entry);
  document->infoAuthor = static_cast<char*>(NewPtr(4));
  document->musicXml = NewHandle(10);
}

// No fixture here, because its SetUp would open a page. The document is freed with no page
// started, and the calls after it must accept null.
TEST(RecordsFreeing, EmptyDocumentFreesCleanly) {
  PDFDocument* document = NewRecognisedDocument(nullptr, {});
  ASSERT_NE(document, nullptr);
  FreeRecognisedDocument(document);
  EXPECT_EQ(currentDocument, nullptr);
  FreeRecognisedDocument(nullptr);
  EXPECT_EQ(CountPageRecords(nullptr), 0);
  EXPECT_EQ(GetPDFInfoString(nullptr, "Title"), nullptr);
}

TEST(RecordsFreeing, NothingHappensWithoutACurrentDocument) {
  currentDocument = nullptr;
  StartPageRecord(1);
  EXPECT_FALSE(EndPageRecord());
}

}  // namespace records_document_test

// The document window record: shortcut keys, the page offscreen's size
// limit, the title cut, the save question on close, and the look-ups that
// find a record only among the live ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/preferences/preferences.h"
#include "app/shell/document_window.h"
#include "pdfcapture/capture.h"

namespace document_window_lifecycle_test {

// Follows document window records from opening to closing: keys, offscreens, titles, the save
// answer and the look-ups. Open makes a record and keeps it in records_, and TearDown closes
// whatever is still listed there. A test that closes a record itself must therefore call Closed,
// or TearDown would close it a second time. Document attaches a recognised document when a test
// needs pages or changes to save. The preferences are global and are put back after each test.
class DocumentWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = gPreferences;
  }
  void TearDown() override {
    // A record marked as being recognised refuses to close, so the mark is lifted before the loop.
    SetDocumentBeingRecognised(nullptr);
    for (DocumentWindow* doc : records_) CloseDocumentWindow(doc);
    gPreferences = saved_;
  }
  DocumentWindow* Open(bool batch, const char* folder = "/music/", const char* name = "x.pdf") {
    DocumentWindow* doc = NewDocumentWindow(batch);
    SetDocumentWindowFile(doc, folder, name);
    records_.push_back(doc);
    return doc;
  }
  // Only the pointer is compared, so this may run after the record has been closed. The record
  // must be in the list, since erasing at the end position is undefined.
  void Closed(DocumentWindow* doc) { records_.erase(std::find(records_.begin(), records_.end(), doc)); }
  // A recognised document without a PDF behind it: its stored page size
  // stands for the pages.
  PDFDocument* Document(DocumentWindow* doc, int16_t width, int16_t height) {
    PDFDocument* pdf = NewRecognisedDocument(nullptr, {"x.pdf"});
    // The size is set before attaching, because the scale and the offscreen are worked out from it
    // when the document is attached.
    doc->pageWidth = width;
    doc->pageHeight = height;
    AttachRecognisedDocument(doc, pdf);
    return pdf;
  }

  std::vector<DocumentWindow*> records_;
  Preferences saved_;
};

TEST_F(DocumentWindows, ElevenRecordsTakeTheTenDigitsThenNone) {
  std::string keys;
  // The keys are collected in opening order. The eleventh record has no digit, so the check below
  // looks at the first ten only.
  for (int i = 0; i < 11; ++i) keys += char(Open(true)->shortcutKey);
  EXPECT_EQ(keys.substr(0, 10), "0123456789");
  EXPECT_EQ(records_.back()->shortcutKey, kNoShortcutKey);
  // A closed record's digit is the lowest free one again.
  DocumentWindow* third = records_[2];
  ASSERT_TRUE(CloseDocumentWindow(third));
  Closed(third);
  // The eleventh record is still open without a key; the freed digit goes to the next record
  // opened and is not handed to that one.
  EXPECT_EQ(Open(true)->shortcutKey, '2');
  EXPECT_EQ(GetDocumentOfWindow(FindDocumentWindowByKey('2')), records_.back());
}

TEST_F(DocumentWindows, ALargePageLowersTheScaleToAThreeThousandPixelOffscreen) {
  struct Case {
    int16_t width, height;
    float scale;
    int16_t offscreenWidth, offscreenHeight;
  };
  // One factor serves both sides, set by the longer one. For 2000 x 1000 it is 3000 / 2000 = 1.5,
  // which makes the height 1500.
  const Case cases[] = {
      {600, 800, 2.0f, 1200, 1600},    // fits at the capture scale
      {2000, 1000, 1.5f, 3000, 1500},  // 2000 x 2 > 3000
      {1000, 1500, 2.0f, 2000, 3000},  // exactly 3000: kept
  };
  for (const Case& c : cases) {
    DocumentWindow* doc = Open(false);
    PDFDocument* pdf = Document(doc, c.width, c.height);
    EXPECT_FLOAT_EQ(pdf->captureScale, c.scale) << c.width << "x" << c.height;
    EXPECT_EQ(doc->offscreenRect.right, c.offscreenWidth);
    EXPECT_EQ(doc->offscreenRect.bottom, c.offscreenHeight);
    ASSERT_NE(doc->offscreen, nullptr);
    EXPECT_EQ(doc->offscreen->portRect.right - doc->offscreen->portRect.left, c.offscreenWidth);
    EXPECT_TRUE(doc->window->visible);
  }
}

TEST_F(DocumentWindows, ABatchRecordGetsNoOffscreenAndNeverShows) {
  DocumentWindow* doc = Open(true);
  Document(doc, 600, 800);
  EXPECT_EQ(doc->offscreen, nullptr);
  EXPECT_EQ(doc->window->port, nullptr);
  EXPECT_FALSE(doc->window->visible);
  // The search for the front window passes over hidden windows, while the search for the first one
  // finds the batch record too.
  EXPECT_EQ(FindFrontDocumentWindow(), nullptr);
  EXPECT_EQ(FindFirstDocumentWindow(), doc->window);
}

TEST_F(DocumentWindows, LongTitlesAreCutBetweenCharactersAfter250) {
  struct Case {
    std::string name;
    std::string title;
  };
  const std::string e = "\xC3\xA9";  // é, two bytes
  std::string accented;
  for (int i = 0; i < 300; ++i) accented += e;
  std::string cutAccented;
  // 250 characters are 500 bytes here, so a limit counted in bytes would give a different title.
  for (int i = 0; i < 250; ++i) cutAccented += e;
  const Case cases[] = {
      {std::string(300, 'a'), std::string(250, 'a') + "..."},
      {std::string(250, 'b'), std::string(250, 'b')},
      {accented, cutAccented + "..."},
  };
  for (const Case& c : cases) {
    DocumentWindow* doc = Open(false, "/music/", c.name.c_str());
    SetDocumentWindowTitle(doc);
    EXPECT_EQ(doc->window->title, c.title);
  }
  gPreferences.fullDocumentTitle = 1;
  // The folder has no slash at its end, and the full title must add one before the name.
  DocumentWindow* doc = Open(false, "/music/scores", "song.pdf");
  SetDocumentWindowTitle(doc);
  EXPECT_EQ(doc->window->title, "/music/scores/song.pdf");
}

// Until the save question can be shown a window answers "don't save"; a
// job's never asks.
TEST_F(DocumentWindows, ClosingAModifiedDocumentDropsItsChanges) {
  for (bool batch : {true, false}) {
    DocumentWindow* doc = Open(batch);
    Document(doc, 600, 800);
    doc->modified = 1;
    doc->window->modifiedMark = true;
    EXPECT_TRUE(CloseDocumentWindow(doc)) << batch;
    Closed(doc);
    // The record must also have left the list of windows. Each pass closes the only one it opened,
    // so null is expected, and GetDocumentOfWindow gives null for a null window.
    EXPECT_EQ(GetDocumentOfWindow(FindFirstDocumentWindow()), records_.empty() ? nullptr : records_.front());
  }
}

TEST_F(DocumentWindows, TheSaveAnswerDecidesWhetherTheWindowMayClose) {
  struct Case {
    int16_t answer;
    bool closes;
  };
  // Saving writes into the document's PDF, and this one has none.
  const Case cases[] = {{3, true}, {2, false}, {0, false}, {1, false}};
  // Answer 3 drops the changes. Answer 1 tries to save and fails, so like 2 and 0 it must keep the
  // window open with its changes still marked.
  for (const Case& c : cases) {
    DocumentWindow* doc = Open(false);
    Document(doc, 600, 800);
    doc->modified = 1;
    doc->window->modifiedMark = true;
    EXPECT_EQ(TakeSaveAnswer(doc, c.answer), c.closes) << "answer " << c.answer;
    EXPECT_EQ(doc->modified, c.closes ? 0 : 1) << "answer " << c.answer;
    EXPECT_EQ(doc->window->modifiedMark, !c.closes) << "answer " << c.answer;
  }
}

TEST_F(DocumentWindows, ARecordBeingRecognisedCannotClose) {
  DocumentWindow* doc = Open(true);
  SetDocumentBeingRecognised(doc);
  // The refusal must leave the record intact, since it is closed again two lines below.
  EXPECT_FALSE(CloseDocumentWindow(doc));
  SetDocumentBeingRecognised(nullptr);
  EXPECT_TRUE(CloseDocumentWindow(doc));
  Closed(doc);
}

TEST_F(DocumentWindows, LookUpsFindOnlyLiveRecords) {
  DocumentWindow* back = Open(false, "/Music/", "Song.pdf");
  DocumentWindow* front = Open(false, "/other/", "song.pdf");
  // No document was attached, so nothing has shown these windows yet; the front and next look-ups
  // need them visible.
  front->window->visible = back->window->visible = true;
  EXPECT_EQ(FrontDocument(), front);
  EXPECT_EQ(NextDocumentWindow(front->window), back->window);
  EXPECT_EQ(NextDocumentWindow(back->window), nullptr);
  // Letter case is ignored in both name and folder. The front window's name matches as well, but
  // its folder is /other/.
  EXPECT_EQ(FindDocumentWindowByPath("SONG.PDF", "/music/"), back->window);
  // Something that merely looks like a record is not one.
  DocumentWindow impostor{};
  // With the right tag in place, only the address can tell this record from a live one.
  impostor.tag = kDocumentWindowTag;
  EXPECT_EQ(GetDocumentOfWindow(&impostor), nullptr);
  EXPECT_EQ(GetDocumentOfWindow(nullptr), nullptr);
  EXPECT_EQ(CountDocumentPages(front), 0);
}

}  // namespace document_window_lifecycle_test

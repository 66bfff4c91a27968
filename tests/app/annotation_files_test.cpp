// The annotation block as the settings, the side file and the clipboard
// carry it: the key lines, what reads back, pasting onto another page, and
// damaged blocks.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/shell/application_folders.h"
#include "tests/app/annotation_window.h"
#include "tests/support/alert_capture.h"
#include "toolbox/core/folders.h"

namespace annotation_files_test {

class AnnotationFiles : public AnnotationWindowTest {
 protected:
  void SetUp() override {
    AnnotationWindowTest::SetUp();
    InitAnnotationTemplate();
    // Alerts raised during a test go to the capture instead of the platform; the call returns the
    // previous handler, which TearDown needs.
    previousAlerts_ = SetPlatformAlert(&AlertCapture::kOps);
  }
  void TearDown() override {
    SetPlatformAlert(previousAlerts_);
    AnnotationWindowTest::TearDown();
  }
  std::string WrittenAll() {
    // Written runs the lambda and returns what it wrote, so the check for success has to sit
    // inside the lambda.
    return Written([&] { EXPECT_TRUE(WriteAnnotations(window(), false)); });
  }
  // The list read from the text, in a window of its own.
  void ReadInto(const std::string& text) {
    ReadText(text, [&] { ReadAnnotations(window()); });
  }
  std::string ScrapText() {
    Handle h = NewHandleGuarded(0);
    int32_t offset;
    const int32_t length = GetScrap(h, kAnnotationScrapType, &offset);
    // Only a positive length is used, so an empty scrap and an error answer below zero both read
    // as an empty string.
    std::string text = length > 0 ? std::string(*h, static_cast<size_t>(length)) : std::string();
    DisposeHandleGuarded(h);
    return text;
  }
  const PlatformAlertOps* previousAlerts_ = nullptr;
};

TEST_F(AnnotationFiles, NoAnnotationWritesNothingAndNoSelectionCopiesTheEmptyPair) {
  EXPECT_EQ(WrittenAll(), "");
  AddOn(0);
  CopySelectedAnnotations(window());
  // Copying nothing still puts a begin and end pair on the clipboard, whereas writing a window
  // without notes produces no text at all.
  EXPECT_EQ(ScrapText(), "\nAnnotationsBegin \nAnnotationsEnd ");
}

TEST_F(AnnotationFiles, EachKeyIsALineOfItsOwnAtItsLevel) {
  AddOn(0, 130, 245);
  const std::string text = WrittenAll();
  // The frame is written as left, top, right, bottom around the point given to AddOn: h 130 less
  // and plus 30 gives 100 and 160, v 245 less and plus 45 gives 200 and 290.
  const std::string head =
      "\nAnnotationsBegin \nBegin \n\t type 1349481332 \n\t numPage 0 \n\t numView -1 "
      "\n\t frame 100.000000 200.000000 160.000000 290.000000 \n\t Rotation 0 \n\t typeFond 1970170214 ";
  EXPECT_EQ(text.substr(0, head.size()), head);
  // Each sample starts with the newline and tab before its key and most run on to the next
  // newline, so a match proves the level and the whole value, not just a key that occurs
  // somewhere.
  for (const char* line : {"\n\t typeCadre 1886352244 \n", "\n\t forecolor1 65535 0 0 \n",
                           "\n\t alphaSpeed 0.030 \n", "\n\t arrowEnabled 0 \n", "\n\t arrowEndH 30.000 \n",
                           "\n\t imageopacity 1.000 \n\t AnnPitJustif 1 \n\t AnnPitJustVert 1 \n\t AnnPitStr 0 \nEnd "
                           "\nAnnotationsEnd "})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  EXPECT_EQ(text.find("imageAnnotation"), std::string::npos) << "no picture, no key";
}

TEST_F(AnnotationFiles, WhatIsWrittenReadsBackTheSame) {
  AddOn(1);
  Annotation* note = at(0);
  // A float holds every whole number only up to 16777216. This odd value would come back as an
  // even neighbour if it passed through a float.
  note->seed = 16777219;  // past a float's whole numbers
  note->alphaSpeed = 0.0004f;
  note->rotation = -45;
  note->shadowOffsetRight = -3;
  note->arrowEnabled = 1;
  note->picture = NewHandleGuarded(4);
  // The last byte is a newline on purpose: the picture is stored raw behind its count, so reading
  // must go by the count and not stop at white space.
  std::memcpy(*note->picture, "\x89PN\n", 4);
  const std::string words = "cost: 5$\nnext line\tend$$";
  PtrAndHand(words.data(), note->text, static_cast<Size>(words.size()));
  const std::string text = WrittenAll();
  // The count of 24 is that of the original characters, not of the longer escaped text. A dollar
  // sign is doubled, a newline becomes $0a and a tab $09, so "5$" and its newline appear as
  // 5$$$0a.
  EXPECT_NE(text.find("AnnPitStr 24 cost: 5$$$0anext line$09end$$$$\nEnd "), std::string::npos);
  // Of the two newlines after PN, the first is the picture's fourth byte and the second begins the
  // next key's line.
  EXPECT_NE(text.find("imageAnnotation 4 \x89PN\n\n\t imageopacity"), std::string::npos);

  ForgetAnnotations(window());
  ReadInto(text);
  ASSERT_EQ(CountAnnotations(window()), 1);
  // Fetched again because the list was emptied and read anew; the earlier pointer belonged to the
  // old record.
  note = at(0);
  EXPECT_EQ(note->seed, 16777219);
  EXPECT_EQ(note->alphaSpeed, 0) << "three decimals";
  EXPECT_EQ(note->rotation, -45);
  EXPECT_EQ(note->shadowOffsetRight, -3);
  EXPECT_EQ(note->page, 1);
  EXPECT_EQ(note->arrowEnabled, 1);
  EXPECT_EQ(note->selected, 1);
  ASSERT_NE(note->text, nullptr);
  EXPECT_EQ(std::string(*note->text, GetHandleSize(note->text)), words);
  ASSERT_NE(note->picture, nullptr);
  EXPECT_EQ(std::string(*note->picture, GetHandleSize(note->picture)), "\x89PN\n");
  // Three decimals print both 0 and 0.0004 as 0.000, so this loss does not show in the second
  // text, which has to match the first byte for byte.
  note->alphaSpeed = 0.0004f;
  note->selected = 0;
  EXPECT_EQ(WrittenAll(), text);
}

TEST_F(AnnotationFiles, PastedNotesMoveFromTheirFirstPageToTheShownOne) {
  AddOn(1);
  AddOn(2);
  // The notes span pages 3 and 5. Pasting onto page 0 shifts both by -3, to 0 and 2, so their
  // distance is kept.
  at(0)->page = 3;
  at(1)->page = 5;
  SelectAllAnnotations(window(), true);
  CopySelectedAnnotations(window());

  struct Case {
    const char* title;
    int pages;
    std::vector<int32_t> pagesAfter;
  };
  const Case cases[] = {
      {"six pages", 6, {0, 2}},
      {"two pages: the second leaves the document", 2, {0}},
  };
  // With two pages only 0 and 1 exist, so the note that would land on page 2 is dropped. Both
  // cases expect undo level 1, so each paste has to start from level 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    ForgetAnnotations(window());
    SetPages(c.pages);
    window_->currentPage = 0;
    PasteAnnotations(window());
    std::vector<int32_t> pages;
    for (long i = 0; i < CountAnnotations(window()); ++i) pages.push_back(at(i)->page);
    EXPECT_EQ(pages, c.pagesAfter);
    EXPECT_EQ(window_->annotations.undoLevel, 1) << "one undo level pushed";
  }
  ZeroScrap();
  PasteAnnotations(window());
  // The one note counted here is left over from the two page case.
  EXPECT_EQ(CountAnnotations(window()), 1) << "an empty clipboard changes nothing";
}

TEST_F(AnnotationFiles, DamagedBlocksAreRejectedWithoutHarm) {
  // Ends after a valid type, so a case built on it already has a note under way, and the damage
  // that follows decides whether the note survives.
  const std::string begin = "AnnotationsBegin Begin type 1349481332 ";
  const std::string big(1 << 20, 'x');
  struct Case {
    const char* title;
    std::string block;
    long notes;
  };
  // A bad count or an oversized token costs only that value: the note stays, with no picture and
  // an empty text. A block without its End, or whose first key is not this type, gives no note.
  // 2^40 is chosen because its low 32 bits are all zero, so a count cut to 32 bits would pass as
  // 0. In the last case the second type starts the note over, which drops the "ab" already read.
  const Case cases[] = {
      {"a picture count of 2^40", begin + "imageAnnotation 1099511627776 abcd End AnnotationsEnd", 1},
      {"a picture count of -1", begin + "imageAnnotation -1 abcd End AnnotationsEnd", 1},
      {"a picture count past the input", begin + "imageAnnotation 400 abcd End AnnotationsEnd", 1},
      {"a text count of 2^40", begin + "AnnPitStr 1099511627776 abcd End AnnotationsEnd", 1},
      {"a text count of -1", begin + "AnnPitStr -1 abcd End AnnotationsEnd", 1},
      {"a 1 MB token", begin + "framewidth " + big + " End AnnotationsEnd", 1},
      {"a missing End", begin + "numPage 2", 0},
      {"a first key other than type", "AnnotationsBegin Begin numPage 1 type 1349481332 End AnnotationsEnd", 0},
      {"another kind", "AnnotationsBegin Begin type 1886352244 imageAnnotation 2 ab End AnnotationsEnd", 0},
      {"a kind repeated", begin + "AnnPitStr 2 ab type 1349481332 End AnnotationsEnd", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    ForgetAnnotations(window());
    ReadInto(c.block);
    ASSERT_EQ(CountAnnotations(window()), c.notes);
    // With no note expected there is no record 0 to look at.
    if (c.notes == 0) continue;
    EXPECT_EQ(at(0)->picture, nullptr);
    ASSERT_NE(at(0)->text, nullptr);
    EXPECT_EQ(GetHandleSize(at(0)->text), 0);
  }
}

TEST_F(AnnotationFiles, ValuesOutsideTheirRangesAreClampedAndNonFiniteOnesKeepTheDefault) {
  // Traced by key: 7 falls to 1 and -3 rises to 0 for the opacities, a stroke of 0 rises to 1
  // while a frame width may be 0, and the peak width of 0.5 rises to 1. The shadow offsets are
  // whole numbers, so 1e9 stops at 32767 and -7.9 is cut to -7.
  ReadInto(
      "AnnotationsBegin Begin type 1349481332 frame nan 0 10 10 foreopacity 7 backopacity -3 textopacity inf "
      "strokewidth 0 framewidth -5 arrowpeakWidth 0.5 shadowoffset_x 1e9 shadowoffset_y -7.9 End AnnotationsEnd");
  ASSERT_EQ(CountAnnotations(window()), 1);
  const Annotation* note = at(0);
  EXPECT_FLOAT_EQ(note->frame[0], -30) << "the init routine's frame stays";
  EXPECT_FLOAT_EQ(note->frameOpacity, 1);
  EXPECT_FLOAT_EQ(note->fillOpacity, 0);
  EXPECT_FLOAT_EQ(note->textOpacity, 1);
  EXPECT_FLOAT_EQ(note->strokeWidth, 1);
  EXPECT_FLOAT_EQ(note->frameWidth, 0);
  EXPECT_FLOAT_EQ(note->arrowPeakWidth, 1);
  EXPECT_EQ(note->shadowOffsetRight, 32767);
  EXPECT_EQ(note->shadowOffsetDown, -7);
}

// ---- The side file ----

class AnnotationSideFile : public AnnotationFiles {
 protected:
  void SetUp() override {
    AnnotationFiles::SetUp();
    // mkdtemp writes the unique name over the X characters, so the pattern has to be a writable
    // array and not a string literal.
    char pattern[] = "/tmp/korvalin-annotations-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    std::filesystem::create_directories(root_ + "/Annotations");
    std::filesystem::create_directories(root_ + "/pdfs");
    savedFolder_ = gApplicationFolders.annotations;
    // From here on the side files go below the temporary root, away from the real annotations
    // folder; TearDown puts the saved folder back.
    gApplicationFolders.annotations = FolderIDFromPath((root_ + "/Annotations/").c_str());
  }
  void TearDown() override {
    gApplicationFolders.annotations = savedFolder_;
    std::error_code ignored;
    // The error code form does not throw, so a failed clean-up cannot keep the base class's
    // TearDown from running.
    std::filesystem::remove_all(root_, ignored);
    AnnotationFiles::TearDown();
  }
  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string root_;
  int32_t savedFolder_ = 0;
};

TEST_F(AnnotationSideFile, TheFileGoesToTheAnnotationsFolderAndNeverBesideThePdf) {
  const std::string pdf = root_ + "/pdfs/score.pdf";
  const std::string neighbour = root_ + "/pdfs/score.txt";
  // A text file with the same base name as the PDF stands in its folder, just where a side file
  // placed beside the PDF would overwrite it. The PDF itself is never created; only its path
  // counts.
  std::ofstream(neighbour) << "the user's own notes\n";
  EXPECT_EQ(AnnotationSideFilePath(pdf.c_str()), root_ + "/Annotations/score.txt");

  AddOn(0);
  AddOn(2);
  ASSERT_TRUE(SaveAnnotationSideFile(window(), pdf.c_str()));
  const std::string saved = Contents(root_ + "/Annotations/score.txt");
  EXPECT_EQ(saved, WrittenAll());

  LoadAnnotationSideFile(window(), pdf.c_str());
  LoadAnnotationSideFile(window(), pdf.c_str());
  // Loading replaces the list; if it appended, there would be 4 or 6 notes here.
  ASSERT_EQ(CountAnnotations(window()), 2) << "reading twice gives the same list";
  // Notes loaded from the side file come in unselected, unlike those read from settings text,
  // which the test above finds selected.
  EXPECT_EQ(FindFirstSelectedAnnotation(window()), -1);
  EXPECT_EQ(WrittenAll(), saved);

  ForgetAnnotations(window());
  ASSERT_TRUE(SaveAnnotationSideFile(window(), pdf.c_str()));
  // Saving an empty list removes the side file instead of leaving an old or empty one, and the
  // user's file beside the PDF keeps its contents.
  EXPECT_FALSE(std::filesystem::exists(root_ + "/Annotations/score.txt"));
  EXPECT_EQ(Contents(neighbour), "the user's own notes\n");
}

}  // namespace annotation_files_test

// Page bitmaps built at the end of a page (kept, thumbnailed, or not kept
// in batch exports) and the cache of decoded pages.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "pdfcapture/pages/graphic_objects.h"
#include "pdfcapture/pages/page_bitmaps.h"
#include "tests/pdfcapture/graphic_objects_test_support.h"
#include "toolbox/graphics/offscreen.h"

namespace page_bitmaps_cache_test {

using namespace objects_test;

// Declare it after the fixture: its destructor writes to the document, so it has to run before the
// fixture goes.
struct BatchExportScope {
  PDFDocument* document;
  // The document is captured for a batch export of this kind.
  BatchExportScope(PDFDocument* document, int16_t kind) : document(document) {
    document->batchCapture = 1;
    document->batchExportKind = kind;
  }
  ~BatchExportScope() {
    document->batchCapture = 0;
    document->batchExportKind = -1;
  }
};

// A text the document owns, as the capture request's texts are.
char* OwnedText(const std::string& text) {
  // The extra byte holds the closing null, which the copy below takes along.
  char* copy = NewPtr(static_cast<Size>(text.size()) + 1);
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Works for worlds of 24 bits, with three bytes per pixel, and does not check x or y. Rows are
// stepped by rowBytes, which may be more than three times the width. The pointer is good until the
// world is disposed of.
const uint8_t* PixelOf(GWorldPtr world, int x, int y) {
  uint8_t* pixels = nullptr;
  int32_t rowBytes = 0;
  GetGWorldBuffers(world, nullptr, &pixels, &rowBytes, nullptr, nullptr, nullptr, nullptr);
  return pixels + y * rowBytes + x * 3;
}

// A page of 40 x 30 units with a black filled frame (10, 5)-(20, 15).
void SetUpPage(DocumentFixture& fixture, float width = 40, float height = 30) {
  // The frame added here becomes object 0, so objects that a test appends afterwards start at
  // index 1.
  RecPage* page = fixture.page();
  page->pageWidth = width;
  page->pageHeight = height;
  AppendObject(page, Frame(FILL, 10, 5, 20, 15));
}

// Appends a stored page whose bitmap is one colour.
void AddStoredPage(PDFDocument* document, uint8_t value) {
  std::vector<uint8_t> pixels(8 * 6 * 3, value);
  RecPage page;
  // The record is cleared first, so the fields not set below, such as the thumbnail, are null or
  // zero when it is copied into the document.
  std::memset(&page, 0, sizeof page);
  // The index counts from 0: it is the number of pages already stored.
  page.pageIndex = static_cast<int32_t>(CountHandleRecords(document->pages, sizeof(RecPage)));
  page.pageWidth = 8;
  page.pageHeight = 6;
  page.bitmap = PackPageBitmap(pixels.data(), 8, 6, 24);
  if (!document->pages) document->pages = NewHandle(0);
  PtrAndHand(&page, document->pages, sizeof page);
}

// Lists the slots from front to back. Slots number pages from 1, so that 0 can mark an empty slot,
// while GetPageImage counts from 0.
std::vector<int32_t> SlotPages(const PDFDocument* document) {
  std::vector<int32_t> pages;
  for (const PageBitmapCacheSlot& slot : document->pageBitmapCache) pages.push_back(slot.pageIndex);
  return pages;
}

TEST(PageBitmapBuilding, KeepsTheDrawnPageAndItsThumbnail) {
  DocumentFixture fixture;
  SetUpPage(fixture);
  RecPage* page = fixture.page();
  ASSERT_TRUE(BuildPageBitmap(fixture.document, page));
  ASSERT_NE(page->bitmap, nullptr);
  int32_t width = 0, height = 0;
  ASSERT_TRUE(GetPackedPageBitmapSize(page->bitmap, &width, &height));
  EXPECT_EQ(width, 40);
  EXPECT_EQ(height, 30);

  GWorldPtr decoded = NewGWorldAtScaleOne(40, 30, 24);
  ASSERT_TRUE(UnpackPageImageInto(page, decoded));
  // The point (15, 10) lies inside the black frame. A sum of 0 means that all three bytes are 0.
  const uint8_t* ink = PixelOf(decoded, 15, 10);
  EXPECT_EQ(ink[0] + ink[1] + ink[2], 0);
  // Background: RGB (65535, 65535, 60928) as blue, green, red bytes.
  const uint8_t* paper = PixelOf(decoded, 2, 2);
  // The high byte of each 16-bit colour is what remains: 60928 is 238 * 256, which gives 0xEE for
  // blue.
  EXPECT_EQ(paper[0], 0xEE);
  EXPECT_EQ(paper[1], 0xFF);
  EXPECT_EQ(paper[2], 0xFF);
  DisposeGWorld(decoded);

  ASSERT_NE(page->thumbnail, nullptr);
  EXPECT_EQ(page->thumbnail->portBits.bounds.bottom, kThumbnailHeight);
  // The thumbnail keeps the shape of the page: 40 * 80 / 30 is 106 in whole numbers.
  EXPECT_EQ(page->thumbnail->portBits.bounds.right, 40 * 80 / 30);
  DisposeGWorld(page->thumbnail);
  // Cleared after the disposal, so that the page does not keep a pointer to a world that is gone.
  page->thumbnail = nullptr;
}

TEST(PageBitmapBuilding, BatchExportsKeepABitmapOnlyForBMP) {
  struct Case {
    const char* name;
    int16_t kind;
    bool kept;
  };
  const Case cases[] = {{"MusicXML", 0, false}, {"MIDI", 3, false}, {"BMP page images", 9, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocumentFixture fixture;
    SetUpPage(fixture);
    BatchExportScope batch(fixture.document, c.kind);
    RecPage* page = fixture.page();
    // The result is true for each of these exports, also where no bitmap is kept. It tells that
    // the page was handled, not that page->bitmap is set.
    EXPECT_TRUE(BuildPageBitmap(fixture.document, page));
    EXPECT_EQ(page->bitmap != nullptr, c.kept);
    EXPECT_EQ(page->thumbnail != nullptr, c.kept);
    if (page->thumbnail) DisposeGWorld(page->thumbnail);
    page->thumbnail = nullptr;
  }
}

TEST(PageBitmapBuilding, ObjectsTakeTheSameClipBoxWhetherOrNotThePageIsKept) {
  struct Case {
    const char* name;
    int16_t batchKind;  // -1: not a batch export
  };
  const Case cases[] = {{"interactive", -1}, {"MusicXML", 0}, {"BMP page images", 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocumentFixture fixture;
    SetUpPage(fixture);
    RecPage* page = fixture.page();
    // With the frame from SetUpPage as object 0, the page holds: 1 save, 2 clip, 3 inner frame, 4
    // restore, 5 outer frame. The checks below rely on these indexes.
    AppendObject(page, Blank(PDF_SAVE_STATE));
    AppendObject(page, Frame(CLIP, 2, 3, 30, 25));
    AppendObject(page, Frame(FILL, 4, 4, 8, 8));
    AppendObject(page, Blank(PDF_RESTORE_STATE));
    AppendObject(page, Frame(FILL, 30, 20, 35, 25));
    // The scope is left empty for the interactive case. Being declared after the fixture, it is
    // destroyed while the document still exists.
    std::unique_ptr<BatchExportScope> batch;
    if (c.batchKind >= 0) batch = std::make_unique<BatchExportScope>(fixture.document, c.batchKind);
    // Taken before the page is built, as the clip that the frame after the restore must have
    // again.
    const FloatRect open = fixture.document->clipRect;
    ASSERT_TRUE(BuildPageBitmap(fixture.document, page));

    // The frame inside the saved state is clipped; the one after it is not.
    const PDFObject* inside = ObjectAt(page->objects, 3);
    EXPECT_EQ(inside->clip.left, 2);
    EXPECT_EQ(inside->clip.top, 3);
    EXPECT_EQ(inside->clip.right, 30);
    EXPECT_EQ(inside->clip.bottom, 25);
    const PDFObject* after = ObjectAt(page->objects, 5);
    EXPECT_EQ(after->clip.left, open.left);
    EXPECT_EQ(after->clip.bottom, open.bottom);
    EXPECT_EQ(CountDrawStates(fixture.document), 0);
    if (page->thumbnail) DisposeGWorld(page->thumbnail);
    page->thumbnail = nullptr;
  }
}

// A batch export other than BMP draws nothing, yet the page-bitmap debug
// switch still saves the page: erased to the background, as an empty page
// of a BMP export is.
TEST(PageBitmapBuilding, DebugSwitchSavesAnErasedPageInAnyBatchExport) {
  static std::string gFolder;
  gFolder = testing::TempDir() + "page_bitmaps_debug/";
  mkdir(gFolder.c_str(), 0700);
  struct Case {
    const char* stem;  // the PDF's name: the file is "<stem> page-1.bmp"
    int16_t kind;
    bool debugSwitch;
    bool saved;
  };
  const Case cases[] = {
      {"bmp", 9, false, true}, {"xml-debug", 0, true, true}, {"xml", 0, false, false}};
  std::vector<std::string> files;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stem);
    DocumentFixture fixture;
    RecPage* page = fixture.page();
    page->pageWidth = 24;
    page->pageHeight = 16;
    // The off cases pass the number of switches instead of one of the switches.
    DebugSwitchScope debug(c.debugSwitch ? kDebugPageBitmaps : kCaptureDebugSwitchCount);
    BatchExportScope batch(fixture.document, c.kind);
    fixture.document->pdfFileName = OwnedText(c.stem);
    fixture.document->batchExportFolder = OwnedText(gFolder);
    const std::string path = gFolder + c.stem + " page-1.bmp";
    // A file left by an earlier run would make the case that saves nothing fail, and could pass
    // for a new one in the others.
    std::remove(path.c_str());
    ASSERT_TRUE(BuildPageBitmap(fixture.document, page));
    if (page->thumbnail) DisposeGWorld(page->thumbnail);
    page->thumbnail = nullptr;
    std::ifstream in(path, std::ios::binary);
    ASSERT_EQ(in.good(), c.saved);
    // Files are collected in the order of the cases, so files[0] is the BMP export and files[1]
    // the one saved by the debug switch.
    if (c.saved) files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_EQ(files.size(), 2u);
  EXPECT_FALSE(files[0].empty());
  // The two pages have the same size and no drawn content, so the files must agree byte for byte.
  EXPECT_EQ(files[0], files[1]);
}

// Following the objects without drawing must not clip whatever port the
// caller had current, even when a clipping path is left unrestored.
TEST(PageBitmapBuilding, BatchExportLeavesTheCurrentPortAlone) {
  DocumentFixture fixture;
  SetUpPage(fixture);
  RecPage* page = fixture.page();
  AppendObject(page, Blank(PDF_SAVE_STATE));
  // This closed square clips the objects after it, and no restore follows.
  AppendObject(page, PathObject({{1, 1}, {9, 1}, {9, 9}, {1, 9}, {1, 1}}, CLIP, -1));
  AppendObject(page, Frame(FILL, 2, 2, 4, 4));
  GWorldPtr window = NewGWorldAtScaleOne(50, 50, 24);
  GrafPtr previous = GetPort();
  SetPort(window);
  // The region is a copy, so it keeps the clip from before the build for the comparison and has to
  // be disposed of at the end.
  RgnHandle before = CopyPortClipRegion(window);
  {
    BatchExportScope batch(fixture.document, 0);
    ASSERT_TRUE(BuildPageBitmap(fixture.document, page));
  }
  EXPECT_EQ(GetPort(), window);
  RgnHandle after = CopyPortClipRegion(window);
  EXPECT_TRUE(EqualRgn(before, after));
  // The frame drawn under the path still takes the path's box as its clip.
  const PDFObject* clipped = ObjectAt(page->objects, 3);
  EXPECT_EQ(clipped->clip.left, 1);
  EXPECT_EQ(clipped->clip.bottom, 9);
  EXPECT_EQ(CountDrawStates(fixture.document), 0);
  DisposeRgn(before);
  DisposeRgn(after);
  SetPort(previous);
  DisposeGWorld(window);
}

TEST(PageBitmapBuilding, PageWithoutSizeIsDropped) {
  DocumentFixture fixture;
  SetUpPage(fixture, 0, 30);
  // A width of 0 is enough for the page to be refused, although its height is 30 and it has an
  // object.
  EXPECT_FALSE(BuildPageBitmap(fixture.document, fixture.page()));
  EXPECT_EQ(fixture.page()->bitmap, nullptr);
}

TEST(PageBitmapBuilding, UnbalancedSaveDoesNotClipTheNextPage) {
  DocumentFixture fixture;
  SetUpPage(fixture);
  RecPage* page = fixture.page();
  AppendObject(page, Blank(PDF_SAVE_STATE));
  // A tiny clip without a restore: if it were carried over, the right edge of the document's clip
  // would be 2 after the build.
  AppendObject(page, Frame(CLIP, 0, 0, 2, 2));
  const FloatRect before = fixture.document->clipRect;
  ASSERT_TRUE(BuildPageBitmap(fixture.document, page));
  EXPECT_EQ(CountDrawStates(fixture.document), 0);
  EXPECT_FLOAT_EQ(fixture.document->clipRect.right, before.right);
  DisposeGWorld(page->thumbnail);
  page->thumbnail = nullptr;
}

TEST(PageBitmapCache, KeepsTheFiveLatestPagesAndEvictsTheOldest) {
  DocumentFixture fixture;
  PDFDocument* document = fixture.document;
  // Six pages filled with 10, 20 and so on up to 60, so that a single byte tells which page was
  // decoded.
  for (uint8_t p = 0; p < 6; ++p) AddStoredPage(document, static_cast<uint8_t>(10 * (p + 1)));
  GWorldPtr work = NewGWorldAtScaleOne(8, 6, 24);
  for (long p = 0; p < 6; ++p) {
    GWorldPtr shown = GetPageImage(document, p, work, nullptr, nullptr, nullptr);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(PixelOf(shown, 3, 3)[0], 10 * (p + 1));
  }
  // The newest page stands in front. Six pages went through five slots, so page 1 is gone.
  EXPECT_EQ(SlotPages(document), (std::vector<int32_t>{6, 5, 4, 3, 2}));

  // Page 2 again: a hit, served from its slot; nothing moves and the work
  // map is not decoded into.
  GWorldPtr second = document->pageBitmapCache[4].pixelMap;
  uint8_t* workPixels = const_cast<uint8_t*>(PixelOf(work, 0, 0));
  // A mark in the work map: decoding page 2 into it would overwrite this byte with 20.
  workPixels[0] = 1;
  EXPECT_EQ(GetPageImage(document, 1, work, nullptr, nullptr, nullptr), second);
  // A hit does not bring the page to the front, so the order is that of decoding, not of last use.
  // This is why page 2, though just asked for, is the one to go below.
  EXPECT_EQ(SlotPages(document), (std::vector<int32_t>{6, 5, 4, 3, 2}));
  EXPECT_EQ(workPixels[0], 1);

  // Page 1 was evicted: it is decoded again and pushes page 2 out.
  GWorldPtr first = GetPageImage(document, 0, work, nullptr, nullptr, nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(PixelOf(first, 0, 0)[0], 10);
  EXPECT_EQ(SlotPages(document), (std::vector<int32_t>{1, 6, 5, 4, 3}));

  // The pages count from 0 to 5, so index 6 has none, and the answer is null.
  EXPECT_EQ(GetPageImage(document, 6, work, nullptr, nullptr, nullptr), nullptr);
  FreePageBitmapCache(document);
  EXPECT_EQ(SlotPages(document), (std::vector<int32_t>{0, 0, 0, 0, 0}));
  // The work map is the caller's and is not released with the cache.
  DisposeGWorld(work);
}

TEST(PageBitmapCache, CopiesIntoTheDestination) {
  DocumentFixture fixture;
  PDFDocument* document = fixture.document;
  AddStoredPage(document, 40);
  GWorldPtr work = NewGWorldAtScaleOne(8, 6, 24);
  GWorldPtr window = NewGWorldAtScaleOne(20, 20, 24);
  GrafPtr previous = GetPort();
  // The window is made current just for erasing it, then the earlier port returns, so that the
  // last check can tell whether GetPageImage leaves it current.
  SetPort(window);
  EraseRect(&window->portRect);
  SetPort(previous);
  // The rectangle is 8 wide and 6 high, the size of the page, so the copy needs no scaling.
  Rect destination{2, 4, 8, 12};  // top, left, bottom, right
  ASSERT_NE(GetPageImage(document, 0, work, window, &destination, nullptr), nullptr);
  // The point (6, 4) lies inside the rectangle and takes the page's value; (1, 1) lies outside and
  // stays white.
  EXPECT_EQ(PixelOf(window, 6, 4)[1], 40);
  EXPECT_EQ(PixelOf(window, 1, 1)[1], 255);
  EXPECT_EQ(GetPort(), previous);
  DisposeGWorld(window);
  DisposeGWorld(work);
}

}  // namespace page_bitmaps_cache_test

// Page bitmaps built at the end of a page (kept, thumbnailed, or not kept
// in batch exports) and the cache of decoded pages.
#include <gtest/gtest.h>

#include <vector>

#include "pdfcapture/pages/graphic_objects.h"
#include "pdfcapture/pages/page_bitmaps.h"
#include "tests/pdfcapture/graphic_objects_test_support.h"
#include "toolbox/graphics/offscreen.h"

using namespace objects_test;

namespace {

int16_t gBatchKind = -1;

struct BatchExportScope {
  CaptureServices savedCapture = gCaptureServices;
  ObjectServices savedObjects = gObjectServices;
  // The document is captured for a batch export of this kind.
  BatchExportScope(PDFDocument* document, int16_t kind) {
    document->batchCapture = 1;
    gBatchKind = kind;
    gObjectServices.BatchExportKind = [] { return gBatchKind; };
  }
  ~BatchExportScope() {
    gCaptureServices = savedCapture;
    gObjectServices = savedObjects;
  }
};

const uint8_t* PixelOf(GWorldPtr world, int x, int y) {
  uint8_t* pixels = nullptr;
  int32_t rowBytes = 0;
  GetGWorldBuffers(world, nullptr, &pixels, &rowBytes, nullptr, nullptr, nullptr, nullptr);
  return pixels + y * rowBytes + x * 3;
}

// A page of 40 x 30 units with a black filled frame (10, 5)-(20, 15).
void SetUpPage(DocumentFixture& fixture, float width = 40, float height = 30) {
  RecPage* page = fixture.page();
  page->pageWidth = width;
  page->pageHeight = height;
  AppendObject(page, Frame(FILL, 10, 5, 20, 15));
}

// Appends a stored page whose bitmap is one colour.
void AddStoredPage(PDFDocument* document, uint8_t value) {
  std::vector<uint8_t> pixels(8 * 6 * 3, value);
  RecPage page;
  std::memset(&page, 0, sizeof page);
  page.pageIndex = static_cast<int32_t>(CountHandleRecords(document->pages, sizeof(RecPage)));
  page.pageWidth = 8;
  page.pageHeight = 6;
  page.bitmap = PackPageBitmap(pixels.data(), 8, 6, 24);
  if (!document->pages) document->pages = NewHandle(0);
  PtrAndHand(&page, document->pages, sizeof page);
}

std::vector<int32_t> SlotPages(const PDFDocument* document) {
  std::vector<int32_t> pages;
  for (const PageBitmapCacheSlot& slot : document->pageBitmapCache) pages.push_back(slot.pageIndex);
  return pages;
}

}  // namespace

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
  const uint8_t* ink = PixelOf(decoded, 15, 10);
  EXPECT_EQ(ink[0] + ink[1] + ink[2], 0);
  // Background: RGB (65535, 65535, 60928) as blue, green, red bytes.
  const uint8_t* paper = PixelOf(decoded, 2, 2);
  EXPECT_EQ(paper[0], 0xEE);
  EXPECT_EQ(paper[1], 0xFF);
  EXPECT_EQ(paper[2], 0xFF);
  DisposeGWorld(decoded);

  ASSERT_NE(page->thumbnail, nullptr);
  EXPECT_EQ(page->thumbnail->portBits.bounds.bottom, kThumbnailHeight);
  EXPECT_EQ(page->thumbnail->portBits.bounds.right, 40 * 80 / 30);
  DisposeGWorld(page->thumbnail);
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
    EXPECT_TRUE(BuildPageBitmap(fixture.document, page));
    EXPECT_EQ(page->bitmap != nullptr, c.kept);
    EXPECT_EQ(page->thumbnail != nullptr, c.kept);
    if (page->thumbnail) DisposeGWorld(page->thumbnail);
    page->thumbnail = nullptr;
  }
}

TEST(PageBitmapBuilding, PageWithoutSizeIsDropped) {
  DocumentFixture fixture;
  SetUpPage(fixture, 0, 30);
  EXPECT_FALSE(BuildPageBitmap(fixture.document, fixture.page()));
  EXPECT_EQ(fixture.page()->bitmap, nullptr);
}

TEST(PageBitmapBuilding, UnbalancedSaveDoesNotClipTheNextPage) {
  DocumentFixture fixture;
  SetUpPage(fixture);
  RecPage* page = fixture.page();
  AppendObject(page, Blank(PDF_SAVE_STATE));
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
  for (uint8_t p = 0; p < 6; ++p) AddStoredPage(document, static_cast<uint8_t>(10 * (p + 1)));
  GWorldPtr work = NewGWorldAtScaleOne(8, 6, 24);
  for (long p = 0; p < 6; ++p) {
    GWorldPtr shown = GetPageImage(document, p, work, nullptr, nullptr, nullptr);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(PixelOf(shown, 3, 3)[0], 10 * (p + 1));
  }
  EXPECT_EQ(SlotPages(document), (std::vector<int32_t>{6, 5, 4, 3, 2}));

  // Page 2 again: a hit, served from its slot; nothing moves and the work
  // map is not decoded into.
  GWorldPtr second = document->pageBitmapCache[4].pixelMap;
  uint8_t* workPixels = const_cast<uint8_t*>(PixelOf(work, 0, 0));
  workPixels[0] = 1;
  EXPECT_EQ(GetPageImage(document, 1, work, nullptr, nullptr, nullptr), second);
  EXPECT_EQ(SlotPages(document), (std::vector<int32_t>{6, 5, 4, 3, 2}));
  EXPECT_EQ(workPixels[0], 1);

  // Page 1 was evicted: it is decoded again and pushes page 2 out.
  GWorldPtr first = GetPageImage(document, 0, work, nullptr, nullptr, nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(PixelOf(first, 0, 0)[0], 10);
  EXPECT_EQ(SlotPages(document), (std::vector<int32_t>{1, 6, 5, 4, 3}));

  EXPECT_EQ(GetPageImage(document, 6, work, nullptr, nullptr, nullptr), nullptr);
  FreePageBitmapCache(document);
  EXPECT_EQ(SlotPages(document), (std::vector<int32_t>{0, 0, 0, 0, 0}));
  DisposeGWorld(work);
}

TEST(PageBitmapCache, CopiesIntoTheDestination) {
  DocumentFixture fixture;
  PDFDocument* document = fixture.document;
  AddStoredPage(document, 40);
  GWorldPtr work = NewGWorldAtScaleOne(8, 6, 24);
  GWorldPtr window = NewGWorldAtScaleOne(20, 20, 24);
  GrafPtr previous = GetPort();
  SetPort(window);
  EraseRect(&window->portRect);
  SetPort(previous);
  Rect destination{2, 4, 8, 12};  // top, left, bottom, right
  ASSERT_NE(GetPageImage(document, 0, work, window, &destination, nullptr), nullptr);
  EXPECT_EQ(PixelOf(window, 6, 4)[1], 40);
  EXPECT_EQ(PixelOf(window, 1, 1)[1], 255);
  EXPECT_EQ(GetPort(), previous);
  DisposeGWorld(window);
  DisposeGWorld(work);
}

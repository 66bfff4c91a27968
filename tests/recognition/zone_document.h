// A recognised document of a few empty pages for the page zone tests, at a
// capture scale the test chooses.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "pdfcapture/capture.h"
#include "recognition/records/staff_records.h"
#include "recognition/zones/page_zones.h"

class ZoneDocument : public testing::Test {
 protected:
  void SetUp() override {
    document_ = NewRecognisedDocument(nullptr, {"zones"});
    ASSERT_NE(document_, nullptr);
    document_->captureScale = 1;
    for (int i = 0; i < 3; ++i) {
      RecPage page;
      std::memset(&page, 0, sizeof page);
      page.pageIndex = i;
      page.processed = 1;
      page.document = document_;
      page.pageWidth = 600;
      page.pageHeight = 800;
      ASSERT_TRUE(AppendRecord(&document_->pages, &page, sizeof page));
    }
  }
  void TearDown() override { FreeRecognisedDocument(document_); }

  // A zone from its kinds, mode, pages and rectangle, added as the reader
  // adds one.
  void Zone(int32_t kinds, int32_t mode, int32_t first, int32_t last, FloatRect rect) {
    PageZone zone{kinds, mode, first, last, rect};
    ASSERT_GE(AddPageZone(document_, &zone), 0);
    SortPageZones(document_);
  }
  RecPage* page(long index) { return PageAt(document_->pages, index); }

  PDFDocument* document_ = nullptr;
};

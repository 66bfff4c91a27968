// A recognised document of one empty page, and the stroked line objects
// that staff detection and the oblique-line list read from it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "pdfcapture/capture.h"
#include "recognition/records/staff_records.h"
#include "tests/pdfcapture/output_device_test_support.h"

class OnePageDocument : public testing::Test {
 protected:
  void OpenPage(const char* name, float width, float height, float interline) {
    document_ = NewRecognisedDocument(nullptr, {name});
    ASSERT_NE(document_, nullptr);
    RecPage page;
    std::memset(&page, 0, sizeof page);
    page.document = document_;
    page.pageWidth = width;
    page.pageHeight = height;
    page.meanInterline = interline;
    ASSERT_TRUE(AppendRecord(&document_->pages, &page, sizeof page));
  }
  void TearDown() override { FreeRecognisedDocument(document_); }
  RecPage* page() { return PageAt(document_->pages, 0); }
  // A stroked line object placed at (x, y), drawn from (x1, y1) to (x2, y2).
  void AddLineObject(float x, float y, float x1, float y1, float x2, float y2, float width) {
    PDFObject object;
    std::memset(&object, 0, sizeof object);
    object.pdfIndex = ++document_->lastPdfIndex;
    object.enabled = 1;
    object.kind = PDF_LINE;
    object.x = x;
    object.y = y;
    object.clip = {-32767, -32767, 32768, 32768};
    object.line = {x1, y1, x2, y2, width, 0, 0, 0, 0, 0};
    ASSERT_TRUE(AppendRecord(&page()->objects, &object, sizeof object));
  }

  PDFDocument* document_ = nullptr;
};

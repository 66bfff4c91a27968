// A document window for the annotations' tests: a recognised document of a
// few pages laid one under the other in the view (1000 pixels high with a
// 10-pixel gap, 800 wide from h 20), and the page shown.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "app/annotations/annotation_files.h"
#include "app/annotations/annotation_list.h"
#include "app/shell/document_window.h"
#include "pdfcapture/capture.h"
#include "platform/clock_table.h"
#include "recognition/records/staff_records.h"
#include "toolbox/core/settings.h"
#include "toolbox/core/window_layer.h"

class AnnotationWindowTest : public testing::Test {
 protected:
  static constexpr int16_t kPageStride = 1010;
  void SetUp() override {
    window_ = NewDocumentWindow(false);
    ASSERT_NE(window_, nullptr);
    window_->zoom = 1;
    clock_ = *PlatformClock();
    clock_.Milliseconds = [] { return gMilliseconds; };
    previousClock_ = SetPlatformClock(&clock_);
    gMilliseconds = 1000;
    savedStream_ = gCfgStream;
    SetPages(3);
  }
  void TearDown() override {
    ForgetAnnotations(window());
    if (window_->document) FreeRecognisedDocument(window_->document);
    window_->document = nullptr;
    window_->modified = 0;
    CloseDocumentWindow(window_);
    gCfgStream = savedStream_;
    SetPlatformClock(previousClock_);
    ZeroScrap();
  }

  // A new recognised document of that many pages.
  void SetPages(int count) {
    if (window_->document) FreeRecognisedDocument(window_->document);
    window_->document = NewRecognisedDocument(nullptr, {"annotations"});
    ASSERT_NE(window_->document, nullptr);
    window_->pageRectsInView.clear();
    for (int i = 0; i < count; ++i) {
      RecPage page;
      std::memset(&page, 0, sizeof page);
      page.pageIndex = i;
      page.document = window_->document;
      ASSERT_TRUE(AppendRecord(&window_->document->pages, &page, sizeof page));
      const int16_t top = static_cast<int16_t>(i * kPageStride);
      window_->pageRectsInView.push_back(Rect{top, 20, static_cast<int16_t>(top + kPageStride - 10), 820});
    }
  }
  DocumentWindow* window() { return window_; }
  Handle list() { return window_->annotations.list; }
  Annotation* at(long index) { return AnnotationAt(list(), index); }
  // A new note on a page at (h, v) of that page.
  long AddOn(long page, int16_t h = 50, int16_t v = 50) {
    return CreateAnnotationAt(window(), kAnnotationPost,
                              Point{static_cast<int16_t>(page * kPageStride + v), static_cast<int16_t>(20 + h)});
  }

  // The keyed text a writer puts into memory.
  template <typename Write>
  std::string Written(Write write) {
    Handle h = NewHandleGuarded(0);
    const CfgStream saved = gCfgStream;
    gCfgStream = {h, nullptr, 0, 0, 0};
    write();
    gCfgStream = saved;
    std::string text(*h, static_cast<size_t>(GetHandleSize(h)));
    DisposeHandleGuarded(h);
    return text;
  }
  // Runs a reader on the text as the input.
  template <typename Read>
  void ReadText(const std::string& text, Read read) {
    Handle h = NewHandleGuarded(static_cast<Size>(text.size()));
    if (!text.empty()) std::memcpy(*h, text.data(), text.size());
    const CfgStream saved = gCfgStream;
    gCfgStream = {h, nullptr, 0, 0, 0};
    read();
    gCfgStream = saved;
    DisposeHandleGuarded(h);
  }

  DocumentWindow* window_ = nullptr;
  static inline uint64_t gMilliseconds = 0;

 private:
  PlatformClockOps clock_{};
  const PlatformClockOps* previousClock_ = nullptr;
  CfgStream savedStream_{};
};

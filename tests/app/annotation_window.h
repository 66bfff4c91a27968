// A document window as the annotations see it, for their tests: its
// annotation fields, a recognised document of a few pages laid one under
// the other (1000 pixels high with a 10-pixel gap), the page shown, and
// counts of what the annotations asked of it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "app/annotations/annotation_files.h"
#include "app/annotations/annotation_list.h"
#include "pdfcapture/capture.h"
#include "platform/clock_table.h"
#include "recognition/records/staff_records.h"
#include "toolbox/core/settings.h"
#include "toolbox/core/window_layer.h"

struct FakeAnnotationWindow {
  WindowAnnotations annotations{};
  PDFDocument* document = nullptr;
  long currentPage = 0;
  float zoom = 1;
  int modified = 0;
  int redraws = 0;
};

class AnnotationWindowTest : public testing::Test {
 protected:
  static constexpr int16_t kPageStride = 1010;
  static FakeAnnotationWindow* Fake(DocumentWindow* w) { return reinterpret_cast<FakeAnnotationWindow*>(w); }

  void SetUp() override {
    savedHooks_ = gAnnotationWindowHooks;
    gAnnotationWindowHooks.AnnotationsOf = [](DocumentWindow* w) { return &Fake(w)->annotations; };
    gAnnotationWindowHooks.DocumentOf = [](DocumentWindow* w) { return Fake(w)->document; };
    gAnnotationWindowHooks.PageUnderViewPoint = [](DocumentWindow* w, Point where, float* h, float* v) -> long {
      const long page = where.v / kPageStride;
      if (where.v < 0 || where.v % kPageStride >= kPageStride - 10 ||
          page >= CountPageRecords(Fake(w)->document->pages))
        return -1;
      *h = where.h;
      *v = static_cast<float>(where.v % kPageStride);
      return page;
    };
    gAnnotationWindowHooks.CurrentPage = [](DocumentWindow* w) { return Fake(w)->currentPage; };
    gAnnotationWindowHooks.Zoom = [](DocumentWindow* w) { return Fake(w)->zoom; };
    // Pages 800 wide from x 20, one under the other.
    gAnnotationWindowHooks.PageRectInView = [](DocumentWindow* w, long page, Rect* r) {
      if (page < 0 || page >= CountPageRecords(Fake(w)->document->pages)) return false;
      *r = {static_cast<int16_t>(page * kPageStride), 20, static_cast<int16_t>(page * kPageStride + kPageStride - 10),
            820};
      return true;
    };
    gAnnotationWindowHooks.MarkModified = [](DocumentWindow* w) { ++Fake(w)->modified; };
    gAnnotationWindowHooks.RedrawAfterUndo = [](DocumentWindow* w) { ++Fake(w)->redraws; };
    clock_ = *PlatformClock();
    clock_.Milliseconds = [] { return gMilliseconds; };
    previousClock_ = SetPlatformClock(&clock_);
    gMilliseconds = 1000;
    savedStream_ = gCfgStream;
    SetPages(3);
  }
  void TearDown() override {
    ForgetAnnotations(window());
    if (fake_.document) FreeRecognisedDocument(fake_.document);
    gCfgStream = savedStream_;
    SetPlatformClock(previousClock_);
    gAnnotationWindowHooks = savedHooks_;
    ZeroScrap();
  }

  // A new recognised document of that many pages.
  void SetPages(int count) {
    if (fake_.document) FreeRecognisedDocument(fake_.document);
    fake_.document = NewRecognisedDocument(nullptr, {"annotations"});
    ASSERT_NE(fake_.document, nullptr);
    for (int i = 0; i < count; ++i) {
      RecPage page;
      std::memset(&page, 0, sizeof page);
      page.pageIndex = i;
      page.document = fake_.document;
      ASSERT_TRUE(AppendRecord(&fake_.document->pages, &page, sizeof page));
    }
  }
  DocumentWindow* window() { return reinterpret_cast<DocumentWindow*>(&fake_); }
  Handle list() { return fake_.annotations.list; }
  Annotation* at(long index) { return AnnotationAt(list(), index); }
  // A new note on a page at (h, v) of that page.
  long AddOn(long page, int16_t h = 50, int16_t v = 50) {
    return CreateAnnotationAt(window(), kAnnotationPost, Point{static_cast<int16_t>(page * kPageStride + v), h});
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

  FakeAnnotationWindow fake_;
  static inline uint64_t gMilliseconds = 0;

 private:
  AnnotationWindowHooks savedHooks_{};
  PlatformClockOps clock_{};
  const PlatformClockOps* previousClock_ = nullptr;
  CfgStream savedStream_{};
};

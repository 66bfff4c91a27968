// A bar found by its number and flashed in the page view.
#include <algorithm>

#include "recognition/bars/bars.h"
#include "recognition/records/part_records.h"
#include "recognition/window_hooks.h"

namespace {

// The page of the first bar numbered `number`, parts in order; -1 when none.
long PageOfBar(PDFDocument* document, int32_t number) {
  // Parts are searched one after another, so a match in an earlier part wins even if a later part
  // has the same number on an earlier page.
  for (long p = 0; p < CountPartRecords(document->parts); ++p) {
    Handle bars = PartAt(document->parts, p)->bars;
    for (long i = 0; i < CountBarRecords(bars); ++i)
      if (BarAt(bars, i)->barNumber == number) return BarAt(bars, i)->pageIndex;
  }
  return -1;
}

}  // namespace

bool ShowBar(PDFDocument* document, long shownPage, int32_t number) {
  if (!document) return false;
  const long page = PageOfBar(document, number);
  if (page < 0) return false;
  bool any = false;
  FloatRect box{};
  for (long p = 0; p < CountPartRecords(document->parts); ++p) {
    Handle bars = PartAt(document->parts, p)->bars;
    for (long i = 0; i < CountBarRecords(bars); ++i) {
      const RecBar& bar = *BarAt(bars, i);
      // Bars with this number on other pages are left out, as their coordinates belong to another
      // page and would distort the box.
      if (bar.barNumber != number || bar.pageIndex != page) continue;
      const FloatRect own{bar.xLeft, bar.yTop, bar.xRight, bar.yBottom};
      // The first match replaces the zeroed box, which would otherwise pull the union to 0, 0;
      // after that, spans 50 to 120 and 48 to 118 give 48 to 120.
      box = any ? FloatRect{std::min(box.left, own.left), std::min(box.top, own.top), std::max(box.right, own.right),
                            std::max(box.bottom, own.bottom)}
                : own;
      any = true;
    }
  }
  // Tested before any window hook runs, so a refusal leaves the view as it was; the negated form
  // also refuses a NaN edge.
  if (!(box.right > box.left && box.bottom > box.top)) return false;
  DocumentWindow* window = document->documentWindow;
  if (shownPage != page) gRecognitionWindowHooks.GoToPage(window, page);
  gRecognitionWindowHooks.RefreshView(window);
  gRecognitionWindowHooks.FlushEvents();
  gRecognitionWindowHooks.FlashBox(window, page, box);
  return true;
}

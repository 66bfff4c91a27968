/*
 * Counts bars by page in a table built afresh from the bar records of the parts, then sums
 * stretches of that table. The range limiters use the sums to rewrite the document's
 * exportFirstPage and exportLastPage. The dialog function resets the bar limit and then decides
 * whether the export goes ahead and whether the range is limited first.
 */
#include "app/players/parts_and_pages.h"

#include <algorithm>
#include <vector>

#include "pdfcapture/capture.h"
#include "recognition/command_line.h"
#include "recognition/records/bar_record.h"
#include "recognition/records/part_records.h"

namespace {

long PartCount(PDFDocument* document) { return document->parts ? CountPartRecords(document->parts) : 0; }

// Bars per page, of every part or only of the shown ones; a bar on a page
// outside the document is not counted.
std::vector<long> BarsPerPage(PDFDocument* document, bool shownPartsOnly) {
  std::vector<long> perPage(size_t(CountPageRecords(document->pages)), 0);
  for (long p = 0; p < PartCount(document); ++p) {
    const RecPart* part = PartAt(document->parts, p);
    if ((shownPartsOnly && part->hidden) || !part->bars) continue;
    const long count = CountBarRecords(part->bars);
    for (long b = 0; b < count; ++b) {
      const int32_t page = BarAt(part->bars, b)->pageIndex;
      if (page >= 0 && size_t(page) < perPage.size()) ++perPage[size_t(page)];
    }
  }
  return perPage;
}

// Both ends are inclusive and are held inside the table: pages 2 to 9 of a four-page document add
// up pages 2 and 3.
long SumPages(const std::vector<long>& perPage, long first, long last) {
  long sum = 0;
  for (long page = std::max(0L, first); page <= last && size_t(page) < perPage.size(); ++page)
    sum += perPage[size_t(page)];
  return sum;
}

}  // namespace

long CountBarsOnPage(PDFDocument* document, long page, bool shownPartsOnly) {
  return SumPages(BarsPerPage(document, shownPartsOnly), page, page);
}

long CountBarsOfPages(PDFDocument* document, long pageCount) {
  return SumPages(BarsPerPage(document, false), 0, pageCount - 1);
}

long CountExportBars(PDFDocument* document) {
  if (document->exportFirstPage > document->exportLastPage) return 0;
  return SumPages(BarsPerPage(document, true), document->exportFirstPage, document->exportLastPage);
}

// A range already under the limit keeps its first page. Otherwise it restarts at page 0 and loses
// pages from the end, never going below one page. With pages of 40, 30 and 50 bars and a limit of
// 100, pages 0 to 2 hold 120, so the range ends as pages 0 to 1 with 70.
void LimitExportRangeBelow(PDFDocument* document, long limit) {
  const std::vector<long> perPage = BarsPerPage(document, true);
  if (SumPages(perPage, document->exportFirstPage, document->exportLastPage) < limit) return;
  document->exportFirstPage = 0;
  while (document->exportFirstPage < document->exportLastPage &&
         SumPages(perPage, document->exportFirstPage, document->exportLastPage) >= limit)
    --document->exportLastPage;
}

void LimitExportRange(PDFDocument* document) { LimitExportRangeBelow(document, kExportBarCeiling); }

bool PartsAndPagesDialog(PDFDocument* document, bool* oneFilePerPart) {
  document->exportBarLimit = kExportBarLimitReset;
  if (oneFilePerPart) *oneFilePerPart = false;
  if (gCommandLineJob) {
    LimitExportRange(document);
    return true;
  }
  const long parts = PartCount(document);
  // With no part, or one part on one page, there is nothing to choose, so the export goes ahead
  // with its range untouched.
  if (parts == 0 || (parts == 1 && CountPageRecords(document->pages) == 1)) return true;
  // The dialog comes with the window layer; until then, as with nobody
  // to answer it, it is cancelled.
  LimitExportRange(document);
  return false;
}

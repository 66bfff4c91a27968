// The choice of parts and pages before an export: the bar counts it shows,
// the export range kept under a million bars, and the job's branch, where
// nothing is shown.
#pragma once

#include <cstdint>

struct PDFDocument;

// Bars on one page (0-based), of every part or only of the shown ones.
long CountBarsOnPage(PDFDocument* document, long page, bool shownPartsOnly);
// Bars of all parts on pages 0 to pageCount - 1.
long CountBarsOfPages(PDFDocument* document, long pageCount);
// Bars of the shown parts on the pages of the export range; 0 when the
// range is empty.
long CountExportBars(PDFDocument* document);
// Keeps the export range under a million bars of the shown parts: from the
// first page, the last page is lowered until it is.
void LimitExportRange(PDFDocument* document);
// The same with another bar limit.
void LimitExportRangeBelow(PDFDocument* document, long limit);
// True when the export goes ahead. A job shows nothing and exports every
// part on the limited range; oneFilePerPart (may be null) receives the
// choice of one file per part.
bool PartsAndPagesDialog(PDFDocument* document, bool* oneFilePerPart);

constexpr long kExportBarCeiling = 1000000;
constexpr int32_t kExportBarLimitReset = 99999;

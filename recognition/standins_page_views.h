// Services of the page views that recognition calls, standing in until the
// page view is built: page zones cannot be drawn yet, so none cuts a line.
#pragma once

#include <cstdint>

#include "pdfcapture/capture.h"

// A new list of FloatRect pieces that replace the rectangle after the
// document's page zones of that page have cut it; the caller frees it.
// Without page zones the one piece is the rectangle itself. Null when
// memory ran out.
Handle SplitRectByZones(PDFDocument* document, long pageIndex, const FloatRect* rect);
// True when the point lies in an exclusion zone of the page, or outside
// every inclusion zone when the page has any; no page has zones yet.
bool IsInZone(PDFDocument* document, RecPage* page, float x, float y);

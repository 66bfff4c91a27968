// Services of the page views, standing in until the page view is built.
#include "recognition/standins_page_views.h"

Handle SplitRectByZones(PDFDocument*, long, const FloatRect* rect) {
  Handle pieces = NewHandleBudget(0);
  if (pieces && PtrAndHandBudget(rect, pieces, sizeof *rect) != noErr) {
    DisposeHandleBudget(pieces);
    return nullptr;
  }
  return pieces;
}

bool IsInZone(PDFDocument*, RecPage*, float, float) { return false; }

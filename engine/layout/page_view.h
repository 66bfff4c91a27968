// The page and print views: the laid-out pages side by side on a canvas,
// mapped with their systems and staves into the document window, the bar
// tables of the two views, and the page that holds a bar.
#pragma once

#include <cstdint>

#include "engine/layout/page_records.h"
#include "engine/model/model_records.h"

// What the views take from the application and its document window: the
// window's content area, the stacking preference, the document's facing
// pages, and the switch that shows staff names in page views. Without a
// window (headless) the content starts at 0, 0 and is as large as a Rect.
struct PageViewWindow {
  Rect content;
  uint8_t verticalStacking;
  uint8_t facingPages;
  uint8_t firstPageAlone;
  uint8_t namesInPageView;
  // The row of pages' width / 32767, at least 1: the horizontal scroll
  // value is multiplied by it.
  float canvasDivisor;
};
extern PageViewWindow gPageViewWindow;
PageViewWindow HeadlessPageViewWindow();

void LayoutPrintPages(MusicDocument* document);
// The page layout of the document's current score, then its pages placed
// on the canvas and mapped into the window.
void LayoutDocumentViews(MusicDocument* document);
void MapPageLayoutToView(MusicDocument* document, bool visibleOnly);
void ResetViewScale(MusicDocument* document);
void LayoutViewMesures(Partition score, Handle table, float factor);
void GetViewPageOrigin(MusicDocument* document, int page, int32_t* x, int32_t* y);
void StackPorteesInView(Partition score, const Rect* window);

// Where a bar stands: its page, system and staff record, with a copy of
// the record.
struct PageOfMesure {
  int32_t page;
  int32_t system;
  int32_t record;
  SystemStaff staff;
};
bool FindPageOfMesure(MusicDocument* document, Portee staff, int32_t tick, PageOfMesure* out);
// The staff's name (or abbreviation) left of the system at y; its display
// value.
int16_t MeasureStaffNameRect(Portee staff, const LayoutSystem* system, int32_t y, int16_t justification, Rect* out);

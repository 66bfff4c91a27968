// The print record: the printer's page and paper and its resolutions. With
// no printer the record describes an A4 sheet at 72 dpi. The layout works
// from the saved layout record; a document may keep a record of its own.
#pragma once

#include <cstdint>

#include "toolbox/core/quickdraw_types.h"

// The part of the record the layout reads: device word, resolutions, page.
struct TPrintInfo {
  int16_t device;
  int16_t vResolution;  // dpi
  int16_t hResolution;  // dpi
  Rect page;            // the printable area, its top left at 0, 0
};

struct TPrint {
  TPrintInfo info;
  Rect paper;  // the sheet, around the page
};

// An A4 sheet of 595 x 842 points with a page of 538 x 781 at 72 dpi.
TPrint DefaultPrintRecord();

// The record in force, the layout's saved record and the document's stored
// one; all three start as the default.
extern TPrint gCurrentPrintRecord;
extern TPrint gLayoutPrintRecord;
extern TPrint gDocumentPrintRecord;

// Makes the layout's record current; true when the resolution changed.
bool UseLayoutPrintRecord();
// Makes the document's stored record current again.
void ApplyDocumentPrintRecord();

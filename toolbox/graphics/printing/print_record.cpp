// The print records. Without a printer every record is the default sheet.
#include "toolbox/graphics/print_record.h"

TPrint DefaultPrintRecord() {
  TPrint record{};
  record.info.device = 0;
  record.info.vResolution = 72;
  record.info.hResolution = 72;
  record.info.page = Rect{0, 0, 781, 538};
  // The page stands in the middle of the sheet.
  record.paper = Rect{-30, -28, 812, 567};
  return record;
}

TPrint gCurrentPrintRecord = DefaultPrintRecord();
TPrint gLayoutPrintRecord = DefaultPrintRecord();
TPrint gDocumentPrintRecord = DefaultPrintRecord();

bool UseLayoutPrintRecord() {
  const bool changed = gCurrentPrintRecord.info.hResolution != gLayoutPrintRecord.info.hResolution ||
                       gCurrentPrintRecord.info.vResolution != gLayoutPrintRecord.info.vResolution;
  gCurrentPrintRecord = gLayoutPrintRecord;
  return changed;
}

void ApplyDocumentPrintRecord() { gCurrentPrintRecord = gDocumentPrintRecord; }

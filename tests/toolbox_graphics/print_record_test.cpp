// The print records without a printer: an A4 sheet at 72 dpi, and the
// layout's record made current and put back.
#include <gtest/gtest.h>

#include "toolbox/graphics/print_record.h"

namespace print_record_test {

TEST(PrintRecord, TheDefaultIsAnA4SheetAt72Dpi) {
  const TPrint record = DefaultPrintRecord();
  EXPECT_EQ(record.info.hResolution, 72);
  EXPECT_EQ(record.info.vResolution, 72);
  const Rect& page = record.info.page;
  const Rect& paper = record.paper;
  EXPECT_EQ(page.right - page.left, 538);
  EXPECT_EQ(page.bottom - page.top, 781);
  EXPECT_EQ(paper.right - paper.left, 595);
  EXPECT_EQ(paper.bottom - paper.top, 842);
  EXPECT_LE(paper.left, page.left);
  EXPECT_LE(paper.top, page.top);
  EXPECT_GE(paper.right, page.right);
  EXPECT_GE(paper.bottom, page.bottom);
}

TEST(PrintRecord, TheLayoutRecordTellsWhenTheResolutionChanged) {
  const TPrint saved = gLayoutPrintRecord;
  gCurrentPrintRecord = DefaultPrintRecord();
  gLayoutPrintRecord = DefaultPrintRecord();
  EXPECT_FALSE(UseLayoutPrintRecord());
  gLayoutPrintRecord.info.hResolution = gLayoutPrintRecord.info.vResolution = 600;
  EXPECT_TRUE(UseLayoutPrintRecord());
  EXPECT_EQ(gCurrentPrintRecord.info.hResolution, 600);
  ApplyDocumentPrintRecord();
  EXPECT_EQ(gCurrentPrintRecord.info.hResolution, gDocumentPrintRecord.info.hResolution);
  gLayoutPrintRecord = saved;
}

}  // namespace print_record_test

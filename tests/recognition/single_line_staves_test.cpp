// One-line staves, found after glyph identification from a long line with
// note heads on it (a rhythm staff under a staff of pitches).
#include <gtest/gtest.h>

#include <string>

#include "pdfcapture/capture.h"
#include "recognition/records/staff_records.h"
#include "recognition/staves/staff_detection.h"
#include "tests/pdfcapture/output_device_test_support.h"

namespace single_line_staves_test {

// Identification's answer for the black note heads, read from the glyph
// names of LilyPond's Type 1C music fonts ("noteheads.s2"); the trained
// filters are no part of these tests.
constexpr int32_t CORPS_NOIRE = 207;

int IdentifyBlackNoteHeads(PDFDocument* document) {
  int identified = 0;
  const long fontCount = CountHandleRecords(document->fonts, sizeof(RecFont));
  for (int32_t font = 0; font < fontCount; ++font) {
    RecFont* record = GetFontRecord(document, font);
    if (!record->type1CManager || !record->type1CManager->hasCodeNames) continue;
    for (int code = 0; code < 256; ++code) {
      if (std::string(record->type1CManager->codeNames[code]) != "noteheads.s2") continue;
      GlyphInfo mapped{};
      GlyphInfo* info =
          GetGlyphInfo(document, font, MapCodeToGlyphNumber(document, font, static_cast<uint16_t>(code), 0, &mapped));
      if (!info) continue;
      info->symbolCode = CORPS_NOIRE;
      info->determined = 1;
      ++identified;
    }
  }
  return identified;
}

TEST(SingleLineStaves, ARhythmicStaffIsAOneLineStaffAtItsLinesTop) {
  CaptureRun run;
  PDFDocument* document =
      CapturePdf(std::string(KORVALIN_FIXTURES) + "/pdf/lilypond-rhythmic-staff.pdf", 1, 1, &run);
  ASSERT_NE(document, nullptr);
  DetectAllStaves(document);
  RecPage* page = PageAt(document->pages, 0);
  ASSERT_EQ(CountStaves(page->staves), 1) << "the rhythm line alone is no staff";
  const RecStaff five = *StaffAt(page->staves, 0);
  DetectSingleLineStaves(document);
  ASSERT_EQ(CountStaves(page->staves), 1) << "no note heads known yet";
  ASSERT_GT(IdentifyBlackNoteHeads(document), 0);
  DetectSingleLineStaves(document);
  ASSERT_EQ(CountStaves(page->staves), 2);
  const RecStaff& staff = *StaffAt(page->staves, 0);
  const RecStaff& rhythm = *StaffAt(page->staves, 1);
  EXPECT_EQ(staff.lineCount, 5);
  EXPECT_EQ(staff.top, five.top);
  EXPECT_EQ(rhythm.lineCount, 1);
  EXPECT_EQ(rhythm.staffIndex, 1);
  EXPECT_GT(rhythm.top, staff.bottom);
  EXPECT_FLOAT_EQ(rhythm.interline, page->meanInterline);
  // The staff's line is the candidate it was made from, which is inactive
  // now; its lineY is that line's top, not its centre.
  const LineRecord* line = nullptr;
  for (long i = 0; i < CountLineRecords(page->staffLineCandidates); ++i) {
    const LineRecord* candidate = LineAt(page->staffLineCandidates, i);
    if (!candidate->usedByStaff && candidate->top == rhythm.top) line = candidate;
  }
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->active, 0);
  EXPECT_LT(line->top, line->bottom);
  EXPECT_EQ(rhythm.lineY[0], line->top);
  EXPECT_EQ(rhythm.bottom, line->top);
  EXPECT_EQ(rhythm.left, line->left);
  EXPECT_EQ(rhythm.right, line->right);
  EXPECT_EQ(page->hasBarlineStaves, 0);
}

}  // namespace single_line_staves_test

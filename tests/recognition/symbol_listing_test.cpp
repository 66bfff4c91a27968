// The debug listing of a page's symbols: each staff, then each of its
// bars, with its symbols and kept glyphs and the object each came from.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "recognition/records/part_records.h"
#include "recognition/symbols/symbols.h"
#include "tests/pdfcapture/adapter_log_capture.h"
#include "tests/recognition/symbol_page.h"

namespace symbol_listing_test {

// Checks two text outputs for symbols: the page listing, returned as a string, and the dump at a
// point, read back from the captured log. The first test follows one note head through detection,
// which leaves it on its staff, and attachment, which moves it into a bar. The second builds its
// part by hand and needs no page.
class SymbolListing : public SymbolPage {};

TEST_F(SymbolListing, StavesAndBarsWithTheirSourceObjects) {
  AddPage(1);
  document_->producerKind = kProducerPathsAsSymbols;
  // The bottom line is at 140, so position -4 is 140 - 4 * 5 = 120; the stem at x 411, from 87 to
  // 122, then overlaps the head's box.
  const float y = PositionY(0, -4);
  AddStem(0, 411, y - 33, y + 2);
  const int32_t head = AddPathSymbol(0, 207, HeadBox(400, y))->pdfIndex;
  DetectSymbolsOnPage(document_, page_());
  const std::string beforeBars = ListPageSymbols(document_, page_());
  EXPECT_NE(beforeBars.find("Page 1 staff 0: 1 symbols, 0 glyphs\n"), std::string::npos) << beforeBars;
  EXPECT_NE(beforeBars.find("Note: "), std::string::npos);
  EXPECT_NE(beforeBars.find("* PDFIndex #" + std::to_string(head)), std::string::npos) << beforeBars;
  CutBars(0, {300, 900});
  AttachSymbolsToBars(document_, page_(), 1);
  AttachSymbolsToBars(document_, page_(), 0);
  const std::string inBars = ListPageSymbols(document_, page_());
  // The head at x 400 lies in bar 1, from 300 to 900, and is moved rather than copied, so the
  // staff's own count drops to 0.
  EXPECT_NE(inBars.find("Page 1 staff 0: 0 symbols, 0 glyphs\n"), std::string::npos) << inBars;
  EXPECT_NE(inBars.find("Page 1 staff 0 bar 0: 0 symbols, 0 glyphs\n"), std::string::npos);
  EXPECT_NE(inBars.find("Page 1 staff 0 bar 1: 1 symbols, 0 glyphs\nNote: "), std::string::npos) << inBars;
}

TEST_F(SymbolListing, SymbolsAtAPointOfEveryPart) {
  RecPart part;
  std::memset(&part, 0, sizeof part);
  RecBar bar;
  std::memset(&bar, 0, sizeof bar);
  for (float left : {100.0f, 105.0f, 300.0f}) {
    RecSymbol s;
    std::memset(&s, 0, sizeof s);
    s.kind = kSymbolNote;
    s.boxLeft = left;
    s.boxRight = left + 12;
    s.boxTop = 100;
    s.boxBottom = 110;
    ASSERT_TRUE(AppendRecord(&bar.symbols, &s, sizeof s));
  }
  // Records are built from the inside out, so each already holds its list when it is appended.
  ASSERT_TRUE(AppendRecord(&part.bars, &bar, sizeof bar));
  ASSERT_TRUE(AppendRecord(&document_->parts, &part, sizeof part));
  LogCapture log;
  DumpSymbolsAtPoint(document_, 108, 105);
  long notes = 0;
  for (const std::string& line : LogCapture::lines()) notes += line.find("Note: ") != std::string::npos;
  // x 108 lies in 100 to 112 and 105 to 117, but not in 300 to 312.
  EXPECT_EQ(notes, 2) << log.All();
}

}  // namespace symbol_listing_test

// The symbol pass on damaged pages: coordinates that are not numbers or lie
// off the page, a staff without spacing, a page without staves, and a page
// of 100,000 glyphs. Nothing may crash, leak or be placed from nonsense.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "recognition/records/clef_pitch.h"
#include "recognition/records/symbol_lists.h"
#include "recognition/symbols/symbols.h"
#include "tests/recognition/symbol_page.h"

namespace symbol_pass_bad_input_test {

// Feeds the symbol pass pages it cannot trust and checks that it refuses or limits what it places.
// Most tests build objects, select the producer kind that reads paths as symbols, and run
// detection followed by both attachment steps. Some also call matching, placement or look-up
// directly, so that each has to cope with bad values without the pass in front of it.
constexpr int32_t CORPS_NOIRE_CODE = 207;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class SymbolPassBadInput : public SymbolPage {
 protected:
  // Detection must come first, since attachment moves what detection left on the staves into their
  // bars.
  void RunPass(long page = 0) {
    DetectSymbolsOnPage(document_, page_(page));
    AttachSymbolsToBars(document_, page_(page), 1);
    AttachSymbolsToBars(document_, page_(page), 0);
  }
  // Counts symbols in bars only; those still on a staff's own list are not included.
  long SymbolsInBars(long page = 0) {
    long n = 0;
    for (long s = 0; s < CountStaves(page_(page)->staves); ++s)
      for (long b = 0; b < CountBarRecords(staff(s, page)->bars); ++b) n += CountSymbols(BarAt(staff(s, page)->bars, b)->symbols);
    return n;
  }
};

TEST_F(SymbolPassBadInput, CoordinatesThatAreNoNumbersOrOffThePage) {
  AddPage(2);
  CutBars(0, {500, 900});
  const float bad[] = {kNaN, kInf, -kInf, -50, 1e30f};
  for (float v : bad) {
    AddPathSymbol(0, CORPS_NOIRE_CODE, {v, 115, 412, 125});
    AddPathSymbol(0, CORPS_NOIRE_CODE, {400, v, 412, 125});
    AddPathSymbol(0, CORPS_NOIRE_CODE, {400, 115, v, v});
    AddFilledRectangle(0, {v, 110, 312, 115});
    AddFilledRectangle(0, {300, 110, 312, v});
    // Here the box is good and only the anchor is bad, which must be enough to keep the head out.
    PDFObject* path = AddPathSymbol(0, CORPS_NOIRE_CODE, {400, 115, 412, 125});
    path->x = v;
    path->y = v;
  }
  document_->producerKind = kProducerPathsAsSymbols;
  RunPass();
  EXPECT_EQ(SymbolsInBars(), 0);
  // Match and classify straight from bad positions too.
  for (float v : bad) {
    // None of the five values is finite and between 0 and 900, so the expected result is -1 each
    // time.
    EXPECT_EQ(MatchSymbolToStaff(document_, v, CORPS_NOIRE_CODE, 120, 12, page_()), std::isfinite(v) && v > 0 && v < 900 ? 0 : -1);
    // Height is treated differently: -50 and 1e30 still find a staff, and only NaN and the
    // infinities find none.
    EXPECT_EQ(MatchSymbolToStaff(document_, 400, 38, v, 20, page_()) >= 0, std::isfinite(v));
    // NaN passes through, but an infinity must not turn into NaN.
    EXPECT_EQ(std::isnan(StaffPosition(*staff(0), v)), std::isnan(v));
    // A sound box with an anchor far away or no number: no position
    // overflows into the record.
    PlaceOn(0, 38, 400, v, {400, 90, 420, 150});
    // The results are ignored because a placement may be refused or accepted; the loop below
    // checks only the stored positions. A y of 1e30 is about 2e29 half spaces from the staff, far
    // beyond the limit of 9999.
    PlaceOn(0, CORPS_NOIRE_CODE, 400, v, HeadBox(400, 120));
    PlaceOn(0, 206, 400, v, {400, v, 408, 130});
  }
  for (long i = 0; i < CountSymbols(symbols(0)); ++i) {
    const RecSymbol& s = *SymbolAt(symbols(0), i);
    // The note block is read only for notes and rests, the kinds that use it.
    if (s.kind == kSymbolNote || s.kind == kSymbolRest) { EXPECT_LE(std::abs(s.note.PosVerticale), 9999); }
  }
}

TEST_F(SymbolPassBadInput, StaffWithoutSpacingTakesNoSymbol) {
  AddPage(2);
  staff(0)->interline = 0;
  // Top and bottom are now both 100, and the head below is centred there, so distance cannot be
  // the reason it is refused.
  staff(0)->bottom = staff(0)->top;
  document_->producerKind = kProducerPathsAsSymbols;
  AddPathSymbol(0, CORPS_NOIRE_CODE, HeadBox(400, 100));
  AddFilledRectangle(0, {300, 95, 312, 100});
  EXPECT_FALSE(PlaceOn(0, CORPS_NOIRE_CODE, 400, 100, HeadBox(400, 100)));
  RunPass();
  EXPECT_EQ(CountSymbols(symbols(0)), 0);
  EXPECT_EQ(CountGlyphs(staff(0)->modifiers), 0);
}

TEST_F(SymbolPassBadInput, PageWithoutStaves) {
  AddPage(0);
  document_->producerKind = kProducerPathsAsSymbols;
  PDFObject* head = AddPathSymbol(0, CORPS_NOIRE_CODE, HeadBox(400, 120));
  RunPass();
  // The pass leaves an object enabled when there is no staff to take it.
  EXPECT_EQ(head->enabled, 1);
  EXPECT_EQ(MatchSymbolToStaff(document_, 400, CORPS_NOIRE_CODE, 120, 12, page_()), -1);
  EXPECT_EQ(FindNearestNote(page_(), 0, 400, 120, nullptr), nullptr);
}

TEST_F(SymbolPassBadInput, HundredThousandGlyphsOnAPage) {
  AddPage(3);
  CutBars(0, {500, 900});
  document_->producerKind = kProducerPathsAsSymbols;
  constexpr long kGlyphs = 100000;
  for (long i = 0; i < kGlyphs; ++i) {
    // x runs from 110 to 889 and positions from -8, the top line, to 0, the bottom line. The
    // pattern repeats every 2340 steps, so heads 1 and 2341 coincide.
    const float x = 110 + float(i % 780), y = PositionY(int(i % 3), float(i % 9) - 8);
    if (i % 2)
      AddPathSymbol(0, CORPS_NOIRE_CODE, HeadBox(x, y));
    else
      AddFilledRectangle(0, {x, StaffTop(int(i % 3)) + 10, x + 12, StaffTop(int(i % 3)) + 15});
  }
  RunPass();
  long glyphs = 0;
  for (int s = 0; s < 3; ++s)
    for (long b = 0; b < CountBarRecords(staff(s)->bars); ++b) glyphs += CountGlyphs(BarAt(staff(s)->bars, b)->characters);
  // Every object became a symbol or a kept glyph; heads drawn over each
  // other merge.
  EXPECT_GT(SymbolsInBars() + glyphs, 0);
  // Merging lowers the total, so only an upper bound is exact: no object may count twice.
  EXPECT_LE(SymbolsInBars() + glyphs, kGlyphs);
  // The pass neither adds nor removes page objects, whatever it makes of them.
  EXPECT_EQ(CountHandleRecords(page_()->objects, sizeof(PDFObject)), kGlyphs);
}

}  // namespace symbol_pass_bad_input_test

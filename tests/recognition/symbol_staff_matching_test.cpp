// Which staff a glyph belongs to: inside a staff's band at once, beyond it
// only through ledger lines (or on their grid when they are not required),
// clefs and stems to the nearest staff however far, narrow heads only
// within a staff's length, C clefs as if written higher.
#include <gtest/gtest.h>

#include "recognition/symbols/symbols.h"
#include "tests/recognition/symbol_page.h"

namespace symbol_staff_matching_test {

constexpr int32_t CORPS_NOIRE_CODE = 207, kClefG = 38, kClefC = 66, kStemUp = 106;

class SymbolStaffMatching : public SymbolPage {
 protected:
  void SetUp() override {
    SymbolPage::SetUp();
    AddPage(3);
  }
  long Match(int32_t code, float x, float y, float width = 12) {
    return MatchSymbolToStaff(document_, x, code, y, width, page_());
  }
};

TEST_F(SymbolStaffMatching, HeadsWithinABandGoToItsStaff) {
  struct Case {
    float y;
    long staff;
  };
  for (const Case& c : {Case{95, 0}, Case{150, 0}, Case{190, 1}, Case{250, 1}, Case{340, 2}})
    EXPECT_EQ(Match(CORPS_NOIRE_CODE, 400, c.y), c.staff) << c.y;
}

TEST_F(SymbolStaffMatching, FarHeadIsPlacedThroughLedgerLinesAllTheWay) {
  document_->options.ledgerLines = 1;
  // Four spacings above staff 1 (position -16), nearer to nothing else.
  const float y = PositionY(1, -16);
  AddLedgerLines(0, 1, 406, -16);
  EXPECT_EQ(Match(CORPS_NOIRE_CODE, 400, y), 1);
  EXPECT_EQ(document_->ledgerPlacedCount, 1);
  EXPECT_EQ(document_->unplacedSymbolCount, 0);
  long confirmed = 0;
  for (long i = 0; i < CountLineRecords(page_()->horizontalLines); ++i) confirmed += LineAt(page_()->horizontalLines, i)->ledger;
  EXPECT_EQ(confirmed, 4);
}

TEST_F(SymbolStaffMatching, AMissingLedgerLineBreaksTheWalk) {
  document_->options.ledgerLines = 1;
  AddLedgerLine(0, 406, PositionY(1, -10));
  AddLedgerLine(0, 406, PositionY(1, -14));  // -12 is missing
  AddLedgerLine(0, 406, PositionY(1, -16));
  EXPECT_EQ(Match(CORPS_NOIRE_CODE, 400, PositionY(1, -16)), -1);
  EXPECT_EQ(document_->unplacedSymbolCount, 1);
  for (long i = 0; i < CountLineRecords(page_()->horizontalLines); ++i) {
    EXPECT_EQ(LineAt(page_()->horizontalLines, i)->ledger, 0);
    EXPECT_EQ(LineAt(page_()->horizontalLines, i)->ledgerCandidate, 0);
  }
}

TEST_F(SymbolStaffMatching, WithoutRequiredLedgerLinesAHeadOnTheirGridIsAccepted) {
  document_->options.ledgerLines = 0;
  // Two spacings below staff 0 and four above staff 1: staff 0 comes first.
  EXPECT_EQ(Match(CORPS_NOIRE_CODE, 400, PositionY(0, 4)), 0);
  // Half way between two ledger positions of both staves: refused.
  EXPECT_EQ(Match(CORPS_NOIRE_CODE, 400, PositionY(0, 4) + 5), -1);
  EXPECT_EQ(document_->unplacedSymbolCount, 1);
}

TEST_F(SymbolStaffMatching, FarClefGoesToTheNearestStaff) {
  EXPECT_EQ(Match(kClefG, 400, 1500, 20), 2);
  EXPECT_EQ(Match(kClefG, 400, -500, 20), 0);
  EXPECT_EQ(Match(kStemUp, 400, 1500, 2), 2);  // stems and flags too
}

TEST_F(SymbolStaffMatching, NarrowHeadMustLieAlongAStaff) {
  EXPECT_EQ(Match(CORPS_NOIRE_CODE, 400, 120, 4), 0);
  EXPECT_EQ(Match(CORPS_NOIRE_CODE, 950, 120, 4), -1);
  EXPECT_EQ(document_->unplacedSymbolCount, 1);
  // A wide one there meets no staff holding x at all.
  EXPECT_EQ(Match(CORPS_NOIRE_CODE, 950, 120, 12), -1);
}

TEST_F(SymbolStaffMatching, CClefIsMatchedThreeSpacesHigher) {
  // 185 lies nearer staff 1's middle (220) than staff 0's (120); 155 not.
  EXPECT_EQ(Match(kClefG, 400, 185, 20), 1);
  EXPECT_EQ(Match(kClefC, 400, 185, 20), 0);
}

// A flag glyph's origin lies at its stem's end. A down flag of a low note
// under staff 0 (bottom line at 140) ends at 172, nearer staff 1 (top line
// at 200) than its own; an up flag of a high note over staff 1 ends nearer
// staff 0. Each is matched from its end nearer the head, on its own staff.
TEST_F(SymbolStaffMatching, AFlagGoesToTheStaffOfItsHead) {
  struct Case {
    const char* name;
    int32_t code;
    FloatRect box;
    float originY;
    long staff;
  };
  const Case cases[] = {
      {"down flag below staff 0", 74, {410, 147, 420, 172}, 172, 0},
      {"down flag inside staff 1", 74, {410, 230, 420, 255}, 255, 1},
      {"up flag above staff 1", kStemUp, {410, 168, 418, 193}, 168, 1},
  };
  for (const Case& c : cases) {
    float x = c.box.left, y = c.originY;
    FlagAnchor(c.code, c.box, &x, &y);
    EXPECT_EQ(Match(c.code, x, y, c.box.right - c.box.left), c.staff) << c.name;
  }
}

TEST_F(SymbolStaffMatching, PathHeadsAreFoundOnThePage) {
  document_->producerKind = kProducerPathsAsSymbols;
  const float y = PositionY(1, -3);
  AddStem(0, 411, y - 33, y + 2);
  PDFObject* head = AddPathSymbol(0, CORPS_NOIRE_CODE, HeadBox(400, y));
  const int32_t id = head->pdfIndex;
  DetectSymbolsOnPage(document_, page_());
  ASSERT_EQ(CountSymbols(symbols(1)), 1);
  EXPECT_EQ(SymbolAt(symbols(1), 0)->pdfIndex, id);
  EXPECT_EQ(SymbolAt(symbols(1), 0)->note.PosVerticale, -3);
  EXPECT_EQ(SymbolAt(symbols(1), 0)->note.masterStem, 1);
  // The object is used, the stem no longer a line for bar lines.
  for (long i = 0; i < CountHandleRecords(page_()->objects, sizeof(PDFObject)); ++i)
    if (ObjectAt(page_()->objects, i)->pdfIndex == id) { EXPECT_EQ(ObjectAt(page_()->objects, i)->enabled, 0); }
  EXPECT_EQ(verticalLine(0)->active, 0);
}

}  // namespace symbol_staff_matching_test

// Wavy lines on a page drawn with paths: a row of small half-waves, every
// other one turned round and set a little aside, is set aside whole (an
// arpeggio's wave up the chord, a trill's line along the staff); a row of
// like pieces with nothing between them (a chord's heads, a tremolo's
// strokes, staccato dots) and a row too short to be a wave stay.
#include <gtest/gtest.h>

#include <vector>

#include "recognition/shapes/shapes.h"
#include "tests/recognition/symbol_page.h"

namespace wavy_lines_test {

constexpr int32_t kDownFlag = 74, kVerticalBar = 4096, kDot = 46, kBlackHead = 207;

struct PathPiece {
  int32_t code;
  FloatRect box;
};

// Half-waves of abcm2ps's wave at spacing 10: 4.4 by 6.5, one period per
// space; the turned ones a third of a space aside, half a period on.
std::vector<PathPiece> Wave(bool vertical, int periods, float x, float y) {
  std::vector<PathPiece> pieces;
  for (int k = 0; k < periods; ++k) {
    const float at = 10.0f * k;
    if (vertical) {
      pieces.push_back({kDownFlag, {x, y + at, x + 4.4f, y + at + 6.5f}});
      pieces.push_back({kVerticalBar, {x + 3, y + at + 3.5f, x + 7.4f, y + at + 10}});
    } else {
      pieces.push_back({kDownFlag, {x + at, y, x + at + 6.5f, y + 4.4f}});
      pieces.push_back({kVerticalBar, {x + at + 3.5f, y + 3, x + at + 10, y + 7.4f}});
    }
  }
  return pieces;
}

// The same piece repeated at one step along the axis.
std::vector<PathPiece> Row(int32_t code, int count, const FloatRect& first, float dx, float dy) {
  std::vector<PathPiece> pieces;
  for (int k = 0; k < count; ++k)
    pieces.push_back({code, {first.left + k * dx, first.top + k * dy, first.right + k * dx, first.bottom + k * dy}});
  return pieces;
}

// The pieces in the opposite page order.
std::vector<PathPiece> Reversed(std::vector<PathPiece> pieces) { return {pieces.rbegin(), pieces.rend()}; }

// Two lists' pieces drawn in turn.
std::vector<PathPiece> Interleaved(const std::vector<PathPiece>& a, const std::vector<PathPiece>& b) {
  std::vector<PathPiece> pieces;
  for (size_t k = 0; k < a.size() || k < b.size(); ++k) {
    if (k < a.size()) pieces.push_back(a[k]);
    if (k < b.size()) pieces.push_back(b[k]);
  }
  return pieces;
}

class WavyLines : public SymbolPage {
 protected:
  void SetUp() override {
    SymbolPage::SetUp();
    AddPage(1);
  }
  void StartAgain() {
    TearDown();
    SetUp();
  }
  // How many of the page's paths are still enabled after the pass, and
  // what the pass says it set aside.
  std::pair<long, long> Run(const std::vector<PathPiece>& pieces) {
    for (const PathPiece& piece : pieces) AddPathSymbol(0, piece.code, piece.box);
    const long setAside = SetAsideWavyLines(page_());
    long enabled = 0;
    for (long i = 0; i < CountHandleRecords(page_()->objects, sizeof(PDFObject)); ++i)
      enabled += ObjectAt(page_()->objects, i)->enabled;
    return {enabled, setAside};
  }
};

TEST_F(WavyLines, RowsOfTurnedHalfWavesAreSetAside) {
  const struct {
    const char* name;
    std::vector<PathPiece> pieces;
    long enabledAfter;
  } cases[] = {
      {"an arpeggio up a chord", Wave(true, 4, 300, 100), 0},
      {"a trill's line over the staff", Wave(false, 9, 300, 80), 0},
      {"two periods only", Wave(false, 2, 300, 80), 4},
      // The row is found whatever order the pieces come in and wherever
      // they stand.
      {"a trill's line drawn from its end", Reversed(Wave(false, 9, 300, 80)), 0},
      {"an arpeggio drawn from its top, off the round places", Reversed(Wave(true, 4, 295.5f, 99.5f)), 0},
      {"two trills' lines drawn in turn", Interleaved(Wave(false, 5, 300, 80), Wave(false, 5, 304, 180)), 0},
      {"a chord's heads a third apart", Row(kBlackHead, 4, HeadBox(300, 105, 7), 0, 10), 4},
      {"a tremolo's strokes", Row(kDownFlag, 3, {300, 150, 306, 154}, 0, 6), 3},
      {"staccato dots over repeated notes", Row(kDot, 5, {300, 90, 303, 93}, 12, 0), 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartAgain();
    const std::pair<long, long> found = Run(c.pieces);
    EXPECT_EQ(found.first, c.enabledAfter);
    EXPECT_EQ(found.second, static_cast<long>(c.pieces.size()) - c.enabledAfter);
  }
}

// A wave beside notes takes none of them: the heads of the chord it rolls
// and the flat before them keep their paths.
TEST_F(WavyLines, TheChordBesideAnArpeggioStays) {
  std::vector<PathPiece> pieces = Wave(true, 4, 280, 100);
  for (float y : {105.0f, 115.0f, 125.0f}) pieces.push_back({kBlackHead, HeadBox(300, y, 9)});
  pieces.push_back({kDownFlag, {290, 119, 296, 127}});
  const std::pair<long, long> found = Run(pieces);
  EXPECT_EQ(found.first, 4);
  EXPECT_EQ(found.second, 8);
}

}  // namespace wavy_lines_test

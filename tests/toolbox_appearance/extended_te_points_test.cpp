// Offsets and points of extended TextEdit records: the offset under the
// point of an offset is that offset again, at every character boundary
// and every width; points outside the lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/toolbox_appearance/extended_te_fixture.h"
#include "toolbox/appearance/textedit/extended_te_internal.h"

namespace extended_te_points_test {

using extended_te_fixture::ExtendedTETest;

// The two CRs force three lines at least, whatever the width. The accented letters take two bytes
// each in UTF-8, so byte offsets and character boundaries part ways, and in the fixed font the
// 25-letter word needs 25 * 7 = 175 pixels: it fits in 200 but not in 50.
const std::string kThreeParagraphs =
    "Un texte de trois paragraphes, assez long pour passer à la ligne.\r"
    "Le deuxième : ça commence ici, avec des accents é è ê, puis un mot "
    "anticonstitutionnellement long.\r"
    "Fin.";

class ExtendedTEPoints : public ExtendedTETest {
 protected:
  // Turns each boundary into a point and the point back into an offset. A caret that could stand
  // on two lines must therefore be placed where the hit test finds the same offset again.
  void ExpectRoundTrip(ExtendedTEHandle te, const std::string& label) {
    std::vector<int32_t> boundaries{0};
    // The assignment inside push_back advances p, so the loop ends only if NextCharOffset moves
    // forward. The end of the text is the last boundary collected, and offset 0 is there even for
    // an empty text.
    for (int32_t p = 0; p < (*te)->teLength;) boundaries.push_back(p = extended_te::NextCharOffset(*te, p));
    for (int32_t offset : boundaries) {
      ExtendedTEPoint point{0, 0};
      Extended_TEGetPoint(offset, te, &point);
      // Point takes v before h, the reverse of ExtendedTEPoint, and holds 16 bits; the widest box
      // used, 32000, still fits.
      Point where{int16_t(point.v), int16_t(point.h)};
      EXPECT_EQ(Extended_TEGetOffset(where, te), offset)
          << label << ": offset " << offset << " at (" << point.h << ", " << point.v << ")";
    }
  }
};

TEST_F(ExtendedTEPoints, OffsetOfThePointOfEveryBoundaryInAnInstalledFont) {
  for (int16_t width : {50, 200, 32000}) {
    ExtendedTEHandle te = NewFontRecord(width, kThreeParagraphs);
    if (!te) GTEST_SKIP() << "no Debian font installed";
    // Shows that the CRs broke lines even at 32000 pixels, so the round trip covers line starts
    // there too.
    EXPECT_GE((*te)->nLines, 3);
    ExpectRoundTrip(te, "font, width " + std::to_string(width));
  }
}

TEST_F(ExtendedTEPoints, OffsetOfThePointOfEveryBoundaryInTheFixedFont) {
  for (int16_t width : {50, 200, 32000}) {
    ExtendedTEHandle te = NewRecord(width, kThreeParagraphs);
    ExpectRoundTrip(te, "fixed, width " + std::to_string(width));
    // A text ending in CR: its end lies on the caret line below.
    ExtendedTEHandle ended = NewRecord(width, kThreeParagraphs + "\r");
    ExpectRoundTrip(ended, "fixed with a final CR, width " + std::to_string(width));
  }
}

TEST_F(ExtendedTEPoints, PointsOutsideTheLines) {
  // Lines "abcd efgh " (wrap), "ijkl\r", "mnop"; 12 pixels each.
  ExtendedTEHandle te = NewRecord(70, "abcd efgh ijkl\rmnop");
  // h comes before v here, while Point wants v first; the call below swaps them.
  struct Case {
    const char* name;
    int16_t h, v;
    int32_t offset;
  };
  // The lines start at 0, 10 and 15, and the text ends at 19. At v 30 the third line is hit: "n"
  // spans 7 to 14 with its middle at 10.5, so h 9 gives the offset before it, 16, and h 12 the one
  // after, 17.
  const Case cases[] = {
      {"above the box", 10, -3, 0},
      {"below every line", 10, 500, 19},
      {"left of the second line", -20, 18, 10},
      {"right of a line a CR ends: before its CR", 69, 18, 14},
      {"right of a wrapped line: the next line's start", 69, 6, 10},
      {"right of the last line", 69, 30, 19},
      {"nearer the left of a letter", 9, 30, 16},
      {"nearer its right", 12, 30, 17},
  };
  for (const Case& c : cases) EXPECT_EQ(Extended_TEGetOffset(Point{c.v, c.h}, te), c.offset) << c.name;
  ExtendedTEHandle empty = NewRecord(70);
  // With no line to hit, the answer is offset 0.
  EXPECT_EQ(Extended_TEGetOffset(Point{5, 5}, empty), 0);
}

TEST_F(ExtendedTEPoints, TheBoxMovesEveryPoint) {
  ExtendedTEHandle te = NewRecord(70, "abcd\refgh");
  (*te)->destRect = ExtendedTERect{100, 170, 40, 32000};
  ExtendedTEPoint point{0, 0};
  // The second line starts at offset 5, so offset 7 is two letters in, 14 pixels, and v is the
  // bottom of that line, 2 * 12. The box keeps its width of 70 and nothing lays the text out
  // again: the points follow destRect as it stands at the call.
  Extended_TEGetPoint(7, te, &point);
  EXPECT_EQ(point.h, 100 + 14);
  EXPECT_EQ(point.v, 40 + 24);
  EXPECT_EQ(Extended_TEGetOffset(Point{int16_t(point.v), int16_t(point.h)}, te), 7);
}

}  // namespace extended_te_points_test

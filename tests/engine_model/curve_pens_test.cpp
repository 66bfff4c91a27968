/*
 * Checks that setting up a curve turns the pen solid black whatever pattern it had, and that a
 * point list is counted up to its end mark or at most to 16 points. A PenPort must exist before
 * the curve calls, since they work on the current port.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/model/score_model.h"
#include "toolbox/graphics/quickdraw.h"

namespace curve_pens_test {

// A port whose pen starts white; the curve set-up must make it solid black.
struct PenPort {
  GrafPort port{};
  // Initialised before the constructor body runs, so it holds the former port; after OpenPort and
  // SetPort it would be the new one.
  GrafPtr saved = GetPort();
  PenPort() {
    OpenPort(&port);
    SetPort(&port);
    static const Pattern kWhite = {{0, 0, 0, 0, 0, 0, 0, 0}};
    PenPat(&kWhite);
  }
  ~PenPort() {
    SetPort(saved);
    ClosePort(&port);
  }
  bool SolidBlack() const {
    for (uint8_t b : port.pnPat.pat)
      if (b != 0xFF) return false;
    return true;
  }
};

TEST(CurvePens, PointListsEndAtTheMarkOrTheSixteenthPoint) {
  const struct {
    const char* what;
    int points;  // before the end mark; -1 none
    int count;
  } cases[] = {{"an end mark first: empty", 0, 0},
               {"three points", 3, 3},
               {"sixteen points and the mark", 16, 16},
               {"seventeen points without a mark are cut", 17, 16}};
  for (const auto& c : cases) {
    PenPort pen;
    std::vector<CurvePoint> list;
    for (int i = 0; i < c.points; ++i) list.push_back({static_cast<int16_t>(i * 10), 5, 20});
    if (c.points < 17) list.push_back({kCurveEnd, 0, 0});
    EXPECT_EQ(SetCurvePoints(list.data()), c.count) << c.what;
    EXPECT_TRUE(pen.SolidBlack()) << c.what;
  }
}

TEST(CurvePens, CurvesOfAKindSetTheSamePen) {
  PenPort pen;
  const CurvePointF points[3] = {{0, 0, 2}, {10, -5, 4}, {20, 0, 2}};
  PrepareCurveOfKind(4, points);
  EXPECT_TRUE(pen.SolidBlack());
}

}  // namespace curve_pens_test

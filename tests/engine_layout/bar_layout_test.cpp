#include <cstring>

#include "engine/model/bar_positions.h"
#include "tests/engine_layout/layout_fixture.h"

namespace bar_layout_test {

constexpr int32_t kWhole = TICKS_PER_WHOLE;

MesureRecord* Bars(Partition score) { return MesureTable((*score)->barTables[0]); }

// Marks the base table for a new layout and answers its bars.
MesureRecord* Relayout(Partition score) {
  RequestUpdate(score, kUpdateMesures);
  UpdatePartition(score, kUpdateMesures);
  return Bars(score);
}

TEST(BarLayout, NaturalWidthSpacingAndZones) {
  const struct {
    const char* what;
    int numerator, denominator;
    int16_t perMille, leadingExtra, trailingExtra;
    float spacing;
    int32_t leading, notes, trailing;
  } cases[] = {
      {"4/4 at 1000", 4, 4, 1000, 0, 0, 999.999f, 0, 160, 0},
      {"3/4 at 1000", 3, 4, 1000, 0, 0, 999.999f, 0, 120, 0},
      {"4/4 at 1500", 4, 4, 1500, 0, 0, 1499.999f, 0, 240, 0},
      {"leading and trailing extras", 4, 4, 1000, 20, 16, 899.999f, 20, 144, 16},
      {"a trailing zone wider than the bar", 4, 4, 1000, 0, 200, 10.0f, 0, 2, 200},
  };
  for (const auto& c : cases) {
    LayoutFixture f;
    f.Bars({{c.numerator, c.denominator}, {4, 4}});
    Bars(f.score)[0].widthPerMille = c.perMille;
    Bars(f.score)[0].leadingExtra = c.leadingExtra;
    Bars(f.score)[0].trailingExtra = c.trailingExtra;
    const MesureRecord& bar = Relayout(f.score)[0];
    EXPECT_FLOAT_EQ(bar.spacing, c.spacing) << c.what;
    EXPECT_EQ(bar.leadingWidth, c.leading) << c.what;
    EXPECT_EQ(bar.notesWidth, c.notes) << c.what;
    EXPECT_EQ(bar.trailingWidth, c.trailing) << c.what;
    EXPECT_EQ(bar.totalWidth, c.leading + c.notes + c.trailing) << c.what;
    EXPECT_EQ(GetMesureXBase(f.score, 1), bar.totalWidth) << c.what;
    EXPECT_EQ(Bars(f.score)[1].startTick, GetMesureLength(f.score, 0)) << c.what;
  }
}

TEST(BarLayout, ScoreEditsLayTheBarsOutAgain) {
  LayoutFixture f;
  f.Bars({{4, 4}, {4, 4}, {4, 4}});
  // New bars lead with the default 16-point zone.
  EXPECT_EQ(GetMesureXBase(f.score, 2), 352);
  ASSERT_TRUE(SetSimpleTimeSignature(f.score, 1, 2, 4));
  EXPECT_EQ(GetMesureXBase(f.score, 2), 272);
  EXPECT_EQ(GetMesureWidthBase(f.score, 1), 96);
}

TEST(BarLayout, CollapsedBarTakesNoWidth) {
  LayoutFixture f;
  f.Bars({{4, 4}, {4, 4}, {4, 4}});
  Bars(f.score)[1].collapse = 1;
  MesureRecord* bars = Relayout(f.score);
  EXPECT_EQ(bars[1].x, 176);
  EXPECT_EQ(bars[1].totalWidth, 0);
  EXPECT_FLOAT_EQ(bars[1].spacing, 1.0f);
  EXPECT_EQ(bars[2].x, 176);
  EXPECT_EQ(bars[2].startTick, 2 * kWhole);  // its time still passes
}

TEST(BarLayout, WidthLimitStopsAfterTheFirstBarPastIt) {
  const struct {
    const char* what;
    bool collapseThird;
    int32_t limit;
    int32_t x[5];  // -7: left as it was
  } cases[] = {
      // Bars of 176 (a 16-point leading zone and 160): middles at 83, 259, 435 ...
      {"no limit", false, -1, {0, 176, 352, 528, 704}},
      {"the second bar's middle passes 200", false, 200, {0, 176, 352, -7, -7}},
      {"a middle exactly at the limit goes on", false, 259, {0, 176, 352, 528, -7}},
      {"collapsed bars after the stop are placed too", true, 200, {0, 176, 352, 352, -7}},
  };
  for (const auto& c : cases) {
    LayoutFixture f;
    f.Bars({{4, 4}, {4, 4}, {4, 4}, {4, 4}, {4, 4}});
    UpdatePartition(f.score, kUpdateMesures);
    MesureRecord* bars = Bars(f.score);
    for (int i = 1; i < 5; ++i) bars[i].x = -7;
    if (c.collapseThird) bars[2].collapse = 1;
    LayoutMesures(f.score, nullptr, (*f.score)->barTables[0], 0, 5, 72, c.limit);
    bars = Bars(f.score);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(bars[i].x, c.x[i]) << c.what << " bar " << i;
  }
}

TEST(BarPositions, TickAndXInsideAndPastTheBars) {
  LayoutFixture f;
  f.Bars({{4, 4}, {4, 4}});
  Bars(f.score)[0].leadingExtra = 0;
  Bars(f.score)[1].leadingExtra = 20;
  Relayout(f.score);
  const struct {
    int32_t tick, x;
  } ticks[] = {{0, 0}, {40320, 40}, {kWhole, 180}, {kWhole + 80640, 260},
               // past the last bar: one default leading zone for each bar reached
               {2 * kWhole, 356}, {3 * kWhole + 40320, 572}};
  for (const auto& c : ticks) EXPECT_EQ(TimeToX(f.score, c.tick), c.x) << c.tick;
  const struct {
    const char* what;
    int32_t x, tick;
  } points[] = {
      {"notes of bar 0", 40, 40320},
      {"first half of bar 1's leading zone", 165, kWhole - 2},
      {"second half of bar 1's leading zone", 172, kWhole},
      {"notes of bar 1", 260, kWhole + 80640},
      {"last pixel of bar 1 stays inside it", 339, kWhole + 159 * 1008},
      {"past the last bar", 600, 3 * kWhole + 64 * 1008},
      {"left of the score", -50, -2},
  };
  for (const auto& c : points) EXPECT_EQ(XToTime(f.score, c.x), c.tick) << c.what;
  const struct {
    int bar;
    int32_t x, notesX, width, header;
  } bars[] = {{0, 0, 0, 160, 0}, {1, 160, 180, 180, 20}, {2, 340, 356, 176, 16}, {4, 340 + 2 * 180, 716, 176, 16}};
  // Bars past the last one step by its natural width and its leading zone.
  for (const auto& c : bars) {
    EXPECT_EQ(GetMesureXBase(f.score, c.bar), c.x) << c.bar;
    EXPECT_EQ(GetMesureNotesXBase(f.score, c.bar), c.notesX) << c.bar;
    EXPECT_EQ(GetMesureWidthBase(f.score, c.bar), c.width) << c.bar;
    EXPECT_EQ(GetMesureHeaderWidthBase(f.score, c.bar), c.header) << c.bar;
  }
  const struct {
    int32_t x;
    int bar;
  } atX[] = {{0, 0}, {159, 0}, {160, 1}, {339, 1}, {340, 2}, {519, 2}, {520, 3}, {-10, 0}};
  for (const auto& c : atX) EXPECT_EQ(GetMesureAtX(f.score, c.x), c.bar) << c.x;
}

TEST(BarPositions, ViewAxisFollowsTheBaseZoneByZone) {
  LayoutFixture f;
  f.Bars({{4, 4}, {4, 4}});
  Bars(f.score)[0].leadingExtra = 0;
  Bars(f.score)[1].leadingExtra = 20;
  Relayout(f.score);
  // A view table laid out at twice the resolution.
  Handle base = (*f.score)->barTables[0];
  Handle view = NewHandle(GetHandleSize(base));
  ASSERT_NE(view, nullptr);
  std::memcpy(*view, *base, static_cast<size_t>(GetHandleSize(base)));
  (*f.score)->barTables[1] = view;
  LayoutMesures(f.score, nullptr, view, 0, 2, 144, -1);
  EXPECT_EQ(MesureTable(view)[1].x, 320);
  EXPECT_EQ(MesureTable(view)[1].leadingWidth, 40);
  (*f.score)->viewMode = 1;
  const struct {
    int32_t base, view;
  } cases[] = {{0, 0}, {80, 160}, {160, 320}, {170, 340}, {180, 360}, {260, 520}};
  for (const auto& c : cases) {
    EXPECT_EQ(LayoutXToViewX(f.score, c.base), c.view) << c.base;
    EXPECT_EQ(ViewXToLayoutX(f.score, c.view), c.base) << c.view;
  }
  EXPECT_EQ(GetMesureX(f.score, 1), 320);
  EXPECT_EQ(GetMesureNotesX(f.score, 1), 360);
  EXPECT_EQ(GetMesureLeadWidth(f.score, 1), 40);
  EXPECT_EQ(GetMesureLeadWidth(f.score, 9), 0);
  (*f.score)->viewMode = 0;
  EXPECT_EQ(LayoutXToViewX(f.score, 80), 80);  // the linear view is the base axis
}

}  // namespace bar_layout_test

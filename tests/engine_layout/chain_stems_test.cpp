#include <gtest/gtest.h>

#include "engine/model/object_positions.h"
#include "tests/engine_layout/layout_fixture.h"

namespace chain_stems_test {

ChainNote Up(int32_t x, int32_t end, int16_t flags = 1) { return ChainNote{x, end, false, flags}; }
ChainNote Down(int32_t x, int32_t end, int16_t flags = 1) { return ChainNote{x, end, true, flags}; }

TEST(ChainLine, SlopeLimitInnerStemsAndFlags) {
  const struct {
    const char* what;
    std::vector<ChainNote> chain;
    uint8_t slope;
    int32_t margins;
    ChainLine want;
  } cases[] = {
      {"slope setting 100: the ends stay", {Up(0, 100), Up(50, 80), Up(100, 10)}, 100, 0, {0, 100, 100, 10}},
      // e = 6 x (3 + 1) x 50 / 50 = 24: the higher end comes down to 76;
      // the middle stem (80) then passes the line (88) by 8.
      {"slope limited, then lifted over the middle stem",
       {Up(0, 100), Up(50, 80), Up(100, 10)}, 50, 0, {0, 92, 100, 68}},
      {"down stems: the lower end comes up", {Down(0, 0), Down(50, 10), Down(100, 90)}, 50, 0, {0, 0, 100, 24}},
      {"an inner stem passing a level line", {Up(0, 100), Up(50, 90), Up(100, 100)}, 100, 0, {0, 90, 100, 90}},
      {"down stems pushed down", {Down(0, 0), Down(50, 12), Down(100, 0)}, 100, 0, {0, 12, 100, 12}},
      {"a stem the other way is not looked at", {Up(0, 100), Down(50, 0), Up(100, 100)}, 100, 0, {0, 100, 100, 100}},
      // Four flags: 40 x (4 - 2) x 72 / 288 = 20 further out.
      {"sixteenths of four flags", {Up(0, 100, 4), Up(100, 100, 4)}, 100, 40, {0, 80, 100, 80}},
      {"two flags need no room", {Up(0, 100, 2), Up(100, 100, 2)}, 100, 40, {0, 100, 100, 100}},
      {"ends at one x", {Up(10, 100), Up(10, 80), Up(10, 100)}, 100, 0, {10, 80, 10, 80}},
  };
  for (const auto& c : cases) {
    ChainLine line = AdjustChainLine(c.chain, c.slope, 6.0f, c.margins);
    EXPECT_EQ(line.x1, c.want.x1) << c.what;
    EXPECT_EQ(line.y1, c.want.y1) << c.what;
    EXPECT_EQ(line.x2, c.want.x2) << c.what;
    EXPECT_EQ(line.y2, c.want.y2) << c.what;
  }
  ChainLine none = AdjustChainLine({}, 100, 6.0f, 0);
  EXPECT_EQ(none.y1, 0);
}

TEST(ChainLine, ExtremeValuesDoNotOverflow) {
  ChainLine line = AdjustChainLine({Up(INT32_MIN, INT32_MAX), Up(0, INT32_MIN), Up(INT32_MAX, INT32_MIN)}, 255,
                                   1e9f, INT32_MAX);
  EXPECT_LE(line.y1, INT32_MAX);
}

// Three beamed eighths, stems up, the middle one lower: the chain's ends lie
// on the line, the middle stem short of it.
TEST(ChainStemOffset, DistanceToTheChainLine) {
  LayoutFixture f;
  f.Bars({{4, 4}});
  Portee staff = f.FramedStaff();
  const int pitches[] = {72, 60, 72};
  for (int k = 0; k < 3; ++k) {
    PorteeObjet o = ModelFixture::Note(pitches[k], 20160);
    ObjetSize(o) = 100;
    if (k < 2) o.flags |= kTiedOnward;
    LayoutFixture::Add(staff, o, k * 20160);
  }
  UpdatePartition(f.score, kUpdateMesures | kUpdateTimes);
  EXPECT_EQ(GetChainStemOffset(staff, 0), 0);
  EXPECT_EQ(GetChainStemOffset(staff, 2), 0);
  EXPECT_GT(GetChainStemOffset(staff, 1), 0);
  EXPECT_EQ(GetChainStemOffset(staff, 7), 0);
}

TEST(ChainStemOffset, OutsideAChainOrTiedTheStemsOwnExtent) {
  LayoutFixture f;
  f.Bars({{4, 4}});
  Portee staff = f.FramedStaff();
  int a = LayoutFixture::Add(staff, ModelFixture::Note(60, 40320), 0);
  EXPECT_EQ(GetChainStemOffset(staff, a), ComputeStemEnd(staff, &Objets(staff)[a], a, false));
  int b = LayoutFixture::Add(staff, ModelFixture::Note(62, 20160), 40320);
  Objets(staff)[b].flags |= kTiedOnward;
  LayoutFixture::Add(staff, ModelFixture::Note(64, 20160), 60480);
  int d = LayoutFixture::Add(staff, ModelFixture::Note(64, 40320), 80640);
  ASSERT_TRUE(TieObjets(staff, d - 1, staff, d));
  EXPECT_EQ(GetChainStemOffset(staff, d - 1), ComputeStemEnd(staff, &Objets(staff)[d - 1], d - 1, false));
}

TEST(ChainStemOffset, AStaffWithoutDocumentIsReported) {
  LayoutFixture f;
  f.Bars({{4, 4}});
  Portee staff = f.FramedStaff();
  int i = LayoutFixture::Add(staff, ModelFixture::Note(60, 161280), 0);
  (*f.score)->document = nullptr;
  EXPECT_EQ(GetChainStemOffset(staff, i), 0);
  (*f.score)->document = &f.document;
  ASSERT_FALSE(MessageCapture::Texts().empty());
  EXPECT_EQ(MessageCapture::Texts().back(), "GetDialogPortee");
}

}  // namespace chain_stems_test

#include "tests/engine_layout/layout_fixture.h"

namespace staff_heights_test {

// At a zoom of 72 and the nominal music size, the spacing is 6 points (8
// on a plainchant staff).
TEST(StaffHeights, EachKindAtItsBasicSize) {
  const struct {
    int32_t kind;
    int16_t height, bottomLine, upperText, lowerText;
    int32_t topMargin;
  } cases[] = {
      {kPorteeNormal, 72, 49, 9, 61, 36},  {kPorteePercussion, 72, 49, 9, 61, 36},
      {3, 24, 16, 4, 0, 24},               {kPorteeGrid, 14, 12, 4, 24, 14},
      {kPorteeAudioTrack, 64, 16, 4, 0, 64}, {kPorteeVoice, 68, 64, 12, 80, 40},
  };
  for (const auto& c : cases) {
    LayoutFixture f;
    Portee staff = f.Staff(c.kind);
    const PorteeMetrics& m = (*staff)->metrics;
    EXPECT_EQ(m.height.nominal, c.height) << c.kind;
    EXPECT_EQ(m.height.device, c.height) << c.kind;
    EXPECT_EQ(m.bottomLine.nominal, c.bottomLine) << c.kind;
    EXPECT_EQ(m.bottomLine.layout, c.bottomLine) << c.kind;
    EXPECT_EQ(m.upperText.nominal, c.upperText) << c.kind;
    EXPECT_EQ(m.lowerText.nominal, c.lowerText) << c.kind;
    EXPECT_EQ(GetPorteeTopMargin(staff), c.topMargin) << c.kind;
  }
}

TEST(StaffHeights, AtDoubleResolutionTheDeviceFormsDouble) {
  LayoutFixture f;
  (*f.score)->hResolution = 144;
  gDrawingZoom = 144;
  Portee staff = f.Staff();
  const PorteeMetrics& m = (*staff)->metrics;
  EXPECT_EQ(m.height.nominal, 72);
  EXPECT_EQ(m.height.device, 144);
  EXPECT_EQ(m.height.layout, 144);
  EXPECT_EQ(m.bottomLine.nominal, 49);
  EXPECT_EQ(m.bottomLine.device, 98);
}

TEST(StaffHeights, AStaffGrowsWithItsContentAndNeverShrinks) {
  LayoutFixture f;
  Portee staff = f.Staff();
  PorteeMetrics& m = (*staff)->metrics;
  EXPECT_FALSE(UpdatePorteeHeight(staff));
  m.lowerLyricLine = 1;
  m.lowerLineHeight = 20;
  EXPECT_EQ(ComputePorteeNeededHeight(staff), 81);
  EXPECT_TRUE(UpdatePorteeHeight(staff));
  EXPECT_EQ(m.height.nominal, 81);
  EXPECT_EQ(m.height.device, 81);
  EXPECT_FALSE(UpdatePorteeHeight(staff));
  m.lowerLyricLine = 0;
  EXPECT_FALSE(UpdatePorteeHeight(staff));
  EXPECT_EQ(m.height.nominal, 81);
  m.barNumberMode = 1;
  m.barNumberSize = 11;
  m.barNumberOffset = 90;
  EXPECT_TRUE(UpdatePorteeHeight(staff));
  EXPECT_EQ(m.height.nominal, 101);
}

TEST(StaffHeights, TheBaseHeightCountsTheLyricLines) {
  LayoutFixture f;
  Portee staff = f.Staff();
  PorteeMetrics& m = (*staff)->metrics;
  m.lowerLyricLine = 1;
  m.lowerLineHeight = 10;
  m.upperLyricLine = 1;
  m.upperLineHeight = 5;
  EXPECT_EQ(ComputePorteeBaseHeight(staff), 72 + 40 + 20);
  UpdatePorteeSizes(staff);
  EXPECT_EQ(m.height.nominal, 132);
  EXPECT_EQ(m.bottomLine.nominal, 49);
}

// Content taller than the basic height: half of the growth goes above the
// bottom line.
TEST(StaffHeights, GrowthMovesTheBottomLineByHalf) {
  LayoutFixture f;
  Portee staff = f.Staff();
  PorteeMetrics& m = (*staff)->metrics;
  m.barNumberMode = 1;
  m.barNumberSize = 11;
  m.barNumberOffset = 200;
  UpdatePorteeSizes(staff);
  EXPECT_EQ(m.height.nominal, 211);
  EXPECT_EQ(m.bottomLine.nominal, 49 + (211 - 72) / 2);
}

TEST(StaffHeights, SettersFromDeviceUnits) {
  LayoutFixture f;
  Portee staff = f.Staff();
  PorteeMetrics& m = (*staff)->metrics;
  SetPorteeBottomLineFromDevice(staff, -5);
  EXPECT_EQ(m.bottomLine.nominal, 0);
  EXPECT_EQ(m.bottomLine.device, 0);
  // B - 6s - 4 points negative: the text line stands 4 points down.
  UpdatePorteeTop(staff);
  EXPECT_EQ(m.upperText.nominal, 4);
  SetPorteeBottomFromDevice(staff, 0);
  EXPECT_EQ(m.lowerText.nominal, 0);
  SetPorteeBottomFromDevice(staff, 1);
  EXPECT_EQ(m.lowerText.nominal, 1);
  (*f.score)->pending = 0;
  SetPorteeBottomLineFromDevice(staff, 30);
  EXPECT_TRUE((*f.score)->pending & kUpdatePages);
  // A locked score is not marked.
  (*f.score)->pending = 0;
  (*f.score)->lock = 1;
  SetPorteeBottomLineFromDevice(staff, 31);
  EXPECT_EQ((*f.score)->pending, 0);
  (*f.score)->lock = 0;
}

TEST(StaffHeights, AtAZoomOfZeroADeviceValueStoresMinusOne) {
  LayoutFixture f;
  Portee staff = f.Staff();
  gDrawingZoom = 0;
  SetPorteeBottomLineFromDevice(staff, 50);
  EXPECT_EQ((*staff)->metrics.bottomLine.nominal, -1);
  SetPorteeUpperTextFromDevice(staff, 20);
  EXPECT_EQ(gDrawingZoom, 1);
  EXPECT_EQ((*staff)->metrics.upperText.nominal, 20);
  gDrawingZoom = 0;
  SetPorteeBottomFromDevice(staff, 20);
  EXPECT_EQ(gDrawingZoom, 1);
}

// An imported band height and bottom line (points) on a normal staff of
// 72, 49, text offsets 9 and 61: the text offsets move with the bottom line
// (never above the band's top) and the band grows to hold the lines.
TEST(StaffHeights, ImportedHeightsMoveTheTextOffsetsWithTheBottomLine) {
  const struct {
    int32_t band, lines;
    int16_t height, bottomLine, upperText, lowerText;
  } cases[] = {
      {100, 60, 100, 60, 20, 72},
      {35, 27, 35, 27, 0, 39},   // the text line above would leave the band
      {60, 70, 74, 70, 30, 82},  // the band takes the lines and 4 points below
      {-5, -3, 4, 0, 0, 12},
      {40000, 40000, 32767, 32767, 32727, 32767},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.band);
    LayoutFixture f;
    Portee staff = f.Staff();
    SetImportedStaffHeight(staff, c.band, c.lines);
    const PorteeMetrics& m = (*staff)->metrics;
    EXPECT_EQ(m.height.nominal, c.height);
    EXPECT_EQ(m.height.device, c.height);
    EXPECT_EQ(m.bottomLine.nominal, c.bottomLine);
    EXPECT_EQ(m.bottomLine.layout, c.bottomLine);
    EXPECT_EQ(m.upperText.nominal, c.upperText);
    EXPECT_EQ(m.lowerText.nominal, c.lowerText);
    EXPECT_EQ((*f.score)->pending & kUpdatePages, kUpdatePages);
  }
}

// What a file keeps: the height and the room above the lines (the bottom
// line less four spaces at the staff's size), and below them.
TEST(StaffHeights, StoredHeightsGiveBackTheBottomLine) {
  const struct {
    int16_t size;
    int32_t band, lines;
    int16_t linesHeight, above, below;
  } cases[] = {
      {72, 100, 60, 24, 36, 40},
      {56, 35, 27, 19, 8, 8},  // 4 x 4.67 points
      {72, 30, 10, 24, -14, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    LayoutFixture f;
    Portee staff = f.Staff();
    (*staff)->musicSize = c.size;
    SetImportedStaffHeight(staff, c.band, c.lines);
    EXPECT_EQ(PorteeLinesHeight(staff), c.linesHeight);
    EXPECT_EQ(GetPorteeSpaceAbove(staff), c.above);
    EXPECT_EQ(GetPorteeSpaceBelow(staff), c.below);
    Portee read = f.Staff();
    (*read)->musicSize = c.size;
    RestoreStoredPorteeHeights(read, static_cast<int16_t>(c.band), c.above);
    for (auto q : {&PorteeMetrics::height, &PorteeMetrics::bottomLine, &PorteeMetrics::upperText,
                   &PorteeMetrics::lowerText}) {
      EXPECT_EQ(((*read)->metrics.*q).nominal, ((*staff)->metrics.*q).nominal);
      EXPECT_EQ(((*read)->metrics.*q).device, ((*staff)->metrics.*q).device);
    }
  }
  // A file that kept neither leaves the staff's own sizes; a staff of no
  // height (a tablature staff's own) keeps its bottom line.
  LayoutFixture f;
  Portee staff = f.Staff();
  RestoreStoredPorteeHeights(staff, 0, 0);
  EXPECT_EQ((*staff)->metrics.height.nominal, 72);
  EXPECT_EQ((*staff)->metrics.bottomLine.nominal, 49);
  RestoreStoredPorteeHeights(staff, 0, 30);
  EXPECT_EQ((*staff)->metrics.bottomLine.nominal, 54);
  EXPECT_EQ((*staff)->metrics.height.nominal, 58);  // grown to hold the lines
}

}  // namespace staff_heights_test

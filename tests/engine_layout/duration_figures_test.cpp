// Durations written as music-font figures: the glyphs drawn for plain,
// dotted, tuplet and very short values, and the text state left behind.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/layout/drawing_scale.h"
#include "engine/layout/duration_figures.h"
#include "toolbox/graphics/recording_hooks.h"
#include "toolbox/graphics/resolution_scaling.h"

namespace duration_figures_test {

std::vector<int> gDrawn;

void CaptureRun(const void* text, int16_t count) {
  const uint8_t* bytes = static_cast<const uint8_t*>(text);
  for (int16_t i = 0; i < count; ++i) gDrawn.push_back(bytes[i]);
}

class DurationFigures : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = GetPort();
    OpenPort(&port_);
    SetPort(&port_);
    savedRun_ = gGraphicsServices.DrawTextRun;
    gGraphicsServices.DrawTextRun = CaptureRun;
    savedUnicode_ = gUnicodeMusicText;
    gUnicodeMusicText = 0;  // glyphs as 8-bit characters, which the capture sees
    gDrawn.clear();
  }
  void TearDown() override {
    gGraphicsServices.DrawTextRun = savedRun_;
    gUnicodeMusicText = savedUnicode_;
    SetPort(saved_);
    ClosePort(&port_);
  }
  GrafPort port_{};
  GrafPtr saved_ = nullptr;
  decltype(gGraphicsServices.DrawTextRun) savedRun_ = nullptr;
  uint8_t savedUnicode_ = 1;
};

TEST_F(DurationFigures, GlyphsOfEachDuration) {
  struct Case {
    int32_t duration;
    std::vector<int> glyphs;
  } cases[] = {
      {60480, {206, 46}},                  // dotted quarter
      {40320, {206}},                      // quarter
      {322560, {208}},                     // double whole
      {161280 + 40320, {183, 206}},        // whole then quarter
      {13440, {163, 228}},                 // triplet eighth: the number 3 first
      {1260, {228, 228, 228, 228, 228}},   // a 128th: five flags
      {630, {}},                           // too short: nothing
      {0, {}},
      {-40320, {}},
  };
  for (const Case& c : cases) {
    gDrawn.clear();
    TextSize(30);
    TextFont(7);
    DrawDurationGlyphs(10, 40, 24.0f, c.duration);
    EXPECT_EQ(gDrawn, c.glyphs) << c.duration;
    EXPECT_EQ(port_.txSize, 0) << c.duration;
    EXPECT_EQ(port_.txFont, GetInterfaceFontNumber(0)) << c.duration;
  }
}

TEST_F(DurationFigures, ShortFlagsPileUpToTheUpperLeft) {
  const int32_t saved = gDrawingResolution;
  gDrawingResolution = 144;
  struct Case {
    int32_t duration;
    int flags;
  } cases[] = {{1259, 6}, {1260, 5}, {2000, 5}};
  for (const Case& c : cases) {
    gDrawn.clear();
    MoveTo(100, 100);
    DrawShortNoteFlags(c.duration);
    EXPECT_EQ(gDrawn, std::vector<int>(size_t(c.flags), 228)) << c.duration;
    // Each flag moves the pen 10 left and 12 up at 144 dpi, past its own
    // advance, which the capture does not make.
    EXPECT_EQ(port_.pnLoc.h, 100 - 10 * c.flags) << c.duration;
    EXPECT_EQ(port_.pnLoc.v, 100 - 12 * c.flags) << c.duration;
  }
  gDrawingResolution = saved;
}

TEST_F(DurationFigures, DottedLineDrawsEveryOtherStep) {
  // 50 units at a spacing of 10: dots at 0 and 20, as the dashes of a
  // dashed line start (the last step is the run to the end).
  DrawDottedLine(0, 5, 50, 5, 10.0f);
  EXPECT_EQ(gDrawn, (std::vector<int>{46, 46}));
  gDrawn.clear();
  DrawDottedLine(0, 5, 8, 5, 10.0f);  // shorter than one step
  EXPECT_TRUE(gDrawn.empty());
  DrawDottedLine(0, 5, 50, 5, 0.0f);
  EXPECT_TRUE(gDrawn.empty());
}

TEST_F(DurationFigures, WavyLineWithoutUnicodeOnlySetsABlackPen) {
  PenPat(&qdWhite);
  DrawWavyLine(0, 0, 100, 0, 16.0f);
  EXPECT_TRUE(gDrawn.empty());
  EXPECT_EQ(0, std::memcmp(&port_.pnPat, &qdBlack, sizeof qdBlack));
}

}  // namespace duration_figures_test

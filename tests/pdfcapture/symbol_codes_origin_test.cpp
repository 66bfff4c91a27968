// Reference boxes of the music font and the glyph origin found from the box
// a glyph occupies on the page.
#include <gtest/gtest.h>

#include "pdfcapture/identification/symbol_codes.h"

namespace symbol_codes_origin_test {

TEST(ReferenceGlyphBox, ScaledAndFolded) {
  struct Case {
    int32_t code;
    float size;
    bool found;
    int16_t box[4];
  };
  const Case cases[] = {
      {1025, 20, true, {-9, 0, 2, 4}},  // octave clef folds onto CLE_SOL, truncated towards 0
      {38, 1000, true, {-476, 2, 140, 216}},
      {1027, 1000, true, {-352, 2, -70, 244}},
      {4097, 1000, true, {0, 0, 0, 0}},  // folds onto CORPS_BLANCHE's row
      {207, 500, true, {-21, 1, 21, 53}},
      {32, 1000, false, {7, 7, 7, 7}},
      {256, 1000, false, {7, 7, 7, 7}},
      {1282, 1000, false, {7, 7, 7, 7}},
  };
  for (const Case& c : cases) {
    int16_t box[4] = {7, 7, 7, 7};
    EXPECT_EQ(GetReferenceGlyphBox(c.code, box, c.size), c.found) << c.code;
    if (c.code == 4097) continue;  // only the folding is checked there
    for (int i = 0; i < 4; ++i) EXPECT_EQ(box[i], c.box[i]) << c.code << " value " << i;
  }
}

TEST(GlyphOrigin, FromBoxByCode) {
  constexpr float kUntouched = -1;
  struct Case {
    int32_t code;
    float box[4];
    float size;
    float x, y, ratio;
  };
  const Case cases[] = {
      {207, {100, 200, 110.4f, 208.4f}, 10, 99.8f, 204.2f, 0.1f * 8740.7084f / 10},
      {113, {100, 200, 110, 240}, 10, 100, 235, kUntouched},    // stem up: from the bottom
      {1281, {100, 200, 110, 240}, 10, 100, 205, kUntouched},   // stem down: from the top
      {1282, {100, 200, 110, 240}, 10, kUntouched, 205, kUntouched},
      {38, {0, 0, 214, 616}, 1000, -2, 476, 8740.7084f / 1000},
      // the octave digit's share of the box moves the baseline
      {1024, {0, 0, 214, 616}, 1000, -2, 476 + 616 * 0.13f, 8740.7084f / 1000},
      {1025, {0, 0, 214, 616}, 1000, -2, 476 - 616 * 0.06f, 8740.7084f / 1000},
      {3000, {0, 0, 10, 10}, 10, kUntouched, kUntouched, kUntouched},
  };
  for (const Case& c : cases) {
    float x = kUntouched, y = kUntouched, ratio = kUntouched;
    GetGlyphOriginFromBox(c.code, c.box, c.size, &x, &y, &ratio);
    EXPECT_NEAR(x, c.x, 1e-3) << c.code;
    EXPECT_NEAR(y, c.y, 1e-3) << c.code;
    EXPECT_NEAR(ratio, c.ratio, 1e-3) << c.code;
  }
}

}  // namespace symbol_codes_origin_test

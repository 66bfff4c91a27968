/*
 * Builds the block of presentation settings that new scores start from, and holds the drawing
 * sizes shared by the whole program. The global block is first built with font id 0 and can be
 * rebuilt for another chord font through the same function. The sizes start at zero and reach
 * their floor at the first minimum pass.
 */
#include "engine/model/score_settings.h"

#include <algorithm>
#include <iterator>

namespace {

// An entry's position is its field number, so W24 is 50 and W49 is 120; inserting or dropping one
// shifts every later setting.
constexpr int16_t kDefaultW[80] = {
    0,                                                   // unused
    0,   4,  35, 12, 12, 12, 24, 0,  100, 14,            // W1-W10
    3,   9,  8,  2,  2,  0,  2,  0,  3,   3,             // W11-W20
    7,   0,  0,  50, 3,  0,  2,  2,  6,   16,            // W21-W30
    0,   0,  16, 8,  32, 0,  0,  0,  32,  100,           // W31-W40
    3,   3,  4,  4,  4,  4,  4,  1,  120, 3,             // W41-W50
    3,   3,  2,  7,  10, 25, 40, 50, 2,   3,             // W51-W60
    100, 80, 60, 100, 100, 4, 2, 30, 0,  10,             // W61-W70
    4,   3,  3,  6,  6,  2,  12, 32, 0,                  // W71-W79
};

constexpr uint8_t kDefaultA[9] = {0, 0, 0, 0, 0, 3, 0, 1, 1};

// The first two drawing sizes have a minimum of their own.
constexpr int16_t kFirstMinimum = 2;
constexpr int16_t kOtherMinimum = 2;
constexpr int kSizesWithFirstMinimum = 2;

}  // namespace

ScoreSettingsBlock DefaultScoreSettings(int16_t chordFont) {
  // Zeroes what isn't set below, such as L1 and the sub-records' v2 and values.
  ScoreSettingsBlock b{};
  std::copy(std::begin(kDefaultA), std::end(kDefaultA), b.A);
  std::copy(std::begin(kDefaultW), std::end(kDefaultW), b.W);
  for (SettingsSubRecord& r : b.R) r.v1 = 10;
  b.fontC.font = chordFont;
  b.fontD.font = chordFont;
  b.fontD.size = 12;
  return b;
}

ScoreSettingsBlock gDefaultScoreSettings = DefaultScoreSettings(0);

// Value 13 has no default of its own.
ScoreLayoutDefaults gCurrentLayoutDefaults = {{1, 1, 1}, {200, 160, 120, 72, 56, 48, 40, 8, 40, 35, 8, 300, 0, 600, 35}};

int16_t gDrawingSizes[kDrawingSizeCount];

// Sizes are raised, not reset: 0 becomes 2 while 5 stays 5, so repeated runs change nothing more.
void ApplyMinimumDrawingSizes() {
  for (int i = 0; i < kDrawingSizeCount; ++i) {
    int16_t minimum = i < kSizesWithFirstMinimum ? kFirstMinimum : kOtherMinimum;
    gDrawingSizes[i] = std::max(gDrawingSizes[i], minimum);
  }
}

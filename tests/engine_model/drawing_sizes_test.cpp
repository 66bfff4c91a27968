// The notation's drawing sizes are raised to their minimums whenever a
// score is recomputed, and larger sizes stay.
#include <gtest/gtest.h>

#include "tests/engine_model/model_fixture.h"

namespace drawing_sizes_test {

TEST(DrawingSizes, RecomputationRaisesThemToTheirMinimums) {
  for (int16_t& size : gDrawingSizes) size = 0;
  gDrawingSizes[0] = 7;
  gDrawingSizes[5] = -3;
  ModelFixture f;
  f.Bars({{4, 4}});
  RequestUpdate(f.score, kUpdateMesures);
  UpdatePartition(f.score, kUpdateMesures);
  EXPECT_EQ(gDrawingSizes[0], 7);
  for (int i = 1; i < kDrawingSizeCount; ++i) EXPECT_EQ(gDrawingSizes[i], 2) << i;
}

}  // namespace drawing_sizes_test

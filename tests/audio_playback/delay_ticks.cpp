// The score's delay in ticks across a tempo change: the delay's
// milliseconds are gone through in played time, by the tempo map.
#include <gtest/gtest.h>

#include "audio/playback/model_playback_services.h"
#include "audio/playback/tempo_map.h"
#include "tests/engine_model/model_fixture.h"

namespace delay_ticks {

constexpr int32_t kQuarter = 40320;
constexpr int32_t kWhole = 4 * kQuarter;

TEST(DelayTicks, ATempoChangeOnTheWayIsCrossedInPlayedTime) {
  ModelFixture f;
  PlaybackServices saved = gPlaybackServices;
  InstallModelPlaybackServices();
  (*f.score)->tempo = 120;
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(SetSimpleTimeSignature(f.score, i, 4, 4));
  UpdateMesureCount(f.score, true);
  f.Staff();
  ASSERT_GE(AddTempoMark(f.score, nullptr, 60, kWhole), 0);
  RebuildTempoMap(f.score);
  (*f.score)->delay = 200;  // one second
  struct Case {
    int32_t tick;
    bool forward;
    double ticks;
  } cases[] = {
      {0, true, 2 * kQuarter},                 // all at 120
      {3 * kQuarter, true, 1.5 * kQuarter},    // half a second at 120, then at 60
      {kWhole + kQuarter / 2, false, 1.5 * kQuarter},  // back across the change
      {2 * kWhole, false, kQuarter},           // all at 60
      {kQuarter, false, 2 * kQuarter},         // not past the start: the delay at this tempo
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(ConvertDelayToTicks(f.score, c.tick, c.forward), c.ticks) << c.tick;
  ClearTempoMaps(f.score);
  gPlaybackServices = saved;
}

}  // namespace delay_ticks

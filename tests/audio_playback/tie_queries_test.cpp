// Which note a tied or slurred note continues, as the drivers ask it.
#include "audio/playback/player/tie_queries.h"
#include "engine/model/ties_and_slurs.h"
#include "tests/audio_playback/play_fixture.h"

namespace {

TEST(TieQueries, TiesAndSlursNameTheirPredecessor) {
  struct Case {
    int slot;
    bool tied;
    bool slurred;
  };
  for (const Case& c : {Case{kTieSlot, true, false}, Case{kSlurSlot, false, true}}) {
    PlayFixture f;
    f.Bars({{4, 4}});
    Portee staff = f.NoteStaff({{60, kQuarter}, {60, kQuarter}, {62, kQuarter}});
    ASSERT_TRUE(LinkObjets(staff, 0, staff, 1, c.slot));
    int32_t from = 7;
    EXPECT_EQ(FindTiedPredecessor(staff, 1, &from), c.tied);
    if (c.tied) {
      EXPECT_EQ(from, 0);
    }
    EXPECT_EQ(FindSlurPredecessor(staff, 1, &from), c.slurred);
    if (c.slurred) {
      EXPECT_EQ(from, 0);
    }
    EXPECT_EQ(IsTiedNote(staff, 0), c.tied);
    EXPECT_FALSE(IsTiedNote(staff, 1));
    EXPECT_FALSE(FindTiedPredecessor(staff, 0, &from)) << "the first note continues nothing";
    EXPECT_FALSE(FindTiedPredecessor(staff, 2, &from));
    EXPECT_FALSE(FindTiedPredecessor(staff, 9, &from)) << "an index past the staff";
  }
}

}  // namespace

// Which note a tied or slurred note continues, as the drivers ask it.
#include "audio/playback/player/tie_queries.h"
#include "engine/model/ties_and_slurs.h"
#include "tests/audio_playback/play_fixture.h"

namespace tie_queries_test {

enum class Link { kSlur, kTie, kBeam };

TEST(TieQueries, OnlyATieThatSoundsNamesItsPredecessor) {
  struct Case {
    const char* what;
    Link link;
    bool acrossStaves;
    bool tied;
    bool slurred;
  };
  const Case kCases[] = {
      {"a slur", Link::kSlur, false, false, true},
      {"a tie", Link::kTie, false, true, false},
      {"a tie to another staff", Link::kTie, true, true, false},
      // Beams between staves or stem directions share the tie slot and never sound as ties.
      {"a beam link on one staff", Link::kBeam, false, false, false},
      {"a beam link between staves", Link::kBeam, true, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new score, since a link left by one case would answer the queries of the
    // next.
    PlayFixture f;
    f.Bars({{4, 4}});
    Portee staff = f.NoteStaff({{60, kQuarter}, {60, kQuarter}, {62, kQuarter}});
    // On one staff both names mean the same staff, so the link runs from its note 0 to its note 1.
    // Both ends hold 60 in either layout, which leaves the kind of link to decide the answer.
    Portee other = c.acrossStaves ? f.NoteStaff({{48, kQuarter}, {60, kQuarter}}) : staff;
    switch (c.link) {
      case Link::kSlur: ASSERT_TRUE(LinkObjets(staff, 0, other, 1, kSlurSlot)); break;
      case Link::kTie: ASSERT_TRUE(TieObjets(staff, 0, other, 1)); break;
      // Placed straight into the tie slot, so a filled slot alone can't be taken as a tie.
      case Link::kBeam: ASSERT_TRUE(LinkObjets(staff, 0, other, 1, kTieSlot)); break;
    }
    // No staff here has an index 7, so a 0 found later was written by the query.
    int32_t from = 7;
    EXPECT_EQ(FindTiedPredecessor(other, 1, &from), c.tied);
    if (c.tied) {
      EXPECT_EQ(from, 0);
    }
    EXPECT_EQ(FindSlurPredecessor(other, 1, &from), c.slurred);
    if (c.slurred) {
      EXPECT_EQ(from, 0);
    }
    // This asks about the note a tie leaves from, whereas FindTiedPredecessor asks about the note
    // it reaches.
    EXPECT_EQ(IsTiedNote(staff, 0), c.tied);
    EXPECT_FALSE(IsTiedNote(other, 1));
    EXPECT_FALSE(FindTiedPredecessor(staff, 0, &from)) << "the first note continues nothing";
    EXPECT_FALSE(FindTiedPredecessor(staff, 2, &from));
    EXPECT_FALSE(FindTiedPredecessor(staff, 9, &from)) << "an index past the staff";
  }
}

}  // namespace tie_queries_test

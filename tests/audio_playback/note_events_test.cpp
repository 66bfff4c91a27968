// A staff object as the timed notes it sounds: plain, trilled, tremolo,
// grace notes, and a full event table.
#include "engine/model/attached_items.h"
#include "audio/playback/player/note_events.h"
#include "tests/audio_playback/play_fixture.h"

namespace {

struct Ev {
  int id;
  int pitch;
  int32_t start;
  int32_t end;
  int noTie;
  bool operator==(const Ev& o) const {
    return id == o.id && pitch == o.pitch && start == o.start && end == o.end && noTie == o.noTie;
  }
};

std::ostream& operator<<(std::ostream& out, const Ev& e) {
  return out << "{" << e.id << " " << e.pitch << " " << e.start << ".." << e.end << " " << e.noTie << "}";
}

struct NoteEventFixture : PlayFixture {
  Portee staff;
  StaffPlayBlock block{};

  explicit NoteEventFixture(int32_t duration) {
    Bars({{4, 4}});
    staff = NoteStaff({{60, duration}});
    gPlayState.barStart = 0;
  }
  ParamEffet* Effects() { return PorteeParamEffet(staff, GetOrAddObjetParamEffet(staff, 0)); }
  std::vector<Ev> Expand() {
    ExpandObjetEvents(staff, &block, 0, 0);
    std::vector<Ev> out;
    for (int k = 0; k < block.eventCount; ++k) {
      const StaffEvent& e = block.events[k];
      out.push_back({e.id, e.pitch, e.start, e.end, e.noTie});
    }
    return out;
  }
};

TEST(NoteEvents, PlainNoteSoundsItsPlayedLength) {
  NoteEventFixture f(kQuarter);
  Objets(f.staff)[0].playedLength = 50;
  f.block.nextObjectTime = 1000;
  EXPECT_EQ(f.Expand(), (std::vector<Ev>{{0, -1, 1000, 1000 + kQuarter / 2, 0}}));
}

TEST(NoteEvents, TrillAlternatesThenLeavesTheMainNote) {
  struct Case {
    uint16_t noteValue;  // 1/256 quarter
    int16_t part;        // percent
    std::vector<Ev> events;
  };
  const Case cases[] = {
      {32, 100,
       {{3000, -1, 0, 5040, 1}, {3001, 62, 5040, 10080, 1}, {3002, -1, 10080, 15120, 1},
        {3003, 62, 15120, 20160, 1}, {3004, -1, 20160, 25200, 1}, {3005, 62, 25200, 30240, 1},
        {0, -1, 30240, 40320, 0}}},
      {64, 100, {{3000, -1, 0, 10080, 1}, {3001, 62, 10080, 20160, 1}, {0, -1, 20160, 40320, 0}}},
      {32, 50, {{3000, -1, 0, 5040, 1}, {3001, 62, 5040, 10080, 1}, {0, -1, 10080, 40320, 0}}},
      // Too short to fit a pair: the plain note.
      {512, 100, {{0, -1, 0, 40320, 0}}},
  };
  for (const Case& c : cases) {
    NoteEventFixture f(kQuarter);
    ParamEffet* r = f.Effects();
    r->trillOn = 1;
    r->trillNoteValue = c.noteValue;
    r->trillValue = c.part;
    r->trillNeighbour = 2;
    EXPECT_EQ(f.Expand(), c.events) << c.noteValue << " " << c.part;
  }
}

TEST(NoteEvents, TrillMayStartOnTheUpperNote) {
  NoteEventFixture f(kQuarter);
  ParamEffet* r = f.Effects();
  r->trillOn = 1;
  r->trillNoteValue = 64;
  r->trillNeighbour = 1;
  r->trillOption = 0;
  EXPECT_EQ(f.Expand(), (std::vector<Ev>{{3000, 61, 0, 10080, 1}, {3001, -1, 10080, 20160, 1},
                                         {3002, 61, 20160, 30240, 1}, {0, -1, 30240, 40320, 0}}));
}

TEST(NoteEvents, SixteenthTremoloOnAHalfNoteGivesEightNotes) {
  NoteEventFixture f(2 * kQuarter);
  ParamEffet* r = f.Effects();
  r->tremoloOn = 1;
  r->tremoloNoteValue = 64;
  std::vector<Ev> events = f.Expand();
  ASSERT_EQ(events.size(), 8u);
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(events[k].id, 4000 + k);
    EXPECT_EQ(events[k].start, k * 10080);
    EXPECT_EQ(events[k].end, (k + 1) * 10080);
    EXPECT_EQ(events[k].noTie, k < 7 ? 1 : 0) << "the last one may continue a tie";
  }
}

TEST(NoteEvents, GraceNoteBeforeTakesItsTimeFromTheMainNote) {
  NoteEventFixture f(kQuarter);
  ParamEffet* r = f.Effects();
  r->graceShare = 64;  // a sixteenth
  r->marks[0] = ObjetMark{1, 0, -1, 0, 0, 255, 0, 0};
  std::vector<Ev> events = f.Expand();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], (Ev{1000, 59, 0, 10080, 1}));
  EXPECT_EQ(events[1], (Ev{0, -1, 10080, kQuarter, 0}));
}

TEST(NoteEvents, EventsPastTheTableAreDropped) {
  NoteEventFixture f(kQuarter);
  for (int k = 0; k < kMaxStaffEvents + 1; ++k) AddStaffEvent(&f.block, 0, 0, k, k + 1, -1, -1, 0);
  EXPECT_EQ(f.block.eventCount, kMaxStaffEvents);
  EXPECT_EQ(f.block.events[kMaxStaffEvents - 1].start, kMaxStaffEvents - 1);
}

}  // namespace

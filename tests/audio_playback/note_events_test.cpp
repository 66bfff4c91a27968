// A staff object as the timed notes it sounds: plain, trilled, tremolo,
// grace notes, and a full event table.
#include <algorithm>

#include "engine/model/attached_items.h"
#include "audio/playback/player/note_events.h"
#include "audio/playback/player/tie_queries.h"
#include "engine/model/ties_and_slurs.h"
#include "tests/audio_playback/play_fixture.h"

namespace note_events_test {

// The part of a StaffEvent these tests compare. Id 0 is the written note; ornaments number theirs
// from 1000 (grace), 2000 (two-note tremolo), 3000 (trill), 4000 (tremolo), 5000 (glissando) and
// 6000 (chromatic run). Pitch -1 means the written pitch, and noTie 1 keeps an event from
// continuing a tie.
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

// Found by the test library through the namespace of Ev, so a failed comparison prints readable
// events instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Ev& e) {
  return out << "{" << e.id << " " << e.pitch << " " << e.start << ".." << e.end << " " << e.noTie << "}";
}

// One note at key 60 in a 4/4 bar. With barStart at 0 the expected times are plain ticks, 40320 to
// a quarter.
struct NoteEventFixture : PlayFixture {
  Portee staff;
  StaffPlayBlock block{};

  explicit NoteEventFixture(int32_t duration) {
    Bars({{4, 4}});
    staff = NoteStaff({{60, duration}});
    gPlayState.barStart = 0;
  }
  // Adds the note's effect record if it has none and returns the record itself, so a test can
  // write fields straight into it.
  ParamEffet* Effects() { return PorteeParamEffet(staff, GetOrAddObjetParamEffet(staff, 0)); }
  // The expansion appends to the block, which is not cleared here, so one fixture serves one call.
  std::vector<Ev> Expand() {
    ExpandObjetEvents(staff, &block, 0, 0);
    std::vector<Ev> out;
    for (const StaffEvent& e : block.events) {
      out.push_back({e.id, e.pitch, e.start, e.end, e.noTie});
    }
    return out;
  }
};

// playedLength is a percentage: half of 40320 is 20160. The start comes from the block's
// nextObjectTime, so the note runs from 1000 to 21160.
TEST(NoteEvents, PlainNoteSoundsItsPlayedLength) {
  NoteEventFixture f(kQuarter);
  Objets(f.staff)[0].playedLength = 50;
  f.block.nextObjectTime = 1000;
  EXPECT_EQ(f.Expand(), (std::vector<Ev>{{0, -1, 1000, 1000 + kQuarter / 2, 0}}));
}

// A trill note lasts 40320 * noteValue / 256 ticks, so 32 gives 5040. Of the eight that fit in the
// quarter, six alternate and the written note takes the rest; at 50 percent four fit and two
// alternate. The written note comes last with noTie 0, so a following tie attaches to it and not
// to a trill note.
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
    // Semitones above the written key: 60 becomes 62.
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
  // 0 begins on the upper note; the trills above leave the option at its initial value and begin
  // on the written one. Three notes of 10080 then precede the written note, so the change to it
  // still alternates.
  r->trillOption = 0;
  EXPECT_EQ(f.Expand(), (std::vector<Ev>{{3000, 61, 0, 10080, 1}, {3001, -1, 10080, 20160, 1},
                                         {3002, 61, 20160, 30240, 1}, {0, -1, 30240, 40320, 0}}));
}

// The half note's 80640 ticks divide into eight strokes of 40320 * 64 / 256 = 10080. No event with
// id 0 follows: the strokes replace the written note.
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

// The grace note gets 40320 * 64 / 256 = 10080 ticks. The main note starts that much later but
// still ends at the quarter, so nothing after it moves.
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

// A grace note written before a chord sits on one of its members; the
// chord is struck once, after it, whichever member carries it: expanded
// member by member, and played, where the clock finds the chord's lead once
// and hands it to each member.
TEST(NoteEvents, AGraceNoteBeforeAChordDelaysEveryMember) {
  for (bool played : {false, true}) {
    for (int carrier : {0, 1, 2}) {
      PlayFixture f;
      f.Bars({{4, 4}});
      Portee staff = f.NoteStaff({{60, kQuarter}, {64, kQuarter}, {67, kQuarter}});
      // The flag joins a note to the one after it, so setting it on the first two makes a chord of
      // three; the last must not carry it.
      Objets(staff)[0].flags |= kChordNext;
      Objets(staff)[1].flags |= kChordNext;
      ParamEffet* r = PorteeParamEffet(staff, GetOrAddObjetParamEffet(staff, carrier));
      r->graceShare = 64;  // a sixteenth
      r->marks[0] = ObjetMark{1, 0, -1, 0, 0, 255, 0, 0};
      int graces = 0;
      std::vector<int> members;
      if (played) {
        ASSERT_TRUE(StartPlayback(f.score, 2));
        f.RunToEnd();
        for (const Heard& h : HeardNotes()) {
          // Releases are reported too and would count each note twice.
          if (!h.on) continue;
          if (h.id != 0) {
            ++graces;
            continue;
          }
          members.push_back(h.object);
          EXPECT_EQ(h.tick, 10080) << "played, carrier " << carrier << ", member " << h.object;
        }
      } else {
        gPlayState.barStart = 0;
        StaffPlayBlock block{};
        // The members share one block, so a grace note repeated for each of them would show in the
        // count below.
        for (int i = 0; i < 3; ++i) ExpandObjetEvents(staff, &block, i, 0);
        for (const StaffEvent& e : block.events) {
          if (e.id != 0) {
            ++graces;
            continue;
          }
          members.push_back(e.object);
          EXPECT_EQ(e.start, 10080) << "carrier " << carrier << ", member " << e.object;
        }
      }
      // Once for the chord, not once for each member.
      EXPECT_EQ(graces, 1) << played << " " << carrier;
      // The order in which members are struck is left open. Comparing the sorted list still
      // catches a missing or doubled one.
      std::sort(members.begin(), members.end());
      EXPECT_EQ(members, (std::vector<int>{0, 1, 2})) << played << " " << carrier;
    }
  }
}

// One event more than fits is offered. The last one kept has start kMaxStaffEvents - 1, so the
// surplus event is dropped and does not overwrite an earlier one.
TEST(NoteEvents, EventsPastTheTableAreDropped) {
  NoteEventFixture f(kQuarter);
  for (int k = 0; k < kMaxStaffEvents + 1; ++k) AddStaffEvent(&f.block, 0, 0, k, k + 1, -1, -1, 0);
  EXPECT_EQ(f.block.events.size(), static_cast<size_t>(kMaxStaffEvents));
  EXPECT_EQ(f.block.events[kMaxStaffEvents - 1].start, kMaxStaffEvents - 1);
}

}  // namespace note_events_test

namespace note_events_test {

// A run on one written note: which keys it plays, when, and what is left of
// the written note.
TEST(NoteEvents, RunsPlayTheirKeysAfterTheWrittenNote) {
  // The run length includes the written key, so 8 up from 60 covers 61 to 67, where the white keys
  // are 62, 64, 65 and 67. The time is shared by those four and the written note, a fifth each.
  // Going down 5 from 61 covers 60 to 57, whose one black key is 58, leaving halves.
  struct Case {
    const char* what;
    int pitch;
    int32_t duration;
    int32_t kind;
    int16_t length;
    int16_t startOffset;  // 1/256 quarter
    std::vector<Ev> events;
  };
  const int32_t g5 = kWhole / 5;
  // The run's events come first in each list and the written note, shortened to the run's
  // beginning, comes last. With an offset of 128 the first 20160 ticks are kept back and the other
  // 20160 are divided by two, so the written note lasts 30240. Eight ticks over five notes leave
  // one tick each, under the limit of two, so no run is made.
  const Case cases[] = {
      {"glissando of 8 up from C: the white keys D E F G", 60, kWhole, kRunGlissando, 8, 0,
       {{5000, 62, g5, 2 * g5, 1}, {5001, 64, 2 * g5, 3 * g5, 1}, {5002, 65, 3 * g5, 4 * g5, 1},
        {5003, 67, 4 * g5, 5 * g5, 1}, {0, -1, 0, g5, 0}}},
      {"glissando down from a black key keeps black keys", 61, kWhole, kRunGlissando, -5, 0,
       {{5000, 58, kWhole / 2, kWhole, 1}, {0, -1, 0, kWhole / 2, 0}}},
      {"chromatic run of 4 up", 60, kWhole, kRunChromatic, 4, 0,
       {{6000, 61, kWhole / 4, kWhole / 2, 1}, {6001, 62, kWhole / 2, 3 * kWhole / 4, 1},
        {6002, 63, 3 * kWhole / 4, kWhole, 1}, {0, -1, 0, kWhole / 4, 0}}},
      {"the run starts later with its offset", 60, kQuarter, kRunChromatic, 2, 128,
       {{6000, 61, 20160 + 10080, 20160 + 20160, 1}, {0, -1, 0, 20160 + 10080, 0}}},
      {"keys past 127 are not played but keep their time", 126, kWhole, kRunChromatic, 4, 0,
       {{6000, 127, kWhole / 4, kWhole / 2, 1}, {0, -1, 0, kWhole / 4, 0}}},
      {"a run under 2 ticks a note plays plain", 60, 8, kRunGlissando, 8, 0, {{0, -1, 0, 8, 0}}},
      {"another run kind plays plain", 60, kQuarter, 2, 8, 0, {{0, -1, 0, kQuarter, 0}}},
      {"a glissando of one step has no key to play", 60, kQuarter, kRunGlissando, 1, 0, {{0, -1, 0, kQuarter, 0}}},
  };
  for (const Case& c : cases) {
    NoteEventFixture f(c.duration);
    Objets(f.staff)[0].pitch = static_cast<int8_t>(c.pitch);
    ParamEffet* r = f.Effects();
    r->runKind = c.kind;
    r->runLength = c.length;
    r->runStartOffset = c.startOffset;
    EXPECT_EQ(f.Expand(), c.events) << c.what;
  }
}

// Played together, the keys have no separate times: each sounds for the full quarter, and no event
// with id 0 remains.
TEST(NoteEvents, ARunPlayedTogetherReplacesTheWrittenNote) {
  NoteEventFixture f(kQuarter);
  ParamEffet* r = f.Effects();
  r->runKind = kRunGlissando;
  r->runLength = 8;
  r->runTogether = 1;
  EXPECT_EQ(f.Expand(), (std::vector<Ev>{{5000, 62, 0, kQuarter, 1}, {5001, 64, 0, kQuarter, 1},
                                         {5002, 65, 0, kQuarter, 1}, {5003, 67, 0, kQuarter, 1}}));
}

TEST(NoteEvents, ALongRunStopsAtTheFullTable) {
  // A whole note is long enough for this run: 161280 ticks over 32767 notes still give four each,
  // above the minimum of two.
  NoteEventFixture f(kWhole);
  ParamEffet* r = f.Effects();
  r->runKind = kRunChromatic;
  r->runLength = -32767;  // far below key 0: only the keys down to 0 sound
  std::vector<Ev> events = f.Expand();
  ASSERT_EQ(events.size(), 61u);  // 59 down to 0, and the written note
  EXPECT_EQ(events[59].pitch, 0);
  EXPECT_EQ(events.back().id, 0);
}

// Two half notes under a two-note tremolo of sixteenths: the first note's
// record starts it and is linked to its partner through the tie slot.
struct TremoloFixture : PlayFixture {
  Portee staff;
  // The staff that holds the partner; it equals staff when both notes are on one staff, so the
  // tests can address the partner the same way in both layouts.
  Portee partnerStaff;
  StaffPlayBlock block{};

  // On one staff the partner is object 1. On another it is object 0, with its own velocity and a
  // further note behind it, so that skipping the partner can be told from silencing its staff.
  explicit TremoloFixture(bool otherStaff) {
    Bars({{4, 4}});
    if (otherStaff) {
      staff = NoteStaff({{60, 2 * kQuarter}});
      partnerStaff = NoteStaff({{64, 2 * kQuarter}, {67, kQuarter}});
      Objets(partnerStaff)[0].velocity = 90;
      EXPECT_TRUE(LinkObjets(staff, 0, partnerStaff, 0, kTieSlot));
    } else {
      staff = partnerStaff = NoteStaff({{60, 2 * kQuarter}, {64, 2 * kQuarter}});
      EXPECT_TRUE(LinkObjets(staff, 0, staff, 1, kTieSlot));
    }
    // Fetched without adding one: the link made above has already given the first note a record,
    // so the order of these steps matters.
    ParamEffet* r = GetObjetParamEffet(staff, 0);
    r->twoNoteTremolo = 1;
    r->tremoloBeams[0] = 2;
    r->tremoloBeams[1] = 1;
    gPlayState.barStart = 0;
  }
  // Clears the block first, so one fixture can expand several objects in turn and each result
  // stands alone.
  std::vector<Ev> Expand(Portee on, int object) {
    block.events.clear();
    ExpandObjetEvents(on, &block, object, 0);
    std::vector<Ev> out;
    for (const StaffEvent& e : block.events) out.push_back({e.id, e.pitch, e.start, e.end, e.noTie});
    return out;
  }
};

// Strokes of 10080 ticks fill both half notes, sixteen in 161280. The first note takes the even
// ones, at k * 20160, and the partner the odd ones. The block lists the first note's eight and
// then the partner's eight, so the events are not in time order.
TEST(NoteEvents, TwoNoteTremoloAlternatesOverBothNotes) {
  for (bool otherStaff : {false, true}) {
    TremoloFixture f(otherStaff);
    std::vector<Ev> expected;
    for (int k = 0; k < 8; ++k) expected.push_back({2000 + k, -1, k * 20160, k * 20160 + 10080, 0});
    for (int k = 0; k < 8; ++k)
      expected.push_back({2008 + k, otherStaff ? 64 : -1, k * 20160 + 10080, (k + 1) * 20160,
                          otherStaff ? 1 : 0});
    EXPECT_EQ(f.Expand(f.staff, 0), expected) << otherStaff;
    for (int k = 8; k < 16; ++k) {
      const StaffEvent& e = f.block.events[k];
      // A partner on the same staff is named by its own object, and -1 lets it use its own pitch
      // and velocity. One on another staff cannot be named here, so its strokes stay with object 0
      // and carry pitch 64 and velocity 90 outright.
      EXPECT_EQ(e.object, otherStaff ? 0 : 1) << "the same staff sounds the partner itself";
      EXPECT_EQ(e.velocity, otherStaff ? 90 : -1);
    }
    // The partner sounds inside the tremolo, never on its own.
    EXPECT_TRUE(f.Expand(f.partnerStaff, otherStaff ? 0 : 1).empty()) << otherStaff;
    if (otherStaff) {
      EXPECT_EQ(f.Expand(f.partnerStaff, 1), (std::vector<Ev>{{0, -1, 0, kQuarter, 0}})) << "the next note plays";
    }
  }
}

TEST(NoteEvents, TwoNoteTremoloOddCases) {
  {
    // No partner at the key: the first note's own notes only.
    TremoloFixture f(false);
    // The partner is matched by key as well as by position, so a changed end key breaks the link.
    // The first note keeps its eight strokes and the partner's are left out.
    GetObjetParamEffet(f.staff, 1)->tie.endKey = 0;
    EXPECT_EQ(f.Expand(f.staff, 0).size(), 8u);
  }
  {
    // Beam counts far out of range never stall: the unit stays a tick or more.
    TremoloFixture f(false);
    GetObjetParamEffet(f.staff, 0)->tremoloBeams[0] = 200;
    // At such a short unit the strokes run into the table's limit, which ends the expansion with
    // the table exactly full.
    EXPECT_EQ(f.Expand(f.staff, 0).size(), static_cast<size_t>(kMaxStaffEvents));
  }
  {
    TremoloFixture f(false);
    GetObjetParamEffet(f.staff, 0)->tremoloBeams[0] = -100;
    GetObjetParamEffet(f.staff, 0)->tremoloBeams[1] = -100;
    // A unit longer than both notes leaves no room for a single stroke.
    EXPECT_TRUE(f.Expand(f.staff, 0).empty());
  }
}

// In playback the strokes are sorted into time order, so the two keys alternate although the block
// groups them by note.
TEST(NoteEvents, TwoNoteTremoloIsHeardAsAlternatingKeys) {
  TremoloFixture f(false);
  ASSERT_TRUE(StartPlayback(f.score, 2));
  f.RunToEnd();
  std::vector<int> expected;
  for (int k = 0; k < 8; ++k) expected.insert(expected.end(), {60, 64});
  EXPECT_EQ(f.KeysOn(), expected);
  // The tremolo borrows the tie slot for its link. Were it taken for a tie, the partner would be
  // held over from the first note instead of struck.
  EXPECT_FALSE(IsTiedNote(f.staff, 1)) << "the link of a tremolo is no tie";
}

}  // namespace note_events_test

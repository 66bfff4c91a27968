// The plainchant staff: heights from the clef, the shape of a neume from
// its notes, where each note of a neume stands and its box, and one lyric
// slot per neume.
#include <vector>

#include "engine/layout/plainchant_staff.h"
#include "engine/model/object_positions.h"
#include "tests/engine_layout/layout_fixture.h"

namespace plainchant_staff_test {

constexpr int32_t kQuarter = kTicksPerQuarter;
constexpr int32_t kSixteenth = kTicksPerQuarter / 4;

// A plainchant staff with hand-set metrics (top 100, bottom line 48 below,
// layout spacing 25) holding the notes given, one after the other, with
// slurs from and to the object indices given.
struct ChantFixture : LayoutFixture {
  Portee staff = nullptr;
  ChantFixture(const std::vector<std::pair<int, int32_t>>& notes, const std::vector<std::pair<int, int>>& slurs) {
    staff = FramedStaff(kPorteeVoice);
    (*staff)->metrics.lineSpacingLayout = 25;
    int32_t tick = 0;
    for (const auto& [pitch, duration] : notes) {
      Add(staff, Note(pitch, duration), tick);
      tick += duration;
    }
    for (const auto& [from, to] : slurs) EXPECT_TRUE(LinkObjets(staff, from, staff, to, kSlurSlot));
  }
  NeumeGroup Group(int32_t first, int32_t x, int32_t* next = nullptr) const {
    NeumeGroup g;
    const int32_t after = BuildNeumeGroup(staff, Objets(staff), first, (*staff)->objectCount, x, &g);
    if (next) *next = after;
    return g;
  }
};

// Element width 17 (70 % of the spacing), half of it 8; two points are 2.
constexpr int32_t kWidth = 17;
constexpr int32_t kHalf = 8;
constexpr int32_t kStep = kWidth - 2;

TEST(PlainchantKind, TheInstallerGivesTheKindItsHandlersAndFields) {
  LayoutFixture f;
  Portee staff = f.Staff(kPorteeVoice);
  const PorteeKindHandlers& h = (*staff)->handlers;
  EXPECT_EQ(h.layoutProc, &LayoutPorteeMetrics);
  EXPECT_EQ(h.objetYProc, &GetPlainchantObjetY);
  EXPECT_EQ(h.objetY2Proc, &GetPlainchantObjetY2);
  EXPECT_EQ(h.pointToPitchProc, &PlainchantPointToPitch);
  EXPECT_EQ(h.objetBoxProc, &GetPlainchantObjetBox);
  EXPECT_EQ(h.stepToPitchProc, nullptr);
  EXPECT_EQ(h.spare11Proc, nullptr);
  EXPECT_EQ((*staff)->kind, kPorteeVoice);
  EXPECT_EQ((*staff)->pitched, 1);
  EXPECT_EQ((*staff)->metrics.lineSpaceCount, 3);
  EXPECT_EQ((*staff)->verseCount, 1);
  EXPECT_EQ((*staff)->metrics.freeDuration, 1);
  EXPECT_NE((*staff)->voiceParams, nullptr);
}

TEST(PlainchantHeights, NotesFollowTheClefAndRestsSitTwoSpacingsUp) {
  const struct {
    int pitch;
    int8_t restOffset;
    int32_t device, layout;  // bottom line at 148; spacing 6 and 25
  } cases[] = {
      {64, 0, 148, 148},  // the G clef's reference pitch on the bottom line
      {67, 0, 142, 123},  // two steps up: one spacing
      {68, 0, 142, 123},  // G sharp stays on G's step
      {60, 0, 154, 173},  // two steps below the line
      {kRestPitch, 0, 136, 98},
      {kRestPitch, 3, 133, 95},  // a rest's offset moves it up
      {kRestPitch, -2, 138, 100},
  };
  for (const auto& c : cases) {
    ChantFixture f({{c.pitch, kQuarter}}, {});
    PorteeObjet o = Objets(f.staff)[0];
    ObjetRestOffset(o) = c.restOffset;
    uint8_t display = 0;
    EXPECT_EQ(GetPlainchantObjetY(f.staff, 0, 0, &o, &display), c.device) << c.pitch;
    EXPECT_EQ(GetPlainchantObjetY2(f.staff, 0, 0, &o, &display), c.layout) << c.pitch;
    if (c.pitch < 0) {
      EXPECT_EQ(display, 2);
    }
  }
}

TEST(PlainchantHeights, APointGivesThePitchOfItsStep) {
  const struct {
    int32_t y;
    uint8_t code;
    int pitch;
  } cases[] = {{148, 2, 64}, {123, 2, 67}, {135, 2, 65}, {160, 2, 62}, {173, 2, 60}, {5000, 2, 0}, {123, 99, kRestPitch}};
  for (const auto& c : cases) {
    ChantFixture f({{64, kQuarter}}, {});
    PorteeObjet o = Objets(f.staff)[0];
    EXPECT_EQ(PlainchantPointToPitch(f.staff, GetObjetX(f.staff, 0), c.y, c.code, &o, 0), c.pitch) << c.y;
    EXPECT_EQ(o.pitch, c.pitch);
  }
}

TEST(NeumeShapes, TheShapeFollowsCountDirectionsAndShortNotes) {
  const struct {
    std::vector<int> pitches;
    std::vector<int32_t> durations;
    uint8_t stemSetting;
    int32_t shape;
  } cases[] = {
      {{60}, {kQuarter}, 0, 0},
      {{60}, {kQuarter}, 1, 1},
      {{60, 62}, {kQuarter, kQuarter}, 0, 2},
      {{62, 60}, {kQuarter, kQuarter}, 0, 3},
      {{60, 62}, {kSixteenth, kQuarter}, 0, 17},
      {{62, 60}, {kQuarter, kSixteenth}, 0, 16},
      {{60, 62, 64}, {kQuarter, kQuarter, kQuarter}, 0, 4},
      {{60, 64, 62}, {kQuarter, kQuarter, kQuarter}, 0, 5},
      {{64, 60, 62}, {kQuarter, kQuarter, kQuarter}, 0, 6},
      {{64, 62, 60}, {kQuarter, kQuarter, kQuarter}, 0, 7},
      {{60, 62, 64}, {kQuarter, kSixteenth, kQuarter}, 0, 22},
      {{60, 64, 62}, {kSixteenth, kQuarter, kQuarter}, 0, 19},
      {{60, 62, 64, 65}, {kQuarter, kQuarter, kQuarter, kQuarter}, 0, 8},
      {{65, 64, 62, 60}, {kQuarter, kQuarter, kQuarter, kQuarter}, 0, 15},
      {{60, 60}, {20159, 20160}, 0, 17},  // 20159 ticks is still short
  };
  for (const auto& c : cases) {
    NeumeGroup g{};
    for (size_t k = 0; k < c.pitches.size(); ++k) {
      PorteeObjet o = ModelFixture::Note(c.pitches[k], c.durations[k]);
      ObjetStemSetting(o) = c.stemSetting;
      AddNeumeElement(nullptr, &g, &o);
    }
    EXPECT_EQ(GetNeumeShape(&g), c.shape) << c.pitches.size() << " notes, first " << c.pitches[0];
  }
}

TEST(NeumeLayout, SlurredNotesStandSideBySideByTheirShape) {
  const struct {
    std::vector<int> pitches;
    int32_t shape;
    std::vector<int32_t> lefts;  // from x, before the shift by half a width
  } cases[] = {
      {{67, 72, 69}, 5, {0, kStep, 2 * kStep}},                // up then down
      {{72, 67}, 3, {0, static_cast<int32_t>(kStep * 1.2f)}},  // falling
      {{67, 69, 71, 72}, 8, {0, 0, kStep, kStep}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<int, int32_t>> notes;
    for (int p : c.pitches) notes.push_back({p, kQuarter});
    ChantFixture f(notes, {{0, static_cast<int>(c.pitches.size()) - 1}});
    const NeumeGroup g = f.Group(0, 1000);
    ASSERT_EQ(g.count, static_cast<int16_t>(c.pitches.size()));
    EXPECT_EQ(g.shape, c.shape);
    EXPECT_EQ(g.first, 0);
    EXPECT_EQ(g.last, g.count - 1);
    for (int k = 0; k < g.count; ++k) {
      EXPECT_EQ(g.elements[k].left, 1000 + c.lefts[k] - kHalf) << c.shape << " element " << k;
      EXPECT_EQ(g.elements[k].right - g.elements[k].left, kWidth);
    }
  }
}

TEST(NeumeLayout, ANoteRightAboveTheOneBeforeIsStackedOnIt) {
  // Shape 8 puts the first two notes at the same x: the second moves up two
  // points and the first goes right below it.
  ChantFixture f({{67, kQuarter}, {69, kQuarter}, {71, kQuarter}, {72, kQuarter}}, {{0, 3}});
  const NeumeGroup g = f.Group(0, 1000);
  ASSERT_EQ(g.shape, 8);
  const NeumeElement& low = g.elements[0];
  const NeumeElement& high = g.elements[1];
  // A sits 37.5 above the bottom line: 10 from the staff's top.
  EXPECT_EQ(high.top, 10 - kHalf - 2);
  EXPECT_EQ(low.top, high.bottom + 2);
  EXPECT_EQ(low.bottom - low.top, kWidth);
}

TEST(NeumeLayout, ANeumeHoldsAtMostFourNotes) {
  ChantFixture f({{60, kQuarter}, {62, kQuarter}, {64, kQuarter}, {65, kQuarter}, {67, kQuarter}}, {{0, 4}});
  int32_t next = 0;
  NeumeGroup g = f.Group(0, 0, &next);
  EXPECT_EQ(g.count, 4);
  EXPECT_EQ(next, 4);
  g = f.Group(next, 0, &next);  // the fifth starts no link: a neume of its own
  EXPECT_EQ(g.count, 1);
  EXPECT_EQ(g.first, 4);
  EXPECT_EQ(next, 5);
}

TEST(NeumeLayout, RestsAndUnplacedNotesTakeNoElement) {
  ChantFixture f({{60, kQuarter}, {kRestPitch, kQuarter}, {62, kQuarter}, {64, kQuarter}}, {{0, 3}});
  Objets(f.staff)[2].flags2 |= 0x02;
  const NeumeGroup g = f.Group(0, 0);
  EXPECT_EQ(g.count, 2);
  EXPECT_EQ(g.elements[1].pitch, 64);
}

TEST(PlainchantBoxes, NotesOutsideSlursAreNeumesOfTheirOwn) {
  ChantFixture f({{60, kQuarter}, {62, kQuarter}, {64, kQuarter}}, {});
  for (int i = 0; i < 3; ++i) {
    int32_t box[4] = {0, 0, 0, 0};
    ASSERT_EQ(GetPlainchantObjetBox(f.staff, i, box), 1) << i;
    EXPECT_EQ(box[0], GetObjetX(f.staff, i) - kHalf) << i;
  }
}

TEST(PlainchantBoxes, EachNoteOfANeumeHasItsPlaceAndARestNone) {
  ChantFixture f({{67, kQuarter}, {72, kQuarter}, {69, kQuarter}, {kRestPitch, kQuarter}, {67, kQuarter}}, {{0, 2}});
  const int32_t x0 = GetObjetX(f.staff, 0);
  int32_t lefts[3];
  for (int i = 0; i < 3; ++i) {
    int32_t box[4] = {0, 0, 0, 0};
    ASSERT_EQ(GetPlainchantObjetBox(f.staff, i, box), 1) << i;
    lefts[i] = box[0];
  }
  EXPECT_EQ(lefts[0], x0 - kHalf);
  EXPECT_EQ(lefts[1], x0 + kStep - kHalf);
  EXPECT_EQ(lefts[2], x0 + 2 * kStep - kHalf);
  int32_t box[4] = {1, 1, 1, 1};
  EXPECT_EQ(GetPlainchantObjetBox(f.staff, 3, box), 0);
  // After the neume a note is a neume of its own, at its own x.
  ASSERT_EQ(GetPlainchantObjetBox(f.staff, 4, box), 1);
  EXPECT_EQ(box[0], GetObjetX(f.staff, 4) - kHalf);
  EXPECT_EQ(GetPlainchantObjetBox(f.staff, 5, box), 0);
  EXPECT_EQ(GetPlainchantObjetBox(f.staff, -1, box), 0);
}

TEST(PlainchantBoxes, AHundredNotesUnderOneSlurGiveBoxesToTheFirstFour) {
  std::vector<std::pair<int, int32_t>> notes(100, {60, kSixteenth});
  for (size_t i = 0; i < notes.size(); ++i) notes[i].first = 60 + static_cast<int>(i % 12);
  ChantFixture f(notes, {{0, 99}});
  int boxed = 0;
  for (int i = 0; i < 100; ++i) {
    int32_t box[4] = {0, 0, 0, 0};
    boxed += GetPlainchantObjetBox(f.staff, i, box);
  }
  EXPECT_EQ(boxed, 4);
}

TEST(PlainchantLyrics, ANeumeTakesOneSlot) {
  const struct {
    std::vector<int> pitches;
    std::vector<std::pair<int, int>> slurs;
    std::vector<int32_t> times;
  } cases[] = {
      {{60, 62, 64, 65}, {{0, 2}}, {0, 3 * kQuarter}},
      {{60, 62, 64, 65}, {}, {0, kQuarter, 2 * kQuarter, 3 * kQuarter}},
      {{60, 62, 64, 65}, {{0, 1}, {2, 3}}, {0, 2 * kQuarter}},
      // A rest ends the neume: the note after it takes a slot.
      {{60, kRestPitch, 64, 65}, {{0, 3}}, {0, 2 * kQuarter, 3 * kQuarter}},
      // The fifth note lies in the next bar.
      {{60, 62, 64, 65, 67}, {}, {0, kQuarter, 2 * kQuarter, 3 * kQuarter}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<int, int32_t>> notes;
    for (int p : c.pitches) notes.push_back({p, kQuarter});
    ChantFixture f(notes, c.slurs);
    MesureSlot slots[kMaxMesureSlots];
    const int n = BuildMesureSlots(slots, f.staff, kSlotsAtNotes, 0, 0, true, true, true);
    ASSERT_EQ(n, static_cast<int>(c.times.size())) << c.pitches.size() << " notes, " << c.slurs.size() << " slurs";
    for (int k = 0; k < n; ++k) {
      EXPECT_EQ(slots[k].time, c.times[k]) << k;
      EXPECT_GE(slots[k].dx, 0) << k;
    }
  }
}

}  // namespace plainchant_staff_test

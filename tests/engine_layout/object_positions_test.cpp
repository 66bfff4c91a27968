/*
 * Checks where objects stand on a staff in both directions, from an object to its x and from a
 * point back to a time or an object, and that heights come from the staff's own handlers.
 * Positions follow from the bar widths, so edits to bar records or shown signs are followed by a
 * RequestUpdate for the bars before anything is measured. A quarter is 40 points wide here, so one
 * point is worth 1008 ticks.
 */
#include "engine/model/object_positions.h"
#include "tests/engine_layout/layout_fixture.h"

namespace object_positions_test {

constexpr int32_t kWhole = TICKS_PER_WHOLE;

MesureRecord* Bars(Partition score) { return MesureTable((*score)->barTables[0]); }

// A framed staff that shows no clef or time at the score's start, so that
// bar 0 leads only with its own extra.
Portee PlainStaff(LayoutFixture* f) {
  Portee staff = f->FramedStaff();
  for (int i = 0; i < PorteeChangeCount(staff); ++i) PorteeChanges(staff)[i].shownFlags = 0;
  // Asked for after the flags are cleared, since the room in front of a bar's notes depends on
  // them.
  RequestUpdate(f->score, kUpdateMesures);
  return staff;
}

// A rest filling the joined pair sits at 352 / 2 = 176. An object that is not centred stands at
// its tick: a quarter into bar 0 gives 16 + 40 = 56.
TEST(ObjetPositions, RestFillingItsBarsIsCentred) {
  const struct {
    const char* what;
    bool joined;
    int8_t pitch;
    int32_t tick, duration;
    int32_t x;
  } cases[] = {
      // Bars of 176: a 16-point leading zone and 160 of notes.
      {"a rest over a joined pair, centred across both", true, kRestPitch, 0, 2 * kWhole, 176},
      {"a whole-bar rest after the pair", true, kRestPitch, 2 * kWhole, kWhole, 352 + 88},
      {"a rest shorter than the joined pair is not centred", true, kRestPitch, 0, kWhole, 16},
      {"a note is never centred", false, 60, kWhole, kWhole, 176 + 16},
      {"a rest not at the bar start", false, kRestPitch, 40320, 3 * 40320, 56},
  };
  for (const auto& c : cases) {
    LayoutFixture f;
    f.Bars({{4, 4}, {4, 4}, {4, 4}});
    if (c.joined) {
      Bars(f.score)[0].keepWithNext = 1;
      Bars(f.score)[0].continuesIntoNext = 1;
      Bars(f.score)[1].notCounted = 1;
      RequestUpdate(f.score, kUpdateMesures);
    }
    Portee staff = PlainStaff(&f);
    int i = LayoutFixture::Add(staff, ModelFixture::Note(c.pitch, c.duration), c.tick);
    EXPECT_EQ(GetObjetX(staff, i), c.x) << c.what;
  }
}

TEST(ObjetPositions, PointsOnNotesBarStartsAndBetweenNotes) {
  LayoutFixture f;
  f.Bars({{4, 4}, {4, 4}});
  // Without the extras the notes stand at 0, 40 and 80, and bar 1 starts at 160. Between two notes
  // the tick does not follow the point: 65 gives 40320 + 20160, not 65 * 1008.
  Bars(f.score)[0].leadingExtra = 0;
  Bars(f.score)[1].leadingExtra = 0;
  RequestUpdate(f.score, kUpdateMesures);
  Portee staff = PlainStaff(&f);  // heads 10 wide
  for (int k = 0; k < 3; ++k) LayoutFixture::Add(staff, ModelFixture::Note(71, 40320), k * 40320);
  const struct {
    const char* what;
    int32_t x;
    int32_t tick;
    bool onBarStart;
    int hit;
  } cases[] = {
      {"on the first head", 5, 0, false, 0},
      {"on the second head", 45, 40320, false, 1},
      {"between the second and third notes: the middle of the second", 65, 60480, false, -1},
      {"on the start of bar 1, nothing there", 160, kWhole - 1, true, -1},
      {"inside bar 1, after the last note", 200, 40 * 1008 + kWhole, false, -1},
  };
  for (const auto& c : cases) {
    // Preset to the opposite of the expected answer, so a call that leaves it unwritten fails.
    bool onBarStart = !c.onBarStart;
    EXPECT_EQ(PointToTime(&f.document, staff, &onBarStart, c.x, 136), c.tick) << c.what;
    EXPECT_EQ(onBarStart, c.onBarStart) << c.what;
    EXPECT_EQ(HitTestObjet(&f.document, staff, c.x, 136), c.hit) << c.what;
  }
  // An object standing exactly at the given x does not count as before it.
  EXPECT_EQ(FindObjetBeforeX(staff, 0), -1);
  EXPECT_EQ(FindObjetBeforeX(staff, 41), 1);
  EXPECT_EQ(FindNearestObjet(staff, 79, 136), 2);
}

}  // namespace object_positions_test

namespace object_positions_test {

// Handlers that answer what they were called with, and which one answered.
int32_t EchoFirst(Portee, int32_t tick, int32_t index, PorteeObjet* object, uint8_t*) {
  return 1000000 + tick + index * 10 + object->pitch % 10;
}
int32_t EchoSecond(Portee, int32_t tick, int32_t index, PorteeObjet* object, uint8_t*) {
  return 2000000 + tick + index * 10 + object->pitch % 10;
}

TEST(ObjetHeights, EachHandlerIsAskedWithTheObjectAndItsStart) {
  LayoutFixture f;
  f.Bars({{4, 4}});
  Portee staff = f.Staff();
  LayoutFixture::Add(staff, ModelFixture::Note(61, 40320), 0);
  LayoutFixture::Add(staff, ModelFixture::Note(67, 40320), 40320);
  (*staff)->handlers.objetYProc = EchoFirst;
  (*staff)->handlers.objetY2Proc = EchoSecond;
  EXPECT_EQ(GetObjetYByIndex(staff, 1), 1000000 + 40320 + 10 + 7);
  EXPECT_EQ(GetObjetYByIndex2(staff, 1), 2000000 + 40320 + 10 + 7);
  EXPECT_EQ(GetObjetYByIndex2(staff, 0), 2000000 + 1);
  // The two indexes just outside the list give a height of 0, as does an empty handler slot
  // further down.
  for (int i : {-1, (*staff)->objectCount}) {
    EXPECT_EQ(GetObjetYByIndex(staff, i), 0) << i;
    EXPECT_EQ(GetObjetYByIndex2(staff, i), 0) << i;
  }
  (*staff)->handlers.objetYProc = nullptr;
  EXPECT_EQ(GetObjetYByIndex(staff, 0), 0);
}

}  // namespace object_positions_test

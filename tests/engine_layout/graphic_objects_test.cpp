/*
 * Drives a staff's table of graphic objects through the operations that reorder, move or delete
 * its entries. Most tests put objects on a staff with AddGraphic, run one operation on the score,
 * then read the table back by index. Times are ticks, and an object's start decides what happens
 * to it. Changes to note times are wrapped in a preserve call and a restore call, and the restore
 * is what moves an object along with its note.
 */
#include <cstring>
#include <string>

#include "engine/layout/graphic_objects.h"
#include "tests/engine_layout/layout_fixture.h"

namespace graphic_objects_test {

// A quarter is 40320 ticks, so a 4/4 bar is 161280.
constexpr int32_t kQuarter = 40320;
constexpr int32_t kBar = 4 * kQuarter;

// A tick-positioned object on the staff; its index.
int AddGraphic(Portee staff, int32_t start, int32_t end, int32_t top = 0, int32_t bottom = 0) {
  // The index is taken first and the table looked up afterwards, so the reference points into the
  // table that already holds the new object.
  const int i = NewGraphicObject(staff);
  EXPECT_GE(i, 0);
  GraphicObject& g = GraphicObjects(staff)[i];
  g.start = start;
  g.end = end;
  g.top = top;
  g.bottom = bottom;
  return i;
}

// With equal starts, a smaller top gives -1, whatever the bottoms are. A result of 1 comes from a
// larger bottom: 20 against 10 gives 1, but 10 against 20 gives 0, and bottom 8 against 20 gives 0
// even though the top is larger.
TEST(GraphicObjects, OrderByStartThenTopThenLargerBottomLast) {
  const struct {
    const char* what;
    int32_t start[2], top[2], bottom[2];
    int want;
  } cases[] = {
      {"earlier start first", {10, 20}, {50, 0}, {0, 0}, -1},
      {"later start after", {30, 20}, {0, 50}, {0, 0}, 1},
      {"equal starts: smaller top first", {10, 10}, {5, 6}, {90, 10}, -1},
      {"equal starts and tops: larger bottom after", {10, 10}, {5, 5}, {20, 10}, 1},
      {"equal starts and tops: smaller bottom is equal", {10, 10}, {5, 5}, {10, 20}, 0},
      {"equal starts, larger top, smaller bottom", {10, 10}, {6, 5}, {8, 20}, 0},
  };
  for (const auto& c : cases) {
    GraphicObject a{}, b{};
    a.start = c.start[0];
    b.start = c.start[1];
    a.top = c.top[0];
    b.top = c.top[1];
    a.bottom = c.bottom[0];
    b.bottom = c.bottom[1];
    EXPECT_EQ(CompareGraphicObjects(&a, &b), c.want) << c.what;
  }
}

// The objects go in with starts 300, 100, 100, so the load step must both move 300 to the end and
// settle the tie at 100 by top, 2 before 9.
TEST(GraphicObjects, LoadingSortsTheTableInThatOrder) {
  LayoutFixture f;
  Portee staff = f.Staff();
  AddGraphic(staff, 300, 400, 0, 10);
  AddGraphic(staff, 100, 200, 9, 10);
  AddGraphic(staff, 100, 200, 2, 10);
  FixupPartitionAfterLoad(f.score);
  const GraphicObject* g = GraphicObjects(staff);
  EXPECT_EQ(g[0].top, 2);
  EXPECT_EQ(g[1].top, 9);
  EXPECT_EQ(g[2].start, 300);
}

// Bars count from 0, so bars 1 and 2 cover ticks 161280 up to but not including 483840. Objects
// starting there go, and later ones move back by two bars, 322560 ticks. The first case ends at
// kBar + 99, inside the range, yet stays because its start lies before it.
TEST(GraphicObjects, DeletedBarsTakeTheirObjectsAndMoveLaterOnesBack) {
  const struct {
    const char* what;
    int32_t start;
    bool kept;
    int32_t newStart;
  } cases[] = {
      {"before the range stays", kBar - 1, true, kBar - 1},
      {"on the first deleted tick goes", kBar, false, 0},
      {"inside the range goes", 2 * kBar + kQuarter, false, 0},
      {"on the first tick after moves back", 3 * kBar, true, kBar},
      {"later moves back", 3 * kBar + 7, true, kBar + 7},
  };
  for (const auto& c : cases) {
    LayoutFixture f;
    f.Bars({{4, 4}, {4, 4}, {4, 4}, {4, 4}});
    Portee staff = f.Staff();
    AddGraphic(staff, c.start, c.start + 100);
    DeleteGraphicObjectsInRange(staff, 1, 2);
    // Stops the test on a wrong count, so the reads below don't touch an entry that isn't there.
    ASSERT_EQ((*staff)->graphicCount, c.kept ? 1 : 0) << c.what;
    if (c.kept) {
      EXPECT_EQ(GraphicObjects(staff)[0].start, c.newStart) << c.what;
      EXPECT_EQ(GraphicObjects(staff)[0].end, c.newStart + 100) << c.what;
    }
  }
}

// A symbolId other than 0 marks an object as belonging to a symbol. This one starts 5 ticks into
// the deleted bar, but is neither removed nor shifted.
TEST(GraphicObjects, ObjectsOwnedBySymbolsStayWithTheirSymbols) {
  LayoutFixture f;
  f.Bars({{4, 4}, {4, 4}, {4, 4}});
  Portee staff = f.Staff();
  const int i = AddGraphic(staff, kBar + 5, kBar + 50);
  GraphicObjects(staff)[i].symbolId = 3;
  DeleteGraphicObjectsInRange(staff, 1, 1);
  ASSERT_EQ((*staff)->graphicCount, 1);
  EXPECT_EQ(GraphicObjects(staff)[0].start, kBar + 5);
}

// The same rule reached through the model's own bar deletion: the object at 483840 ends up one bar
// earlier, at 322560.
TEST(GraphicObjects, BarDeletionOfTheModelRemovesTheObjectsOfItsBars) {
  LayoutFixture f;
  f.Bars({{4, 4}, {4, 4}, {4, 4}, {4, 4}});
  Portee staff = f.Staff();
  AddGraphic(staff, kBar + 10, kBar + 20);
  AddGraphic(staff, 3 * kBar, 3 * kBar + 20);
  DeleteMesures(f.score, 1, 1);
  ASSERT_EQ((*staff)->graphicCount, 1);
  EXPECT_EQ(GraphicObjects(staff)[0].start, 2 * kBar);
}

// Notes at 0, a quarter and a half; the object anchored to the second.
struct AnchoredFixture : LayoutFixture {
  Portee staff = nullptr;
  AnchoredFixture() {
    Bars({{4, 4}, {4, 4}});
    staff = Staff();
    for (int k = 0; k < 3; ++k) Add(staff, Note(60 + k, kQuarter), k * kQuarter);
    SetPorteeObjetSequence(score);
    // The object starts 30 ticks after the second note and lasts 100 ticks, which are the
    // distances the tests below expect to survive.
    AddGraphic(staff, kQuarter + 30, kQuarter + 130);
  }
  // The second note moves one quarter later.
  void Lengthen() { Objets(staff)[0].duration = 2 * kQuarter; InvalidateObjetTimes(staff, 0); }
};

// Doubling the first note moves the second from 40320 to 80640. The object goes from 40350 to
// 80670, and its end shifts by the same amount.
TEST(GraphicObjects, RestoredByObjectAnObjectFollowsItsNote) {
  AnchoredFixture f;
  PreserveGraphicObjects(f.score, true);
  f.Lengthen();
  RestoreGraphicObjects(f.score, true);
  EXPECT_EQ(GraphicObjects(f.staff)[0].start, 2 * kQuarter + 30);
  EXPECT_EQ(GraphicObjects(f.staff)[0].end, 2 * kQuarter + 130);
}

// The anchor note is deleted between preserve and restore, so there is no new position to follow
// and the object stays at 40350 to 40450.
TEST(GraphicObjects, AnAnchorThatNoLongerExistsLeavesStartAndLength) {
  AnchoredFixture f;
  PreserveGraphicObjects(f.score, true);
  ASSERT_TRUE(DeleteObjet(f.staff, 1));
  RestoreGraphicObjects(f.score, true);
  EXPECT_EQ(GraphicObjects(f.staff)[0].start, kQuarter + 30);
  EXPECT_EQ(GraphicObjects(f.staff)[0].end, kQuarter + 130);
}

TEST(GraphicObjects, OnlyTheOutermostBracketActs) {
  AnchoredFixture f;
  PreserveGraphicObjects(f.score, true);
  PreserveGraphicObjects(f.score, true);
  f.Lengthen();
  RestoreGraphicObjects(f.score, true);
  // The inner restore only closes its own level: the note has moved already, but the object
  // hasn't.
  EXPECT_EQ(GraphicObjects(f.staff)[0].start, kQuarter + 30);
  RestoreGraphicObjects(f.score, true);
  EXPECT_EQ(GraphicObjects(f.staff)[0].start, 2 * kQuarter + 30);
  // A restore without its preserve changes nothing and spoils no later bracket.
  RestoreGraphicObjects(f.score, true);
  // The extra restore leaves the count at 0 instead of taking it below, which would unbalance the
  // next preserve.
  EXPECT_EQ((*f.score)->graphicsKept, 0);
}

// No direct call to PreserveGraphicObjects here: the model's own preserve and restore pair must
// carry the objects along.
TEST(GraphicObjects, TheModelsSnapshotKeepsObjectsBesideTheirNotes) {
  AnchoredFixture f;
  PreserveObjetsPartitionAvantChangement(f.score);
  f.Lengthen();
  RestaureObjetsPartitionApresChangement(f.score);
  EXPECT_EQ(GraphicObjects(f.staff)[0].start, 2 * kQuarter + 30);
}

// A false result still fills in a 32 by 32 frame, so a caller gets a usable size either way.
// Zeroed data of kind 3 counts as found, with an empty frame.
TEST(GraphicObjects, Frames) {
  const struct {
    const char* what;
    int kind;
    bool data;
    uint16_t resource;
    Rect want;
    bool found;
  } cases[] = {
      {"built-in figure", 0, false, 999, {0, 0, 8, 120}, true},
      {"missing picture resource", 0, false, 31000, {0, 0, 32, 32}, false},
      {"data of no known kind", 9, true, 0, {0, 0, 32, 32}, false},
      {"image data never decoded", 3, true, 0, {0, 0, 0, 0}, true},
  };
  for (const auto& c : cases) {
    GraphicObject g{};
    g.pictureKind = static_cast<uint8_t>(c.kind);
    g.resourceId = c.resource;
    if (c.data) g.picture = NewHandleClear(16);
    // Starts at -1 so that a frame left unwritten can't pass for one of the expected values.
    Rect r{-1, -1, -1, -1};
    EXPECT_EQ(GetGraphicObjectFrame(&g, &r), c.found) << c.what;
    EXPECT_EQ(r.top, c.want.top) << c.what;
    EXPECT_EQ(r.left, c.want.left) << c.what;
    EXPECT_EQ(r.bottom, c.want.bottom) << c.what;
    EXPECT_EQ(r.right, c.want.right) << c.what;
    DisposeHandleAndClear(&g.picture);
  }
}

TEST(GraphicObjects, RemovingAPictureSymbolDeletesItsObject) {
  LayoutFixture f;
  Portee staff = f.Staff();
  const int note = LayoutFixture::Add(staff, ModelFixture::Note(60, kQuarter), 0);
  const int slot = AddObjetSymbol(staff, note, 'j', 0, 0, 0);
  ASSERT_GE(slot, 0);
  const int32_t id = 42;
  // The symbol keeps the id of its object in the first bytes of kindData; this id is what ties the
  // two together.
  std::memcpy(ObjetSymbolAt(GetObjetParamEffet(staff, note), slot)->kindData, &id, sizeof id);
  AddGraphic(staff, 0, 10);
  const int owned = AddGraphic(staff, 0, 10);
  GraphicObjects(staff)[owned].symbolId = id;
  ASSERT_NE(FindGraphicObjectById(staff, id), nullptr);
  // Id 0 means no owner, so it finds nothing although the first object was given no symbol.
  EXPECT_EQ(FindGraphicObjectById(staff, 0), nullptr);
  RemoveObjetSymbol(staff, note, slot);
  EXPECT_EQ(FindGraphicObjectById(staff, id), nullptr);
  EXPECT_EQ((*staff)->graphicCount, 1);
}

// With one object, index 1 is just past the end and -1 just before the start. Each is refused with
// its own message and the count stays at 1.
TEST(GraphicObjects, DeletingOutsideTheTableReportsAndKeepsIt) {
  LayoutFixture f;
  Portee staff = f.Staff();
  AddGraphic(staff, 0, 10);
  DeleteGraphicObject(staff, 1);
  DeleteGraphicObject(staff, -1);
  EXPECT_EQ((*staff)->graphicCount, 1);
  ASSERT_EQ(MessageCapture::Texts().size(), 2u);
  const std::string& text = MessageCapture::Texts()[0];
  EXPECT_NE(text.find("BIG_BAD_ERROR SGRAPHIX 1"), std::string::npos) << text;
  DeleteAllGraphicObjects(staff);
  EXPECT_EQ((*staff)->graphicCount, 0);
  EXPECT_EQ(GraphicObjects(staff), nullptr);
}

}  // namespace graphic_objects_test

// Instrument-family tables: which table serves a staff of a joined group,
// the defaults of a new fretted table, installing a family by its code, and
// the family area.
#include "engine/layout/harmonica_family.h"
#include "tests/engine_layout/layout_fixture.h"

namespace family_handlers_test {

// Staves 0..n-1 of the kinds given, joined to the next where asked.
struct GroupFixture : LayoutFixture {
  std::vector<Portee> staves;
  GroupFixture(const std::vector<int32_t>& kinds, const std::vector<bool>& joined) {
    for (int32_t kind : kinds) staves.push_back(Staff(kind));
    for (size_t i = 0; i < staves.size(); ++i) {
      const bool joins = i < joined.size() && joined[i];
      const bool closes = i > 0 && i - 1 < joined.size() && joined[i - 1];
      (*staves[i])->joinWithNext = joins ? 1 : 0;
      (*staves[i])->groupRole = joins ? 1 : closes ? 2 : 0;
    }
  }
};

TEST(FamilyLookup, TheFirstSharedTableOfAJoinedGroupServesEveryStaff) {
  const struct {
    const char* what;
    std::vector<int32_t> kinds;
    std::vector<bool> joined;
    std::vector<int> servedBy;  // the staff whose own table serves, -1 none
  } cases[] = {
      {"notation joined above a tab", {0, 7}, {true}, {1, 1}},
      {"a third staff after the tab", {0, 7, 0}, {true, true}, {1, 1, 1}},
      {"the joined flag cleared", {0, 7}, {false}, {-1, 1}},
      {"two tabs: the first wins", {7, 7}, {true}, {0, 0}},
  };
  for (const auto& c : cases) {
    GroupFixture f(c.kinds, c.joined);
    for (size_t i = 0; i < c.kinds.size(); ++i) {
      FamilyRecord* expected = c.servedBy[i] < 0 ? nullptr : GetOwnFamily(f.staves[c.servedBy[i]]);
      EXPECT_EQ(GetPorteeFamilyHandlers(f.staves[i]), expected) << c.what << ", staff " << i;
    }
  }
}

// An unshared table serves only its own staff, but the walk starts at the
// group's first staff: a shared table there wins even over a staff's own.
TEST(FamilyLookup, AnUnsharedTableLosesToTheGroupsFirstSharedOne) {
  GroupFixture f({kPorteeTablature, kPorteeTablature, kPorteeNormal}, {true, true});
  GetOwnFamily(f.staves[1])->shared = 0;
  EXPECT_EQ(GetPorteeFamilyHandlers(f.staves[1]), GetOwnFamily(f.staves[0]));
  GetOwnFamily(f.staves[0])->shared = 0;
  EXPECT_EQ(GetPorteeFamilyHandlers(f.staves[1]), GetOwnFamily(f.staves[1]));
  EXPECT_EQ(GetPorteeFamilyHandlers(f.staves[2]), nullptr);
}

TEST(FamilyTables, ANewTablatureStaffGetsAFrettedTableWithItsDefaults) {
  LayoutFixture f;
  Portee tab = f.Staff(kPorteeTablature);
  const FamilyRecord* family = GetOwnFamily(tab);
  ASSERT_NE(family, nullptr);
  EXPECT_EQ(family->code, 0);
  EXPECT_EQ(family->shared, 1);
  EXPECT_EQ(family->tablatureFlags & kTablatureWithNotation, kTablatureWithNotation);
  const int16_t params[6] = {family->entry17[0], family->entry17[1], family->entry17[2],
                             family->entry18[0], family->entry18[1], family->entry18[2]};
  const int16_t defaults[6] = {5, 20, 0, 1, 200, 8};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(params[i], defaults[i]) << i;
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(family->flags[k], 1) << k;
  EXPECT_EQ(family->savedPitchSwitch, 1);
  // The text styles stay empty: one point between strings.
  EXPECT_FLOAT_EQ(family->spacingLayout, 1.0f);
  EXPECT_NE(family->handlers, nullptr);
  EXPECT_EQ(GetOwnFamily(f.Staff(kPorteeNormal)), nullptr);
}

TEST(FamilyTables, InstallingAFamilySetsTheKindSlotsByKind) {
  enum Slots { kNormal, kFretted, kHarmonica };
  const struct {
    int32_t kind;
    int32_t code;
    Slots slots;
  } cases[] = {
      {kPorteeTablature, 1001, kFretted},
      {kPorteeTablature, 2000, kHarmonica},
      {kPorteeNormal, 2000, kNormal},  // only a tablature staff takes the family's slots
      {kPorteeAudioTrack, 0, kNormal},
      {kPorteeVoice, 0, kNormal},
      {kPorteeTempo, 0, kNormal},
  };
  for (const auto& c : cases) {
    LayoutFixture f;
    Portee staff = f.Staff(c.kind);
    ASSERT_NE(EnsureFamilyHandlers(staff), nullptr);
    SetPorteeFamily(staff, c.code);
    const PorteeKindHandlers& h = (*staff)->handlers;
    if (c.slots == kFretted) {
      EXPECT_EQ(h.objetYProc, &GetFrettedObjetY);
      EXPECT_EQ(h.objetY2Proc, &GetFrettedObjetYLayout);
      EXPECT_EQ(h.objetBoxProc, &GetFrettedObjetBox);
    } else if (c.slots == kHarmonica) {
      EXPECT_EQ(h.objetYProc, &GetHarmonicaObjetY);
      EXPECT_EQ(h.objetY2Proc, &GetHarmonicaObjetYLayout);
      EXPECT_EQ(h.objetBoxProc, &GetHarmonicaObjetBox);
    } else {
      EXPECT_EQ(h.objetYProc, &GetObjetY) << c.kind;
      EXPECT_EQ(h.objetY2Proc, &GetObjetY2) << c.kind;
      EXPECT_EQ(h.objetBoxProc, &GetObjetBox) << c.kind;
    }
    // Every kind answers its slots without a crash.
    LayoutFixture::Add(staff, ModelFixture::Note(60, 40320), 0);
    uint8_t display = 0;
    PorteeObjet o = Objets(staff)[0];
    h.objetY2Proc(staff, 0, 0, &o, &display);
  }
}

TEST(FamilyTables, CodeThreeThousandIsNeverInstalled) {
  LayoutFixture f;
  Portee staff = f.Staff(kPorteeNormal);
  EnsureFamilyHandlers(staff);
  GetOwnFamily(staff)->handlers = nullptr;
  SetPorteeFamily(staff, 3000);
  EXPECT_EQ(GetOwnFamily(staff)->handlers, nullptr);
  SetPorteeFamily(f.Staff(kPorteeNormal), 0);  // no table: nothing
}

TEST(FamilyTables, TheAreaIncludesItsRightAndBottomEdges) {
  LayoutFixture f;
  Portee tab = f.Staff(kPorteeTablature);
  FamilyRecord* family = GetOwnFamily(tab);
  PorteeMetrics& m = (*tab)->metrics;
  m.topLayout = 0;
  m.frame[0] = 10;
  m.frame[1] = 200;
  family->areaOffsetLayout = 20;
  family->spacingLayout = 10;
  family->linesHeightLayout = 50;
  // left 10, right 200, top 15, bottom 80.
  const struct {
    int32_t x, y;
    bool in;
  } cases[] = {{10, 15, true}, {200, 80, true}, {201, 80, false}, {200, 81, false}, {9, 50, false}, {100, 14, false}};
  for (const auto& c : cases) EXPECT_EQ(IsInFamilyArea(tab, c.x, c.y), c.in) << c.x << "," << c.y;
  EXPECT_FALSE(IsInFamilyArea(f.Staff(kPorteeNormal), 100, 50));
}

TEST(FamilyTables, PlacingAPitchAsksTheFamilyForItsStringAndFret) {
  LayoutFixture f;
  Portee tab = f.Staff(kPorteeTablature);
  // The fretted set keeps no current string or fret: placing changes nothing.
  PlaceFamilyPitch(tab, 64);
  PlaceFamilyPitch(tab, -1);
  PlaceFamilyPitch(f.Staff(kPorteeNormal), 64);
  EXPECT_EQ(CallGroupFamilyObjetY2(f.Staff(kPorteeNormal), 0, nullptr, nullptr), 0);
  EXPECT_EQ(GetFamilyObjetYByIndex(tab, 5), 0);
}

}  // namespace family_handlers_test

/*
 * Checks where the name of a staff's sound is written as a label, a symbol of kind 100 attached to
 * a note. LabelFixture builds the staff with one sound record, a test sets its mode or name, and
 * PlaceObjetSymbols then adds, renames or deletes labels to suit. Labels and LabelledTicks read
 * the outcome back from the notes' effect records. Placing is not additive: a note that shouldn't
 * show a label loses the one it has, and that's why loading an old file must not run it.
 */
#include <cstring>
#include <string>
#include <vector>

#include "engine/layout/sound_labels.h"
#include "tests/engine_layout/layout_fixture.h"

namespace sound_labels_test {

constexpr int32_t kQuarter = 40320;
// 161280 ticks, so bar n, counted from 0, starts at n * kBar.
constexpr int32_t kBar = 4 * kQuarter;

// A framed staff with one sound record taking every note, and notes at the
// given ticks.
struct LabelFixture : LayoutFixture {
  Portee staff = nullptr;
  LabelFixture(int32_t mode, const std::vector<int32_t>& ticks) {
    Bars({{4, 4}, {4, 4}, {4, 4}, {4, 4}});
    staff = FramedStaff();
    for (int32_t t : ticks) Add(staff, Note(67, kQuarter), t);
    const int d = NewPorteeSoundRecord(staff);
    // EXPECT and not ASSERT, since a constructor can't use the returning form. Later tests rely on
    // this record being number 0.
    EXPECT_EQ(d, 0);
    PorteeSoundRecord& r = PorteeSoundRecords(staff)[d];
    std::strcpy(r.name, "Pizz.");
    r.labelMode = mode;
  }
  int ObjetAt(int32_t tick) { return GetObjetAtTime(staff, tick); }
  // The label texts of the object; empty strings for none.
  std::vector<std::string> Labels(int object) {
    std::vector<std::string> out;
    const ParamEffet* r = GetObjetParamEffet(staff, object);
    // Only symbols of kind 100 count as labels; others on the same note are passed over.
    for (int i = 0; i < CountParamEffetSymbolsOf(r); ++i)
      if (ObjetSymbolAt(r, i)->kind == 100) out.emplace_back(reinterpret_cast<const char*>(ObjetSymbolAt(r, i)->kindData));
    return out;
  }
  std::vector<int> LabelledTicks() {
    std::vector<int> out;
    // Gives ticks instead of object indexes. A label with an empty text is counted too, since its
    // list entry exists.
    for (int j = 0; j < (*staff)->objectCount; ++j)
      if (!Labels(j).empty()) out.push_back(GetObjetTime(staff, j));
    return out;
  }
};

// Six notes over four bars tell the modes apart: two share bar 0, two share bar 2, and bars 1 and
// 3 hold one each.
TEST(SoundLabels, ModesChooseTheLabelledNotes) {
  const std::vector<int32_t> ticks = {0, kQuarter, kBar, 2 * kBar, 2 * kBar + kQuarter, 3 * kBar};
  const struct {
    const char* what;
    int32_t mode;
    std::vector<int> labelled;
  } cases[] = {
      {"first note only", kLabelFirstNote, {0}},
      {"again after a system start, once per bar", kLabelEachSystem, {0, 2 * kBar}},
      {"every note", kLabelEveryNote, {0, kQuarter, kBar, 2 * kBar, 2 * kBar + kQuarter, 3 * kBar}},
      {"mode 0 never", 0, {}},
      {"mode 4 never", 4, {}},
  };
  for (const auto& c : cases) {
    LabelFixture f(c.mode, ticks);
    // The system starts at bar 2.
    MesureTable(GetPartitionBarTable(f.score))[2].startsSystem = 1;
    // With a label per system, tick 0 gets one and bar 1 doesn't. Bar 2 starts a system, so its
    // first note is labelled but the one a quarter later isn't, and bar 3 starts no system.
    EXPECT_TRUE(PlaceObjetSymbols(f.staff));
    EXPECT_EQ(f.LabelledTicks(), c.labelled) << c.what;
    // The pass marks objects while it works; a mark left on any of them, rests included, would
    // disturb the next pass.
    for (int j = 0; j < (*f.staff)->objectCount; ++j)
      EXPECT_EQ(Objets(f.staff)[j].flags2 & kLabelVisit, 0) << c.what << ": visit mark left on " << j;
  }
}

TEST(SoundLabels, NotesThatShouldShowNoLabelLoseTheirs) {
  // Modes 0 and 4 label nothing, and the first-note mode labels only tick 0, so the second note
  // and the rest must lose their labels in all three.
  for (int32_t mode : {0, 4, kLabelFirstNote}) {
    LabelFixture f(mode, {0, kQuarter});
    const int rest = LayoutFixture::Add(f.staff, ModelFixture::Note(kRestPitch, kQuarter), 2 * kQuarter);
    for (int j : {f.ObjetAt(kQuarter), rest}) {
      ASSERT_GE(AddObjetSymbol(f.staff, j, 100, 0, -16, 0x20), 0);
      // A symbol of another kind beside the label: it has to be the single one left on the rest.
      ASSERT_GE(AddObjetSymbol(f.staff, j, 60, 0, 0, 0), 0);
    }
    PlaceObjetSymbols(f.staff);
    EXPECT_TRUE(f.Labels(f.ObjetAt(kQuarter)).empty()) << mode;
    EXPECT_TRUE(f.Labels(rest).empty()) << mode;
    EXPECT_EQ(CountParamEffetSymbolsOf(GetObjetParamEffet(f.staff, rest)), 1) << "other symbols stay";
  }
}

// A sound record read from a file holds no label mode (no stored item
// carries it), so placing labels again after an old file would only delete
// them: the end of an old load keeps every label as it was read.
TEST(SoundLabels, TheEndOfAnOldLoadKeepsTheLabelsRead) {
  for (uint16_t version : {uint16_t{1536}, uint16_t{2127}, uint16_t{2128}}) {
    LabelFixture f(kLabelFirstNote, {0, kQuarter});
    PlaceObjetSymbols(f.staff);
    ASSERT_EQ(f.LabelledTicks(), std::vector<int>{0});
    // A second label with a text unlike the record's name, so that both deleting and renaming it
    // would be noticed.
    const int slot = AddObjetSymbol(f.staff, f.ObjetAt(kQuarter), 100, 0, -16, 0x20);
    ASSERT_GE(slot, 0);
    std::strcpy(reinterpret_cast<char*>(ObjetSymbolAt(GetObjetParamEffet(f.staff, f.ObjetAt(kQuarter)), slot)->kindData),
                "Arco");
    // The state of a record just read from a file. In mode 0, placing the labels would remove both
    // of them.
    PorteeSoundRecords(f.staff)[0].labelMode = 0;
    FinishNativeLoad(&f.document, version);
    EXPECT_EQ(f.Labels(0), std::vector<std::string>{"Pizz."}) << version;
    EXPECT_EQ(f.Labels(f.ObjetAt(kQuarter)), std::vector<std::string>{"Arco"}) << version;
  }
}

// A label already there is reused: the text changes to the record's name, while offsets that may
// have been moved by hand stay.
TEST(SoundLabels, AnExistingLabelKeepsItsOffsetsAndTakesTheName) {
  LabelFixture f(kLabelFirstNote, {0});
  const int slot = AddObjetSymbol(f.staff, 0, 100, 0, 0, 0x20);
  ObjetSymbol* s = ObjetSymbolAt(GetObjetParamEffet(f.staff, 0), slot);
  s->xOffset = 40;
  s->yOffset = -30;
  std::strcpy(reinterpret_cast<char*>(s->kindData), "old");
  PlaceObjetSymbols(f.staff);
  ASSERT_EQ(f.Labels(0), std::vector<std::string>{"Pizz."});
  // Looked up again after the placing instead of keeping the earlier pointer across it.
  s = ObjetSymbolAt(GetObjetParamEffet(f.staff, 0), slot);
  EXPECT_EQ(s->xOffset, 40);
  EXPECT_EQ(s->yOffset, -30);
}

TEST(SoundLabels, TheFirstNewLabelStandsAboveTheStaffFromHalfAHeadOn) {
  LabelFixture f(kLabelFirstNote, {0});
  PlaceObjetSymbols(f.staff);
  const ParamEffet* r = GetObjetParamEffet(f.staff, 0);
  ASSERT_EQ(CountParamEffetSymbolsOf(r), 1);
  const ObjetSymbol* s = ObjetSymbolAt(r, 0);
  // 13 in all: half a head of width 10, plus 8. The label's y offset counts upwards, so a place
  // above the note is positive.
  EXPECT_EQ(s->xOffset, 10 / 2 + 8);
  EXPECT_GT(s->yOffset, 0) << "the staff's top lies above the note";
  EXPECT_EQ(s->placement, 0x20);
  EXPECT_EQ(s->font, 0);
}

// The x offset gets 8 added before it's limited: -3 becomes 5, 119 just reaches 127, and 500 would
// be 508 and stops at 127. The y offset is only limited. The lower limit is -127, not -128.
TEST(SoundLabels, OffsetsAreLimitedAndLongNamesCut) {
  const struct {
    int16_t dx, dy;
    int8_t x, y;
  } cases[] = {{500, -500, 127, -127}, {-300, 300, -127, 127}, {-3, 4, 5, 4}, {119, -127, 127, -127}};
  for (const auto& c : cases) {
    LabelFixture f(kLabelFirstNote, {0});
    SetSoundLabel(f.staff, 0, "Arco", c.dx, c.dy);
    const ObjetSymbol* s = ObjetSymbolAt(GetObjetParamEffet(f.staff, 0), 0);
    EXPECT_EQ(s->xOffset, c.x) << c.dx;
    EXPECT_EQ(s->yOffset, c.y) << c.dy;
  }
  LabelFixture f(kLabelFirstNote, {0});
  const std::string longName(100000, 'n');
  SetSoundLabel(f.staff, 0, longName.c_str(), 0, 0);
  ASSERT_EQ(f.Labels(0).size(), 1u);
  // A text of 100000 characters is cut to 512.
  EXPECT_EQ(f.Labels(0)[0].size(), 512u);
  SymbolBox box{};
  PorteeObjet o = Objets(f.staff)[0];
  // Measuring is given the long name as well and must leave the stored text at 512.
  MeasureSoundLabel(f.staff, GetObjetParamEffet(f.staff, 0), longName.c_str(), 0, 136, &o, 0, &box);
  EXPECT_EQ(f.Labels(0)[0].size(), 512u);
  RemoveSoundLabels(f.staff, 0);
  EXPECT_TRUE(f.Labels(0).empty());
}

TEST(SoundLabels, ACrowdedStaffStillEnds) {
  LabelFixture f(kLabelEveryNote, {});
  // Each note lasts 2520 ticks, so the 64 of them fill exactly the first bar.
  for (int k = 0; k < 64; ++k) LayoutFixture::Add(f.staff, ModelFixture::Note(60 + k % 20, kQuarter / 16), k * kQuarter / 16);
  PorteeSoundRecords(f.staff)[0].name[0] = 0;  // nothing to measure
  EXPECT_TRUE(PlaceAllObjetSymbols(f.score));
  // The labels are empty but still present, one for each of the 64 notes.
  EXPECT_EQ(f.LabelledTicks().size(), 64u);
}

}  // namespace sound_labels_test

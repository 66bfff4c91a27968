// Document variants: selection and storage of the working set, staff
// entries and visibility, bar edits that reach every variant's bar table,
// identifiers and the clean-up after loading.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/model/score_model.h"
#include "toolbox/core/resources.h"
#include "tests/engine_model/model_fixture.h"

namespace document_variants_test {

// Adds variants to the model fixture's document. The base is not part of the table: it has index
// -1 and is set up by InitBaseVariant, while AddVariant appends a zeroed record and lets
// StoreVariant fill it from the working set as it stands at that moment.
struct VariantFixture : ModelFixture {
  // Appends a variant holding the working set, with the given ownership of
  // its layout; returns its index.
  int AddVariant(int32_t identifier, const char* name, bool ownsLayout = true) {
    DocumentVariant v{};
    v.identifier = identifier;
    std::snprintf(v.name, sizeof v.name, "%s", name);
    for (uint8_t& flag : v.owns) flag = 1;
    v.owns[kOwnsLayout] = ownsLayout;
    // PtrAndHand appends to an existing handle, so the first variant needs an empty one to start
    // from.
    if (!document.variants) document.variants = NewHandle(0);
    EXPECT_EQ(PtrAndHand(&v, document.variants, sizeof v), noErr);
    int index = CountVariants(&document) - 1;
    StoreVariant(&document, index);
    return index;
  }

  const MesureRecord* VariantBars(int i) { return MesureTable(GetVariant(&document, i)->barTable); }

  std::vector<std::string> Alerts() { return MessageCapture::Texts(); }
};

TEST(Variants, SelectingPastTheTableSelectsTheBase) {
  struct Case {
    int index, current;
  } cases[] = {{0, 0}, {1, 1}, {2, -1}, {7, -1}, {-1, -1}, {-5, -1}};
  for (const Case& c : cases) {
    VariantFixture f;
    f.Bars({{4, 4}});
    InitBaseVariant(&f.document);
    f.AddVariant(11, "Parts");
    f.AddVariant(12, "Score");
    SelectVariant(&f.document, c.index);
    EXPECT_EQ(f.document.currentVariant, c.current) << c.index;
  }
}

TEST(Variants, WithoutVariantsEveryVisibleStaffShowsInViewModeZero) {
  VariantFixture f;
  Portee shown = f.Staff();
  Portee hidden = f.Staff();
  (*hidden)->hiddenInVariant = 1;
  Portee notShown = f.Staff();
  (*notShown)->shown = 0;
  struct Case {
    int viewMode;
    uint8_t saving;
    bool shown, hidden, notShown;
  } cases[] = {{0, 0, true, true, false}, {0, 1, true, false, false}, {1, 0, true, false, false},
               {3, 0, true, false, false}};
  // A staff hidden in the variant shows in just one case, view mode 0 while not saving; either
  // another view mode or the saving switch makes the hidden flag count. A staff with shown at 0
  // stays out in all four cases.
  for (const Case& c : cases) {
    (*f.score)->viewMode = c.viewMode;
    gSavingDocument = c.saving;
    EXPECT_EQ(IsPorteeShownInVariant(&f.document, shown), c.shown) << c.viewMode << c.saving;
    EXPECT_EQ(IsPorteeShownInVariant(&f.document, hidden), c.hidden) << c.viewMode << c.saving;
    EXPECT_EQ(IsPorteeShownInVariant(&f.document, notShown), c.notShown) << c.viewMode << c.saving;
    EXPECT_EQ(IsPorteeVisible(f.score, 1), c.hidden) << "the variant decides visibility";
  }
  // The switch is global and outlives the fixture, so it is put back for the tests that follow.
  gSavingDocument = 0;
}

TEST(Variants, AVariantShowsOnlyTheStavesItHasEntriesFor) {
  VariantFixture f;
  f.Bars({{4, 4}});
  Portee a = f.Staff();
  Portee b = f.Staff();
  InitBaseVariant(&f.document);
  (*b)->hiddenInVariant = 1;
  // Entries are made from the hidden flags at the moment of storing. With b hidden now, this
  // variant gets one entry, while the base, set up before the flag was raised, has two.
  int parts = f.AddVariant(21, "Only the first");
  (*b)->hiddenInVariant = 0;
  EXPECT_EQ(CountVariantStaffEntries(GetVariant(&f.document, parts)), 1);
  EXPECT_EQ(CountVariantStaffEntries(GetVariant(&f.document, -1)), 2);

  // Selecting first stores the working set in the variant being left, here the base. The hidden
  // flag of b had to be cleared before this call, or the base would lose its entry for b.
  SelectVariant(&f.document, parts);
  EXPECT_EQ((*a)->hiddenInVariant, 0);
  EXPECT_EQ((*b)->hiddenInVariant, 1);
  (*f.score)->viewMode = 1;
  EXPECT_TRUE(IsPorteeShownInVariant(&f.document, a));
  EXPECT_FALSE(IsPorteeShownInVariant(&f.document, b));
  (*f.score)->viewMode = 0;
  EXPECT_TRUE(IsPorteeShownInVariant(&f.document, b)) << "view mode 0 shows every staff";

  SelectVariant(&f.document, -1);
  EXPECT_EQ((*b)->hiddenInVariant, 0) << "the base shows both";
}

TEST(Variants, NamesAndLyricSettingsComeBackWithTheVariantThatOwnsThem) {
  VariantFixture f;
  f.Bars({{4, 4}});
  Portee staff = f.Staff();
  SetPorteeName(staff, "Violino I");
  (*staff)->lyricSettings[0].slotMode = 3;
  InitBaseVariant(&f.document);
  int part = f.AddVariant(5, "Part");
  SelectVariant(&f.document, part);
  SetPorteeName(staff, "Vl. I solo");
  (*staff)->lyricSettings[0].slotMode = 1;
  // Leaving the part stores the solo name and slot mode 1 in it before the base's values are
  // loaded. Without that store, selecting the part again below would bring back Violino I.
  SelectVariant(&f.document, -1);
  char name[256];
  GetPorteeName(staff, name);
  EXPECT_STREQ(name, "Violino I");
  EXPECT_EQ((*staff)->lyricSettings[0].slotMode, 3);
  SelectVariant(&f.document, part);
  GetPorteeName(staff, name);
  EXPECT_STREQ(name, "Vl. I solo");
  EXPECT_EQ((*staff)->lyricSettings[0].slotMode, 1);
}

TEST(Variants, OnlyTheFirstStaffOfAJoinedGroupHasAnEntry) {
  VariantFixture f;
  f.Bars({{4, 4}});
  Portee upper = f.Staff();
  Portee lower = f.Staff();
  Portee solo = f.Staff();
  (*upper)->joinWithNext = 1;
  (*upper)->groupRole = 1;
  (*lower)->groupRole = 2;
  InitBaseVariant(&f.document);
  // Three staves make two entries, one for the joined pair and one for the solo staff. Looking up
  // the lower staff therefore finds the entry of the upper one.
  EXPECT_EQ(CountVariantStaffEntries(GetVariant(&f.document, -1)), 2);
  EXPECT_EQ(FindVariantStaffEntry(&f.document, -1, lower), FindVariantStaffEntry(&f.document, -1, upper));
  (*upper)->hiddenInVariant = 1;
  // Only the upper staff is hidden while the variant is stored, so the lower one can become hidden
  // on selection only through the shared entry.
  int v = f.AddVariant(30, "Solo");
  (*upper)->hiddenInVariant = 0;
  SelectVariant(&f.document, v);
  EXPECT_EQ((*upper)->hiddenInVariant, 1);
  EXPECT_EQ((*lower)->hiddenInVariant, 1) << "a group member follows its first staff";
  EXPECT_EQ((*solo)->hiddenInVariant, 0);
}

TEST(Variants, AVariantWithoutItsOwnLayoutTakesTheBasesBars) {
  struct Case {
    bool ownsLayout;
    int numerator;
  } cases[] = {{false, 4}, {true, 3}};
  for (const Case& c : cases) {
    VariantFixture f;
    f.Bars({{4, 4}, {4, 4}});
    InitBaseVariant(&f.document);
    int v = f.AddVariant(40, "Three", c.ownsLayout);
    // The variant's own bars and layout block differ from the base's.
    MesureRecord* own = MesureTable(GetVariant(&f.document, v)->barTable);
    own[0].timeSignature.numerator = own[1].timeSignature.numerator = 3;
    GetVariant(&f.document, v)->layout.factor = 0.25f;
    f.document.layoutBlocks[0].factor = 0.5f;  // the base's, stored as the variant is selected
    // Stores the base with factor 0.5 and then loads the variant. If it owns its layout, its 3/4
    // bars and 0.25 arrive in the working set; if not, the base's 4/4 bars and 0.5 stay in use and
    // the variant's differing copy is ignored.
    SelectVariant(&f.document, v);
    EXPECT_EQ(MesureTable((*f.score)->barTables[0])[0].timeSignature.numerator, c.numerator) << c.ownsLayout;
    EXPECT_EQ((*f.score)->barTableCount, 2);
    EXPECT_FLOAT_EQ(f.document.layoutBlocks[0].factor, c.ownsLayout ? 0.25f : 0.5f) << c.ownsLayout;
  }
}

TEST(Variants, BarWidthsSetInAVariantWithoutItsOwnLayoutAreKeptInTheBase) {
  VariantFixture f;
  f.Bars({{4, 4}, {4, 4}});
  InitBaseVariant(&f.document);
  int v = f.AddVariant(45, "Shared layout", false);
  SelectVariant(&f.document, v);
  MesureTable((*f.score)->barTables[0])[1].widthPerMille = 1500;
  MesureTable((*f.score)->barTables[0])[1].systemBreak = 1;
  // The width and the system break were changed in the working set. As this variant has no layout
  // of its own, leaving it writes them to the base, from which they are loaded again at once.
  SelectVariant(&f.document, -1);
  EXPECT_EQ(MesureTable(GetVariant(&f.document, -1)->barTable)[1].widthPerMille, 1500);
  EXPECT_EQ(MesureTable((*f.score)->barTables[0])[1].widthPerMille, 1500);
  EXPECT_EQ(MesureTable((*f.score)->barTables[0])[1].systemBreak, 1);
}

TEST(Variants, PartGroupsAndPageTextsFollowTheirOwner) {
  struct Case {
    bool owns;
    int groups;
    const char* title;
  } cases[] = {{true, 1, "Parts"}, {false, 2, "Full score"}};
  for (const Case& c : cases) {
    VariantFixture f;
    f.Bars({{4, 4}});
    for (int i = 0; i < 3; ++i) f.Staff();
    NewPartGroup(f.score, kPartGroupBracket, 1, 0, 2, 0, "All", nullptr);
    NewPartGroup(f.score, kPartGroupBrace, 1, 1, 2, 0, "Piano", nullptr);
    std::strcpy(f.document.pageTexts[0].text, "Full score");
    InitBaseVariant(&f.document);
    int v = f.AddVariant(46, "Parts");
    DocumentVariant* variant = GetVariant(&f.document, v);
    variant->owns[kOwnsPartGroups] = variant->owns[kOwnsPageTexts] = c.owns;
    // Cuts the variant's copy to its first group, so that one group in the score means the
    // variant's list is in use and two mean the base's.
    SetHandleSize(variant->partGroups, sizeof(PartGroupRecord));
    std::strcpy(variant->pageTexts[0].text, "Parts");
    SelectVariant(&f.document, v);
    EXPECT_EQ(PartGroupCount((*f.score)->partGroups), c.groups) << c.owns;
    EXPECT_STREQ(f.document.pageTexts[0].text, c.title) << c.owns;
    SelectVariant(&f.document, -1);
    EXPECT_EQ(PartGroupCount((*f.score)->partGroups), 2) << c.owns;
    EXPECT_STREQ(f.document.pageTexts[0].text, "Full score") << c.owns;
  }
}

TEST(Variants, PartGroupCopiesFollowDeletedAndMovedStaves) {
  VariantFixture f;
  f.Bars({{4, 4}});
  for (int i = 0; i < 5; ++i) f.Staff();
  NewPartGroup(f.score, kPartGroupBracket, 1, 2, 4, 0, "Strings", nullptr);
  InitBaseVariant(&f.document);
  int v = f.AddVariant(47, "Copy");
  struct Step {
    const char* edit;
    int first, last;
  } steps[] = {{"staff 0 deleted", 1, 3}, {"staff 0 moved past the group", 0, 2}};
  // The steps build on each other. Deleting staff 0 moves the group from 2-4 to 1-3. Moving the
  // new staff 0 to position 3 then shifts the group's staves down once more, to 0-2. The stored
  // copies must follow as well as the score's own list.
  for (const Step& step : steps) {
    if (step.first == 1)
      DeletePortee(f.score, 0);
    else
      MovePortee(f.score, (*f.score)->portees[0], 3);
    for (int i : {-1, v}) {
      const PartGroupRecord& g = PartGroupsOf(GetVariant(&f.document, i)->partGroups)[0];
      EXPECT_EQ(g.firstStaff, step.first) << step.edit << " in " << i;
      EXPECT_EQ(g.lastStaff, step.last) << step.edit << " in " << i;
    }
    const PartGroupRecord& own = PartGroupsOf((*f.score)->partGroups)[0];
    EXPECT_EQ(own.firstStaff, step.first) << step.edit;
  }
}

TEST(Variants, DeletingEveryStaffLeavesTheVariantsPartGroups) {
  VariantFixture f;
  f.Bars({{4, 4}});
  for (int i = 0; i < 3; ++i) f.Staff();
  NewPartGroup(f.score, kPartGroupBrace, 1, 1, 2, 0, "Piano", nullptr);
  InitBaseVariant(&f.document);
  int v = f.AddVariant(48, "Piano");
  // Deleting staves one at a time would shift the stored ranges, as in the test above. Deleting
  // them all at once leaves the group at 1-2 in the base and the variant, although no staff
  // remains.
  DeleteAllPortees(f.score);
  EXPECT_EQ((*f.score)->porteeCount, 0);
  EXPECT_EQ(CountVariants(&f.document), 1);
  for (int i : {-1, v}) {
    const PartGroupRecord& g = PartGroupsOf(GetVariant(&f.document, i)->partGroups)[0];
    EXPECT_EQ(g.firstStaff, 1) << i;
    EXPECT_EQ(g.lastStaff, 2) << i;
  }
}

TEST(Variants, SettingsNotOwnedByAVariantAreKeptInTheBase) {
  VariantFixture f;
  f.Bars({{4, 4}});
  InitBaseVariant(&f.document);
  int v = f.AddVariant(50, "Shared settings");
  GetVariant(&f.document, v)->owns[kOwnsImportSettings] = 0;
  SelectVariant(&f.document, v);
  (*f.score)->settings.W[3] = 1234;
  // The variant does not own its import settings, so the 1234 set while it was selected goes to
  // the base on leaving and remains in the score.
  SelectVariant(&f.document, -1);
  EXPECT_EQ(GetVariant(&f.document, -1)->importSettings.W[3], 1234);
  EXPECT_EQ((*f.score)->settings.W[3], 1234);
}

TEST(Variants, BarEditsReachEveryVariantsBarTable) {
  VariantFixture f;
  f.Bars({{4, 4}, {4, 4}, {4, 4}, {4, 4}});
  InitBaseVariant(&f.document);
  int a = f.AddVariant(60, "A");
  int b = f.AddVariant(61, "B");
  // Each table marks its own bar 3, so that a table that is not edited, or
  // edited as a copy of another, shows.
  SelectVariant(&f.document, b);
  MesureTable(GetVariant(&f.document, -1)->barTable)[3].widthPerMille = 900;
  MesureTable(GetVariant(&f.document, a)->barTable)[3].widthPerMille = 800;
  // Variant b is selected, so its bars are the score's own table and are marked there, not in a
  // stored copy.
  MesureTable((*f.score)->barTables[0])[3].widthPerMille = 700;

  ASSERT_TRUE(InsertMesuresInScore(f.score, 2, 2, false, nullptr));
  EXPECT_EQ((*f.score)->barsInUse, 6);
  struct Expected {
    int variant, width;
  } expected[] = {{-1, 900}, {a, 800}};
  StoreVariantBarTable(&f.document, b);
  for (const Expected& e : expected) {
    const DocumentVariant* v = GetVariant(&f.document, e.variant);
    ASSERT_EQ(v->barCount, 6) << e.variant;
    ASSERT_EQ(MesureTableCount(v->barTable), 6) << e.variant;
    EXPECT_EQ(MesureTable(v->barTable)[5].widthPerMille, e.width) << "bar 3 moved to 5 in " << e.variant;
  }
  EXPECT_EQ(MesureTable((*f.score)->barTables[0])[5].widthPerMille, 700);

  // Bar 4 becomes 3/4 and bar 0 is then deleted, so the new signature is looked for at bar 3 and
  // the width mark, last seen at 5, at bar 4.
  ASSERT_TRUE(SetSimpleTimeSignature(f.score, 4, 3, 4));
  DeleteMesures(f.score, 0, 1);
  EXPECT_EQ((*f.score)->barsInUse, 5);
  for (int i : {-1, a}) {
    const DocumentVariant* v = GetVariant(&f.document, i);
    ASSERT_EQ(v->barCount, 5) << i;
    EXPECT_EQ(MesureTable(v->barTable)[3].timeSignature.numerator, 3) << i;
    EXPECT_EQ(MesureTable(v->barTable)[4].widthPerMille, i < 0 ? 900 : 800) << i;
  }
  EXPECT_EQ(MesureTable((*f.score)->barTables[0])[3].timeSignature.numerator, 3);
  // The edits must not have raised an alert about differing bar counts on the way, even if the
  // final tables agree.
  for (const std::string& text : f.Alerts()) EXPECT_EQ(text.find("CheckNbMesures"), std::string::npos) << text;
}

TEST(Variants, TheCheckNamesAVariantWhoseBarsDiffer) {
  VariantFixture f;
  f.Bars({{4, 4}, {4, 4}});
  InitBaseVariant(&f.document);
  int v = f.AddVariant(70, "Short");
  DocumentVariant* variant = GetVariant(&f.document, v);
  // Both the stored count and the table itself are cut to one bar against the score's two, and
  // both messages are expected. Other alerts may stand beside them, so the list is searched, not
  // compared.
  variant->barCount = 1;
  SetHandleSize(variant->barTable, sizeof(MesureRecord));
  int16_t saved = gCheckNbMesuresCounter;
  gCheckNbMesuresCounter = 1;
  CheckNbMesures(f.score);
  gCheckNbMesuresCounter = saved;
  std::vector<std::string> alerts = f.Alerts();
  EXPECT_NE(std::find(alerts.begin(), alerts.end(), "CheckNbMesures : incoherence 3"), alerts.end());
  EXPECT_NE(std::find(alerts.begin(), alerts.end(), "CheckNbMesures : incoherence 4"), alerts.end());
}

TEST(Variants, IdentifiersAndNames) {
  VariantFixture f;
  f.Bars({{4, 4}});
  InitBaseVariant(&f.document);
  int32_t base = GetVariant(&f.document, -1)->identifier;
  EXPECT_GT(base, 0);
  f.AddVariant(base, "Same as base");
  f.AddVariant(90, "Ninety");
  f.AddVariant(90, "Ninety again");
  f.AddVariant(0, "None");
  // The first holder of an identifier keeps it, and the base comes before the variants. With 90
  // the largest in use, the copy of the base's identifier becomes 91, the second 90 becomes 92 and
  // the 0, which counts as none, 93. The largest one is returned.
  int32_t largest = DedupVariantIds(&f.document);
  const int32_t ids[] = {91, 90, 92, 93};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(GetVariant(&f.document, i)->identifier, ids[i]) << i;
  EXPECT_EQ(largest, 93);

  struct Case {
    int32_t identifier;
    int index;
    const char* name;
  } cases[] = {{-1, -1, nullptr}, {base, -1, "???"}, {90, 1, "Ninety"}, {92, 2, "Ninety again"},
               {4242, -2, "???"}, {0, -2, nullptr}};
  for (const Case& c : cases) {
    EXPECT_EQ(FindVariantById(&f.document, c.identifier), c.index) << c.identifier;
    char name[255];
    GetVariantName(&f.document, c.identifier, name);
    if (c.name) {
      EXPECT_STREQ(name, c.name) << c.identifier;
    }
  }
}

#ifdef KORVALIN_ENGINE_RESOURCES
TEST(Variants, ReservedIdentifiersAreNamedFromTheEngineStrings) {
  int16_t file = OpenResFile(KORVALIN_ENGINE_RESOURCES);
  ASSERT_GE(file, 0) << KORVALIN_ENGINE_RESOURCES;
  UseResFile(file);
  VariantFixture f;
  const char* names[] = {"Full score", "Variant", "All variants", "New variant"};
  // Reserved identifiers run downwards from 0 while menu items count upwards from 1, so identifier
  // -2 is item 3 and both give "All variants".
  for (int32_t id = 0; id >= -3; --id) {
    char name[255];
    GetVariantName(&f.document, id, name);
    EXPECT_STREQ(name, names[-id]) << id;
    EXPECT_STREQ(GetVariantMenuText(1 - id), names[-id]);
  }
  EXPECT_STREQ(GetVariantMenuText(5), "") << "past the list";
  CloseResFile(file);
}
#endif

TEST(Variants, EntriesOfStavesTheScoreNoLongerHasAreRemovedAfterLoading) {
  VariantFixture f;
  f.Bars({{4, 4}});
  Portee kept = f.Staff();
  f.Staff();
  InitBaseVariant(&f.document);
  int v = f.AddVariant(100, "Both");
  int32_t keptId = (*kept)->identifier;
  DeletePortee(f.score, 1);
  // Deleting a staff leaves its entry behind in the variant, and the clean-up matches entries to
  // staves by identifier to remove it. That is why the identifier of the kept staff was noted
  // beforehand.
  ASSERT_EQ(CountVariantStaffEntries(GetVariant(&f.document, v)), 2);
  FixupVariantsAfterLoad(&f.document);
  const DocumentVariant* variant = GetVariant(&f.document, v);
  ASSERT_EQ(CountVariantStaffEntries(variant), 1);
  EXPECT_EQ(reinterpret_cast<const VariantStaffEntry*>(*variant->staffEntries)[0].identifier, keptId);
  EXPECT_EQ(CountVariantStaffEntries(GetVariant(&f.document, -1)), 2) << "the base is not checked";

  DeletePortee(f.score, 0);
  FixupVariantsAfterLoad(&f.document);
  EXPECT_EQ(CountVariantStaffEntries(GetVariant(&f.document, v)), 0) << "a score without staves";
}

TEST(Variants, AnEmptyStaffLeavesEveryVariantWhenItIsDeleted) {
  VariantFixture f;
  f.Bars({{4, 4}});
  Portee notes = f.Staff();
  PorteeObjet note = ModelFixture::Note(60, kTicksPerQuarter);
  InsertObjetAtTime(notes, &note, 0);
  f.Staff();
  InitBaseVariant(&f.document);
  int v = f.AddVariant(110, "Both");
  // The note keeps the first staff; the second is empty and goes. Here its entries leave the base
  // and the variant at once, without the clean-up after loading.
  DeleteEmptyPortees(f.score);
  EXPECT_EQ((*f.score)->porteeCount, 1);
  EXPECT_EQ(CountVariantStaffEntries(GetVariant(&f.document, v)), 1);
  EXPECT_EQ(CountVariantStaffEntries(GetVariant(&f.document, -1)), 1);
}

TEST(Variants, TheBaseGetsAnIdentifierAndOwnsEverything) {
  VariantFixture f;
  f.Bars({{4, 4}});
  f.Staff();
  int32_t before = f.document.largestId;
  InitBaseVariant(&f.document);
  const DocumentVariant* base = GetVariant(&f.document, -1);
  EXPECT_EQ(base->identifier, before + 1);
  for (uint8_t flag : base->owns) EXPECT_EQ(flag, 1);
  EXPECT_EQ(base->barCount, 1);
  EXPECT_EQ(gSavingDocument, 0) << "the switch is restored";
  int v = f.AddVariant(120, "Second");
  SelectVariant(&f.document, v);
  // A second set-up while another variant is selected must not disturb the selection, nor give the
  // base a new identifier when it already has one.
  InitBaseVariant(&f.document);
  EXPECT_EQ(f.document.currentVariant, v) << "the variant that was current is selected again";
  EXPECT_EQ(GetVariant(&f.document, -1)->identifier, before + 1) << "kept";
}

}  // namespace document_variants_test

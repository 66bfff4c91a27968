// The document's part table: new records, deletion renumbering the parts
// and the staves that follow, unused parts dropped, names taken from the
// first system and abbreviations from a later one, labels and the listing,
// and the instrument choices the user stored.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "recognition/partgroups/part_group_lists.h"
#include "recognition/parts/part_table.h"
#include "tests/recognition/staff_page.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/log.h"

namespace part_table_test {

std::vector<std::string> gErrors;
std::vector<std::string> gLogLines;

std::string Text(Handle h) {
  std::string s;
  for (long i = 0; h && i < GetHandleSize(h) / 2; ++i) s.push_back(static_cast<char>(reinterpret_cast<char16_t*>(*h)[i]));
  return s;
}

class PartTable : public StaffPage {
 protected:
  void SetUp() override {
    StaffPage::SetUp();
    previousServices_ = gCaptureFolders;
    DiagnosticHooks::OnError() = [](const char*, long, const char* text) { gErrors.push_back(text); };
    DiagnosticHooks::OnTrace() = [](int, const char* text) { gLogLines.push_back(text); };
    gLogSettings.verbosity = 2;
    gErrors.clear();
    gLogLines.clear();
  }
  void TearDown() override {
    gCaptureFolders = previousServices_;
    StaffPage::TearDown();
  }
  void AddParts(int count) {
    for (int i = 0; i < count; ++i) ASSERT_EQ(AddPartRecord(document_), i);
  }
  RecPart* part(long index) { return PartAt(document_->parts, index); }
  RecStaff* staff(long page, long index) { return StaffAt(page_(page)->staves, index); }
  void Name(long page, long index, const std::u16string& text) {
    staff(page, index)->staffName.nameText = TextHandle(text);
  }

  DiagnosticHooks diagnostics_;
  CaptureFolders previousServices_;
};

TEST_F(PartTable, NewPartsAreNumberedLinkedToNoneAndWithoutAmbitus) {
  AddParts(2);
  ASSERT_TRUE(EnsurePartCount(document_, 3));
  ASSERT_EQ(CountPartRecords(document_->parts), 4);
  for (long i = 0; i < 4; ++i) {
    EXPECT_EQ(part(i)->partIndex, i);
    EXPECT_EQ(part(i)->linkedPart, -1);
    EXPECT_EQ(part(i)->ambitus[0], -9999);
    EXPECT_EQ(part(i)->ambitus[1], 9999);
    EXPECT_NE(part(i)->bars, nullptr);
    EXPECT_EQ(part(i)->instruments, nullptr);
  }
}

TEST_F(PartTable, DeletingAPartRenumbersTheLaterPartsAndTheirStaves) {
  AddParts(4);
  part(3)->name.nameText = TextHandle(u"Tuba");
  // What the deleted part owns goes with it (the leak check sees the rest).
  part(2)->name.nameText = TextHandle(u"Horn");
  part(2)->abbreviation.nameText = TextHandle(u"Hn.");
  ASSERT_TRUE(AddInstrumentEntry(part(2), 3, 300, 0, 0));
  InstrumentEntryAt(part(2)->instruments, 0)->extra = TextHandle(u"data");
  ASSERT_TRUE(AddInstrumentEntry(part(3), 4, 400, 0, 0));
  AddPage(4);
  // Staves of parts 0, 2 (still used), 3 forced where it is, 3 forced into 0.
  const int16_t parts[] = {0, 2, 3, 3};
  const int16_t forced[] = {-1, -1, 3, 0};
  for (int s = 0; s < 4; ++s) {
    staff(0, s)->partIndex = parts[s];
    staff(0, s)->forcedPart = forced[s];
  }
  DeletePart(document_, 2);
  ASSERT_EQ(CountPartRecords(document_->parts), 3);
  EXPECT_EQ(part(2)->partIndex, 2);
  EXPECT_EQ(Text(part(2)->name.nameText), "Tuba");
  EXPECT_EQ(InstrumentEntryAt(part(2)->instruments, 0)->partIndex, 2);
  EXPECT_EQ(InstrumentEntryAt(part(2)->instruments, 0)->instrument, 400);
  const int16_t expectedParts[] = {0, 2, 2, 2};
  const int16_t expectedForced[] = {-1, -1, 2, 0};
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(staff(0, s)->partIndex, expectedParts[s]) << s;
    EXPECT_EQ(staff(0, s)->forcedPart, expectedForced[s]) << s;
  }
  // The staff still on the deleted part is reported, and the part goes all
  // the same.
  ASSERT_EQ(gErrors.size(), 1u);
  EXPECT_EQ(gErrors[0], "Deleting used part 2");
}

// Handles stay reachable from the memory manager, so the budget's running
// total is what shows a block that was never given back.
TEST_F(PartTable, DeletedAndFreedPartsGiveBackEverythingTheyOwn) {
  ArmAllocationBudget(int64_t(1) << 40, nullptr, nullptr);
  const int64_t before = AllocationBudget.total;
  AddParts(3);
  for (long i = 0; i < 3; ++i) {
    part(i)->name.nameText = TextHandle(u"Name");
    part(i)->abbreviation.nameText = TextHandle(u"Nm.");
    ASSERT_TRUE(AddInstrumentEntry(part(i), 1, 100, 0, 0));
    InstrumentEntryAt(part(i)->instruments, 0)->extra = TextHandle(u"data");
    RecBar bar;
    std::memset(&bar, 0, sizeof bar);
    RecSymbol note;
    std::memset(&note, 0, sizeof note);
    note.kind = kSymbolNote;
    note.lyrics = NewHandleBudget(8);
    ASSERT_TRUE(AppendRecord(&bar.symbols, &note, sizeof note));
    ASSERT_TRUE(AppendRecord(&part(i)->bars, &bar, sizeof bar));
  }
  InstrumentEntry stored{};
  stored.extra = TextHandle(u"stored");
  ASSERT_TRUE(StorePartInstrument(document_, stored));
  ASSERT_TRUE(StorePartInstrument(document_, stored));
  DisposeHandleBudget(stored.extra);
  ApplyStoredInstruments(document_);
  DeletePart(document_, 1);
  FreePartList(document_->parts);
  document_->parts = nullptr;
  FreeInstrumentList(document_->storedInstruments);
  document_->storedInstruments = nullptr;
  const int64_t after = AllocationBudget.total;
  DisarmAllocationBudget();
  EXPECT_EQ(after, before);
}

TEST_F(PartTable, DeletingOutsideTheTableChangesNothing) {
  AddParts(2);
  DeletePart(document_, -1);
  DeletePart(document_, 2);
  EXPECT_EQ(CountPartRecords(document_->parts), 2);
}

TEST_F(PartTable, UnusedPartsAreDeletedAndTheRestKeepTheirOrder) {
  AddParts(5);
  const char16_t* names[] = {u"A", u"B", u"C", u"D", u"E"};
  const uint8_t used[] = {0, 1, 0, 1, 1};
  for (int i = 0; i < 5; ++i) {
    part(i)->name.nameText = TextHandle(names[i]);
    part(i)->used = used[i];
    ASSERT_TRUE(AddInstrumentEntry(part(i), 1, 0, 0, 0));
  }
  DeleteUnusedParts(document_);
  ASSERT_EQ(CountPartRecords(document_->parts), 3);
  const char* expected[] = {"B", "D", "E"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Text(part(i)->name.nameText), expected[i]);
    EXPECT_EQ(part(i)->partIndex, i);
    EXPECT_EQ(InstrumentEntryAt(part(i)->instruments, 0)->partIndex, i);
  }
}

struct NameCase {
  const char* title;
  int16_t staffCount;
  // Per page, per staff: part, number in the part, name ("" none).
  struct Staff {
    int16_t part, staffInPart;
    std::u16string name;
  };
  std::vector<std::vector<Staff>> pages;
  int32_t scoreFirstPage;
  std::string name, abbreviation;
};

class PartNames : public PartTable, public testing::WithParamInterface<NameCase> {};

TEST_P(PartNames, FirstSystemNamesAndALaterSystemAbbreviates) {
  const NameCase& c = GetParam();
  AddParts(1);
  part(0)->staffCount = c.staffCount;
  for (size_t p = 0; p < c.pages.size(); ++p) {
    AddPage(int(c.pages[p].size()));
    for (size_t s = 0; s < c.pages[p].size(); ++s) {
      staff(long(p), long(s))->partIndex = c.pages[p][s].part;
      staff(long(p), long(s))->staffInPart = c.pages[p][s].staffInPart;
      if (!c.pages[p][s].name.empty()) Name(long(p), long(s), c.pages[p][s].name);
    }
  }
  document_->scoreFirstPage = c.scoreFirstPage;
  CollectPartNames(document_);
  EXPECT_EQ(Text(part(0)->name.nameText), c.name);
  EXPECT_EQ(Text(part(0)->abbreviation.nameText), c.abbreviation);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PartNames,
    testing::Values(
        NameCase{"OneStaffNamedThenAbbreviated",
                 1,
                 {{{0, 0, u"Flute"}, {1, 0, u"Oboe"}}, {{0, 0, u"Fl."}}, {{0, 0, u"Fl"}}},
                 0,
                 "Flute",
                 "Fl."},
        NameCase{"UnnamedStavesAreSkipped", 1, {{{0, 0, u""}}, {{0, 0, u"Violin"}}, {{0, 0, u"Vl."}}}, 0, "Violin", "Vl."},
        NameCase{"PagesBeforeTheScoreAreNotRead", 1, {{{0, 0, u"Title"}}, {{0, 0, u"Horn"}}}, 1, "Horn", ""},
        NameCase{"StavesOfAGrandStaffJoinedByLines",
                 2,
                 {{{0, 0, u"Soprano"}, {0, 1, u"Alto"}}, {{0, 0, u"S."}, {0, 1, u"A."}}},
                 0,
                 "Soprano\rAlto",
                 "S."},
        NameCase{"ALowerStaffAloneStartsTheAbbreviation",
                 2,
                 {{{0, 0, u"Piano"}, {0, 1, u""}}, {{0, 0, u""}, {0, 1, u"Pno."}}},
                 0,
                 "Piano",
                 "Pno."}),
    [](const testing::TestParamInfo<NameCase>& info) { return info.param.title; });

TEST_F(PartTable, LabelsJoinGroupNamesAndThePartNameWithoutControls) {
  AddParts(3);
  part(0)->name.nameText = TextHandle(u"Violin\r1");
  part(2)->name.nameText = TextHandle(std::u16string(400, u'x'));
  RecPartGroup group{};
  group.kind = PART_GROUP_BRACKET;
  group.firstStaff = 0;
  group.lastStaff = 1;
  group.name.nameText = TextHandle(u"Strings");
  AddPartGroupUnique(&document_->partGroups, &group);
  DisposeHandleBudget(group.name.nameText);

  EXPECT_EQ(GetPartLabel(document_, 0), "Strings/Violin 1");
  EXPECT_EQ(GetPartLabel(document_, 1), "Strings");
  EXPECT_EQ(GetPartLabel(document_, 2), std::string(254, 'x'));
  EXPECT_EQ(GetPartLabel(document_, 7), "");
  EXPECT_EQ(Text(FindGroupNameOfPart(document_, 1)), "Strings");
  EXPECT_EQ(FindGroupNameOfPart(document_, 2), nullptr);

  ListParts(document_);
  const std::vector<std::string> expected = {"PARTS IN DOCUMENT\r", "There is 3 parts in document\r",
                                             "#0 [Strings/Violin 1]\r", "#1 [Strings]\r",
                                             "#2 [" + std::string(254, 'x') + "]\r"};
  EXPECT_EQ(gLogLines, expected);
}

TEST_F(PartTable, StoredChoicesReplaceThePartsFirstEntries) {
  AddParts(3);
  ASSERT_TRUE(AddInstrumentEntry(part(0), 1, 2400, 10, 0));
  ASSERT_TRUE(AddInstrumentEntry(part(0), 1, 100, 20, 0));
  EXPECT_EQ(InstrumentEntryAt(part(0)->instruments, 0)->fretted, -1);
  EXPECT_EQ(InstrumentEntryAt(part(0)->instruments, 0)->volume, 64);
  EXPECT_EQ(InstrumentEntryAt(part(0)->instruments, 1)->fretted, 0);
  ASSERT_TRUE(AddInstrumentEntry(part(1), 2, 700, 0, 0));
  // A code the entry's 16 bits cannot hold plays as no instrument.
  ASSERT_TRUE(AddInstrumentEntry(part(1), 2, 40000, 0, 0));
  EXPECT_EQ(InstrumentEntryAt(part(1)->instruments, 1)->instrument, 0);

  InstrumentEntry choice{};
  choice.partIndex = 0;
  choice.instrument = 4000;
  choice.volume = 100;
  choice.extra = TextHandle(u"own data");
  ASSERT_TRUE(StorePartInstrument(document_, choice));
  choice.instrument = 4100;  // the same part again replaces its choice
  ASSERT_TRUE(StorePartInstrument(document_, choice));
  DisposeHandleBudget(choice.extra);
  choice.extra = nullptr;
  choice.partIndex = 2;  // a part without entry
  choice.instrument = 300;
  ASSERT_TRUE(StorePartInstrument(document_, choice));
  choice.partIndex = 9;  // no such part
  ASSERT_TRUE(StorePartInstrument(document_, choice));
  ASSERT_EQ(CountInstrumentEntries(document_->storedInstruments), 3);

  ApplyStoredInstruments(document_);
  ASSERT_EQ(CountInstrumentEntries(part(0)->instruments), 2);
  EXPECT_EQ(InstrumentEntryAt(part(0)->instruments, 0)->instrument, 4100);
  EXPECT_EQ(InstrumentEntryAt(part(0)->instruments, 0)->volume, 100);
  EXPECT_EQ(Text(InstrumentEntryAt(part(0)->instruments, 0)->extra), "own data");
  EXPECT_EQ(InstrumentEntryAt(part(0)->instruments, 1)->instrument, 100);
  EXPECT_EQ(InstrumentEntryAt(part(1)->instruments, 0)->instrument, 700);
  ASSERT_EQ(CountInstrumentEntries(part(2)->instruments), 1);
  EXPECT_EQ(InstrumentEntryAt(part(2)->instruments, 0)->instrument, 300);
  // A second application leaves one copy of the stored data per entry.
  ApplyStoredInstruments(document_);
  EXPECT_EQ(Text(InstrumentEntryAt(part(0)->instruments, 0)->extra), "own data");
}

}  // namespace part_table_test

// Style links and the bar ranges of accompaniment styles and of the chord
// grid: adding, copying and deleting ranges, and what a dropped style does
// to them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/model/score_model.h"
#include "tests/engine_model/model_fixture.h"

namespace style_ranges_test {

// Builds small range lists in a fresh score, runs one list operation, and compares the whole list
// with a literal one. RangesFixture holds the score's style range list: Add fills it through the
// engine's own calls and Ranges reads it back as plain Range values, which the equality and print
// operators here let the test macros compare and show. The later tests add style links, whose
// numbers the ranges and the staves refer to, so they check that dropping or moving one side
// renumbers the other.
struct Range {
  int first, last, style;
  bool operator==(const Range& o) const { return first == o.first && last == o.last && style == o.style; }
};
std::ostream& operator<<(std::ostream& out, const Range& r) {
  return out << r.first << ".." << r.last << " style " << r.style;
}

// The list belongs to the score that the base fixture holds, so the pointer must not outlive the
// fixture, and nothing here frees it.
struct RangesFixture : ModelFixture {
  UseList* list = nullptr;
  RangesFixture() { list = (*score)->styleRanges; }
  // Source index -1 means no entry is copied. A failed ASSERT leaves only this helper, not the
  // test that called it, so the test goes on with a shorter list.
  void Add(std::vector<Range> ranges) {
    for (const Range& r : ranges) ASSERT_GE(AddRangeCopy(list, -1, 0, r.first, r.last, r.style), 0);
  }
  std::vector<Range> Ranges() const {
    std::vector<Range> out;
    // A list without a handle reads as no entries. The block is looked up anew on each call,
    // because adding or deleting a range may move it.
    const UseEntry* e = list->entries ? reinterpret_cast<const UseEntry*>(*list->entries) : nullptr;
    for (int i = 0; i < list->entryCount; ++i) out.push_back({e[i].firstBar, e[i].lastBar, e[i].index});
    return out;
  }
};

TEST(StyleRanges, ANewScoreHasBothListsWithTheirDisplayDefaults) {
  ModelFixture f;
  const UseList* styles = (*f.score)->styleRanges;
  const UseList* grid = (*f.score)->gridStyle;
  ASSERT_NE(styles, nullptr);
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(styles->kind, 0);
  EXPECT_EQ(grid->kind, 1);
  // Compares values[1] to values[8]; values[0] is left out.
  auto values = [](const UseList* l) { return std::vector<int>(l->values + 1, l->values + 9); };
  EXPECT_EQ(values(styles), (std::vector<int>{42, 14, 0, 246, 248, 254, 240, 2}));
  EXPECT_EQ(values(grid), (std::vector<int>{14, 14, 0, 37, 248, 254, 231, 36}));
  EXPECT_EQ(styles->entryCount, 0);
}

TEST(StyleRanges, ACopyTakesEveryFieldOfItsSourceThenTheGivenOnes) {
  RangesFixture f;
  int first = AddRange(f.list);
  ASSERT_EQ(first, 0);
  // This reference points into the list's block and is valid only until the next range is added,
  // so the later checks fetch their entries through the handle again.
  UseEntry& source = reinterpret_cast<UseEntry*>(*f.list->entries)[0];
  source.unstored[3] = 7;
  source.startOffset = 5;
  source.value7 = 9;
  // The arguments after the list are the source index, the owner, the first and last bar, and the
  // style. Entry 0 gives the rest, such as startOffset 5.
  int copy = AddRangeCopy(f.list, 0, 2, 10, 20, 3);
  ASSERT_EQ(copy, 1);
  const UseEntry& e = reinterpret_cast<const UseEntry*>(*f.list->entries)[1];
  EXPECT_EQ(e.unstored[3], 7);
  EXPECT_EQ(e.startOffset, 5);
  EXPECT_EQ(e.value7, 9);
  EXPECT_EQ(e.owner, 2);
  EXPECT_EQ(f.Ranges()[1], (Range{10, 20, 3}));
  // With source -1 the new entry starts from zero, even though entry 0 has a startOffset of 5.
  int fresh = AddRangeCopy(f.list, -1, 0, 1, 2, 0);
  EXPECT_EQ(reinterpret_cast<const UseEntry*>(*f.list->entries)[fresh].startOffset, 0);
}

TEST(StyleRanges, DeletingMovesTheSelectionWithTheRanges) {
  const struct {
    // With three ranges and range 1 deleted, selection 2 slides down to 1, selection 1 was the
    // deleted range and becomes -1, and selection 0 lies before it and stays.
    int selected, deleted, expected;
  } cases[] = {{2, 1, 1}, {1, 1, -1}, {0, 1, 0}, {-1, 0, -1}};
  for (const auto& c : cases) {
    RangesFixture f;
    f.Add({{0, 1, 0}, {2, 3, 1}, {4, 5, 2}});
    f.list->selectedRange = static_cast<int16_t>(c.selected);
    DeleteRange(f.list, c.deleted);
    EXPECT_EQ(f.list->selectedRange, c.expected) << c.selected << " " << c.deleted;
    EXPECT_EQ(f.list->entryCount, 2);
    // The block shrinks with the count, so its size always tells the number of entries.
    EXPECT_EQ(GetHandleSize(f.list->entries), static_cast<Size>(2 * sizeof(UseEntry)));
  }
}

TEST(StyleRanges, ABadIndexIsReportedAndChangesNothing) {
  // With three ranges, 3 is the first index past the end.
  for (int bad : {-1, 3, 32767}) {
    RangesFixture f;
    f.Add({{0, 1, 0}, {2, 3, 1}, {4, 5, 2}});
    f.list->selectedRange = 1;
    // The captured texts are shared, so they are emptied here to make sure the one message below
    // comes from this call.
    MessageCapture::Texts().clear();
    DeleteRange(f.list, bad);
    EXPECT_EQ(MessageCapture::Texts(), std::vector<std::string>{"DeleteRange: bad index " + std::to_string(bad)});
    EXPECT_EQ(f.Ranges(), (std::vector<Range>{{0, 1, 0}, {2, 3, 1}, {4, 5, 2}}));
    EXPECT_EQ(f.list->selectedRange, 1);
  }
}

TEST(StyleRanges, EmptyRangesGoAndTheLargestEndIsKept) {
  RangesFixture f;
  // 5..4 and 8..2 end before they start and are empty, while 3..3 is one bar long and stays.
  f.Add({{5, 4, 0}, {0, 9, 1}, {3, 3, 2}, {8, 2, 3}, {7, 12, 4}});
  f.list->selectedRange = 4;
  DeleteEmptyRanges(f.list);
  EXPECT_EQ(f.Ranges(), (std::vector<Range>{{0, 9, 1}, {3, 3, 2}, {7, 12, 4}}));
  // values[3] takes the largest last bar among the ranges kept: of 9, 3 and 12, that is 12.
  EXPECT_EQ(f.list->values[3], 12);
  // Two of the ranges before the selected one went, so selection 4 becomes 2 and still names
  // 7..12.
  EXPECT_EQ(f.list->selectedRange, 2);
  EXPECT_TRUE(MessageCapture::Texts().empty());
  RangesFixture none;
  // A stale value in an empty list must be overwritten with 0, not left standing.
  none.list->values[3] = 40;
  DeleteEmptyRanges(none.list);
  EXPECT_EQ(none.list->values[3], 0);
}

// Old files: the ranges of a score of n played bars, with a second zone of
// bars from 8001 on that stays.
TEST(StyleRanges, OldRangesAreCutToThePlayedBars) {
  struct Case {
    const char* what;
    // The played bars are 0 to n - 1, so with n = 10 the last is 9. Bars 10 to 8000 belong to
    // neither zone, and a range lying only there disappears.
    int n;
    std::vector<Range> ranges;
    std::vector<Range> expected;
  } cases[] = {
      {"ranges inside the bars stay", 10, {{0, 9, 0}, {3, 3, 1}}, {{0, 9, 0}, {3, 3, 1}}},
      {"a range past the bars goes", 10, {{10, 12, 0}, {12, 8000, 1}, {2, 4, 2}}, {{2, 4, 2}}},
      {"an end past the bars comes back to the last bar", 10, {{4, 20, 0}, {0, 7999, 1}, {9, 8000, 2}},
       {{4, 9, 0}, {0, 9, 1}, {9, 9, 2}}},
      {"a range into the second zone starts there", 10, {{15, 8005, 0}, {10, 8001, 1}}, {{8001, 8005, 0}, {8001, 8001, 1}}},
      {"a range across both zones splits", 10, {{2, 8003, 0}, {5, 6, 1}}, {{2, 9, 0}, {5, 6, 1}, {8001, 8003, 0}}},
      {"the second zone stays", 10, {{8002, 8010, 0}}, {{8002, 8010, 0}}},
      {"a range already empty goes", 10, {{6, 5, 0}}, {}},
  };
  for (const Case& c : cases) {
    RangesFixture f;
    f.Add(c.ranges);
    // A split range keeps its first part in place and adds the second at the end of the list,
    // which is why 8001..8003 comes after 5..6.
    ClipRangeListToBars(f.list, c.n);
    EXPECT_EQ(f.Ranges(), c.expected) << c.what;
  }
}

// The grid parts' ranges of old files, right after the chord grid.
TEST(StyleRanges, OldGridRangesComeBackIntoThePlayedBars) {
  struct Case {
    const char* what;
    // With n = 8 the bars 8 to 10006 are a gap: a start there becomes 8 and an end there becomes
    // 7, so a range wholly inside it turns empty and goes. Beyond it 9999 is taken off, so 10010
    // becomes 11, and 20..10007 becomes 8..8.
    int n;
    std::vector<Range> ranges;
    std::vector<Range> expected;
  } cases[] = {
      {"ranges inside the bars stay", 8, {{0, 7, 0}}, {{0, 7, 0}}},
      {"a range past the bars goes", 8, {{8, 12, 0}, {9, 10006, 1}, {1, 2, 2}}, {{1, 2, 2}}},
      {"an end past the bars becomes the last bar", 8, {{3, 40, 0}}, {{3, 7, 0}}},
      {"bars past n + 9998 move down by 9999", 8, {{3, 10010, 0}, {10010, 10012, 1}, {20, 10007, 2}},
       {{3, 11, 0}, {11, 13, 1}, {8, 8, 2}}},
      {"a range that comes back empty goes", 8, {{2, 1, 0}}, {}},
  };
  for (const Case& c : cases) {
    RangesFixture f;
    f.Add(c.ranges);
    ClipGridRangesToBars(f.list, c.n);
    EXPECT_EQ(f.Ranges(), c.expected) << c.what;
  }
}

TEST(StyleRanges, DeletingTheLinksDropsTheirRangesAndFreesTheirStaves) {
  RangesFixture f;
  ASSERT_EQ(AddStylePorteeLink(f.score), 0);
  ASSERT_EQ(AddStylePorteeLink(f.score), 1);
  StylePorteeLink& link = StylePorteeLinksOf(f.score)[0];
  EXPECT_EQ(link.chordSource, -1);
  EXPECT_EQ(link.generatedStaff, -1);
  // The first style plays on its own staff, which ASan sees freed.
  link.pattern = reinterpret_cast<StylePortee*>(NewPtrClear(sizeof(StylePortee)));
  link.pattern->staff = AllocPortee();
  // Style -1 names no link and has to survive untouched. Dropping style 0 twice first removes 0..3
  // and lowers styles 1 and 2 to 0 and 1, then removes 4..7 and lowers the last range to 0.
  f.Add({{0, 3, 0}, {4, 7, 1}, {8, 9, -1}, {10, 11, 2}});
  DeleteStylePorteeLinks(f.score);
  EXPECT_EQ(StylePorteeLinkCount(f.score), 0);
  EXPECT_EQ((*f.score)->styleLinks, nullptr);
  // Each deleted link drops the first style once more.
  EXPECT_EQ(f.Ranges(), (std::vector<Range>{{8, 9, -1}, {10, 11, 0}}));
}

}  // namespace style_ranges_test

namespace style_ranges_test {

TEST(StyleLinks, FollowTheStavesThatPlayThem) {
  ModelFixture f;
  for (int i = 0; i < 4; ++i) f.Staff();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(AddStylePorteeLink(f.score), i);
  // Reads the links afresh on each call, giving the staff index each one names, or -1 for none.
  auto staves = [&] {
    std::vector<int> out;
    for (int k = 0; k < StylePorteeLinkCount(f.score); ++k) out.push_back(StylePorteeLinksOf(f.score)[k].generatedStaff);
    return out;
  };
  StylePorteeLinksOf(f.score)[0].generatedStaff = 1;
  StylePorteeLinksOf(f.score)[1].generatedStaff = 3;
  // Staff 3 moves to the front, so link 1 follows it to 0, while staff 1 is pushed down one place
  // and link 0 follows it to 2.
  MovePortee(f.score, GetPortee(f.score, 3), 0);
  EXPECT_EQ(staves(), (std::vector<int>{2, 0, -1}));
  // A generated staff goes, and the link that named it plays nothing.
  (*GetPortee(f.score, 2))->owner = 2;
  // Only the staff given an owner above is deleted. Staff 0 lies before it, so link 1 keeps its
  // number.
  DeleteGeneratedPortees(f.score);
  EXPECT_EQ((*f.score)->porteeCount, 3);
  EXPECT_EQ(staves(), (std::vector<int>{-1, 0, -1}));
}

}  // namespace style_ranges_test

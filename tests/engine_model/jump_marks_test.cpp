// The mark table: templates, adding with numbering and pass flags, ordering,
// the bar limit, the bar-line toggle and the text macros.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/model/score_model.h"
#include "tests/engine_model/marks_fixture.h"

namespace jump_marks_test {

// Checks the table of marks that a score keeps for repeats, endings, segnos and bar lines. Marks
// are added from templates with a bar, a start-or-end choice and a snapping choice; the call
// returns the mark's index, or -1 when no mark results, and the record is then read through
// Renvois. The text tests work on plain copies of templates without any score. SetFlags lists the
// passes, counted from 0, that a mark has switched on, so they can be compared as a vector.
std::vector<int> SetFlags(const RenvoiRecord& m) {
  std::vector<int> out;
  for (int i = 0; i < 16; ++i)
    if (m.passFlags[i]) out.push_back(i);
  return out;
}

TEST(MarkTable, EndingsAddedOneAfterAnotherNumberTheirPasses) {
  MarksFixture f;
  f.Length(8);
  // Each new ending takes the pass after those already used, so bars 1, 2 and 3 get passes 0, 1
  // and 2.
  for (int bar : {1, 2, 3}) ASSERT_GE(AddRenvoi(f.score, kEndingStartT, bar, true, false), 0);
  ASSERT_EQ(RenvoiCount(f.score), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(SetFlags(Renvois(f.score)[i]), std::vector<int>{i}) << i;
    EXPECT_STREQ(Renvois(f.score)[i].text, "$[$#");
  }
  // Again at a bar that has one: the existing mark gets the next pass.
  ASSERT_GE(AddRenvoi(f.score, kEndingStartT, 3, true, false), 0);
  EXPECT_EQ(RenvoiCount(f.score), 3);
  EXPECT_EQ(SetFlags(Renvois(f.score)[2]), (std::vector<int>{2, 3}));
}

TEST(MarkTable, TwoRepeatEndsAtOneBarCountTwice) {
  MarksFixture f;
  f.Length(4);
  AddRenvoi(f.score, kRepeatEndT, 2, false, false);
  // Adding the same repeat end again makes no second record. It returns the existing mark with its
  // count raised to 2, which also brings the $P macro into the text.
  int i = AddRenvoi(f.score, kRepeatEndT, 2, false, false);
  ASSERT_EQ(RenvoiCount(f.score), 1);
  EXPECT_EQ(Renvois(f.score)[i].count, 2);
  EXPECT_STREQ(Renvois(f.score)[i].text, "x$P");
}

TEST(MarkTable, SegnosTakeTheNextFreeNumber) {
  MarksFixture f;
  f.Length(8);
  const char* texts[] = {"$S", "$S$N", "$S$N"};
  for (int k = 0; k < 3; ++k) {
    int i = AddRenvoi(f.score, kSegnoT, 2 * k, true, false);
    ASSERT_GE(i, 0);
    EXPECT_EQ(Renvois(f.score)[i].number, k);
    // Number 0 is left unwritten: the first segno has just $S, and $N appears from number 1 on.
    EXPECT_STREQ(Renvois(f.score)[i].text, texts[k]);
  }
  // Numbers are kept apart by the second argument. For 0 they continue after 0, 1 and 2, while for
  // 1 nothing is used yet.
  EXPECT_EQ(NextRenvoiNumber(f.score, 0), 3);
  EXPECT_EQ(NextRenvoiNumber(f.score, 1), 0);
}

TEST(MarkTable, SnappedEndMarksGoToThePreviousBarsEnd) {
  const struct {
    int templateIndex, bar;
    bool atStart;
    int wantBar, wantPlacement;
  } cases[] = {
      {kFineT, 5, true, 4, kPlacedAtEnd},
      {kFineT, 0, true, 0, kPlacedAtEnd},
      {kFineT, 5, false, 5, kPlacedAtEnd},
      {kSegnoT, 5, false, 6, 2},  // a start mark at a bar's end goes to the next bar
      {kDoubleBarLineT, 5, false, 5, kPlacedAtEnd},  // bar lines never move
      {kDoubleBarLineT, 5, true, 5, 0},
  };
  for (const auto& c : cases) {
    MarksFixture f;
    f.Length(8);
    // The last argument asks for snapping. An end mark put at the start of bar 5 goes to the end
    // of bar 4, but at bar 0 there is no earlier bar, so it stays there and only its placement
    // changes.
    int i = AddRenvoi(f.score, c.templateIndex, c.bar, c.atStart, true);
    ASSERT_GE(i, 0);
    EXPECT_EQ(Renvois(f.score)[i].bar, c.wantBar) << c.templateIndex << " at " << c.bar;
    EXPECT_EQ(Renvois(f.score)[i].placement, c.wantPlacement) << c.templateIndex << " at " << c.bar;
  }
}

TEST(MarkTable, BarsFrom7999AreRefused) {
  MarksFixture f;
  f.Length(2);
  // Bar 7998 is the last one that can carry a mark, and a refused mark leaves the table empty.
  EXPECT_EQ(AddRenvoi(f.score, kFineT, 7999, false, false), -1);
  EXPECT_EQ(RenvoiCount(f.score), 0);
  EXPECT_EQ(AddRenvoi(f.score, kFineT, 8000, true, true), -1);  // snapped back to 7999: still refused
  EXPECT_GE(AddRenvoi(f.score, kFineT, 7998, false, false), 0);
  // The score had two bars. Adding a mark beyond them extends it to include the mark's bar, 7998 +
  // 1 = 7999 bars.
  EXPECT_EQ((*f.score)->barsInUse, 7999);
  EXPECT_EQ((*f.score)->lastMarkBar, 7998);
  // The score then unrolls and plays to its last bar without trouble.
  RebuildPlayedSequence(f.score);
  EXPECT_EQ(PlayedMesureCount(f.score), 7999);
}

TEST(MarkTable, SortingOrdersByBarThenPriorityAndKeepsEqualKeys) {
  MarksFixture f;
  f.Length(4);
  // The marks of bar 1 are added from the highest priority to the lowest, so the sort has to
  // reverse them.
  AddRenvoi(f.score, kRepeatEndT, 1, false, false);    // priority 5
  AddRenvoi(f.score, kEndingEndT, 1, false, false);    // 4
  AddRenvoi(f.score, kFineT, 1, false, false);         // 3
  AddRenvoi(f.score, kSegnoT, 1, true, false);         // 2
  AddRenvoi(f.score, kEndingStartT, 1, true, false);   // 1
  AddRenvoi(f.score, kRepeatStartT, 1, true, false);   // 0
  AddRenvoi(f.score, kSegnoT, 0, true, false);
  // Two text-only marks of equal key, told apart by their text.
  for (const char* text : {"first", "second"}) {
    int i = NewRenvoi(f.score);
    // Bar and text are written straight into the new record, which is why the table is sorted
    // explicitly afterwards. These marks have priority -1 and come before the repeat start, which
    // has 0.
    Renvois(f.score)[i].bar = 1;
    std::snprintf(Renvois(f.score)[i].text, kRenvoiTextSize, "%s", text);
  }
  SortRenvois(f.score, -1);
  std::vector<std::pair<int, int>> order;
  for (int i = 0; i < RenvoiCount(f.score); ++i)
    order.emplace_back(Renvois(f.score)[i].bar, GetRenvoiPriority(&Renvois(f.score)[i]));
  EXPECT_EQ(order, (std::vector<std::pair<int, int>>{
                       {0, 2}, {1, -1}, {1, -1}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}}));
  EXPECT_STREQ(Renvois(f.score)[1].text, "first");
  EXPECT_STREQ(Renvois(f.score)[2].text, "second");
}

TEST(MarkTable, Template21TogglesABarLine) {
  MarksFixture f;
  f.Length(4);
  // A 4/4 bar is four quarters of 40320 ticks, 161280, so bar 2 starts at 322560.
  int32_t bar2 = 2 * 161280;
  int i = AddRenvoiAtTime(f.score, kBarLine9T, bar2 + 10, false);
  ASSERT_GE(i, 0);
  EXPECT_EQ(Renvois(f.score)[i].bar, 2);
  // The same call again finds the bar line and removes it. Here -1 means that no mark is left, not
  // that the call was refused.
  EXPECT_EQ(AddRenvoiAtTime(f.score, kBarLine9T, bar2 + 10, false), -1);
  EXPECT_EQ(RenvoiCount(f.score), 0);
  // Late in bar 1 means the bar line before bar 2: a double bar line at the
  // end of bar 1 is removed.
  ASSERT_GE(AddRenvoi(f.score, kDoubleBarLineT, 1, false, false), 0);
  EXPECT_EQ(AddRenvoiAtTime(f.score, kBarLine9T, bar2 - 100, false), -1);
  EXPECT_EQ(RenvoiCount(f.score), 0);
}

TEST(MarkMacros, CountsAndNumbersMaintainTheirMacros) {
  // Returns a copy, so the shared templates stay unchanged whatever the test does to the mark.
  auto mark = [](int templateIndex) { return kRenvoiTemplates[templateIndex]; };
  RenvoiRecord dc = mark(kDaCapoT);
  SetRenvoiCount(&dc, 2);
  EXPECT_STREQ(dc.text, "x$PDa Capo");
  EXPECT_EQ(dc.count, 2);
  // The macro is already there, so a new count changes the number only and does not put a second
  // x$P in front.
  SetRenvoiCount(&dc, 3);
  EXPECT_STREQ(dc.text, "x$PDa Capo");

  RenvoiRecord repeat = mark(kRepeatEndT);
  SetRenvoiCount(&repeat, 3);
  EXPECT_STREQ(repeat.text, "x$P");
  // A count of 1 needs no number, so $P is taken out and the plain x stays.
  SetRenvoiCount(&repeat, 1);
  EXPECT_STREQ(repeat.text, "x");

  RenvoiRecord segno = mark(kSegnoT);
  SetRenvoiCount(&segno, 4);  // rule 0 stores no count
  EXPECT_EQ(segno.count, 0);

  RenvoiRecord ds = mark(kDalSegnoAlCodaT);
  // The number goes directly behind the $S it belongs to, not at the end of the text. Setting 0
  // takes it out again.
  SetRenvoiNumber(&ds, 1);
  EXPECT_STREQ(ds.text, "Dal Segno $S$N Al Coda $C");
  SetRenvoiNumber(&ds, 0);
  EXPECT_STREQ(ds.text, "Dal Segno $S Al Coda $C");

  RenvoiRecord coda = mark(kCodaT);
  SetRenvoiNumber(&coda, 2);
  EXPECT_STREQ(coda.text, "$C$N");

  RenvoiRecord dollar = mark(0);
  std::snprintf(dollar.text, kRenvoiTextSize, "%s", "a$$Nb$N");
  EXPECT_TRUE(HasRenvoiMacro(&dollar, 'N'));
  RemoveRenvoiMacro(&dollar, 'N');
  EXPECT_STREQ(dollar.text, "a$$Nb");  // "$$" is one macro, the N after it plain text
  EXPECT_FALSE(HasRenvoiMacro(&dollar, 'N'));
}

TEST(MarkMacros, ATextNeverOverflowsItsField) {
  RenvoiRecord m = kRenvoiTemplates[kDaCapoT];
  // With its terminating zero this text fills the field exactly, leaving no room for a single
  // character more.
  std::string full(kRenvoiTextSize - 1, 'a');
  std::snprintf(m.text, kRenvoiTextSize, "%s", full.c_str());
  SetRenvoiCount(&m, 5);
  // Putting x$P in front pushes the last three characters out. The text keeps its length and its
  // terminator, and the new macro survives.
  EXPECT_EQ(std::string(m.text).size(), static_cast<size_t>(kRenvoiTextSize - 1));
  EXPECT_EQ(std::string(m.text).substr(0, 3), "x$P");
}

TEST(MarkTable, DeletingBarsMovesLaterMarksBack) {
  MarksFixture f;
  f.Length(8);
  f.Add({{kRepeatStartT, 1, false}, {kFineT, 3, true}, {kRepeatEndT, 6, true}});
  // The arguments are a first bar and a number of bars. Bars 2 and 3 go, taking the mark at bar 3
  // with them, and the mark at bar 6 moves to 6 - 2 = 4.
  DeleteRenvoisInRange(f.score, 2, 2);
  ASSERT_EQ(RenvoiCount(f.score), 2);
  EXPECT_EQ(Renvois(f.score)[0].kind, kRenvoiRepeatStart);
  EXPECT_EQ(Renvois(f.score)[0].bar, 1);
  EXPECT_EQ(Renvois(f.score)[1].kind, kRenvoiRepeatEnd);
  EXPECT_EQ(Renvois(f.score)[1].bar, 4);
  EXPECT_EQ((*f.score)->lastMarkBar, 4);
  EXPECT_GT(PlayedMesureCount(f.score), 0);
  // The later index goes first so that 0 still names the remaining mark. Deleting the last one
  // leaves the table's handle null and resets lastMarkBar.
  DeleteRenvoi(f.score, 1);
  DeleteRenvoi(f.score, 0);
  EXPECT_EQ((*f.score)->jumpMarks, nullptr);
  EXPECT_EQ((*f.score)->lastMarkBar, 0);
}

}  // namespace jump_marks_test

namespace jump_marks_test {

TEST(MarkHeights, TheTallestBracketAtABarsStartCounts) {
  MarksFixture f;
  f.Length(8);
  // The layout's height of a bracket: here its pass count, in points.
  PorteeLayoutServices services{};
  // Using the count as the height lets each mark below choose its own height without a real
  // layout.
  services.voltaHeight = [](Partition, const RenvoiRecord* mark) { return static_cast<int32_t>(mark->count); };
  SetPorteeLayoutServices(services);
  auto add = [&](int templateIndex, int bar, int placement, int height) {
    int i = AddRenvoi(f.score, templateIndex, bar, true, false);
    ASSERT_GE(i, 0);
    // AddRenvoi sets placement and count by its own rules, so the values under test are written
    // over them afterwards.
    Renvois(f.score)[i].placement = placement;
    Renvois(f.score)[i].count = static_cast<int16_t>(height);
  };
  add(kEndingStartT, 2, 0, 20);
  add(kSegnoT, 2, 0, 14);
  add(kEndingStartT, 3, 1, 30);  // placed elsewhere at the start: no room kept
  add(kEndingStartT, 4, 3, 40);  // at the end of bar 4, not the start of bar 5
  ASSERT_EQ(RenvoiCount(f.score), 4);
  // Bar 2 has marks of 20 and 14, and the result is 20, not their sum of 34.
  const int expected[] = {0, 0, 20, 0, 0, 0};
  for (int bar = 0; bar < 6; ++bar) EXPECT_EQ(GetMarkHeightAtBar(f.score, bar), expected[bar]) << bar;
  // The services are global, so they are cleared for later tests. Without a height service the
  // same bracket counts as 0.
  SetPorteeLayoutServices(PorteeLayoutServices{});
  EXPECT_EQ(GetMarkHeightAtBar(f.score, 2), 0);
}

}  // namespace jump_marks_test

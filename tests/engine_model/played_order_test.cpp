// The played-bar order: repeats, endings and jumps unrolled, the text form
// of an explicit order, and played time against score time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/model/score_model.h"
#include "platform/clock_table.h"
#include "platform/platform.h"
#include "tests/engine_model/marks_fixture.h"
#include "tests/support/countdown_heap.h"

namespace played_order_test {

// Bars are counted from 0 both in the marks and in the expected order.
struct UnrollCase {
  const char* name;
  int bars;
  std::vector<MarkAt> marks;
  std::vector<int> played;
};

// Builds each order from nothing but a bar count and a list of marks, in a fresh score so that no
// mark carries over.
TEST(Unrolling, MarksGiveTheirPlayedOrder) {
  // Two repeat ends on one bar add up to two returns, so bars 0 and 1 sound three times. A To Coda
  // waits for the second time through when a Dal Segno al Coda exists, and is taken at once when
  // none does. After a Da Capo, a repeat already used is not taken again.
  const UnrollCase cases[] = {
      {"repeat", 6, {{kRepeatStartT, 0, false}, {kRepeatEndT, 3, true}}, {0, 1, 2, 3, 0, 1, 2, 3, 4, 5}},
      {"endings 1. and 2.",
       4,
       {{kRepeatStartT, 0, false},
        {kEndingStartT, 1, false},
        {kEndingEndT, 1, true},
        {kRepeatEndT, 1, true},
        {kEndingStartT, 2, false},
        {kEndingEndT, 2, true}},
       {0, 1, 0, 2, 3}},
      {"endings 1.2. and 3.",
       4,
       {{kRepeatStartT, 0, false},
        {kEndingStartT, 1, false},
        {kEndingStartT, 1, false},
        {kEndingEndT, 1, true},
        {kRepeatEndT, 1, true},
        {kEndingStartT, 2, false},
        {kEndingEndT, 2, true}},
       {0, 1, 0, 1, 0, 2, 3}},
      {"DC al Fine", 6, {{kFineT, 2, true}, {kDaCapoAlFineT, 5, true}}, {0, 1, 2, 3, 4, 5, 0, 1, 2}},
      {"DS al Coda",
       9,
       {{kSegnoT, 2, false},
        {kToCodaT, 3, true},
        {kDalSegnoAlCodaT, 5, true},
        {kCodaT, 6, false},
        {kFinalBarLineT, 7, true}},
       {0, 1, 2, 3, 4, 5, 2, 3, 6, 7}},
      {"To Coda without DS", 8, {{kToCodaT, 3, true}, {kCodaT, 6, false}}, {0, 1, 2, 3, 6, 7}},
      {"lone Fine", 6, {{kFineT, 2, true}}, {0, 1, 2}},
      {"start bar line", 4, {{kStartBarLineT, 2, false}}, {2, 3}},
      {"repeat end after a Da Capo",
       4,
       {{kRepeatEndT, 1, true}, {kDaCapoT, 3, true}},
       {0, 1, 0, 1, 2, 3, 0, 1, 2, 3}},
      {"count 2", 3, {{kRepeatEndT, 1, true}, {kRepeatEndT, 1, true}}, {0, 1, 0, 1, 0, 1, 2}},
      // A plain Dal Segno is taken once, not until the entry cap.
      {"plain Dal Segno", 10, {{kSegnoT, 2, false}, {kDalSegnoT, 5, true}}, {0, 1, 2, 3, 4, 5, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"final bar line", 5, {{kFinalBarLineT, 2, true}}, {0, 1, 2}},
      {"lone repeat start plays through", 3, {{kRepeatStartT, 1, false}}, {0, 1, 2}},
      // The repeat end inside the ending at bar 2 returns to the bar after
      // the first repeat; the second time the ending, which no ending end
      // closes, is skipped as its one bar.
      {"repeat end inside an ending after an earlier repeat",
       5,
       {{kRepeatEndT, 0, true}, {kEndingStartT, 2, false}, {kRepeatEndT, 2, true}},
       {0, 0, 1, 2, 1, 3, 4}},
      {"Da Capo al Coda takes the last ending",
       6,
       {{kRepeatStartT, 0, false},
        {kEndingStartT, 1, false},
        {kEndingEndT, 1, true},
        {kRepeatEndT, 1, true},
        {kEndingStartT, 2, false},
        {kEndingEndT, 2, true},
        {kToCodaT, 2, true},
        {kDaCapoT + 4, 3, true},  // Da Capo al Coda
        {kCodaT, 4, false}},
       {0, 1, 0, 2, 3, 0, 2, 4, 5}},
  };
  for (const UnrollCase& c : cases) {
    MarksFixture f;
    f.Length(c.bars);
    f.Add(c.marks);
    ASSERT_TRUE(RebuildPlayedSequence(f.score));
    EXPECT_EQ(f.Bars(), c.played) << c.name;
  }
}

TEST(Unrolling, PassesCountEarlierEntriesOfTheBar) {
  MarksFixture f;
  f.Length(6);
  f.Add({{kRepeatStartT, 0, false}, {kRepeatEndT, 3, true}});
  RebuildPlayedSequence(f.score);
  // A pass is one more than the number of earlier entries for the same bar, so bars 4 and 5 are at
  // pass 1 although they come after the repeat.
  EXPECT_EQ(f.Passes(), (std::vector<int>{1, 1, 1, 1, 2, 2, 2, 2, 1, 1}));
  const PlayedMesure* e = PlayedMesures(f.score);
  // Entry 4 is bar 0 for the second time: it starts after four bars of 161280 in played time but
  // at 0 in the score.
  EXPECT_EQ(e[4].playedStart, 4 * 161280);
  EXPECT_EQ(e[4].scoreStart, 0);
}

TEST(Unrolling, AScoreWithoutMarksHasNoSequence) {
  MarksFixture f;
  f.Length(4);
  RebuildPlayedSequence(f.score);
  // Without marks no table is made. The functions below then fall back on the score's own order,
  // so the text still names all four bars.
  EXPECT_EQ((*f.score)->playedSequence, nullptr);
  EXPECT_EQ(PlayedMesureCount(f.score), 0);
  // The end is the last tick that belongs to the piece, hence the 1 taken off.
  EXPECT_EQ(GetPlayedEndTime(f.score), 4 * 161280 - 1);
  EXPECT_EQ(f.Text(), "1-4");
}

TEST(Unrolling, RunawayRepeatsStopAtTheEntryCap) {
  MarksFixture f;
  f.Length(1);
  int i = AddRenvoi(f.score, kRepeatEndT, 0, false, false);
  ASSERT_GE(i, 0);
  // Followed in full, this count would ask for some 30000 entries. The cap is tested as the table
  // grows by 16: 9985 entries are still allowed, and the next step reaches 10001, where it stops.
  SetRenvoiCount(&Renvois(f.score)[i], 30000);
  RebuildPlayedSequence(f.score);
  // From 1 entry in steps of 16, the first count above 9999.
  EXPECT_EQ(PlayedMesureCount(f.score), 10001);
  EXPECT_EQ(PlayedMesures(f.score)[10000].pass, 10001);
}

// A fake millisecond counter the test moves itself.
uint64_t gFakeMilliseconds = 0;

// Replaces only the millisecond counter and leaves the platform's other clock operations as they
// were. The installed table is a member, so it must not outlive this object.
struct FakeClock {
  PlatformClockOps ops = *PlatformClock();
  const PlatformClockOps* saved;
  FakeClock() {
    // The lambda captures nothing, so it converts to a plain function pointer; that is why the
    // counter it reads is a global.
    ops.Milliseconds = [] { return gFakeMilliseconds; };
    saved = SetPlatformClock(&ops);
  }
  // Puts the earlier clock back even when an assertion leaves the test early, before the member
  // table it replaced goes away.
  ~FakeClock() { SetPlatformClock(saved); }
};

TEST(Unrolling, DeferredJumpToANegativeBarEndsTheOrderAndIsReportedOncePerTenSeconds) {
  MarksFixture f;
  FakeClock clock;
  gFakeMilliseconds = 1000000;
  f.Length(4);
  int i = NewRenvoi(f.score);
  ASSERT_GE(i, 0);
  RenvoiRecord& m = Renvois(f.score)[i];
  m.bar = 1;
  m.placement = kPlacedAtEnd;
  m.kind = kRenvoiGoToBar;
  // With this rule the jump is deferred, and its target of -1 is then treated as a wrong bar
  // number. The next test has the same number without the rule, and there the jump stays on its
  // bar.
  m.passRule = kPassWhenArmed;
  m.number = -1;
  RebuildPlayedSequence(f.score);
  // The order ends after the bar holding the mark; bars 2 and 3 are not played.
  EXPECT_EQ(f.Bars(), (std::vector<int>{0, 1}));
  ASSERT_EQ(MessageCapture::Texts().size(), 1u);
  EXPECT_EQ(MessageCapture::Texts()[0], "Numero de mesure incorrect lors d'un renvoi");
  // 9 seconds after the first report the message is held back, but the order is still rebuilt.
  gFakeMilliseconds += 9000;
  RebuildPlayedSequence(f.score);
  EXPECT_EQ(MessageCapture::Texts().size(), 1u);
  // Now 20 seconds after the first report, so the message is shown a second time.
  gFakeMilliseconds += 11000;
  RebuildPlayedSequence(f.score);
  EXPECT_EQ(MessageCapture::Texts().size(), 2u);
}

TEST(Unrolling, AGoToBarBackToItselfIsTakenOnce) {
  MarksFixture f;
  f.Length(3);
  int i = NewRenvoi(f.score);
  RenvoiRecord& m = Renvois(f.score)[i];
  m.bar = 1;
  m.placement = kPlacedAtEnd;
  m.kind = kRenvoiGoToBar;
  m.number = -1;  // stays on its bar
  RebuildPlayedSequence(f.score);
  // The jump leads to its own bar, so it has to be remembered as taken; otherwise bar 1 would
  // repeat up to the entry cap.
  EXPECT_EQ(f.Bars(), (std::vector<int>{0, 1, 1, 2}));
}

TEST(PlayedText, RangesBothWays) {
  MarksFixture f;
  f.Length(8);
  const char* text = "1-4,1-2,5-8";
  // The last argument is the length of the text in bytes.
  ASSERT_TRUE(SetPlayedMesuresFromText(text, f.score, 11));
  // The text counts bars from 1 and the sequence from 0, so "5-8" becomes 4 to 7.
  EXPECT_EQ(f.Bars(), (std::vector<int>{0, 1, 2, 3, 0, 1, 4, 5, 6, 7}));
  EXPECT_EQ(f.Passes(), (std::vector<int>{1, 1, 1, 1, 2, 2, 1, 1, 1, 1}));
  // The text is rebuilt by joining entries that follow each other, and a new range opens wherever
  // the bar number does not go up by one.
  EXPECT_EQ(f.Text(), text);
}

TEST(PlayedText, SeparatorsOpenEndsAndSingleBars) {
  // A range without an end runs to the last bar, and an end past the last bar is cut back to it:
  // in eight bars "7-20" gives bars 6 and 7.
  const struct {
    const char* text;
    std::vector<int> bars;
  } cases[] = {
      {"5-", {4, 5, 6, 7}},
      {"2 \t3\n1-2", {1, 2, 0, 1}},
      {"3\xc3\xa9" "1", {2, 0}},  // bytes above 127 separate too
      {"7-20", {6, 7}},
      {"3x", {2}},
  };
  for (const auto& c : cases) {
    MarksFixture f;
    f.Length(8);
    // The length is taken from the bytes of the string, so the two-byte letter counts as two.
    ASSERT_TRUE(SetPlayedMesuresFromText(c.text, f.score, static_cast<int32_t>(std::string(c.text).size()))) << c.text;
    EXPECT_EQ(f.Bars(), c.bars) << c.text;
  }
}

TEST(PlayedText, InvalidTextsLeaveTheSequenceAlone) {
  std::string longToken = "1" + std::string(299, '0');
  // A start of 0 or 9 is refused in a score of eight bars, although an end past the last bar is
  // accepted. "1-2,0" begins with a valid range, so nothing may be stored before the whole text
  // has been read.
  const std::string cases[] = {"0", "9", "1-2,0", "-3", "abc", longToken, "99999"};
  for (const std::string& text : cases) {
    MarksFixture f;
    f.Length(8);
    // Gives the score an order beforehand, so that a refused text can be seen to leave it as it
    // was.
    ASSERT_TRUE(SetPlayedMesuresFromText("2-3", f.score, 3));
    EXPECT_FALSE(SetPlayedMesuresFromText(text.c_str(), f.score, static_cast<int32_t>(text.size()))) << text;
    EXPECT_EQ(f.Bars(), (std::vector<int>{1, 2})) << text;
  }
}

TEST(PlayedText, EmptyTextGivesAnEmptySequence) {
  MarksFixture f;
  f.Length(8);
  ASSERT_TRUE(SetPlayedMesuresFromText("", f.score, 0));
  // An empty sequence is not the same as none: the handle exists and holds no entries, so the text
  // is empty and does not name the whole score.
  EXPECT_NE((*f.score)->playedSequence, nullptr);
  EXPECT_EQ(PlayedMesureCount(f.score), 0);
  EXPECT_EQ(f.Text(), "");
}

TEST(PlayedText, AHugeTextStopsAtTheEntryCap) {
  MarksFixture f;
  f.Length(8);
  std::string text;
  while (text.size() < 20000) text += "1-8,";
  ASSERT_TRUE(SetPlayedMesuresFromText(text.c_str(), f.score, static_cast<int32_t>(text.size())));
  // The text names 5000 ranges of eight bars, 40000 entries in all. Building stops just past ten
  // thousand and still succeeds with what it has.
  EXPECT_EQ(PlayedMesureCount(f.score), 10015);
}

TEST(PlayedText, ShownNumbersBothWays) {
  MarksFixture f;
  f.Length(5);
  SetMesureNotCounted(f.score, 2);  // bar 2 shows no number: bars read 1 2 - 3 4
  // Bar numbers and times have to be brought up to date after the change, before marks are added
  // and the order is built.
  UpdatePartition(f.score, kUpdateMesures | kUpdateTimes);
  f.Add({{kRepeatStartT, 1, false}, {kRepeatEndT, 2, true}});
  EnsurePlayedSequence(f.score);
  // Played 0 1 2 1 2 3 4: the entries of bar 2 have no number to show.
  EXPECT_EQ(f.Bars(), (std::vector<int>{0, 1, 1, 2, 3}));
  // Turns the shown numbers back into bar indexes and puts bar 2 in again where the order runs
  // across it: five entries become seven.
  Handle back = SetPlayedSequenceFromList(f.score, (*f.score)->playedSequence);
  ASSERT_NE(back, nullptr);
  const auto* e = reinterpret_cast<const PlayedMesure*>(*back);
  std::vector<int> bars;
  // The number of entries comes from the size of the handle, since this list is not the score's
  // own.
  for (int i = 0; i < GetHandleSize(back) / static_cast<int>(sizeof(PlayedMesure)); ++i) bars.push_back(e[i].bar);
  EXPECT_EQ(bars, (std::vector<int>{0, 1, 2, 1, 2, 3, 4}));
  // The returned list belongs to the caller and has to be released here.
  DisposeHandle(back);
}

TEST(PlayedText, DeletedBarsLeaveAnExplicitOrder) {
  MarksFixture f;
  f.Length(8);
  ASSERT_TRUE(SetPlayedMesuresFromText("1-4,1-2,5-8", f.score, 11));
  (*f.score)->playedOrderGiven = 1;
  // Bars 1 and 2 go. Their entries are dropped and later bars move down by two, so the old bar 3
  // becomes 1 and the old bar 4 becomes 2.
  RemoveMesuresFromPlayedList(&f.document, 1, 2);
  EXPECT_EQ(f.Bars(), (std::vector<int>{0, 1, 0, 2, 3, 4, 5}));
  // Passes are counted again after the removal; only bar 0 is still played twice.
  EXPECT_EQ(f.Passes(), (std::vector<int>{1, 1, 2, 1, 1, 1, 1}));
}

TEST(PlayedTime, AnExplicitOrderWithoutMarksIsFollowedToo) {
  MarksFixture f;
  f.Length(4);
  ASSERT_TRUE(SetPlayedMesuresFromText("3-4,1", f.score, 5));
  (*f.score)->playedOrderGiven = 1;
  // No marks exist, yet the given order survives the rebuild because playedOrderGiven is set.
  RebuildPlayedSequence(f.score);
  ASSERT_EQ(f.Bars(), (std::vector<int>{2, 3, 0}));
  EXPECT_EQ(PlayedTimeToScoreTime(f.score, 5), 2 * 161280 + 5);
  // Score tick 5 lies in bar 0, which is played third, after two full bars. It is the same number
  // as above, reached the other way.
  EXPECT_EQ(ScoreTimeToPlayedTime(f.score, 5), 2 * 161280 + 5);
  EXPECT_EQ(GetPlayedEndTime(f.score), 3 * 161280 - 1);
}

TEST(PlayedTime, ConversionsFollowTheSequence) {
  MarksFixture f;
  f.Length(6);
  ASSERT_TRUE(SetSimpleTimeSignature(f.score, 0, 3, 4));  // bar 0 lasts 120960
  // A time signature holds until the next one, so bar 1 has to be set back to 4/4 for only bar 0
  // to be short.
  ASSERT_TRUE(SetSimpleTimeSignature(f.score, 1, 4, 4));
  f.Add({{kRepeatStartT, 0, false}, {kRepeatEndT, 1, true}});
  RebuildPlayedSequence(f.score);
  ASSERT_EQ(f.Bars(), (std::vector<int>{0, 1, 0, 1, 2, 3, 4, 5}));
  const int32_t bar0 = 120960, bar = 161280;
  int32_t offset = -1;
  // Entry 2 is bar 0 played again.
  EXPECT_EQ(GetPlayedMesureAtTime(f.score, bar0 + bar + 7, &offset), 2);
  EXPECT_EQ(offset, 7);
  EXPECT_EQ(PlayedTimeToScoreTime(f.score, bar0 + bar + 7), 7);
  // Both passes through bars 0 and 1 take 564480 ticks. Played tick 564485 is therefore 5 ticks
  // into bar 2, which starts at 282240 in the score.
  EXPECT_EQ(PlayedTimeToScoreTime(f.score, 2 * (bar0 + bar) + 5), bar0 + bar + 5);
  // The length of the first three entries: 120960 + 161280 + 120960 = 403200.
  EXPECT_EQ(GetPlayedLength(f.score, 3), bar0 + bar + bar0);
  // A score tick maps to the first pass through its bar.
  EXPECT_EQ(ScoreTimeToPlayedTime(f.score, bar0 + 3), bar0 + 3);
  // Bar 2 comes after both passes, so its first and only entry starts at 564480.
  EXPECT_EQ(ScoreTimeToPlayedTime(f.score, bar0 + bar + 9), 2 * (bar0 + bar) + 9);
  EXPECT_EQ(GetPlayedEndTime(f.score), 2 * (bar0 + bar) + 4 * bar - 1);
}

TEST(Verses, LyricStavesCountTheVersesTheirPassesSing) {
  MarksFixture f;
  f.Length(4);
  Portee singer = f.Staff();
  Portee piano = f.Staff();
  (*singer)->lyricLines = 1;
  SetPorteeChange(singer, 0, nullptr, nullptr, 7, 0, -1);
  SetPorteeChange(piano, 0, nullptr, nullptr, 7, 0, -1);
  CheckPlayedSequence(f.score);
  EXPECT_EQ((*singer)->verseCount, 1);  // no sequence, no verse table
  f.Add({{kRepeatEndT, 1, true}, {kRepeatEndT, 1, true}});
  RebuildPlayedSequence(f.score);
  EXPECT_EQ((*singer)->verseCount, 3);  // bars 0 and 1 played three times
  EXPECT_EQ((*piano)->verseCount, 0);   // shows no lyrics: left alone
  // A table that sings verse 1 on every pass.
  PorteeChange& r = PorteeChanges(singer)[0];
  // Pass index 0 sings verse 0 and pass index 1 sings verse 1; -1 means that a pass sings nothing.
  for (int i = 0; i < kVerseTableSize; ++i) r.verseOfPass[i] = i == 0 ? 0 : i == 1 ? 1 : -1;
  RebuildPlayedSequence(f.score);
  EXPECT_EQ((*singer)->verseCount, 2);  // the third pass is not sung: the second's verse counts
}

// Every allocation refused in turn while marks are added and the order is
// built: the tables never hold more than their handles.

TEST(Unrolling, RefusedAllocationsLeaveConsistentTables) {
  // The alert setting and the memory error are global, so both are put back at the end for the
  // tests that follow.
  uint8_t alerts = MemFullAlerts;
  MemFullAlerts = 0;
  int refusedMarks = 0;
  for (int failing = 0; failing < 120; ++failing) {
    MarksFixture f;
    f.Length(20);
    // Starts only after the score has been set up, so refusals fall on adding marks and building
    // the order.
    CountdownHeap heap(failing);
    int added = 0;
    // Alternates between two kinds of mark and counts those that were added; a refused one gives a
    // negative index.
    for (int bar = 0; bar < 19; ++bar) added += AddRenvoi(f.score, kRepeatEndT + (bar % 2) * 9, bar, bar % 2 == 0, false) >= 0;
    RebuildPlayedSequence(f.score);
    SetPlayedMesuresFromText("1-20,1-20", f.score, 9);
    // Refusals end here, before the tables are checked and the fixture is torn down.
    heap.Stop();
    refusedMarks += added < 19;
    EXPECT_EQ(RenvoiCount(f.score), (*f.score)->jumpMarkCount);
    if ((*f.score)->playedSequence) {
      // The sequence may be shorter than asked for, but its count must not claim more entries than
      // the handle has room for.
      EXPECT_LE(PlayedMesureCount(f.score) * static_cast<int>(sizeof(PlayedMesure)),
                GetHandleSize((*f.score)->playedSequence));
    }
  }
  MemFullAlerts = alerts;
  gMemErr = noErr;
  // Shows that refusals really did reach the marks; without any, the checks above would pass
  // without testing this.
  EXPECT_GT(refusedMarks, 0);
}

}  // namespace played_order_test

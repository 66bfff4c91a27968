// Lyric slots: where a bar's syllables can stand in each mode, bars shown
// by repeat signs, the walk over the second line, and the snapshots that
// keep each syllable under its note through a change of bars.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/engine_model/lyric_fixture.h"
#include "tests/support/countdown_heap.h"

namespace lyric_slots_test {

// Builds small scores, asks the model for the places where syllables can stand, and checks how
// lyrics survive a change of bars or notes. The slot tests compare times and kinds from
// BuildMesureSlots, or walk slot by slot through a buffer, slot, bar and index that the caller
// holds. The snapshot tests import a text, save the syllables, change the staff, restore and
// compare the text bar by bar. That order matters: the snapshot must be taken while the syllables
// still stand under their old notes.
constexpr int32_t Q = kLyricQuarter;
constexpr int32_t kBar = 4 * Q;

// Only the two fields the tables compare; x, dx and crossesBar are read from a MesureSlot
// directly.
struct SlotView {
  int32_t time;
  int32_t kind;
  bool operator==(const SlotView& o) const { return time == o.time && kind == o.kind; }
};

// googletest finds this operator by argument-dependent lookup and prints readable slots when a
// comparison of vectors fails.
std::ostream& operator<<(std::ostream& out, const SlotView& s) { return out << "{" << s.time << ", " << s.kind << "}"; }

// Copies the slots out of a fixed buffer so that tests can compare whole bars with one vector.
// Times are relative to the start of the bar.
std::vector<SlotView> Slots(Portee staff, int32_t mode, int p, int bar, bool fill = true) {
  MesureSlot slots[kMaxMesureSlots];
  int n = BuildMesureSlots(slots, staff, mode, p, bar, false, true, fill);
  std::vector<SlotView> out;
  for (int i = 0; i < n; ++i) out.push_back({slots[i].time, slots[i].kind});
  return out;
}

TEST(LyricSlots, GeneratedInABarWithoutNotes) {
  LyricFixture f({{4, 4}, {3, 4}, {6, 8}}, {});
  // The 3/4 bar and the 6/8 bar are equally long, three quarters. So L / 2 is a dotted quarter and
  // L / 6 an eighth.
  const int32_t L = 3 * Q;
  // The meaning of p depends on the mode: 3 with kSlotsPPerBar cuts the bar in thirds, while 2
  // with kSlotsEveryPBars gives bar 0 a slot and bar 1 none. Zero gives no slots in both. Modes
  // that don't use p are run with 0.
  const struct {
    int32_t mode;
    int p;
    int bar;
    std::vector<SlotView> slots;
  } cases[] = {
      {kSlotsAtNotes, 0, 0, {{0, 2}, {Q, 2}, {2 * Q, 2}, {3 * Q, 2}}},
      {kSlotsPerBeat, 0, 1, {{0, 2}, {Q, 2}, {2 * Q, 2}}},
      {kSlotsAtNotes, 0, 2, {{0, 2}, {L / 2, 2}}},  // 6/8 beats in dotted quarters
      {kSlotsPPerBar, 3, 0, {{0, 2}, {kBar / 3, 2}, {2 * kBar / 3, 2}}},
      {kSlotsPPerBar, 3, 1, {{0, 2}, {L / 3, 2}, {2 * L / 3, 2}}},
      {kSlotsPPerBar, 0, 0, {}},
      {kSlotsEveryPBars, 2, 0, {{0, 2}}},
      {kSlotsEveryPBars, 2, 1, {}},
      {kSlotsEveryPBars, 0, 0, {}},
      {kSlotsPerNumeratorUnit, 0, 2, {{0, 2}, {L / 6, 2}, {2 * L / 6, 2}, {3 * L / 6, 2}, {4 * L / 6, 2}, {5 * L / 6, 2}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Slots(f.staff, c.mode, c.p, c.bar), c.slots) << "mode " << c.mode << " p " << c.p << " bar " << c.bar;
  // Without fill, a bar that has no notes stays without slots in this mode.
  EXPECT_TRUE(Slots(f.staff, kSlotsAtNotes, 0, 0, false).empty());
  // A bar never gives more slots than a buffer holds.
  EXPECT_EQ(Slots(f.staff, kSlotsPPerBar, 1000, 0).size(), static_cast<size_t>(kMaxMesureSlots));
}

TEST(LyricSlots, NoteOnsetsAndTheRestsAfterThem) {
  LyricFixture f({{4, 4}, {4, 4}, {4, 4}, {4, 4}},
                 {{0, 60, 2 * Q}, {2 * Q, -1, 2 * Q},                           // a note then a rest
                  {kBar, 62, Q}, {kBar + Q, 64, Q}, {kBar + 2 * Q, 65, 2 * Q},  // three notes
                  {2 * kBar, -1, Q}, {2 * kBar + Q, 67, 3 * Q + Q}});           // a note held into bar 3
  // The rest at 2 * Q gets no slot of its own; it only changes the kind of the slot of the note
  // before it.
  EXPECT_EQ(Slots(f.staff, kSlotsAtNotes, 0, 0), (std::vector<SlotView>{{0, kSlotNoteThenRest}}));
  EXPECT_EQ(Slots(f.staff, kSlotsAtNotes, 0, 1), (std::vector<SlotView>{{0, 0}, {Q, 0}, {2 * Q, 0}}));
  MesureSlot slots[kMaxMesureSlots];
  // Called directly because Slots drops the fields checked below. The rest that opens bar 2 gives
  // no slot, so the only one is the note at Q. That note lasts 4 * Q with 3 * Q left in the bar,
  // hence crossesBar.
  ASSERT_EQ(BuildMesureSlots(slots, f.staff, kSlotsAtNotes, 0, 2, true, true, true), 1);
  EXPECT_EQ(slots[0].time, Q);
  EXPECT_EQ(slots[0].crossesBar, 1);
  // Positions grow with time and the last slot reaches the bar's end.
  EXPECT_GT(slots[0].x, 0);
  EXPECT_EQ(slots[0].x + slots[0].dx, TicksToWidth(kBar));
  // Other modes ignore the notes.
  EXPECT_EQ(Slots(f.staff, kSlotsPPerBar, 2, 1).size(), 2u);
}

// Repeats are followed down to a bar with real notes: bar 4 repeats bar 2, which itself repeats
// bar 1, so its source is 1.
TEST(LyricSlots, RepeatSignsShowTheSlotsOfTheBarsTheyRepeat) {
  LyricFixture f({{4, 4}, {4, 4}, {4, 4}, {4, 4}, {4, 4}, {4, 4}},
                 {{0, 60, Q}, {Q, 62, 3 * Q},                       // bar 0: two notes
                  {kBar, 64, Q}, {kBar + Q, 65, Q}, {kBar + 2 * Q, 67, 2 * Q},  // bar 1: three
                  {2 * kBar, kOneBarRepeatPitch, kBar},            // bar 2 repeats bar 1
                  {3 * kBar, kTwoBarRepeatPitch, 2 * kBar},        // bars 3, 4 repeat bars 1, 2
                  {5 * kBar, 60, kBar}});
  const struct {
    int bar;
    int source;
  } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 5}};
  for (const auto& c : cases) {
    EXPECT_EQ(GetRepeatSourceBar(f.staff, c.bar), c.source) << c.bar;
    EXPECT_EQ(Slots(f.staff, kSlotsAtNotes, 0, c.bar), Slots(f.staff, kSlotsAtNotes, 0, c.source)) << c.bar;
  }
  // A fixed count, since the comparisons above would also hold if both sides were wrongly empty.
  // Bar 1 has three notes.
  EXPECT_EQ(Slots(f.staff, kSlotsAtNotes, 0, 2).size(), 3u);
}

TEST(LyricSlots, SecondLineWalkAndSyllables) {
  LyricFixture f({{4, 4}, {4, 4}}, {{0, 60, 2 * Q}, {2 * Q, 62, 2 * Q}, {kBar, 64, kBar}});
  MesureSlot slots[kMaxMesureSlots], slot;
  int bar = -1, index = -1;
  // Switched off: nothing to walk.
  EXPECT_FALSE(FindMesureSlot(slots, f.staff, 0, &slot, &bar, &index));
  // Zero stands for no slot; real slot numbers begin at 1, as the table at the end shows.
  EXPECT_EQ(GetSlotNumberAtTime(f.staff, kBar), 0);

  (*f.staff)->lyricLines2 = 1;
  (*f.staff)->lyricSettings[1].lineHeight = 20;
  ASSERT_GE(SetLyricText(f.staff, 0, 0, kTexteLyric2, "C G", nullptr), 0);
  // Tick 1 lies after the slot at 0, so the search goes on to the next one, at 2 * Q. The syllable
  // reader must skip "C" along with it.
  ASSERT_TRUE(FindMesureSlot(slots, f.staff, 1, &slot, &bar, &index));
  EXPECT_EQ(bar, 0);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(slot.time, 2 * Q);  // made absolute
  EXPECT_EQ(NextLyricSyllable(), "G");
  ASSERT_TRUE(NextMesureSlot(slots, &slot, &bar, &index));
  EXPECT_EQ(bar, 1);
  EXPECT_EQ(slot.time, kBar);
  EXPECT_EQ(NextLyricSyllable(), "");  // bar 1 has no text
  // The end of the walk still fills in its outputs: bar becomes the number of bars, and the time
  // the end of the score.
  EXPECT_FALSE(NextMesureSlot(slots, &slot, &bar, &index));
  EXPECT_EQ(bar, 2);
  EXPECT_EQ(slot.time, 2 * kBar);

  // A lone line feed comes back as a carriage return, but a text that already holds a carriage
  // return comes back unchanged, even with a lone line feed at its end.
  const struct {
    const char* stored;
    const char* read;
  } lineEnds[] = {{"C\nG", "C\rG"}, {"C\r\nG\n", "C\r\nG\n"}, {"C\rG", "C\rG"}};
  for (const auto& c : lineEnds) {
    SetLyricText(f.staff, 1, 0, kTexteLyric2, c.stored, nullptr);
    EXPECT_EQ(GetLyricLine2Text(f.staff, 1), c.read);
  }
  SetLyricText(f.staff, 1, 0, kTexteLyric2, "", nullptr);
  EXPECT_EQ(GetLyricLine2Text(f.staff, 1), "");

  // More slots than syllables: the extra slots sing nothing.
  SetLyricText(f.staff, 0, 0, kTexteLyric2, "Am", nullptr);
  // Tick 0 is itself a slot, so the search includes the tick it is given.
  ASSERT_TRUE(FindMesureSlot(slots, f.staff, 0, &slot, &bar, &index));
  EXPECT_EQ(NextLyricSyllable(), "Am");
  ASSERT_TRUE(NextMesureSlot(slots, &slot, &bar, &index));
  EXPECT_EQ(NextLyricSyllable(), "");

  // Counts the slots that have begun by the tick, over the whole staff: two in bar 0 at 0 and 2 *
  // Q, then the third at kBar.
  const struct {
    int32_t tick;
    int number;
  } numbers[] = {{0, 1}, {Q, 1}, {2 * Q, 2}, {kBar - 1, 2}, {kBar, 3}, {kBar + 5, 3}};
  for (const auto& c : numbers) EXPECT_EQ(GetSlotNumberAtTime(f.staff, c.tick), c.number) << c.tick;
}

// Four quarters a bar over the first `noteBars` bars of four.
struct Quarters : LyricFixture {
  // The constructor uses EXPECT because the ASSERT macros return from the function, which a
  // constructor does not allow. Pitches start again from 60 after twelve notes.
  explicit Quarters(int noteBars) : LyricFixture({{4, 4}, {4, 4}, {4, 4}, {4, 4}}, {}) {
    for (int k = 0; k < 4 * noteBars; ++k) {
      PorteeObjet o = ModelFixture::Note(60 + k % 12, Q);
      EXPECT_GE(AddObjet(staff, &o, k * Q), 0);
    }
  }
  bool Import(const char* text) { return SetStaffLyricsFromText(staff, text, static_cast<int32_t>(std::strlen(text))); }
};

TEST(SyllableSnapshots, ABarInsertedBeforeTheLyricsKeepsEachSyllableUnderItsNote) {
  Quarters f(2);
  ASSERT_TRUE(f.Import("Ky-ri-e e-/lei-son Chri-ste"));
  // The slash in the import moves on to the next bar. A space closes a word, while a hyphen closes
  // a syllable whose word goes on, here across the bar line.
  ASSERT_EQ(f.LineTexts(), (std::vector<std::pair<int, std::string>>{{0, "Ky-ri-e e-"}, {1, "lei-son Chri-ste "}}));

  PreserveObjetsPartitionAvantChangement(f.score);
  ASSERT_TRUE(InsertMesuresInScore(f.score, 0, 1, false, nullptr));
  // The filler is what moves the notes: one bar long and put before the first object, it pushes
  // them from bars 0 and 1 to bars 1 and 2.
  ASSERT_TRUE(InsertFillerObjets(f.staff, 0, 1, kBar));
  RestaureObjetsPartitionApresChangement(f.score);

  EXPECT_EQ(f.LineTexts(), (std::vector<std::pair<int, std::string>>{{1, "Ky-ri-e e-"}, {2, "lei-son Chri-ste "}}));
  MesureSlot slots[kMaxMesureSlots];
  EXPECT_EQ(BuildMesureSlots(slots, f.staff, kSlotsAtNotes, 0, 1, false, true, true), 4);
}

// The notes move from 0..7 quarters to 2..9. Bar 0 keeps the first two, bar 1 takes the next four
// and bar 2 the last two, so the text must be split anew and not just moved by whole bars.
TEST(SyllableSnapshots, AShiftWithinTheBarMovesSyllablesToTheNextBarWithTheirNotes) {
  Quarters f(2);
  ASSERT_TRUE(f.Import("a b c d/e f g h"));
  PreserveObjetsPartitionAvantChangement(f.score);
  ASSERT_TRUE(InsertFillerObjets(f.staff, 0, 1, 2 * Q));  // every note two beats later
  RestaureObjetsPartitionApresChangement(f.score);
  EXPECT_EQ(f.LineTexts(),
            (std::vector<std::pair<int, std::string>>{{0, "a b "}, {1, "c d e f "}, {2, "g h "}}));
}

TEST(SyllableSnapshots, SyllablesOfDeletedNotesAreDropped) {
  Quarters f(2);
  ASSERT_TRUE(f.Import("one two three four"));
  PreserveObjetsPartitionAvantChangement(f.score);
  // Object 1 is the second note, the one that carries "two".
  ASSERT_TRUE(DeleteObjet(f.staff, 1));
  RestaureObjetsPartitionApresChangement(f.score);
  EXPECT_EQ(f.LineTexts(), (std::vector<std::pair<int, std::string>>{{0, "one three four "}}));
}

TEST(SyllableSnapshots, ExtraWordsStayBehindTheLastSyllable) {
  Quarters f(2);
  // Five words over four notes: the last two share the last note.
  ASSERT_TRUE(f.Import("a b c d e/x"));
  ASSERT_EQ(f.LineTexts()[0].second, "a b c d^e ");
  PreserveObjetsPartitionAvantChangement(f.score);
  ASSERT_TRUE(InsertFillerObjets(f.staff, 0, 1, kBar));
  RestaureObjetsPartitionApresChangement(f.score);
  // The tied pair "d^e" moves as one syllable. In the last bar one space closes "x" and three more
  // stand for the three notes without a word.
  EXPECT_EQ(f.LineTexts(), (std::vector<std::pair<int, std::string>>{{1, "a b c d^e "}, {2, "x    "}}));
}

TEST(SyllableSnapshots, WithoutItsTextBufferAStaffKeepsItsTexts) {
  Quarters f(1);
  ASSERT_TRUE(f.Import("la le li lo"));
  auto before = f.LineTexts();
  Handle snapshot = PreserveLyricSyllables(f.score, kTexteLyric1);
  ASSERT_NE(snapshot, nullptr);
  {
    // The refusals end with this block, so the comparison and the freeing below run on a working
    // heap. RestoreStaffSyllables leaves the snapshot to the caller, who frees it.
    CountdownHeap refuseFirst(0);
    RestoreStaffSyllables(f.staff, kTexteLyric1, &(*f.staff)->lyricSettings[0].font, snapshot);
  }
  EXPECT_EQ(f.LineTexts(), before);
  FreeSyllableSnapshot(snapshot);  // the sanitizer sees every syllable freed
}

}  // namespace lyric_slots_test

namespace lyric_slots_test {

TEST(SyllableSnapshots, ARefusedAnchorLeavesTheStaffItsTexts) {
  Quarters f(2);
  ASSERT_TRUE(f.Import("a b c d/e f g h"));
  const auto before = f.LineTexts();
  // The snapshot below is taken directly and not through PreserveObjetsPartitionAvantChangement,
  // so the objects must be numbered by hand first.
  SetPorteeObjetSequence(f.score);  // as the bracket numbers them
  // Refuse each allocation of the snapshot in turn; restored without a
  // change, every bar keeps its whole text.
  for (int failAt = 0; failAt < 40; ++failAt) {
    Handle snapshot;
    {
      // Only the snapshot runs under the refusing heap. Once failAt is past its last allocation,
      // the round is a plain save and restore. The fixture can serve all rounds because a correct
      // restore leaves the texts as they were.
      CountdownHeap heap(failAt);
      snapshot = PreserveLyricSyllables(f.score, kTexteLyric1);
    }
    // The snapshot is passed on unchecked, so the restore has to cope with whatever a refused
    // allocation left. Unlike after RestoreStaffSyllables, the test does not free it.
    RestoreLyricSyllables(f.score, kTexteLyric1, snapshot);
    EXPECT_EQ(f.LineTexts(), before) << failAt;
  }
}

}  // namespace lyric_slots_test

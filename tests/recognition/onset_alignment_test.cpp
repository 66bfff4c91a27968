// Onset alignment: notes and rests moved onto the x of the symbols they
// sound with, and the cases where a move is refused.
#include <gtest/gtest.h>

#include <vector>

#include "recognition/records/effect_records.h"
#include "tests/recognition/rhythm_bars.h"

namespace onset_alignment_test {

TEST(OnsetAlignment, NotesOnOneStemAlignWhateverTheTolerances) {
  RhythmDocument d;
  const long p = d.AddPart();
  d.AddBar(p, {Note(10).stem(4, false), Note(30).stem(4, false).y(40), Note(80).stem(5, false)});
  PrepareRhythmSymbols(d.document());
  EXPECT_EQ(AlignBarOnsets(d.document(), 0, -1, 0, 0, 0), 3);
  EXPECT_EQ(d.at(p, 0, 1).XBar, 10);
  EXPECT_EQ(d.at(p, 0, 1).TimeInBar, 0);
  EXPECT_EQ(d.at(p, 0, 2).XBar, 80);
  EXPECT_EQ(d.at(p, 0, 2).TimeInBar, 40320);
  // XBarInitial is kept: a second run starts from the engraved positions.
  EXPECT_EQ(d.at(p, 0, 1).XBarInitial, 30);
}

// Heads whose stems were looked for and not found all keep the stem id 0:
// they share no stem, so a run of them is no chord but keeps its onsets.
TEST(OnsetAlignment, HeadsWithoutAFoundStemShareNoStem) {
  RhythmDocument d;
  const long p = d.AddPart();
  std::vector<Sym> run;
  for (float x : {68.0f, 105.0f, 142.0f, 179.0f, 216.0f}) run.push_back(Note(x).stem(0, false));
  d.AddBar(p, run);
  PrepareRhythmSymbols(d.document());
  AlignBarOnsets(d.document(), 0, -1, 2.0f, 0.3f, 0.5f);
  for (long i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(d.at(p, 0, i).XBar, d.at(p, 0, i).XBarInitial);
    EXPECT_EQ(d.at(p, 0, i).TimeInBar, i * 40320);
  }
}

struct BeamCase {
  const char* name;
  int32_t laterBeamState;
  float expectedX;
};

// One beam ends at x 30; a note of another stem stands 2 units right of it.
TEST(OnsetAlignment, ABeamStartIsNeverMovedOntoABeamEnd) {
  const BeamCase cases[] = {
      {"begins a beam", 1, 32},
      {"not beamed", 0, 30},
  };
  for (const BeamCase& c : cases) {
    SCOPED_TRACE(c.name);
    RhythmDocument d;
    const long p = d.AddPart();
    d.AddBar(p, {Note(10, 20160).stem(1, false).beam(1, 100), Note(30, 20160).stem(2, false).beam(3, 100),
                 Note(32, 20160).stem(3, true).beam(c.laterBeamState, c.laterBeamState ? 101 : 0)});
    PrepareRhythmSymbols(d.document());
    AlignBarOnsets(d.document(), 0, -1, 2.0f, 0.3f, 0.5f);
    EXPECT_EQ(d.at(p, 0, 2).XBar, c.expectedX);
  }
}

TEST(OnsetAlignment, TwoNotesOfOneBeamStayApart) {
  RhythmDocument d;
  const long p = d.AddPart();
  // The second note of the group lies within every tolerance of the first.
  d.AddBar(p, {Note(10, 20160).stem(1, false).beam(1, 9), Note(12, 20160).stem(2, true).beam(3, 9)});
  PrepareRhythmSymbols(d.document());
  AlignBarOnsets(d.document(), 0, -1, 2.4f, 0.6f, 0.7f);
  EXPECT_EQ(d.at(p, 0, 1).XBar, 12);
}

// A note stemmed one way, then a note stemmed the other way whose head
// stands clear of it (heads 7 units apart, stems on their facing sides),
// well within the widest tolerance: two voices in one column set the upper
// one's stem up, so only that order sounds together.
TEST(OnsetAlignment, AStemTurnedWithTheHeadsFollows) {
  struct Case {
    const char* name;
    bool firstDown;
    float firstY, laterY;
    float laterX;
    int32_t beam;        // the later note's beam state, 0 when unbeamed
    int tremolo;         // 1: a tremolo between the notes, 2: strokes on the later one
    float expectedX;
  } cases[] = {
      {"up below, then down above", false, 30, 10, 27, 0, 0, 27},
      {"down above, then up below", true, 10, 30, 27, 0, 0, 27},
      {"up above, then down below: two voices", false, 10, 30, 27, 0, 0, 10},
      {"heads touching", false, 30, 10, 21, 0, 0, 10},
      {"the later note begins a beam", false, 30, 10, 27, 1, 0, 10},
      {"a tremolo between them", false, 30, 10, 27, 0, 1, 10},
      {"strokes on the later note's stem", false, 30, 10, 27, 0, 2, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RhythmDocument d;
    const long p = d.AddPart();
    Sym first = Note(10).stem(1, c.firstDown).y(c.firstY);
    Sym later = Note(c.laterX).stem(2, !c.firstDown).y(c.laterY).beam(c.beam, c.beam ? 5 : 0);
    // Each stem on its head's edge: the heads' gap is their boxes'.
    first.s.note.stemX = c.firstDown ? first.s.boxLeft : first.s.boxRight;
    later.s.note.stemX = c.firstDown ? later.s.boxRight : later.s.boxLeft;
    if (c.tremolo == 1) {
      first.tuplet(2, 1);
      later.tuplet(2, 1);
    }
    d.AddBar(p, {first, later});
    if (c.tremolo == 2) AddTremoloStroke(&d.at(p, 0, 1), FloatRect{26, 0, 38, 6});
    PrepareRhythmSymbols(d.document());
    AlignBarOnsets(d.document(), 0, -1, 2.0f, 0.3f, 0.5f);
    EXPECT_EQ(d.at(p, 0, 1).XBar, c.expectedX);
  }
}

// Tight spacing: an up-stem sixteenth 14 units right of the lower voice's
// first eighth (and of a note of the staff above), within the widest
// tolerance of both. The lower voice's second eighth, beamed to its first
// and beside the sixteenth, says the sixteenth sounds after that column.
TEST(OnsetAlignment, ANoteGoesWithTheOtherVoiceBesideIt) {
  struct Case {
    const char* name;
    bool staffAbove;  // a note of the staff above in the first column
    bool besideIt;    // the lower voice's second eighth 1 unit right of the sixteenth
    float expectedX;
  } cases[] = {
      {"the lower voice's next eighth beside it", false, true, 24},
      {"the lower voice's first eighth alone", false, false, 10},
      {"a note of the staff above too, the next eighth beside it", true, true, 24},
      {"a note of the staff above too, no eighth beside it", true, false, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RhythmDocument d;
    const long p = d.AddPart();
    std::vector<Sym> bar = {Note(10, 20160).stem(1, true).y(40).beam(1, 7).staff(1)};
    if (c.staffAbove) bar.push_back(Note(10).stem(4, false).y(-20));
    const long sixteenth = static_cast<long>(bar.size());
    bar.push_back(Note(24, 10080).stem(2, false).y(10).beam(1, 8).staff(1));
    if (c.besideIt) bar.push_back(Note(25, 20160).stem(3, true).y(45).beam(2, 7).staff(1));
    d.AddBar(p, bar);
    PrepareRhythmSymbols(d.document());
    AlignBarOnsets(d.document(), 0, -1, 2.0f, 0.3f, 0.5f);
    EXPECT_EQ(d.at(p, 0, sixteenth).XBar, c.expectedX);
    if (c.besideIt) {
      EXPECT_EQ(d.at(p, 0, sixteenth + 1).XBar, 24);
    }
  }
}

TEST(OnsetAlignment, RestsJoinNotesAcrossParts) {
  RhythmDocument d;
  const long a = d.AddPart();
  const long b = d.AddPart();
  d.AddBar(a, {Note(10), Note(50)});
  d.AddBar(b, {Rest(12), Rest(51)});
  PrepareRhythmSymbols(d.document());
  AlignBarOnsets(d.document(), 0, -1, 0.01f, 0.3f, 0.5f);
  EXPECT_EQ(d.at(b, 0, 0).XBar, 10);
  EXPECT_EQ(d.at(b, 0, 1).XBar, 50);
  // Only the part asked for moves.
  AlignBarOnsets(d.document(), 0, a, 0.01f, 0.3f, 0.5f);
  EXPECT_EQ(d.at(b, 0, 1).XBar, 50);
}

TEST(OnsetAlignment, ASmallNoteOverAFullOneIsACueNote) {
  RhythmDocument d;
  const long p = d.AddPart();
  d.AddBar(p, {Note(10).stem(1, false), Note(11, 20160).grace().stem(2, false)});
  PrepareRhythmSymbols(d.document());
  AlignBarOnsets(d.document(), 0, -1, 0.01f, 0.3f, 0.5f);
  EXPECT_EQ(d.at(p, 0, 1).isGrace, 0);
  EXPECT_EQ(d.at(p, 0, 1).isCue, 1);
  EXPECT_EQ(d.at(p, 0, 0).isCue, 0);
}

TEST(OnsetAlignment, ABarWithoutInterlineUsesTen) {
  RhythmDocument d;
  const long p = d.AddPart();
  // 4 units apart: within 0.5 interline of 10, not of a zero interline.
  d.AddBar(p, {Rest(10), Note(14)})->interline = 0;
  PrepareRhythmSymbols(d.document());
  AlignBarOnsets(d.document(), 0, -1, 0.01f, 0.3f, 0.5f);
  EXPECT_EQ(d.at(p, 0, 1).XBar, 10);
}

}  // namespace onset_alignment_test

// Voices that enter a bar after its start with no rest printed before
// them (a hidden rest), and notes of two voices standing a little apart:
// where each sounds, as the voice timing reads them from the other voices.
#include <gtest/gtest.h>

#include <vector>

#include "tests/recognition/rhythm_bars.h"

namespace late_voices_test {

constexpr int32_t kEighth = kQuarterTicks / 2;
constexpr int32_t kSixteenth = kQuarterTicks / 4;
constexpr int32_t kTripletEighth = kEighth * 2 / 3;

// The first voicing of a bar index, its onsets aligned with narrow factors
// (notes a few units apart keep their own x).
void VoiceNarrowly(RhythmDocument& d, long b) {
  int32_t running = 0, barDuration = 0;
  ApplyTimeSignatures(d.document(), b, &running, &barDuration);
  AlignBarOnsets(d.document(), b, -1, 0.01f, 0.3f, 0.5f);
  ComputeBarVoices(d.document(), b, running);
}

struct LateEntryCase {
  const char* name;
  std::vector<Sym> symbols;  // a 2/4 bar of a two-staff part
  long late;                 // the first note of the voice entering late
  int32_t onset;             // where it sounds
};

// Piano bars as LilyPond prints them with hidden rests: the lower staff's
// notes never share an x with each other, so the staff reads as one voice
// running past the bar's end unless the voice entering late takes its time
// from the notes it meets. Where it meets none it ends with the bar; where
// that would not leave it after the note before it, it follows that note's
// end, as before, and the staff stays one voice.
TEST(LateVoices, AVoiceEnteringAfterAHiddenRestKeepsTimeWithTheNotesItMeets) {
  const LateEntryCase cases[] = {
      {"a quarter at the other staff's quarter after its eighth rest",
       {Time(2, 2, 4), Rest(10, kEighth).y(0), Note(10, kQuarterTicks).dots(1).stem(1, true).y(30),
        Note(50).stem(2, false).y(5), Note(130, kEighth).stem(3, false).y(5),
        Note(130, kEighth).stem(4, true).y(30), Note(10, kQuarterTicks).dots(1).stem(5, true).staff(1).y(130),
        Note(50).stem(6, false).staff(1).y(110), Note(130, kEighth).stem(7, true).staff(1).y(130)},
       7,
       kEighth},
      {"a beamed pair whose second note meets the other staff's eighth",
       {Time(2, 2, 4), Note(10).stem(1, true).y(20), Note(90, kEighth).stem(2, true).y(20),
        Note(130, kEighth).stem(3, false).y(20), Note(10, kQuarterTicks).dots(1).stem(4, true).staff(1).y(130),
        Note(50, kEighth).stem(5, false).beam(1, 9).staff(1).y(110),
        Note(90, kEighth).stem(6, false).beam(3, 9).staff(1).y(110),
        Note(130, kEighth).stem(7, true).staff(1).y(130)},
       5,
       kEighth},
      {"a dotted quarter meeting no note ends with the bar",
       {Time(2, 2, 4), Note(10, kHalfTicks).stem(1, true).y(20),
        Note(50, kQuarterTicks).dots(1).stem(2, false).y(0), Note(10, kHalfTicks).stem(3, true).staff(1).y(120)},
       2,
       kEighth},
      {"a half too long to end with the bar follows the quarter",
       {Time(2, 2, 4), Note(10).stem(1, true).y(20), Note(50, kHalfTicks).stem(2, false).y(0),
        Note(10, kHalfTicks).stem(3, true).staff(1).y(120)},
       2,
       kQuarterTicks},
  };
  for (const LateEntryCase& c : cases) {
    SCOPED_TRACE(c.name);
    RhythmDocument d;
    d.document()->options.multiVoices = 1;
    const long p = d.AddPart(2);
    d.AddBar(p, c.symbols);
    PrepareRhythmSymbols(d.document());
    VoiceNarrowly(d, 0);
    EXPECT_EQ(d.at(p, 0, c.late).TimeInBar, c.onset);
    // Its voice is its own: the notes before it on its staff are another's.
    for (long i = 1; i < c.late; ++i) {
      if (d.at(p, 0, i).staff == d.at(p, 0, c.late).staff && c.onset != kQuarterTicks) {
        EXPECT_NE(d.at(p, 0, i).voice, d.at(p, 0, c.late).voice) << i;
      }
    }
    const bool fits = c.onset != kQuarterTicks;
    EXPECT_EQ(d.bar(p, 0)->physicalDuration, fits ? kHalfTicks : kHalfTicks + kQuarterTicks);
  }
}

// A voice entering late whose first note stands alone at its x takes its
// time from a later note of it that meets another voice: two eighths with
// stems down, the second under the second of two quarters.
TEST(LateVoices, AVoiceMeetingAnotherOnlyAtALaterNoteTakesItsTimeFromThere) {
  RhythmDocument d;
  d.document()->options.multiVoices = 1;
  const long p = d.AddPart();
  d.AddBar(p, {Time(2, 2, 4), Note(10).stem(1, false).y(0), Note(50, kEighth).stem(2, true).y(30),
               Note(90).stem(3, false).y(0), Note(90, kEighth).stem(4, true).y(30)});
  PrepareRhythmSymbols(d.document());
  VoiceNarrowly(d, 0);
  const struct {
    long symbol;
    bool late;
    int32_t onset;
  } expected[] = {{1, false, 0}, {2, true, kEighth}, {3, false, kQuarterTicks}, {4, true, kQuarterTicks}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.symbol);
    EXPECT_EQ(d.at(p, 0, e.symbol).TimeInBar, e.onset);
    EXPECT_EQ(d.at(p, 0, e.symbol).voice == d.at(p, 0, 2).voice, e.late);
  }
}

// A staff of one note per x that fills its bar is voiced as one voice
// without a search for more; one that runs past the bar and that no
// further voice fills without putting notes out of their order stays one
// voice too.
TEST(LateVoices, AOneVoiceStaffIsSplitOnlyWhereThatFillsTheBar) {
  for (const bool fills : {true, false}) {
    SCOPED_TRACE(fills);
    RhythmDocument d;
    d.document()->options.multiVoices = 1;
    const long p = d.AddPart();
    std::vector<Sym> symbols = {Time(2, 2, 4), Note(10).stem(1, false), Note(50).stem(2, true)};
    if (!fills) symbols.push_back(Note(90).stem(3, false));
    d.AddBar(p, symbols);
    PrepareRhythmSymbols(d.document());
    VoiceNarrowly(d, 0);
    for (long i = 2; i < d.count(p, 0); ++i) {
      EXPECT_EQ(d.at(p, 0, i).voice, d.at(p, 0, 1).voice) << i;
      EXPECT_EQ(d.at(p, 0, i).TimeInBar, kQuarterTicks * (i - 1)) << i;
    }
    if (fills) {
      EXPECT_EQ(VoiceSearchCallCount(), 3);
    }
  }
}

struct BesideCase {
  const char* name;
  int32_t before;   // the value before the note standing beside the triplet's last eighth
  int32_t onset;    // where that note sounds
  int32_t tripletLast;  // where the triplet's last eighth sounds
};

// A 2/4 bar of one staff: beamed triplet eighths with stems down and a
// quarter, and above them a note and a sixteenth, the sixteenth standing 4
// units right of the triplet's last eighth (less than half a head) and a
// quarter at the second beat. After a dotted eighth the sixteenth sounds a
// twelfth of a beat after the triplet's eighth: it is timed on its own, and
// the triplet keeps its time. After a plain eighth its voice has not run on
// so far, and it is held to the triplet's eighth, as the grouping always
// did.
TEST(LateVoices, ANoteBesideAnotherVoicesNoteSoundsWhereItsOwnVoiceHasRunTo) {
  const BesideCase cases[] = {
      {"after a dotted eighth", kEighth + kEighth / 2, kEighth + kEighth / 2, 2 * kTripletEighth},
      {"after an eighth", kEighth, 2 * kTripletEighth, 2 * kTripletEighth},
  };
  for (const BesideCase& c : cases) {
    SCOPED_TRACE(c.name);
    RhythmDocument d;
    d.document()->options.multiVoices = 1;
    const long p = d.AddPart();
    Sym first = Note(10, kEighth).stem(1, false).y(0);
    if (c.before != kEighth) first.dots(1);
    d.AddBar(p, {Time(2, 2, 4), first, Note(10, kEighth).tuplet(3, 2).stem(2, true).beam(1, 5).y(30),
                 Note(30, kEighth).tuplet(3, 2).stem(3, true).beam(2, 5).y(30),
                 Note(50, kEighth).tuplet(3, 2).stem(4, true).beam(3, 5).y(30),
                 Note(54, kSixteenth).stem(5, false).y(0), Note(90).stem(6, false).y(0),
                 Note(90).stem(7, true).y(30)});
    PrepareRhythmSymbols(d.document());
    VoiceNarrowly(d, 0);
    EXPECT_EQ(d.at(p, 0, 4).TimeInBar, c.tripletLast);
    EXPECT_EQ(d.at(p, 0, 5).TimeInBar, c.onset);
    if (c.before != kEighth) {
      EXPECT_EQ(d.at(p, 0, 6).TimeInBar, kQuarterTicks);
      EXPECT_EQ(d.bar(p, 0)->physicalDuration, kHalfTicks);
    }
  }
}

}  // namespace late_voices_test

// Voices and chords: how one part's bar is split into voices, how chords
// hold together, how parts in other metres are stretched, and which
// duration a bar index expects.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "recognition/records/slur_records.h"
#include "tests/recognition/rhythm_bars.h"
#include "tests/support/test_interface.h"

namespace bar_voices_test {

// The steps of the correction that lead to a bar index's voices.
void VoiceBarIndex(RhythmDocument& d, long b, int32_t* running) {
  int32_t barDuration = 0;
  ApplyTimeSignatures(d.document(), b, running, &barDuration);
  AlignBarOnsets(d.document(), b, -1, 2.0f, 0.3f, 0.5f);
  ComputeBarVoices(d.document(), b, *running);
}

TEST(BarVoices, SingleStemsOnePerOnsetStayInOneVoiceWithoutSearch) {
  RhythmDocument d;
  const long p = d.AddPart();
  d.AddBar(p, {Time(2, 4, 4), Note(10).stem(1, false), Note(50).stem(2, true), Note(90).stem(3, false),
               Note(130).stem(4, true)});
  PrepareRhythmSymbols(d.document());
  int32_t running = 0;
  VoiceBarIndex(d, 0, &running);
  for (long i = 1; i < 5; ++i) EXPECT_EQ(d.at(p, 0, i).voice, 0) << i;
  // One call per note and the last one that scores.
  EXPECT_EQ(VoiceSearchCallCount(), 5);
  EXPECT_EQ(d.bar(p, 0)->expectedDuration, kWholeTicks);
  EXPECT_EQ(d.bar(p, 0)->physicalDuration, kWholeTicks);
}

struct SameXCase {
  const char* name;
  Sym upper, lower;
  bool sameVoice;
};

TEST(BarVoices, NotesAtOneXSplitUnlessTheyShareStemAndDuration) {
  const SameXCase cases[] = {
      {"other durations", Note(10, kHalfTicks).stem(1, false), Note(10).stem(2, true).y(30), false},
      {"other stems", Note(10).stem(1, false), Note(10).stem(2, true).y(30), false},
      {"chord", Note(10).stem(1, false), Note(10).stem(1, false).y(30), true},
  };
  for (const SameXCase& c : cases) {
    SCOPED_TRACE(c.name);
    RhythmDocument d;
    d.document()->options.multiVoices = 1;
    const long p = d.AddPart();
    d.AddBar(p, {c.upper, c.lower, Note(80).stem(3, true).y(30)});
    PrepareRhythmSymbols(d.document());
    int32_t running = 0;
    VoiceBarIndex(d, 0, &running);
    EXPECT_EQ(d.at(p, 0, 0).voice == d.at(p, 0, 1).voice, c.sameVoice);
    EXPECT_EQ(d.at(p, 0, 0).chordWithNext, c.sameVoice ? 1 : 0);
  }
}

TEST(BarVoices, ABeamedGroupIsNeverSplit) {
  RhythmDocument d;
  d.document()->options.multiVoices = 1;
  const long p = d.AddPart();
  // The beam's stems point both ways; a held note shares its first x.
  d.AddBar(p, {Note(10, kHalfTicks).stem(1, false), Note(10, 20160).stem(2, true).beam(1, 5).y(30),
               Note(30, 20160).stem(3, false).beam(2, 5), Note(50, 20160).stem(4, true).beam(3, 5).y(30),
               Note(70, 20160).stem(6, true).y(30)});
  PrepareRhythmSymbols(d.document());
  int32_t running = 0;
  VoiceBarIndex(d, 0, &running);
  EXPECT_NE(d.at(p, 0, 0).voice, d.at(p, 0, 1).voice);
  EXPECT_EQ(d.at(p, 0, 1).voice, d.at(p, 0, 2).voice);
  EXPECT_EQ(d.at(p, 0, 2).voice, d.at(p, 0, 3).voice);
}

struct TwoStaffCase {
  const char* name;
  int16_t thirdStaff, lastStaff;  // the staves of the beam's last two notes
  bool fourthAtStart;             // a quarter beside the three notes at the first x
  bool beamInOneVoice;    // the beam's notes in one voice, at their times
  bool staffVoices;       // the lower staff voiced apart (voices from 3)
};

// A 2/4 bar of a two-staff part: a half note on each staff and a beam of
// four eighths that starts on the lower staff and ends on the upper one
// or stays on the lower one. With a fourth note at the first x the staves
// together cannot be voiced in three voices: the staves are voiced one by
// one rather than not at all, and a beam's one note on the other staff is
// voiced with the rest of its group.
TEST(BarVoices, ABeamAcrossTheStavesIsVoicedWithBothStaves) {
  const TwoStaffCase cases[] = {
      {"beam across the staves", 0, 0, false, true, false},
      {"beam on one staff", 1, 1, false, true, true},
      {"beam across, four notes at one x", 0, 0, true, false, true},
      {"beam across to one note, four notes at one x", 1, 0, true, true, true},
  };
  for (const TwoStaffCase& c : cases) {
    SCOPED_TRACE(c.name);
    RhythmDocument d;
    d.document()->options.multiVoices = 1;
    const long p = d.AddPart(2);
    const auto beamY = [](int16_t staff) { return staff == 0 ? 30.0f : 120.0f; };
    std::vector<Sym> symbols = {Time(2, 2, 4), Note(10, kHalfTicks).stem(1, false).staff(0),
                                Note(10, 20160).stem(2, false).beam(1, 7).staff(1).y(130),
                                Note(10, kHalfTicks).stem(3, true).staff(1).y(140),
                                Note(50, 20160).stem(4, false).beam(2, 7).staff(1).y(125),
                                Note(90, 20160).stem(5, false).beam(2, 7).staff(c.thirdStaff).y(beamY(c.thirdStaff)),
                                Note(130, 20160).stem(6, false).beam(3, 7).staff(c.lastStaff).y(beamY(c.lastStaff))};
    if (c.fourthAtStart) symbols.push_back(Note(10).stem(8, true).staff(0).y(35));
    d.AddBar(p, symbols);
    ASSERT_TRUE(CorrigeSequenceRythmique(d.document()));
    if (c.beamInOneVoice) {
      const long beam[] = {2, 4, 5, 6};
      for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(d.at(p, 0, beam[i]).TimeInBar, 20160 * i) << i;
        EXPECT_EQ(d.at(p, 0, beam[i]).voice, d.at(p, 0, 2).voice) << i;
      }
      EXPECT_EQ(d.bar(p, 0)->physicalDuration, kHalfTicks);
    } else {
      EXPECT_NE(d.at(p, 0, 1).voice, d.at(p, 0, 7).voice);
    }
    EXPECT_EQ(d.at(p, 0, 3).voice >= 3, c.staffVoices);
    EXPECT_EQ(d.bar(p, 0)->expectedDuration, kHalfTicks);
  }
}

struct FourVoiceCase {
  const char* name;
  int16_t staves;       // of the part; the four voices stand on its first staff
  bool multiVoices;
  bool fourVoices;      // each note at the first x in a voice of its own
};

// A 2/4 bar of four voices on one staff, as guitar music prints them: at
// the first x a half and a quarter with stems up, a half and a quarter
// with stems down, each quarter followed by another. Three voices cannot
// hold it (two notes at one x with other stems never share a voice); a part
// of one staff takes a fourth, a staff of a two-staff part keeps three.
TEST(BarVoices, AOneStaffPartTakesAFourthVoiceWhenThreeVoiceNothing) {
  const FourVoiceCase cases[] = {
      {"one staff", 1, true, true},
      {"first staff of two", 2, true, false},
      {"one staff, one voice only", 1, false, false},
  };
  for (const FourVoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    RhythmDocument d;
    d.document()->options.multiVoices = c.multiVoices;
    const long p = d.AddPart(c.staves);
    std::vector<Sym> symbols = {Time(2, 2, 4),
                                Note(10, kHalfTicks).stem(1, false).y(0),
                                Note(10).stem(2, false).y(10),
                                Note(10, kHalfTicks).stem(3, true).y(30),
                                Note(10).stem(4, true).y(40),
                                Note(50).stem(5, false).y(10),
                                Note(50).stem(6, true).y(40)};
    if (c.staves == 2) symbols.push_back(Note(10, kHalfTicks).stem(7, true).staff(1).y(120));
    d.AddBar(p, symbols);
    PrepareRhythmSymbols(d.document());
    int32_t running = 0;
    VoiceBarIndex(d, 0, &running);
    bool distinct = true;
    for (long i = 1; i <= 4; ++i)
      for (long k = i + 1; k <= 4; ++k) distinct = distinct && d.at(p, 0, i).voice != d.at(p, 0, k).voice;
    EXPECT_EQ(distinct, c.fourVoices);
    if (!c.fourVoices) continue;
    // Each quarter goes on in its own voice, after the first.
    EXPECT_EQ(d.at(p, 0, 5).voice, d.at(p, 0, 2).voice);
    EXPECT_EQ(d.at(p, 0, 6).voice, d.at(p, 0, 4).voice);
    EXPECT_EQ(d.at(p, 0, 5).TimeInBar, kQuarterTicks);
    EXPECT_EQ(d.at(p, 0, 6).TimeInBar, kQuarterTicks);
    EXPECT_EQ(d.bar(p, 0)->physicalDuration, kHalfTicks);
  }
}

// A 3/4 bar as a piano's upper staff prints it: a dotted half with its
// stem up, a quarter rest beside it, then two quarters with stems down and,
// at the first of them, a half with a stem of its own; a dotted half on the
// lower staff. Two voices hold the upper staff only with the half after the
// dotted half, past the bar's end; a third voice fills it, the half beside
// the quarters.
TEST(BarVoices, AFurtherVoiceIsTakenWhereFewerLeaveTheBarTooLong) {
  RhythmDocument d;
  d.document()->options.multiVoices = 1;
  const long p = d.AddPart(2);
  d.AddBar(p, {Time(2, 3, 4), Note(10, kHalfTicks).dots(1).stem(1, false).y(0), Rest(10).y(30),
               Note(50).stem(2, true).y(20), Note(50, kHalfTicks).stem(3, true).y(40), Note(90).stem(4, true).y(20),
               Note(10, kHalfTicks).dots(1).stem(5, true).staff(1).y(120)});
  PrepareRhythmSymbols(d.document());
  int32_t running = 0;
  VoiceBarIndex(d, 0, &running);
  EXPECT_NE(d.at(p, 0, 4).voice, d.at(p, 0, 3).voice);
  EXPECT_NE(d.at(p, 0, 4).voice, d.at(p, 0, 1).voice);
  EXPECT_EQ(d.at(p, 0, 3).TimeInBar, kQuarterTicks);
  EXPECT_EQ(d.at(p, 0, 4).TimeInBar, kQuarterTicks);
  EXPECT_EQ(d.at(p, 0, 5).TimeInBar, kHalfTicks);
  EXPECT_EQ(d.bar(p, 0)->physicalDuration, kHalfTicks + kQuarterTicks);
}

struct LateVoiceCase {
  const char* name;
  int32_t late;      // the down note entering at the second quarter
  bool fourthVoice;  // it takes a voice of its own
};

// A 2/4 bar whose three voices hold notes from its start (a half and a
// quarter with stems up, a half with a stem down) and a down note entering
// at the second quarter. Three voices take it only after the down half,
// past the bar's end; a fourth voice is taken where it fills the bar, not
// where the bar stays too long with it too.
TEST(BarVoices, AFourthVoiceIsTakenWhereThreeLeaveTheBarTooLongAndFourFillIt) {
  const LateVoiceCase cases[] = {
      {"a quarter fills the bar in a fourth voice", kQuarterTicks, true},
      {"a half is too long in any voice", kHalfTicks, false},
  };
  for (const LateVoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    RhythmDocument d;
    d.document()->options.multiVoices = 1;
    const long p = d.AddPart();
    d.AddBar(p, {Time(2, 2, 4), Note(10, kHalfTicks).stem(1, false).y(0), Note(10).stem(2, false).y(10),
                 Note(10, kHalfTicks).stem(3, true).y(30), Note(50).stem(5, false).y(10),
                 Note(50, c.late).stem(6, true).y(40)});
    PrepareRhythmSymbols(d.document());
    int32_t running = 0;
    VoiceBarIndex(d, 0, &running);
    const RecSymbol& late = d.at(p, 0, 5);
    bool own = true;
    for (long i = 1; i <= 4; ++i) own = own && d.at(p, 0, i).voice != late.voice;
    EXPECT_EQ(own, c.fourthVoice);
    if (c.fourthVoice) {
      EXPECT_EQ(late.TimeInBar, kQuarterTicks);
      EXPECT_EQ(d.bar(p, 0)->physicalDuration, kHalfTicks);
    }
  }
}

struct MetreCase {
  const char* name;
  int16_t numerator, denominator;
  int32_t firstPartQuarter;  // compatible duration of the 3/4 part's quarter
};

TEST(BarVoices, APartInAnotherBarLengthIsStretched) {
  const MetreCase cases[] = {
      {"6/8 beside 3/4", 6, 8, 40320},
      {"4/4 beside 3/4", 4, 4, 53760},
  };
  for (const MetreCase& c : cases) {
    SCOPED_TRACE(c.name);
    RhythmDocument d;
    const long a = d.AddPart();
    const long b = d.AddPart();
    d.AddBar(a, {Time(2, 3, 4), Note(10), Note(50), Note(90)});
    d.AddBar(b, {Time(2, c.numerator, c.denominator), Note(10, 20160), Note(30, 20160), Note(50, 20160),
                 Note(70, 20160), Note(90, 20160), Note(110, 20160)});
    PrepareRhythmSymbols(d.document());
    int32_t running = 0, barDuration = 0;
    ApplyTimeSignatures(d.document(), 0, &running, &barDuration);
    EXPECT_EQ(d.at(a, 0, 1).compatibleDuration, c.firstPartQuarter);
    EXPECT_EQ(d.at(b, 0, 1).compatibleDuration, 20160);
  }
}

struct PickupCase {
  const char* name;
  int parts;
  bool scoreStart;  // the short bar opens the score
  int32_t expected;
};

// A bar holding a single quarter note in 4/4.
TEST(BarVoices, AShortFirstBarKeepsItsLength) {
  const PickupCase cases[] = {
      {"two parts agree", 2, true, 40320},
      {"one part at the start", 1, true, 40320},
      {"two parts agree later on", 2, false, 40320},
      {"one part later on", 1, false, kWholeTicks},
  };
  for (const PickupCase& c : cases) {
    SCOPED_TRACE(c.name);
    RhythmDocument d;
    for (int n = 0; n < c.parts; ++n) {
      const long p = d.AddPart();
      if (!c.scoreStart) d.AddBar(p, {Time(2, 4, 4), Note(10), Note(50), Note(90), Note(130)});
      d.AddBar(p, {Time(2, 4, 4), Note(10)});
      d.AddBar(p, {Note(10), Note(50), Note(90), Note(130)});
    }
    ASSERT_TRUE(CorrigeSequenceRythmique(d.document()));
    const long shortBar = c.scoreStart ? 0 : 1;
    for (int n = 0; n < c.parts; ++n) {
      EXPECT_EQ(d.bar(n, shortBar)->expectedDuration, c.expected);
      // Every later time moves with it.
      EXPECT_EQ(d.bar(n, shortBar + 1)->startTime, d.bar(n, shortBar)->startTime + c.expected);
      EXPECT_EQ(d.at(n, shortBar + 1, 1).absoluteTime, d.bar(n, shortBar + 1)->startTime + 40320);
    }
  }
}

struct WholeRestCase {
  const char* name;
  bool scoreStart;     // the bar opens the score
  int partsWithNotes;  // beside the part with the whole rest, each holding three quarters
  int32_t expected;
};

// In 4/4, one part rests the whole bar while the others hold three
// quarters: the rest takes the bar's length, which the parts with notes
// set only when two of them agree or when the bar is a pickup.
TEST(BarVoices, AWholeBarRestBesideOnePartWithNotesKeepsTheTimeSignature) {
  const WholeRestCase cases[] = {
      {"one part with notes later on", false, 1, kWholeTicks},
      {"one part with notes in a pickup", true, 1, 3 * kQuarterTicks},
      {"two parts with notes agree later on", false, 2, 3 * kQuarterTicks},
  };
  for (const WholeRestCase& c : cases) {
    SCOPED_TRACE(c.name);
    RhythmDocument d;
    const long resting = d.AddPart();
    if (!c.scoreStart) d.AddBar(resting, {Time(2, 4, 4), Rest(200, kWholeTicks)});
    d.AddBar(resting, {Time(2, 4, 4), Rest(200, kWholeTicks)});
    for (int n = 0; n < c.partsWithNotes; ++n) {
      const long p = d.AddPart();
      if (!c.scoreStart) d.AddBar(p, {Time(2, 4, 4), Note(10), Note(50), Note(90), Note(130)});
      d.AddBar(p, {Time(2, 4, 4), Note(10), Note(50), Note(90)});
    }
    ASSERT_TRUE(CorrigeSequenceRythmique(d.document()));
    const long b = c.scoreStart ? 0 : 1;
    EXPECT_EQ(d.bar(resting, b)->expectedDuration, c.expected);
    EXPECT_EQ(d.at(resting, b, 1).TimeInBar, 0);
    EXPECT_EQ(d.at(resting, b, 1).compatibleDuration, c.expected);
    for (int n = 1; n <= c.partsWithNotes; ++n) EXPECT_EQ(d.bar(n, b)->expectedDuration, c.expected);
  }
}

Handle SlurEnds(int32_t id, bool start) {
  SlurEnd end;
  std::memset(&end, 0, sizeof end);
  end.slurId = id;
  end.isStart = start;
  end.isTie = 1;
  Handle h = NewHandleBudget(sizeof end);
  std::memcpy(*h, &end, sizeof end);
  return h;
}

TEST(BarVoices, ATiedNoteKeepsTheVoiceItIsTiedFrom) {
  for (const bool tied : {true, false}) {
    SCOPED_TRACE(tied);
    RhythmDocument d;
    d.document()->options.multiVoices = 1;
    const long p = d.AddPart();
    Sym from = Note(50).stem(3, true).y(30);
    Sym to = Note(10, kHalfTicks).stem(4, true).y(30);
    if (tied) {
      from.s.slurs = SlurEnds(77, true);
      to.s.slurs = SlurEnds(77, false);
    }
    d.AddBar(p, {Note(10, kHalfTicks).stem(1, false), Note(10).stem(2, true).y(30), from});
    d.AddBar(p, {to});
    ASSERT_TRUE(CorrigeSequenceRythmique(d.document()));
    ASSERT_EQ(d.at(p, 0, 2).voice, 1);
    EXPECT_EQ(d.at(p, 1, 0).voice, tied ? 1 : 0);
  }
}

// Two rests at each of 16 x positions: 2^16 ways to voice them.
TEST(BarVoices, TheSearchIsCutAfterThirtyThousandCalls) {
  RhythmDocument d;
  d.document()->options.multiVoices = 1;
  const long p = d.AddPart();
  std::vector<Sym> rests;
  for (int i = 0; i < 16; ++i) {
    rests.push_back(Rest(10 + 20.0f * i, 20160));
    rests.push_back(Rest(10 + 20.0f * i, 20160).y(40));
  }
  d.AddBar(p, rests);
  PrepareRhythmSymbols(d.document());
  EXPECT_GT(ComputeStaffVoices(d.document(), d.part(p), -1, 0, 0), 0);
  EXPECT_GT(VoiceSearchCallCount(), 30000);
  EXPECT_LE(VoiceSearchCallCount(), 30000 + 2 * 32 + 1);
  // The first assignment met is kept: the pairs split over two voices.
  for (long i = 0; i < 32; i += 2) EXPECT_NE(d.at(p, 0, i).voice, d.at(p, 0, i + 1).voice) << i;
}

TEST(BarVoices, AVoiceAboveFiveIsReportedAndNotLinked) {
  RhythmDocument d;
  const long p = d.AddPart();
  Sym wrong = Note(10).stem(1, false);
  wrong.s.voice = 9;
  RecBar* bar = d.AddBar(p, {wrong, Note(10).stem(1, false)});
  std::string reported;
  DiagnosticHooks diagnostics;
  static std::string* sink = nullptr;
  sink = &reported;
  DiagnosticHooks::OnLetal() = [](const char* module, long, const char* text) {
    *sink = std::string(module) + ": " + text;
  };
  CalculeAccordBar(bar, 0);
  EXPECT_EQ(reported, "pdfvoice: CalculeAccordBar voice 9 err");
  EXPECT_EQ(d.at(p, 0, 0).chordWithNext, 0);
}

}  // namespace bar_voices_test

// The rhythm correction: which bars its strategies touch, what each
// strategy changes, the report of bars still wrong, and input that must
// not break it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "recognition/records/document_messages.h"
#include "recognition/rhythm/rhythm_symbols.h"
#include "tests/recognition/rhythm_bars.h"
#include "tests/support/interface_strings.h"
#include "tests/support/test_interface.h"

namespace rhythm_correction_test {

// Installs capture services that count stop polls, keep the error lines
// and name the interface texts, for the time of a test.
class RhythmCorrection : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = gCaptureFolders;
    polls_ = 0;
    errors_.clear();
    diagnostics_.ops().StopRequested = [] {
      ++polls_;
      return false;
    };
    DiagnosticHooks::OnError() = [](const char* module, long, const char* text) {
      errors_.push_back(std::string(module) + ": " + text);
    };
  }
  void TearDown() override { gCaptureFolders = saved_; }

  static std::vector<Sym> BeamedEighths(int count, int32_t beamId) {
    std::vector<Sym> notes;
    for (int i = 0; i < count; ++i)
      notes.push_back(Note(10 + 20.0f * i, 20160).stem(beamId * 100 + i, false).beam(i == 0 ? 1 : i == count - 1 ? 3 : 2,
                                                                                       beamId));
    return notes;
  }
  // A part whose first bar sets 2/4 and holds two quarters.
  static long AddTwoFourPart(RhythmDocument* d) {
    const long p = d->AddPart();
    std::vector<Sym> first = Quarters(2, 20);
    first.insert(first.begin(), Time(2, 2, 4));
    d->AddBar(p, first);
    return p;
  }
  static std::vector<Sym> Quarters(int count, float firstX = 10) {
    std::vector<Sym> notes;
    for (int i = 0; i < count; ++i) notes.push_back(Note(firstX + 40.0f * i).stem(900 + i, false));
    return notes;
  }

  static long polls_;
  static std::vector<std::string> errors_;
  DiagnosticHooks diagnostics_;
  InterfaceStrings strings_{InterfaceStrings::Numbered(131, 10)};
  CaptureFolders saved_;
};
long RhythmCorrection::polls_ = 0;
std::vector<std::string> RhythmCorrection::errors_;

TEST_F(RhythmCorrection, SixBeamedEighthsInTwoFourBecomeTriplets) {
  RhythmDocument d;
  const long p = AddTwoFourPart(&d);
  d.AddBar(p, BeamedEighths(6, 1));
  ASSERT_TRUE(CorrigeSequenceRythmique(d.document()));
  const RecBar* bar = d.bar(p, 1);
  EXPECT_EQ(bar->expectedDuration, 80640);
  EXPECT_EQ(bar->physicalDuration, 80640);
  for (long i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(d.at(p, 1, i).multiplicateur, 3);
    EXPECT_EQ(d.at(p, 1, i).diviseur, 2);
    EXPECT_EQ(d.at(p, 1, i).compatibleDuration, 13440);
    EXPECT_EQ(d.at(p, 1, i).TimeInBar, 13440 * i);
  }
}

// A chord's heads are one note of its beam group: three beamed two-head
// chords make a triplet, two beamed three-head chords (six heads) do not.
TEST_F(RhythmCorrection, ImpliedTripletsCountAChordOnce) {
  RhythmDocument d;
  const long p = AddTwoFourPart(&d);
  std::vector<Sym> bar;
  const auto chord = [&bar](float x, int heads, int32_t stem, int32_t state, int32_t beam) {
    for (int h = 0; h < heads; ++h) bar.push_back(Note(x, 20160).y(20 + 10.0f * h).stem(stem, false).beam(state, beam));
  };
  chord(10, 2, 101, 1, 1);
  chord(30, 2, 102, 2, 1);
  chord(50, 2, 103, 3, 1);
  chord(70, 3, 201, 1, 2);
  chord(90, 3, 202, 3, 2);
  d.AddBar(p, bar);
  ASSERT_TRUE(CorrigeSequenceRythmique(d.document()));
  EXPECT_EQ(d.bar(p, 1)->physicalDuration, 80640);
  for (long i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    const bool triplet = i < 6;
    EXPECT_EQ(d.at(p, 1, i).multiplicateur, triplet ? 3 : 0);
    EXPECT_EQ(d.at(p, 1, i).compatibleDuration, triplet ? 13440 : 20160);
    EXPECT_EQ(d.at(p, 1, i).TimeInBar, triplet ? 13440 * (i / 2) : 40320 + 20160 * ((i - 6) / 3));
  }
}

// Beamed eighths in threes under a voice of a quarter and a quarter with an
// eighth: the pair standing at the first and third notes of a triplet is
// a triplet too (its number left out by the engraver), and the bar adds
// up; a pair not standing so is left as printed.
TEST_F(RhythmCorrection, AQuarterAndEighthAlongATripletAreATriplet) {
  struct Case {
    const char* name;
    float eighthX;
    bool triplet;
  };
  const Case cases[] = {{"at the third note", 110, true}, {"between the second and third", 100, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RhythmDocument d;
    const long p = AddTwoFourPart(&d);
    std::vector<Sym> bar;
    for (int i = 0; i < 6; ++i) {
      const float x = 10 + 20.0f * i;
      if (x == 10 || x == 70) bar.push_back(Note(x).y(5).stem(500 + i, false));
      bar.push_back(Note(x, 20160).y(30).stem(100 + i, true).beam(i % 3 == 0 ? 1 : i % 3 == 2 ? 3 : 2, 1 + i / 3));
      if (x == 90) bar.push_back(Note(c.eighthX, 20160).y(5).stem(600, false));
    }
    d.AddBar(p, bar);
    ASSERT_TRUE(CorrigeSequenceRythmique(d.document()));
    std::vector<const RecSymbol*> upper;
    for (long i = 0; i < d.count(p, 1); ++i)
      if (!d.at(p, 1, i).note.stemDown) upper.push_back(&d.at(p, 1, i));
    ASSERT_EQ(upper.size(), 3u);
    EXPECT_EQ(upper[0]->multiplicateur, 0);  // the first quarter stands alone
    EXPECT_EQ(upper[1]->multiplicateur, c.triplet ? 3 : 0);
    EXPECT_EQ(upper[2]->multiplicateur, c.triplet ? 3 : 0);
    if (!c.triplet) continue;
    EXPECT_EQ(d.bar(p, 1)->physicalDuration, 80640);
    EXPECT_EQ(upper[1]->compatibleDuration, 26880);
    EXPECT_EQ(upper[2]->compatibleDuration, 13440);
    EXPECT_EQ(upper[1]->TimeInBar, 40320);
    EXPECT_EQ(upper[2]->TimeInBar, 40320 + 26880);
  }
}

// After an implied triplet the next bar goes through the strategies part
// by part (one stop poll per part) although its parts agree; the bar after
// that takes the shortcut again.
TEST_F(RhythmCorrection, AnImpliedTripletForcesTheNextBarThroughTheStrategies) {
  for (const bool triplets : {true, false}) {
    SCOPED_TRACE(triplets);
    RhythmDocument d;
    const long a = d.AddPart();
    const long b = d.AddPart();
    for (long p : {a, b}) {
      std::vector<Sym> first = Quarters(2, 20);
      first.insert(first.begin(), Time(2, 2, 4));
      d.AddBar(p, first);
    }
    d.AddBar(a, triplets ? BeamedEighths(6, 1) : Quarters(2));
    d.AddBar(b, Quarters(2));
    for (int bar = 2; bar < 4; ++bar)
      for (long p : {a, b}) d.AddBar(p, Quarters(2));
    polls_ = 0;
    ASSERT_TRUE(CorrigeSequenceRythmique(d.document()));
    // Shortcut: one poll after the bar; strategies: one per part more.
    EXPECT_EQ(polls_, triplets ? 1 + 3 + 3 + 1 : 4);
    EXPECT_EQ(d.bar(a, 1)->expectedDuration, 80640);
  }
}

// A line with no bar line inside its system is printed unbarred: its
// beamed threes are eighths however long the line runs. Triplets that make
// it fit the time signature are still read, and inside a barred line the
// triplets that only settle the bar's own length stay.
TEST_F(RhythmCorrection, AnUnbarredLineGetsNoImpliedTripletsItsMetreDoesNotAskFor) {
  struct Case {
    const char* name;
    bool unbarred;  // the bar alone on its system
    bool fits;      // triplets make the bar last its 2/4
    bool triplets;
  };
  const Case cases[] = {
      {"unbarred, longer than its metre", true, false, false},
      {"barred, longer than its metre", false, false, true},
      {"unbarred, triplets fit the metre", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RhythmDocument d;
    const long p = AddTwoFourPart(&d);
    // Beamed threes between quarters, as an unbarred tune prints them.
    std::vector<Sym> notes;
    const auto three = [&notes](float x, int32_t beam) {
      for (int i = 0; i < 3; ++i)
        notes.push_back(Note(x + 20.0f * i, 20160).stem(beam * 100 + i, false).beam(i + 1, beam));
    };
    three(10, 1);
    if (!c.fits) {
      for (const Sym& quarter : Quarters(2, 70)) notes.push_back(quarter);
      three(150, 2);
    } else {
      three(70, 2);
    }
    d.AddBar(p, notes)->newSystem = 1;
    d.AddBar(p, Quarters(2))->newSystem = c.unbarred ? 1 : 0;
    ASSERT_TRUE(CorrigeSequenceRythmique(d.document()));
    int32_t onset = 0;
    for (long i = 0; i < d.count(p, 1); ++i) {
      const RecSymbol& s = d.at(p, 1, i);
      SCOPED_TRACE(i);
      const bool eighth = s.displayedDuration == 20160;
      EXPECT_EQ(s.multiplicateur > 0, c.triplets && eighth);
      EXPECT_EQ(s.TimeInBar, onset);
      onset += s.compatibleDuration;
    }
    EXPECT_EQ(onset, c.fits ? 80640 : c.triplets ? 80640 + 80640 : 6 * 20160 + 80640);
  }
}

// A bar shorter than its metre (a tune's closing bar, the bar before a
// pickup) keeps its beamed threes as printed: triplets would only take it
// further from its metre. Triplets that make a bar fit are still read.
TEST_F(RhythmCorrection, AShortBarKeepsItsBeamedThreesAsPrinted) {
  struct Case {
    const char* name;
    int16_t numerator, denominator;
    int quarters;  // after the three beamed eighths
    bool triplets;
  };
  const Case cases[] = {
      {"6/8, three eighths and a quarter", 6, 8, 1, false},
      {"2/4, three eighths alone", 2, 4, 0, false},
      {"2/4, three eighths and a quarter: triplets fit", 2, 4, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RhythmDocument d;
    const long p = d.AddPart();
    // A full first bar of unbeamed eighths.
    std::vector<Sym> first{Time(2, c.numerator, c.denominator)};
    const int eighths = c.numerator * 8 / c.denominator;
    for (int i = 0; i < eighths; ++i) first.push_back(Note(20 + 20.0f * i, 20160).stem(800 + i, false));
    d.AddBar(p, first);
    std::vector<Sym> notes = BeamedEighths(3, 1);
    for (const Sym& quarter : Quarters(c.quarters, 70)) notes.push_back(quarter);
    d.AddBar(p, notes);
    ASSERT_TRUE(CorrigeSequenceRythmique(d.document()));
    int32_t onset = 0;
    for (long i = 0; i < d.count(p, 1); ++i) {
      const RecSymbol& s = d.at(p, 1, i);
      SCOPED_TRACE(i);
      EXPECT_EQ(s.multiplicateur > 0, c.triplets && i < 3);
      EXPECT_EQ(s.TimeInBar, onset);
      onset += s.compatibleDuration;
    }
    EXPECT_EQ(onset, (c.triplets ? 2 * 20160 : 3 * 20160) + c.quarters * 40320);
  }
}

// One head two voices share carries one dot, which both voices' copies of
// the head took: the bar goes right when the voice it belongs to keeps it.
// Two voices that both last a dotted half keep both dots.
TEST_F(RhythmCorrection, ASharedHeadsDotStaysWithTheVoiceItFits) {
  struct Case {
    const char* name;
    bool upDotted;    // the stem-up voice needs the dot
    bool downDotted;  // the stem-down voice needs it
  };
  const Case cases[] = {
      {"the upper voice's dot", true, false},
      {"the lower voice's dot", false, true},
      {"both voices dotted", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RhythmDocument d;
    const long p = d.AddPart();
    std::vector<Sym> bar{Time(2, 3, 4)};
    const auto head = [](bool down, int32_t duration) {
      Sym s = Note(110, duration).stem(down ? 702 : 701, down).dots(1);
      s.s.inDoubleStem = 1;
      s.s.pdfIndex = 77;
      return s;
    };
    // A voice that needs the dot: quarter rest, the head dotted, an eighth.
    // One that does not: two eighths, the head, two eighths.
    for (const bool down : {false, true}) {
      const bool dotted = down ? c.downDotted : c.upDotted;
      const int32_t stem = down ? 800 : 900;
      if (c.upDotted && c.downDotted) {
        bar.push_back(head(down, kHalfTicks));
      } else if (dotted) {
        bar.push_back(Rest(10).staff(0));
        bar.push_back(head(down, kQuarterTicks));
        bar.push_back(Note(260, 20160).stem(stem + 1, down));
      } else {
        bar.push_back(Note(10, 20160).stem(stem + 2, down));
        bar.push_back(Note(60, 20160).stem(stem + 3, down));
        bar.push_back(head(down, kQuarterTicks));
        bar.push_back(Note(210, 20160).stem(stem + 4, down));
        bar.push_back(Note(260, 20160).stem(stem + 5, down));
      }
    }
    // A bar's symbols are kept in x order.
    std::stable_sort(bar.begin(), bar.end(), [](const Sym& a, const Sym& b) { return a.s.xPage < b.s.xPage; });
    d.AddBar(p, bar);
    ASSERT_TRUE(CorrigeSequenceRythmique(d.document()));
    EXPECT_EQ(d.bar(p, 0)->physicalDuration, 120960);
    // The dot goes to the voice that needs it (the one with the rest), on
    // that voice's own copy, whose stem points as the voice's: a tie drawn
    // from that copy must go on in the same voice.
    int dotted = 0;
    int16_t restVoice = -1, dottedVoice = -1;
    bool dottedDown = false;
    for (long i = 0; i < d.count(p, 0); ++i) {
      const RecSymbol& s = d.at(p, 0, i);
      if (s.kind == kSymbolRest) restVoice = s.voice;
      if (s.pdfIndex != 77) continue;
      EXPECT_EQ(s.compatibleDuration, NotatedLength(s, s.dots));
      if (s.dots == 0) continue;
      ++dotted;
      dottedVoice = s.voice;
      dottedDown = s.note.stemDown;
    }
    EXPECT_EQ(dotted, int(c.upDotted) + int(c.downDotted));
    if (dotted == 1) {
      EXPECT_EQ(dottedVoice, restVoice);
      EXPECT_EQ(dottedDown, c.downDotted) << "the dot is on the other voice's copy";
    }
  }
}

// The bar's length in the other parts follows the reading of a part that
// its trials settle on; a reading given up (triplets that do not fit an
// unbarred line) leaves them the length they had. A part resting through
// the bar or whose staff the system left out (an empty bar) keeps it.
TEST_F(RhythmCorrection, ATrialGivenUpLeavesTheOtherPartsBarLength) {
  struct Case {
    const char* name;
    int16_t numerator, denominator;
    bool unbarred;    // the bar alone on its system: threes around two quarters
    bool emptyOther;  // the other part's bar holds nothing, else a whole-bar rest
    int32_t otherExpected;
  };
  const Case cases[] = {
      {"unbarred 2/4 line beside a whole-bar rest", 2, 4, true, false, 80640},
      {"unbarred 2/4 line beside a left-out staff", 2, 4, true, true, 80640},
      {"6/8 bar of three eighths and a quarter, as printed, beside a whole-bar rest", 6, 8, false, false, 100800},
      {"2/4 bar of two implied triplets beside a left-out staff", 2, 4, false, true, 80640},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RhythmDocument d;
    const long a = d.AddPart();
    const long b = d.AddPart();
    const int eighths = c.numerator * 8 / c.denominator;
    for (long p : {a, b}) {
      std::vector<Sym> first{Time(2, c.numerator, c.denominator)};
      for (int i = 0; i < eighths; ++i) first.push_back(Note(20 + 20.0f * i, 20160).stem(800 + i, false));
      d.AddBar(p, first)->newSystem = 1;
    }
    std::vector<Sym> notes = BeamedEighths(3, 1);
    std::vector<Sym> after = c.numerator == 6 ? Quarters(1) : c.unbarred ? Quarters(2) : std::vector<Sym>{};
    if (c.numerator != 6)
      for (const Sym& more : BeamedEighths(3, 2)) after.push_back(more);
    for (Sym& more : after) {
      more.s.xPage += 60;
      more.s.boxLeft += 60;
      more.s.boxRight += 60;
      notes.push_back(more);
    }
    d.AddBar(a, notes)->newSystem = 1;
    d.AddBar(b, c.emptyOther ? std::vector<Sym>{} : std::vector<Sym>{Rest(200, kWholeTicks)})->newSystem = 1;
    for (long p : {a, b}) d.AddBar(p, Quarters(eighths / 2))->newSystem = c.unbarred ? 1 : 0;
    ASSERT_TRUE(CorrigeSequenceRythmique(d.document()));
    EXPECT_EQ(d.bar(b, 1)->expectedDuration, c.otherExpected);
  }
}

// The score's first bar in 4/4: a triplet of beamed eighths, a quarter a
// second above the last of them close after (stemmed the same way, the
// widest tolerance puts it in that eighth's column), then a half. Read so,
// the bar holds voices of one beat and three from the triplet's last third
// and passes for a pickup; read in one voice it fills its metre, and the
// whole bar is the reading kept. A bar short in every reading stays a
// pickup.
TEST_F(RhythmCorrection, AFirstBarThatFillsItsMetreIsNoPickup) {
  // A head stemmed up at its right edge, its box the head's.
  int32_t stems = 0;
  const auto up = [&stems](float x, int32_t ticks = kQuarterTicks, float y = 20, int32_t beam = 0) {
    Sym note = Note(x, ticks).stem(++stems, false).y(y).beam(beam, beam ? 1 : 0);
    if (beam) note.tuplet(3, 2);
    note.s.note.stemX = note.s.boxRight;
    return note;
  };
  struct Case {
    const char* name;
    std::vector<Sym> notes;
    int32_t expected, lastOnset;
  } cases[] = {
      {"a quarter close after the triplet",
       {up(20, 20160, 30, 1), up(32, 20160, 25, 2), up(44, 20160, 20, 3), up(56, kQuarterTicks, 15), up(90, kHalfTicks)},
       kWholeTicks, kHalfTicks},
      {"two quarters apart", {up(20), up(60, kQuarterTicks, 10)}, kHalfTicks, kQuarterTicks},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RhythmDocument d;
    const long p = d.AddPart();
    std::vector<Sym> first{Time(2, 4, 4)};
    first.insert(first.end(), c.notes.begin(), c.notes.end());
    d.AddBar(p, first);
    d.AddBar(p, Quarters(4));
    ASSERT_TRUE(CorrigeSequenceRythmique(d.document()));
    EXPECT_EQ(d.bar(p, 0)->expectedDuration, c.expected);
    EXPECT_EQ(d.bar(p, 0)->physicalDuration, c.expected);
    EXPECT_EQ(d.at(p, 0, long(c.notes.size())).TimeInBar, c.lastOnset);
  }
}

TEST_F(RhythmCorrection, AWholeBarRestBesideNotesIsDisabledWhenThatMakesTheBarRight) {
  RhythmDocument d;
  const long p = d.AddPart();
  d.AddBar(p, {Time(2, 3, 4), Rest(10, kWholeTicks), Note(30).stem(1, false), Note(60).stem(2, false),
               Note(90).stem(3, false)});
  ASSERT_TRUE(CorrigeSequenceRythmique(d.document()));
  EXPECT_EQ(d.at(p, 0, 1).kind, kSymbolUnidentified);
  EXPECT_EQ(d.bar(p, 0)->physicalDuration, 120960);
  EXPECT_EQ(d.at(p, 0, 4).TimeInBar, 80640);
}

struct RestingVoiceCase {
  const char* name;
  std::vector<float> restYs;  // the whole rests' places; the notes' heads span 15 to 25
  std::vector<float> noteYs;  // one quarter note per place, left to right
  bool ownVoice;              // each rest stays, in a voice of its own, for the whole bar
};

// A whole rest printed clear of the staff's notes, wholly above or below
// them, is the rest of a second voice: beside a voice of notes that fills
// the bar it keeps the whole bar in a voice of its own. Where it stands
// among the notes, or the notes do not fill the bar, it is one voice with
// them and the correction takes it out when that makes the bar right.
TEST_F(RhythmCorrection, AWholeRestApartFromAFullVoiceRestsInAVoiceOfItsOwn) {
  const RestingVoiceCase cases[] = {
      {"above the notes", {0}, {20, 20, 20}, true},
      {"below the notes", {45}, {20, 20, 20}, true},
      {"touching the heads' edge", {30}, {20, 20, 20}, true},
      {"two resting voices, above and below", {0, 45}, {20, 20, 20}, true},
      {"among the notes", {20}, {20, 20, 20}, false},
      {"between notes above and below it", {20}, {0, 45, 0}, false},
      {"beside notes short of the bar", {0}, {20, 20}, false},
  };
  for (const RestingVoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    RhythmDocument d;
    const long p = d.AddPart();
    std::vector<Sym> bar = {Time(2, 3, 4)};
    for (float y : c.restYs) bar.push_back(Rest(40, kWholeTicks).y(y));
    const long firstNote = static_cast<long>(bar.size());
    for (size_t n = 0; n < c.noteYs.size(); ++n)
      bar.push_back(Note(30 + 30.0f * n).y(c.noteYs[n]).stem(static_cast<int32_t>(n + 1), false));
    d.AddBar(p, bar);
    ASSERT_TRUE(CorrigeSequenceRythmique(d.document()));
    std::set<int> voices = {d.at(p, 0, firstNote).voice};
    for (long r = 1; r < firstNote; ++r) {
      const RecSymbol& rest = d.at(p, 0, r);
      EXPECT_EQ(rest.kind == kSymbolRest && voices.insert(rest.voice).second, c.ownVoice);
      if (!c.ownVoice) continue;
      EXPECT_EQ(rest.TimeInBar, 0);
      EXPECT_EQ(rest.compatibleDuration, 3 * kQuarterTicks);
    }
    if (!c.ownVoice) continue;
    EXPECT_EQ(d.bar(p, 0)->physicalDuration, 3 * kQuarterTicks);
    for (long n = 0; n < 3; ++n) EXPECT_EQ(d.at(p, 0, firstNote + n).TimeInBar, n * kQuarterTicks);
  }
}

// A 3/4 bar beside a part that agrees on it: a whole rest between three
// quarters of the upper staff puts the last two past the bar's end. A
// whole-bar rest alone on the lower staff, stretched to the bar, must not
// make the bar pass for one of the right length.
TEST_F(RhythmCorrection, NotesPastTheBarsEndAreCorrectedBesideAStretchedWholeBarRest) {
  for (const bool lowerStaffRest : {false, true}) {
    SCOPED_TRACE(lowerStaffRest);
    RhythmDocument d;
    const long other = d.AddPart();
    const long p = d.AddPart(2);
    for (int b = 0; b < 2; ++b) {
      std::vector<Sym> notes = Quarters(3);
      if (b == 0) notes.insert(notes.begin(), Time(2, 3, 4));
      d.AddBar(other, notes);
    }
    d.AddBar(p, {Time(2, 3, 4), Note(10).stem(1, false), Note(50).stem(2, false), Note(90).stem(3, false)});
    std::vector<Sym> bar = {Note(10).stem(4, false), Rest(40, kWholeTicks), Note(70).stem(5, false),
                            Note(100).stem(6, false)};
    if (lowerStaffRest) bar.insert(bar.begin() + 2, Rest(50, kWholeTicks).staff(1).y(120));
    d.AddBar(p, bar);
    ASSERT_TRUE(CorrigeSequenceRythmique(d.document()));
    EXPECT_EQ(d.bar(p, 1)->physicalDuration, 120960);
    EXPECT_EQ(d.at(p, 1, lowerStaffRest ? 3 : 2).TimeInBar, 40320);
    EXPECT_EQ(d.at(p, 1, lowerStaffRest ? 4 : 3).TimeInBar, 80640);
  }
}

TEST_F(RhythmCorrection, ABarOfTheSameRhythmLendsItsTiming) {
  RhythmDocument d;
  d.document()->options.enhancedChords = 0;  // nothing but the copy can help
  const long p = d.AddPart();
  d.AddBar(p, {Time(2, 3, 4), Note(10).stem(1, false), Note(50, kHalfTicks).stem(2, false)});
  // The same rhythm, but the half note is engraved on the quarter's x.
  d.AddBar(p, {Note(10).stem(3, false), Note(12, kHalfTicks).stem(4, false).y(80)});
  ASSERT_TRUE(CorrigeSequenceRythmique(d.document()));
  EXPECT_EQ(d.at(p, 1, 1).TimeInBar, 40320);
  EXPECT_EQ(d.bar(p, 1)->physicalDuration, 120960);
}

// Notes of two staves at one x come in either order in a bar's list: the
// rhythms are compared staff by staff.
TEST_F(RhythmCorrection, ABarOnTwoStavesLendsItsTimingWhateverTheOrderOfItsStaves) {
  for (const bool lowerStaffFirst : {false, true}) {
    SCOPED_TRACE(lowerStaffFirst);
    RhythmDocument d;
    d.document()->options.enhancedChords = 0;
    const long p = d.AddPart(2);
    const Sym lower = Note(10, kHalfTicks).dots(1).stem(9, false).staff(1).y(200);
    d.AddBar(p, {Time(2, 3, 4), Note(10).stem(1, false), lower, Note(50, kHalfTicks).stem(2, false)});
    std::vector<Sym> second = {Note(10).stem(3, false), Note(12, kHalfTicks).stem(4, false).y(80)};
    second.insert(lowerStaffFirst ? second.begin() : second.begin() + 1, lower);
    d.AddBar(p, second);
    ASSERT_TRUE(CorrigeSequenceRythmique(d.document()));
    // The upper staff's half note comes last either way.
    EXPECT_EQ(d.at(p, 1, 2).TimeInBar, 40320);
    EXPECT_EQ(d.bar(p, 1)->physicalDuration, 120960);
  }
}

TEST_F(RhythmCorrection, WithoutEnhancedChordsSolvingChangesNothing) {
  RhythmDocument d;
  d.document()->options.enhancedChords = 0;
  const long p = d.AddPart();
  d.AddBar(p, {Time(2, 2, 4), Note(10), Note(13), Note(40)});
  PrepareRhythmSymbols(d.document());
  const SymbolCopies before = CopyBarSymbols(*d.bar(p, 0));
  EXPECT_EQ(SolveBarRhythm(d.document(), p, 0), 0);
  const SymbolCopies after = CopyBarSymbols(*d.bar(p, 0));
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(before[i].XBar, after[i].XBar);
    EXPECT_EQ(before[i].TimeInBar, after[i].TimeInBar);
    EXPECT_EQ(before[i].voice, after[i].voice);
  }
}

struct MessageCase {
  const char* name;
  long styledBar;  // -1 none
  int32_t startStyle, endStyle;
  std::vector<long> reported;  // bars with a duration message
};

// Four bars of three quarters in 4/4: each stays wrong.
TEST_F(RhythmCorrection, BarsStillWrongAreReportedExceptAtEndsAndRepeats) {
  const MessageCase cases[] = {
      {"plain", -1, 0, 0, {1, 2}},
      {"forward repeat at bar 2", 2, 5, 0, {}},
      {"backward repeat at bar 1", 1, 0, 7, {2}},
      {"other styles", 1, 3, 6, {1, 2}},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.name);
    RhythmDocument d;
    d.document()->captureSettings.errorBarDuration = 1;
    const long p = d.AddPart();
    for (int b = 0; b < 4; ++b) {
      std::vector<Sym> notes = Quarters(3);
      if (b == 0) notes.insert(notes.begin(), Time(2, 4, 4));
      RecBar* bar = d.AddBar(p, notes);
      bar->xLeft = 400.0f * b;
      bar->xRight = bar->xLeft + 400;
      bar->pageIndex = 3;
    }
    if (c.styledBar >= 0) {
      d.bar(p, c.styledBar)->startStyle = c.startStyle;
      d.bar(p, c.styledBar)->endStyle = c.endStyle;
    }
    errors_.clear();
    ASSERT_TRUE(CorrigeSequenceRythmique(d.document()));
    std::vector<long> reported;
    Handle messages = d.document()->messages;
    for (long i = 0; i < CountDocumentMessages(messages); ++i) {
      const RecognitionMessage& m = *MessageAt(messages, i);
      EXPECT_EQ(m.kind, 5);
      EXPECT_EQ(m.pageIndex, 3);
      EXPECT_EQ(m.y, 0);
      reported.push_back(static_cast<long>(m.x / 400));
      // The first bar, as short as the others, is a pickup: bar 0.
      const std::string place = "(part 1, staff 1, page 4, bar " + std::to_string(reported.back()) + ")";
      EXPECT_EQ(std::string(m.text), "text 131/8 " + place);
      if (i < static_cast<long>(errors_.size())) {
        EXPECT_EQ(errors_[i], "pdfmerge: Incorrect bar duration : 120960 instead of 161280 " + place);
      }
    }
    EXPECT_EQ(reported, c.reported);
    EXPECT_EQ(errors_.size(), c.reported.size());
    EXPECT_EQ(d.document()->headCheckCount, 12);
  }
}

// The message names the bar as the reader finds it: the part's number and
// name, the staff of its page, the page, and the number printed over the
// bar or counted on from the last one printed (from 1, or 0 for a pickup).
TEST_F(RhythmCorrection, TheBarDurationMessageNamesTheBar) {
  const struct {
    const char* name;
    bool pickup;
    int32_t printedAtFirst;  // printed over bar 1, 0 none
    const char16_t* partName;
    const char* place;
  } cases[] = {
      {"counted from 1", false, 0, nullptr, "(part 1, staff 3, page 2, bar 3)"},
      {"after a pickup", true, 0, nullptr, "(part 1, staff 3, page 2, bar 2)"},
      {"after a printed number", false, 17, u"Violin", "(part 1 \"Violin\", staff 3, page 2, bar 18)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RhythmDocument d;
    d.document()->captureSettings.errorBarDuration = 1;
    const long p = d.AddPart();
    Handle name = nullptr;
    if (c.partName) {
      const std::u16string text = c.partName;
      name = NewHandleBudget(static_cast<Size>(text.size() * 2));
      ASSERT_NE(name, nullptr);
      std::memcpy(*name, text.data(), text.size() * 2);
    }
    PartAt(d.document()->parts, p)->name.nameText = name;
    std::vector<Sym> first = Quarters(c.pickup ? 1 : 4, 20);
    first.insert(first.begin(), Time(2, 4, 4));
    d.AddBar(p, first);
    d.AddBar(p, Quarters(4));
    d.AddBar(p, Quarters(3));  // wrong
    d.AddBar(p, Quarters(4));
    d.bar(p, 1)->printedNumber = c.printedAtFirst;
    for (int b = 0; b < 4; ++b) {
      d.bar(p, b)->pageIndex = 1;
      d.bar(p, b)->staffIndex = 2;
    }
    ASSERT_TRUE(CorrigeSequenceRythmique(d.document()));
    ASSERT_EQ(CountDocumentMessages(d.document()->messages), 1);
    EXPECT_EQ(std::string(MessageAt(d.document()->messages, 0)->text), std::string("text 131/8 ") + c.place);
    PartAt(d.document()->parts, p)->name.nameText = nullptr;
    if (name) DisposeHandleBudget(name);
  }
}

// A second score building starts without the first one's bar messages;
// other kinds stay.
TEST_F(RhythmCorrection, ANewBuildDropsTheBarMessagesOfEveryPage) {
  RhythmDocument d;
  for (int32_t page : {0, 2}) ASSERT_TRUE(AddDocumentMessage(d.document(), 5, page, 1, 2, "bar"));
  ASSERT_TRUE(AddDocumentMessage(d.document(), 3, 2, 1, 2, "other"));
  RemoveDocumentMessages(d.document(), -1, 5);
  ASSERT_EQ(CountDocumentMessages(d.document()->messages), 1);
  EXPECT_STREQ(MessageAt(d.document()->messages, 0)->text, "other");
}

TEST_F(RhythmCorrection, TheBarDurationMessageFollowsItsPreference) {
  RhythmDocument d;  // the preference is off unless the application turns it on
  const long p = d.AddPart();
  std::vector<Sym> first = Quarters(4, 20);
  first.insert(first.begin(), Time(2, 4, 4));
  d.AddBar(p, first);
  d.AddBar(p, Quarters(3));
  d.AddBar(p, Quarters(4));
  ASSERT_TRUE(CorrigeSequenceRythmique(d.document()));
  EXPECT_EQ(d.bar(p, 1)->physicalDuration, 120960);
  EXPECT_EQ(CountDocumentMessages(d.document()->messages), 0);
  EXPECT_TRUE(errors_.empty());
}

TEST_F(RhythmCorrection, ANoteHeadWithoutItsStemIsReported) {
  RhythmDocument d;
  const long p = d.AddPart();
  Sym lost = Note(50).stem(2, false);
  lost.s.note.stemNotFound = 1;
  Sym white = Note(90).glyph(250);
  white.s.note.stemNotFound = 1;  // a white head is not checked
  d.AddBar(p, {Note(10).stem(1, false), lost, white});
  ASSERT_TRUE(CorrigeSequenceRythmique(d.document()));
  EXPECT_EQ(d.document()->headCheckCount, 1);
  EXPECT_EQ(d.document()->headProblemCount, 1);
  ASSERT_EQ(CountDocumentMessages(d.document()->messages), 1);
  EXPECT_STREQ(MessageAt(d.document()->messages, 0)->text, "text 131/9");
  EXPECT_EQ(MessageAt(d.document()->messages, 0)->x, 50);
}

TEST_F(RhythmCorrection, TheHeadCountsStopAtTheirLargestValue) {
  RhythmDocument d;
  const long p = d.AddPart();
  d.AddBar(p, Quarters(2));
  d.document()->headCheckCount = 32766;
  CheckBarDurations(d.document(), 0);
  EXPECT_EQ(d.document()->headCheckCount, 32767);
}

TEST_F(RhythmCorrection, AUserStopEndsTheBarsButStillGivesStartTimes) {
  RhythmDocument d;
  const long p = d.AddPart();
  d.AddBar(p, {Time(2, 2, 4), Note(10), Note(50)});
  d.AddBar(p, Quarters(2));
  diagnostics_.ops().StopRequested = [] { return true; };
  EXPECT_FALSE(CorrigeSequenceRythmique(d.document()));
  EXPECT_EQ(d.bar(p, 1)->startTime, d.bar(p, 0)->expectedDuration);
}

// Values a PDF controls, and a bar far too full: the correction ends and
// the sanitizers stay quiet.
TEST_F(RhythmCorrection, HostileValuesEndWithoutHarm) {
  RhythmDocument d;
  const long p = d.AddPart(2);
  Sym zeroWidth = Note(30);
  zeroWidth.s.boxRight = zeroWidth.s.boxLeft;
  d.AddBar(p, {Time(2, 32767, 1), Note(10).tuplet(3, 32767), zeroWidth, Note(60, 322560).tuplet(1, 32767)});
  std::vector<Sym> crowded;
  for (int i = 0; i < 300; ++i)
    crowded.push_back(Note(1.0f * (i % 37), (i % 5) ? 20160 : 0).stem(i % 7, i % 2).staff(i % 2).beam(i % 4, i % 3));
  d.AddBar(p, crowded);
  d.AddBar(p, {Time(2, 1, 32767), Rest(10, kWholeTicks), Note(20, 0)});
  ASSERT_TRUE(CorrigeSequenceRythmique(d.document()));
  // A time signature whose bar cannot be counted is ignored.
  EXPECT_EQ(d.part(p)->measureDuration, 4);
  for (long b = 0; b < 3; ++b) EXPECT_GE(d.bar(p, b)->startTime, 0);
}

}  // namespace rhythm_correction_test

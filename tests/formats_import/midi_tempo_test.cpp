// MIDI tempo and signatures: tempo marks and gradual changes, time and key
// signatures from the bar they fall in, and broken values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/model/clef_key_changes.h"
#include "engine/model/dynamics_records.h"
#include "tests/formats_import/midi_test_support.h"

namespace midi_tempo_test {

using midi_test_support::MidiImport;

// Checks the tempo marks, time signatures and key signatures that an import leaves in the score.
// Some tests open a fixture and compare the result, with each tempo mark reduced to a Mark so that
// whole lists can be compared at once. Others feed gMidiReader by hand and call a single reader
// function, which needs BeginMidiImport first and, for time signatures, a division.
struct Mark {
  int32_t start, end;
  int tempo;
  std::string text;
  int ramp;
  bool operator==(const Mark& o) const {
    return start == o.start && end == o.end && tempo == o.tempo && text == o.text && ramp == o.ramp;
  }
};
// gtest finds this through the namespace of Mark; without it a failed comparison would print raw
// bytes.
std::ostream& operator<<(std::ostream& out, const Mark& m) {
  return out << "{" << m.start << ", " << m.end << ", " << m.tempo << ", \"" << m.text << "\", " << m.ramp << "}";
}

struct Tempo : MidiImport {
  std::vector<Mark> Marks() {
    std::vector<Mark> out;
    for (int s = 0; s < Staves(); ++s)
      for (int i = 0; i < DynamicCount(Staff(s)); ++i) {
        const DynamicRecord& d = Dynamics(Staff(s))[i];
        // A mark without a ramp reports -1 as its end, so whatever end it stores has no part in
        // the comparison.
        if (d.kind == kDynamicTempoMark) out.push_back({d.start, d.ramp ? d.end : -1, d.level, d.text, d.ramp});
      }
    return out;
  }
  // The bar must exist in the first bar table. The reference points into the table itself and is
  // good only while the score lives.
  const TimeSignature& BarSignature(int bar) {
    EXPECT_LT(bar, (*Score())->barTableCount); return MesureTable((*Score())->barTables[0])[bar].timeSignature; }
};

TEST_F(Tempo, ASteadyRunIsOneGradualMark) {
  ASSERT_EQ(Open("ritardando.mid"), 1);
  // A sixteenth is 10080 ticks.
  EXPECT_EQ(Marks(), (std::vector<Mark>{{0, -1, 120, "", 0}, {10080, 40320, 112, "Rit.", 1}}));
  EXPECT_EQ((*Score())->tempo, 120);
  // The marks sit on an ordinary staff; no separate tempo staff is made for them.
  for (int s = 0; s < Staves(); ++s) EXPECT_NE((*Staff(s))->kind, kPorteeTempo);
}

TEST_F(Tempo, ChangesCloserThanAnEighthAreOneMark) {
  ASSERT_EQ(Open("close_tempos.mid"), 1);
  // An eighth is 20160 ticks. Of the changes closer than that, a single mark of 90 at tick 0
  // remains.
  EXPECT_EQ(Marks(), (std::vector<Mark>{{0, -1, 90, "", 0}}));
}

TEST_F(Tempo, IsLinearTempoRamp) {
  struct Case {
    std::vector<float> tempos;
    int previous;
    size_t i, j;
    bool expected;
  };
  // i and j are the first and last index of the run, both included. From 120 to 114 over 300 ticks
  // the line falls by 2 every 100, so 118 and 116 lie on it while 130 does not. In the last case
  // the tempo falls from 121 to 120 and then rises.
  const Case cases[] = {
      {{120, 118, 116, 114}, 121, 0, 3, true},
      {{120, 118, 130, 114}, 121, 0, 3, false},  // a point off the line
      {{120, 118, 116}, 0, 0, 2, false},         // no previous tempo
      {{120, 122, 124}, 121, 0, 2, false},       // the run turns back
  };
  for (const Case& c : cases) {
    // Each case needs an empty tempo list, because its indices count from the front.
    BeginMidiImport(nullptr);
    for (size_t k = 0; k < c.tempos.size(); ++k) gMidiReader.tempos.push_back({static_cast<int32_t>(k * 100), c.tempos[k]});
    EXPECT_EQ(IsLinearTempoRamp(c.previous, c.i, c.j), c.expected) << c.tempos[2];
  }
  gMidiReader.tempos.clear();
}

TEST_F(Tempo, TimeAndKeySignaturesFromTheirBars) {
  ASSERT_EQ(Open("signatures.mid"), 1);
  // The file stops two quarters into its fourth bar, which stops there.
  const int expected[] = {3, 3, 4, 2};
  for (int bar = 0; bar < 4; ++bar) {
    EXPECT_EQ(BarSignature(bar).numerator, expected[bar]) << bar;
    EXPECT_EQ(BarSignature(bar).denominator, 4) << bar;
  }
  KeySignature key, preset;
  GetKeyAt(Staff(0), 0, &key);
  GetPresetKey(10, 0, &preset);
  EXPECT_TRUE(EqualKeys(&key, &preset));
  EXPECT_NE(key.mode, 1);
  EXPECT_EQ(GetChangeFlags(Staff(0), 0) & 7, 7);
}

TEST_F(Tempo, RepeatedSignatureIsIgnored) {
  ASSERT_NE(NewPartition(&document), nullptr);
  BeginMidiImport(&document);
  // No header is read here, so the division is set by hand. At 480 a quarter a 3/4 bar lasts 1440
  // ticks, which puts tick 2880 at bar 2.
  gMidiReader.division = 480;
  ReadMidiTimeSignature(Score(), 0, 3, 2);
  // A second 3/4 a bar later sets nothing at bar 1.
  ReadMidiTimeSignature(Score(), 1440, 3, 2);
  EXPECT_EQ(gMidiReader.lastNumerator, 3);
  ReadMidiTimeSignature(Score(), 2880, 4, 2);
  const MesureRecord* bars = MesureTable((*Score())->barTables[0]);
  EXPECT_EQ(bars[0].timeSignature.numerator, 3);
  EXPECT_EQ(bars[2].timeSignature.numerator, 4);
}

TEST_F(Tempo, BrokenSignaturesAndTempos) {
  struct Case {
    int numerator, power;
    int expectedNumerator, expectedDenominator;
  };
  // The denominator is 2 to the given power. A power of 31 or 7 gives 4/4 whatever the numerator,
  // while a numerator of 0 or 17 becomes 4 and leaves the denominator alone: 0 with power 3 gives
  // 4/8.
  const Case cases[] = {{3, 31, 4, 4}, {0, 3, 4, 8}, {17, 2, 4, 4}, {5, 7, 4, 4}, {2, 1, 2, 2}};
  for (const Case& c : cases) {
    ASSERT_NE(NewPartition(&document), nullptr);
    BeginMidiImport(&document);
    gMidiReader.division = 480;
    ReadMidiTimeSignature(Score(), 0, c.numerator, c.power);
    // A score without bars is in 4/4.
    const bool set = (*Score())->barTableCount > 0;
    EXPECT_EQ(set ? BarSignature(0).numerator : 4, c.expectedNumerator) << c.power;
    EXPECT_EQ(set ? BarSignature(0).denominator : 4, c.expectedDenominator) << c.power;
    FreeMusicDocument(&document);
    // Resetting the freed document lets the next case start afresh and leaves TearDown nothing
    // stale to free.
    document = MusicDocument{};
  }
}

TEST_F(Tempo, BadMetasLeaveTheDefaults) {
  // A denominator power of 31, a tempo of 0 microseconds and two texts of
  // 2,000 bytes before one note.
  ASSERT_EQ(Open("bad_metas.mid"), 1);
  EXPECT_EQ((*Score())->tempo, 120);
  EXPECT_TRUE(Marks().empty());
  EXPECT_EQ(BarSignature(0).numerator, 4);
  // The note after the long texts still arrives, so the reader has kept its place in the track.
  EXPECT_EQ(AllNotes().size(), 1u);
}

}  // namespace midi_tempo_test

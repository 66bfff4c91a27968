// Rhythm on real scores: the truths of corpus pieces described as the
// symbol pass would find them (tools/truth_description.py), put through the
// whole score building, and every onset and bar length compared with the
// truth's.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "recognition/parts/part_assembly.h"
#include "recognition/parts/staff_matching.h"
#include "recognition/rhythm/rhythm.h"
#include "tests/recognition/described_document.h"

namespace truth_rhythm_test {

// What came out right, over every part's bars.
struct Outcome {
  long bars = 0, barsRight = 0, lengthsRight = 0;
  long onsets = 0, onsetsRight = 0, times = 0, timesRight = 0;
  // Bars whose start the bars before them decide alone: all of those have
  // their true length.
  long startsChecked = 0, startsRight = 0;
  bool pickupRight = true;
  std::string firstWrong;
};

Outcome Correct(DescribedDocument& d) {
  EXPECT_TRUE(BuildParts(d.document()));
  Outcome outcome;
  PDFDocument* document = d.document();
  // The page staff of each part's first staff: one system holds them all.
  long firstStaff = 0;
  for (long p = 0; p < CountPartRecords(document->parts); ++p) {
    const RecPart* part = PartAt(document->parts, p);
    int64_t trueStart = 0;
    bool lengthsSoFar = true;
    for (long b = 0; b < CountBarRecords(part->bars); ++b) {
      const RecBar* bar = BarAt(part->bars, b);
      bool right = true;
      const auto truth = d.barTruths().find({firstStaff, b});
      if (truth == d.barTruths().end()) {
        ADD_FAILURE() << "no truth for bar " << b;
        continue;
      }
      if (lengthsSoFar) {
        ++outcome.startsChecked;
        if (bar->startTime == trueStart) ++outcome.startsRight;
      }
      trueStart += truth->second;
      if (bar->expectedDuration == truth->second) {
        ++outcome.lengthsRight;
      } else {
        right = lengthsSoFar = false;
        if (b == 0) outcome.pickupRight = false;
      }
      for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
        const RecSymbol& s = *SymbolAt(bar->symbols, i);
        const auto found = d.symbolTruths().find(s.pdfIndex);
        if (found == d.symbolTruths().end()) continue;
        ++outcome.onsets;
        ++outcome.times;
        if (s.TimeInBar == found->second.onset) {
          ++outcome.onsetsRight;
        } else {
          right = false;
          if (outcome.firstWrong.empty())
            outcome.firstWrong = "part " + std::to_string(p) + " bar " + std::to_string(b) + " x " +
                                 std::to_string(s.XBarInitial) + ": " + std::to_string(s.TimeInBar) + " instead of " +
                                 std::to_string(found->second.onset);
        }
        if (s.absoluteTime == found->second.at) ++outcome.timesRight;
      }
      ++outcome.bars;
      if (right) ++outcome.barsRight;
    }
    firstStaff += part->staffCount;
  }
  return outcome;
}

class TruthRhythm : public testing::Test {
 protected:
  void TearDown() override { ResetStaffMatching(); }
};

// Single-part pieces, one of them with a pickup: every onset, every bar.
TEST_F(TruthRhythm, OnsetsAndBarLengthsEqualTheTruths) {
  for (const char* piece : {"Saltarello", "Unclaimed_Gift"}) {
    SCOPED_TRACE(piece);
    DescribedDocument d(ReadDescription(piece));
    const Outcome o = Correct(d);
    EXPECT_GT(o.bars, 20);
    EXPECT_EQ(o.onsetsRight, o.onsets) << o.firstWrong;
    EXPECT_EQ(o.lengthsRight, o.bars);
    EXPECT_EQ(o.timesRight, o.times);
  }
}

struct PickupCase {
  const char* piece;
  bool everyTimeRight;  // no later bar is voiced otherwise than the truth
};

// Pieces that open with a pickup: the pickup keeps its length, so no later
// time shifts; where every bar is voiced as in the truth every time in the
// score is right.
TEST_F(TruthRhythm, TimesInTheScoreFollowThePickup) {
  const PickupCase cases[] = {
      {"MahlFaGe4Sample", true},
      {"MozaChloSample", true},
      {"Reunion", true},
      {"Dichterliebe01", false},
  };
  for (const PickupCase& c : cases) {
    SCOPED_TRACE(c.piece);
    DescribedDocument d(ReadDescription(c.piece));
    const Outcome o = Correct(d);
    EXPECT_TRUE(o.pickupRight);
    EXPECT_GT(o.startsChecked, CountPartRecords(d.document()->parts));
    EXPECT_EQ(o.startsRight, o.startsChecked);
    if (c.everyTimeRight) { EXPECT_EQ(o.timesRight, o.times) << o.firstWrong; }
    std::printf("[ figures  ] %s: %ld of %ld score times right, %ld of %ld bars fully right\n", c.piece,
                o.timesRight, o.times, o.barsRight, o.bars);
  }
}

// Denser pieces: the share of bars whose every onset and length is right,
// at least the floor reached (a drop is a regression). Telemann's are all
// right: voices in unison on one printed stem, rests of the whole bar hung
// clear of the voice beside them, rests in the column of their onset.
TEST_F(TruthRhythm, DensePiecesPrintTheirShareOfRightBars) {
  const struct {
    const char* piece;
    long floor;
  } cases[] = {{"Telemann", 70}, {"SchbAvMaSample", 15}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.piece);
    DescribedDocument d(ReadDescription(c.piece));
    const Outcome o = Correct(d);
    ASSERT_GT(o.bars, 0);
    EXPECT_GE(o.barsRight, c.floor) << o.firstWrong;
    std::printf("[ figures  ] %s: %ld of %ld bars fully right (%.0f%%), %ld of %ld onsets\n", c.piece, o.barsRight,
                o.bars, 100.0 * o.barsRight / o.bars, o.onsetsRight, o.onsets);
  }
}

}  // namespace truth_rhythm_test

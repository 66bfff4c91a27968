// Finishing imported scores: the staff that receives karaoke words, a staff
// fitted to its contents, and a tracker score's bar spacing from its
// shortest notes.
#include <gtest/gtest.h>

#include <vector>

#include "engine/layout/staff_heights.h"

#include "engine/model/score_model.h"
#include "formats/import/imported_score_finishing.h"

namespace imported_score_finishing_test {

constexpr int32_t kQuarter = 40320;
constexpr int32_t kFirstWord = 4 * kQuarter;

struct Finishing : ::testing::Test {
  MusicDocument document{};
  Partition score = nullptr;
  void SetUp() override { score = NewPartition(&document); }
  void TearDown() override { FreeMusicDocument(&document); }

  Portee StaffWithNotes(const std::vector<int32_t>& starts, int32_t duration = kQuarter) {
    Portee staff = AddPortee(score, kPorteeNormal, 0);
    for (int32_t t : starts) {
      PorteeObjet o{};
      InitObjet(&o, 60, duration);
      EXPECT_GE(InsertObjetAtTime(staff, &o, t), 0);
    }
    return staff;
  }
  Portee WordsStaff(bool withWord) {
    Portee staff = AddPortee(score, kPorteeNormal, 0);
    if (withWord) {
      const int i = NewTexte(staff);
      EXPECT_GE(i, 0);
      Textes(staff)[i].start = kFirstWord;
    }
    return staff;
  }
};

TEST_F(Finishing, FirstNoteFarFromTheFirstWordLosesPoints) {
  ASSERT_NE(score, nullptr);
  Portee words = WordsStaff(true);
  Portee near = StaffWithNotes({kFirstWord});
  const int32_t base = ScoreLyricsCandidate(score, near, words);
  struct Case {
    int32_t offset;  // of the first note from the first word
    int32_t loss;
  };
  const Case cases[] = {{-3000, 10000}, {-2520, 0}, {2520, 0}, {2521, 10000}, {0, 0}};
  for (const Case& c : cases) {
    Portee staff = StaffWithNotes({kFirstWord + c.offset});
    EXPECT_EQ(ScoreLyricsCandidate(score, staff, words), base - c.loss) << c.offset;
  }
  // No words at all, and no notes at all.
  EXPECT_EQ(ScoreLyricsCandidate(score, near, WordsStaff(false)), base - 20000);
  EXPECT_EQ(ScoreLyricsCandidate(score, AddPortee(score, kPorteeNormal, 0), words), 20000 + 20000 - 20000);
}

TEST_F(Finishing, EqualScoresGoToTheEarlierStaff) {
  ASSERT_NE(score, nullptr);
  Portee words = WordsStaff(true);
  Portee first = StaffWithNotes({kFirstWord, kFirstWord + kQuarter});
  StaffWithNotes({kFirstWord, kFirstWord + kQuarter});
  EXPECT_EQ(ChooseLyricsStaff(score, words), first);
  // A staff whose first note stands with the word beats one far from it.
  StaffWithNotes({0});
  EXPECT_EQ(ChooseLyricsStaff(score, words), first);
}

// An empty staff, so that only its own offset, margin and the minimum room
// above decide: the staff's vertical offset moves the band, not the room
// the staff takes, and its texts sit below the top margin and two spacings.
TEST_F(Finishing, FittedStaffKeepsItsOffsetOutOfItsSpaces) {
  ASSERT_NE(score, nullptr);
  struct Case {
    int16_t offset;  // device units
    int32_t minimumTop;
  };
  const Case cases[] = {{0, 4}, {60, 4}, {-30, 4}, {0, 100}, {60, 100}};
  struct Fitted {
    int16_t top, bottom, height, textOffset;
  };
  std::vector<Fitted> fitted;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << " " << c.minimumTop);
    Portee staff = AddPortee(score, kPorteeNormal, 0);
    ASSERT_NE(staff, nullptr);
    PorteeMetrics& m = (*staff)->metrics;
    m.verticalOffset = c.offset;
    FitStaffToContents(staff, c.minimumTop, false, true);
    EXPECT_EQ(m.verticalOffset, c.offset);
    fitted.push_back({m.upperText.device, m.lowerText.device, m.height.device, m.textOffset});
    const int32_t s = static_cast<int32_t>(m.lineSpacing > 0 ? m.lineSpacing : 1);
    const int32_t below = m.upperText.device - GetPorteeTopMargin(staff) - 2 * s;
    if (below <= 0) {
      EXPECT_EQ(m.textOffset, 0);
    } else {
      // Kept in points: back in device units within one point's rounding.
      ASSERT_GT(m.upperText.nominal, 0);
      const float perPoint = static_cast<float>(m.upperText.device) / static_cast<float>(m.upperText.nominal);
      EXPECT_NEAR(static_cast<float>(m.textOffset) * perPoint, static_cast<float>(below), perPoint + 1);
    }
  }
  // The same spaces whatever the offset.
  for (size_t i : {1u, 2u}) {
    EXPECT_EQ(fitted[i].top, fitted[0].top) << i;
    EXPECT_EQ(fitted[i].bottom, fitted[0].bottom) << i;
    EXPECT_EQ(fitted[i].height, fitted[0].height) << i;
  }
  EXPECT_EQ(fitted[4].top, fitted[3].top);
  EXPECT_EQ(fitted[4].bottom, fitted[3].bottom);
  EXPECT_EQ(fitted[4].textOffset, fitted[3].textOffset);
  // More room asked above: more room and texts further down.
  EXPECT_GT(fitted[3].top, fitted[0].top);
  EXPECT_GT(fitted[3].textOffset, fitted[0].textOffset);
}

TEST_F(Finishing, TrackerBarsAreSpacedByTheirShortestNote) {
  ASSERT_NE(score, nullptr);
  // Bar 1: eight 32nds; bar 2: four quarters.
  std::vector<int32_t> starts;
  for (int i = 0; i < 8; ++i) starts.push_back(i * kQuarter / 8);
  Portee staff = StaffWithNotes(starts, kQuarter / 8);
  for (int i = 0; i < 4; ++i) {
    PorteeObjet o{};
    InitObjet(&o, 62, kQuarter);
    ASSERT_GE(InsertObjetAtTime(staff, &o, 4 * kQuarter + i * kQuarter), 0);
  }
  FinishTrackerScore(score);
  ASSERT_GE((*score)->barTableCount, 2);
  const MesureRecord* bars = MesureTable(GetPartitionBarTable(score));
  EXPECT_EQ(bars[0].widthPerMille, 3000);
  EXPECT_EQ(bars[1].widthPerMille, 500);
}

}  // namespace imported_score_finishing_test

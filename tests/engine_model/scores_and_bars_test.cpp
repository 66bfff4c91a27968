// Scores of a document, bar insertion and deletion, numbering, the bar
// count kept within its limits, and time signatures that are refused.
#include <gtest/gtest.h>

#include "engine/model/score_model.h"
#include "tests/engine_model/model_fixture.h"

namespace scores_and_bars_test {

TEST(Scores, NewScoreHasItsDefaults) {
  ModelFixture f;
  ASSERT_NE(f.score, nullptr);
  EXPECT_EQ((*f.score)->tempo, 60);
  EXPECT_FLOAT_EQ((*f.score)->scale, 1.0f);
  EXPECT_EQ((*f.score)->hResolution, 72);
  EXPECT_EQ((*f.score)->viewMode, 0);
  // One block is sixteen slots, of which the default instrument takes the first.
  ASSERT_EQ((*f.score)->instrumentCount, 16) << "a table's first block";
  EXPECT_TRUE((*f.score)->instruments[0].used);
  EXPECT_FALSE((*f.score)->instruments[1].used);
  EXPECT_STREQ((*f.score)->instruments[0].name, "...");
  EXPECT_EQ((*f.score)->porteeCount, 0);
  EXPECT_EQ(f.document.currentScore, f.score);
}

TEST(Scores, DeletingSelectsANeighbour) {
  // The score that moves into the deleted one's place becomes current, or the new last one if
  // there is none. Of three scores, deleting 0 selects 0, deleting 1 selects 1, and deleting 2
  // selects 1. With no score left, both the list and the current score are null.
  struct Case {
    int scores, deleted, count, current;
  } cases[] = {{1, 0, 0, -1}, {3, 2, 2, 1}, {3, 0, 2, 0}, {3, 1, 2, 1}};
  for (const Case& c : cases) {
    MusicDocument document{};
    Partition made[3] = {};
    for (int i = 0; i < c.scores; ++i) made[i] = NewPartition(&document);
    Partition survivor = c.count > 0 ? made[c.deleted == 0 ? 1 : 0] : nullptr;
    DeletePartition(&document, made[c.deleted]);
    EXPECT_EQ(document.scoreCount, c.count);
    if (c.current < 0) {
      EXPECT_EQ(document.scores, nullptr);
      EXPECT_EQ(document.currentScore, nullptr);
    } else {
      EXPECT_EQ(document.currentIndex, c.current);
      EXPECT_EQ(document.currentScore, document.scores[c.current]);
      EXPECT_NE(survivor, nullptr);
    }
    FreeMusicDocument(&document);
  }
}

TEST(Scores, BadIndexKeepsTheCurrentScore) {
  ModelFixture f;
  Partition second = NewPartition(&f.document);
  SelectPartition(&f.document, 1);
  // With two scores the valid indexes are 0 and 1, so 2 is the first one past the end.
  for (int bad : {-1, 2, 32767}) {
    SelectPartition(&f.document, bad);
    EXPECT_EQ(f.document.currentScore, second) << bad;
    EXPECT_EQ(f.document.currentIndex, 1) << bad;
  }
}

TEST(Scores, ScoreWithoutDocumentIsFreed) {
  Partition score = AllocPartition(nullptr);
  ASSERT_NE(score, nullptr);
  EXPECT_EQ((*score)->document, nullptr);
  // FreePartition releases what the score holds but not its handle, which is disposed of
  // separately and afterwards, as the contents are reached through it.
  FreePartition(score);
  DisposeHandle(reinterpret_cast<Handle>(score));
}

TEST(Bars, AppendedToAnEmptyTableAreWholeBarsOfFourFour) {
  ModelFixture f;
  ASSERT_TRUE(InsertMesures(f.score, 3));
  (*f.score)->barsInUse = 3;
  MesureRecord* bars = MesureTable((*f.score)->barTables[0]);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(bars[i].timeSignature.numerator, 4);
    EXPECT_EQ(bars[i].timeSignature.denominator, 4);
    // A 4/4 bar lasts 161280 units, so a quarter is 40320; the other lengths in these tests follow
    // from that.
    EXPECT_EQ(GetMesureStartTime(f.score, i), i * 161280);
  }
  EXPECT_FALSE(InsertMesures(f.score, 0));
  EXPECT_FALSE(InsertMesures(f.score, -2));
  EXPECT_EQ((*f.score)->barTableCount, 3);
}

TEST(Bars, SignatureRunsUntilABarWithItsOwn) {
  ModelFixture f;
  f.Bars({{4, 4}, {4, 4}, {4, 4}, {4, 4}});
  // Bar 3 is set before bar 1, so the 3/4 set later must stop ahead of it.
  ASSERT_TRUE(SetSimpleTimeSignature(f.score, 3, 2, 4));
  ASSERT_TRUE(SetSimpleTimeSignature(f.score, 1, 3, 4));
  MesureRecord* bars = MesureTable((*f.score)->barTables[0]);
  EXPECT_EQ(bars[1].timeSignature.numerator, 3);
  // Bar 2 was set explicitly to 4/4 by the fixture, so it keeps it.
  EXPECT_EQ(bars[2].timeSignature.numerator, 4);
  EXPECT_EQ(bars[3].timeSignature.numerator, 2);
}

TEST(Bars, SignaturePastTheEndAppendsBars) {
  ModelFixture f;
  // Asking for bar 4 of an empty score makes bars 0 to 4. The four in front are 4/4, and the 3/8
  // bar lasts 3 * 20160 = 60480.
  ASSERT_TRUE(SetSimpleTimeSignature(f.score, 4, 3, 8));
  EXPECT_EQ((*f.score)->barsInUse, 5);
  EXPECT_EQ((*f.score)->barTableCount, 5);
  EXPECT_EQ(GetMesureLength(f.score, 4), 60480);
  EXPECT_EQ(GetMesureStartTime(f.score, 4), 4 * 161280);
}

TEST(Bars, RefusedSignaturesChangeNothing) {
  // Start times must fit in 32 bits, at most 2147483647. A bar of 13315/1 lasts 2147443200 and
  // fits alone, but the 3/4 bar before it adds 120960 and goes over. Bar 7999 would need 8000
  // bars, one more than a score may have.
  struct Case {
    int bar, numerator, denominator;
  } cases[] = {{0, 32767, 1}, {0, 40000, 1}, {0, -4, 4}, {9999, 4, 4}, {7999, 4, 4},
               {1, 13315, 1},   // each bar fits, the two together would not
               {20000, 1, 1}};
  for (const Case& c : cases) {
    ModelFixture f;
    f.Bars({{3, 4}});
    EXPECT_FALSE(SetSimpleTimeSignature(f.score, c.bar, c.numerator, c.denominator));
    EXPECT_EQ((*f.score)->barTableCount, 1);
    EXPECT_EQ(GetMesureLength(f.score, 0), 120960);
  }
}

TEST(Bars, LongestBarThatFitsIsKept) {
  ModelFixture f;
  ASSERT_TRUE(SetSimpleTimeSignature(f.score, 0, 10000, 1));
  // 10000 whole notes last 1612800000 units, still within 32 bits.
  EXPECT_EQ(GetMesureLength(f.score, 0), 10000 * 161280);
  EXPECT_FALSE(InsertMesures(f.score, 1));
  EXPECT_EQ((*f.score)->barTableCount, 1);
}

TEST(Bars, TenThousandBarsAreRefused) {
  ModelFixture f;
  f.Bars({{4, 4}});
  EXPECT_FALSE(InsertMesures(f.score, 10000));
  EXPECT_FALSE(InsertMesuresInScore(f.score, 0, 10000, false, nullptr));
  EXPECT_EQ((*f.score)->barTableCount, 1);
}

TEST(Bars, NumberingFollowsCountedAndExplicitBars) {
  // An uncounted bar shows 0 and the count goes on after it: 1, 0, 2. With numberWhenNotCounted it
  // shows the number the next counted bar will get: 1, 2, 2. A nonzero explicitNumber replaces the
  // running number, so the third bar shows 10 and not 3.
  struct Case {
    uint8_t notCounted[3];
    uint8_t numberWhenNotCounted[3];
    int16_t explicitNumber[3];
    int16_t shown[3];
  } cases[] = {
      {{0, 1, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 2}},
      {{0, 1, 0}, {0, 1, 0}, {0, 0, 0}, {1, 2, 2}},
      {{0, 0, 0}, {0, 0, 0}, {0, 0, 10}, {1, 2, 10}},
  };
  for (const Case& c : cases) {
    ModelFixture f;
    f.Bars({{4, 4}, {4, 4}, {4, 4}});
    MesureRecord* bars = MesureTable((*f.score)->barTables[0]);
    for (int i = 0; i < 3; ++i) {
      bars[i].notCounted = c.notCounted[i];
      bars[i].numberWhenNotCounted = c.numberWhenNotCounted[i];
      bars[i].explicitNumber = c.explicitNumber[i];
    }
    NumberMesures(f.score);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bars[i].displayNumber, c.shown[i]) << i;
  }
}

TEST(Bars, InsertedInsideMoveTheLaterBars) {
  ModelFixture f;
  f.Bars({{4, 4}, {3, 4}});
  TimeSignature twoFour{};
  twoFour.numerator = twoFour.shownNumerator = 2;
  twoFour.denominator = twoFour.shownDenominator = 4;
  // The two 2/4 bars go in front of the old bar 1, which becomes bar 3 and keeps its length of
  // 120960. It now starts at 161280 + 2 * 80640 = 322560.
  ASSERT_TRUE(InsertMesuresInScore(f.score, 1, 2, true, &twoFour));
  EXPECT_EQ((*f.score)->barsInUse, 4);
  EXPECT_EQ(GetMesureLength(f.score, 1), 80640);
  EXPECT_EQ(GetMesureLength(f.score, 3), 120960);
  EXPECT_EQ(GetMesureStartTime(f.score, 3), 161280 + 2 * 80640);
  MesureRecord* bars = MesureTable((*f.score)->barTables[0]);
  EXPECT_EQ(bars[1].timeSigExplicit, 1);
  // The bar that was moved stays marked as having its own signature, which keeps the inserted 2/4
  // from running on into it.
  EXPECT_EQ(bars[3].timeSigExplicit, 1);
}

TEST(Bars, DeletingMoreThanRemainDeletesToTheEnd) {
  ModelFixture f;
  f.Bars({{4, 4}, {3, 4}, {2, 4}, {5, 4}});
  // Two bars remain from bar 2 on, so a request for 50 is cut to 2 and bars 0 and 1 stay.
  DeleteMesures(f.score, 2, 50);
  EXPECT_EQ((*f.score)->barTableCount, 2);
  EXPECT_EQ((*f.score)->barsInUse, 2);
  EXPECT_EQ(GetMesureLength(f.score, 1), 120960);
}

TEST(BarCount, ContentOfNineThousandBarsGivesTheLargestScore) {
  ModelFixture f;
  f.Bars({{4, 4}});
  Portee staff = f.Staff();
  // The note's length, 9000 * 161280 = 1451520000, still fits in 32 bits, so it is the limit on
  // bars that cuts the count to 7999.
  PorteeObjet long_note = ModelFixture::Note(60, 9000 * 161280);
  ASSERT_TRUE(InsertObjetRecord(staff, 0, &long_note));
  EXPECT_EQ(UpdateMesureCount(f.score, false), 7999);
  EXPECT_EQ((*f.score)->barsInUse, 7999);
  UpdatePartition(f.score, kUpdateTimes | kUpdateMesures);
  EXPECT_EQ((*f.score)->barTableCount, 7999);
}

TEST(PendingUpdates, LockedScoreMarksNothing) {
  ModelFixture f;
  (*f.score)->pending = 0;
  // The lock is a counter, so it is raised and lowered by one and not set.
  ++(*f.score)->lock;
  RequestUpdate(f.score, kUpdateTimes);
  EXPECT_EQ((*f.score)->pending, 0);
  --(*f.score)->lock;
  (*f.score)->updateMask = kUpdatePages;
  // Kinds in updateMask are held back and the rest go through: of times and pages, times alone is
  // recorded. The exact comparison relies on pending still being 0 from the locked request.
  RequestUpdate(f.score, kUpdateTimes | kUpdatePages);
  EXPECT_EQ((*f.score)->pending, kUpdateTimes);
}

}  // namespace scores_and_bars_test

/*
 * Checks the chains that second-end links form between objects, and how they are kept in order
 * from left to right. A link is one key held twice, as the start key of one tie record and the end
 * key of the next, each with the staff index of the other side. WalkLinkChain follows the keys in
 * both directions from a member, and SortLinkChain relinks a chain that is out of order with new
 * keys drawn from the score's linkKeyCounter. ComputeChainLevels gives the levels and the split of
 * a single pair. Most links are written by hand, which leaves the counter untouched, so tests that
 * expect exact new keys set it themselves.
 */
#include <gtest/gtest.h>

#include "engine/model/object_positions.h"
#include "tests/engine_layout/slur_fixture.h"

namespace link_chains_test {

// Durations in ticks, each half the one before; the level tests get 0, 1 and 2 for them.
constexpr int32_t kQuarter = 40320;
constexpr int32_t kEighth = 20160;
constexpr int32_t kSixteenth = 10080;

// Joins a to b by a second-end link with the key, as a file would hold it.
void Join(Portee sa, int a, Portee sb, int b, int32_t key) {
  // Both records are made before either pointer is taken, so that no pointer is held across a call
  // that may add a record.
  GetOrAddObjetParamEffet(sa, a);
  GetOrAddObjetParamEffet(sb, b);
  ParamEffet* ra = GetObjetParamEffet(sa, a);
  ParamEffet* rb = GetObjetParamEffet(sb, b);
  ra->owner = a;
  rb->owner = b;
  // The key must not be 0, which means no link. The partner names a staff only; the object on it
  // is recognised by the matching key.
  ra->tie.startKey = key;
  ra->tie.startPartner = (*sb)->index;
  rb->tie.endKey = key;
  rb->tie.endPartner = (*sa)->index;
}

TEST(ChainLevels, WithoutNeighbours) {
  // The split is 50 for equal levels and leans to the side with the higher one: 75 when the end is
  // higher, 25 when the start is.
  const struct {
    const char* what;
    int32_t first, second;
    int16_t start, end, split;
  } cases[] = {
      {"an eighth to a sixteenth", kEighth, kSixteenth, 1, 2, 75},
      {"a sixteenth to an eighth", kSixteenth, kEighth, 2, 1, 25},
      {"two eighths", kEighth, kEighth, 1, 1, 50},
      {"two quarters", kQuarter, kQuarter, 0, 0, 50},
  };
  for (const auto& c : cases) {
    SlurFixture f;
    const int a = f.Put(60, c.first);
    const int b = f.Put(62, c.second);
    // No case expects -9, so an output that is left unwritten fails.
    int16_t start = -9, end = -9, split = -9;
    EXPECT_EQ(ComputeChainLevels(f.staff, a, f.staff, b, &start, &end, &split), c.split) << c.what;
    EXPECT_EQ(start, c.start) << c.what;
    EXPECT_EQ(end, c.end) << c.what;
    EXPECT_EQ(split, c.split) << c.what;
  }
}

// The model stores the levels when it makes a second-end link.
TEST(ChainLevels, StoredByTheModelsLink) {
  SlurFixture f;
  const int a = f.Put(60, kEighth);
  const int b = f.Put(62, kSixteenth);
  ASSERT_TRUE(LinkObjets(f.staff, a, f.staff, b, kTieSlot));
  // The starting object's record holds the result, the split first and then the two levels.
  const TieRecord& t = GetObjetParamEffet(f.staff, a)->tie;
  EXPECT_EQ(t.shape[0], 75);
  EXPECT_EQ(t.shape[1], 1);
  EXPECT_EQ(t.shape[2], 2);
}

struct ChainFixture : SlurFixture {
  ChainFixture() { UpdatePartition(score, kUpdateMesures | kUpdateTimes); }
  int32_t X(Portee s, int i) {
    int32_t x = 0;
    GetLinkEndAnchor(s, i, (Objets(s)[i].flags & kStemDown) != 0, false, &x, nullptr);
    return x;
  }
};

TEST(LinkChain, SortedChainIsLeftAlone) {
  ChainFixture f;
  const int a = f.Row({60, 62, 64}, kEighth);
  Join(f.staff, a, f.staff, a + 1, 5);
  Join(f.staff, a + 1, f.staff, a + 2, 6);
  Portee first = nullptr, last = nullptr;
  int i = -1, j = -1;
  // Starts as true, so the false expected below must have been written by the walk.
  bool tuplet = true;
  EXPECT_EQ(WalkLinkChain(f.staff, a + 1, &first, &i, &last, &j, &tuplet), 3);
  EXPECT_EQ(i, a);
  EXPECT_EQ(j, a + 2);
  EXPECT_FALSE(tuplet);
  // A chain already in order keeps its keys and draws none, so sorting again and again does not
  // use up the counter.
  const int32_t counter = (*f.score)->linkKeyCounter;
  EXPECT_FALSE(SortLinkChain(f.staff, a));
  EXPECT_EQ((*f.score)->linkKeyCounter, counter);
  EXPECT_EQ(GetObjetParamEffet(f.staff, a)->tie.startKey, 5);
}

TEST(LinkChain, MiddleRightmostIsRelinkedInOrder) {
  ChainFixture f;
  const int a = f.Row({60, 62, 64}, kEighth);
  // Chain order: first, last, middle.
  Join(f.staff, a, f.staff, a + 2, 5);
  Join(f.staff, a + 2, f.staff, a + 1, 6);
  (*f.score)->linkKeyCounter = 6;
  // The sort is started from the chain's tail and still finds all three members. The counter
  // stands at 6, the highest key written by hand, so the two new links get 7 and 8; a lower
  // counter could hand out a key still in use.
  EXPECT_TRUE(SortLinkChain(f.staff, a + 1));
  const TieRecord& t0 = GetObjetParamEffet(f.staff, a)->tie;
  const TieRecord& t1 = GetObjetParamEffet(f.staff, a + 1)->tie;
  const TieRecord& t2 = GetObjetParamEffet(f.staff, a + 2)->tie;
  EXPECT_EQ(t0.endKey, 0);
  EXPECT_EQ(t0.endPartner, -1);
  EXPECT_EQ(t0.startKey, 7);
  EXPECT_EQ(t1.endKey, 7);
  EXPECT_EQ(t1.startKey, 8);
  EXPECT_EQ(t2.endKey, 8);
  // This object started key 6 before the sort. Left in place, the key would lead a walk on past
  // the new end of the chain.
  EXPECT_EQ(t2.startKey, 0);
  EXPECT_EQ(t2.startPartner, -1);
  EXPECT_EQ((*f.score)->linkKeyCounter, 8);
  EXPECT_FALSE(SortLinkChain(f.staff, a));
}

TEST(LinkChain, EqualXOrdersByStaffIndex) {
  ChainFixture f;
  Portee lower = f.Staff();
  const int a = f.Put(60, kEighth);
  const int c = f.Put(62, kEighth);
  PorteeObjet o = ModelFixture::Note(55, kEighth);
  ObjetSize(o) = 100;
  const int b = LayoutFixture::Add(lower, o, 0);
  UpdatePartition(f.score, kUpdateMesures | kUpdateTimes);
  // The case rests on this: with different x positions, x alone would settle the order and the
  // staff index would go untested.
  ASSERT_EQ(f.X(f.staff, a), f.X(lower, b));
  // Chain order: c (rightmost), the lower staff's b, the upper staff's a.
  Join(f.staff, c, lower, b, 2);
  Join(lower, b, f.staff, a, 3);
  (*f.score)->linkKeyCounter = 3;
  // The order c, b, a becomes a, b, c. Link 4 now goes down from a to b and link 5 back up from b
  // to c, so the partner staves have to be rewritten along with the keys.
  EXPECT_TRUE(SortLinkChain(lower, b));
  const TieRecord& ta = GetObjetParamEffet(f.staff, a)->tie;
  const TieRecord& tb = GetObjetParamEffet(lower, b)->tie;
  const TieRecord& tc = GetObjetParamEffet(f.staff, c)->tie;
  EXPECT_EQ(ta.endKey, 0);
  EXPECT_EQ(ta.startKey, 4);
  EXPECT_EQ(ta.startPartner, (*lower)->index);
  EXPECT_EQ(tb.endKey, 4);
  EXPECT_EQ(tb.endPartner, (*f.staff)->index);
  EXPECT_EQ(tb.startKey, 5);
  EXPECT_EQ(tb.startPartner, (*f.staff)->index);
  EXPECT_EQ(tc.endKey, 5);
  EXPECT_EQ(tc.startKey, 0);
  EXPECT_EQ(tc.startPartner, -1);
}

// The model's renumbering hands a backwards second-end link to the sort.
TEST(LinkChain, UpdateLiaisonsTurnsABackwardsChain) {
  ChainFixture f;
  const int a = f.Row({60, 62}, kEighth);
  ASSERT_TRUE(LinkObjets(f.staff, a + 1, f.staff, a, kTieSlot));
  UpdateLiaisons(f.score);
  EXPECT_GT(GetObjetLiaisonStartKey(f.staff, a, nullptr, kTieSlot), 0);
  EXPECT_EQ(GetObjetLiaisonStartKey(f.staff, a + 1, nullptr, kTieSlot), 0);
  // The two ends are compared with each other and not with a number, since the update may give the
  // link a new key.
  EXPECT_EQ(GetObjetLiaisonEndKey(f.staff, a + 1, nullptr, kTieSlot),
            GetObjetLiaisonStartKey(f.staff, a, nullptr, kTieSlot));
}

TEST(LinkChain, BrokenChainsEndTheWalk) {
  const struct {
    const char* what;
    int32_t keys[3];   // forward key of each member, 0 none
    int16_t staves[3]; // forward staff of each member
  } cases[] = {
      {"keys forming a loop", {1, 2, 3}, {0, 0, 0}},
      {"a member naming staff 30000", {1, 2, 0}, {0, 30000, 0}},
      {"a key that nobody ends", {1, 9, 0}, {0, 0, 0}},
      {"a negative staff", {1, 2, 0}, {0, -5, 0}},
  };
  for (const auto& c : cases) {
    ChainFixture f;
    const int a = f.Row({60, 62, 64}, kEighth);
    for (int k = 0; k < 3; ++k) {
      GetOrAddObjetParamEffet(f.staff, a + k);
      ParamEffet* r = GetObjetParamEffet(f.staff, a + k);
      r->owner = a + k;
      r->tie.startKey = c.keys[k];
      r->tie.startPartner = c.staves[k];
    }
    // Each member's back key is the forward key of the one before it; the
    // loop's last key comes back to the first member.
    for (int k = 0; k < 3; ++k) {
      ParamEffet* r = GetObjetParamEffet(f.staff, a + k);
      // For k = 0 the index is (0 + 2) % 3 = 2, the last key: 3 in the loop, which closes it, and
      // 0 in the other cases, which leaves the first member without a back link.
      r->tie.endKey = c.keys[(k + 2) % 3];
      r->tie.endPartner = 0;
    }
    for (int k = 0; k < 3; ++k) {
      // A walk counts at least the member it starts from, and must stop by 8 even in a loop, which
      // has no end of its own. The sort and the levels only have to return. The records are not
      // rebuilt between starts, so later ones work on what the earlier sorts left.
      const int16_t n = WalkLinkChain(f.staff, a + k, nullptr, nullptr, nullptr, nullptr, nullptr);
      EXPECT_GE(n, 1) << c.what;
      EXPECT_LE(n, 8) << c.what;
      SortLinkChain(f.staff, a + k);
      int16_t start = 0, end = 0, split = 0;
      ComputeChainLevels(f.staff, a + k, f.staff, (a + k + 1) % 3, &start, &end, &split);
    }
    UpdateLiaisons(f.score);
  }
}

TEST(LinkChain, TupletMembersAreSeen) {
  ChainFixture f;
  const int a = f.Row({60, 62}, 13440);
  // Only the second member's tuplet byte is written while the walk starts at the first, so the
  // flag has to cover the whole chain. The duration 13440 is a third of kQuarter.
  ObjetTuplet(Objets(f.staff)[a + 1])[0] = 0x23;
  Join(f.staff, a, f.staff, a + 1, 4);
  bool tuplet = false;
  EXPECT_EQ(WalkLinkChain(f.staff, a, nullptr, nullptr, nullptr, nullptr, &tuplet), 2);
  EXPECT_TRUE(tuplet);
}

}  // namespace link_chains_test

// Slur and tie links between staff objects: linking and relinking, the
// renumbering pass, reversed slurs, partner staves and the tie queries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/model/score_model.h"
#include "tests/engine_model/model_fixture.h"

namespace ties_and_slurs_test {

// Links notes by shared keys and checks how the keys survive relinking, renumbering and a full
// record table, then asks which notes count as tied and merges repeated notes into one. A link is
// a start key on one object and the same key as end key on another, in a slur or a tie slot, with
// 0 for no link. Notes builds the staves, and Start and End read the keys back. LinkObjets and the
// key setters may leave gaps, loose ends or backward slurs, which UpdateLiaisons and
// RelinkPartnerStaves put in order.
constexpr int32_t kQuarter = 40320;

// Adds a staff of quarter notes. The chord list may be shorter than the pitches; notes past its
// end are not joined to the next one.
Portee Notes(ModelFixture& f, std::vector<int> pitches, std::vector<bool> chordNext = {}) {
  Portee staff = f.Staff();
  for (int i = 0; i < static_cast<int>(pitches.size()); ++i) {
    PorteeObjet o = ModelFixture::Note(pitches[i], kQuarter);
    if (i < static_cast<int>(chordNext.size()) && chordNext[i]) o.flags |= kChordNext;
    EXPECT_TRUE(InsertObjetRecord(staff, i, &o));
  }
  return staff;
}

// Passes no place for the partner staff, as these checks look only at the key.
int32_t Start(Portee staff, int i, int slot) { return GetObjetLiaisonStartKey(staff, i, nullptr, slot); }
int32_t End(Portee staff, int i, int slot) { return GetObjetLiaisonEndKey(staff, i, nullptr, slot); }

TEST(LinkObjets, SelfLinkIsRefusedAndChangesNothing) {
  ModelFixture f;
  Portee staff = Notes(f, {60, 62});
  EXPECT_FALSE(LinkObjets(staff, 0, staff, 0, kSlurSlot));
  EXPECT_EQ(Objets(staff)[0].paramIndex, -1);
  // A refused link uses up no key and creates no record.
  EXPECT_EQ((*f.score)->linkKeyCounter, 0);
}

TEST(LinkObjets, NewLinksTakeTheNextKeyAndRelinkingReusesTheEndsOldKey) {
  ModelFixture f;
  Portee staff = Notes(f, {60, 62, 64, 65});
  ASSERT_TRUE(LinkObjets(staff, 0, staff, 1, kSlurSlot));
  ASSERT_TRUE(LinkObjets(staff, 2, staff, 3, kSlurSlot));
  EXPECT_EQ(Start(staff, 0, kSlurSlot), 1);
  EXPECT_EQ(End(staff, 3, kSlurSlot), 2);

  // 0 now slurs to 3: 0's old link to 1 goes, 3's incoming key 2 is reused.
  ASSERT_TRUE(LinkObjets(staff, 0, staff, 3, kSlurSlot));
  EXPECT_EQ(Start(staff, 0, kSlurSlot), 2);
  EXPECT_EQ(End(staff, 3, kSlurSlot), 2);
  EXPECT_EQ(Start(staff, 2, kSlurSlot), 0);
  EXPECT_EQ(Objets(staff)[1].paramIndex, -1) << "a record holding only a link is freed with it";
  EXPECT_EQ(Objets(staff)[2].paramIndex, -1);
  // The reused key leaves the counter where it was.
  EXPECT_EQ((*f.score)->linkKeyCounter, 2);

  // A negative end only unlinks.
  ASSERT_TRUE(LinkObjets(staff, 0, staff, -1, kSlurSlot));
  EXPECT_EQ(Start(staff, 0, kSlurSlot), 0);
  EXPECT_EQ(End(staff, 3, kSlurSlot), 0);
}

TEST(LinkObjets, ClearingATieStartClearsTheTiedOnwardBit) {
  ModelFixture f;
  Portee staff = Notes(f, {60, 60});
  ASSERT_TRUE(LinkObjets(staff, 0, staff, 1, kTieSlot));
  Objets(staff)[0].flags |= kTiedOnward;
  // Key 0 removes the start. The tied-onward bit is kept apart from the key, so it has to be
  // cleared along with it.
  SetLiaisonKey(staff, 0, 0, nullptr, kTieSlot);
  EXPECT_EQ(Objets(staff)[0].flags & kTiedOnward, 0);
}

TEST(LinkObjets, LinksReachAcrossStaves) {
  ModelFixture f;
  Portee upper = Notes(f, {72, 74});
  Portee lower = Notes(f, {48, 50});
  ASSERT_TRUE(LinkObjets(upper, 0, lower, 1, kSlurSlot));
  Portee partner = nullptr;
  int32_t key = GetObjetLiaisonStartKey(upper, 0, &partner, kSlurSlot);
  EXPECT_EQ(partner, lower);
  // The third argument is the staff the link must come from, so the same key with another partner
  // finds nothing.
  EXPECT_EQ(FindLinkedObjetEnd(lower, key, upper, kSlurSlot), 1);
  EXPECT_EQ(FindLinkedObjetEnd(lower, key, lower, kSlurSlot), -1) << "the partner must match";
  // These return the staff's index in the score: the lower staff is 1 and the upper 0.
  EXPECT_EQ(FindPorteeWithLiaisonEnd(f.score, key), 1);
  EXPECT_EQ(FindPorteeWithLiaisonStart(f.score, key), 0);
  // Key 0 means no link, so it must not match the many objects that have none.
  EXPECT_EQ(FindPorteeWithLiaisonStart(f.score, 0), -1);
}

TEST(UpdateLiaisons, KeysBecomeOneToNAndLooseEndsAreCleared) {
  ModelFixture f;
  Portee staff = Notes(f, {60, 62, 64, 65, 67, 69});
  ASSERT_TRUE(LinkObjets(staff, 0, staff, 1, kSlurSlot));
  ASSERT_TRUE(LinkObjets(staff, 2, staff, 3, kTieSlot));
  ASSERT_TRUE(LinkObjets(staff, 4, staff, 5, kSlurSlot));
  // Gaps in the keys, as left by deleted links, and an end without a start.
  SetLiaisonKey(staff, 0, 40, nullptr, kSlurSlot);
  // Both ends are changed to the same key, so this slur stays whole while its key jumps from 1 to
  // 40.
  SetLiaisonEndKey(staff, 1, 40, nullptr, kSlurSlot);
  SetLiaisonEndKey(staff, 2, 99, nullptr, kSlurSlot);

  UpdateLiaisons(f.score);
  // The slurs that start at 0 and 4 become 1 and 2, and the tie at 2, which had key 2, becomes 3.
  std::vector<int32_t> keys = {Start(staff, 0, kSlurSlot), Start(staff, 4, kSlurSlot), Start(staff, 2, kTieSlot)};
  // Staff by staff, slurs before ties.
  EXPECT_EQ(keys, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(End(staff, 1, kSlurSlot), 1);
  EXPECT_EQ(End(staff, 5, kSlurSlot), 2);
  EXPECT_EQ(End(staff, 3, kTieSlot), 3);
  // Key 99 had no start anywhere, so it is cleared, while the tie that starts on the same object
  // stays.
  EXPECT_EQ(End(staff, 2, kSlurSlot), 0);
  // Renumbering leaves the counter one above the highest key, whereas LinkObjets leaves it at the
  // last key given.
  EXPECT_EQ((*f.score)->linkKeyCounter, 4);
}

TEST(UpdateLiaisons, BackwardSlurIsReversedAndTheEarlierObjectHoldsTheShape) {
  ModelFixture f;
  Portee staff = Notes(f, {60, 62, 64});
  ASSERT_TRUE(LinkObjets(staff, 2, staff, 0, kSlurSlot));
  LiaisonRecord shape;
  // Copies the record out. The changed height takes effect only when SetLiaison writes it back to
  // the object that starts the slur.
  ASSERT_TRUE(GetLiaison(staff, 2, &shape));
  shape.shapeHeight = -37;
  SetLiaison(staff, 2, &shape);

  UpdateLiaisons(f.score);
  LiaisonRecord reversed;
  ASSERT_TRUE(GetLiaison(staff, 0, &reversed));
  EXPECT_EQ(reversed.shapeHeight, -37);
  // The start key and the shape moved together from object 2 to object 0, and object 2 now holds
  // only the end.
  EXPECT_EQ(reversed.startKey, 1);
  EXPECT_EQ(reversed.endKey, 0);
  EXPECT_EQ(End(staff, 2, kSlurSlot), 1);
  EXPECT_EQ(Start(staff, 2, kSlurSlot), 0);
}

TEST(UpdateLiaisons, PartnerStavesAreFoundAgainFromTheKeys) {
  ModelFixture f;
  Portee upper = Notes(f, {72});
  Portee lower = Notes(f, {48, 50});
  ASSERT_TRUE(LinkObjets(upper, 0, lower, 1, kTieSlot));
  // As after loading: the partner fields are not to be trusted.
  GetObjetParamEffet(upper, 0)->tie.startPartner = 7;
  GetObjetParamEffet(lower, 1)->tie.endPartner = -1;
  // Finds each partner by looking for the same key at the other end, so the keys must be right
  // even though the staff numbers, 7 and -1 here, are not.
  RelinkPartnerStaves(f.score);
  Portee partner = nullptr;
  EXPECT_EQ(GetObjetLiaisonStartKey(upper, 0, &partner, kTieSlot), 1);
  EXPECT_EQ(partner, lower);
  EXPECT_EQ(GetObjetLiaisonEndKey(lower, 1, &partner, kTieSlot), 1);
  EXPECT_EQ(partner, upper);
}

TEST(LinkRecords, SettingARecordOnAnObjectWithoutOneIsReported) {
  ModelFixture f;
  Portee staff = Notes(f, {60});
  LiaisonRecord slur{};
  TieRecord tie{};
  SetLiaison(staff, 0, &slur);
  SetTieRecord(staff, 0, &tie);
  // One message for each setter. Neither creates a record, so the object stays without one.
  EXPECT_EQ(f.messages.Texts().size(), 2u);
  EXPECT_EQ(Objets(staff)[0].paramIndex, -1);
  EXPECT_FALSE(GetTieRecord(staff, 0, &tie));
  // Reading is more lenient than writing: an index past the staff or an unknown slot gives 0, the
  // same as no link.
  EXPECT_EQ(Start(staff, 5, kTieSlot), 0);
  EXPECT_EQ(Start(staff, 0, 7), 0);
}

TEST(UpdateLiaisons, LinksPastAFullRecordTableAreRefusedAndTheRestRenumbered) {
  ModelFixture f;
  Portee staff = f.Staff();
  // The table counts its records in 16 bits: 32767 records hold 16383
  // links, the start of the next has no end, and later ones no record.
  constexpr int kKept = 16383, kTried = kKept + 20;
  for (int i = 0; i < 2 * kTried; ++i) {
    PorteeObjet o = ModelFixture::Note(60 + i % 12, kQuarter / 4);
    ASSERT_TRUE(InsertObjetRecord(staff, i, &o));
  }
  // Every other link drawn backwards, keys given out of order.
  for (int k = 0; k < kTried; ++k) {
    bool backwards = k % 2;
    int a = 2 * k + (backwards ? 1 : 0), b = 2 * k + (backwards ? 0 : 1);
    // Keys run downwards from 49209, so they have to be renumbered by position and not by their
    // old values.
    SetLiaisonKey(staff, a, 3 * kTried - k, nullptr, kSlurSlot);
    SetLiaisonEndKey(staff, b, 3 * kTried - k, nullptr, kSlurSlot);
  }
  RelinkPartnerStaves(f.score);
  EXPECT_EQ((*f.score)->linkKeyCounter, kKept + 1);
  // Links 0 and 1 were drawn forwards and backwards, and the others lie in the middle and at the
  // end of those kept. After the reversal each starts on its even object.
  for (int k : {0, 1, kKept / 2 + 1, kKept - 1}) {
    EXPECT_EQ(Start(staff, 2 * k, kSlurSlot), k + 1) << k;
    EXPECT_EQ(End(staff, 2 * k + 1, kSlurSlot), k + 1) << k;
  }
  for (int i : {2 * kKept, 2 * kKept + 1}) EXPECT_EQ(Objets(staff)[i].paramIndex, -1) << "a loose start goes with its record";
  // The last object never got a record, as the table was full long before it.
  EXPECT_EQ(Objets(staff)[2 * kTried - 1].paramIndex, -1);
}

// ---- Tie queries ----

TEST(TieQueries, OneTiedMemberTiesTheWholeChord) {
  ModelFixture f;
  // Objects 0 to 2 form one chord, since the first two are joined to the next, and object 3 stands
  // alone after it.
  Portee staff = Notes(f, {60, 64, 67, 64}, {true, true, false});
  ASSERT_TRUE(TieObjets(staff, 1, staff, 3));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(IsTiedToNext(staff, i)) << i;
  EXPECT_FALSE(IsTiedToNext(staff, 3));
  EXPECT_TRUE(IsTiedFromPrevious(staff, 3));
  EXPECT_FALSE(IsTiedFromPrevious(staff, 0));
  // -1 and 4, the number of objects, lie just outside the staff and count as not tied.
  for (int bad : {-1, 4}) {
    EXPECT_FALSE(IsTiedToNext(staff, bad));
    EXPECT_FALSE(IsTiedFromPrevious(staff, bad));
  }
}

TEST(TieQueries, ATieThatDoesNotSoundJoinsNothing) {
  ModelFixture f;
  Portee staff = Notes(f, {60, 60});
  // LinkObjets gives the two notes their tie keys, but the queries want more than keys; a tie made
  // by TieObjets, as in the test above, passes them.
  ASSERT_TRUE(LinkObjets(staff, 0, staff, 1, kTieSlot));
  EXPECT_FALSE(IsTiedToNext(staff, 0));
  EXPECT_FALSE(IsTiedFromPrevious(staff, 1));
}

TEST(TieQueries, TieObjetsMakesNoTieWhereNoLinkIsMade) {
  struct Case {
    const char* what;
    int from;
    int to;
  };
  for (const Case& c : {Case{"one object to itself", 0, 0}, Case{"to an object past the staff", 0, 2},
                        Case{"from an object past the staff", 2, 1}}) {
    ModelFixture f;
    Portee staff = Notes(f, {60, 60});
    EXPECT_FALSE(TieObjets(staff, c.from, staff, c.to)) << c.what;
    // Both notes are asked, so a refused tie may not leave one half of itself behind.
    for (int i : {0, 1}) {
      EXPECT_FALSE(IsTiedToNext(staff, i)) << c.what;
      EXPECT_FALSE(IsTiedFromPrevious(staff, i)) << c.what;
    }
  }
}

// ---- Merging tied notes ----

namespace merging {

constexpr int32_t kEighth = kQuarter / 2;
constexpr int32_t kHalf = kQuarter * 2;

struct Written {
  int pitch;
  int32_t duration;
  bool chordNext = false;
};

// Writes each object as pitch/duration, with & after one joined to the next in a chord, so a whole
// staff compares as one string. Rests show as -1.
std::string Show(Portee staff) {
  std::string text;
  for (int i = 0; i < (*staff)->objectCount; ++i) {
    const PorteeObjet& o = Objets(staff)[i];
    text += std::to_string(o.pitch) + "/" + std::to_string(o.duration) + ((o.flags & kChordNext) ? "& " : " ");
  }
  return text;
}

struct MergeCase {
  const char* name;
  std::vector<Written> objects;
  // The index of the last object that merging may reach. With 0 the second quarter lies past it
  // and both stay.
  int last;
  std::string expected;
};

TEST(MergeTiedNotes, TiedNotesOfOnePitchBecomeOneNoteAndTheTimeIsKept) {
  // No case sets a tie flag or link: here merging goes by equal pitch and by one note following
  // the other. Where a chord is involved the absorbed note becomes a rest instead of vanishing.
  // Without that rest, 64 of the third chord case would sound a quarter too early, and the first
  // chord case would lose the time after its 64.
  const MergeCase cases[] = {
      {"quarter and quarter", {{60, kQuarter}, {60, kQuarter}}, 1, "60/80640 "},
      {"other pitch", {{60, kQuarter}, {62, kQuarter}}, 1, "60/40320 62/40320 "},
      {"rest between", {{60, kQuarter}, {-1, kQuarter}, {60, kQuarter}}, 2, "60/40320 -1/40320 60/40320 "},
      {"past the limit", {{60, kQuarter}, {60, kQuarter}}, 0, "60/40320 60/40320 "},
      {"chain of three", {{60, kQuarter}, {60, kEighth}, {60, kEighth}}, 2, "60/80640 "},
      {"chord member tied on",
       {{60, kQuarter, true}, {64, kQuarter}, {60, kQuarter}},
       2,
       "60/80640& 64/40320 -1/40320 "},
      {"tied into a chord", {{60, kQuarter}, {60, kQuarter, true}, {64, kQuarter}}, 2, "60/80640& -1/40320 64/40320 "},
  };
  for (const MergeCase& c : cases) {
    ModelFixture f;
    f.Bars({{4, 4}});
    Portee staff = f.Staff();
    for (int i = 0; i < static_cast<int>(c.objects.size()); ++i) {
      PorteeObjet o = ModelFixture::Note(c.objects[i].pitch, c.objects[i].duration);
      if (c.objects[i].chordNext) o.flags |= kChordNext;
      ASSERT_TRUE(InsertObjetRecord(staff, i, &o));
    }
    // Taken before the merge, because joining notes must not change the staff's length.
    int32_t end = GetPorteeEndTime(staff);
    MergeTiedNotes(c.last, staff, 0);
    EXPECT_EQ(Show(staff), c.expected) << c.name;
    EXPECT_EQ(GetPorteeEndTime(staff), end) << c.name;
  }
}

TEST(MergeTiedNotes, TheMergedNoteTakesTheTargetsOnwardTie) {
  ModelFixture f;
  f.Bars({{4, 4}});
  Portee staff = f.Staff();
  PorteeObjet a = ModelFixture::Note(60, kQuarter), b = ModelFixture::Note(60, kQuarter);
  // Only the first note is marked as tied onward. That tie led to the note being absorbed, so the
  // result takes the second note's flag, which is clear.
  a.flags |= kTiedOnward;
  ASSERT_TRUE(InsertObjetRecord(staff, 0, &a));
  ASSERT_TRUE(InsertObjetRecord(staff, 1, &b));
  MergeTiedNotes(1, staff, 0);
  ASSERT_EQ((*staff)->objectCount, 1);
  EXPECT_EQ(Objets(staff)[0].flags & kTiedOnward, 0);
  EXPECT_EQ(Objets(staff)[0].duration, kHalf);
}

}  // namespace merging

}  // namespace ties_and_slurs_test

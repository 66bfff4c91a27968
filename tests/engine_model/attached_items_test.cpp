// What is attached to a staff object: extension records and their free
// slots, symbols and the play settings they imply, grace marks and chord
// spreads.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/model/score_model.h"
#include "tests/engine_model/model_fixture.h"

namespace attached_items_test {

constexpr int32_t kQuarter = 40320;

// A staff holding the given objects in order; a pitch with chord set joins
// the next object's chord.
struct Placed {
  int pitch;
  bool chordNext = false;
};

// Objects go in at consecutive indexes, so a position in the list is also the object index that
// the tests use. EXPECT is used here because ASSERT needs a function that returns void.
Portee StaffOf(ModelFixture& f, std::initializer_list<Placed> objects) {
  Portee staff = f.Staff();
  int i = 0;
  for (const Placed& p : objects) {
    PorteeObjet o = ModelFixture::Note(p.pitch, kQuarter);
    if (p.chordNext) o.flags |= kChordNext;
    EXPECT_TRUE(InsertObjetRecord(staff, i++, &o));
  }
  return staff;
}

// Looks the object up afresh on each use, so no reference is held across a call that changes the
// staff.
PorteeObjet& Obj(Portee staff, int i) { return Objets(staff)[i]; }

// Removing the last symbol unlinks the record from its object but leaves it in the table, marked
// as a free slot. The next object that needs a record takes that slot, so the index is the same
// and the table's count stays at 1.
TEST(AttachedRecords, LastSymbolRemovedFreesTheRecordAndItsSlotIsReused) {
  ModelFixture f;
  Portee staff = StaffOf(f, {{60}, {62}});
  ASSERT_EQ(AddObjetSymbol(staff, 0, 94, 0, 0, 0), 0);
  int first = Obj(staff, 0).paramIndex;
  ASSERT_GE(first, 0);
  RemoveObjetSymbol(staff, 0, 0);
  EXPECT_EQ(Obj(staff, 0).paramIndex, -1);
  EXPECT_NE(PorteeParamEffet(staff, first)->freeSlot, 0);

  ASSERT_EQ(AddObjetSymbol(staff, 1, 60, 0, 0, 0), 0);
  EXPECT_EQ(Obj(staff, 1).paramIndex, first);
  EXPECT_EQ((*staff)->paramEffetCount, 1);
  EXPECT_EQ(PorteeParamEffet(staff, first)->freeSlot, 0);
}

TEST(AttachedRecords, RecordWithMarkOrCaptionOutlivesItsLastSymbol) {
  ModelFixture f;
  Portee staff = StaffOf(f, {{60}});
  // The mark shares the record with the symbol. Removing the symbol then drops only the symbol
  // list, which becomes null, while the object keeps its record.
  ASSERT_TRUE(AddObjetMark(staff, 0, 0, 2, 2));
  ASSERT_EQ(AddObjetSymbol(staff, 0, 60, 0, 0, 0), 0);
  RemoveObjetSymbol(staff, 0, 0);
  ASSERT_NE(GetObjetParamEffet(staff, 0), nullptr);
  EXPECT_EQ(GetObjetParamEffet(staff, 0)->symbols, nullptr);
}

TEST(AttachedRecords, TableGrowsPastItsFirstRecordAndKeepsEveryRecord) {
  ModelFixture f;
  Portee staff = f.Staff();
  for (int i = 0; i < 40; ++i) {
    PorteeObjet o = ModelFixture::Note(60, kQuarter);
    ASSERT_TRUE(InsertObjetRecord(staff, i, &o));
    // The kinds cycle from 22 to 27 and the play style is the kind less 22: object 8 gets kind 24
    // and style 2. Reading all of them back after the last insertion shows that growth lost no
    // record.
    ASSERT_EQ(AddObjetSymbol(staff, i, 22 + i % 6, 0, 0, 0), 0);
  }
  EXPECT_EQ((*staff)->paramEffetCount, 40);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(GetObjetPlayStyle(staff, i), i % 6) << i;
}

TEST(AttachedRecords, CopiesOwnTheirSymbolLists) {
  ModelFixture f;
  Portee staff = StaffOf(f, {{60}});
  AddObjetSymbol(staff, 0, 60, 0, 0, 0);
  int index = Obj(staff, 0).paramIndex;

  ParamEffet copy;
  ASSERT_TRUE(GetParamEffet(staff, index, &copy));
  ASSERT_NE(copy.symbols, GetObjetParamEffet(staff, 0)->symbols);
  // Changing the copy must leave the staff's symbol at kind 60, which proves that the list itself
  // was duplicated. The copy therefore has to be freed separately.
  ObjetSymbolAt(&copy, 0)->kind = 94;
  EXPECT_EQ(ObjetSymbolAt(GetObjetParamEffet(staff, 0), 0)->kind, 60);
  FreeParamEffetSymbols(&copy);

  Handle table = CopyParamEffetTable((*staff)->paramEffets, (*staff)->paramEffetCount);
  ASSERT_NE(table, nullptr);
  auto* copied = reinterpret_cast<ParamEffet*>(*table);
  EXPECT_NE(copied[index].symbols, GetObjetParamEffet(staff, 0)->symbols);
  EXPECT_EQ(CountParamEffetSymbolsOf(&copied[index]), 1);
  FreeParamEffetSymbolLists(table, (*staff)->paramEffetCount);
}

TEST(AttachedRecords, SettingOnAnObjectWithARecordAppendsSymbolsAndRecounts) {
  ModelFixture f;
  Portee staff = StaffOf(f, {{60}, {62}});
  AddObjetSymbol(staff, 0, 60, 0, 0, 0);
  AddObjetSymbol(staff, 1, 32, 0, 0, 0);
  ParamEffet given;
  ASSERT_TRUE(GetParamEffet(staff, Obj(staff, 1).paramIndex, &given));
  // 150 differs from the default of 200, so the check below can tell whose value was kept.
  given.fermataLength = 150;

  // The given record's symbol is added after the object's own, giving kinds 60 and 32. The trill
  // flag is then on because of the added 32.
  SetObjetParamEffet(staff, 0, &given);
  const ParamEffet* r = GetObjetParamEffet(staff, 0);
  ASSERT_EQ(CountParamEffetSymbolsOf(r), 2);
  EXPECT_EQ(ObjetSymbolAt(r, 0)->kind, 60);
  EXPECT_EQ(ObjetSymbolAt(r, 1)->kind, 32);
  EXPECT_EQ(r->trillOn, 1);
  EXPECT_EQ(r->fermataLength, 200);  // the object's own fields stay
  FreeParamEffetSymbols(&given);
}

TEST(AttachedRecords, PruneFreesOnlyUnusedRecordsAndKeepsSymbols) {
  ModelFixture f;
  Portee staff = StaffOf(f, {{60}, {62}});
  AddObjetSymbol(staff, 0, 60, 0, 0, 0);
  // Creates a record with nothing in it, which pruning must release while the record with a symbol
  // survives.
  ASSERT_GE(GetOrAddObjetParamEffet(staff, 1), 0);
  PruneParamEffets(staff);
  EXPECT_EQ(CountParamEffetSymbolsOf(GetObjetParamEffet(staff, 0)), 1);
  EXPECT_EQ(Obj(staff, 1).paramIndex, -1);
}

TEST(AttachedRecords, OwnersFollowTheObjectsAfterADeletion) {
  ModelFixture f;
  Portee staff = StaffOf(f, {{60}, {62}, {64}});
  AddObjetSymbol(staff, 0, 60, 0, 0, 0);
  AddObjetSymbol(staff, 2, 94, 0, 0, 0);
  int kept = Obj(staff, 2).paramIndex;
  int dropped = Obj(staff, 0).paramIndex;
  ASSERT_TRUE(DeleteObjet(staff, 0));
  EXPECT_NE(PorteeParamEffet(staff, dropped)->freeSlot, 0);
  // Deleting object 0 moves the third object from index 2 to 1. Its record stays in the same slot,
  // so it is the owner number that has to follow.
  RenumberParamEffetOwners(f.score);
  EXPECT_EQ(PorteeParamEffet(staff, kept)->owner, 1);
}

// ---- Play settings on the object ----

struct ObjetPlayCase {
  int kind;
  int velocityAfterAdd, lengthAfterAdd;
  int velocityAfterRemove, lengthAfterRemove;
};

// Removal writes fixed defaults, velocity 64 and length 100, not the values from before the
// symbol. It can also reset a field that adding left alone: kind 60 changes only the length to 50,
// yet removing it also takes velocity from 90 to 64. Kind 49 resets only the length, and kind 22
// touches neither.
TEST(SymbolPlay, KindsWriteVelocityAndPlayedLengthAndRemovalPutsDefaultsBack) {
  // The note starts at velocity 90 and 70 % so that every write shows.
  const ObjetPlayCase cases[] = {
      {60, 90, 50, 64, 100},  {75, 127, 10, 64, 100}, {76, 127, 10, 64, 100}, {94, 80, 70, 64, 70},
      {49, 90, 70, 90, 100},  {65, 80, 100, 64, 100}, {95, 90, 80, 90, 100},  {11, 30, 70, 64, 70},
      {22, 90, 70, 90, 70},   {102, 90, 10, 64, 100},
  };
  for (const ObjetPlayCase& c : cases) {
    ModelFixture f;
    Portee staff = StaffOf(f, {{60}});
    Obj(staff, 0).velocity = 90;
    Obj(staff, 0).playedLength = 70;
    ASSERT_EQ(AddObjetSymbol(staff, 0, c.kind, 0, 0, 0), 0) << c.kind;
    EXPECT_EQ(Obj(staff, 0).velocity, c.velocityAfterAdd) << c.kind;
    EXPECT_EQ(Obj(staff, 0).playedLength, c.lengthAfterAdd) << c.kind;
    RemoveObjetSymbol(staff, 0, 0);
    EXPECT_EQ(Obj(staff, 0).velocity, c.velocityAfterRemove) << c.kind;
    EXPECT_EQ(Obj(staff, 0).playedLength, c.lengthAfterRemove) << c.kind;
    EXPECT_EQ(Obj(staff, 0).paramIndex, -1) << c.kind;
  }
}

TEST(SymbolPlay, SoundVariantMarkSetsAndClearsTheObjetsVariant) {
  ModelFixture f;
  Portee staff = StaffOf(f, {{60}});
  AddObjetSymbol(staff, 0, 11, 0, 0, 0);
  // The variant is stored on the object itself and not in its record, so removal has to clear it
  // there.
  EXPECT_EQ(Obj(staff, 0).soundVariant, 3);
  RemoveObjetSymbol(staff, 0, 0);
  EXPECT_EQ(Obj(staff, 0).soundVariant, 0);
}

TEST(SymbolPlay, TrillKeepsItsFieldsWhenDeactivated) {
  ModelFixture f;
  Portee staff = StaffOf(f, {{60}});
  AddObjetSymbol(staff, 0, 32, 0, 0, 0);
  ParamEffet* r = GetObjetParamEffet(staff, 0);
  EXPECT_EQ(r->trillOn, 1);
  EXPECT_EQ(r->trillKind, 32);
  EXPECT_EQ(r->trillNoteValue, 32);
  EXPECT_EQ(r->trillValue, 100);
  uint8_t active = 0;
  ASSERT_TRUE(FindObjetSymbol(r, 32, &active));
  EXPECT_EQ(active, 1);

  ObjetSymbolAt(r, 0)->active = 0;
  // The active flag was edited directly, so the recount is what turns trillOn off. The kind and
  // note value are kept even though no active trill is left.
  RecountParamEffet(r);
  EXPECT_EQ(r->trillOn, 0);
  EXPECT_EQ(r->trillKind, 32);
  EXPECT_EQ(r->trillNoteValue, 32);
}

struct RecordPlayCase {
  int kind;
  // A pointer to member lets a single table of cases check different fields of the record.
  int16_t ParamEffet::*field;
  int expected;
};

TEST(SymbolPlay, KindsFillTheirRecordFieldsFromAQuarterNote) {
  const RecordPlayCase cases[] = {
      {43, &ParamEffet::firstTiming, 16},  {43, &ParamEffet::secondTiming, 16}, {57, &ParamEffet::firstTiming, 32},
      {57, &ParamEffet::secondTiming, 0},  {58, &ParamEffet::secondTiming, 32}, {29, &ParamEffet::ornamentKind, 29},
      {38, &ParamEffet::ornamentKind, 38}, {81, &ParamEffet::alteration, 180},  {82, &ParamEffet::alteration, -175},
  };
  for (const RecordPlayCase& c : cases) {
    ModelFixture f;
    Portee staff = StaffOf(f, {{60}});
    AddObjetSymbol(staff, 0, c.kind, 0, 0, 0);
    EXPECT_EQ(GetObjetParamEffet(staff, 0)->*c.field, c.expected) << c.kind;
  }
}

TEST(SymbolPlay, TremoloStrokesHalveTheNoteValue) {
  for (int strokes = 1; strokes <= 4; ++strokes) {
    ModelFixture f;
    Portee staff = StaffOf(f, {{60}});
    // Kinds 51 to 54 stand for one to four strokes. Each stroke halves 256, so one gives 128 and
    // four give 16.
    AddObjetSymbol(staff, 0, 50 + strokes, 0, 0, 0);
    EXPECT_EQ(GetObjetParamEffet(staff, 0)->tremoloOn, 1);
    EXPECT_EQ(GetObjetParamEffet(staff, 0)->tremoloNoteValue, 256 >> strokes) << strokes;
  }
}

TEST(SymbolPlay, AlterationIsTheLastAddedWhileAnyAlterationMarkRemains) {
  ModelFixture f;
  Portee staff = StaffOf(f, {{60}});
  AddObjetSymbol(staff, 0, 77, 0, 0, 0);
  AddObjetSymbol(staff, 0, 80, 0, 0, 0);
  EXPECT_EQ(GetObjetParamEffet(staff, 0)->alteration, 120);
  RemoveObjetSymbol(staff, 0, 1);
  // Kind 77 is still there, but the value set by 80 stays: it is not worked out again from the
  // marks that remain. It returns to 0 only when the last alteration mark goes.
  EXPECT_EQ(GetObjetParamEffet(staff, 0)->alteration, 120);
  AddObjetSymbol(staff, 0, 60, 0, 0, 0);  // keeps the record alive to read it
  RemoveObjetSymbol(staff, 0, 0);
  EXPECT_EQ(GetObjetParamEffet(staff, 0)->alteration, 0);
}

TEST(SymbolPlay, CurveSymbolsGetTheirGeometry) {
  ModelFixture f;
  Portee staff = StaffOf(f, {{60}});
  AddObjetSymbol(staff, 0, 110, 3, -2, kSymbolBelow);
  const ObjetSymbol* s = ObjetSymbolAt(GetObjetParamEffet(staff, 0), 0);
  int16_t width, height;
  // The sizes are 16-bit values inside a byte array, and memcpy reads them without relying on
  // their alignment.
  std::memcpy(&width, s->kindData + 4, 2);
  std::memcpy(&height, s->kindData + 6, 2);
  EXPECT_EQ(width, 600);
  EXPECT_EQ(height, 1800);
  EXPECT_EQ(s->kindData[8], 16);
  // This byte holds a signed value; without the cast, -8 would read as 248.
  EXPECT_EQ(static_cast<int8_t>(s->kindData[13]), -8);
  EXPECT_EQ(s->xOffset, 3);
  EXPECT_EQ(s->yOffset, -2);
  EXPECT_EQ(s->placement, kSymbolBelow);
  EXPECT_EQ(s->displayFlag, 1);
}

TEST(SymbolPlay, BadKindsAndIndexesChangeNothing) {
  ModelFixture f;
  Portee staff = StaffOf(f, {{60}});
  // Kind 110 is accepted in the curve test above, so 111 is the first value past the range.
  for (int kind : {0, 111, 255, -1}) EXPECT_EQ(AddObjetSymbol(staff, 0, kind, 0, 0, 0), -1) << kind;
  EXPECT_EQ(AddObjetSymbol(staff, 1, 60, 0, 0, 0), -1);
  EXPECT_EQ(AddObjetSymbol(staff, -1, 60, 0, 0, 0), -1);
  // A refused symbol must not leave an empty record behind, so the arguments have to be checked
  // before a record is made.
  EXPECT_EQ(Obj(staff, 0).paramIndex, -1);
  EXPECT_EQ((*staff)->paramEffetCount, 0);

  AddObjetSymbol(staff, 0, 60, 0, 0, 0);
  // Symbol index 5 is past the end of the list and object index 3 is past the end of the staff;
  // both calls must leave the symbol and its played length of 50 alone.
  RemoveObjetSymbol(staff, 0, 5);
  RemoveObjetSymbol(staff, 3, 0);
  EXPECT_EQ(CountParamEffetSymbolsOf(GetObjetParamEffet(staff, 0)), 1);
  EXPECT_EQ(Obj(staff, 0).playedLength, 50);

  ParamEffet copy;
  // After a failed read the copy holds default values and a null symbol list, so there is nothing
  // in it to free.
  EXPECT_FALSE(GetParamEffet(staff, 7, &copy));
  EXPECT_EQ(copy.fermataLength, 200);
  EXPECT_EQ(copy.tie.shape[3], 12);
  EXPECT_EQ(copy.symbols, nullptr);
}

// ---- Marks ----

TEST(GraceMarks, TenSlotsFillInOrderAndAnEleventhIsRefused) {
  ModelFixture f;
  Portee staff = StaffOf(f, {{60}});
  // Offsets run from 1 to 10, so slot 9 holding offset 10 shows that the slots fill in order.
  for (int i = 0; i < kObjetMarkSlots; ++i) ASSERT_TRUE(AddObjetMark(staff, 0, 0, i + 1, 2)) << i;
  EXPECT_FALSE(AddObjetMark(staff, 0, 0, 11, 2));
  const ParamEffet* r = GetObjetParamEffet(staff, 0);
  EXPECT_EQ(r->marks[9].pitchOffset, 10);
  EXPECT_EQ(r->marks[0].velocity, 255);
}

TEST(GraceMarks, RestsAndBadIndexesAreRefusedWithoutARecord) {
  ModelFixture f;
  Portee staff = StaffOf(f, {{kRestPitch}});
  EXPECT_FALSE(AddObjetMark(staff, 0, 0, 2, 2));
  // Index 1 is just past the only object, which is itself a rest.
  EXPECT_FALSE(AddObjetMark(staff, 1, 0, 2, 2));
  EXPECT_EQ(Obj(staff, 0).paramIndex, -1);
  EXPECT_EQ((*staff)->paramEffetCount, 0);
}

// ---- Chord spreads ----

struct SpreadCase {
  std::vector<int> pitches;  // one chord, in object order
  bool downward;
  // The expected start offset of each member, in the same order as pitches.
  std::vector<int> offsets;
};

// Members are ranked by pitch and each rank adds 20: for 67, 60, 64 the offsets are 40, 0, 20.
// Downward turns the ranking round, so the highest note starts at 0. Rests and repeated pitches
// take no rank and stay at 0.
TEST(ChordSpread, OffsetsRiseOrFallWithPitchWhateverTheMemberOrder) {
  const SpreadCase cases[] = {
      {{60, 64, 67}, false, {0, 20, 40}},
      {{60, 64, 67}, true, {40, 20, 0}},
      {{67, 60, 64}, false, {40, 0, 20}},
      {{60, kRestPitch, 64}, false, {0, 0, 20}},  // a rest is never picked
      {{60, 60, 64}, false, {0, 0, 20}},          // a repeated pitch only once
  };
  for (const SpreadCase& c : cases) {
    ModelFixture f;
    Portee staff = f.Staff();
    int n = static_cast<int>(c.pitches.size());
    for (int i = 0; i < n; ++i) {
      PorteeObjet o = ModelFixture::Note(c.pitches[i], kQuarter);
      // The last member is left unlinked, which ends the chord before the note 72 added after it.
      if (i < n - 1) o.flags |= kChordNext;
      ASSERT_TRUE(InsertObjetRecord(staff, i, &o));
    }
    PorteeObjet after = ModelFixture::Note(72, kQuarter);
    ASSERT_TRUE(InsertObjetRecord(staff, n, &after));

    // The symbol sits on the second member, yet the whole chord is spread, including the member
    // before it.
    ASSERT_EQ(AddObjetSymbol(staff, 1, 98, 0, 0, 0), 0);
    if (c.downward) {
      GetObjetParamEffet(staff, 1)->spreadDownward = 1;
      // Adding the symbol has already spread the chord upward. The direction is then changed
      // directly in the record, so the offsets must be worked out again.
      ApplyChordSpreads(staff);
    }
    for (int i = 0; i < n; ++i) EXPECT_EQ(Obj(staff, i).startOffset, c.offsets[i]) << i;
    EXPECT_EQ(Obj(staff, n).startOffset, 0) << "the next object is not in the chord";

    // Removing the symbol from its one member must clear the offsets of the whole chord.
    RemoveObjetSymbol(staff, 1, 0);
    for (int i = 0; i < n; ++i) EXPECT_EQ(Obj(staff, i).startOffset, 0) << i;
  }
}

}  // namespace attached_items_test

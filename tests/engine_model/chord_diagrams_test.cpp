/*
 * Checks the fretboard grids drawn for chords: the id hashed from a grid's shape, the search for a
 * grid that fits a chord, and the records by which a staff places grids. A search takes an exact
 * grid or moves a movable one along the neck, and reports the distance in frets. A record finds
 * its library entry by id or, failing that, by chord, and then keeps the entry's index. Indexes
 * from kStaffLibraryBase on belong to the staff's own library, lower ones to the engine-wide
 * table. That table outlives a test, so tests that fill it hold a Library object.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/model/score_model.h"
#include "tests/engine_model/model_fixture.h"

namespace chord_diagrams_test {

// Copies exactly six characters, one per string and without a closing zero, so fingers must be at
// least that long. The id and the dots stay zero: an entry has no barre until the caller adds one.
ChordDiagramDef Entry(const char* chordText, const char* fingers, int firstFret, bool movable, bool preferred) {
  ChordDiagramDef e{};
  ParseChordName(chordText, &e.chord);
  std::memcpy(e.fingers, fingers, 6);
  e.firstFret = static_cast<uint8_t>(firstFret);
  e.movable = movable;
  e.preferred = preferred;
  return e;
}

// The engine-wide library for one test.
struct Library {
  // Emptying the table at the start as well makes indexes begin at 0, whatever was left in it
  // before.
  Library() { FreeChordDiagramDefs(); }
  ~Library() { FreeChordDiagramDefs(); }
  int Add(const ChordDiagramDef& e) {
    int i = NewChordDiagramDef();
    EXPECT_GE(i, 0);
    // The pointer is taken after the new entry is made, because growing a handle's block can move
    // it.
    ChordDiagramDef* entries = reinterpret_cast<ChordDiagramDef*>(*gChordDiagramDefs);
    entries[i] = e;
    // The assignment above also copied the caller's id, so the hash has to be stored after it.
    entries[i].id = HashChordDiagramDef(&entries[i]);
    return i;
  }
};

TEST(ChordDiagramIds, HashOfTheShapeBytes) {
  // Expected ids: python3 hashlib.md5 over the same bytes (the neck's low two
  // bytes, root, accidental, third, seventh, fifth, ninth as 16-bit
  // little-endian values, isText, fingers, firstFret, dotCount, the dots),
  // the digest's four big-endian words XORed.
  ChordDiagramDef g7{};
  InitChordShape(&g7.chord);
  // The id is wider than two bytes on purpose for this check: the hash takes in 0x0203 and leaves
  // out the 1 above it.
  g7.chord.neckId = 0x10203;
  g7.chord.root = 4;
  g7.chord.third = 0;
  g7.chord.seventh = -1;
  std::memcpy(g7.fingers, "x32001", 6);
  g7.firstFret = 1;
  g7.dotCount = 2;
  const uint8_t dots[2][3] = {{0, 1, 1}, {2, 4, 4}};
  std::memcpy(g7.dots, dots, sizeof dots);
  ChordDiagramDef text{};
  InitChordShape(&text.chord);
  text.chord.neckId = -1;
  text.chord.root = 0;
  text.chord.third = 0;
  text.chord.fifth = 0;
  text.chord.isText = 1;
  std::memcpy(text.fingers, "xxxxxx", 6);
  text.firstFret = 1;
  // Differs from g7 in the first fret alone, which must be enough to give another id.
  ChordDiagramDef moved = g7;
  moved.firstFret = 3;
  const struct {
    const ChordDiagramDef* entry;
    int32_t id;
  } cases[] = {{&g7, -1037426037}, {&text, -987125803}, {&moved, -1849240833}};
  for (const auto& c : cases) EXPECT_EQ(HashChordDiagramDef(c.entry), c.id);

  // A staff's record and a library entry are different types, but the same shape must hash to the
  // same id in both. Otherwise a record could not be matched to its entry by id.
  ChordDiagramRecord record{};
  record.chord = g7.chord;
  std::memcpy(record.fingers, g7.fingers, 6);
  record.firstFret = g7.firstFret;
  record.dotCount = g7.dotCount;
  std::memcpy(record.dots, dots, sizeof dots);
  EXPECT_EQ(HashChordDiagram(&record), -1037426037);
}

TEST(ChordDiagramLibrary, ExactPreferredAndMovedShapes) {
  const ChordDiagramDef library[] = {
      Entry("G7", "320001", 1, false, false),  // 0
      Entry("G7", "353433", 3, true, false),   // 1
      Entry("G7", "353433", 3, true, true),    // 2: preferred, ends the search
      Entry("G7", "xxxxxx", 1, false, true),   // 3: never reached
      Entry("Am", "x02210", 1, false, false),  // 4
      Entry("F", "133211", 1, true, false),    // 5: movable major, barre on fret 1
      Entry("Bb", "133211", 6, true, true),    // 6: movable major from fret 6
  };
  // F and Bb are one shape at two places on the neck, so a major chord with no grid of its own
  // takes the one fewer frets away. G lies two above F and three below Bb, so F is moved. For E,
  // Bb can't go down six, as its first fret 6 would become 0; it goes up six instead, which beats
  // F up 11.
  const int n = static_cast<int>(sizeof library / sizeof library[0]);
  const struct {
    const char* chord;
    int found, transposition;
  } cases[] = {
      {"G7", 2, 0},    {"Am", 4, 0},  {"G", 5, 2},  // F moved up two frets
      {"A", 6, -1},                                 // Bb down one, nearer than F up four
      {"E", 6, 6},                                  // F down one would leave the neck: up 11
      {"Dm7", -1, kNoTransposition},
  };
  for (const auto& c : cases) {
    ChordShape chord;
    ParseChordName(c.chord, &chord);
    int transposition = 0;
    EXPECT_EQ(FindChordDiagramDef(library, n, &chord, &transposition, false), c.found) << c.chord;
    EXPECT_EQ(transposition, c.transposition) << c.chord;
  }
  ChordShape chord;
  ParseChordName("G", &chord);
  int transposition = 0;
  // A count of 0 means an empty library, even though the pointer is valid.
  EXPECT_EQ(FindChordDiagramDef(library, 0, &chord, &transposition, false), -1);
  EXPECT_EQ(transposition, kNoTransposition);
  // The neck has to match before any shape is considered; with the parsed neck id, this same chord
  // was found by moving F.
  chord.neckId = 5;  // no entry for this neck
  EXPECT_EQ(FindChordDiagramDef(library, n, &chord, &transposition, false), -1);
}

TEST(ChordDiagramLibrary, BarreOnlyTakesGridsBarredAcrossTheNeck) {
  ChordDiagramDef barred = Entry("F", "133211", 1, true, false);
  // The single dot runs from string 0 to string 5, the whole neck.
  barred.dotCount = 1;
  barred.dots[0][0] = 0;
  barred.dots[0][1] = 0;
  barred.dots[0][2] = 5;
  ChordDiagramDef open = Entry("C", "x32010", 1, true, false);
  const ChordDiagramDef library[] = {open, barred};
  ChordShape chord;
  ParseChordName("C", &chord);
  int transposition = 0;
  EXPECT_EQ(FindChordDiagramDef(library, 2, &chord, &transposition, false), 0);
  // The exact C grid has no dots and is passed over. From F, C is seven frets up; five down would
  // take the first fret from 1 to below the neck.
  EXPECT_EQ(FindChordDiagramDef(library, 2, &chord, &transposition, true), 1);
  EXPECT_EQ(transposition, 7);
}

TEST(ChordDiagramRecords, ResolvedAgainstTheLibraries) {
  ModelFixture f;
  Library library;
  library.Add(Entry("Am", "x02210", 1, false, false));
  int g = library.Add(Entry("G", "320003", 1, false, false));
  Portee staff = f.Staff();
  int known = NewChordDiagram(staff);
  int byChord = NewChordDiagram(staff);
  int none = NewChordDiagram(staff);
  ASSERT_EQ(none, 2);
  ChordDiagramRecord* records = ChordDiagrams(staff);
  // This record is found by its id, though no chord name was ever put into it.
  records[known].id = reinterpret_cast<ChordDiagramDef*>(*gChordDiagramDefs)[g].id;
  ParseChordName("G", &records[byChord].chord);
  // No entry has this id, so the record falls back on its chord. Resolving then replaces the stale
  // id with that of the entry found.
  records[byChord].id = 12345;
  ParseChordName("Ebm", &records[none].chord);
  EXPECT_TRUE(ResolveChordDiagrams(staff));
  records = ChordDiagrams(staff);
  EXPECT_EQ(records[known].defIndex, g);
  EXPECT_EQ(records[byChord].defIndex, g);
  EXPECT_EQ(records[byChord].id, reinterpret_cast<ChordDiagramDef*>(*gChordDiagramDefs)[g].id);
  EXPECT_EQ(records[none].defIndex, -1);
  EXPECT_FALSE(ResolveChordDiagrams(staff));  // nothing changes the second time
  EXPECT_EQ(GetChordDiagramDef(staff, g)->firstFret, 1);
  EXPECT_EQ(GetChordDiagramDef(staff, -1), nullptr);
  // The table holds entries 0 and 1, so 2 is just past its end. The next index asks for the first
  // entry of a staff library that was never filled.
  EXPECT_EQ(GetChordDiagramDef(staff, 2), nullptr);
  EXPECT_EQ(GetChordDiagramDef(staff, kStaffLibraryBase), nullptr);
}

TEST(ChordDiagramRecords, StaffLibraryComesFirstByText) {
  ModelFixture f;
  Library library;
  library.Add(Entry("G", "320003", 1, false, false));
  Portee staff = f.Staff();
  ChordDiagramDef own = Entry("G", "355433", 3, false, false);
  PorteeHeader* h = GetPorteeHeader(staff);
  ASSERT_TRUE(AppendTableRecord(&h->chordRecords, &own, sizeof own));
  // The count is kept apart from the table and has to be raised by hand. The header is fetched
  // again, as the append may have moved it.
  GetPorteeHeader(staff)->chordRecordCount = 1;
  ChordShape chord;
  ParseChordName("G", &chord);
  // Starts at a value no match would give, so the 0 checked below must have been written by the
  // search.
  int transposition = -5;
  EXPECT_EQ(FindChordDiagramForChord(staff, &chord, &transposition), kStaffLibraryBase);
  EXPECT_EQ(transposition, 0);
  EXPECT_EQ(GetChordDiagramDef(staff, kStaffLibraryBase)->firstFret, 3);
  ParseChordName("G ", &chord);  // another text: the structured look-up, engine-wide first
  EXPECT_EQ(FindChordDiagramForChord(staff, &chord, &transposition), 0);
}

TEST(ChordDiagramRecords, AddSortAndDelete) {
  ModelFixture f;
  Portee staff = f.Staff();
  const struct {
    int32_t position, vertical, height;
  } placed[] = {{500, 0, 0}, {100, 9, 0}, {100, 2, 7}, {100, 2, 3}};
  for (const auto& p : placed) {
    int i = NewChordDiagram(staff);
    ASSERT_GE(i, 0);
    ChordDiagrams(staff)[i].position = p.position;
    ChordDiagrams(staff)[i].vertical = p.vertical;
    ChordDiagrams(staff)[i].height = p.height;
  }
  // Order is by position, then vertical, then height. The three diagrams at 100 come first, with
  // vertical 2 before 9 and height 3 before 7; the one at 500 ends last.
  SortChordDiagrams(staff);
  const int32_t heights[] = {3, 7, 0, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ChordDiagrams(staff)[i].height, heights[i]) << i;
  EXPECT_EQ(ChordDiagrams(staff)[2].vertical, 9);
  DeleteChordDiagram(staff, 0);
  EXPECT_EQ((*staff)->chordDiagramCount, 3);
  EXPECT_EQ(ChordDiagrams(staff)[0].height, 7);
  EXPECT_TRUE(f.messages.Texts().empty());
  // Three are left, so index 3 is one past the end. The call reports an error and leaves the list
  // as it was.
  DeleteChordDiagram(staff, 3);
  EXPECT_EQ((*staff)->chordDiagramCount, 3);
  ASSERT_EQ(f.messages.Texts().size(), 1u);
  EXPECT_EQ(f.messages.Texts()[0], "BIG_BAD_ERROR ..\\sources\\NerDiagramme 1");
}

TEST(ChordDiagramLibrary, TenThousandDefinitions) {
  Library library;
  for (int i = 0; i < 10000; ++i) {
    // Odd entries are C7 and even ones Am. All dots are zero and so span one string at most,
    // whatever dotCount says.
    ChordDiagramDef e = Entry(i % 2 ? "C7" : "Am", "x32010", 1 + i % 20, i % 3 == 0, i % 7 == 0);
    e.dotCount = static_cast<uint8_t>(i % 256);  // counts past the five dots are never read past them
    ASSERT_EQ(library.Add(e), i);
  }
  EXPECT_EQ(CountChordDiagramDefs(gChordDiagramDefs), 10000);
  ChordShape chord;
  ParseChordName("Db7", &chord);
  int transposition = 0;
  int found = FindChordDiagramDef(reinterpret_cast<ChordDiagramDef*>(*gChordDiagramDefs), 10000, &chord,
                                  &transposition, true);
  EXPECT_EQ(found, -1);  // no grid holds a barre
  found = FindChordDiagramDef(reinterpret_cast<ChordDiagramDef*>(*gChordDiagramDefs), 10000, &chord, &transposition,
                              false);
  ASSERT_GE(found, 0);
  // Db7 is not in the table, so a movable C7 is raised by one fret.
  EXPECT_EQ(transposition, 1);
}

}  // namespace chord_diagrams_test

namespace chord_diagrams_test {

// Bar 1 of four 4/4 bars is removed: diagrams inside it go, later ones move
// back a bar, in whichever form their position is.
TEST(ChordDiagramRecords, RemovedBarsTakeTheirDiagrams) {
  ModelFixture f;
  f.Bars({{4, 4}, {4, 4}, {4, 4}, {4, 4}});
  Portee staff = f.Staff();
  UpdatePartition(f.score, kUpdateMesures | kUpdateTimes);
  // A position is either a time or, when inBar is set, 10000 per bar plus the part of the bar:
  // 15000 is the middle of bar 1. Removing a bar takes 161280 from a time and 10000 from the other
  // form. The extent moves along with a time but stays unchanged in the bar form.
  const struct {
    int32_t position;
    bool inBar;
    int32_t wantPosition;  // -1: deleted
    int32_t wantExtent;
  } cases[] = {
      {0, false, 0, 100},                   // before: stays
      {161290, false, -1, 0},               // inside bar 1
      {322560, false, 161280, 161380},      // after: back by one bar
      {15000, true, -1, 0},                 // bar 1, halfway
      {20000, true, 10000, 20100},          // bar 2 becomes bar 1; extent kept
      {30001, true, 20001, 30101},
  };
  for (const auto& c : cases) {
    const int i = NewChordDiagram(staff);
    ASSERT_GE(i, 0);
    ChordDiagrams(staff)[i].position = c.position;
    ChordDiagrams(staff)[i].extent = c.position + 100;
    ChordDiagrams(staff)[i].bytes5to8[kPositionInBarByte] = c.inBar;
  }
  // The arguments are a first bar and a number of bars, so this removes bar 1 alone.
  RemoveChordDiagramsInBars(staff, 1, 1);
  // k counts the diagrams that should be left. They keep their order, so it steps through the
  // staff while the deleted cases are skipped.
  int k = 0;
  for (const auto& c : cases) {
    if (c.wantPosition < 0) continue;
    ASSERT_LT(k, (*staff)->chordDiagramCount);
    EXPECT_EQ(ChordDiagrams(staff)[k].position, c.wantPosition) << c.position;
    EXPECT_EQ(ChordDiagrams(staff)[k].extent, c.wantExtent) << c.position;
    ++k;
  }
  EXPECT_EQ((*staff)->chordDiagramCount, k);

  // Nothing to remove, or no staff: nothing changes.
  RemoveChordDiagramsInBars(staff, 0, 0);
  RemoveChordDiagramsInBars(staff, -1, 3);
  RemoveChordDiagramsInBars(nullptr, 0, 1);
  EXPECT_EQ((*staff)->chordDiagramCount, k);
}

}  // namespace chord_diagrams_test

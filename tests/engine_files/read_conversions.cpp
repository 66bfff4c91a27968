// What readers make of stored values beyond copying them: the old-object
// clamp, the default placement of old symbols, chord names of the other
// notation, and the chord records that read diagrams name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/files/chord_lists.h"
#include "engine/files/object_records.h"
#include "engine/model/chord_diagrams.h"
#include "engine/model/chord_symbols.h"
#include "engine/model/neck_definitions.h"
#include "tests/engine_files/old_staff_layouts.h"
#include "tests/engine_files/staff_record_support.h"

namespace read_conversions {

using namespace staff_records;
using old_layouts::Bytes;

// The clamp flag, the note naming and the neck table are global. They are put back here and not at
// the end of each test, because a failed ASSERT leaves a test early.
class ReadConversions : public StaffRecordTest {
 protected:
  void TearDown() override {
    gOldObjetClamp = 0;
    SetSyllableNoteNames(false);
    FreeNeckDefinitions();
    StaffRecordTest::TearDown();
  }
};

// With the flag set, a stored 50000 is cut to the duration of 40320, while 100 lies below it and
// stays. With the flag clear, 50000 comes back as stored, although it is longer than the object.
TEST_F(ReadConversions, TheClampFlagLimitsValue18ToTheDuration) {
  PorteeObjet o;
  InitObjetForReading(&o);
  o.pitch = 60;
  o.duration = 40320;
  struct Case {
    uint8_t clamp;
    int32_t stored;
    int32_t read;
  };
  for (const Case& c : {Case{1, 50000, 40320}, Case{0, 50000, 50000}, Case{1, 100, 100}}) {
    SetObjetValue18(&o, c.stored);
    gWriteFileVersion = kCurrentFileVersion;
    const std::string bytes = memory_stream::BytesOf([&] { WriteObjet(&o, nullptr, 0); });
    // Set after the bytes are made, so each case differs in how they are read. The file itself
    // holds the full stored value.
    gOldObjetClamp = c.clamp;
    memory_stream::BeginReading(bytes);
    PorteeObjet back;
    ParamEffet effect;
    bool has = false;
    ASSERT_TRUE(ReadObjet(nullptr, 0, &back, &effect, &has));
    memory_stream::End();
    EXPECT_EQ(GetObjetValue18(&back), c.read) << int(c.clamp) << " " << c.stored;
  }
}

TEST_F(ReadConversions, OldSymbolsTakeTheirKindsDefaultPlacement) {
  struct Case {
    uint16_t version;
    int kind;
    int placement;  // read
  };
  // Every symbol is stored with placement 0x44, so any other result comes from the kind's default.
  // Kind 60 appears under both versions to pin the limit: 1297 replaces the stored byte by 0x00,
  // 1298 keeps it.
  const Case cases[] = {
      {1297, 60, 0x00}, {1297, 50, 0xC0}, {1297, 3, 0x60}, {1297, 80, 0x20}, {1297, 102, 0x40},
      {1297, 12, 0x44},  // no default: the stored byte stays
      {1298, 60, 0x44},  // newer files keep what they store
  };
  for (const Case& c : cases) {
    Bytes b;
    // A symbol takes five bytes up to version 1297 and six from 1298 on. The check that nothing is
    // left after reading one symbol catches a reader that uses the wrong size.
    b.u8(c.kind).u8(0x44);
    if (c.version >= 1298) b.u8(0);
    b.u8(0).u8(0).u8(0);
    gReadFileVersion = c.version;
    memory_stream::BeginReading(b.out);
    Handle symbols = ReadObjetSymbols(1);
    EXPECT_EQ(memory_stream::Left(), 0u);
    memory_stream::End();
    ASSERT_NE(symbols, nullptr);
    EXPECT_EQ(reinterpret_cast<ObjetSymbol*>(*symbols)->placement, c.placement) << c.version << " " << c.kind;
    // The symbols are hung into an empty holder because the function that frees them takes the
    // effect record that owns them, not the bare handle.
    ParamEffet holder{};
    holder.symbols = symbols;
    FreeParamEffetSymbols(&holder);
  }
}

// A list of one chord record named `name`, written in `notation`, for the
// neck `neck`.
std::string ChordList(int notation, const char* name, int32_t neck) {
  Bytes b;
  // The fourth field tells how the names are spelled: 0 for syllables such as RE and SOL, 1 for
  // letters such as D and G. The neck id opens the record and the name closes its first part.
  b.u16(512).u16(1).u8(0).u8(notation);
  b.u32(neck).u8(0).u8(1).u8(2).zeros(4).u8(3).u8(0).str(name);
  b.zeros(6).zeros(3).u8(0).u16(0x0100);
  return b.out;
}

TEST_F(ReadConversions, ChordNamesOfTheOtherNotationAreTranslated) {
  struct Case {
    bool syllables;  // the naming in use
    int notation;    // of the list
    const char* name;
    const char* read;
  };
  // A name changes when the list's notation differs from the naming in use, and then in its root
  // alone: "REm7" becomes "Dm7", with the "m7" kept. "Xm" has no root to translate, and "SIb" is
  // already in the naming in use.
  const Case cases[] = {
      {false, 0, "REm7", "Dm7"}, {false, 0, "SOL", "G"},  {false, 0, "Xm", "Xm"},  // no root: unchanged
      {false, 1, "Dm", "Dm"},    {true, 1, "Gm", "SOLm"}, {true, 0, "SIb", "SIb"},
  };
  for (const Case& c : cases) {
    SetSyllableNoteNames(c.syllables);
    gReadFileVersion = kCurrentFileVersion;
    memory_stream::BeginReading(ChordList(c.notation, c.name, 0));
    Handle records = nullptr;
    int16_t count = 0;
    ASSERT_TRUE(ReadChordList(&records, &count));
    memory_stream::End();
    ChordDiagramDef& r = *reinterpret_cast<ChordDiagramDef*>(*records);
    EXPECT_STREQ(r.chord.text, c.read) << c.name;
    // The id has to match the hash of the record as it now stands, so it must be computed after
    // the name was translated.
    EXPECT_EQ(r.id, HashChordDiagramDef(&r));
    DisposeHandle(records);
  }
  // The list written now says which notation its names are in.
  SetSyllableNoteNames(true);
  // An empty list is enough here, as the notation byte belongs to the header. With syllable names
  // in use it is written as 0.
  gWriteFileVersion = kCurrentFileVersion;
  EXPECT_EQ(memory_stream::BytesOf([] { WriteChordList(nullptr, 0); }), Bytes().u16(512).u16(0).u8(0).u8(0).u16(256).out);
}

// The record and the neck share the id 77, which is how the reader finds the neck to mark. The
// mark is checked after the records are gone, because it lives in the neck table.
TEST_F(ReadConversions, ChordRecordsMarkTheirNecksUsed) {
  NeckDefinition neck{};
  neck.id = 77;
  ASSERT_TRUE(AppendNeckDefinition(&neck));
  memory_stream::BeginReading(ChordList(1, "C", 77));
  Handle records = nullptr;
  int16_t count = 0;
  ASSERT_TRUE(ReadChordList(&records, &count));
  memory_stream::End();
  DisposeHandle(records);
  EXPECT_EQ(GetNeckDefinition(0)->used, 1);
}

TEST_F(ReadConversions, ReadDiagramsNameTheDocumentsChordRecords) {
  // The table of chord records is global, and the indices checked below count from its start, so
  // it has to be empty first.
  FreeChordDiagramDefs();
  Portee staff = AddPortee(score_, kPorteeNormal, 1);
  // Two diagrams with different ids. A chord record is made below for 0x5151 alone, so the staff
  // holds one diagram that can be matched and one that cannot.
  for (int32_t id : {0x5151, 0x6262}) {
    int i = NewChordDiagram(staff);
    ASSERT_GE(i, 0);
    ChordDiagramRecord& d = ChordDiagrams(staff)[i];
    std::strcpy(d.chord.text, id == 0x5151 ? "Am" : "E7");
    d.id = id;
    d.firstFret = 3;
  }
  int known = NewChordDiagramDef();
  reinterpret_cast<ChordDiagramDef*>(*gChordDiagramDefs)[known].id = 0x5151;
  // The trip through the file makes the reader work out defIndex: 0x5151 is found by its id, while
  // 0x6262 adds a record at index 1 that takes over its id, name and first fret.
  StaffHolder back(ReadStaff(WriteStaff(staff)));
  ASSERT_NE(back.staff, nullptr);
  // The known record is named; the other diagram brought one of its shape.
  ASSERT_EQ(CountChordDiagramDefs(gChordDiagramDefs), 2);
  EXPECT_EQ(ChordDiagrams(back.staff)[0].defIndex, known);
  const ChordDiagramDef& made = reinterpret_cast<ChordDiagramDef*>(*gChordDiagramDefs)[1];
  EXPECT_EQ(ChordDiagrams(back.staff)[1].defIndex, 1);
  EXPECT_EQ(made.id, 0x6262);
  EXPECT_STREQ(made.chord.text, "E7");
  EXPECT_EQ(made.firstFret, 3);
  FreeChordDiagramDefs();
}

}  // namespace read_conversions

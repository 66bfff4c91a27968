// Objects, their effect records and symbol lists in native files: the
// stored forms of each version and what the reader makes of them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/files/object_records.h"
#include "tests/engine_files/old_staff_layouts.h"
#include "tests/engine_files/staff_record_support.h"

namespace object_records {

using namespace staff_records;
using old_layouts::Bytes;

class ObjetRecords : public StaffRecordTest {
 protected:
  static std::string Write(const PorteeObjet& o, const ParamEffet* effect, uint16_t version = kCurrentFileVersion) {
    gWriteFileVersion = version;
    memory_stream::BeginWriting();
    Handle table = nullptr;
    PorteeObjet copy = o;
    if (effect) {
      table = NewHandle(sizeof *effect);
      std::memcpy(*table, effect, sizeof *effect);
      copy.paramIndex = 0;
    }
    WriteObjet(&copy, table, effect ? 1 : 0);
    if (table) DisposeHandle(table);
    std::string bytes = memory_stream::Written();
    memory_stream::End();
    return bytes;
  }

  // Reads one object; the effect record, when one came, goes to *effect.
  static bool Read(const std::string& bytes, uint16_t version, PorteeObjet* o, ParamEffet* effect, bool* has) {
    gReadFileVersion = version;
    memory_stream::BeginReading(bytes);
    bool ok = ReadObjet(nullptr, 0, o, effect, has);
    EXPECT_EQ(memory_stream::Left(), 0u) << "version " << version;
    gReadFileVersion = kCurrentFileVersion;
    return ok;
  }

  static PorteeObjet Note(int pitch) {
    PorteeObjet o;
    InitObjetForReading(&o);
    o.pitch = static_cast<int8_t>(pitch);
    o.duration = kTicksPerQuarter;
    return o;
  }
};

// An object record of a file from 1280 to 1903: three flag bytes, one byte
// of start offset.
std::string Objet1903(int startOffset, int marker = 0) {
  Bytes b;
  b.u8(60).u8(64).u8(0).u8(1).u8(0).u8(0);  // pitch, velocity, byte 1, flag bytes
  b.u8(2).u32(40320).u8(0).u8(0);           // object byte 2, duration, nibbles
  b.u16(100).zeros(2).u8(1);                // played length, bytes 11 and 12, flag bit 3
  b.zeros(4).u8(0).u32(0).u8(startOffset).u8(marker);
  return b.out;
}

TEST_F(ObjetRecords, OneByteStartOffsetsCountQuarterUnitsOf64) {
  for (auto [stored, offset] : {std::pair<int, int>{255, 32767}, {20, 80}, {0, 0}}) {
    PorteeObjet o;
    ParamEffet effect;
    bool has = false;
    ASSERT_TRUE(Read(Objet1903(stored), 1903, &o, &effect, &has));
    EXPECT_EQ(o.startOffset, offset) << stored;
    EXPECT_EQ(o.flags, kChordNext | kHeadShifted);
    EXPECT_EQ(o.paramIndex, -1);
  }
}

TEST_F(ObjetRecords, EffectMarkersOtherThanARecordTakeNoSlot) {
  for (auto [marker, index] : {std::pair<int, int>{0, -1}, {2, -2}, {7, -1}, {255, -1}}) {
    PorteeObjet o;
    ParamEffet effect;
    bool has = true;
    ASSERT_TRUE(Read(Objet1903(0, marker), 1903, &o, &effect, &has));
    EXPECT_FALSE(has) << marker;
    EXPECT_EQ(o.paramIndex, index) << marker;
  }
}

TEST_F(ObjetRecords, RuntimeBytesOfRestsAreWrittenBackwards) {
  PorteeObjet note = Note(60), rest = Note(kRestPitch);
  for (PorteeObjet* o : {&note, &rest}) {
    o->display[objet_bytes::kRuntime[2]] = 13;
    o->display[objet_bytes::kRuntime[3]] = 14;
    o->display[objet_bytes::kRuntime[4]] = 15;
  }
  std::string a = Write(note, nullptr), b = Write(rest, nullptr);
  // Pitch, velocity, byte 1, flags, byte 2, duration, nibbles, flags 5,
  // bytes 6 to 10, played length, bytes 11 and 12: 21 bytes before them.
  EXPECT_EQ(a.substr(21, 3), "\x0D\x0E\x0F");
  EXPECT_EQ(b.substr(21, 3), "\x0F\x0E\x0D");
  PorteeObjet o;
  ParamEffet effect;
  bool has;
  ASSERT_TRUE(Read(b, kCurrentFileVersion, &o, &effect, &has));
  EXPECT_EQ(o.display[objet_bytes::kRuntime[2]], 0);  // runtime bytes are not read back
}

// What the layout and the import keep in an object's display attributes
// comes back from a file of this program, whose objects are read with the
// clamp flag set; the layout's measured extents are not read back.
TEST_F(ObjetRecords, TheLayoutsKeptFieldsSurviveAFile) {
  struct Case {
    const char* field;
    int pitch;
    void (*set)(PorteeObjet&);
    int (*get)(PorteeObjet&);
    int expected;
  };
  const Case cases[] = {
      {"rest line", kRestPitch, [](PorteeObjet& o) { ObjetRestOffset(o) = -18; },
       [](PorteeObjet& o) -> int { return ObjetRestOffset(o); }, -18},
      {"stem length", 60, [](PorteeObjet& o) { ObjetStemLength(o) = 25; },
       [](PorteeObjet& o) -> int { return ObjetStemLength(o); }, 25},
      {"horizontal shift", 60, [](PorteeObjet& o) { ObjetXOffset(o) = -40; },
       [](PorteeObjet& o) -> int { return ObjetXOffset(o); }, -40},
      {"stem setting", 60, [](PorteeObjet& o) { ObjetStemSetting(o) = 2; },
       [](PorteeObjet& o) -> int { return ObjetStemSetting(o); }, 2},
      {"tuplet ratio", 60, [](PorteeObjet& o) { ObjetTuplet(o)[0] = 0x23; },
       [](PorteeObjet& o) -> int { return ObjetTuplet(o)[0]; }, 0x23},
      {"tuplet bracket", 60, [](PorteeObjet& o) { ObjetTupletBracket(o) = 0x04; },
       [](PorteeObjet& o) -> int { return ObjetTupletBracket(o); }, 0x04},
      {"notehead", 60, [](PorteeObjet& o) { ObjetNotehead(o) = 7; },
       [](PorteeObjet& o) -> int { return ObjetNotehead(o); }, 7},
      {"fret", 60, [](PorteeObjet& o) { ObjetFret(o) = 12; }, [](PorteeObjet& o) -> int { return ObjetFret(o); }, 12},
      {"string", 60, [](PorteeObjet& o) { ObjetString(o) = 5; },
       [](PorteeObjet& o) -> int { return ObjetString(o); }, 5},
      {"display byte", 60, [](PorteeObjet& o) { ObjetDisplayByte(o) = 0x12; },
       [](PorteeObjet& o) -> int { return ObjetDisplayByte(o); }, 0x12},
      {"first figure", 60, [](PorteeObjet& o) { SetObjetFirstFigureLength(o, 10080); },
       [](PorteeObjet& o) -> int { return ObjetFirstFigureLength(o); }, 10080},
      // No first figure is longer than its object.
      {"long first figure", 60, [](PorteeObjet& o) { SetObjetFirstFigureLength(o, 90000); },
       [](PorteeObjet& o) -> int { return ObjetFirstFigureLength(o); }, kTicksPerQuarter},
      {"extent", 60, [](PorteeObjet& o) { SetObjetExtent(o, 1, 300); },
       [](PorteeObjet& o) -> int { return ObjetExtent(o, 1); }, 0},
  };
  gOldObjetClamp = 1;
  for (const Case& c : cases) {
    PorteeObjet o = Note(c.pitch);
    c.set(o);
    PorteeObjet back;
    ParamEffet effect;
    bool has;
    ASSERT_TRUE(Read(Write(o, nullptr), kCurrentFileVersion, &back, &effect, &has)) << c.field;
    EXPECT_EQ(c.get(back), c.expected) << c.field;
  }
  gOldObjetClamp = 0;
}

// An object read from a file starts with the display byte of a new object.
TEST_F(ObjetRecords, ReadingStartsFromTheModelsDefaults) {
  PorteeObjet made, read;
  InitObjet(&made, 60, kTicksPerQuarter);
  InitObjetForReading(&read);
  EXPECT_EQ(ObjetDisplayByte(read), ObjetDisplayByte(made));
  EXPECT_EQ(read.attributeA, made.attributeA);
  EXPECT_EQ(read.attributeB, made.attributeB);
}

TEST_F(ObjetRecords, PitchCodesBelowMinusTwoWereRestsBefore2048) {
  std::string bytes = Objet1903(0);
  bytes[0] = static_cast<char>(-4);
  PorteeObjet o;
  ParamEffet effect;
  bool has;
  ASSERT_TRUE(Read(bytes, 1903, &o, &effect, &has));
  EXPECT_EQ(o.pitch, kRestPitch);
}

TEST_F(ObjetRecords, RestsDropTheirGraceMarks) {
  ParamEffet effect;
  InitParamEffet(nullptr, &effect);
  effect.marks[0] = {1, 0, 2, 2, 0, 255, 0, 0};
  for (auto [pitch, used] : {std::pair<int, int>{60, 1}, {kRestPitch, 0}, {kFillerPitch, 0}}) {
    PorteeObjet o;
    ParamEffet read;
    bool has = false;
    ASSERT_TRUE(Read(Write(Note(pitch), &effect), kCurrentFileVersion, &o, &read, &has));
    ASSERT_TRUE(has);
    EXPECT_EQ(read.marks[0].used, used) << pitch;
    FreeParamEffetSymbols(&read);
  }
}

TEST_F(ObjetRecords, EmptyMarkSlotsReadAsZeros) {
  ParamEffet effect;
  InitParamEffet(nullptr, &effect);
  effect.marks[3] = {0, 1, 2, 3, 4, 5, 6, 7};
  PorteeObjet o;
  ParamEffet read;
  bool has;
  ASSERT_TRUE(Read(Write(Note(60), &effect), kCurrentFileVersion, &o, &read, &has));
  const uint8_t zeros[8] = {};
  EXPECT_EQ(std::memcmp(&read.marks[3], zeros, 8), 0);
}

TEST_F(ObjetRecords, TextSymbolsKeepTheirTextsAndOthersLoseThem) {
  ParamEffet effect;
  InitParamEffet(nullptr, &effect);
  const std::string longText(200, 'p');
  for (uint8_t kind : {uint8_t{'c'}, uint8_t{'x'}}) {
    int slot = NewObjetSymbolSlot(&effect);
    ObjetSymbol* s = ObjetSymbolAt(&effect, slot);
    s->kind = kind;
    std::strcpy(reinterpret_cast<char*>(s->kindData), longText.c_str());
  }
  PorteeObjet o;
  ParamEffet read;
  bool has;
  ASSERT_TRUE(Read(Write(Note(60), &effect), kCurrentFileVersion, &o, &read, &has));
  ASSERT_EQ(CountParamEffetSymbolsOf(&read), 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ObjetSymbolAt(&read, 0)->kindData)), longText);
  EXPECT_EQ(ObjetSymbolAt(&read, 1)->kindData[0], 0);
  EXPECT_TRUE(LogLines().empty());
  FreeParamEffetSymbols(&read);

  // Files of the older layout held at most 127 characters.
  std::string old = Write(Note(60), &effect, 2400);
  EXPECT_NE(old.find(std::string(1, '\x7F') + std::string(127, 'p')), std::string::npos);
  EXPECT_EQ(old.find(std::string(128, 'p')), std::string::npos);
  ASSERT_EQ(LogLines().size(), 1u);
  EXPECT_EQ(LogLines()[0],
            "File format vers 00000960 : Overflow in string related to mark, the result will be truncated.");
  ASSERT_TRUE(Read(old, 2400, &o, &read, &has));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ObjetSymbolAt(&read, 0)->kindData)), std::string(127, 'p'));
  FreeParamEffetSymbols(&read);
  FreeParamEffetSymbols(&effect);
}

// An effect record of a file from 1904 to 1935: no symbol count, ten
// symbol records without fonts or texts.
std::string Effet1935(int symbolKind) {
  Bytes b;
  b.u8(0).u16(100).u16(0).u16(9000).u16(0).u16(0);  // bend: two old times
  b.u8(0).zeros(8).u8(0).u16(0x8000 | 31).u16(8);    // modulation A; trill kind 31, 8/64
  b.u8(0).u16(0).u16(8).u8(0).u16(16);              // ornament; tremolo
  b.zeros(3).zeros(4).zeros(6).u8(0).zeros(8).u16(150).zeros(2);
  for (int i = 0; i < 10; ++i) b.u8(i == 0 ? symbolKind : 0).u8(0).u8(0).u8(0).u8(1).u8(0);
  b.zeros(10 * 5);       // mark slots of five bytes
  b.u8(8).zeros(4);      // grace share 8 x 4; bytes 40 to 43
  b.u16(5).zeros(2).zeros(4).u16(0).zeros(4).u8(0).u16(10);  // link record
  b.u16(0).u16(2).u16(3).u16(0);  // alteration, spread values
  return b.out;
}

TEST_F(ObjetRecords, OldEffectRecordsHoldTenSymbolsAndOldUnits) {
  gReadFileVersion = 1935;
  memory_stream::BeginReading(Effet1935('>'));
  ParamEffet r;
  ASSERT_TRUE(ReadParamEffet(nullptr, &r));
  EXPECT_EQ(memory_stream::Left(), 0u);
  ASSERT_EQ(CountParamEffetSymbolsOf(&r), 1);  // empty symbols are not kept
  EXPECT_EQ(ObjetSymbolAt(&r, 0)->kind, '>');
  EXPECT_EQ(r.bend[0], 400);
  EXPECT_EQ(r.bend[2], 32767);  // too long for the newer unit
  EXPECT_EQ(r.trillKind, 31);
  EXPECT_EQ(r.trillOption, 1);
  EXPECT_EQ(r.trillNoteValue, 32);
  EXPECT_EQ(r.trillValue, 100);  // not stored before 2128
  EXPECT_EQ(r.tremoloNoteValue, 64);
  EXPECT_EQ(r.fermataLength, 150);
  EXPECT_EQ(r.graceShare, 32);
  EXPECT_EQ(r.slur.linkValue, 40);
  EXPECT_EQ(r.spreadFirst, 8);
  EXPECT_EQ(r.spreadStep, 12);
  EXPECT_EQ(r.marks[0].velocity, 0);  // an empty slot is zeroed whatever its defaults
  FreeParamEffetSymbols(&r);
}

TEST_F(ObjetRecords, EffectRecordsRoundTripEveryStoredField) {
  ParamEffet e;
  InitParamEffet(nullptr, &e);
  e.bendOn = 1;
  for (int i = 0; i < 5; ++i) e.bend[i] = static_cast<int16_t>(100 + i);
  e.modulationBOn = 1;
  e.modulationB[3] = -7;
  e.ornamentKind = 29;
  e.legatoTechniqueOn = 1;
  e.secondTiming = 12;
  e.trillLength = 5;
  e.unnamed4 = 6;
  e.spreadDirectionGiven = 1;
  e.graceStemDown = 1;
  e.marksSuppressed = 1;
  e.hitSample = 3;
  e.slur.bowFlag = 1;
  e.slur.endPoint[1] = -3;
  e.slur.shapeExtra = 44;
  e.tie.extraValue = 9;
  e.tie.shape[4] = 2;
  std::strcpy(e.caption, "cap");
  PorteeObjet o;
  ParamEffet r;
  bool has;
  std::string bytes = Write(Note(60), &e);
  ASSERT_TRUE(Read(bytes, kCurrentFileVersion, &o, &r, &has));
  ASSERT_TRUE(has);
  EXPECT_EQ(Write(o, &r), bytes);
  EXPECT_EQ(r.modulationB[3], -7);
  EXPECT_EQ(r.trillLength, 5);
  EXPECT_EQ(r.spreadDirectionGiven, 1);
  EXPECT_EQ(r.slur.endPoint[1], -3);
  EXPECT_EQ(r.tie.shape[4], 2);
  EXPECT_STREQ(r.caption, "cap");
}

}  // namespace object_records

// Staff records of older file versions, made by the test-only writer of the
// old layouts: each version's items and the conversions the reader applies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/files/object_records.h"
#include "engine/model/time_model.h"
#include "toolbox/graphics/quickdraw.h"
#include "toolbox/graphics/recording_hooks.h"
#include "engine/model/staff_header.h"
#include "tests/engine_files/old_staff_layouts.h"
#include "tests/engine_files/staff_record_support.h"

namespace staff_record_old_versions {

using namespace staff_records;
using old_layouts::Bytes;
using old_layouts::OldStaff;
using old_layouts::OldStaffRecord;

// Tests here fill an OldStaff, and Read turns it into bytes and reads them back. A test then looks
// at the staff in memory, so what it checks is the conversion and not the stored form. Fields a
// test leaves alone keep the defaults of OldStaff.
class OldStaffRecords : public StaffRecordTest {
 protected:
  // Reads the record and checks that it used every byte.
  Portee Read(uint16_t version, const OldStaff& s, int32_t tickBase = TICKS_PER_WHOLE) {
    // The version goes to the writer and to the reader. The layout depends on it, so two different
    // numbers would put the reader out of step with the bytes.
    Portee staff = ReadStaff(OldStaffRecord(version, s), version, tickBase);
    // EXPECT is used since an ASSERT cannot stand in a function that returns a value. A refused
    // record therefore comes back as null, and callers that look into the staff must test for it
    // first.
    EXPECT_NE(staff, nullptr) << "version " << version << (Alerts().empty() ? "" : ": " + Alerts().back());
    if (staff) { EXPECT_EQ(memory_stream::Left(), 0u) << "version " << version; }
    return staff;
  }
};

// The list steps over the versions at which items appear or change size, such as 1297, 1872, 2320
// and 0x9631. Those from 0x9630 up do not fit a signed 16-bit number, so the version must stay
// unsigned.
TEST_F(OldStaffRecords, EveryVersionReadsToItsEnd) {
  for (uint16_t v : {513, 515, 700, 768, 769, 800, 1280, 1297, 1298, 1536, 1552, 1584, 1792, 1840, 1872, 1873, 1904,
                     1920, 1936, 2048, 2128, 2320, 2336, 2368, 2400, 0x9630, 0x9631, 0x9700}) {
    // The checks are inside Read and do not stop the loop, so one failing version still lets the
    // later ones run.
    StaffHolder held(Read(v, OldStaff{}));
  }
}

// At version 1500 the stored kind also chose the clef. Kinds 1, 5 and 6 all become normal staves,
// told apart by their clef, and 6 differs from 5 in the octave of its C clef. Kind 8 becomes a
// percussion staff with a G clef.
TEST_F(OldStaffRecords, OldKindsBecomeNoteStavesWithTheirClef) {
  struct Case {
    int stored;
    int32_t kind;
    int32_t clef;
    int8_t octave;
  };
  for (const Case& c : {Case{1, kPorteeNormal, kClefF, 0}, Case{5, kPorteeNormal, kClefC, 0},
                        Case{6, kPorteeNormal, kClefC, 1}, Case{8, kPorteePercussion, kClefG, 0}}) {
    OldStaff s;
    s.kind = c.stored;
    StaffHolder held(Read(1500, s));
    ASSERT_NE(held.staff, nullptr);
    EXPECT_EQ((*held.staff)->kind, c.kind) << c.stored;
    ClefSpec clef;
    GetClefAt(held.staff, 0, &clef);
    EXPECT_EQ(clef.kind, c.clef) << c.stored;
    EXPECT_EQ(clef.octave, c.octave) << c.stored;
  }
}

// The same stored 24 is read on both sides of the change: version 1296 gives 24 * 3 = 72, version
// 1297 gives 24 as it stands.
TEST_F(OldStaffRecords, StaffSizeWasStoredInThirdsBefore1297) {
  for (auto [version, size] : {std::pair<uint16_t, int16_t>{1296, 72}, {1297, 24}}) {
    OldStaff s;
    s.staffSize = 24;
    StaffHolder held(Read(version, s));
    ASSERT_NE(held.staff, nullptr);
    EXPECT_EQ((*held.staff)->musicSize, size) << version;
  }
}

// The reader must tell a note value from a length in ticks by the number itself. 200 stays 200,
// while 1000 is divided into the whole note, and the result does not go above 256.
TEST_F(OldStaffRecords, SlotValuesInTicksBecomeNoteValues) {
  struct Case {
    uint16_t version;
    uint16_t stored;
    uint8_t direction;
    int32_t tickBase;
    int16_t value;
    int32_t readDirection;
  };
  // With a base of 161280, 1000 gives 161, the fraction being dropped. A stored 0 also clears the
  // direction. Without a base there is nothing to divide, so 1000 becomes 256. With a base of
  // 1000, 65535 is longer than a whole note, so it is divided the other way, 65535 / 1000 = 65,
  // and the direction turns to 0 to mark a count of whole notes.
  const Case cases[] = {
      {0x9700, 1000, 1, TICKS_PER_WHOLE, 161, 1},   // 161280 / 1000
      {0x9700, 200, 1, TICKS_PER_WHOLE, 200, 1},    // a note value already
      {0x9700, 200, 0, TICKS_PER_WHOLE, 200, 0},
      {514, 4, 1, TICKS_PER_WHOLE, 256, 1},         // 40320 ticks, clamped
      {514, 0, 1, TICKS_PER_WHOLE, 0, 0},
      {0x9700, 1000, 1, 0, 256, 1},                 // no tick base: clamped only
      {1872, 65535, 1, 1000, 65, 0},                // at or above the base: whole notes
  };
  for (const Case& c : cases) {
    OldStaff s;
    s.slotValue = c.stored;
    s.slotDirection = c.direction;
    StaffHolder held(Read(c.version, s, c.tickBase));
    ASSERT_NE(held.staff, nullptr);
    const PorteeHeader* h = GetPorteeHeader(held.staff);
    EXPECT_EQ(h->slotValue, c.value) << c.version << " " << c.stored;
    EXPECT_EQ(h->slotDirection, c.readDirection) << c.version << " " << c.stored;
  }
}

// A 0 in these bytes stands for a setting that was not made, so a staff cannot bring a real 0
// through a file in them.
TEST_F(OldStaffRecords, StoredZerosOfTheLateOptionBytesGetTheirDefaults) {
  OldStaff s;
  s.byte32Stored = 0;
  s.bytes33and34 = 0;
  StaffHolder held(Read(0x9700, s));
  ASSERT_NE(held.staff, nullptr);
  const PorteeHeader* h = GetPorteeHeader(held.staff);
  EXPECT_EQ(h->optionBytes[32], 25);
  EXPECT_EQ(h->optionBytes[33], 12);
  EXPECT_EQ(h->optionBytes[34], 6);
}

TEST_F(OldStaffRecords, TailBytesAreKeptFromTheirVersionOn) {
  struct Case {
    uint16_t version;
    int32_t value4;
    int16_t webExport;
    uint8_t byte37;
  };
  // The rows stand on both sides of two steps: option value 4 comes in at 0x9630, web export and
  // byte 37 one version later. The OldStaff holds all three values in each row, so a 0 shows that
  // the version does not carry the item.
  for (const Case& c : {Case{2400, 0, 0, 0}, Case{0x9630, 9, 0, 0}, Case{0x9631, 9, 1, 5}, Case{0x9700, 9, 1, 5}}) {
    OldStaff s;
    s.tailByte = 9;
    s.webExport = 1;
    s.byte37 = 5;
    StaffHolder held(Read(c.version, s));
    ASSERT_NE(held.staff, nullptr);
    const PorteeHeader* h = GetPorteeHeader(held.staff);
    EXPECT_EQ(h->optionValues[4], c.value4) << c.version;
    EXPECT_EQ(h->webExport, c.webExport) << c.version;
    EXPECT_EQ(h->optionBytes[37], c.byte37) << c.version;
  }
}

// A family record of a version-1500 file: two strings sharing field 2.
std::string Family1500() {
  // The order and width of these calls are the layout itself: one item too many or too few shifts
  // all that follows. The marker byte that precedes a family in the staff record is left to the
  // caller.
  Bytes b;
  b.u16(2000).u16(2).u16(7).u16(40).u16(45);  // code, count, common field 2, fields 1
  b.u16(1).u16(2).u16(3).u16(4).u16(5);        // entries 17 and 18
  b.u16(12).u16(1).u8(0).u8(0).u8(5).u8(0);    // size, style, byte 5, byte 6, colour, byte 7
  b.u16(0).u8(0).u8(0).u16(6);                 // word 8, byte 9, flags, entry 18 field 2
  b.u16(0).u16(0).u16(0).u8(0).u8(0).u8(0).u8(0);  // tuning block without a tuning
  b.u8(0).zeros(3).u8(0).zeros(6).zeros(2).zeros(6).zeros(13);
  return b.out;
}

// Up to 1872 the marker's value does not decide whether a family follows, from 1872 on a 0 means
// that none does. Taking the 0 at its word in an old file would leave the family's bytes to be
// read as the next item.
TEST_F(OldStaffRecords, FamilyMarkerZeroStillHoldsARecordBefore1872) {
  OldStaff s;
  // The marker is built by length, since a literal "\0" would give an empty string.
  s.family = std::string(1, '\0') + Family1500();
  StaffHolder held(Read(1500, s));
  ASSERT_NE(held.staff, nullptr);
  const PorteeHeader* h = GetPorteeHeader(held.staff);
  ASSERT_NE(h->family, nullptr);
  const FamilyRecord& f = *reinterpret_cast<const FamilyRecord*>(*h->family);
  EXPECT_EQ(f.code, 2000);
  const FamilyString* strings = reinterpret_cast<const FamilyString*>(*f.strings);
  // Field 1 is stored for each string, 40 and 45, but field 2 once for both, so the second string
  // must show 45 beside the shared 7.
  EXPECT_EQ(strings[1].field1, 45);
  EXPECT_EQ(strings[1].field2, 7);
  EXPECT_EQ(f.entry18[1], 6);

  // Now the marker stands alone. If the reader still looked for a record, it would use up bytes of
  // the following items, and the check in Read would fail too.
  s.family = std::string(1, '\0');
  StaffHolder none(Read(1872, s));
  ASSERT_NE(none.staff, nullptr);
  EXPECT_EQ(GetPorteeHeader(none.staff)->family, nullptr);
}

// Makes one graphic in the layout of version v. The record grows with the version: 26 bytes at
// 2000, and 48 at 2320, which has both the two words of 2048 and the 18 bytes added last.
std::string Graphic(uint16_t v, int anchor) {
  Bytes b;
  b.u8(0).u8(1).u32(0).u16(anchor).zeros(16);
  if (v >= 2048) b.u16(0).u16(0);
  b.u8(0).u8(1);
  if (v >= 2320) b.zeros(6).zeros(12);
  return b.out;
}

// The stored 5 reads as 10005 at version 2000 and stays 5 at 2320.
TEST_F(OldStaffRecords, GraphicAnchorsBelow10000MovedUpBefore2320) {
  for (auto [version, anchor] : {std::pair<uint16_t, int>{2000, 10005}, {2320, 5}}) {
    OldStaff s;
    s.graphicCount = 1;
    // The record must be made for the version it is read at, and the count above must match the
    // number of records given.
    s.graphics = Graphic(version, 5);
    StaffHolder held(Read(version, s));
    ASSERT_NE(held.staff, nullptr);
    const PorteeHeader* h = GetPorteeHeader(held.staff);
    ASSERT_EQ((*held.staff)->graphicCount, 1);
    EXPECT_EQ(reinterpret_cast<const GraphicObject*>(*h->graphics)[0].resourceId, anchor) << version;
  }
}

// Makes one text in the layout of version v. The characters follow a 16-bit length and not a
// closing zero, so control bytes can stand among them.
std::string Text(uint16_t v, int start, int end, const std::string& characters) {
  Bytes b;
  b.u32(start).u32(0).u32(end).u32(0);  // start, position 1, end, position 2
  if (v >= 2048) b.u16(0).u16(0);
  b.font(v).u16(static_cast<int>(characters.size())).raw(characters);
  if (v >= 1872) b.u8(0);
  else if (v >= 1298) b.u8(0);
  if (v >= 2336) b.u16(0);
  if (v >= 2368) b.u32(-2);
  return b.out;
}

// Times and characters are converted at different versions, so a row shows one change at a time.
// Byte 5 becomes a space at 2000 but is kept at 2336, and square brackets become round ones at
// 1500.
TEST_F(OldStaffRecords, TextsTakeTheUnitsAndCharactersOfTheirVersion) {
  struct Case {
    uint16_t version;
    std::string stored;
    int32_t start, end;
    std::string characters;
  };
  // The literals with byte 5 are split before the b, which would otherwise be read as a further
  // hex digit and give one character, 0x5B.
  const Case cases[] = {
      {700, "la", 4200, 8400, "la"},  // ticks of 420 before 800
      {2000, std::string("a\x05" "b", 3), 10, 20, "a b"},
      {2336, std::string("a\x05" "b", 3), 10, 20, std::string("a\x05" "b", 3)},
      {1500, "[x]", 10, 20, "(x)"},
      {2000, "\x8E", 10, 20, "\xC3\xA9"},  // Mac Roman e acute
  };
  for (const Case& c : cases) {
    OldStaff s;
    s.textCount = 1;
    // The rows hold the expected times. Version 700 stores 10 and 20 instead, which become 10 *
    // 420 = 4200 and 20 * 420 = 8400.
    s.texts = Text(c.version, c.version == 700 ? 10 : c.start, c.version == 700 ? 20 : c.end, c.stored);
    StaffHolder held(Read(c.version, s));
    ASSERT_NE(held.staff, nullptr);
    ASSERT_EQ(TexteCount(held.staff), 1);
    const TexteRecord& t = Textes(held.staff)[0];
    EXPECT_EQ(t.start, c.start) << c.version;
    EXPECT_EQ(t.end, c.end) << c.version;
    EXPECT_EQ(std::string(TexteString(held.staff, 0)), c.characters) << c.version;
  }
}

TEST_F(OldStaffRecords, PedalMarksOfOldFilesGetTheirLaterSettings) {
  Bytes b;
  // After the flag byte 0x0F the record holds nothing but zeros, so the 100s, the pass mask and
  // the ramp points 33 and 66 checked below are supplied by the reader.
  b.u16(23).str("Ped.").font(2000).u8(0).u8(0x0F).zeros(16);
  b.u16(0).u16(0).u16(0).u32(0).u16(0).u8(0).u8(0);
  OldStaff s;
  s.dynamicCount = 1;
  s.dynamics = b.out;
  StaffHolder held(Read(2000, s));
  ASSERT_NE(held.staff, nullptr);
  const PorteeHeader* h = GetPorteeHeader(held.staff);
  (void)h;
  ASSERT_EQ(DynamicCount(held.staff), 1);
  const DynamicRecord& d = Dynamics(held.staff)[0];
  EXPECT_EQ(d.level, 100);
  EXPECT_EQ(d.unnamedValue, 100);
  EXPECT_EQ(d.passMask, kAllPasses);
  EXPECT_EQ(d.rampShape[0], 33);
  EXPECT_EQ(d.rampShape[1], 66);
  // Stored with all four flag bits: two cleared, one set, one kept.
  EXPECT_EQ(d.allStaves, 0);
  EXPECT_EQ(d.allStaves2, 1);
  EXPECT_EQ(d.marker, 0);
  EXPECT_EQ(d.braceFlag, 0);
}

// Object records in the current layout, from the writer.
std::string CurrentObjets(std::initializer_list<PorteeObjet> objects) {
  // The writer takes its version from this global, so it is set before the first object is
  // written. Both callers read the bytes at version 0x9700, so the object layout must be the same
  // there.
  gWriteFileVersion = kCurrentFileVersion;
  memory_stream::BeginWriting();
  for (const PorteeObjet& o : objects) WriteObjet(&o, nullptr, 0);
  std::string bytes = memory_stream::Written();
  memory_stream::End();
  return bytes;
}

// Two repeat signs of equal pitch and duration are joined by the chord flag. Their velocities, 1
// and 2, tell which one is left: the second, so three stored objects become two.
TEST_F(OldStaffRecords, ARepeatSignSoundingWithAnEqualOneReplacesIt) {
  PorteeObjet first, second, note;
  InitObjetForReading(&first);
  first.pitch = kTwoBarRepeatPitch;
  first.duration = 80640;
  first.flags = kChordNext;
  first.velocity = 1;
  second = first;
  // The second sign ends the chord, which keeps the note after it out of the comparison.
  second.flags = 0;
  second.velocity = 2;
  InitObjetForReading(&note);
  note.pitch = 60;
  note.duration = 40320;
  OldStaff s;
  s.objectCount = 3;
  s.objects = CurrentObjets({first, second, note});
  StaffHolder held(Read(0x9700, s));
  ASSERT_NE(held.staff, nullptr);
  ASSERT_EQ((*held.staff)->objectCount, 2);
  EXPECT_EQ(Objets(held.staff)[0].pitch, kTwoBarRepeatPitch);
  EXPECT_EQ(Objets(held.staff)[0].velocity, 2);
  EXPECT_EQ(Objets(held.staff)[0].flags, 0);
  EXPECT_EQ(Objets(held.staff)[1].pitch, 60);
}

TEST_F(OldStaffRecords, FillersOfGridStavesBecomeRests) {
  PorteeObjet filler;
  InitObjetForReading(&filler);
  filler.pitch = kFillerPitch;
  filler.duration = 40320;
  OldStaff s;
  s.kind = kPorteeGrid;
  s.objectCount = 1;
  s.objects = CurrentObjets({filler});
  StaffHolder held(Read(0x9700, s));
  ASSERT_NE(held.staff, nullptr);
  EXPECT_EQ(Objets(held.staff)[0].pitch, kRestPitch);
}

}  // namespace staff_record_old_versions

namespace staff_record_old_versions {

// A version 700 time is multiplied by 420, so anything above 5113056 no longer fits 32 bits. Both
// times here are far beyond that and must stop at the largest value, not wrap to a negative one.
TEST_F(OldStaffRecords, OldTimesScaledPastTheirRangeStopAtItsEnd) {
  OldStaff s;
  s.textCount = 1;
  s.texts = Text(700, 0x7FFFFFF0, 0x7FFFFFFF, "x");
  StaffHolder held(Read(700, s));
  ASSERT_NE(held.staff, nullptr);
  ASSERT_EQ(TexteCount(held.staff), 1);
  const TexteRecord& t = Textes(held.staff)[0];
  EXPECT_EQ(t.start, INT32_MAX);
  EXPECT_EQ(t.end, INT32_MAX);
}

// Text widths of half the font size per byte, in the port's size.
struct HalfSizeWidths {
  // This initializer runs before the constructor's body, so it keeps the services as they were.
  // The destructor puts them back even when an ASSERT leaves the test early.
  GraphicsServices saved = gGraphicsServices;
  HalfSizeWidths() {
    gGraphicsServices.TextWidth = [](const void*, int16_t, int16_t count) -> int16_t {
      // The product is taken before the halving, so odd sizes lose at most half a unit: 3 bytes at
      // size 9 give 13, not 12.
      return static_cast<int16_t>(count * GetPort()->txSize / 2);
    };
  }
  ~HalfSizeWidths() { gGraphicsServices = saved; }
};

TEST_F(OldStaffRecords, NamesBefore2320AreMovedByTheOldMeasure) {
  // The expected offsets mix pixels and points, 1 - 6, which holds when the zoom is 72 and a pixel
  // is a point.
  ASSERT_EQ(gDrawingZoom, 72);
  HalfSizeWidths widths;  // "Old": 18 at 12 points
  struct Case {
    uint16_t version;
    int nameOffset, abbreviationOffset, abbreviationRaise;
  };
  // For "Old" the new measure is 18 + 1 = 19 and the old one 18 + 6 = 24, and 19 - 24 = -5. The
  // width cancels out, so name and abbreviation move equally far whatever their length.
  const Case cases[] = {
      // A text measures one pixel past its pen, the old measure 6 points
      // past its width: 1 - 6.
      {2300, -5, -5, -4},
      {1936, -5, -5, -4},
      {2320, 0, 0, 0},
      {0x9700, 0, 0, 0},
  };
  for (const Case& c : cases) {
    StaffHolder held(Read(c.version, OldStaff{}));
    ASSERT_NE(held.staff, nullptr);
    const PorteeHeader* h = GetPorteeHeader(held.staff);
    EXPECT_EQ(h->optionWords[1], c.nameOffset) << c.version;
    EXPECT_EQ(h->optionWords[2], 0) << c.version;
    EXPECT_EQ(h->optionWords[4], c.abbreviationOffset) << c.version;
    EXPECT_EQ(h->optionWords[5], c.abbreviationRaise) << c.version;
  }
  // Empty texts stay where they are.
  OldStaff bare;
  // Version 2300 moves the default names by -5, so the zeros below come from the texts being
  // empty.
  bare.name = "";
  bare.abbreviation = "";
  StaffHolder held(Read(2300, bare));
  EXPECT_EQ(GetPorteeHeader(held.staff)->optionWords[1], 0);
  EXPECT_EQ(GetPorteeHeader(held.staff)->optionWords[4], 0);
  EXPECT_EQ(GetPorteeHeader(held.staff)->optionWords[5], 0);
}

}  // namespace staff_record_old_versions

// The automatic accompaniment in native files: chord-grid parts and their
// patterns, use lists, grid lines and rhythm patterns.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/files/accompaniment_records.h"
#include "engine/files/object_records.h"
#include "tests/engine_files/old_staff_layouts.h"
#include "tests/engine_files/staff_record_support.h"

namespace accompaniment_records {

using namespace staff_records;
using old_layouts::Bytes;

// Runs accompaniment records through an in-memory stream and checks what comes back, field by
// field or byte by byte. Old layouts are built by hand with Bytes, current ones by the engine's
// own writers. The layout depends on the global gReadFileVersion, so BeginReading sets it before
// opening the bytes, and BeginWriting does the same for gWriteFileVersion. Records follow each
// other in one stream and must be read in the order they were written. Several tests check that
// Left() is 0, since a record read short would shift the one after it.
class AccompanimentRecords : public StaffRecordTest {
 protected:
  void BeginReading(const std::string& bytes, uint16_t version) {
    gReadFileVersion = version;
    memory_stream::BeginReading(bytes);
  }
  static void BeginWriting() {
    gWriteFileVersion = kCurrentFileVersion;
    memory_stream::BeginWriting();
  }
  // Takes the bytes before End closes the stream, so each BeginWriting is paired with a single
  // call.
  static std::string Written() {
    std::string bytes = memory_stream::Written();
    memory_stream::End();
    return bytes;
  }
};

// One stored chord: 13 bytes of fixed fields, then the name as a string.
std::string Shape(const char* name) {
  Bytes b;
  b.u32(0).u8(0).u8(1).u8(2).zeros(4).u8(0).u8(4).str(name);
  return b.out;
}

TEST_F(AccompanimentRecords, BadChordCountsReadAsOneChordAndStayInStep) {
  struct Case {
    int stored;
    int shapes;
  };
  // Both counts lie outside the accepted range, one below and one above. The 17 is followed by 17
  // real shapes, so the reader has to consume them all although it rejects the count.
  for (const Case& c : {Case{0, 0}, Case{17, 17}}) {
    Bytes b;
    b.u8(c.stored);
    // Only the last shape is named G, which shows below which of the 17 survives in the single
    // chord kept.
    for (int i = 0; i < c.shapes; ++i) b.raw(Shape(i + 1 == c.shapes ? "G" : "C"));
    BeginReading(b.out, kCurrentFileVersion);
    // An alert left from the previous case would satisfy the check below.
    Alerts().clear();
    GridLine line;
    ASSERT_TRUE(ReadGrilleAccordPartition(&line));
    EXPECT_EQ(memory_stream::Left(), 0u) << c.stored;
    EXPECT_EQ(line.chordCount, 1);
    EXPECT_TRUE(Alerted("ReadGrilleAccordPartition: Bad division number"));
    if (c.shapes) { EXPECT_STREQ(line.chords[0].text, "G"); }  // the last one read stays
  }
}

TEST_F(AccompanimentRecords, PatternsWithoutATimeSignaturePlayIn44) {
  Bytes b;
  // After the name comes the length, 2; the zeros behind it leave the time signature unset, which
  // must read as 4/4, and give no tracks.
  b.u8(0).str("Bossa").u16(2).u16(0).u16(0).u16(0);
  BeginReading(b.out, kCurrentFileVersion);
  RhythmPattern p;
  ASSERT_TRUE(ReadRhythmPattern(&p));
  EXPECT_EQ(p.numerator, 4);
  EXPECT_EQ(p.denominator, 4);
  EXPECT_EQ(p.length, 2);
  FreeRhythmPattern(&p);
}

TEST_F(AccompanimentRecords, WrittenAccompanimentReadsBackAndWritesAgain) {
  // A pattern part whose pattern staff holds two notes.
  ChordGridPart part{};
  std::strcpy(part.name, "Guitar");
  part.chordSource = -1;
  part.kind = 3;
  part.octave = 4;
  part.chordFlag = 1;
  part.instrument = 2;
  // Cleared memory, so the pattern fields not set here are zero and both writes see the same
  // values.
  part.pattern = reinterpret_cast<GridPattern*>(NewPtrClear(sizeof(GridPattern)));
  std::strcpy(part.pattern->name, "Strum");
  part.pattern->period = 161280;
  part.pattern->barLength = 161280;
  part.pattern->staffKind = kPorteeNormal;
  Portee staff = AddPortee(score_, kPorteeNormal, 1);
  for (int i = 0; i < 2; ++i) {
    PorteeObjet o;
    InitObjet(&o, 48 + 4 * i, kTicksPerQuarter);
    AddObjet(staff, &o, i * kTicksPerQuarter);
  }
  AddObjetSymbol(staff, 0, '>', 0, 0, 0);
  // The pattern gets a staff of its own: the score's staff is written to bytes and read back, so
  // part.pattern does not share the staff that belongs to score_.
  gWriteFileVersion = kCurrentFileVersion;
  memory_stream::BeginWriting();
  WritePortee(staff);
  std::string staffBytes = Written();
  gReadFileVersion = kCurrentFileVersion;
  memory_stream::BeginReading(staffBytes);
  part.pattern->staff = ReadPortee(nullptr, true, 0);
  ASSERT_NE(part.pattern->staff, nullptr);

  UseList use;
  InitUseList(&use);
  use.deleted[3] = 1;
  use.values[8] = 9;
  // The owner stays 0 through the empty initializer. This single entry's last bar, 7, comes back
  // later in values[3].
  UseEntry entry{};
  entry.firstBar = 2;
  entry.lastBar = 7;
  entry.index = 0;
  use.entries = NewHandle(sizeof entry);
  std::memcpy(*use.entries, &entry, sizeof entry);
  use.entryCount = 1;

  GridLine line{};
  line.chordCount = 2;
  std::strcpy(line.chords[0].text, "C");
  line.chords[0].octave = 4;  // a stored 0 would read as 4
  std::strcpy(line.chords[1].text, "G7");
  line.chords[1].octave = 4;
  Handle lines = NewHandle(sizeof line);
  std::memcpy(*lines, &line, sizeof line);
  const FontSpec font{kArial, 1, 18, {0, 0, 0}};

  RhythmPattern rhythm{};
  std::strcpy(rhythm.name, "Rock");
  rhythm.length = 1;
  rhythm.numerator = 3;
  rhythm.denominator = 4;
  PatternTrack track{};
  std::strcpy(track.name, "Kick");
  track.instrument = 9;
  PorteeObjet kick;
  InitObjetForReading(&kick);
  kick.pitch = 36;
  kick.duration = kTicksPerQuarter;
  // NewParamEffet adds a record to the track's own effects and returns its index, which links the
  // object to that record. The index must be set before kick is copied into the handle below.
  kick.paramIndex = static_cast<int16_t>(NewParamEffet(&track.effectCount, &track.effects));
  reinterpret_cast<ParamEffet*>(*track.effects)[kick.paramIndex].hitVolume = 70;
  track.objects = NewHandle(sizeof kick);
  std::memcpy(*track.objects, &kick, sizeof kick);
  track.objectCount = 1;
  rhythm.tracks = NewHandle(sizeof track);
  // The copy carries the track's handles with it, so FreeRhythmPattern on rhythm is what releases
  // them; track itself is not freed.
  std::memcpy(*rhythm.tracks, &track, sizeof track);
  rhythm.trackCount = 1;

  // Four different records go into one stream back to back, so a reader that takes a byte too many
  // or too few upsets all that follow.
  BeginWriting();
  ASSERT_TRUE(WriteChordGridPart(&part));
  ASSERT_TRUE(WriteUseList(&use));
  ASSERT_TRUE(WriteChordGrid(lines, 1, &font));
  ASSERT_TRUE(WriteRhythmPattern(&rhythm));
  std::string first = Written();

  BeginReading(first, kCurrentFileVersion);
  ChordGridPart readPart;
  UseList readUse;
  Handle readLines = nullptr;
  int16_t lineCount = 0;
  FontSpec readFont;
  RhythmPattern readRhythm;
  ASSERT_TRUE(ReadChordGridPart(&readPart, nullptr, 0));
  ASSERT_TRUE(ReadUseList(&readUse));
  ASSERT_TRUE(ReadChordGrid(&readLines, &lineCount, &readFont));
  ASSERT_TRUE(ReadRhythmPattern(&readRhythm));
  EXPECT_EQ(memory_stream::Left(), 0u);

  ASSERT_NE(readPart.pattern, nullptr);
  EXPECT_EQ((*readPart.pattern->staff)->objectCount, (*staff)->objectCount);
  EXPECT_EQ(readPart.octave, 4);
  EXPECT_EQ(readUse.deleted[3], 1);
  // The test never sets values[3] itself.
  EXPECT_EQ(readUse.values[3], 7);  // the largest last bar
  EXPECT_EQ(readUse.values[8], 9);
  ASSERT_EQ(lineCount, 1);
  EXPECT_STREQ(reinterpret_cast<GridLine*>(*readLines)->chords[1].text, "G7");
  EXPECT_EQ(readFont.size, 18);
  ASSERT_EQ(readRhythm.trackCount, 1);
  const PatternTrack& readTrack = *reinterpret_cast<PatternTrack*>(*readRhythm.tracks);
  ASSERT_EQ(readTrack.objectCount, 1);
  // The index is read from the object and then used on the track's effects, so the link between
  // the two is tested and not just the presence of the record.
  int effect = reinterpret_cast<PorteeObjet*>(*readTrack.objects)->paramIndex;
  ASSERT_GE(effect, 0);
  EXPECT_EQ(reinterpret_cast<ParamEffet*>(*readTrack.effects)[effect].hitVolume, 70);

  BeginWriting();
  WriteChordGridPart(&readPart);
  WriteUseList(&readUse);
  WriteChordGrid(readLines, lineCount, &readFont);
  WriteRhythmPattern(&readRhythm);
  std::string second = Written();
  // Writing what was read must give the same bytes again, which also covers stored fields that no
  // check above names.
  EXPECT_TRUE(second == first) << FirstDifference(first, second);

  FreeChordGridPart(&part);
  FreeChordGridPart(&readPart);
  FreeUseList(&use);
  FreeUseList(&readUse);
  DisposeHandle(lines);
  DisposeHandle(readLines);
  FreeRhythmPattern(&rhythm);
  FreeRhythmPattern(&readRhythm);
}

// A chord-grid part of a file before 768, with its bar ranges.
std::string OldPart(int kept, std::initializer_list<std::pair<int, int>> ranges) {
  // The 0xFFFF reads as chordSource -1 and the 3 as the instrument. The count of ranges precedes
  // them, each range being a first and a last bar, and six more bytes follow, which the reader
  // must consume too.
  Bytes b;
  b.str("Piano").u8(kept).u16(0xFFFF).u16(1).u16(0).u16(4).u8(0).u8(0);
  b.zeros(6).zeros(2).u16(3).zeros(10).u16(static_cast<int>(ranges.size()));
  for (auto [first, last] : ranges) b.u16(first).u16(last);
  b.zeros(6);
  return b.out;
}

TEST_F(AccompanimentRecords, OldPartsBringTheirBarRanges) {
  // One owner inside the flag table and one beyond its 128 places.
  for (int index : {5, 200}) {
    // Three ranges for three outcomes: 1 to 4 is kept, 9 to 8000 has its end cut to 7998, and 6 to
    // 3 runs backwards and is dropped. The kept byte of 0 sets the owner's deleted flag.
    BeginReading(OldPart(0, {{1, 4}, {9, 8000}, {6, 3}}), 700);
    UseList use;
    InitUseList(&use);
    ChordGridPart part;
    ASSERT_TRUE(ReadChordGridPart(&part, &use, index));
    EXPECT_EQ(memory_stream::Left(), 0u);
    EXPECT_EQ(part.instrument, 3);
    EXPECT_EQ(part.chordSource, -1);
    ASSERT_EQ(use.entryCount, 2);  // the reversed range is dropped
    const UseEntry* entries = reinterpret_cast<const UseEntry*>(*use.entries);
    EXPECT_EQ(entries[1].firstBar, 9);
    EXPECT_EQ(entries[1].lastBar, 7998);
    EXPECT_EQ(entries[0].owner, index);
    EXPECT_EQ(entries[0].index, index);
    // The flags cover owners 0 to 127: a higher owner marks nothing.
    int marked = 0;
    // Summing the whole table also catches a flag set at a wrong place, which a look at
    // deleted[index] alone would miss.
    for (uint8_t flag : use.deleted) marked += flag;
    EXPECT_EQ(marked, index < kUseListOwners ? 1 : 0);
    if (index < kUseListOwners) { EXPECT_EQ(use.deleted[index], 1); }
    FreeUseList(&use);
  }
}

TEST_F(AccompanimentRecords, OldPatternRangesBecomeEntriesOfOwnerZero) {
  Bytes b;
  // A count of 3, then triples of first bar, last bar and index: (0, 3, 1), (5, 4, 0) and (8, 8,
  // 2). The second runs backwards and is dropped, while the third, a single bar, stays and becomes
  // entries[1].
  b.u16(3).u16(0).u16(3).u16(1).u16(5).u16(4).u16(0).u16(8).u16(8).u16(2);
  BeginReading(b.out, 700);
  UseList use;
  InitUseList(&use);
  ASSERT_TRUE(ReadOldPatternRanges(&use));
  ASSERT_EQ(use.entryCount, 2);
  const UseEntry* entries = reinterpret_cast<const UseEntry*>(*use.entries);
  EXPECT_EQ(entries[0].index, 1);
  EXPECT_EQ(entries[1].firstBar, 8);
  EXPECT_EQ(entries[1].owner, 0);
  FreeUseList(&use);
}

TEST_F(AccompanimentRecords, OldGridPatternsCountTicksOf420AndHoldTheirObjects) {
  Bytes b;
  // Old ticks are multiplied by 420: the period 384 becomes 161280, and the object's duration 96
  // becomes 40320.
  b.str("Old").u16(384).u16(384).u16(1).u16(0).u16(0).u16(0);
  b.u16(1);
  // One object of a file before 800: the record ends after item 13.
  b.u8(60).u8(64).u8(0).u8(0).u16(96).u16(100).zeros(4);
  BeginReading(b.out, 700);
  GridPattern p;
  ASSERT_TRUE(ReadGridPattern(&p));
  EXPECT_EQ(memory_stream::Left(), 0u);
  EXPECT_EQ(p.period, 161280);
  EXPECT_EQ(p.staffKind, kPorteeGrid);
  ASSERT_NE(p.staff, nullptr);
  ASSERT_EQ((*p.staff)->objectCount, 1);
  EXPECT_EQ(Objets(p.staff)[0].duration, 40320);
  FreeGridPattern(&p);
}

TEST_F(AccompanimentRecords, UseListsWithEffectRecordsAreRefused) {
  UseList use;
  InitUseList(&use);
  BeginWriting();
  WriteUseList(&use);
  std::string bytes = Written();
  // Makes the last stored field of an empty list nonzero, with no data behind it.
  bytes[bytes.size() - 1] = 1;
  BeginReading(bytes, kCurrentFileVersion);
  UseList read;
  EXPECT_FALSE(ReadUseList(&read));
  // The caller never initialized this list, so the null handle has to come from ReadUseList
  // itself, even when it fails.
  EXPECT_EQ(read.entries, nullptr);
}

}  // namespace accompaniment_records

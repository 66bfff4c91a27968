/*
 * Stores a score's part groups as a 16-bit count followed by one record per group, and rebuilds
 * the table from that form. The reader checks the count against the bytes left before it
 * allocates, then fills the groups one at a time and gives up the whole table if the stream ends
 * inside one. A null result can mean no groups or a failure, and only the `failed` flag tells them
 * apart. Writer and reader must keep the same field order and the same version test.
 */
#include "engine/files/part_group_records.h"

#include <cstring>

#include "engine/files/byte_stream.h"
#include "engine/files/font_specs.h"
#include "toolbox/core/engine_stream.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/log.h"

namespace {

// The fewest bytes a stored group takes: empty names and the shortest font.
constexpr uint64_t kSmallestGroup = 52;
constexpr int kReserved = 15;

// Frees the table through the caller's own variable, which becomes null; it may already be null
// when the failure comes before the allocation. The return value is not used by the reader.
bool Fail(bool* failed, Handle* table, const char* why) {
  ReportAlert("ReadPartGroups: %s", why);
  DisposeHandleAndClear(table);
  if (failed) *failed = true;
  return false;
}

}  // namespace

bool WritePartGroups(Handle groups) {
  const int count = PartGroupCount(groups);
  WriteShort(count);
  for (int i = 0; i < count; ++i) {
    const PartGroupRecord& g = PartGroupsOf(groups)[i];
    WriteShort(g.kind);
    WriteShort(g.barLineMode);
    WriteShort(g.firstStaff);
    WriteShort(g.lastStaff);
    WriteShort(g.indent);
    WriteShort(g.values[0]);
    WriteShort(g.values[1]);
    WriteString(g.name);
    WriteShort(g.nameValues[0]);
    WriteShort(g.nameValues[1]);
    WriteString(g.abbreviation);
    WriteShort(g.abbreviationValues[0]);
    WriteShort(g.abbreviationValues[1]);
    WriteFontSpec(&g.nameFont);
    // The second font and the two values after it exist only from this version on. The reader
    // makes the same test on the version of the file it reads.
    if (gWriteFileVersion >= kUtf8TextsVersion) {
      WriteFontSpec(&g.abbreviationFont);
      WriteShort(g.nameValue3);
      WriteShort(g.abbreviationValue3);
    }
    WriteByte(g.keepSingle);
    const uint8_t zeros[kReserved] = {};
    WriteBytes(zeros, kReserved);
  }
  return !gEngineStream.writeError;
}

Handle ReadPartGroups(bool* failed) {
  if (failed) *failed = false;
  Handle table = nullptr;
  // The count is taken as unsigned, so it runs from 0 to 65535 and is never negative.
  const int count = static_cast<uint16_t>(ReadShort());
  if (StreamReadEnded()) {
    Fail(failed, &table, "the file ends before the part groups");
    return nullptr;
  }
  if (count == 0) return nullptr;
  // With 52 bytes as the least for a group, a count of 10 needs 520 bytes left in the file.
  if (!StreamCanSupply(count * kSmallestGroup)) {
    Fail(failed, &table, "more groups than the file holds");
    return nullptr;
  }
  table = NewHandle(static_cast<Size>(count * sizeof(PartGroupRecord)));
  if (!table) {
    Fail(failed, &table, "no memory for the groups");
    return nullptr;
  }
  for (int i = 0; i < count; ++i) {
    PartGroupRecord g;
    // Fields an older file does not carry, such as the abbreviation's font, stay zero because of
    // this.
    std::memset(&g, 0, sizeof g);
    g.kind = ReadShort();
    g.barLineMode = ReadShort();
    g.firstStaff = ReadShort();
    g.lastStaff = ReadShort();
    g.indent = ReadShort();
    // A negative stored indent is taken as none.
    if (g.indent < 0) g.indent = 0;
    g.values[0] = static_cast<uint16_t>(ReadShort());
    g.values[1] = static_cast<uint16_t>(ReadShort());
    ReadStyledText(g.name, kPartGroupNameSize);
    g.nameValues[0] = static_cast<uint16_t>(ReadShort());
    g.nameValues[1] = static_cast<uint16_t>(ReadShort());
    ReadStyledText(g.abbreviation, kPartGroupNameSize);
    g.abbreviationValues[0] = static_cast<uint16_t>(ReadShort());
    g.abbreviationValues[1] = static_cast<uint16_t>(ReadShort());
    ReadFontSpec(&g.nameFont);
    if (gReadFileVersion >= kUtf8TextsVersion) {
      ReadFontSpec(&g.abbreviationFont);
      g.nameValue3 = static_cast<uint16_t>(ReadShort());
      g.abbreviationValue3 = static_cast<uint16_t>(ReadShort());
    }
    g.keepSingle = ReadByte();
    uint8_t reserved[kReserved];
    ReadBytes(reserved, kReserved);
    if (StreamReadEnded()) {
      Fail(failed, &table, "the file ends inside a group");
      return nullptr;
    }
    // A group enters the table only after all of its bytes were there.
    PartGroupsOf(table)[i] = g;
  }
  return table;
}

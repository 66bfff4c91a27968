/*
 * Writes and reads the rehearsal marks as a 16-bit count and a run of records, each a text, a
 * number, a flag and reserved bytes. Reading ends in a complete table, in null with `failed` clear
 * when the count is 0, or in null with `failed` set after the partial table is freed. Old files
 * may also hold a tagged block of marks, which is stepped over without keeping anything.
 */
#include "engine/files/rehearsal_mark_records.h"

#include <cstring>

#include "engine/files/byte_stream.h"
#include "engine/files/font_specs.h"
#include "toolbox/core/engine_stream.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/log.h"

namespace {

// Texts are UTF-8 from this version on; older ones are Mac Roman.
constexpr uint16_t kUtf8MarksVersion = 2368;
constexpr int kReserved = 15;
// An empty text, the number, the flag and the reserved bytes.
constexpr uint64_t kSmallestMark = 1 + 2 + 1 + kReserved;
constexpr int32_t kTextRead = 255;
constexpr uint32_t kOldBlockTag = 0xAA260198;

// Returns null so that the reader can report, free the table and leave in one statement.
Handle Fail(bool* failed, Handle table, const char* why) {
  ReportAlert("ReadRehearsalMarks: %s", why);
  if (table) DisposeHandle(table);
  if (failed) *failed = true;
  return nullptr;
}

}  // namespace

bool WriteRehearsalMarks(Handle marks) {
  const int count = RehearsalMarkCount(marks);
  WriteShort(count);
  for (int i = 0; i < count; ++i) {
    const RehearsalMark& m = RehearsalMarksOf(marks)[i];
    WriteString(m.text);
    WriteShort(m.number);
    WriteByte(m.flag);
    const uint8_t zeros[kReserved] = {};
    WriteBytes(zeros, kReserved);
  }
  return !gEngineStream.writeError;
}

Handle ReadRehearsalMarks(bool* failed) {
  if (failed) *failed = false;
  const int count = static_cast<uint16_t>(ReadShort());
  if (StreamReadEnded()) return Fail(failed, nullptr, "the file ends before the marks");
  if (count == 0) return nullptr;
  // The smallest mark takes 19 bytes, so a count of 100 needs 1900 bytes left in the file.
  if (!StreamCanSupply(count * kSmallestMark)) return Fail(failed, nullptr, "more marks than the file holds");
  Handle table = NewHandleClear(static_cast<Size>(count * sizeof(RehearsalMark)));
  if (!table) return Fail(failed, nullptr, "no memory for the marks");
  for (int i = 0; i < count; ++i) {
    RehearsalMark m;
    std::memset(&m, 0, sizeof m);
    ReadString(m.text, kTextRead);
    // Conversion works in place under the same limit as the read, since a Mac Roman text can grow
    // as UTF-8.
    if (gReadFileVersion < kUtf8MarksVersion) ConvertOldText(m.text, kTextRead);
    m.number = ReadShort();
    m.flag = ReadByte();
    uint8_t reserved[kReserved];
    ReadBytes(reserved, kReserved);
    if (StreamReadEnded()) return Fail(failed, table, "the file ends inside a mark");
    RehearsalMarksOf(table)[i] = m;
  }
  return table;
}

// Takes the count and the tag, then four bytes for each entry. When the tag does not match, those
// first six bytes stay consumed and nothing more is skipped.
void SkipOldMarkBlock() {
  const int count = static_cast<uint16_t>(ReadShort());
  if (static_cast<uint32_t>(ReadLong()) != kOldBlockTag) return;
  uint8_t entry[4];
  for (int i = 0; i < count && !StreamReadEnded(); ++i) ReadBytes(entry, 4);
}

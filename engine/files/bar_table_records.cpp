// Bar records in native files.
#include "engine/files/bar_table_records.h"

#include <cstring>

#include "engine/files/byte_stream.h"
#include "engine/files/staff_sub_records.h"
#include "engine/model/time_model.h"
#include "toolbox/core/engine_stream.h"

namespace {

// A bar in the newest form; older forms are only shorter.
constexpr uint64_t kSmallestBar = 2 + 1 + 8 + 1;

// Files older than this carry no leading and trailing extras; ReadMesures then sets 16 and 0.
constexpr uint16_t kExtrasVersion = 1856;
constexpr uint16_t kNumberingVersion = 2048;

}  // namespace

bool WriteMesures(Handle table, int count) {
  // The count is clamped to the bars the table really holds before it is written, so the number in
  // the file matches the records that follow and the loop never indexes past the table.
  int held = MesureTableCount(table);
  if (count > held) count = held;
  if (count < 0) count = 0;
  WriteShort(count);
  for (int i = 0; i < count; ++i) {
    const MesureRecord& bar = MesureTable(table)[i];
    WriteShort(bar.widthPerMille);
    WriteByte(bar.timeSigExplicit);
    WriteTimeSignatureRecord(&bar.timeSignature);
    // Four flags share one byte, and ReadMesures unpacks them at the same positions: a bar with a
    // system break and a page break is written as 1 + 4 = 5.
    WriteByte((bar.systemBreak ? 1 : 0) | (bar.flag6 ? 2 : 0) | (bar.pageBreak ? 4 : 0) | (bar.keepWithNext ? 8 : 0));
    WriteShort(bar.leadingExtra);
    WriteShort(bar.trailingExtra);
    WriteByte((bar.notCounted ? 1 : 0) | (bar.numberWhenNotCounted ? 2 : 0) | (bar.numberHidden ? 4 : 0));
    WriteByte(bar.continuesIntoNext);
    WriteShort(bar.explicitNumber);
  }
  return !gEngineStream.writeError;
}

Handle ReadMesures(int count, bool* failed) {
  *failed = false;
  if (count <= 0) return nullptr;
  // The count is checked before it sizes an allocation. At 12 bytes a bar, 100 bars need 1200
  // bytes in the stream, and the larger in-memory records must fit the budget too.
  if (count > kMaxMesures || !StreamCanSupply(static_cast<uint64_t>(count) * kSmallestBar) ||
      !MemoryBudgetHolds(static_cast<uint64_t>(count) * sizeof(MesureRecord))) {
    *failed = true;
    return nullptr;
  }
  Handle table = NewHandleClear(static_cast<Size>(count) * static_cast<Size>(sizeof(MesureRecord)));
  if (!table) {
    *failed = true;
    return nullptr;
  }
  const uint16_t v = gReadFileVersion;
  int64_t start = 0;
  // Reading stops once the end of data is marked; the partly filled table is then disposed of
  // below, so no caller receives it.
  for (int i = 0; i < count && !StreamReadEnded(); ++i) {
    MesureRecord& bar = MesureTable(table)[i];
    bar.widthPerMille = ReadShort();
    bar.timeSigExplicit = ReadByte();
    TimeSignature sig;
    ReadTimeSignatureRecord(&sig);
    bar.timeSignature = sig;
    uint8_t flags = ReadByte();
    bar.systemBreak = flags & 1;
    bar.flag6 = (flags >> 1) & 1;
    bar.pageBreak = (flags >> 2) & 1;
    bar.keepWithNext = (flags >> 3) & 1;
    if (v >= kExtrasVersion) {
      bar.leadingExtra = ReadShort();
      bar.trailingExtra = ReadShort();
    } else {
      bar.leadingExtra = 16;
      bar.trailingExtra = 0;
    }
    // Below this version the numbering fields keep the zeros NewHandleClear gave them.
    if (v >= kNumberingVersion) {
      uint8_t numbering = ReadByte();
      bar.notCounted = numbering & 1;
      bar.numberWhenNotCounted = (numbering >> 1) & 1;
      bar.numberHidden = (numbering >> 2) & 1;
      bar.continuesIntoNext = ReadByte();
      bar.explicitNumber = ReadShort();
    }
    bar.spacing = 1.0f;
    bar.startTick = static_cast<int32_t>(start);
    int64_t length = TimeSignatureTicks(sig.numerator, sig.denominator);
    // A time signature that yields no positive length counts as one whole note, so later bars
    // still start after this one. The sum runs in 64 bits and is held at INT32_MAX, which keeps
    // the cast to startTick in range.
    start += length > 0 ? length : TICKS_PER_WHOLE;
    if (start > INT32_MAX) start = INT32_MAX;
  }
  if (StreamReadEnded()) {
    DisposeHandle(table);
    *failed = true;
    return nullptr;
  }
  return table;
}

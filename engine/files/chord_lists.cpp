/*
 * Reads and writes lists of chord records as a format word, a count, a zero byte, a notation byte,
 * the records and an end word. ReadChordList turns the format word into a file version and
 * installs it in gReadFileVersion while ReadChordRecord runs, so shared readers follow the list's
 * own layout. Accepted records gain a translated root name and a fresh id before they are
 * appended. A failure anywhere discards the whole list.
 */
#include "engine/files/chord_lists.h"

#include <cstring>

#include "engine/files/byte_stream.h"
#include "engine/files/staff_sub_records.h"
#include "engine/model/chord_diagrams.h"
#include "engine/model/chord_symbols.h"
#include "engine/model/neck_definitions.h"
#include "toolbox/core/engine_stream.h"
#include "toolbox/core/memory.h"

namespace {

constexpr int kMaxMarkers = kMaxDiagramDots;
// Marker counts from kMaxMarkers up to 63 are accepted with the surplus dropped; 64 or more fails
// the record.
constexpr int kRefusedMarkers = 64;
constexpr uint16_t kListFormat = 0x0200;
constexpr uint16_t kListEnd = 0x0100;

// The file version whose record layout a list format word stands for.
uint16_t VersionOfFormat(uint16_t format) {
  switch (format) {
    case 256: return 256;
    case 257: return 1297;
    case 512: return 2336;
    // Zero stands for an unknown format, which ReadChordList refuses before it reads the count.
    default: return 0;
  }
}

}  // namespace

bool ReadChordRecord(ChordDiagramDef* r) {
  std::memset(r, 0, sizeof *r);
  if (!ReadChordShape(&r->chord)) return false;
  ReadBytes(r->fingers, sizeof r->fingers);
  r->preferred = ReadByte();
  r->movable = ReadByte();
  r->firstFret = ReadByte();
  int markers = ReadByte();
  if (StreamReadEnded() || markers >= kRefusedMarkers) return false;
  for (int i = 0; i < markers; ++i) {
    uint8_t marker[3];
    // Every stored marker is consumed, even one there is no room for, so the next record starts at
    // its proper byte.
    ReadBytes(marker, 3);
    if (i < kMaxMarkers) std::memcpy(r->dots[i], marker, 3);
  }
  r->dotCount = static_cast<uint8_t>(markers < kMaxMarkers ? markers : kMaxMarkers);
  return !StreamReadEnded();
}

bool WriteChordRecord(const ChordDiagramDef* r) {
  WriteChordShape(&r->chord);
  WriteBytes(r->fingers, sizeof r->fingers);
  WriteByte(r->preferred);
  WriteByte(r->movable);
  WriteByte(r->firstFret);
  int markers = r->dotCount < kMaxMarkers ? r->dotCount : kMaxMarkers;
  WriteByte(markers);
  for (int i = 0; i < markers; ++i) WriteBytes(r->dots[i], 3);
  return !gEngineStream.writeError;
}

bool ReadChordList(Handle* records, int16_t* count) {
  *records = nullptr;
  *count = 0;
  uint16_t version = VersionOfFormat(static_cast<uint16_t>(ReadShort()));
  if (version == 0 || StreamReadEnded()) return false;
  int n = static_cast<uint16_t>(ReadShort());
  ReadByte();
  const int notation = ReadByte();
  const uint16_t fileVersion = gReadFileVersion;
  // No path returns between here and the restoring line after the loop; failures only clear ok or
  // break. An early return would leave the rest of the file read under the list's version.
  gReadFileVersion = version;
  bool ok = !StreamReadEnded();
  for (int i = 0; ok && i < n; ++i) {
    ChordDiagramDef r;
    ok = ReadChordRecord(&r);
    if (!ok) break;
    // Names written in the other notation take the current one's root names.
    TranslateChordRoot(r.chord.text, sizeof r.chord.text, notation, CurrentChordNotation());
    // The id is taken after the translation, from the record as it will be kept.
    r.id = HashChordDiagramDef(&r);
    if (NeckDefinition* neck = GetNeckDefinition(FindNeckDefinition(r.chord.neckId))) neck->used = 1;
    ok = AppendRecord(records, count, &r, sizeof r);
  }
  gReadFileVersion = fileVersion;
  // The end word confirms that the records consumed exactly what was written; any other value
  // drops the list.
  if (ok) ok = static_cast<uint16_t>(ReadShort()) == kListEnd && !StreamReadEnded();
  if (!ok) {
    DisposeHandleAndClear(records);
    *count = 0;
  }
  return ok;
}

bool WriteChordList(Handle records, int count) {
  WriteShort(kListFormat);
  WriteShort(count);
  WriteByte(0);
  // The notation in force is stored with the names so that ReadChordList can translate them if
  // another one is current then.
  WriteByte(CurrentChordNotation());
  for (int i = 0; i < count; ++i) WriteChordRecord(reinterpret_cast<const ChordDiagramDef*>(*records) + i);
  WriteShort(kListEnd);
  return !gEngineStream.writeError;
}

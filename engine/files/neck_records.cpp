/*
 * Stores a neck as its identifier, one presence byte and, when that byte is 1, the full
 * definition. Writing sets the `written` mark in the shared neck table, so a later mention of the
 * same neck finds the mark and stores the byte 0. Reading fills a local neck first and appends it
 * to the table only when it arrived whole and its identifier is unknown there.
 */
#include "engine/files/neck_records.h"

#include <cstring>

#include "engine/files/byte_stream.h"
#include "engine/model/neck_definitions.h"
#include "toolbox/core/engine_stream.h"

namespace {

constexpr int32_t kDefaultNeckAlias = 4000;
constexpr int kStringBytes = 6;

void WriteName(const char* text, size_t size) {
  char copy[256];
  std::memcpy(copy, text, size);
  // A name that fills its whole field has no terminator, so the copy gets one. The field may be at
  // most 256 bytes.
  copy[size - 1] = 0;
  WriteString(copy);
}

void WriteNeck(const NeckDefinition& n) {
  WriteName(n.name, sizeof n.name);
  WriteName(n.comment, sizeof n.comment);
  WriteName(n.nameFR, sizeof n.nameFR);
  WriteName(n.commentFR, sizeof n.commentFR);
  WriteShort(n.transpose);
  WriteShort(n.mode);
  int count = n.stringCount < 0 ? 0 : n.stringCount > kNeckStrings ? kNeckStrings : n.stringCount;
  WriteShort(count);
  for (int i = 0; i < count; ++i) {
    WriteShort(n.strings[i].pitch);
    WriteShort(n.strings[i].frets);
    WriteShort(n.strings[i].firstFret);
  }
}

bool ReadNeck(NeckDefinition* n) {
  std::memset(n, 0, sizeof *n);
  n->user = 1;
  ReadString(n->name, sizeof n->name);
  ReadString(n->comment, sizeof n->comment);
  ReadString(n->nameFR, sizeof n->nameFR);
  ReadString(n->commentFR, sizeof n->commentFR);
  n->transpose = static_cast<int8_t>(ReadShort());
  n->mode = static_cast<int8_t>(ReadShort());
  int count = static_cast<uint16_t>(ReadShort());
  // Three shorts make six bytes a string, so a count of 6 needs 36 more bytes. Testing first keeps
  // a damaged count from driving a long loop.
  if (StreamReadEnded() || !StreamCanSupply(static_cast<uint64_t>(count) * kStringBytes)) return false;
  // Strings past the sixteenth are read and dropped.
  for (int i = 0; i < count; ++i) {
    NeckString s;
    s.pitch = ReadShort();
    s.frets = ReadShort();
    s.firstFret = ReadShort();
    if (i < kNeckStrings) n->strings[i] = s;
  }
  n->stringCount = static_cast<int16_t>(count < kNeckStrings ? count : kNeckStrings);
  return !StreamReadEnded();
}

}  // namespace

bool WriteNeckDefinition(int32_t id) {
  WriteLong(id);
  NeckDefinition* neck = GetNeckDefinition(FindNeckDefinition(id));
  if (!neck || !neck->user || neck->written) return WriteByte(0);
  neck->written = 1;
  WriteByte(1);
  WriteNeck(*neck);
  return !gEngineStream.writeError;
}

int32_t ReadNeckDefinition() {
  int32_t id = ReadLong();
  if (ReadByte() == 1) {
    NeckDefinition neck;
    neck.id = id;
    bool whole = ReadNeck(&neck);
    // ReadNeck clears the whole record, the identifier included, so it is set again before the
    // append.
    neck.id = id;
    // A neck the table knows keeps its definition.
    if (whole && FindNeckDefinition(id) < 0) AppendNeckDefinition(&neck);
  }
  return id == kDefaultNeckAlias ? 0 : id;
}

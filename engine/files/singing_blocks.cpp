#include "engine/files/singing_blocks.h"

#include <cstring>

#include "engine/files/byte_stream.h"
#include "engine/model/staff_header.h"
#include "toolbox/core/engine_stream.h"
#include "toolbox/core/memory.h"

namespace {

constexpr uint8_t kNoVoice = 2;
constexpr uint16_t kOwnFragments = 0xFFFF;
constexpr uint16_t kFullValues = 1904;
constexpr uint16_t kSharedVoices = 2128;
constexpr int kExtraBlock = 23;

bool Skip(uint64_t n) {
  if (!StreamCanSupply(n)) {
    // More than the stream holds: read to its end so the record fails.
    uint8_t byte;
    while (ReadBytes(&byte, 1)) {
    }
    return false;
  }
  uint8_t buffer[256];
  while (n > 0) {
    int32_t step = n < sizeof buffer ? static_cast<int32_t>(n) : static_cast<int32_t>(sizeof buffer);
    if (!ReadBytes(buffer, step)) return false;
    n -= static_cast<uint64_t>(step);
  }
  return true;
}

bool SkipFragment() {
  const uint16_t v = gReadFileVersion;
  char text[64];
  ReadString(text, 10);
  ReadString(text, 64);
  ReadLong();
  ReadFloat();
  ReadShort();
  uint8_t tableForm = v >= kFullValues ? ReadByte() : 1;
  if (tableForm) return Skip(22 * 9 * 4) && !StreamReadEnded();
  Skip(3 * 2 + 2 * 4);
  int extra = static_cast<uint16_t>(ReadShort());
  uint8_t packing = 0;
  if (extra >= 2) {
    ReadShort();
    int rest = extra - 2;
    if (rest >= 4) {
      ReadFloat();
      rest -= 4;
      if (rest >= 1) {
        packing = ReadByte();
        --rest;
      }
    }
    Skip(static_cast<uint64_t>(rest));
  } else {
    Skip(static_cast<uint64_t>(extra));
  }
  uint64_t frames = static_cast<uint16_t>(ReadShort());
  uint64_t perFrame = static_cast<uint16_t>(ReadShort());
  if (packing == 0) {
    Skip(frames * perFrame * 4);
  } else {
    // The packed spectrum stands outside the coded section.
    uint8_t coded = SetStreamCompression(0);
    uint32_t length = static_cast<uint32_t>(ReadLong());
    Skip(length);
    SetStreamCompression(coded);
  }
  Skip(static_cast<uint16_t>(ReadShort()));
  return !StreamReadEnded();
}

}  // namespace

bool IsPorteeSingable(Portee staff) {
  const PorteeHeader* h = GetPorteeHeader(staff);
  bool lyrics = (*staff)->lyricLines;
  bool lyricLine = lyrics || (h && h->optionWords[10]);
  switch ((*staff)->kind) {
    case kPorteeNormal:
    case kPorteeTablature: return lyricLine;
    case kPorteeVoice: return true;
    case 3: return lyrics;
    default: return false;
  }
}

bool WriteSingingBlock(Portee staff) {
  PorteeHeader* h = GetPorteeHeader(staff);
  if (!h || !h->voice) return WriteByte(kNoVoice);
  const VoiceBlock& b = *reinterpret_cast<const VoiceBlock*>(*h->voice);
  WriteByte((*staff)->singing);
  if (!IsPorteeSingable(staff)) return !gEngineStream.writeError;
  WriteShort(b.words1to2[0]);
  WriteShort(b.words1to2[1]);
  WriteShort(b.language);
  WriteByte(b.byte1 & 0x7F);
  WriteByte(b.byte2);
  for (float value : b.values) WriteFloat(value);
  WriteShort(b.word3);
  WriteBytes(b.table1, sizeof b.table1);
  WriteBytes(b.table2, sizeof b.table2);
  WriteShort(b.word4);
  WriteByte(b.enabled);
  WriteByte(b.byte3);
  char name[sizeof b.name];
  std::memcpy(name, b.name, sizeof name);
  name[sizeof name - 1] = 0;
  WriteString(name);
  WriteLong(0);
  WriteByte(6);
  for (int16_t word : b.words5to7) WriteShort(word);
  const uint8_t zeros[17] = {};
  WriteBytes(zeros, sizeof zeros);
  WriteShort(0);  // no fragments without a singing voice
  return !gEngineStream.writeError;
}

bool ReadSingingBlock(Portee staff) {
  const uint16_t v = gReadFileVersion;
  PorteeHeader* h = GetPorteeHeader(staff);
  uint8_t sung = ReadByte();
  if (!h || sung == kNoVoice) return !StreamReadEnded();
  (*staff)->singing = sung;
  if (!IsPorteeSingable(staff)) return !StreamReadEnded();
  VoiceBlock b;
  std::memset(&b, 0, sizeof b);
  b.words1to2[0] = ReadShort();
  int16_t word2 = ReadShort();
  b.words1to2[1] = word2 < 0 ? 0 : word2 > 127 ? 127 : word2;
  b.language = ReadShort();
  uint8_t byte1 = ReadByte();
  b.byte1 = static_cast<int8_t>((byte1 & 0x80) ? 0 : byte1 >= 64 ? byte1 - 128 : byte1);
  b.byte2 = static_cast<int8_t>(ReadByte());
  if (v >= kFullValues) {
    for (float& value : b.values) value = ReadFloat();
  } else {
    b.values[0] = ReadFloat();
    Skip(2 * 4);
    for (int i = 1; i < 15; ++i) b.values[i] = ReadFloat();
    Skip(4 * 4);
    for (int i = 23; i < 37; ++i) b.values[i] = ReadFloat();
    b.values[37] = b.byte2 < 0 ? 90.0f : b.byte2 == 0 ? 60.0f : 40.0f;
  }
  b.word3 = ReadShort();
  ReadBytes(b.table1, sizeof b.table1);
  ReadBytes(b.table2, sizeof b.table2);
  b.word4 = ReadShort();
  b.enabled = ReadByte();
  if (!b.enabled) (*staff)->singing = 0;
  b.byte3 = ReadByte();
  if (v >= 38448) ReadString(b.name, sizeof b.name);
  b.reserved = ReadLong();
  uint8_t extra = ReadByte();
  if (extra >= 6) {
    for (int16_t& word : b.words5to7) word = ReadShort();
    Skip(kExtraBlock - 6);
  } else {
    Skip(kExtraBlock);
  }
  int fragments = static_cast<uint16_t>(ReadShort());
  if (fragments > 0) {
    uint16_t shared = v >= kSharedVoices ? static_cast<uint16_t>(ReadShort()) : kOwnFragments;
    if (shared == kOwnFragments) {
      for (int i = 0; i < fragments && !StreamReadEnded(); ++i) SkipFragment();
    }
    if (v >= kSharedVoices)
      for (int32_t& word : b.digest) word = ReadShort();
  }
  if (StreamReadEnded()) return false;
  if (!h->voice) {
    h->voice = NewHandle(sizeof(VoiceBlock));
    if (!h->voice) return true;  // the voice is lost, the stream stays in step
  }
  std::memcpy(*h->voice, &b, sizeof b);
  return true;
}

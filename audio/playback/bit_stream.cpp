#include "audio/playback/bit_stream.h"

#include <array>
#include <cstring>

namespace {

Handle TargetHandle(BitStream* s) { return static_cast<Handle>(s->target); }

// ---- Over a handle ----

int HandleGetByte(BitStream* s) {
  Handle h = TargetHandle(s);
  if (!h || s->position < 0 || s->position >= GetHandleSize(h)) return -1;
  return static_cast<uint8_t>((*h)[s->position++]);
}

bool GrowHandle(BitStream* s, int64_t needed, int64_t to) {
  Handle h = TargetHandle(s);
  if (!h || to > INT32_MAX) return false;
  if (needed <= GetHandleSize(h)) return true;
  SetHandleSize(h, static_cast<Size>(to));
  return MemError() == noErr;
}

bool HandlePutByte(int byte, BitStream* s) {
  if (!GrowHandle(s, int64_t{s->position} + 1, int64_t{s->position} + 4096)) return false;
  (*TargetHandle(s))[s->position++] = static_cast<char>(byte);
  return true;
}

void HandleReadBlock(void* buffer, int32_t count, BitStream* s) {
  Handle h = TargetHandle(s);
  int32_t available = h ? GetHandleSize(h) - s->position : 0;
  int32_t n = count < available ? count : available;
  if (n > 0) std::memcpy(buffer, *h + s->position, static_cast<size_t>(n));
  if (n < count) std::memset(static_cast<char*>(buffer) + (n > 0 ? n : 0), 0, static_cast<size_t>(count - (n > 0 ? n : 0)));
  s->position += count;
}

bool HandleWriteBlock(const void* buffer, int32_t count, BitStream* s) {
  if (count <= 0) return count == 0;
  int64_t end = int64_t{s->position} + count;
  if (!GrowHandle(s, end, end + 4096)) return false;
  std::memcpy(*TargetHandle(s) + s->position, buffer, static_cast<size_t>(count));
  s->position += count;
  return true;
}

void Seek(BitStream* s, int32_t position) {
  if (s->writeMode) FlushBits(s);
  s->position = position;
  ResetBits(s);
}

int32_t HandleSize(BitStream* s) { return TargetHandle(s) ? GetHandleSize(TargetHandle(s)) : 0; }

void HandleClose(BitStream* s) {
  // Only a written handle is cut: a read one keeps its bytes.
  if (!s->writeMode || !TargetHandle(s)) return;
  FlushBits(s);
  SetHandleSize(TargetHandle(s), s->position);
}

// ---- Over a memory block ----

uint8_t* Memory(BitStream* s) { return static_cast<uint8_t*>(s->target); }

int MemoryGetByte(BitStream* s) {
  if (!s->target || s->position < 0 || s->position >= s->size) return -1;
  return Memory(s)[s->position++];
}

bool MemoryPutByte(int byte, BitStream* s) {
  if (!s->target || s->position < 0 || s->position >= s->size) return false;
  Memory(s)[s->position++] = static_cast<uint8_t>(byte);
  return true;
}

void MemoryReadBlock(void* buffer, int32_t count, BitStream* s) {
  for (int32_t i = 0; i < count; ++i) {
    int c = MemoryGetByte(s);
    static_cast<uint8_t*>(buffer)[i] = static_cast<uint8_t>(c < 0 ? 0 : c);
  }
}

bool MemoryWriteBlock(const void* buffer, int32_t count, BitStream* s) {
  if (count < 0 || !s->target || s->position < 0 || count > s->size - s->position) return false;
  std::memcpy(Memory(s) + s->position, buffer, static_cast<size_t>(count));
  s->position += count;
  return true;
}

}  // namespace

const BitStreamRoutines kHandleBitStream = {
    .getByte = HandleGetByte,
    .putByte = HandlePutByte,
    .readBlock = HandleReadBlock,
    .writeBlock = HandleWriteBlock,
    .seek = Seek,
    .size = HandleSize,
    .close = HandleClose,
};

const BitStreamRoutines kMemoryBitStream = {
    .getByte = MemoryGetByte,
    .putByte = MemoryPutByte,
    .readBlock = MemoryReadBlock,
    .writeBlock = MemoryWriteBlock,
    .seek = Seek,
    .size = GetBitStreamMemorySize,
    .close = nullptr,
};

BitStream* NewBitStream(void* target, int32_t size, const BitStreamRoutines& routines, int32_t start,
                        uint8_t writeMode) {
  auto* stream = reinterpret_cast<BitStream*>(NewPtrClear(sizeof(BitStream)));
  if (!stream) return nullptr;
  stream->target = target;
  stream->size = size;
  stream->writeMode = writeMode ? 1 : 0;
  stream->routines = routines;
  ResetBits(stream);
  stream->routines.seek(stream, start);
  return stream;
}

void DisposeBitStream(BitStream* stream) {
  if (!stream) return;
  if (stream->routines.close) stream->routines.close(stream);
  DisposePtr(stream);
}

void ResetBits(BitStream* s) {
  s->bitMask = s->writeMode ? 0x80 : 0;
  s->currentByte = 0;
}

uint32_t ReadBits(BitStream* s, int n) {
  uint32_t value = 0;
  for (int i = 0; i < n; ++i) {
    if (s->bitMask == 0) {
      int c = s->routines.getByte(s);
      if (c < 0) {
        s->error = 1;
        c = 0;
      }
      s->currentByte = static_cast<uint8_t>(c);
      s->bitMask = 0x80;
    }
    value = value << 1 | ((s->currentByte & s->bitMask) ? 1u : 0u);
    s->bitMask >>= 1;
  }
  return value;
}

bool WriteBits(BitStream* s, uint32_t value, int n) {
  for (int i = n - 1; i >= 0; --i) {
    if ((value >> i) & 1) s->currentByte |= s->bitMask;
    s->bitMask >>= 1;
    if (s->bitMask == 0) {
      bool ok = s->routines.putByte(s->currentByte, s);
      s->currentByte = 0;
      s->bitMask = 0x80;
      if (!ok) return false;
    }
  }
  return true;
}

bool FlushBits(BitStream* s) {
  if (!s->writeMode || s->bitMask == 0x80) return true;
  bool ok = s->routines.putByte(s->currentByte, s);
  s->currentByte = 0;
  s->bitMask = 0x80;
  return ok;
}

int32_t GetBitStreamMemorySize(BitStream* stream) { return stream->size; }

uint32_t PowerOfTwo(int n) {
  static constexpr auto kPowers = [] {
    std::array<uint32_t, 32> powers{};
    for (int i = 0; i < 32; ++i) powers[static_cast<size_t>(i)] = 1u << i;
    return powers;
  }();
  return n >= 0 && n < 32 ? kPowers[static_cast<size_t>(n)] : 0;
}

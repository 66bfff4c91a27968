/*
 * Moves typed values through whichever read and write routines gEngineStream holds at the moment.
 * Every byte read passes through NextByte, which sets a sticky end mark, so a run of fields can be
 * read blindly and tested once with StreamReadEnded. Written bytes pass through Put, except that a
 * block for a plain uncoded file goes straight to fwrite. Counts and sizes taken from a file go
 * through StreamCanSupply before memory is allocated for them. Readers and writers come in pairs
 * whose byte order and field order must stay identical.
 */
#include "engine/files/byte_stream.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "toolbox/core/engine_stream.h"
#include "toolbox/core/memory.h"

// Outside a file, texts are read as the current version holds them.
uint16_t gReadFileVersion = kCurrentFileVersion;
uint16_t gWriteFileVersion = kCurrentFileVersion;

namespace {

// Set by NextByte and cleared only by ClearStreamReadEnd, so the mark outlives the value that hit
// the end and must be cleared before an unrelated read is judged by it.
bool gReadEnded = false;

// The next byte, or -1 (marked) at the end of data.
int NextByte() {
  // A stream with no read routine installed behaves as one that is already at its end.
  int c = gEngineStream.ReadCar ? gEngineStream.ReadCar() : -1;
  if (c < 0) gReadEnded = true;
  return c;
}

bool Put(int byte) { return gEngineStream.WriteCar && gEngineStream.WriteCar(byte & 0xFF); }

// Big-endian unsigned value of `width` bytes; 0 at the end of data.
uint32_t ReadUnsigned(int width) {
  uint32_t value = 0;
  for (int i = 0; i < width; ++i) {
    int c = NextByte();
    if (c < 0) return 0;
    // Each byte pushes the earlier ones up by eight bits: 0x12 then 0x34 gives 0x1234. If the
    // second were absent, the result would be 0 and not 0x12.
    value = value << 8 | static_cast<uint32_t>(c);
  }
  return value;
}

bool WriteUnsigned(uint32_t value, int width) {
  // The highest byte goes first, and Put keeps the low 8 bits of each shifted value. For 0x1234 at
  // width 2 the shifts are 8 and 0, giving 0x12 and 0x34.
  for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
    if (!Put(static_cast<int>(value >> shift))) return false;
  return true;
}

// Bytes a plain file or a memory input still holds; -1 when the stream
// cannot tell (a coded section, a stream that is not open for reading).
int64_t BytesLeft() {
  const EngineStream& s = gEngineStream;
  if (s.memoryMode) {
    if (s.memoryWriting || !s.memoryPointer) return -1;
    return s.memoryEnd > s.memoryPointer ? s.memoryEnd - s.memoryPointer : 0;
  }
  // In a coded section the bytes left in the file do not tell how many decoded bytes are still to
  // come, so no figure is given.
  if (s.compression || !s.file) return -1;
  struct stat status;
  long position = std::ftell(s.file);
  // Only a regular file has a size that can be compared with the position; a pipe or device
  // reports -1 as well.
  if (position < 0 || fstat(fileno(s.file), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  return status.st_size > position ? status.st_size - position : 0;
}

}  // namespace

bool StreamReadEnded() { return gReadEnded; }
void ClearStreamReadEnd() { gReadEnded = false; }

bool MemoryBudgetHolds(uint64_t bytes) {
  if (bytes > static_cast<uint64_t>(kLargestStreamBlock)) return false;
  const AllocationBudgetState& budget = AllocationBudget;
  // A limit of 0 means no budget is armed. The cast to a signed value cannot overflow because the
  // test above has already capped bytes at 2^30.
  if (budget.limit != 0 && static_cast<int64_t>(bytes) > budget.limit - budget.total) return false;
  return true;
}

bool StreamCanSupply(uint64_t count) {
  int64_t left = BytesLeft();
  // When the amount left is unknown, this test is passed over and only the memory limits decide. A
  // true result is then no promise that the bytes will arrive, so callers still check the reads
  // themselves.
  if (left >= 0 && count > static_cast<uint64_t>(left)) return false;
  return MemoryBudgetHolds(count);
}

bool ReadBytes(void* buffer, int32_t n) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  for (int32_t i = 0; i < n; ++i) {
    int c = NextByte();
    // Bytes stored before the end of data stay in the buffer; the false result is what tells the
    // caller they are incomplete.
    if (c < 0) return false;
    out[i] = static_cast<uint8_t>(c);
  }
  return true;
}

int32_t GetPosWrite() {
  const EngineStream& s = gEngineStream;
  if (s.memoryMode) return s.memoryWriting ? static_cast<int32_t>(s.memoryPosition) : -1;
  if (!s.file) return -1;
  const long position = std::ftell(s.file);
  // A position that does not fit in 32 bits is reported as -1, like a stream with no output.
  return position >= 0 && position <= INT32_MAX ? static_cast<int32_t>(position) : -1;
}

void SetPosWrite(int32_t position) { SeekStream(position); }

bool WriteBytes(const void* buffer, int32_t n) {
  EngineStream& s = gEngineStream;
  if (n <= 0) return n == 0;
  // One resize for a large block going into memory instead of one per step.
  if (s.memoryMode && s.memoryWriting && s.memoryTarget &&
      static_cast<int64_t>(s.memoryPosition) + n >= s.memoryCapacity) {
    int64_t reserve = static_cast<int64_t>(s.memoryPosition) + n + kMemoryStreamStep;
    if (reserve <= INT32_MAX) {
      SetHandleSizeGuarded(s.memoryTarget, static_cast<Size>(reserve));
      // The recorded capacity changes only if the resize worked. After a failure the old capacity
      // stands and the byte loop below still hands each byte to the write routine.
      if (MemError() == noErr) s.memoryCapacity = static_cast<Size>(reserve);
    }
  }
  // A plain file takes the block in one call rather than a call a byte: a
  // rendered audio file is hundreds of megabytes.
  if (!s.memoryMode && !s.compression && s.file) {
    if (std::fwrite(buffer, 1, static_cast<size_t>(n), s.file) == static_cast<size_t>(n)) return true;
    // This path bypasses WriteCar, so a short write has to set the shared error flag here for
    // callers that test writeError only at the end of a record.
    s.writeError = 1;
    return false;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  for (int32_t i = 0; i < n; ++i)
    if (!Put(bytes[i])) return false;
  return true;
}

bool ReadString(char* buffer, int32_t size) {
  if (size <= 0) return false;
  buffer[0] = 0;
  int first = NextByte();
  if (first < 0) return false;
  int32_t n = first;
  // A first byte of 255 announces a two-byte length. A text of 300 bytes starts with 255, 1, 44,
  // since 1 × 256 + 44 = 300.
  if (n == 255) {
    int high = NextByte();
    int low = high < 0 ? -1 : NextByte();
    if (low < 0) return false;
    n = high << 8 | low;
  }
  if (n > kLongestStreamString) return false;
  // Text that does not fit is cut but still consumed, so the next field is read from the right
  // place. With n = 25 and size = 10, 9 bytes are kept, leaving room for the final zero, and 16
  // are skipped.
  int32_t kept = n < size ? n : size - 1;
  int32_t skip = n - kept;
  int32_t stored = 0;
  // Old files may carry style control bytes 1 to 8 inside plain texts.
  const bool dropControls = gReadFileVersion < 2336;
  for (int32_t i = 0; i < kept; ++i) {
    int c = NextByte();
    if (c < 0) {
      buffer[stored] = 0;
      return false;
    }
    // A dropped control byte still counts toward kept, so the stored text may be shorter than kept
    // and the zero goes at stored.
    if (dropControls && c >= 1 && c <= 8) continue;
    buffer[stored++] = static_cast<char>(c);
  }
  buffer[stored] = 0;
  for (int32_t i = 0; i < skip; ++i)
    if (NextByte() < 0) return false;
  return true;
}

bool WriteString(const char* text) {
  size_t n = text ? std::strlen(text) : 0;
  if (n > static_cast<size_t>(kLongestStreamString)) {
    // No reader could take it back: the save must see the failure.
    gEngineStream.writeError = 1;
    return false;
  }
  // A length of exactly 255 already needs the long form, because a single byte 255 is the marker;
  // 254 is the longest short form.
  bool ok = n >= 255 ? Put(255) && WriteUnsigned(static_cast<uint32_t>(n), 2) : Put(static_cast<int>(n));
  // Null text is written as an empty string: n is 0 and WriteBytes returns before touching the
  // pointer.
  return ok && WriteBytes(text, static_cast<int32_t>(n));
}

uint8_t ReadByte() { return static_cast<uint8_t>(ReadUnsigned(1)); }
bool WriteByte(int32_t value) { return Put(value); }
// The 16 bits are taken as signed, so 0xFFFE reads as -2. Callers that store counts above 32767
// cast the result back to uint16_t.
int16_t ReadShort() { return static_cast<int16_t>(ReadUnsigned(2)); }
bool WriteShort(int32_t value) { return WriteUnsigned(static_cast<uint32_t>(value), 2); }
int32_t ReadLong() { return static_cast<int32_t>(ReadUnsigned(4)); }
bool WriteLong(int32_t value) { return WriteUnsigned(static_cast<uint32_t>(value), 4); }

float ReadFloat() {
  uint32_t bits = ReadUnsigned(4);
  float value;
  // The bit pattern is copied rather than converted, so a float survives a write and a read
  // unchanged.
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

bool WriteFloat(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return WriteUnsigned(bits, 4);
}

bool WriteFloatRect(const FloatRect* r) {
  return WriteFloat(r->a) && WriteFloat(r->b) && WriteFloat(r->c) && WriteFloat(r->d);
}

bool ReadShortRect(Rect* r) {
  r->left = ReadShort();
  r->top = ReadShort();
  r->right = ReadShort();
  r->bottom = ReadShort();
  return !gReadEnded;
}

bool WriteShortRect(const Rect* r) {
  return WriteShort(r->left) && WriteShort(r->top) && WriteShort(r->right) && WriteShort(r->bottom);
}

bool ReadLongRect(LongRect* r) {
  // The stored order is a, c, b, d and not the order of the struct's members; WriteLongRect
  // follows the same order.
  r->a = ReadLong();
  r->c = ReadLong();
  r->b = ReadLong();
  r->d = ReadLong();
  return !gReadEnded;
}

bool WriteLongRect(const LongRect* r) {
  return WriteLong(r->a) && WriteLong(r->c) && WriteLong(r->b) && WriteLong(r->d);
}

bool WriteCollection(Collection collection) {
  int32_t count = collection ? CountCollectionItems(collection) : 0;
  if (!WriteLong(count)) return false;
  bool ok = true;
  // Collection items are numbered from 1, hence the inclusive upper bound.
  for (int32_t index = 1; index <= count; ++index) {
    int32_t tag = 0, id = 0, attributes = 0;
    Size size = 0;
    if (GetIndexedCollectionItemInfo(collection, index, &tag, &id, &size, &attributes) != noErr)
      tag = id = attributes = size = 0;
    if (!WriteLong(tag) || !WriteLong(id) || !WriteLong(size) || !WriteLong(attributes)) return false;
    if (size <= 0) continue;
    Ptr data = NewPtr(size);
    if (!data) return false;
    Size fetched = size;
    if (GetIndexedCollectionItem(collection, index, &fetched, data) != noErr || fetched != size) {
      // The item's bytes stand in the file anyway, so the count stays true.
      std::memset(data, 0, static_cast<size_t>(size));
      ok = false;
    }
    bool written = WriteBytes(data, size);
    DisposePtr(data);
    if (!written) return false;
  }
  // False here can also mean that the layout is complete but some item's data was replaced by
  // zeros.
  return ok;
}

Collection ReadCollection() {
  uint32_t count = static_cast<uint32_t>(ReadLong());
  if (count == 0 || gReadEnded) return nullptr;
  // Every item takes at least its 16 bytes of fields.
  if (!StreamCanSupply(static_cast<uint64_t>(count) * 16)) return nullptr;
  Collection collection = NewCollection();
  if (!collection) return nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    int32_t tag = ReadLong();
    int32_t id = ReadLong();
    uint32_t size = static_cast<uint32_t>(ReadLong());
    ReadLong();  // attributes are not kept
    // The size is unsigned, so a negative stored value becomes huge and is refused. Sizes that
    // pass are at most 2^30, which lets the casts to signed types below hold.
    if (gReadEnded || !StreamCanSupply(size)) {
      ReleaseCollection(collection);
      return nullptr;
    }
    Ptr data = nullptr;
    if (size >= 1) {
      data = NewPtr(static_cast<Size>(size));
      if (!data || !ReadBytes(data, static_cast<int32_t>(size))) {
        if (data) DisposePtr(data);
        ReleaseCollection(collection);
        return nullptr;
      }
    }
    AddCollectionItem(collection, tag, id, static_cast<Size>(size), data);
    if (data) DisposePtr(data);
  }
  return collection;
}

bool SkipStreamBytes(uint64_t n) {
  if (!StreamCanSupply(n)) {
    // More than the stream holds: read to its end so the record fails.
    uint8_t byte;
    while (ReadBytes(&byte, 1)) {
    }
    return false;
  }
  uint8_t buffer[256];
  while (n > 0) {
    // Full buffers are taken until a remainder is left: 600 bytes go as 256, 256 and 88.
    int32_t step = n < sizeof buffer ? static_cast<int32_t>(n) : static_cast<int32_t>(sizeof buffer);
    if (!ReadBytes(buffer, step)) return false;
    n -= static_cast<uint64_t>(step);
  }
  return true;
}

void SkipInStream(int64_t n) {
  if (n > 0) SkipStreamBytes(static_cast<uint64_t>(n));
}

bool WriteZeroBytes(int32_t n) {
  static const uint8_t zeros[256] = {};
  while (n > 0) {
    const int32_t step = n < int32_t{sizeof zeros} ? n : int32_t{sizeof zeros};
    if (!WriteBytes(zeros, step)) return false;
    n -= step;
  }
  return true;
}

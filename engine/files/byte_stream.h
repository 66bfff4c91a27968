// Typed values over the engine stream's current read-byte and write-byte
// routines: big-endian integers, float bit patterns, length-prefixed
// strings, rectangles, four-value records, raw blocks and collections.
// Every native record is built from these, on plain files, coded sections
// and memory alike.
#pragma once

#include <cstdint>

#include "toolbox/core/collections.h"
#include "toolbox/core/quickdraw_types.h"

// The file version being read and the one being written, for one file.
constexpr uint16_t kCurrentFileVersion = 0x9700;
extern uint16_t gReadFileVersion;
extern uint16_t gWriteFileVersion;

// Strings longer than this are neither written nor read.
constexpr int32_t kLongestStreamString = 32767;

// Readers stop at the first end of data: the value read so far is dropped
// (0 is returned) and the end stays marked until cleared, so a caller checks
// once after a run of fields.
bool StreamReadEnded();
void ClearStreamReadEnd();

// True when `count` more bytes can come from the stream and be held in
// memory: never more than a plain file or a memory input has left, never
// past the allocation budget or the largest block the engine keeps. A count
// from a file is checked here before anything is allocated for it.
bool StreamCanSupply(uint64_t count);
// The largest block a count taken from a file may ask for.
constexpr int64_t kLargestStreamBlock = int64_t{1} << 30;
// True when a block of `bytes` fits under the largest block and the armed
// allocation budget.
bool MemoryBudgetHolds(uint64_t bytes);

bool ReadBytes(void* buffer, int32_t n);  // false at the end of data
// Reads past n bytes; more than the stream can supply reads it to its end
// and fails.
bool SkipStreamBytes(uint64_t n);
// The same for a count of the record's own layout: none when n <= 0.
void SkipInStream(int64_t n);
// n zero bytes, for reserved fields.
bool WriteZeroBytes(int32_t n);
// The output position of the stream, and a move to one, so that a writer
// can patch a placeholder once what follows it is known; -1 when there is
// no output.
int32_t GetPosWrite();
void SetPosWrite(int32_t position);
bool WriteBytes(const void* buffer, int32_t n);

bool ReadString(char* buffer, int32_t size);
bool WriteString(const char* text);

uint8_t ReadByte();
bool WriteByte(int32_t value);  // the low 8 bits
int16_t ReadShort();
bool WriteShort(int32_t value);
int32_t ReadLong();
bool WriteLong(int32_t value);
float ReadFloat();
bool WriteFloat(float value);

struct FloatRect {
  float a, b, c, d;
};
// Four 32-bit values, as text records and graphic objects keep their
// times and positions.
struct LongRect {
  int32_t a, b, c, d;
};

bool WriteFloatRect(const FloatRect* record);
bool ReadShortRect(Rect* record);
bool WriteShortRect(const Rect* record);
bool ReadLongRect(LongRect* record);
bool WriteLongRect(const LongRect* record);

// None for an empty collection, at the end of data or when memory is short.
Collection ReadCollection();
bool WriteCollection(Collection collection);

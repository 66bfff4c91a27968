// Instrument chunk files: nested chunks (0xFF, four-character tag, id,
// length, body) holding named values, every number big-endian. Presets,
// the instruments of native score files and the editor's change hashes all
// use this form.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolbox/core/memory.h"

enum ChunkValueType : uint8_t {
  kChunkText = 0,
  kChunkByte = 1,
  kChunkShort = 2,
  kChunkLong = 3,
  kChunkFloat = 4,
};

constexpr uint8_t kChunkMarker = 0xFF;
constexpr int kChunkHeaderSize = 13;

// ---- Writing ----

struct ChunkWriter {
  Handle handle;
  int32_t used;
  int32_t capacity;
  bool failed;  // a resize failed: nothing more is appended
};

ChunkWriter* NewChunkWriter();
void DisposeChunkWriter(ChunkWriter* writer);
const uint8_t* ChunkWriterBytes(const ChunkWriter* writer);

void AppendBytes(ChunkWriter* writer, const void* bytes, int32_t n);
void AppendByte(ChunkWriter* writer, uint8_t value);
void AppendInt16BE(ChunkWriter* writer, int16_t value);
void AppendInt32BE(ChunkWriter* writer, int32_t value);

// Returns the body position that CloseChunk takes.
int32_t OpenChunk(ChunkWriter* writer, const char* tag, int32_t id);
int32_t CloseChunk(ChunkWriter* writer, int32_t bodyPosition);

// Nothing is written for a count of 0 or less. Text values are `count`
// consecutive NUL-terminated strings; the others a packed host-order array.
void WriteNamedValue(ChunkWriter* writer, const char* name, ChunkValueType type, int32_t count, const void* values);
void WriteNamedText(ChunkWriter* writer, const char* name, const char* text);
void WriteNamedByte(ChunkWriter* writer, const char* name, uint8_t value);
void WriteNamedShort(ChunkWriter* writer, const char* name, int16_t value);
void WriteNamedLong(ChunkWriter* writer, const char* name, int32_t value);
void WriteNamedFloat(ChunkWriter* writer, const char* name, float value);

// The change hash over bytes: each bit shifted in, reduced modulo
// 999999937.
uint32_t ChunkHash(const uint8_t* bytes, size_t n);

// ---- Reading ----

// A whole file or embedded block; the reader never goes past `size`.
struct ChunkBuffer {
  const uint8_t* data;
  size_t size;
};

// Position 0 is the top level; any other is the first byte of a chunk
// body. The tag compares without regard to case, the id exactly. -1 when
// absent.
int32_t FindChunk(const ChunkBuffer& buffer, int32_t parent, const char* tag, int32_t id);
// The values of a direct named value of that name and type, or null. On
// success `count` is lowered to what is stored (and to what the stored
// bytes hold), never below 0; `byteLength` receives the stored length.
const uint8_t* FindNamedValue(const ChunkBuffer& buffer, int32_t parent, const char* name, ChunkValueType type,
                              int32_t* count, int32_t* byteLength = nullptr);
// Numbers into a packed host-order array of `count` values: stored values
// replace the first ones, the rest keep their contents; a missing value
// (or one of another type) clears all `count`.
void ReadNamedValue(const ChunkBuffer& buffer, int32_t parent, const char* name, ChunkValueType type, int32_t count,
                    void* destination);
// The first text of a text value, at most size - 1 bytes; empty when
// missing.
void ReadNamedText(const ChunkBuffer& buffer, int32_t parent, const char* name, char* destination, size_t size);
uint8_t ReadNamedByte(const ChunkBuffer& buffer, int32_t parent, const char* name);
int16_t ReadNamedShort(const ChunkBuffer& buffer, int32_t parent, const char* name);
int32_t ReadNamedLong(const ChunkBuffer& buffer, int32_t parent, const char* name);
float ReadNamedFloat(const ChunkBuffer& buffer, int32_t parent, const char* name);
// A new zeroed array (DisposePtr) holding at most `count` stored floats,
// sized by the stored byte length; null when missing or empty. `count`
// is lowered to the values read.
float* ReadFloatArray(const ChunkBuffer& buffer, int32_t parent, const char* name, int32_t* count);

// Walks the direct items of a body: for a chunk, its tag (4 bytes), id and
// body position; for a value, its name, type, count and the values with
// their byte length. Stops at the first item that does not fit.
struct ChunkItem {
  bool isChunk;
  char tag[5];
  int32_t id;
  int32_t body;
  int32_t length;
  const char* name;
  ChunkValueType type;
  int32_t count;
  const uint8_t* values;
};
// `cursor` starts at 0; false when no item follows.
bool NextChunkItem(const ChunkBuffer& buffer, int32_t parent, int32_t* cursor, ChunkItem* item);

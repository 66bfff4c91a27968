#include "audio/instruments/virtual/chunk_files.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "toolbox/core/byte_reader.h"

namespace {

constexpr size_t kLongestName = 1024;
constexpr int32_t kGrowthStep = 2048;
constexpr uint32_t kHashModulus = 999999937u;

int ValueWidth(ChunkValueType type) {
  switch (type) {
    case kChunkByte: return 1;
    case kChunkShort: return 2;
    case kChunkLong:
    case kChunkFloat: return 4;
    case kChunkText: break;
  }
  return 0;
}

bool Reserve(ChunkWriter* w, int32_t n) {
  if (w->failed || n < 0 || n > INT32_MAX - w->used - kGrowthStep) {
    w->failed = true;
    return false;
  }
  if (w->capacity < w->used + n) {
    const int32_t capacity = w->used + n + kGrowthStep;
    SetHandleSize(w->handle, capacity);
    if (MemError() != 0) {
      ReportMemError();
      w->failed = true;
      return false;
    }
    w->capacity = capacity;
  }
  return true;
}

void PutInt32BE(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

uint32_t GetInt32BE(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// The bytes [start, end) of a body; false for a position that names none.
bool BodyRange(const ChunkBuffer& b, int32_t parent, size_t* start, size_t* end) {
  if (!b.data || parent < 0) return false;
  const size_t p = static_cast<size_t>(parent);
  if (p == 0) {
    *start = 0;
    *end = b.size;
    return true;
  }
  if (p < 4 || p > b.size) return false;
  const uint64_t length = GetInt32BE(b.data + p - 4);
  *start = p;
  *end = static_cast<size_t>(std::min<uint64_t>(b.size, p + length));
  return true;
}

// The item at `pos` (absolute), and the position after it; false when it
// does not fit before `end`.
bool ItemAt(const ChunkBuffer& b, size_t pos, size_t end, ChunkItem* item, size_t* next) {
  ByteReader r(b.data, end);
  if (!r.Seek(pos) || r.remaining() == 0) return false;
  *item = ChunkItem{};
  if (b.data[pos] == kChunkMarker) {
    r.Skip(1);
    const uint8_t* tag = r.Take(4);
    const int32_t id = r.I32BE();
    const uint32_t length = r.U32BE();
    if (!r.ok()) return false;
    item->isChunk = true;
    std::memcpy(item->tag, tag, 4);
    item->tag[4] = 0;
    item->id = id;
    item->body = static_cast<int32_t>(r.position());
    item->length = static_cast<int32_t>(std::min<uint64_t>(length, r.remaining()));
    *next = length <= r.remaining() ? r.position() + length : end;
    return r.position() <= static_cast<size_t>(INT32_MAX);
  }
  const size_t limit = std::min(end, pos + kLongestName);
  const void* nul = std::memchr(b.data + pos, 0, limit - pos);
  if (!nul) return false;
  r.Seek(static_cast<size_t>(static_cast<const uint8_t*>(nul) - b.data) + 1);
  const uint8_t type = r.U8();
  const int32_t count = r.I32BE();
  const uint32_t byteLength = r.U32BE();
  const uint8_t* values = r.Take(byteLength);
  // A value of an unknown type still has its length: it is skipped whole.
  if (!r.ok()) return false;
  item->name = reinterpret_cast<const char*>(b.data + pos);
  item->type = static_cast<ChunkValueType>(type);
  item->count = std::max(count, 0);
  item->values = values;
  item->length = static_cast<int32_t>(std::min<uint32_t>(byteLength, INT32_MAX));
  *next = r.position();
  return true;
}

int16_t Load16(const uint8_t* p) { return static_cast<int16_t>(p[0] << 8 | p[1]); }

// Converts `n` stored values into a packed host-order array.
void LoadValues(ChunkValueType type, const uint8_t* from, int32_t n, void* to) {
  uint8_t* out = static_cast<uint8_t*>(to);
  for (int32_t i = 0; i < n; ++i) {
    switch (type) {
      case kChunkByte: out[i] = from[i]; break;
      case kChunkShort: {
        const int16_t v = Load16(from + 2 * i);
        std::memcpy(out + 2 * i, &v, 2);
        break;
      }
      case kChunkLong:
      case kChunkFloat: {
        const uint32_t v = GetInt32BE(from + 4 * i);
        std::memcpy(out + 4 * i, &v, 4);
        break;
      }
      case kChunkText: break;
    }
  }
}

}  // namespace

// ---- Writing ----

ChunkWriter* NewChunkWriter() {
  auto* w = reinterpret_cast<ChunkWriter*>(NewPtrClear(sizeof(ChunkWriter)));
  if (!w) return nullptr;
  w->handle = NewHandle(0);
  if (!w->handle) {
    DisposePtr(w);
    return nullptr;
  }
  return w;
}

void DisposeChunkWriter(ChunkWriter* writer) {
  if (!writer) return;
  if (writer->handle) DisposeHandle(writer->handle);
  DisposePtr(writer);
}

const uint8_t* ChunkWriterBytes(const ChunkWriter* writer) {
  return writer->used > 0 ? reinterpret_cast<const uint8_t*>(*writer->handle) : nullptr;
}

void AppendBytes(ChunkWriter* writer, const void* bytes, int32_t n) {
  if (n <= 0 || !Reserve(writer, n)) return;
  std::memcpy(*writer->handle + writer->used, bytes, static_cast<size_t>(n));
  writer->used += n;
}

void AppendByte(ChunkWriter* writer, uint8_t value) { AppendBytes(writer, &value, 1); }

void AppendInt16BE(ChunkWriter* writer, int16_t value) {
  const uint16_t v = static_cast<uint16_t>(value);
  const uint8_t bytes[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  AppendBytes(writer, bytes, 2);
}

void AppendInt32BE(ChunkWriter* writer, int32_t value) {
  uint8_t bytes[4];
  PutInt32BE(bytes, static_cast<uint32_t>(value));
  AppendBytes(writer, bytes, 4);
}

int32_t OpenChunk(ChunkWriter* writer, const char* tag, int32_t id) {
  AppendByte(writer, kChunkMarker);
  AppendBytes(writer, tag, 4);
  AppendInt32BE(writer, id);
  AppendInt32BE(writer, 0);
  return writer->used;
}

int32_t CloseChunk(ChunkWriter* writer, int32_t bodyPosition) {
  if (writer->failed || bodyPosition < 4 || bodyPosition > writer->used) return writer->used;
  PutInt32BE(reinterpret_cast<uint8_t*>(*writer->handle) + bodyPosition - 4,
             static_cast<uint32_t>(writer->used - bodyPosition));
  SetHandleSize(writer->handle, writer->used);
  if (MemError() != 0) {
    ReportMemError();
    writer->failed = true;
  } else {
    writer->capacity = writer->used;
  }
  return writer->used;
}

void WriteNamedValue(ChunkWriter* writer, const char* name, ChunkValueType type, int32_t count, const void* values) {
  if (count <= 0) return;
  AppendBytes(writer, name, static_cast<int32_t>(std::strlen(name)) + 1);
  AppendByte(writer, type);
  AppendInt32BE(writer, count);
  AppendInt32BE(writer, 0);
  const int32_t start = writer->used;
  const uint8_t* in = static_cast<const uint8_t*>(values);
  if (type == kChunkText) {
    for (int32_t i = 0; i < count; ++i) {
      const int32_t n = static_cast<int32_t>(std::strlen(reinterpret_cast<const char*>(in))) + 1;
      AppendBytes(writer, in, n);
      in += n;
    }
  } else {
    for (int32_t i = 0; i < count; ++i) {
      switch (type) {
        case kChunkByte: AppendByte(writer, in[i]); break;
        case kChunkShort: {
          int16_t v;
          std::memcpy(&v, in + 2 * i, 2);
          AppendInt16BE(writer, v);
          break;
        }
        default: {
          int32_t v;
          std::memcpy(&v, in + 4 * i, 4);
          AppendInt32BE(writer, v);
          break;
        }
      }
    }
  }
  if (writer->failed) return;
  PutInt32BE(reinterpret_cast<uint8_t*>(*writer->handle) + start - 4, static_cast<uint32_t>(writer->used - start));
}

void WriteNamedText(ChunkWriter* writer, const char* name, const char* text) {
  WriteNamedValue(writer, name, kChunkText, 1, text);
}
void WriteNamedByte(ChunkWriter* writer, const char* name, uint8_t value) {
  WriteNamedValue(writer, name, kChunkByte, 1, &value);
}
void WriteNamedShort(ChunkWriter* writer, const char* name, int16_t value) {
  WriteNamedValue(writer, name, kChunkShort, 1, &value);
}
void WriteNamedLong(ChunkWriter* writer, const char* name, int32_t value) {
  WriteNamedValue(writer, name, kChunkLong, 1, &value);
}
void WriteNamedFloat(ChunkWriter* writer, const char* name, float value) {
  WriteNamedValue(writer, name, kChunkFloat, 1, &value);
}

uint32_t ChunkHash(const uint8_t* bytes, size_t n) {
  uint32_t h = 0;
  for (size_t i = 0; i < n; ++i) {
    for (int bit = 7; bit >= 0; --bit) {
      // Both terms stay below 2^31, so the sum cannot overflow.
      h = 2 * h + ((bytes[i] >> bit) & 1u);
      if (h >= kHashModulus) h -= kHashModulus;
    }
  }
  return h;
}

// ---- Reading ----

bool NextChunkItem(const ChunkBuffer& buffer, int32_t parent, int32_t* cursor, ChunkItem* item) {
  size_t start = 0;
  size_t end = 0;
  if (*cursor < 0 || !BodyRange(buffer, parent, &start, &end)) return false;
  const size_t pos = start + static_cast<size_t>(*cursor);
  size_t next = 0;
  if (pos >= end || !ItemAt(buffer, pos, end, item, &next)) return false;
  *cursor = static_cast<int32_t>(std::min<size_t>(next - start, INT32_MAX));
  return true;
}

int32_t FindChunk(const ChunkBuffer& buffer, int32_t parent, const char* tag, int32_t id) {
  int32_t cursor = 0;
  ChunkItem item;
  while (NextChunkItem(buffer, parent, &cursor, &item)) {
    if (item.isChunk && item.id == id && strncasecmp(item.tag, tag, 4) == 0) return item.body;
  }
  return -1;
}

const uint8_t* FindNamedValue(const ChunkBuffer& buffer, int32_t parent, const char* name, ChunkValueType type,
                              int32_t* count, int32_t* byteLength) {
  int32_t cursor = 0;
  ChunkItem item;
  while (NextChunkItem(buffer, parent, &cursor, &item)) {
    if (item.isChunk || item.type != type || std::strcmp(item.name, name) != 0) continue;
    int32_t n = std::min(*count, item.count);
    const int width = ValueWidth(type);
    if (width > 0) n = std::min(n, item.length / width);
    *count = std::max(n, 0);
    if (byteLength) *byteLength = item.length;
    return item.values;
  }
  return nullptr;
}

void ReadNamedValue(const ChunkBuffer& buffer, int32_t parent, const char* name, ChunkValueType type, int32_t count,
                    void* destination) {
  const int width = ValueWidth(type);
  if (width == 0 || count <= 0) return;
  int32_t n = count;
  const uint8_t* values = FindNamedValue(buffer, parent, name, type, &n);
  if (!values) {
    std::memset(destination, 0, static_cast<size_t>(count) * static_cast<size_t>(width));
    return;
  }
  LoadValues(type, values, n, destination);
}

void ReadNamedText(const ChunkBuffer& buffer, int32_t parent, const char* name, char* destination, size_t size) {
  if (size == 0) return;
  destination[0] = 0;
  int32_t n = 1;
  int32_t length = 0;
  const uint8_t* values = FindNamedValue(buffer, parent, name, kChunkText, &n, &length);
  if (!values || n < 1) return;
  size_t i = 0;
  while (i + 1 < size && i < static_cast<size_t>(length) && values[i] != 0) {
    destination[i] = static_cast<char>(values[i]);
    ++i;
  }
  destination[i] = 0;
}

uint8_t ReadNamedByte(const ChunkBuffer& buffer, int32_t parent, const char* name) {
  uint8_t v = 0;
  ReadNamedValue(buffer, parent, name, kChunkByte, 1, &v);
  return v;
}
int16_t ReadNamedShort(const ChunkBuffer& buffer, int32_t parent, const char* name) {
  int16_t v = 0;
  ReadNamedValue(buffer, parent, name, kChunkShort, 1, &v);
  return v;
}
int32_t ReadNamedLong(const ChunkBuffer& buffer, int32_t parent, const char* name) {
  int32_t v = 0;
  ReadNamedValue(buffer, parent, name, kChunkLong, 1, &v);
  return v;
}
float ReadNamedFloat(const ChunkBuffer& buffer, int32_t parent, const char* name) {
  float v = 0;
  ReadNamedValue(buffer, parent, name, kChunkFloat, 1, &v);
  return v;
}

float* ReadFloatArray(const ChunkBuffer& buffer, int32_t parent, const char* name, int32_t* count) {
  const int32_t wanted = std::max(*count, 0);
  int32_t length = 0;
  const uint8_t* values = FindNamedValue(buffer, parent, name, kChunkFloat, count, &length);
  if (!values || length <= 0) {
    *count = 0;
    return nullptr;
  }
  // Never fewer places than asked for: the array's users index it by the
  // count they asked with, whatever the file held.
  const size_t bytes = std::max<size_t>(static_cast<size_t>(length), static_cast<size_t>(wanted) * 4);
  float* array = reinterpret_cast<float*>(NewPtrClear(static_cast<Size>(bytes)));
  if (!array) {
    ReportMemError();
    *count = 0;
    return nullptr;
  }
  LoadValues(kChunkFloat, values, *count, array);
  return array;
}

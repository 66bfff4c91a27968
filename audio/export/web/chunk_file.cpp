/*
 * Writes tagged chunks to the engine stream, either as leaves whose length is known beforehand or
 * as containers whose length is patched in afterwards. A container gets a provisional header, its
 * callback writes the body, which may hold further containers, and the header is then corrected by
 * seeking back. Packed containers divert the callback into memory and store the result as one
 * block. The global stream and the packing depth in the options are shared by nested calls, so
 * both must be restored before a container returns.
 */
#include "audio/export/web/chunk_file.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "engine/files/byte_stream.h"
#include "engine/files/packed_blocks.h"
#include "toolbox/core/engine_stream.h"
#include "toolbox/core/log.h"
#include "toolbox/core/progress.h"

namespace {

// Also the distance between two cancel checks while a file is copied.
constexpr int32_t kFileCopyPiece = 32768;
// "Event" bodies are 5 bytes, yet their length field has always said 10.
constexpr int32_t kEventLengthField = 10;

// "File" is missing here because its packing depends on the kind of file, which IsPackableTag
// tests separately.
constexpr const char* kPackableTags[] = {"Picture", "AreaTime", "NoteList", "Event", "Metronom", "AreaList", "Lyrics"};

// Files in these formats are compressed already.
constexpr uint32_t kPackedFileKinds[] = {kFileKindMp3, kFileKindMxl, kFileKindTlv, kFileKindOgg};

// Looks one byte past the limit, so a result of 9 means too long while 8 is still a full tag.
size_t TagLength(const char* tag) { return strnlen(tag, kChunkTagSize + 1); }

// The file position for the progress bar, within the bar's range.
bool CancelledAt(int64_t position) { return ProgressCancelled(std::max<int64_t>(position, 0)); }

// The writer's bytes gathered in memory, then written as one packed block.
bool WritePackedBody(void* context, TlvWebOptions* options, ChunkContentWriter writer, int32_t argument,
                     int32_t start) {
  Handle body = NewHandle(0);
  if (!body) return EndChunk(start, true);
  // The whole stream state is copied because the memory stream takes over the global one. It is
  // put back whether or not the writer succeeded, before the packed bytes are written to the outer
  // stream.
  const EngineStream outer = gEngineStream;
  BeginMemoryStream(body);
  gEngineStream.writeError = 0;
  bool ok = writer(context, options, argument);
  const Size length = EndMemoryStream();
  ok = ok && !gEngineStream.writeError;
  gEngineStream = outer;
  SelectStreamCallbacks();
  if (ok) {
    // The packed bytes go to the file as they are.
    if (!gEngineStream.memoryMode && gEngineStream.compression) SetStreamCompression(0);
    static const uint8_t kNothing = 0;
    // An empty body still hands PackBlock a valid address, with length 0.
    Handle packed = PackBlock(length > 0 ? static_cast<const void*>(*body) : &kNothing, length);
    ok = packed && WriteBytes(*packed, GetHandleSize(packed));
    if (packed) DisposeHandle(packed);
  }
  DisposeHandle(body);
  return ok && EndChunk(start, true);
}

}  // namespace

bool WriteChunkType(const char* tag) {
  size_t n = TagLength(tag);
  if (n > kChunkTagSize) {
    ReportAlert("WriteChunkType: tag %s too long (%d chars max)", tag, kChunkTagSize);
    n = kChunkTagSize;
  }
  uint8_t bytes[kChunkTagSize] = {};
  std::memcpy(bytes, tag, n);
  return WriteBytes(bytes, kChunkTagSize);
}

bool BeginChunk(const char* tag, int32_t bodyLength) {
  return WriteChunkType(tag) && WriteByte(kLeafChunk) && WriteLong(bodyLength);
}

bool EndChunk(int32_t start, bool packed) {
  // The stream must stand at the end of the body. For a chunk from 100 to 133 the kind goes to 108
  // and the length to 109, with the value 133 - 100 - 13 = 20; the position then returns to 133
  // for the next chunk.
  const int32_t end = GetPosWrite();
  if (start < 0 || end < start + kChunkHeaderSize) return false;
  SetPosWrite(start + kChunkTagSize);
  const bool ok = WriteByte(packed ? kPackedChunk : kContainerChunk);
  WriteLong(end - start - kChunkHeaderSize);
  SetPosWrite(end);
  return ok;
}

bool WriteContainerChunk(void* context, const char* tag, TlvWebOptions* options, ChunkContentWriter writer,
                         int32_t argument) {
  const int32_t start = GetPosWrite();
  if (start < 0) return false;
  // Positions in a memory stream say nothing about progress in the file, so cancelling is not
  // checked there.
  if (!gEngineStream.memoryMode && CancelledAt(start)) return false;
  if (!BeginChunk(tag, 0)) return false;
  if (options->compressData && IsPackableTag(tag, static_cast<uint32_t>(argument))) {
    // Raised before the writer runs, so that containers inside see it. A packed "Lyrics" is at
    // depth 1; the "Picture" within it reaches depth 2 and is written plain.
    ++options->packingDepth;
    bool ok;
    if (options->packingDepth == 1) {
      ok = WritePackedBody(context, options, writer, argument, start);
    } else {
      // Inside a packed container: packing again would gain nothing.
      ok = writer(context, options, argument) && EndChunk(start, false);
    }
    --options->packingDepth;
    return ok;
  }
  return writer(context, options, argument) && EndChunk(start, false);
}

bool WriteLongChunk(int32_t value) { return BeginChunk("Long", 4) && WriteLong(value); }

bool WritePairChunk(const char* tag, int32_t first, int32_t second) {
  return BeginChunk(tag, 8) && WriteLong(first) && WriteLong(second);
}

bool WriteFrameChunk(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return BeginChunk("Frame", 16) && WriteLong(left) && WriteLong(top) && WriteLong(right) && WriteLong(bottom);
}

bool WriteEventChunk(int32_t ms, uint8_t code) {
  return BeginChunk("Event", kEventLengthField) && WriteLong(ms) && WriteByte(code);
}

bool WriteChunkName(const char* name) {
  // The count field has 16 bits, hence the cut at 65535 bytes. NameSize must apply the same cut,
  // or the chunk length would disagree with the bytes written.
  const size_t n = std::min<size_t>(std::strlen(name), UINT16_MAX);
  return WriteShort(static_cast<int32_t>(n)) && WriteBytes(name, static_cast<int32_t>(n));
}

namespace {
int32_t NameSize(const char* name) { return 2 + static_cast<int32_t>(std::min<size_t>(std::strlen(name), UINT16_MAX)); }
}  // namespace

bool WriteTagLong(const char* name, int32_t value) {
  // For "duration" the body is 2 + 8 + 4 = 14 bytes.
  return BeginChunk("TagLong", NameSize(name) + 4) && WriteChunkName(name) && WriteLong(value);
}

bool WriteTagFloat(const char* name, float value) {
  return BeginChunk("TagFloat", NameSize(name) + 4) && WriteChunkName(name) && WriteFloat(value);
}

bool WriteTagFrame(float a, float b, float c, float d) {
  return BeginChunk("TagFrame", NameSize("frame") + 16) && WriteChunkName("frame") && WriteFloat(a) &&
         WriteFloat(b) && WriteFloat(c) && WriteFloat(d);
}

bool WriteTagStr(const char* name, const char* text) {
  const size_t n = std::strlen(text);
  if (n == 0) return true;
  // Keeps the sum of name and text size within a signed 32-bit length.
  if (n > static_cast<size_t>(INT32_MAX - NameSize(name))) return false;
  return BeginChunk("TagStr", NameSize(name) + static_cast<int32_t>(n)) && WriteChunkName(name) &&
         WriteBytes(text, static_cast<int32_t>(n));
}

bool WriteHandleChunk(const char* tag, Handle h) {
  const Size n = h ? GetHandleSize(h) : 0;
  return BeginChunk(tag, n) && (n == 0 || WriteBytes(*h, n));
}

bool WriteFileChunk(const char* tag, FILE* file) {
  struct stat info;
  if (!file || fstat(fileno(file), &info) != 0 || info.st_size < 0 || info.st_size > INT32_MAX) return false;
  const auto length = static_cast<int32_t>(info.st_size);
  if (!BeginChunk(tag, length)) return false;
  // An empty file still gets a buffer of one byte, though the loop then does not run.
  std::vector<uint8_t> piece(static_cast<size_t>(std::min(kFileCopyPiece, std::max(length, 1))));
  for (int32_t done = 0; done < length;) {
    const int32_t n = std::min(kFileCopyPiece, length - done);
    if (std::fread(piece.data(), 1, static_cast<size_t>(n), file) != static_cast<size_t>(n)) return false;
    if (!WriteBytes(piece.data(), n)) return false;
    done += n;
    if (CancelledAt(GetPosWrite())) return false;
  }
  return true;
}

bool CompareChunkTag(const char* a, const char* b) {
  for (const char* tag : {a, b})
    if (TagLength(tag) > kChunkTagSize) ReportAlert("Tag %s too long (max %d chars)", tag, kChunkTagSize);
  return std::strncmp(a, b, kChunkTagSize) == 0;
}

bool IsPackableTag(const char* tag, uint32_t fileKind) {
  // The second argument counts as a file kind for this tag alone; for other tags it may be an
  // index and is ignored. MIDI files are packed, MP3 files are not.
  if (CompareChunkTag(tag, "File"))
    return std::find(std::begin(kPackedFileKinds), std::end(kPackedFileKinds), fileKind) ==
           std::end(kPackedFileKinds);
  return std::any_of(std::begin(kPackableTags), std::end(kPackableTags),
                     [&](const char* packable) { return CompareChunkTag(tag, packable); });
}

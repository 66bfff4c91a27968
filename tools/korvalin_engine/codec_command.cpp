// codec: the engine's coders from standard input to standard output. LZW
// codes one stream section, LZH makes and opens packed blocks, MLAP decodes
// packed audio.
#include <cstdio>
#include <cstring>
#include <string>

#include "audio/playback/packed_audio.h"
#include "engine/files/lzw.h"
#include "engine/files/packed_blocks.h"
#include "toolbox/core/engine_stream.h"
#include "tools/korvalin_engine/commands.h"

namespace {

int Fail(const char* message) {
  std::fprintf(stderr, "korvalin-engine: %s\n", message);
  return 1;
}

bool ReadAll(FILE* file, std::string* bytes) {
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes->append(buffer, n);
  return !std::ferror(file);
}

bool WriteAll(const void* bytes, size_t count) {
  return (count == 0 || std::fwrite(bytes, 1, count, stdout) == count) && std::fflush(stdout) == 0;
}

// The engine stream over an open file, as OpenEngineFile leaves it; the
// file stays the caller's.
void AttachEngineStream(FILE* file, bool writing) {
  EngineStream& s = gEngineStream;
  s.file = file;
  s.writing = writing ? 1 : 0;
  s.memoryMode = 0;
  s.compression = 0;
  s.writeError = 0;
  s.endOfInput = 0;
  SelectStreamCallbacks();
}

int LzwEncode() {
  InstallLZWStreamHooks();
  AttachEngineStream(stdout, true);
  SetStreamCompression(1);
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
    for (size_t i = 0; i < n; ++i) gEngineStream.WriteCar(static_cast<uint8_t>(buffer[i]));
  SetStreamCompression(0);
  bool ok = !std::ferror(stdin) && !gEngineStream.writeError && std::fflush(stdout) == 0;
  gEngineStream.file = nullptr;
  return ok ? 0 : Fail("cannot read the input or write the output");
}

int LzwDecode() {
  InstallLZWStreamHooks();
  AttachEngineStream(stdin, false);
  SetStreamCompression(1);
  bool written = true;
  for (int c; (c = gEngineStream.ReadCar()) >= 0;) written = std::putc(c, stdout) != EOF && written;
  bool damaged = LZWSectionDamaged();
  SetStreamCompression(0);
  gEngineStream.file = nullptr;
  if (!written || std::fflush(stdout) != 0) return Fail("cannot write the output");
  return damaged ? Fail("the LZW section is damaged or cut short") : 0;
}

int LzhCode(bool encode) {
  std::string input;
  if (!ReadAll(stdin, &input)) return Fail("cannot read the input");
  if (input.size() > static_cast<size_t>(INT32_MAX - kPackedBlockHeader)) return Fail("the input is too large");
  Handle result;
  if (encode) {
    result = PackBlock(input.data(), static_cast<int32_t>(input.size()));
    if (!result) return Fail("not enough memory to pack the input");
  } else {
    Handle block = NewHandle(static_cast<Size>(input.size()));
    if (!block) return Fail("not enough memory to read the input");
    if (!input.empty()) std::memcpy(*block, input.data(), input.size());
    result = UnpackBlock(block);
    DisposeHandle(block);
    if (!result) return Fail("not a packed block, or a damaged one");
  }
  bool ok = WriteAll(*result, static_cast<size_t>(GetHandleSize(result)));
  DisposeHandle(result);
  return ok ? 0 : Fail("cannot write the output");
}

// The decoded sound goes straight to standard output.
bool OutputBlock(const void* buffer, int32_t count, BitStream*) {
  return std::fwrite(buffer, 1, static_cast<size_t>(count), stdout) == static_cast<size_t>(count);
}
int NoByte(BitStream*) { return -1; }
bool NoPut(int, BitStream*) { return false; }
void NoRead(void*, int32_t, BitStream*) {}
void NoSeek(BitStream*, int32_t) {}
int32_t NoSize(BitStream*) { return 0; }

int MlapDecode() {
  std::string input;
  if (!ReadAll(stdin, &input)) return Fail("cannot read the input");
  if (input.size() > static_cast<size_t>(INT32_MAX)) return Fail("the input is too large");
  const BitStreamRoutines output = {
      .getByte = NoByte, .putByte = NoPut, .readBlock = NoRead, .writeBlock = OutputBlock,
      .seek = NoSeek,    .size = NoSize,   .close = nullptr,
  };
  BitStream* reader = NewBitStream(input.data(), static_cast<int32_t>(input.size()), kMemoryBitStream, 0, 0);
  BitStream* writer = NewBitStream(nullptr, 0, output, 0, 1);
  bool ok = reader && writer && DecodePackedAudio(reader, writer);
  DisposeBitStream(reader);
  DisposeBitStream(writer);
  if (std::fflush(stdout) != 0) return Fail("cannot write the output");
  return ok ? 0 : Fail("not packed audio, or damaged packed audio");
}

}  // namespace

int CodecCommand(int argc, char** argv) {
  const char* usage = "usage: korvalin-engine codec lzw|lzh enc|dec | codec mlap dec\n";
  if (argc != 2) {
    std::fputs(usage, stderr);
    return 2;
  }
  std::string kind = argv[0], way = argv[1];
  if (way != "enc" && way != "dec") {
    std::fputs(usage, stderr);
    return 2;
  }
  bool encode = way == "enc";
  if (kind == "lzw") return encode ? LzwEncode() : LzwDecode();
  if (kind == "lzh") return LzhCode(encode);
  if (kind == "mlap" && !encode) return MlapDecode();
  std::fputs(usage, stderr);
  return 2;
}

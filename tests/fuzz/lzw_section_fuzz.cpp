// An LZW-coded section of a native file, read to its end through the
// engine stream.
#include <cstdio>

#include "engine/files/lzw.h"
#include "toolbox/core/engine_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!file) return 0;
  InstallLZWStreamHooks();
  EngineStream& s = gEngineStream;
  s.file = file;
  s.writing = 0;
  s.memoryMode = 0;
  s.compression = 0;
  SelectStreamCallbacks();
  SetStreamCompression(1);
  // A section decodes to at most 3841 bytes per code.
  for (size_t n = 0; n < size * 4096 && gEngineStream.ReadCar() >= 0; ++n) {
  }
  SetStreamCompression(0);
  s.file = nullptr;
  std::fclose(file);
  return 0;
}

// A whole native score file read from memory into a document. The first
// byte is not part of the file (the stream input skips it); the file names
// its own version.
#include "engine/files/native_file.h"
#include "engine/model/score_model.h"
#include "tests/fuzz/engine_stream_input.h"

namespace {

constexpr uint16_t kVersions[] = {0x9700};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > INT32_MAX) return 0;
  fuzz::BeginEngineInput(data, size, kVersions);
  MusicDocument document{};
  ReadNativeFile(&document);
  FreeMusicDocument(&document);
  fuzz::EndEngineInput();
  return 0;
}

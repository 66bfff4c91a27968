// A packed block (the pictures of the recognised score's MusicXML, the
// web export's chunks) unpacked with the LZH coder.
#include <cstring>

#include "engine/files/packed_blocks.h"
#include "platform/platform.h"

namespace {

const PlatformAlertOps kSilent = {[](const char*, const char*) {}, [] {}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INT32_MAX) return 0;
  SetPlatformAlert(&kSilent);
  Handle block = NewHandle(static_cast<Size>(size));
  if (!block) return 0;
  if (size > 0) std::memcpy(*block, data, size);
  Handle unpacked = UnpackBlock(block);
  if (unpacked) DisposeHandle(unpacked);
  DisposeHandle(block);
  return 0;
}

// A packed fragment spectrum: two bytes each give the frame count and the
// values per frame, the rest is the packed blocks, unpacked and packed
// again.
#include <cstring>

#include "audio/voice/voice_fragments.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  VoiceFragment f{};
  // Small enough that every input is fast.
  f.frameCount = static_cast<uint16_t>((data[0] << 8 | data[1]) % 512);
  f.valuesPerFrame = static_cast<uint16_t>((data[2] << 8 | data[3]) % 512);
  if (!AllocFragmentSpectrum(&f)) return 0;
  if (UnpackSpectrum(data + 4, size - 4, &f)) {
    Handle packed = PackSpectrum(&f);
    if (packed) DisposeHandle(packed);
  }
  FreeFragmentSpectrum(&f);
  return 0;
}

// WAV recordings of the modelled instruments' attack samples: the input is
// the file, read for the rate its first byte picks.
#include "audio/instruments/virtual/wav_files.h"

namespace {

constexpr int32_t kRates[] = {44100, 22050, 48000, 8000};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if (Handle h = ReadWavBytes(data + 1, size - 1, kRates[data[0] % 4], "fuzz.wav")) DisposeHandle(h);
  return 0;
}

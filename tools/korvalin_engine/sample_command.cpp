// sample: a mono PCM WAV through CvtBuffDugit, coded with a kind and decoded
// again, back to a WAV; what the synthesizer's loader does to a bank's
// samples, on a recording.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/instruments/sound_samples.h"
#include "toolbox/core/log.h"
#include "toolbox/core/sound.h"
#include "tools/korvalin_engine/command_files.h"
#include "tools/korvalin_engine/commands.h"

namespace {

Handle SampleFromWave(const MonoWave& wave) {
  const size_t bytesPerFrame = wave.bits / 8;
  const size_t frames = wave.data.size() / bytesPerFrame;
  Handle sample = NewHandleClear(static_cast<Size>(kSampleHeaderSize + wave.data.size() + kSampleSpareBytes));
  if (!sample) return nullptr;
  SampleHeader header{};
  header.bits = wave.bits;
  header.rate = SampleRateFromHz(wave.rate);
  header.frameCount = static_cast<uint32_t>(frames);
  WriteSampleHeader(sample, header);
  uint8_t* data = reinterpret_cast<uint8_t*>(*sample) + kSampleHeaderSize;
  if (wave.bits == 8) {
    std::memcpy(data, wave.data.data(), wave.data.size());
  } else {
    for (size_t i = 0; i < frames; ++i) {
      const auto v = static_cast<int16_t>(wave.data[2 * i] | wave.data[2 * i + 1] << 8);
      std::memcpy(data + 2 * i, &v, 2);
    }
  }
  return sample;
}

}  // namespace

int SampleCommand(int argc, char** argv) {
  if (argc < 2) return Usage("sample");
  const char* input = argv[0];
  const char* output = argv[1];
  long rate = -1;
  long bits = -1;
  long kind = 0;
  for (int i = 2; i < argc; ++i) {
    const bool last = i + 1 >= argc;
    if (std::strcmp(argv[i], "--rate") == 0 && !last && ParseNumber(argv[i + 1], 1, 0x0FFFFFFF, &rate)) {
      ++i;
    } else if (std::strcmp(argv[i], "--bits") == 0 && !last && ParseNumber(argv[i + 1], 8, 16, &bits) &&
               (bits == 8 || bits == 16)) {
      ++i;
    } else if (std::strcmp(argv[i], "--kind") == 0 && !last && ParseNumber(argv[i + 1], 0, 0xFFFF, &kind)) {
      ++i;
    } else {
      return Usage("sample");
    }
  }
  // The conversion's messages go to the console, not to an alert.
  SendMessagesToConsole();

  MonoWave wave;
  if (!ReadMonoWave(input, &wave)) return 1;
  if (wave.bits != 8 && wave.bits != 16) {
    std::fprintf(stderr, "korvalin-engine: '%s' is not mono 8-bit or 16-bit PCM\n", input);
    return 1;
  }
  Handle sample = SampleFromWave(wave);
  if (!sample) return 1;
  const uint32_t rateWord = SampleRateFromHz(rate > 0 ? static_cast<uint32_t>(rate) : wave.rate);
  const auto depth = static_cast<int16_t>(bits > 0 ? bits : wave.bits);
  Handle coded = CvtBuffDugit(sample, depth, rateWord, static_cast<uint16_t>(kind));
  DisposeHandleGuarded(sample);
  if (!coded) return 1;
  Handle decoded = CvtBuffDugit(coded, depth, rateWord, 0);
  DisposeHandleGuarded(coded);
  if (!decoded) return 1;
  const bool written = WriteWave(output, decoded);
  DisposeHandleGuarded(decoded);
  return written ? 0 : 1;
}

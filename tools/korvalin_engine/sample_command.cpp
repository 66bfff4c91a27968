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
#include "toolbox/core/byte_reader.h"
#include "toolbox/core/log.h"
#include "toolbox/core/sound.h"
#include "tools/korvalin_engine/command_files.h"
#include "tools/korvalin_engine/commands.h"

namespace {

// Larger inputs are not recordings a bank would hold.
constexpr long kMaxWaveBytes = 1L << 30;

constexpr uint16_t kWaveFormatPcm = 1;
constexpr uint16_t kWaveFormatExtensible = 0xFFFE;

struct MonoWave {
  uint32_t rate = 0;
  uint16_t bits = 0;
  std::vector<uint8_t> data;  // little-endian frames
};

// The format and data chunks of a mono 8-bit or 16-bit PCM WAV.
bool ReadMonoWave(const char* path, MonoWave* wave) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, kMaxWaveBytes, &bytes)) return false;
  ByteReader in(bytes.data(), bytes.size());
  const uint8_t* riff = in.Take(4);
  in.U32LE();
  const uint8_t* kind = in.Take(4);
  if (!in.ok() || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(kind, "WAVE", 4) != 0) {
    std::fprintf(stderr, "korvalin-engine: '%s' is not a WAV file\n", path);
    return false;
  }
  bool haveFormat = false;
  uint16_t channels = 0;
  while (in.ok() && in.remaining() >= 8) {
    const uint8_t* id = in.Take(4);
    const uint32_t length = in.U32LE();
    ByteReader chunk = in.Part(in.position(), length);
    if (!in.ok()) {
      std::fprintf(stderr, "korvalin-engine: '%s' is truncated\n", path);
      return false;
    }
    if (std::memcmp(id, "fmt ", 4) == 0) {
      uint16_t format = chunk.U16LE();
      channels = chunk.U16LE();
      wave->rate = chunk.U32LE();
      chunk.Skip(6);
      wave->bits = chunk.U16LE();
      if (format == kWaveFormatExtensible) {
        chunk.Skip(8);
        format = chunk.U16LE();  // the sub-format's first word
      }
      if (!chunk.ok() || format != kWaveFormatPcm) {
        std::fprintf(stderr, "korvalin-engine: '%s' is not PCM\n", path);
        return false;
      }
      haveFormat = true;
    } else if (std::memcmp(id, "data", 4) == 0) {
      if (!haveFormat) break;
      wave->data.assign(chunk.data(), chunk.data() + chunk.size());
      if (channels != 1 || (wave->bits != 8 && wave->bits != 16) || wave->rate == 0) {
        std::fprintf(stderr, "korvalin-engine: '%s' is not mono 8-bit or 16-bit PCM\n", path);
        return false;
      }
      if (wave->bits == 16) wave->data.resize(wave->data.size() & ~size_t{1});
      return true;
    }
    in.Skip(length + (length & 1));  // chunks are padded to even lengths
  }
  std::fprintf(stderr, "korvalin-engine: '%s' has no sound data\n", path);
  return false;
}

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

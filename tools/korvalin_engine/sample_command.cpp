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
#include "toolbox/core/shell_hooks.h"
#include "toolbox/core/sound.h"
#include "tools/korvalin_engine/commands.h"

namespace {

constexpr uint16_t kWaveFormatPcm = 1;
constexpr uint16_t kWaveFormatExtensible = 0xFFFE;
// Larger inputs are not recordings a bank would hold.
constexpr long kMaxWaveBytes = 1L << 30;

struct MonoWave {
  uint32_t rate = 0;
  uint16_t bits = 0;
  std::vector<uint8_t> data;  // little-endian frames
};

int Usage() {
  std::fprintf(stderr, "usage: korvalin-engine %s\n", kEngineCommands[0].usage);
  return 2;
}

bool ReadWholeFile(const char* path, std::vector<uint8_t>* bytes) {
  FILE* f = std::fopen(path, "rb");
  if (!f) {
    std::fprintf(stderr, "korvalin-engine: can't open '%s': %s\n", path, std::strerror(errno));
    return false;
  }
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(f) : -1;
  ok = ok && size >= 0 && size <= kMaxWaveBytes && std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    bytes->resize(static_cast<size_t>(size));
    ok = std::fread(bytes->data(), 1, bytes->size(), f) == bytes->size();
  }
  std::fclose(f);
  if (!ok) std::fprintf(stderr, "korvalin-engine: can't read '%s'\n", path);
  return ok;
}

// The format and data chunks of a mono 8-bit or 16-bit PCM WAV.
bool ReadMonoWave(const char* path, MonoWave* wave) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, &bytes)) return false;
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

// Written beside the destination first, then renamed over it.
bool WriteWave(const char* path, Handle sample) {
  SampleHeader header;
  ReadSampleHeader(sample, &header);
  uint32_t dataBytes = 0;
  Handle wavHeader =
      NewWaveHandle(SampleRateHz(header.rate), header.bits, 1, 0, header.frameCount, &dataBytes);
  if (!wavHeader) return false;
  std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(*wavHeader),
                             reinterpret_cast<uint8_t*>(*wavHeader) + GetHandleSize(wavHeader));
  DisposeHandleGuarded(wavHeader);
  const uint8_t* data = reinterpret_cast<uint8_t*>(*sample) + kSampleHeaderSize;
  if (header.bits == 8) {
    bytes.insert(bytes.end(), data, data + dataBytes);
  } else {
    for (uint32_t i = 0; i < dataBytes / 2; ++i) {
      int16_t v;
      std::memcpy(&v, data + 2 * i, 2);
      bytes.push_back(static_cast<uint8_t>(v));
      bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    }
  }
  std::string temporary = std::string(path) + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) {
    std::fprintf(stderr, "korvalin-engine: can't write '%s': %s\n", path, std::strerror(errno));
    return false;
  }
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  const bool ok = close(fd) == 0 && written == bytes.size() && std::rename(temporary.c_str(), path) == 0;
  if (!ok) {
    std::fprintf(stderr, "korvalin-engine: can't write '%s'\n", path);
    unlink(temporary.c_str());
  }
  return ok;
}

bool ParseNumber(const char* text, long low, long high, long* value) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 0);
  if (errno != 0 || end == text || *end != 0 || v < low || v > high) return false;
  *value = v;
  return true;
}

void PrintMessage(const char* text) { std::fprintf(stderr, "%s\n", text); }

}  // namespace

int SampleCommand(int argc, char** argv) {
  if (argc < 2) return Usage();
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
      return Usage();
    }
  }
  // The conversion's messages go to the console, not to an alert.
  gShellHooks.ReportAlert = PrintMessage;
  gShellHooks.EngineReportError = PrintMessage;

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

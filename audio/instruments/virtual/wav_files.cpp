#include "audio/instruments/virtual/wav_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "toolbox/core/byte_reader.h"
#include "toolbox/core/files.h"
#include "toolbox/core/log.h"

namespace {

// Larger files are refused before they are read.
constexpr int64_t kLargestWavFile = int64_t{256} << 20;

constexpr int16_t kIntegerPcm = 1;
constexpr int16_t kFloatPcm = 3;

struct WavFormat {
  int16_t tag;
  int16_t channels;
  int32_t rate;
  int16_t bits;
};

bool IdIs(const uint8_t* id, const char* name) { return id && std::memcmp(id, name, 4) == 0; }

// Moves past a chunk's body and its RIFF pad byte; false when the body
// runs past the end of the file.
bool SkipChunkBody(ByteReader* in, uint32_t size) {
  if (!in->Skip(size)) return false;
  if ((size & 1) && in->remaining() > 0) in->Skip(1);
  return true;
}

bool Refuse(const char* name, const char* why) {
  LogPrintf(1, "ReadWavFile: '%s' %s", name, why);
  return false;
}

// The "fmt " chunk from `start` on.
bool FindFormat(ByteReader in, size_t start, WavFormat* format, const char* name) {
  in.Seek(start);
  while (in.remaining() >= 8) {
    const uint8_t* id = in.Take(4);
    const uint32_t size = in.U32LE();
    if (!IdIs(id, "fmt ")) {
      if (!SkipChunkBody(&in, size)) return Refuse(name, "has a chunk running past its end");
      continue;
    }
    if (size < 16 || size > in.remaining()) return Refuse(name, "has a damaged format chunk");
    format->tag = in.I16LE();
    format->channels = in.I16LE();
    format->rate = in.I32LE();
    in.Skip(6);  // byte rate and block align
    format->bits = in.I16LE();
    return true;
  }
  return Refuse(name, "has no format chunk");
}

int32_t SampleAt(const uint8_t* p, const WavFormat& f) {
  switch (f.bits) {
    case 8:
      return (p[0] - 128) * 256;
    case 16:
      return static_cast<int16_t>(p[0] | p[1] << 8);
    default: {
      const uint32_t v = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
      if (f.tag == kIntegerPcm) return static_cast<int32_t>(v) >> 16;
      float x;
      std::memcpy(&x, &v, sizeof x);
      const float scaled = x * 32767.0f;
      // NaN and values past full scale from a damaged file stay in range.
      return scaled >= -32768.0f && scaled <= 32767.0f ? static_cast<int32_t>(scaled) : (scaled > 0 ? 32767 : scaled < 0 ? -32768 : 0);
    }
  }
}

// The frames of one data chunk mixed to mono.
bool ConvertData(const uint8_t* data, uint32_t size, const WavFormat& f, std::vector<int16_t>* out, const char* name) {
  const int64_t frames = (int64_t{size} * 8 / f.bits) / f.channels;
  if (frames > kWavFrameBudget) return Refuse(name, "holds more frames than a sample may have");
  const int bytes = f.bits / 8;
  out->assign(static_cast<size_t>(frames), 0);
  for (int64_t i = 0; i < frames; ++i) {
    int64_t sum = 0;
    for (int c = 0; c < f.channels; ++c) sum += SampleAt(data + (i * f.channels + c) * bytes, f);
    (*out)[static_cast<size_t>(i)] = static_cast<int16_t>(sum / f.channels);
  }
  return true;
}

// Linear interpolation to `rate`, the last sample held at the end.
bool Resample(std::vector<int16_t>* samples, int32_t from, int32_t rate, const char* name) {
  const int64_t frames = static_cast<int64_t>(samples->size());
  const int64_t count = static_cast<int64_t>(static_cast<double>(frames) * rate / from);
  if (count > kWavFrameBudget) return Refuse(name, "holds more frames than a sample may have");
  std::vector<int16_t> out(static_cast<size_t>(std::max<int64_t>(count, 0)));
  const std::vector<int16_t>& s = *samples;
  for (int64_t i = 0; i < count; ++i) {
    const double x = static_cast<double>(from) * static_cast<double>(i) / rate;
    const int64_t j = static_cast<int64_t>(x);
    const double f = x - static_cast<double>(j);
    out[static_cast<size_t>(i)] = j < frames - 1 ? static_cast<int16_t>((1 - f) * s[static_cast<size_t>(j)] + f * s[static_cast<size_t>(j + 1)])
                                                 : s[static_cast<size_t>(frames - 1)];
  }
  samples->swap(out);
  return true;
}

}  // namespace

Handle ReadWavBytes(const uint8_t* bytes, size_t size, int32_t rate, const char* name) {
  if (rate <= 0) rate = kDefaultWavRate;
  ByteReader in(bytes, size);
  const uint8_t* riff = in.Take(4);
  in.Skip(4);  // the RIFF size, which writers often get wrong
  const uint8_t* wave = in.Take(4);
  if (!in.ok() || !IdIs(riff, "RIFF") || !IdIs(wave, "WAVE")) {
    Refuse(name, "is not a WAV file");
    return nullptr;
  }
  const size_t start = in.position();
  WavFormat format{};
  if (!FindFormat(in, start, &format, name)) return nullptr;
  if (format.tag != kIntegerPcm && format.tag != kFloatPcm) {
    Refuse(name, "is neither integer nor float PCM");
    return nullptr;
  }
  if (format.channels <= 0) {
    Refuse(name, "has no channels");
    return nullptr;
  }
  if (format.bits != 8 && format.bits != 16 && format.bits != 32) {
    Refuse(name, "has samples of neither 8, 16 nor 32 bits");
    return nullptr;
  }
  if (format.rate <= 0) {
    Refuse(name, "has no sample rate");
    return nullptr;
  }

  // The last data chunk is the recording.
  const uint8_t* data = nullptr;
  uint32_t dataSize = 0;
  in.Seek(start);
  while (in.remaining() >= 8) {
    const uint8_t* id = in.Take(4);
    const uint32_t chunkSize = in.U32LE();
    const uint8_t* body = in.position() + chunkSize <= in.size() ? in.data() + in.position() : nullptr;
    if (!SkipChunkBody(&in, chunkSize)) {
      Refuse(name, "has a chunk running past its end");
      return nullptr;
    }
    if (IdIs(id, "data")) {
      data = body;
      dataSize = chunkSize;
    }
  }
  if (!data) {
    Refuse(name, "has no sample data");
    return nullptr;
  }
  std::vector<int16_t> samples;
  if (!ConvertData(data, dataSize, format, &samples, name)) return nullptr;
  if (format.rate != rate && !samples.empty() && !Resample(&samples, format.rate, rate, name)) return nullptr;

  Handle h = NewHandle(static_cast<Size>(samples.size() * sizeof(int16_t)));
  if (!h) return nullptr;
  if (!samples.empty()) std::memcpy(*h, samples.data(), samples.size() * sizeof(int16_t));
  return h;
}

Handle ReadWavFile(const char* path, int32_t rate) {
  if (!path) return nullptr;
  FILE* file = OpenFileUtf8(path, "rb");
  if (!file) return nullptr;
  long length = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
  if (length < 0 || length > kLargestWavFile || std::fseek(file, 0, SEEK_SET) != 0) {
    std::fclose(file);
    LogPrintf(1, "ReadWavFile: '%s' is too large to be a sample", path);
    return nullptr;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  const bool read = bytes.empty() || std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
  std::fclose(file);
  if (!read) {
    LogPrintf(1, "ReadWavFile: read error on '%s'", path);
    return nullptr;
  }
  return ReadWavBytes(bytes.data(), bytes.size(), rate, path);
}

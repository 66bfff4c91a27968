// A stream's native samples and the working form, and the resampling of a
// block by the ratio of the rates' 5-ms steps.
#include <cmath>
#include <cstdint>

#include "audio/playback/streams/audio_streams.h"
#include "toolbox/core/memory.h"

namespace {

// Frames per 5-ms step = rate x 220 / 44100.
constexpr double kStepFramesPerHz = 0.004988662131519274;

// A mix of two working samples can round to 2^31 in single precision.
int32_t TruncateToSample(double v) {
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace

int32_t UnpackSample(const uint8_t* sample, int16_t bits) {
  switch (bits) {
    case 8:
      return (static_cast<int32_t>(sample[0]) - 128) * (1 << 24);
    case 16:
      return static_cast<int16_t>(sample[0] | sample[1] << 8) * 65536;
    case 24:
      return static_cast<int32_t>(static_cast<uint32_t>(sample[2]) << 24 | static_cast<uint32_t>(sample[1]) << 16 |
                                  static_cast<uint32_t>(sample[0]) << 8);
    case 32:
      return static_cast<int32_t>(static_cast<uint32_t>(sample[0]) | static_cast<uint32_t>(sample[1]) << 8 |
                                  static_cast<uint32_t>(sample[2]) << 16 | static_cast<uint32_t>(sample[3]) << 24);
    default:
      return 0;
  }
}

void PackSample(int32_t value, int16_t bits, uint8_t* out) {
  switch (bits) {
    case 8:
      out[0] = static_cast<uint8_t>((value >> 24) + 128);
      break;
    case 16:
      out[0] = static_cast<uint8_t>(value >> 16);
      out[1] = static_cast<uint8_t>(value >> 24);
      break;
    case 24:
      out[0] = static_cast<uint8_t>(value >> 8);
      out[1] = static_cast<uint8_t>(value >> 16);
      out[2] = static_cast<uint8_t>(value >> 24);
      break;
    case 32:
      out[0] = static_cast<uint8_t>(value);
      out[1] = static_cast<uint8_t>(value >> 8);
      out[2] = static_cast<uint8_t>(value >> 16);
      out[3] = static_cast<uint8_t>(value >> 24);
      break;
    default:
      break;
  }
}

int32_t StreamStepFrames(int32_t rate) {
  if (rate <= 0) return 0;
  return static_cast<int32_t>(rate * kStepFramesPerHz + 0.5);
}

char* ResampleBlock(const uint8_t* samples, int32_t count, int32_t sourceRate, int16_t sourceBits,
                    int32_t targetRate, int16_t targetBits, int32_t* outCount) {
  *outCount = 0;
  const int32_t s = StreamStepFrames(sourceRate);
  const int32_t t = StreamStepFrames(targetRate);
  if (s <= 0 || t <= 0 || count < 0 || !samples) return nullptr;
  // The ratio of the steps, not of the rates: 48000 Hz gives 220 frames
  // for every 239.
  const float frames = static_cast<float>(count) * static_cast<float>(t) / static_cast<float>(s);
  const int64_t sourceBytes = sourceBits / 8;
  const int64_t targetBytes = targetBits / 8;
  if (sourceBytes <= 0 || targetBytes <= 0 || frames * static_cast<float>(targetBytes) >= 2147483520.0f)
    return nullptr;
  const auto n = static_cast<int32_t>(frames);
  *outCount = n;
  // A chunk too short to give a frame still gives a block.
  Ptr block = NewPtr(static_cast<Size>(n > 0 ? n * targetBytes : 1));
  if (!block) return nullptr;
  auto* out = reinterpret_cast<uint8_t*>(block);
  const float inverse = 1.0f / static_cast<float>(t);
  for (int32_t i = 0; i < n; ++i) {
    // Equal steps copy every frame: in single precision i x S x (1 / S)
    // can fall just short of i, and a change of depth alone would then
    // mix neighbours and change the samples.
    const float x = s == t ? static_cast<float>(i) : static_cast<float>(i) * static_cast<float>(s) * inverse;
    int32_t j = static_cast<int32_t>(std::floor(x));
    if (j > count - 1) j = count - 1;
    const float f = x - static_cast<float>(j);
    int32_t value = UnpackSample(samples + j * sourceBytes, sourceBits);
    if (f != 0.0f && j < count - 1) {
      const auto a = static_cast<double>(static_cast<float>(value));
      const auto b = static_cast<double>(static_cast<float>(UnpackSample(samples + (j + 1) * sourceBytes, sourceBits)));
      const double fd = f;
      value = TruncateToSample(a * (1.0 - fd) + b * fd);
    }
    PackSample(value, targetBits, out + i * targetBytes);
  }
  return block;
}

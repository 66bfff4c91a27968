// Samples built from frame lists, read back as frames, and the messages
// that conversions report, recorded instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio/instruments/sound_samples.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/log.h"

namespace sampletest {

// Makes sample handles from frame lists and reads them back, and records alerts for comparison.
// NewSample16 and NewSample8 write a plain header, the frames and zeroed spare bytes; a Sample
// then owns the handle and disposes it. The recorded texts are one static list, which each new
// Messages empties, so a test should hold one at a time.
struct Messages {
  TestInterface saved;
  // Static, so that the alert lambda can reach the list without capturing anything.
  static std::vector<std::string>& Texts() {
    static std::vector<std::string> texts;
    return texts;
  }
  Messages() {
    Texts().clear();
    saved.ops.ShowAlert = [](const char* text) { Texts().emplace_back(text); };
  }
};

// Owns a sample handle.
struct Sample {
  Handle h = nullptr;
  Sample() = default;
  explicit Sample(Handle handle) : h(handle) {}
  // A copy would dispose the same handle a second time.
  Sample(const Sample&) = delete;
  Sample& operator=(const Sample&) = delete;
  ~Sample() {
    if (h) DisposeHandleGuarded(h);
  }
  SampleHeader header() const {
    SampleHeader header{};
    EXPECT_TRUE(ReadSampleHeader(h, &header));
    return header;
  }
  // Points into the handle's block, so it must not be kept once the handle is resized or disposed.
  uint8_t* data() const { return reinterpret_cast<uint8_t*>(*h) + kSampleHeaderSize; }
  Size size() const { return GetHandleSize(h); }
  std::vector<int16_t> Frames16() const {
    std::vector<int16_t> frames(header().frameCount);
    // Trusts the header's count and copies in host order, so it suits plain 16-bit samples only.
    std::memcpy(frames.data(), data(), frames.size() * 2);
    return frames;
  }
  std::vector<uint8_t> Frames8() const { return std::vector<uint8_t>(data(), data() + header().frameCount); }
};

inline SampleHeader PlainHeader(uint16_t bits, uint32_t hz, uint32_t frames, uint32_t loopStart = 0,
                                uint32_t loopEnd = 0) {
  SampleHeader header{};
  header.bits = bits;
  header.rate = SampleRateFromHz(hz);
  header.rootKey = 60;
  header.highestKey = 72;
  header.loopStart = loopStart;
  header.loopEnd = loopEnd;
  header.frameCount = frames;
  return header;
}

inline Handle NewSample16(const std::vector<int16_t>& frames, uint32_t hz = 22050, uint32_t loopStart = 0,
                          uint32_t loopEnd = 0) {
  // Cleared memory leaves zeros after the last frame, which resampling reads as silence.
  Handle h = NewHandleClear(static_cast<Size>(kSampleHeaderSize + 2 * frames.size() + kSampleSpareBytes));
  WriteSampleHeader(h, PlainHeader(16, hz, static_cast<uint32_t>(frames.size()), loopStart, loopEnd));
  if (!frames.empty()) std::memcpy(*h + kSampleHeaderSize, frames.data(), frames.size() * 2);
  return h;
}

inline Handle NewSample8(const std::vector<uint8_t>& frames, uint32_t hz = 22050) {
  Handle h = NewHandleClear(static_cast<Size>(kSampleHeaderSize + frames.size() + kSampleSpareBytes));
  WriteSampleHeader(h, PlainHeader(8, hz, static_cast<uint32_t>(frames.size())));
  if (!frames.empty()) std::memcpy(*h + kSampleHeaderSize, frames.data(), frames.size());
  return h;
}

// Reproducible noise and a smooth tone.
inline std::vector<int16_t> Noise(size_t n, uint32_t seed) {
  std::vector<int16_t> frames(n);
  for (auto& f : frames) {
    seed = seed * 1103515245u + 12345u;
    // The high half is used because the low bits of such a generator repeat quickly.
    f = static_cast<int16_t>(seed >> 16);
  }
  return frames;
}

inline std::vector<int16_t> Tone(size_t n, double amplitude = 12000, double period = 50) {
  std::vector<int16_t> frames(n);
  for (size_t i = 0; i < n; ++i)
    frames[i] = static_cast<int16_t>(amplitude * std::sin(6.283185307179586 * i / period));
  return frames;
}

}  // namespace sampletest

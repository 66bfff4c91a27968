// The header of a sampled sound's handle: the instruments' samples and the
// samples a score file embeds share it. The handle holds the 22-byte header
// in the machine's order, the frames of one channel and 2 spare bytes.
#pragma once

#include <cstdint>

#include "toolbox/core/memory.h"

constexpr int kSampleHeaderSize = 22;
constexpr int kSampleSpareBytes = 2;

// Compression kind bits.
constexpr uint16_t kSampleOneWordInTwo = 0x0001;
constexpr uint16_t kSampleDeltaCodes = 0x0002;
constexpr uint16_t kSampleMpeg = 0x0004;
constexpr uint16_t kSampleRunLength = 0x0008;
constexpr uint16_t kSampleOggVorbis = 0x0010;
constexpr uint16_t kSamplePackedAudio = 0x0020;
constexpr uint16_t kSampleBigEndian = 0x4000;

struct SampleHeader {
  uint16_t kind;
  uint16_t bits;  // 8 (unsigned) or 16 (signed)
  uint32_t rate;  // 16.16 Hz, or 0xF0000000 | Hz above 65535 Hz
  int8_t rootKey;
  int8_t highestKey;
  uint32_t loopStart;  // frames
  uint32_t loopEnd;    // frames in the low 24 bits, loop-length fraction in 1/256 above
  uint32_t frameCount;
};

// False when the handle is shorter than a header.
bool ReadSampleHeader(Handle sample, SampleHeader* header);
void WriteSampleHeader(Handle sample, const SampleHeader& header);

// Sampled sounds: a handle holding a 22-byte header, the frames of one
// channel and 2 spare bytes, with the compression kinds, rates and bit
// depths that CvtBuffDugit converts between. Samples come from bank and
// score files: every count, length and loop point is checked against the
// handle before it is used.
#pragma once

#include <cstddef>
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
// True when the sample is one a synthesizer voice may read: plain 16-bit
// frames (at least two), its loop inside them, the spare frame present.
bool IsPlayableSample(Handle sample, SampleHeader* header);
void WriteSampleHeader(Handle sample, const SampleHeader& header);
// The header as bank and sample files store it, big-endian; a stored kind
// of 0 reads as 0x4000 (16-bit data stored big-endian).
bool ReadStoredSampleHeader(Handle sample, SampleHeader* header);
void WriteStoredSampleHeader(Handle sample, const SampleHeader& header);
// A stored sample (header and data) as a sample with its header in native
// order and the spare bytes; null when shorter than a header or without
// memory.
Handle SampleFromStoredBytes(const uint8_t* bytes, size_t size);
uint32_t SampleRateHz(uint32_t rate);
uint32_t SampleRateFromHz(uint32_t hz);

// A new sample in the given form (the source is left alone); null with a
// message on failure.
Handle CvtBuffDugit(Handle sample, int16_t bits, uint32_t rate, uint16_t kind);
Handle DecompressSample(Handle sample);
Handle CompressSample(Handle sample, uint16_t kind);
Handle ChangeSampleBits(Handle sample, int16_t bits);
Handle ResampleSample(Handle sample, uint32_t rate);
// A zeroed handle of dataBytes + 24 bytes with the source's first 24 bytes.
Handle NewSampleLike(Handle sample, int64_t dataBytes);

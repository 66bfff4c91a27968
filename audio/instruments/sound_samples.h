// Sampled sounds: a handle holding a 22-byte header, the frames of one
// channel and 2 spare bytes, with the compression kinds, rates and bit
// depths that CvtBuffDugit converts between. Samples come from bank and
// score files: every count, length and loop point is checked against the
// handle before it is used.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/model/sample_header.h"
#include "toolbox/core/memory.h"

// True when the sample is one a synthesizer voice may read: plain 16-bit
// frames (at least two), its loop inside them, the spare frame present.
bool IsPlayableSample(Handle sample, SampleHeader* header);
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

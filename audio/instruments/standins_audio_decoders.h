// The playback's decoders of MPEG audio and Ogg Vorbis, not built yet: each
// refuses its data, so a sample coded with them does not convert.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolbox/core/memory.h"

// Each gives a new handle of 16-bit native frames (the left channel of a
// stereo stream), or null.
Handle DecodeMpegSampleData(const uint8_t* data, size_t size, uint32_t maxFrames);
Handle DecodeOggVorbisMemory(const uint8_t* data, size_t size, bool* stereo);

// WAV recordings read for the modelled instruments' percussive and
// plectrum samples: integer or float PCM of 8, 16 or 32 bits and any
// number of channels, mixed to 16-bit mono at the output rate.
#pragma once

#include <cstdint>

#include "toolbox/core/memory.h"

// Frames a recording may have once converted (about six minutes at
// 44100 Hz): more would only be a damaged or hostile file.
constexpr int64_t kWavFrameBudget = int64_t{1} << 24;
constexpr int32_t kDefaultWavRate = 44100;

// A new handle of 16-bit mono samples in host order at `rate` (44100 when
// 0 or below) from the last "data" chunk of the file; null, with a line in
// the log, when the file is missing, is no WAV file, has a chunk that runs
// past its end, no channels, a sample size other than 8, 16 or 32 bits, or
// more frames than the budget.
Handle ReadWavFile(const char* path, int32_t rate);
// The same from the file's bytes; `name` is for the log.
Handle ReadWavBytes(const uint8_t* bytes, size_t size, int32_t rate, const char* name);

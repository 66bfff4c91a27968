// The system beep, and the wave-format block and WAV header that the audio
// output hands to the wave device and the audio export writes.
#pragma once

#include <cstdint>

#include "toolbox/core/memory.h"

// The beep; with beeps switched off, a pause of ticks x 1000 / 60 ms.
void SysBeep(int16_t ticks);

// The little-endian wave-format block: the 16-byte PCM form for up to
// 44100 Hz, 16 bits, 2 channels and channel mask 3, the 40-byte extensible
// form otherwise. Null when memory is short or the format cannot be
// described (no channels, no bits, a block too wide for 16 bits).
Handle NewWaveFormatHandle(uint32_t rate, uint16_t bits, uint16_t channels,
                           uint32_t channelMask);
// The header of a WAV file for that many sample frames, up to and including
// the data chunk's size; the samples follow it. The data size is clamped so
// that the RIFF size fits 32 bits, and also given through dataBytes.
Handle NewWaveHandle(uint32_t rate, uint16_t bits, uint16_t channels, uint32_t channelMask,
                     uint32_t frames, uint32_t* dataBytes);

// Settling the live output format before a score plays: the wave device
// must accept it and the processor must afford at least eight voices, or
// the format steps down (mono, low quality, lower rates).
#pragma once

#include <cstdint>

#include "audio/playback/output/digital_output.h"

constexpr int kFallbackFormatCount = 12;

uint32_t OutputRateHz(uint32_t rate);
uint32_t OutputFormatFlags(uint32_t rateHz, int bits, bool stereo);
// The device's answer for each format of the fallback list, in its order.
void ProbeOutputFormats(bool accepted[kFallbackFormatCount]);
// True when the device takes the config's rate with these bits and
// channels, or when a format of the fallback list replaced them.
bool EnsureSupportedFormat(DigitalOutputConfig* config, int bits, bool stereo);
// The voices the processor can afford at the live format.
int VoiceBudget();
// Sets the live format from the requested rate (16.16 or 0xF0000000 | Hz);
// false when no format is accepted or fewer than eight voices are
// affordable (the voice count is stored all the same).
bool ChooseSupportedOutputFormat(uint32_t rate);

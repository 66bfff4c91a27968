// The graphic equaliser's processing, which a bus (on its mono buffer) and
// the master stage (on the interleaved output) share.
#pragma once

#include <cstdint>

#include "audio/playback/mixer/mix_bus.h"

// Runs every band that SetupEqualiser set up over `frames` frames of
// `channels` interleaved channels (at most nine), then applies the master
// gain in dB.
void ApplyEqualiser(EqualiserBand bands[kEqualiserBands], int32_t* samples, int frames, int channels, float masterDb);

// Stand-in until the digital tracks and the virtual instruments exist: a
// track bus renders no signal and a virtual instrument adds nothing.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"
#include "engine/model/score_instruments.h"

// Renders the recorded track of bus busIndex; true when it wrote signal.
bool RenderDigitalTrackBus(int busIndex, int volumePercent, int signalBits);
// Moves a track bus's stream to a score position.
void RepositionDigitalTrackBus(int busIndex, int32_t position);
// Adds count values of the instrument's virtual instrument into buffer.
void RenderVirtualInstruments(ScoreInstrument* instrument, Portee staff, int32_t* buffer, int count, int factor);

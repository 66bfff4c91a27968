// The block renderer: one 5-ms step of every bus, voice, send slot and the
// master stage into the output's sample format. Called with the render lock
// held, between the allocation of the buses and their freeing.
#pragma once

#include <cstdint>

#include "audio/playback/mixer/mix_bus.h"
#include "engine/model/model_records.h"

// settings null: no master effects.
void RenderOutputBlock(const PlayerSettings* settings, uint8_t* output, int32_t byteCount);
// Halves a double-rate mono buffer of count values in place.
void DecimateBusBuffer(MixBus* bus, int count);
// count 32-bit samples of signalBits resolution to packed little-endian PCM
// of 8 (unsigned, dithered), 16, 24 or 32 bits; other widths write nothing.
void ConvertSamplesToOutput(const int32_t* values, int count, uint8_t* out, int signalBits, int sampleBits);
// Rewinds every bus's timed changes and effect-object state to replay them
// up to the new position.
void ResetBusesForSeek(int32_t position);

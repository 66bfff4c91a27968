// The table of mix buses of the playing score and the mixer's shared state:
// allocated once per play (or instrument change) under the render lock,
// read by the block renderer step by step.
#pragma once

#include <cstdint>

#include "audio/playback/mixer/mix_bus.h"
#include "audio/playback/output/digital_output.h"
#include "engine/model/model_records.h"

// The master sum of one step: gSamplesPerStep x channels interleaved values.
extern int32_t* gMasterBuffer;
extern uint8_t gMasterChannelsMinusOne;
extern int16_t gSamplesPerStep;
extern int32_t gLastRenderPosition;
// While non-zero every rendered step is silence; raised while the buses
// are rebuilt.
extern int16_t gRenderMuteCount;
// The configuration the buses were built for.
extern int32_t gMixerRateHz;
extern int32_t gMixerQuality;
extern uint32_t gMixerSpeakerMask;
extern bool gMixerEffects;
extern int16_t gMixerOutputBits;  // bits per output sample

// One bus per staff of the score plus bus 0; false (and nothing kept) when
// memory runs out.
bool AllocateMixBuses(Partition score, const DigitalOutputConfig& config);
void FreeMixBuses();
// FreeMixBuses under the render lock.
void CloseMixBuses();
bool SetupMixBus(Partition score, Portee staff, int busIndex, MixBus* bus, int samplesPerStep);
void MarkAliasBuses(Partition score);
// Applies the bus's due timed changes, then runs its effect controls.
void RunBusEffectControls(int32_t position, MixBus* bus);
// The score's staff at an index, null outside the score (or without one).
Portee ScoreStaffAt(Partition score, int index);
// The output channel that carries a speaker bit of the mask (the speakers
// below it come first); -1 when the mask lacks it.
int ChannelOfSpeaker(uint32_t mask, uint32_t speaker);
// True when a score plays and the staff's mixer overrides or the score's
// are set this step.
bool UsesMixerOverrides(Partition score, Portee staff);
// The staff's mixer-override volume in percent, else the score's, else 100.
int MixerOverrideVolume(Portee staff);
// True when another bus is an alias of this bus's staff.
bool BusHasAliases(const MixBus* bus);

// Meter peaks 0 .. 255: front left, front right, rear left, rear right.
struct PlaybackLevels {
  int16_t frontLeft, frontRight, rearLeft, rearRight;
};
// Of one staff's bus, or of the master (staff null); false when nothing
// can be measured.
bool GetPlaybackLevels(PlaybackLevels* levels, MusicDocument* document, Portee staff);
int32_t MaxEffectTailMilliseconds();

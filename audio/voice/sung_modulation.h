// The living part of a sung voice, one step (44 samples at 44100 Hz) at a
// time: the note's amplitude envelope, the glide towards its pitch, random
// jitter of pitch, formants and level, vibrato and tremolo, a periodic
// flutter and the staff's pitch curves. And the scale degree of a note in
// its key, for singing note names by degree.
//
// The voices are rendered one at a time on one thread; the counters below
// are shared by them without a lock.
#pragma once

#include <cstdint>

#include "audio/voice/sung_voice.h"
#include "engine/model/clef_key_changes.h"

// Frequency ratio of i - 400 cents; level change of i percent (entry 0 is
// the floor, -42). Built by InitSingingTables.
constexpr int kCentRatioEntries = 800;
constexpr int kLevelEntries = 201;
extern float CentRatioTable[kCentRatioEntries];
extern float LevelTable[kLevelEntries];

// Steps since the frequency handed in last changed, and that frequency.
extern int32_t ModulationStepCount;
extern float LastFrequency;
// The flutter: its depth (set from the frame's field 30 by the frame
// synthesis), its step count and the step it counts from.
extern float FlutterDepth;
extern int32_t FlutterStepCount;
extern int32_t FlutterMark;
// The jitter walks' generator state, 1 at start.
extern uint32_t JitterRandomState;

void InitSingingTables();
// The next number of the jitter walks' generator, 0..32767.
int32_t JitterRandom();

// degree 0..6, alteration -2..2 and octave of the note (pitch and the low
// three bits of its accidental byte) in the key; false when it has none.
bool ScaleDegreeOfPitch(const PorteeObjet* note, const KeySignature* key, int* degree, int* alteration, int* octave);
// The same for object n of a staff in the key of its bar; a note that has
// no degree with its accidental is tried again as natural.
bool NoteScaleDegree(Portee staff, int n, int* degree, int* alteration, int* octave);

// The glide coefficients for a note of noteSteps steps; glidePercent is the
// note's own glide time in percent of it, negative for the voice's.
void SetPitchDriftCoefficients(VoiceParams* params, int32_t noteSteps, int16_t glidePercent);
// One step of the note's envelope: fragmentKind 1..3 are consonants; the
// level for a dynamic in percent, and the attack's pitch ratio (1 when
// steady).
void StepSungEnvelope(SungVoice* voice, int fragmentKind, bool steady, float dynamic, float* level,
                      float* pitchRatio);
// One step's modulation of the frame: frequency in hertz (below 0 keeps
// the frame's pitch), level in percent, the samples already written in the
// block; vibrato and tremolo may be null. voice may be null (no curves).
void StepSungFrameModulation(SungVoice* voice, VoiceParams* params, VoiceFrame* frame, float frequency, float level,
                             int32_t sampleOffset, const VibratoValues* vibrato, const VibratoValues* tremolo);
void ApplyPitchAndFormantJitter(VoiceParams* params, VoiceFrame* frame);
void ApplySungVibrato(VoiceParams* params, VoiceFrame* frame, const VibratoValues* vibrato);
void ApplySungLevel(VoiceParams* params, VoiceFrame* frame, float level, const VibratoValues* tremolo);
void ApplyFlutter(VoiceFrame* frame);

// The names the singing renderer knows them by.
inline constexpr auto& SetF0DriftRates = SetPitchDriftCoefficients;
inline constexpr auto& NextEnvelopeLevel = StepSungEnvelope;
inline constexpr auto& NextPitchAndGain = StepSungFrameModulation;

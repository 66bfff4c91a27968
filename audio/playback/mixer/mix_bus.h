// Mix buses: one per staff of the playing score plus bus 0 for sounds
// without a staff. A bus collects the staff's voices (or its virtual
// instrument or recorded track), runs the staff's effect chain on them and
// feeds the master mix. The effect fields are read and written by the bus
// effect stages; the timed changes of the staff's effect objects write
// them through `AddBusParameterChange`.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/model/model_records.h"
#include "toolbox/core/memory.h"

// One band of the graphic equaliser.
struct EqualiserBand {
  // Boost section b0, b1 (= a1), b2, a2; cut section b0, b1 (= a1), b2,
  // then the shelf's a1 and a2 (the highest band's cut section is a shelf).
  float coefficients[9];
  float z1[9];  // per channel, up to nine
  float z2[9];
  int32_t kind;  // 0 off, 1 boost, 2 cut
  float mix;
  float gainDb;
  float gainSlope;  // dB per tick
};

constexpr int kEqualiserBands = 11;
constexpr int kPeakHistory = 24;
constexpr int kFlangerLine = 2230;

struct MixBus {
  // identity
  int16_t staffIndex;  // -1 for bus 0; an alias bus names the staff whose bus it uses
  uint8_t alias;

  // timed changes (BusParameterChange), applied as their time comes
  Handle changes;
  int32_t changeCount;
  int32_t nextChange;

  // per step
  uint8_t active;
  uint8_t hasSignal;

  // recorded (digital) track: a ring of ringSteps slots of one step of the
  // track's frames each. Only the filler moves the write slot and only the
  // renderer the read slot; the audio thread reads nothing else of the
  // track, so the two meet in these atomics.
  uint8_t isDigitalTrack;
  int16_t trackBits;   // 16
  int32_t trackRate;   // 44100
  int32_t ringSteps;   // 400
  Handle ring;
  std::atomic<int16_t> trackStartOffset;  // read slot; negative during the lead-in
  std::atomic<int16_t> trackPhase;        // write slot
  std::atomic<int32_t> trackPosition;     // track step the next filled slot gets; negative: silence
  int16_t trackPreviousVolume;            // the staff's volume at the end of the last step
  int16_t trackRangeIndex;
  int32_t* trackRanges;  // (start step, end step) pairs ended by a start of -1; null outside range play

  // buffers: k x SamplesPerStep mono values, SamplesPerStep x channels
  // multichannel values (only when the output has more than one channel)
  int32_t* mono;
  int32_t* multichannel;

  // decimator of double-rate voices
  float decimatorS1;
  float decimatorS2;

  // resonant filter
  uint8_t filterOn, filterOverride, filterSweep;
  int16_t sweepLow, sweepHigh;
  int32_t sweepStep;
  uint8_t filterAuto;
  int32_t peakHistory[kPeakHistory];
  int16_t peakIndex;
  int32_t autoLowLevel, autoHighLevel;
  int16_t autoLowCutoff, autoHighCutoff;
  int16_t filterAmount;  // percent
  int32_t cutoff, cutoffFrom, cutoffDelta, cutoffStart, cutoffDuration;
  int32_t resonance, resonanceFrom, resonanceDelta, resonanceStart, resonanceDuration;
  float filterPreviousInput, filterIntegrator, filterFeedback;
  int32_t cutoffTarget, resonanceTarget;

  // overdrive
  uint8_t driveOn, driveOverride, driveFold;
  int32_t driveThreshold;
  int16_t driveTone;  // 1/256
  float driveState;
  int16_t driveLevel;  // 1/256

  // flanger
  uint8_t flangerOn, flangerOverride;
  int32_t delayMin, delayMax, delayStep;  // 16.16 samples
  int16_t flangerMix;  // 1/256
  int32_t delay, delayTarget;  // 16.16
  int32_t delayLine[kFlangerLine];
  int16_t delayWrite;

  // tone controls and equaliser
  uint16_t toneMode;  // 0 off, 1 tone controls, 2 equaliser
  uint8_t toneOverride;
  int32_t bass, bassTarget;
  float bassState;
  int32_t bassFrom, bassDelta;
  int32_t treble, trebleTarget;
  float trebleState;
  int32_t trebleFrom, trebleDelta;
  int32_t toneRampStart, toneRampDuration;
  int32_t gain, gainTarget, gainFrom, gainDelta;
  int32_t gainStart;  // also the equaliser's last update time
  int32_t gainDuration;
  float tonePreviousInput;
  int32_t clipLevel;
  float slowAverage;
  float eqMasterDb, eqMasterSlope;
  EqualiserBand bands[kEqualiserBands];

  // stereo motion
  uint8_t motionOverride, motionOn, motionSine;
  int32_t panFrom, panTo, panCurrent, panTarget;
  int32_t phase, phaseStep;
  int32_t depthFrom, depthTo, depthCurrent, depthTarget;
  int32_t motionStart, motionDuration;
  int32_t panRampFrom, panRampDelta, depthRampFrom, depthRampDelta;

  // sends
  int32_t effectSlot;    // chosen by effect objects, -1 none
  uint8_t sendPingPong;  // the send mode's ping-pong byte
  int32_t overrideSlot;  // -1 none
  int32_t sendLevel;     // 1/256
};

// Which bus field a timed change writes. Changes name their field by this
// enumeration, never by a position in the record.
enum class BusField : int16_t {
  kFilterOn, kFilterSweep, kFilterAuto, kSweepLow, kSweepHigh, kSweepStep,
  kAutoLowLevel, kAutoHighLevel, kAutoLowCutoff, kAutoHighCutoff, kFilterAmount, kPeakHistory,
  kCutoff, kCutoffFrom, kCutoffDelta, kCutoffStart, kCutoffDuration, kCutoffTarget,
  kResonance, kResonanceFrom, kResonanceDelta, kResonanceStart, kResonanceDuration, kResonanceTarget,
  kDriveOn, kDriveFold, kDriveThreshold, kDriveTone, kDriveState, kDriveLevel,
  kFlangerOn, kDelayMin, kDelayMax, kDelayStep, kFlangerMix, kDelay, kDelayTarget, kDelayLine,
  kToneMode, kBass, kBassTarget, kBassFrom, kBassDelta, kTreble, kTrebleTarget, kTrebleFrom, kTrebleDelta,
  kToneRampStart, kToneRampDuration, kGain, kGainTarget, kGainFrom, kGainDelta, kGainStart, kGainDuration,
  kClipLevel, kEqMasterDb, kEqMasterSlope, kBandGains, kBandSlopes,
  // One band's gain or slope: the first band's field + the band's index.
  kBandGain, kBandGainLast = kBandGain + kEqualiserBands - 1,
  kBandSlope, kBandSlopeLast = kBandSlope + kEqualiserBands - 1,
  kMotionOn, kMotionSine, kPanFrom, kPanTo, kPanCurrent, kPanTarget, kPhase, kPhaseStep,
  kDepthFrom, kDepthTo, kDepthCurrent, kDepthTarget, kMotionStart, kMotionDuration,
  kPanRampFrom, kPanRampDelta, kDepthRampFrom, kDepthRampDelta,
  kEffectSlot, kSendPingPong, kSendLevel,
  kCount
};

inline BusField BandGainField(int band) {
  return static_cast<BusField>(static_cast<int16_t>(BusField::kBandGain) + band);
}
inline BusField BandSlopeField(int band) {
  return static_cast<BusField>(static_cast<int16_t>(BusField::kBandSlope) + band);
}

struct BusParameterChange {
  int32_t time;  // ticks, the score's delay setting included
  BusField field;
  int32_t value;
  // 1, 2 or 4 bytes, or a multiple of 4: that many bytes of 32-bit words
  // filled with the value (a delay line cleared, the band gains set).
  int16_t width;
};

// The bus array: gMixBusCount + 1 records (a zero-filled spare at the end).
extern MixBus* gMixBuses;
extern int16_t gMixBusCount;

// The bus that really carries bus `index` (an alias bus forwards to the bus
// of its staff); null when out of range.
MixBus* ResolveMixBus(int index);

// Appends one change to `bus`, or to every bus when bus is null (an alias
// bus's change goes to its target). False when memory runs out.
bool AddBusParameterChange(int32_t time, MixBus* bus, BusField field, int32_t value, int16_t width);

// Writes one change into its field: widths 1, 2 and 4 write that integer,
// a multiple of 4 fills width / 4 words of the field with the value. A
// float field (driveState, eqMasterDb, eqMasterSlope, the band gains and
// slopes) takes the value's 32 bits as a float's.
void ApplyBusParameterChange(MixBus* bus, const BusParameterChange& change);

/*
 * Keeps a list of timed parameter changes per mix bus and writes a change into its bus when asked.
 * AddBusParameterChange appends records to the bus's handle, going through ResolveMixBus so that
 * an alias bus's changes land on the bus that carries its sound. ApplyBusParameterChange later
 * turns a record's field name into an address and size and copies the value in, bounded by the
 * field. Records keep the order in which they were added and are not sorted here, so callers must
 * add them in time order for a front-to-back replay.
 */
#include "audio/playback/mixer/mix_bus.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

MixBus* gMixBuses = nullptr;
int16_t gMixBusCount = 0;

// Staff n is carried by bus n + 1, so an alias with staffIndex 2 resolves to gMixBuses[3].
// Forwarding goes one hop: a target that is itself an alias gives null, which rules out loops, and
// bus 0 can't be a target because the lowest one accepted is 1.
MixBus* ResolveMixBus(int index) {
  if (!gMixBuses || index < 0 || index >= gMixBusCount) return nullptr;
  MixBus* bus = &gMixBuses[index];
  if (bus->alias) {
    const int target = bus->staffIndex + 1;
    if (target < 1 || target >= gMixBusCount || gMixBuses[target].alias) return nullptr;
    bus = &gMixBuses[target];
  }
  return bus;
}

namespace {

// Grows the handle by one record for each call. The count goes up after the resize has succeeded,
// so a failure leaves the earlier changes and their count as they were.
bool AppendChange(MixBus* bus, const BusParameterChange& change) {
  // Keeps the byte size of the enlarged list within a 32-bit integer.
  if (bus->changeCount >= INT32_MAX / static_cast<int32_t>(sizeof(BusParameterChange)) - 1) return false;
  const Size needed = static_cast<Size>(bus->changeCount + 1) * sizeof(BusParameterChange);
  if (!bus->changes) {
    bus->changes = NewHandle(needed);
    if (!bus->changes) return false;
  } else {
    // SetHandleSize returns no result, so the size is read back to detect a failed resize. The
    // block may have moved, which is why the handle is dereferenced again for the write below.
    SetHandleSize(bus->changes, needed);
    if (GetHandleSize(bus->changes) != needed) return false;
  }
  reinterpret_cast<BusParameterChange*>(*bus->changes)[bus->changeCount++] = change;
  return true;
}

// An alias finds its index by pointer distance, so it must be an element of gMixBuses and not a
// copy.
MixBus* TargetOf(MixBus* bus) {
  if (!bus->alias) return bus;
  return ResolveMixBus(static_cast<int>(bus - gMixBuses));
}

// The address and size of one field; null for a field the bus lacks.
void* FieldAddress(MixBus* bus, BusField field, size_t* size) {
  switch (field) {
// Taking the size from the member itself keeps it right when a member's type changes. For the
// arrays peakHistory and delayLine it is the size of the whole array, which lets one change fill
// them.
#define KORVALIN_BUS_FIELD(name, member) \
  case BusField::name:                   \
    *size = sizeof(bus->member);         \
    return &bus->member;
    KORVALIN_BUS_FIELD(kFilterOn, filterOn)
    KORVALIN_BUS_FIELD(kFilterSweep, filterSweep)
    KORVALIN_BUS_FIELD(kFilterAuto, filterAuto)
    KORVALIN_BUS_FIELD(kSweepLow, sweepLow)
    KORVALIN_BUS_FIELD(kSweepHigh, sweepHigh)
    KORVALIN_BUS_FIELD(kSweepStep, sweepStep)
    KORVALIN_BUS_FIELD(kAutoLowLevel, autoLowLevel)
    KORVALIN_BUS_FIELD(kAutoHighLevel, autoHighLevel)
    KORVALIN_BUS_FIELD(kAutoLowCutoff, autoLowCutoff)
    KORVALIN_BUS_FIELD(kAutoHighCutoff, autoHighCutoff)
    KORVALIN_BUS_FIELD(kFilterAmount, filterAmount)
    KORVALIN_BUS_FIELD(kPeakHistory, peakHistory)
    KORVALIN_BUS_FIELD(kCutoff, cutoff)
    KORVALIN_BUS_FIELD(kCutoffFrom, cutoffFrom)
    KORVALIN_BUS_FIELD(kCutoffDelta, cutoffDelta)
    KORVALIN_BUS_FIELD(kCutoffStart, cutoffStart)
    KORVALIN_BUS_FIELD(kCutoffDuration, cutoffDuration)
    KORVALIN_BUS_FIELD(kCutoffTarget, cutoffTarget)
    KORVALIN_BUS_FIELD(kResonance, resonance)
    KORVALIN_BUS_FIELD(kResonanceFrom, resonanceFrom)
    KORVALIN_BUS_FIELD(kResonanceDelta, resonanceDelta)
    KORVALIN_BUS_FIELD(kResonanceStart, resonanceStart)
    KORVALIN_BUS_FIELD(kResonanceDuration, resonanceDuration)
    KORVALIN_BUS_FIELD(kResonanceTarget, resonanceTarget)
    KORVALIN_BUS_FIELD(kDriveOn, driveOn)
    KORVALIN_BUS_FIELD(kDriveFold, driveFold)
    KORVALIN_BUS_FIELD(kDriveThreshold, driveThreshold)
    KORVALIN_BUS_FIELD(kDriveTone, driveTone)
    KORVALIN_BUS_FIELD(kDriveState, driveState)
    KORVALIN_BUS_FIELD(kDriveLevel, driveLevel)
    KORVALIN_BUS_FIELD(kFlangerOn, flangerOn)
    KORVALIN_BUS_FIELD(kDelayMin, delayMin)
    KORVALIN_BUS_FIELD(kDelayMax, delayMax)
    KORVALIN_BUS_FIELD(kDelayStep, delayStep)
    KORVALIN_BUS_FIELD(kFlangerMix, flangerMix)
    KORVALIN_BUS_FIELD(kDelay, delay)
    KORVALIN_BUS_FIELD(kDelayTarget, delayTarget)
    KORVALIN_BUS_FIELD(kDelayLine, delayLine)
    KORVALIN_BUS_FIELD(kToneMode, toneMode)
    KORVALIN_BUS_FIELD(kBass, bass)
    KORVALIN_BUS_FIELD(kBassTarget, bassTarget)
    KORVALIN_BUS_FIELD(kBassFrom, bassFrom)
    KORVALIN_BUS_FIELD(kBassDelta, bassDelta)
    KORVALIN_BUS_FIELD(kTreble, treble)
    KORVALIN_BUS_FIELD(kTrebleTarget, trebleTarget)
    KORVALIN_BUS_FIELD(kTrebleFrom, trebleFrom)
    KORVALIN_BUS_FIELD(kTrebleDelta, trebleDelta)
    KORVALIN_BUS_FIELD(kToneRampStart, toneRampStart)
    KORVALIN_BUS_FIELD(kToneRampDuration, toneRampDuration)
    KORVALIN_BUS_FIELD(kGain, gain)
    KORVALIN_BUS_FIELD(kGainTarget, gainTarget)
    KORVALIN_BUS_FIELD(kGainFrom, gainFrom)
    KORVALIN_BUS_FIELD(kGainDelta, gainDelta)
    KORVALIN_BUS_FIELD(kGainStart, gainStart)
    KORVALIN_BUS_FIELD(kGainDuration, gainDuration)
    KORVALIN_BUS_FIELD(kClipLevel, clipLevel)
    KORVALIN_BUS_FIELD(kEqMasterDb, eqMasterDb)
    KORVALIN_BUS_FIELD(kEqMasterSlope, eqMasterSlope)
    KORVALIN_BUS_FIELD(kMotionOn, motionOn)
    KORVALIN_BUS_FIELD(kMotionSine, motionSine)
    KORVALIN_BUS_FIELD(kPanFrom, panFrom)
    KORVALIN_BUS_FIELD(kPanTo, panTo)
    KORVALIN_BUS_FIELD(kPanCurrent, panCurrent)
    KORVALIN_BUS_FIELD(kPanTarget, panTarget)
    KORVALIN_BUS_FIELD(kPhase, phase)
    KORVALIN_BUS_FIELD(kPhaseStep, phaseStep)
    KORVALIN_BUS_FIELD(kDepthFrom, depthFrom)
    KORVALIN_BUS_FIELD(kDepthTo, depthTo)
    KORVALIN_BUS_FIELD(kDepthCurrent, depthCurrent)
    KORVALIN_BUS_FIELD(kDepthTarget, depthTarget)
    KORVALIN_BUS_FIELD(kMotionStart, motionStart)
    KORVALIN_BUS_FIELD(kMotionDuration, motionDuration)
    KORVALIN_BUS_FIELD(kPanRampFrom, panRampFrom)
    KORVALIN_BUS_FIELD(kPanRampDelta, panRampDelta)
    KORVALIN_BUS_FIELD(kDepthRampFrom, depthRampFrom)
    KORVALIN_BUS_FIELD(kDepthRampDelta, depthRampDelta)
    KORVALIN_BUS_FIELD(kEffectSlot, effectSlot)
    KORVALIN_BUS_FIELD(kSendPingPong, sendPingPong)
    KORVALIN_BUS_FIELD(kSendLevel, sendLevel)
#undef KORVALIN_BUS_FIELD
    default:
      // The band gain and slope fields also end here, since they have no single member;
      // ApplyBusParameterChange handles them before it asks for an address.
      break;
  }
  *size = 0;
  return nullptr;
}

}  // namespace

// The value travels as 32 raw bits, so a caller setting a float field passes the float's bit
// pattern and not a converted integer.
bool AddBusParameterChange(int32_t time, MixBus* bus, BusField field, int32_t value, int16_t width) {
  const BusParameterChange change{time, field, value, width};
  if (bus) {
    MixBus* target = TargetOf(bus);
    return target && AppendChange(target, change);
  }
  bool ok = true;
  // Alias buses are skipped because their targets get the change in this same loop and would
  // otherwise hold it twice. AppendChange stands before `&& ok` so that a failure on one bus
  // doesn't keep the rest from being tried; after a false result some buses may hold the change.
  for (int i = 0; i < gMixBusCount && gMixBuses; ++i)
    if (!gMixBuses[i].alias) ok = AppendChange(&gMixBuses[i], change) && ok;
  return ok;
}

void ApplyBusParameterChange(MixBus* bus, const BusParameterChange& change) {
  // Band gains and slopes are spread over the band records, one float each.
  if (change.field == BusField::kBandGains || change.field == BusField::kBandSlopes) {
    // The width selects how many bands are set, from the lowest up: 44 bytes set all eleven, 8
    // bytes the first two, and a width below 4 just the first.
    const int count = change.width >= 4 ? std::min<int>(change.width / 4, kEqualiserBands) : 1;
    float value;
    std::memcpy(&value, &change.value, sizeof value);
    for (int i = 0; i < count; ++i)
      (change.field == BusField::kBandGains ? bus->bands[i].gainDb : bus->bands[i].gainSlope) = value;
    return;
  }
  const auto field16 = static_cast<int16_t>(change.field);
  // The gain and slope fields are two adjacent runs of eleven values. The slope of band 2 lies 13
  // past kBandGain, which is out of range, and then 2 past kBandSlope, which selects bands[2].
  // Both runs must stay contiguous in the enumeration.
  for (BusField first : {BusField::kBandGain, BusField::kBandSlope}) {
    const int band = field16 - static_cast<int16_t>(first);
    if (band < 0 || band >= kEqualiserBands) continue;
    float value;
    std::memcpy(&value, &change.value, sizeof value);
    (first == BusField::kBandGain ? bus->bands[band].gainDb : bus->bands[band].gainSlope) = value;
    return;
  }
  size_t size = 0;
  auto* field = static_cast<uint8_t*>(FieldAddress(bus, change.field, &size));
  // A field without an address is ignored silently.
  if (!field) return;
  switch (change.width) {
    case 1: {
      // Narrowing keeps the low byte of the value, and the copy is bounded by the field's size.
      const uint8_t v = static_cast<uint8_t>(change.value);
      std::memcpy(field, &v, std::min<size_t>(1, size));
      return;
    }
    case 2: {
      // In a four-byte field this replaces two bytes and leaves the other two, so the width has to
      // match the field.
      const int16_t v = static_cast<int16_t>(change.value);
      std::memcpy(field, &v, std::min<size_t>(2, size));
      return;
    }
    default: {
      if (size < 4) {  // a narrow field keeps the value's low bytes
        // Narrowing through a typed value picks the low half on either byte order, which copying
        // the first two bytes of the 32-bit value would not.
        const int16_t v = static_cast<int16_t>(change.value);
        if (size == 2) std::memcpy(field, &v, 2);
        else *field = static_cast<uint8_t>(change.value);
        return;
      }
      // A multiple of four fills that many bytes of 32-bit words, never
      // past the field (the flanger's delay line is the longest).
      const size_t words = std::min<size_t>(change.width >= 4 ? change.width / 4 : 1, size / 4);
      // A width of 96 fills the 24 words of peakHistory, and 8920 fills the 2230 words of the
      // delay line. A larger width is cut to the field, and an odd one such as 3 writes a single
      // word.
      for (size_t i = 0; i < words; ++i) std::memcpy(field + 4 * i, &change.value, 4);
      return;
    }
  }
}

#include "audio/playback/effects/effect_scheduling.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "audio/playback/effects/effect_units.h"
#include "audio/playback/effects/send_slots.h"
#include "audio/playback/synth/synth_voices.h"
#include "engine/model/dynamics_records.h"
#include "engine/model/played_order.h"
#include "engine/model/score_model.h"
#include "engine/model/time_model.h"

namespace {

// The settings block sits 162 bytes before the end of a record's parameters.
constexpr size_t kSettingsOffset = sizeof(EffetRecord::effectParameters) - 162;
static_assert(kSettingsOffset + sizeof(EffectSettings) <= sizeof(EffetRecord::effectParameters));

constexpr double kFullScale = double(int64_t{1} << (kSignalBits - 1));

int16_t Clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }
int32_t Difference(int32_t a, int32_t b) { return SaturatingTruncate(static_cast<double>(a) - b); }
int32_t FloatBits(float v) {
  int32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

Portee StaffAt(Partition score, int32_t index) {
  if (!score || index < 0 || index >= (*score)->porteeCount || !(*score)->portees) return nullptr;
  return (*score)->portees[index];
}

// The settings offered first: the staff's instrument's, else the defaults.
EffectSettings StartingSettings(Partition score, int32_t staffIndex) {
  EffectSettings settings;
  Portee staff = StaffAt(score, staffIndex);
  if (const ScoreInstrument* instrument = staff ? GetScoreInstrument(score, (*staff)->instrument) : nullptr)
    settings = instrument->effects;
  else
    InitEffectSettings(&settings);
  return settings;
}

// The changes of one object: all at the object's time, in order.
struct ChangeWriter {
  MixBus* bus;
  int32_t time;
  bool ok = true;

  void Set(BusField field, int32_t value, int16_t width) {
    ok = AddBusParameterChange(time, bus, field, value, width) && ok;
  }
  void Set8(BusField field, int32_t value) { Set(field, value, 1); }
  void Set16(BusField field, int64_t value) { Set(field, Clamp16(value), 2); }
  void Set32(BusField field, int32_t value) { Set(field, value, 4); }
  void SetFloat(BusField field, float value) { Set(field, FloatBits(value), 4); }

  // A ramp from `value` to `target` ending at the next object's time, or
  // none (duration 0) when there is no next object.
  void Glide(BusField from, BusField delta, BusField start, BusField duration, int32_t value, int32_t target,
             int32_t nextTime) {
    if (nextTime < 0) {
      Set32(duration, 0);
      return;
    }
    Set32(from, value);
    Set32(delta, Difference(target, value));
    Set32(start, time);
    Set32(duration, Difference(nextTime, time));
  }
};

// The first object after `time` that the callback accepts; its time or -1.
int32_t FindNext(Partition score, int32_t staffIndex, int32_t time, EffectObjectCallback accept,
                 NextEffectValue* next) {
  if (time == INT32_MAX) return -1;
  *next = NextEffectValue{};
  return ScanStaffEffectObjects(score, staffIndex, time + 1, accept, next);
}

struct Scheduler {
  ChangeWriter out;
  Partition score;
  int32_t staffIndex;
  const EffectSettings& s;
  int32_t rateHz;

  int16_t Value(int position) const { return EffectValue16(s, position); }
  bool Flag(int position) const { return EffectFlag(s, position) != 0; }
  int32_t Cutoff(int position) const { return CutoffFromFrequency(Value(position), rateHz); }

  int32_t Next(EffectObjectCallback accept, NextEffectValue* next) const {
    return FindNext(score, staffIndex, out.time, accept, next);
  }

  void Resonance(int valuePosition, int glidePosition) {
    const int32_t resonance = ResonanceFactor(Value(valuePosition), rateHz);
    out.Set32(BusField::kResonance, resonance);
    out.Set32(BusField::kResonanceTarget, resonance);
    NextEffectValue next;
    const int32_t nextTime = Flag(glidePosition) ? Next(NextResonance, &next) : -1;
    out.Glide(BusField::kResonanceFrom, BusField::kResonanceDelta, BusField::kResonanceStart,
              BusField::kResonanceDuration, resonance, ResonanceFactor(next.value, rateHz), nextTime);
  }

  void SwitchFilter(int sweep, int automatic) {
    out.Set8(BusField::kFilterOn, 1);
    out.Set8(BusField::kFilterSweep, sweep);
    out.Set8(BusField::kFilterAuto, automatic);
  }

  void Resonator() {
    using namespace effect;
    switch (EffectModeAt(s, kResonatorMode)) {
      case kEffectOff:
        out.Set8(BusField::kFilterOn, 0);
        return;
      case ResonateurFixe: {
        SwitchFilter(0, 0);
        const int32_t cutoff = Cutoff(kFixedCutoff);
        out.Set32(BusField::kCutoff, cutoff);
        out.Set32(BusField::kCutoffTarget, cutoff);
        NextEffectValue next;
        const int32_t nextTime = Flag(kFixedGlideCutoff) ? Next(NextCutoff, &next) : -1;
        out.Glide(BusField::kCutoffFrom, BusField::kCutoffDelta, BusField::kCutoffStart, BusField::kCutoffDuration,
                  cutoff, CutoffFromFrequency(next.value, rateHz), nextTime);
        Resonance(kFixedResonance, kFixedGlideResonance);
        out.Set16(BusField::kFilterAmount, Value(kFixedAmount));
        return;
      }
      case ResonateurLFO: {
        SwitchFilter(1, 0);
        const int32_t cutoff = Cutoff(kLfoStartCutoff);
        out.Set32(BusField::kCutoff, cutoff);
        out.Set32(BusField::kCutoffTarget, cutoff);
        const int16_t low = Clamp16(Cutoff(kLfoLowCutoff));
        const int16_t high = Clamp16(Cutoff(kLfoHighCutoff));
        out.Set16(BusField::kSweepLow, low);
        out.Set16(BusField::kSweepHigh, high);
        const int32_t step = SweepStep(Value(kLfoPeriod), low, high);
        out.Set32(BusField::kSweepStep, Flag(kLfoDownward) ? SaturatingTruncate(-double(step)) : step);
        Resonance(kLfoResonance, kLfoGlideResonance);
        out.Set16(BusField::kFilterAmount, Value(kLfoAmount));
        return;
      }
      case Wah: {
        SwitchFilter(0, 1);
        out.Set32(BusField::kCutoffDuration, 0);
        out.Set16(BusField::kAutoLowCutoff, Cutoff(kWahLowCutoff));
        out.Set16(BusField::kAutoHighCutoff, Cutoff(kWahHighCutoff));
        const int32_t lowLevel = SaturatingTruncate(kFullScale * Value(kWahLowLevel) * 0.01);
        out.Set32(BusField::kAutoLowLevel, lowLevel);
        out.Set(BusField::kPeakHistory, lowLevel, 4 * kPeakHistory);
        out.Set32(BusField::kAutoHighLevel, SaturatingTruncate(kFullScale * Value(kWahHighLevel) * 0.01));
        Resonance(kWahResonance, kWahGlideResonance);
        out.Set16(BusField::kFilterAmount, Value(kWahAmount));
        return;
      }
      default:
        return;
    }
  }

  void Distortion() {
    using namespace effect;
    const int32_t mode = EffectModeAt(s, kDistortionMode);
    if (mode == kEffectOff) out.Set8(BusField::kDriveOn, 0);
    if (mode != Distorsion && mode != Overdrive) return;
    const bool fold = mode == Distorsion;
    out.Set8(BusField::kDriveOn, 1);
    out.Set8(BusField::kDriveFold, fold ? 1 : 0);
    out.SetFloat(BusField::kDriveState, 0.0f);
    const int32_t drive = Value(fold ? kDistorsionDrive : kOverdriveDrive);
    const int32_t level = Value(fold ? kDistorsionLevel : kOverdriveLevel);
    const int32_t tone = Value(fold ? kDistorsionTone : kOverdriveTone);
    int32_t threshold;
    if (fold) {
      threshold = static_cast<int32_t>(drive + 1 > 0 ? std::min(kFullScale, std::trunc(16 * kFullScale / (drive + 1)))
                                                     : kFullScale);
      out.Set32(BusField::kDriveThreshold, threshold);
      out.Set16(BusField::kDriveLevel, int64_t{level} * 512 / 100);
    } else {
      threshold = ClipLevel(drive);
      out.Set32(BusField::kDriveThreshold, threshold);
      out.Set16(BusField::kDriveLevel, DriveMakeupLevel(level, threshold));
    }
    out.Set16(BusField::kDriveTone, int64_t{tone} * 256 / 100);
  }

  void Flanging() {
    using namespace effect;
    const int32_t mode = EffectModeAt(s, kFlangerMode);
    if (mode == kEffectOff) out.Set8(BusField::kFlangerOn, 0);
    if (mode != 2 && mode != 3) return;
    out.Set8(BusField::kFlangerOn, 1);
    out.Set(BusField::kDelayLine, 0, 4 * kFlangerLine);
    const int32_t minimum = MicrosecondsToDelay(Value(kFlangerMinDelay), rateHz);
    const int32_t maximum = MicrosecondsToDelay(Value(kFlangerMaxDelay), rateHz);
    out.Set32(BusField::kDelayMin, minimum);
    out.Set32(BusField::kDelay, minimum);
    out.Set32(BusField::kDelayMax, maximum);
    out.Set32(BusField::kDelayStep, SweepStep(Value(kFlangerPeriod), minimum, maximum));
    out.Set16(BusField::kFlangerMix, int64_t{Value(kFlangerMix)} * 256 / 100);
  }

  void ToneControls() {
    using namespace effect;
    // In single precision the - 1 is lost once the product reaches 2^24.
    const float clip = static_cast<float>(kFullScale) * static_cast<float>(Value(kLimiter)) * 0.01f - 1.0f;
    out.Set32(BusField::kClipLevel, SaturatingTruncate(clip));
    out.Set16(BusField::kToneMode, 1);
    const int32_t bass = PercentTo256(Value(kBass));
    const int32_t treble = PercentTo256(Value(kTreble));
    out.Set32(BusField::kBass, bass);
    out.Set32(BusField::kTreble, treble);
    NextEffectValue nextBass, nextTreble;
    const int32_t nextTime = Flag(kGlideTone) ? Next(NextBass, &nextBass) : -1;
    if (nextTime >= 0) {
      Next(NextTreble, &nextTreble);
      out.Glide(BusField::kBassFrom, BusField::kBassDelta, BusField::kToneRampStart, BusField::kToneRampDuration, bass,
                PercentTo256(nextBass.value), nextTime);
      out.Set32(BusField::kTrebleFrom, treble);
      out.Set32(BusField::kTrebleDelta, Difference(PercentTo256(nextTreble.value), treble));
    } else {
      out.Set32(BusField::kToneRampDuration, 0);
    }
    const int32_t gain = SaturatingTruncate(static_cast<double>(Value(kGain)) * 256 / 100);
    out.Set32(BusField::kGain, gain);
    NextEffectValue nextGain;
    const int32_t gainTime = Flag(kGlideGain) ? Next(NextGain, &nextGain) : -1;
    out.Glide(BusField::kGainFrom, BusField::kGainDelta, BusField::kGainStart, BusField::kGainDuration, gain,
              SaturatingTruncate(static_cast<double>(nextGain.value) * 256 / 100), gainTime);
  }

  void MultibandEqualiser() {
    using namespace effect;
    out.Set16(BusField::kToneMode, 2);
    float db[kEqualiserBands];
    for (int band = 0; band < kEqualiserBands; ++band) {
      db[band] = Value(kBandGainsDb + 2 * band);
      out.SetFloat(BandGainField(band), db[band]);
    }
    const float masterDb = Value(kMasterGainDb);
    out.SetFloat(BusField::kEqMasterDb, masterDb);
    NextEffectValue next;
    const int32_t nextTime = Flag(kGlideGain) ? Next(NextBands, &next) : -1;
    if (nextTime < 0) {
      out.Set32(BusField::kGainStart, -1);
      return;
    }
    out.Set32(BusField::kGainStart, out.time);
    const float ticks = static_cast<float>(static_cast<double>(nextTime) - out.time);
    for (int band = 0; band < kEqualiserBands; ++band)
      out.SetFloat(BandSlopeField(band), (next.bandsDb[band] - db[band]) / ticks);
    out.SetFloat(BusField::kEqMasterSlope, (next.masterDb - masterDb) / ticks);
  }

  void Equaliser() {
    switch (EffectModeAt(s, effect::kEqualiserMode)) {
      case kEffectOff:
        out.Set16(BusField::kToneMode, 0);
        return;
      case Equalizer:
        ToneControls();
        return;
      case MultibandEqualizer:
        MultibandEqualiser();
        return;
      default:
        return;
    }
  }

  void Panning() {
    using namespace effect;
    switch (EffectModeAt(s, kPanningMode)) {
      case kEffectOff:
        out.Set8(BusField::kMotionOn, 0);
        return;
      case PanningFixe: {
        out.Set8(BusField::kMotionOn, 1);
        out.Set8(BusField::kMotionSine, 0);
        const int32_t pan = PanFromPercent(Value(kFixedPosition));
        const int32_t depth = PanFromPercent(Value(kFixedDepth));
        out.Set32(BusField::kPanCurrent, pan);
        out.Set32(BusField::kDepthCurrent, depth);
        NextEffectValue next;
        const int32_t nextTime = Flag(kFixedGlide) ? Next(NextPanning, &next) : -1;
        const auto nextPan = static_cast<int16_t>(next.value & 0xFFFF);
        const auto nextDepth = static_cast<int16_t>((next.value >> 16) & 0xFFFF);
        out.Glide(BusField::kPanRampFrom, BusField::kPanRampDelta, BusField::kMotionStart, BusField::kMotionDuration,
                  pan, PanFromPercent(nextPan), nextTime);
        if (nextTime >= 0) {
          out.Set32(BusField::kDepthRampFrom, depth);
          out.Set32(BusField::kDepthRampDelta, Difference(PanFromPercent(nextDepth), depth));
        }
        return;
      }
      case PanningLFO: {
        out.Set8(BusField::kMotionOn, 1);
        out.Set8(BusField::kMotionSine, 1);
        out.Set32(BusField::kMotionDuration, 0);
        out.Set32(BusField::kPhase, Value(kLfoStartPhase) * 65536);
        // One cycle lasts three periods.
        int32_t step = SweepStep(Value(kLfoPanPeriod), 0, 26214400) / 3;
        if (Flag(kLfoReverse)) step = -step;
        out.Set32(BusField::kPhaseStep, step);
        out.Set32(BusField::kPanFrom, PanFromPercent(Value(kLfoPositionFrom)));
        out.Set32(BusField::kPanTo, PanFromPercent(Value(kLfoPositionTo)));
        out.Set32(BusField::kDepthFrom, PanFromPercent(Value(kLfoDepthFrom)));
        out.Set32(BusField::kDepthTo, PanFromPercent(Value(kLfoDepthTo)));
        return;
      }
      default:
        return;
    }
  }

  void Send() {
    using namespace effect;
    const int32_t mode = EffectModeAt(s, kSendMode);
    if (mode == kEffectOff) out.Set32(BusField::kEffectSlot, -1);
    if (mode != ReverbDelai && mode != ReverbDelaiMult && mode != Reverb) return;
    const int kind = mode - 1;
    const int first = kDelayTime + 6 * (kind - 1);
    const int32_t time = Value(first), amount = Value(first + 2);
    const uint8_t pingPong = EffectFlag(s, first + 4);
    const int32_t slot = AcquireEffectSlot(kind, time, amount, pingPong);
    if (slot < 0) out.ok = false;
    out.Set32(BusField::kEffectSlot, slot);
    out.Set8(BusField::kSendPingPong, pingPong);
    out.Set32(BusField::kSendLevel, SendLevel(time, amount, kind));
  }
};

struct ScheduleRequest {
  MixBus* bus;
  Partition score;
  int32_t staffIndex;
  bool ok;
};

bool ScheduleOffered(int32_t time, const EffectSettings& settings, void* user) {
  auto* request = static_cast<ScheduleRequest*>(user);
  request->ok = ScheduleEffectObject(request->bus, request->score, request->staffIndex, time, settings) &&
                request->ok;
  return false;
}

}  // namespace

int32_t EffectModeAt(const EffectSettings& settings, int position) { return EffectValue32(settings, position); }
uint8_t EffectFlag(const EffectSettings& settings, int position) { return settings.bytes[position]; }

const EffectSettings& EffetSettings(const EffetRecord& record) {
  return *reinterpret_cast<const EffectSettings*>(record.effectParameters + kSettingsOffset);
}

EffectSettings& EffetSettings(EffetRecord& record) {
  return *reinterpret_cast<EffectSettings*>(record.effectParameters + kSettingsOffset);
}

int32_t ScanBarEffectObjects(Partition score, int32_t staffIndex, Portee staff, int32_t played, int32_t from,
                             int32_t to, EffectObjectCallback callback, void* user) {
  for (int i = 0; staff && i < EffetCount(staff); ++i) {
    const EffetRecord& record = Effets(staff)[i];
    const int32_t objectTime = std::max(record.start, 0);
    if (objectTime < from || objectTime >= to) continue;
    // A copy: the callback may allocate, and the records live in a handle.
    const EffectSettings settings = EffetSettings(record);
    const int32_t time = SaturatingTruncate(static_cast<double>(objectTime) - from + played);
    if (callback(time, settings, user)) return time;
  }
  return -1;
}

int32_t ScanStaffEffectObjects(Partition score, int32_t staffIndex, int32_t start, EffectObjectCallback callback,
                               void* user) {
  if (start == -1) {
    if (callback(0, StartingSettings(score, staffIndex), user)) return 0;
    start = 0;
  }
  Portee staff = StaffAt(score, staffIndex);
  if (!staff || EffetCount(staff) == 0 || start < 0) return -1;
  int count = 0;
  const PlayedMesure* entries = UnrolledPlayedMesures(score, &count);
  if (!entries) count = (*score)->barsInUse;
  int32_t offset = 0;
  int64_t played = start;
  for (int c = GetPlayedMesureAtTime(score, start, &offset); c >= 0 && c < count; ++c) {
    const int bar = entries ? entries[c].bar : c;
    if (bar < 0) continue;
    const int64_t barStart = GetMesureStartTime(score, bar);
    const int64_t length = GetMesureLength(score, bar);
    const int64_t from = barStart + offset, to = barStart + length;
    if (played > INT32_MAX || to > INT32_MAX) break;
    if (from < to) {
      const int32_t found = ScanBarEffectObjects(score, staffIndex, staff, static_cast<int32_t>(played),
                                                 static_cast<int32_t>(from), static_cast<int32_t>(to), callback, user);
      if (found >= 0) return found;
    }
    played += length - offset;
    offset = 0;
  }
  return -1;
}

bool NextCutoff(int32_t, const EffectSettings& s, void* user) {
  using namespace effect;
  int32_t& value = static_cast<NextEffectValue*>(user)->value;
  switch (EffectModeAt(s, kResonatorMode)) {
    case kEffectOff: value = 200; return true;
    case ResonateurFixe: value = EffectValue16(s, kFixedCutoff); return true;
    case ResonateurLFO: value = EffectValue16(s, kLfoStartCutoff); return true;
    case Wah: value = EffectValue16(s, kWahLowCutoff); return true;
    default: return false;
  }
}

bool NextResonance(int32_t, const EffectSettings& s, void* user) {
  using namespace effect;
  int32_t& value = static_cast<NextEffectValue*>(user)->value;
  switch (EffectModeAt(s, kResonatorMode)) {
    case kEffectOff: value = 0; return true;
    case ResonateurFixe: value = EffectValue16(s, kFixedResonance); return true;
    case ResonateurLFO: value = EffectValue16(s, kLfoResonance); return true;
    case Wah: value = EffectValue16(s, kWahResonance); return true;
    default: return false;
  }
}

namespace {
bool NextEqualiserValue(const EffectSettings& s, void* user, int position) {
  if (EffectModeAt(s, effect::kEqualiserMode) != Equalizer) return false;
  static_cast<NextEffectValue*>(user)->value = EffectValue16(s, position);
  return true;
}
}  // namespace

bool NextBass(int32_t, const EffectSettings& s, void* user) { return NextEqualiserValue(s, user, effect::kBass); }
bool NextTreble(int32_t, const EffectSettings& s, void* user) { return NextEqualiserValue(s, user, effect::kTreble); }
bool NextGain(int32_t, const EffectSettings& s, void* user) { return NextEqualiserValue(s, user, effect::kGain); }

bool NextBands(int32_t, const EffectSettings& s, void* user) {
  if (EffectModeAt(s, effect::kEqualiserMode) != MultibandEqualizer) return false;
  auto* next = static_cast<NextEffectValue*>(user);
  for (int band = 0; band < kEqualiserBands; ++band)
    next->bandsDb[band] = EffectValue16(s, effect::kBandGainsDb + 2 * band);
  next->masterDb = EffectValue16(s, effect::kMasterGainDb);
  return true;
}

bool NextPanning(int32_t, const EffectSettings& s, void* user) {
  using namespace effect;
  int32_t& value = static_cast<NextEffectValue*>(user)->value;
  switch (EffectModeAt(s, kPanningMode)) {
    case kEffectOff: value = 0; return true;
    case PanningFixe:
      value = static_cast<int32_t>(static_cast<uint16_t>(EffectValue16(s, kFixedPosition)) |
                                   static_cast<uint32_t>(static_cast<uint16_t>(EffectValue16(s, kFixedDepth))) << 16);
      return true;
    case PanningLFO: value = EffectValue16(s, kLfoStartPhase); return true;
    default: return false;
  }
}

bool ScheduleEffectObject(MixBus* bus, Partition score, int32_t staffIndex, int32_t time,
                          const EffectSettings& settings) {
  if (!bus) return true;
  Scheduler scheduler{{bus, time}, score, staffIndex, settings, EffectSlotRateHz()};
  scheduler.Resonator();
  scheduler.Distortion();
  scheduler.Flanging();
  scheduler.Equaliser();
  scheduler.Panning();
  scheduler.Send();
  return scheduler.out.ok;
}

bool ScheduleBusEffectParams(int32_t staffIndex, Partition score, int32_t time, const EffectSettings& settings) {
  MixBus* bus = StaffAt(score, staffIndex) ? ResolveMixBus(staffIndex + 1) : nullptr;
  if (!bus) bus = ResolveMixBus(0);
  return ScheduleEffectObject(bus, score, staffIndex, time, settings);
}

bool ScheduleStaffEffectObjects(Partition score, int32_t staffIndex, MixBus* bus) {
  ScheduleRequest request{bus, score, staffIndex, true};
  ScanStaffEffectObjects(score, staffIndex, -1, ScheduleOffered, &request);
  return request.ok;
}

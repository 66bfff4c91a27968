// Effect objects of a staff turned into timed changes of its mix bus: the
// modes and byte positions of the effect settings, the walk over a staff's
// effect objects in played order, and the scheduling of one object's
// changes, with glides toward the next object's values.
#pragma once

#include <cstdint>

#include "audio/playback/mixer/mix_bus.h"
#include "engine/model/score_instruments.h"

// The modes that lead the six groups of the settings (32-bit each); 0 leaves
// the effect unchanged and 1 switches it off.
constexpr int32_t kEffectUnchanged = 0;
constexpr int32_t kEffectOff = 1;
constexpr int32_t ResonateurFixe = 2, ResonateurLFO = 3, Wah = 4;
constexpr int32_t Distorsion = 2, Overdrive = 3;
constexpr int32_t Flanger = 2;  // 3 is a flanger too
constexpr int32_t Equalizer = 2, MultibandEqualizer = 3;
constexpr int32_t PanningFixe = 2, PanningLFO = 3;
constexpr int32_t ReverbDelai = 2, ReverbDelaiMult = 3, Reverb = 4;

// Byte positions in the settings (16-bit values unless named a flag, which
// is a byte, or a mode, which is 32-bit).
namespace effect {
constexpr int kResonatorMode = 0;
constexpr int kFixedCutoff = 4, kFixedGlideCutoff = 6, kFixedResonance = 8, kFixedGlideResonance = 10,
              kFixedAmount = 12;
constexpr int kLfoStartCutoff = 14, kLfoLowCutoff = 16, kLfoHighCutoff = 18, kLfoResonance = 20,
              kLfoGlideResonance = 22, kLfoAmount = 24, kLfoPeriod = 26, kLfoDownward = 28;
constexpr int kWahLowCutoff = 30, kWahHighCutoff = 32, kWahLowLevel = 34, kWahHighLevel = 36,
              kWahResonance = 38, kWahGlideResonance = 40, kWahAmount = 42;
constexpr int kDistortionMode = 44;
constexpr int kDistorsionDrive = 48, kDistorsionLevel = 50, kDistorsionTone = 52;
constexpr int kOverdriveDrive = 54, kOverdriveLevel = 56, kOverdriveTone = 58;
constexpr int kFlangerMode = 60;
constexpr int kFlangerMinDelay = 64, kFlangerMaxDelay = 66, kFlangerPeriod = 68, kFlangerMix = 70;
constexpr int kEqualiserMode = 72;
constexpr int kGlideTone = 76, kGlideGain = 77, kGain = 78, kBass = 80, kTreble = 82, kLimiter = 84,
              kMasterGainDb = 86, kBandGainsDb = 88;
constexpr int kPanningMode = 110;
constexpr int kFixedPosition = 114, kFixedDepth = 116, kFixedGlide = 118;
constexpr int kLfoStartPhase = 120, kLfoPositionFrom = 122, kLfoPositionTo = 124, kLfoDepthFrom = 126,
              kLfoDepthTo = 128, kLfoPanPeriod = 130, kLfoReverse = 132;
constexpr int kSendMode = 134;
constexpr int kDelayTime = 138, kDelayAmount = 140, kDelayPingPong = 142;
constexpr int kMultiTapTime = 144, kMultiTapAmount = 146, kMultiTapPingPong = 148;
constexpr int kReverbTime = 150, kReverbAmount = 152, kReverbPingPong = 154;
}  // namespace effect

int32_t EffectModeAt(const EffectSettings& settings, int position);
uint8_t EffectFlag(const EffectSettings& settings, int position);

// The settings an effect record of a staff carries.
const EffectSettings& EffetSettings(const struct EffetRecord& record);
EffectSettings& EffetSettings(struct EffetRecord& record);

// Offered one effect object at its played time; true stops the walk.
using EffectObjectCallback = bool (*)(int32_t time, const EffectSettings& settings, void* user);

// Walks the staff's effect objects in played order from `start` (played
// ticks). With start -1 the instrument's settings come first at time 0,
// then every object from the first played bar; without a score only the
// default settings are offered. The time of the object on which the
// callback returned true, else -1.
int32_t ScanStaffEffectObjects(Partition score, int32_t staffIndex, int32_t start, EffectObjectCallback callback,
                               void* user);
// Offers every object of the staff whose time (negative counts as 0) lies
// in [from, to), at object time - from + played, in the staff's list order.
int32_t ScanBarEffectObjects(Partition score, int32_t staffIndex, Portee staff, int32_t played, int32_t from,
                             int32_t to, EffectObjectCallback callback, void* user);

// What a next-value callback found.
struct NextEffectValue {
  int32_t value;
  float bandsDb[kEqualiserBands];
  float masterDb;
};
// The seven searches for a glide's target (user = NextEffectValue).
bool NextCutoff(int32_t time, const EffectSettings& settings, void* user);
bool NextResonance(int32_t time, const EffectSettings& settings, void* user);
bool NextBass(int32_t time, const EffectSettings& settings, void* user);
bool NextTreble(int32_t time, const EffectSettings& settings, void* user);
bool NextGain(int32_t time, const EffectSettings& settings, void* user);
bool NextBands(int32_t time, const EffectSettings& settings, void* user);
bool NextPanning(int32_t time, const EffectSettings& settings, void* user);

// Writes one object's changes into the staff's bus (staff index + 1, bus 0
// for an invalid index). False when memory runs out.
bool ScheduleBusEffectParams(int32_t staffIndex, Partition score, int32_t time, const EffectSettings& settings);
// The same into a given bus.
bool ScheduleEffectObject(MixBus* bus, Partition score, int32_t staffIndex, int32_t time,
                          const EffectSettings& settings);

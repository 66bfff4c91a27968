/*
 * Builds the mix buses for a score and an output configuration, frees them, and advances each
 * bus's effect settings during playback. AllocateMixBuses drops the old set, marks the alias
 * buses, then lets SetupMixBus give each remaining bus its timed changes and buffers, and finishes
 * with the master buffer and master effects. RunBusEffectControls later replays the changes that
 * have come due and updates the effects in turn. Bus i belongs to staff i - 1 throughout, with bus
 * 0 for sounds without a staff. Building and freeing hold the render lock.
 */
#include "audio/playback/mixer/mix_buses.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audio/playback/effects/send_slots.h"
#include "audio/playback/mixer/block_renderer.h"
#include "audio/playback/mixer/bus_effect_stages.h"
#include "audio/playback/mixer/master_effects.h"
#include "audio/playback/output/audio_locks.h"
#include "audio/playback/player/play_state.h"
#include "audio/playback/streams/audio_streams.h"
#include "audio/playback/streams/digital_tracks.h"
#include "audio/playback/synth/output_format.h"
#include "audio/playback/synth/pitch_tables.h"
#include "engine/model/param_curves.h"
#include "engine/model/playback_preparation.h"
#include "engine/model/score_instruments.h"
#include "toolbox/core/memory.h"

// Holds gSamplesPerStep times the channel count; null while no buses are allocated.
int32_t* gMasterBuffer = nullptr;
uint8_t gMasterChannelsMinusOne = 0;
int16_t gSamplesPerStep = 0;
int32_t gLastRenderPosition = 0;
// A count and not a flag, so that AllocateMixBuses can raise and lower it without cancelling a
// mute held elsewhere.
int16_t gRenderMuteCount = 0;
int32_t gMixerRateHz = 44100;
int32_t gMixerQuality = 1;
uint32_t gMixerSpeakerMask = 3;
bool gMixerEffects = true;
int16_t gMixerOutputBits = 16;

namespace {

// Caps a tail in steps of 5 ms, so 1000 steps are 5 seconds.
constexpr int32_t kLongestTailSteps = 1000;

// Tells the output kinds the mixer renders itself from those an external driver plays; SetupMixBus
// gives the latter no buffers.
bool PlaysThroughSynthesizer(uint32_t kind) {
  return kind == 0 || kind == FourCharCode("exmo") || kind == kOutputVirtual || kind == kOutputSynth;
}

// An alias bus owns nothing, since SetupMixBus skips it and its changes go to its target. The
// streams lock is taken here while FreeMixBuses already holds the render lock, so code needing
// both must take them in that order.
void FreeMixBus(MixBus* bus) {
  if (bus->alias) return;
  StreamsLockGuard streams;
  DisposeHandleAndClear(&bus->ring);
  DisposePtrAndClear(reinterpret_cast<Ptr*>(&bus->trackRanges));
  DisposeHandleAndClear(&bus->changes);
  bus->changeCount = 0;
  bus->nextChange = 0;
  DisposePtrAndClear(reinterpret_cast<Ptr*>(&bus->mono));
  DisposePtrAndClear(reinterpret_cast<Ptr*>(&bus->multichannel));
}

// The samples start at zero, so a buffer read before its first render is silent.
int32_t* NewSamples(int32_t count) {
  return reinterpret_cast<int32_t*>(NewPtrClear(static_cast<Size>(count) * static_cast<Size>(sizeof(int32_t))));
}

}  // namespace

bool AllocateMixBuses(Partition score, const DigitalOutputConfig& config) {
  // FreeMixBuses takes this lock again further down, so it has to allow nesting on one thread.
  RenderLockGuard lock;
  const int staffCount = score ? (*score)->porteeCount : 0;
  ++gRenderMuteCount;
  gLastRenderPosition = 0;
  gMixerRateHz = static_cast<int32_t>(OutputRateHz(config.rate));
  gMixerQuality = config.quality;
  gMixerEffects = config.effects != 0;
  gMixerOutputBits = config.bits;
  // Must run before gMixBusCount changes, because it walks the old array by the old count.
  FreeMixBuses();
  gMixBusCount = static_cast<int16_t>(staffCount + 1);
  gMasterChannelsMinusOne = config.channelsMinusOne;
  gMixerSpeakerMask = config.speakerMask & 0xFFFF;
  const int channels = gMasterChannelsMinusOne + 1;
  bool ok = false;
  // A score of four staves gives a count of 5 and six records. The zero fill matters: it leaves
  // every bus with no alias flag, no changes and null buffers, which the setup and a cleanup after
  // failure both rely on.
  gMixBuses = reinterpret_cast<MixBus*>(NewPtrClear(static_cast<Size>(gMixBusCount + 1) * sizeof(MixBus)));
  if (gMixBuses) {
    gSamplesPerStep = config.samplesPerStep > 0 ? config.samplesPerStep
                                                : static_cast<int16_t>(GetMixerBufferLength(gMixerRateHz));
    FreeEffectSlots();
    StartEffectSlots(gMixerRateHz, channels, gMixerSpeakerMask);
    // All aliases are marked before any bus is set up, because SetupMixBus skips alias buses and
    // asks BusHasAliases about buses further along the array.
    MarkAliasBuses(score);
    ok = true;
    for (int i = 0; ok && i < gMixBusCount; ++i)
      ok = SetupMixBus(score, ScoreStaffAt(score, i - 1), i, &gMixBuses[i], gSamplesPerStep);
  }
  if (ok) ok = (gMasterBuffer = NewSamples(gSamplesPerStep * channels)) != nullptr;
  // A failure at any stage drops everything, leaving a count of 0 and no half-built set.
  if (!ok) {
    FreeMixBuses();
  } else {
    AllocateMasterEffects(gMixerRateHz, channels, gMixerSpeakerMask);
    // A tuning of 0 counts as unset and is replaced by 4400.
    BuildPitchTables(config.tuning != 0 ? config.tuning : 4400);
  }
  if (gRenderMuteCount > 0) --gRenderMuteCount;
  return ok;
}

void FreeMixBuses() {
  RenderLockGuard lock;
  if (gMixBuses) {
    for (int i = 0; i < gMixBusCount; ++i) FreeMixBus(&gMixBuses[i]);
    DisposePtrAndClear(reinterpret_cast<Ptr*>(&gMixBuses));
  }
  DisposePtrAndClear(reinterpret_cast<Ptr*>(&gMasterBuffer));
  gMixBusCount = 0;
  FreeEffectSlots();
}

void CloseMixBuses() {
  RenderLockGuard lock;
  FreeMixBuses();
}

// Turns the staves' sharing settings into alias flags. If staff 2 shares staff 0, bus 3 becomes an
// alias with staffIndex 0, which ResolveMixBus forwards to bus 1.
void MarkAliasBuses(Partition score) {
  for (int i = 1; gMixBuses && i < gMixBusCount; ++i) {
    MixBus& bus = gMixBuses[i];
    Portee staff = ScoreStaffAt(score, i - 1);
    bus.alias = staff && (*staff)->sharesBus ? 1 : 0;
    if (!bus.alias) continue;
    // A bus that points at itself, past the staves or at another alias would
    // carry nothing: such a staff keeps a bus of its own.
    const int target = (*staff)->sharedStaff;
    Portee shared = target != i - 1 ? ScoreStaffAt(score, target) : nullptr;
    if (!shared || (*shared)->sharesBus) {
      bus.alias = 0;
      continue;
    }
    bus.staffIndex = static_cast<int16_t>(target);
  }
}

// Returns true for a bus that needs nothing as well as for one fully set up, so success doesn't
// promise that mono exists. On failure the bus gives back whatever it had obtained.
bool SetupMixBus(Partition score, Portee staff, int busIndex, MixBus* bus, int samplesPerStep) {
  if (bus->alias) return true;
  SetupEqualiser(bus, gMixerRateHz);
  // Has to be set before BusHasAliases is called below, which compares staff indices; a
  // zero-filled value would match the aliases of staff 0.
  bus->staffIndex = static_cast<int16_t>(busIndex - 1);
  bus->effectSlot = -1;
  bus->overrideSlot = -1;
  bus->trackBits = 16;
  bus->trackRate = 44100;
  bool ok = ScheduleStaffEffectObjects(score, busIndex - 1, bus);
  const bool audioTrack = staff && (*staff)->kind == kPorteeAudioTrack;
  if (ok && staff && !audioTrack) {
    // A bus that other staves share keeps its buffers even if its own staff is played externally,
    // as the sound of those staves goes through it.
    const ScoreInstrument* instrument = GetScoreInstrument(score, (*staff)->instrument);
    // An external driver plays the staff: nothing to mix.
    if (instrument && instrument->used && !PlaysThroughSynthesizer(instrument->outputKind) && !BusHasAliases(bus))
      return true;
  }
  // From quality 2 on, voices are rendered at double rate before decimation, so a step of 220
  // samples needs 440 mono values.
  const int factor = gMixerQuality >= 2 ? 2 : 1;
  if (ok) ok = (bus->mono = NewSamples(samplesPerStep * factor)) != nullptr;
  if (ok && gMasterChannelsMinusOne > 0)
    ok = (bus->multichannel = NewSamples(samplesPerStep * (gMasterChannelsMinusOne + 1))) != nullptr;
  if (ok && audioTrack) {
    bus->isDigitalTrack = 1;
    // The ring holds the track's frames as they are in its stream.
    const AudioTrackFields& track = (*staff)->track;
    // Rate and width are taken over together; if either is unusable, the defaults of 44100 and 16
    // set above stay.
    if (IsAudioStreamWidth(track.bits) && track.rate > 0) {
      bus->trackRate = track.rate;
      bus->trackBits = track.bits;
    }
    bus->ringSteps = kTrackRingSlots;
    const auto frames = static_cast<Size>(StreamStepFrames(bus->trackRate));
    // The size in bytes is frames per step times bytes per value times slots: 220 frames at 16
    // bits in 400 slots take 176,000 bytes.
    bus->ring = NewHandleClear(frames * (bus->trackBits / 8) * kTrackRingSlots);
    ok = bus->ring != nullptr;
    // The read slot starts below zero by the score's delay while the write slot starts at 0, so
    // the filler can work ahead during the lead-in.
    bus->trackStartOffset = static_cast<int16_t>(-GetPartitionDelay(score));
    bus->trackPhase = 0;
    bus->trackPosition = 0;
    bus->trackPreviousVolume = (*staff)->volume;
  }
  if (!ok) FreeMixBus(bus);
  return ok;
}

Portee ScoreStaffAt(Partition score, int index) {
  if (!score || index < 0 || index >= (*score)->porteeCount) return nullptr;
  return (*score)->portees[index];
}

// The channel number is the count of mask bits below the speaker's own bit. With mask 0x0B and
// speaker 0x08, bits 1 and 2 are set and 4 is not, so the channel is 2. The speaker must be a
// single bit; one absent from the mask gives -1.
int ChannelOfSpeaker(uint32_t mask, uint32_t speaker) {
  if (!(mask & speaker)) return -1;
  int channel = 0;
  for (uint32_t bit = 1; bit < speaker; bit <<= 1) channel += (mask & bit) ? 1 : 0;
  return channel;
}

// Either the staff's own parameters or the score-wide ones are enough, but a bus without a staff
// never uses overrides.
bool UsesMixerOverrides(Partition score, Portee staff) {
  return score && staff && ((*staff)->channelParams.set || (*score)->masterParams.set);
}

int MixerOverrideVolume(Portee staff) { return GetPorteeSoundParam(staff, FourCharCode("Volu"), 100); }

bool BusHasAliases(const MixBus* bus) {
  if (!gMixBuses || !bus) return false;
  for (int i = 1; i < gMixBusCount; ++i)
    if (gMixBuses[i].alias && gMixBuses[i].staffIndex == bus->staffIndex && &gMixBuses[i] != bus) return true;
  return false;
}

// Expects a resolved bus: it works on the one it is given and doesn't follow an alias.
void RunBusEffectControls(int32_t position, MixBus* bus) {
  if (!bus) return;
  Partition score = GetPlayingScore();
  Portee staff = ScoreStaffAt(score, bus->staffIndex);
  BusStepContext context{score, staff, UsesMixerOverrides(score, staff), gMixerRateHz, gMasterChannelsMinusOne + 1,
                         gMixerSpeakerMask};
  if (bus->changeCount == 0 && !context.useOverrides) return;
  // Positions before the start count as 0, so changes at time 0 take effect during the lead-in.
  const int32_t now = std::max(position, 0);
  if (bus->changes) {
    const auto* changes = reinterpret_cast<const BusParameterChange*>(*bus->changes);
    // nextChange remembers how far the list has been applied. With times 0, 0 and 480, position
    // 100 applies two and stops, leaving nextChange at 2. A change added out of order would wait
    // behind a later one.
    while (bus->nextChange < bus->changeCount && changes[bus->nextChange].time <= now)
      ApplyBusParameterChange(bus, changes[bus->nextChange++]);
  }
  // The updates follow the changes so that a ramp or switch due now already counts in this step.
  UpdateResonantFilter(bus, now, context);
  // Cleared here because UpdateOverdrive is skipped without a score, which would leave the flag
  // from an earlier step; overrideSlot below is reset for the same reason.
  bus->driveOverride = 0;
  if (score) UpdateOverdrive(bus, now, context);
  UpdateFlanger(bus, now, context);
  UpdateTone(bus, now, context);
  UpdateStereoMotion(bus, now, context);
  bus->overrideSlot = -1;
  if (score) UpdateSend(bus, now, context);
}

// Takes the longest single tail and not a sum. A tail of 240 steps gives 1200 ms, and one of 3000
// steps is cut to 1000 and gives 5000 ms.
int32_t MaxEffectTailMilliseconds() {
  int32_t longest = 0;
  for (int i = 0; gMixBuses && i < gMixBusCount; ++i) {
    const MixBus& bus = gMixBuses[i];
    if (bus.alias) continue;
    for (int32_t slot : {bus.effectSlot, bus.overrideSlot})
      longest = std::max(longest, std::min(EffectSlotTailSteps(slot), kLongestTailSteps));
  }
  return longest * 5;
}

/*
 * Fills the global table of function pointers that the model calls through. Most entries do
 * nothing or return a neutral value; the two time conversions calculate, both through MsPerTick
 * and Saturate, so one undoes the other up to rounding. The table is the only state kept here.
 */
#include "engine/model/playback_services.h"

#include <cmath>

#include "engine/model/score_instruments.h"

namespace {

// A score that is null or has no positive tempo counts as 120, so the result is never zero and
// OneTempoMsToTicks can divide by it; at 120 a quarter lasts 60000 / 120 = 500 ms.
double MsPerTick(Partition score) {
  int tempo = score && (*score)->tempo > 0 ? (*score)->tempo : 120;
  return 60000.0 / (tempo * static_cast<double>(kTicksPerQuarter));
}

// The range is tested before rounding because a result outside int32_t could not be stored. The
// first test is negated so that NaN, which fails the comparison, ends at INT32_MIN.
int32_t Saturate(double v) {
  if (!(v > INT32_MIN)) return INT32_MIN;
  if (v >= INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(std::lround(v));
}

int32_t OneTempoTicksToMs(Partition score, int32_t tick, bool) { return Saturate(tick * MsPerTick(score)); }
int32_t OneTempoMsToTicks(Partition score, int32_t ms, bool) { return Saturate(ms / MsPerTick(score)); }
bool VoiceOn() { return true; }

void NothingPlays(Partition) {}
bool OnlySynth(uint32_t* kind, int32_t* device) {
  *kind = kOutputSynth;
  *device = 0;
  return false;
}
int NoPreference() { return 0; }
void NoCacheFile(ScoreInstrument*) {}
void NoPresets(int32_t, ScoreInstrument*) {}
void NoBankSound(Partition, ScoreInstrument*) {}
bool NoPlayParts(Partition, int) { return false; }
VirtualInstrument* NoVirtualCopy(const VirtualInstrument*) { return nullptr; }
void FreeVirtualBlock(VirtualInstrument* instrument) { DisposePtr(instrument); }
VirtualInstrument* NoVirtualRead(const uint8_t*, size_t) { return nullptr; }
Handle NoVirtualWrite(const VirtualInstrument*) { return nullptr; }

// Until audio installs its streams: the quality output rate, 16 bits, and
// no stream.
uint32_t QualityOutputRate() { return 44100u << 16; }
int16_t SixteenBits() { return 16; }
void NoTrackConversion(Portee, int32_t, int16_t) {}
int16_t NoAudioStream(const char*, Portee, int32_t, int16_t) { return 0; }
void NoStreamFile(int16_t) {}
void NoStreamToFree(int16_t) {}

}  // namespace

PlaybackServices DefaultPlaybackServices() {
  // The braces null each pointer first, so an entry added to the struct but not set below is null,
  // not garbage.
  PlaybackServices s{};
  s.TicksToMilliseconds = OneTempoTicksToMs;
  s.MillisecondsToTicks = OneTempoMsToTicks;
  s.VoicePreference = VoiceOn;
  // Left null, so callers must test this entry before calling it.
  s.InvalidateSungStaves = nullptr;
  s.ReopenPlayingScoreDrivers = NothingPlays;
  s.ValidateOutputKind = OnlySynth;
  s.PercussionChannelPreference = NoPreference;
  s.DeleteInstrumentTempFile = NoCacheFile;
  s.LoadInstrumentPresets = NoPresets;
  s.CopyVirtualInstrument = NoVirtualCopy;
  s.DisposeVirtualInstrument = FreeVirtualBlock;
  s.ReadVirtualInstrumentBlock = NoVirtualRead;
  s.WriteVirtualInstrumentBlock = NoVirtualWrite;
  s.ResolveInstrumentBankSound = NoBankSound;
  s.IsInstrumentUsedForPlay = NoPlayParts;
  s.DigitalOutputRate = QualityOutputRate;
  s.DigitalOutputBits = SixteenBits;
  s.ChangeDigitalTrackFormat = NoTrackConversion;
  s.NewAudioStream = NoAudioStream;
  s.EnsureStreamFileOpen = NoStreamFile;
  s.FreeAudioStream = NoStreamToFree;
  return s;
}

PlaybackServices gPlaybackServices = DefaultPlaybackServices();

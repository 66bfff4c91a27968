// Playing digital tracks: every track bus owns a ring of one slot per 5-ms
// step of the track's frames. The filler (idle work, the output thread
// between buffers, the offline render) reads the stream ahead under the
// streams lock; the renderer on the output thread takes one slot per step
// and never touches the stream or its file.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "audio/playback/mixer/mix_buses.h"
#include "audio/playback/output/audio_locks.h"
#include "audio/playback/player/play_state.h"
#include "audio/playback/streams/audio_streams.h"
#include "audio/playback/streams/digital_tracks.h"
#include "audio/playback/tempo_map.h"
#include "engine/model/playback_preparation.h"
#include "engine/model/time_model.h"
#include "toolbox/core/memory.h"

namespace {

// Marks a filling pass in progress: a second caller returns at once instead of queueing for the
// streams lock.
std::atomic<bool> gStreamingTracks{false};

uint8_t SilenceOf(int16_t bits) { return bits == 8 ? 128 : 0; }

// The bus of a track that plays, null for any other index.
MixBus* TrackBus(int busIndex) {
  // Callers may dereference the ring of any bus returned here, since a bus without one counts as
  // no track.
  if (!gMixBuses || busIndex < 0 || busIndex >= gMixBusCount) return nullptr;
  MixBus* bus = &gMixBuses[busIndex];
  return !bus->alias && bus->isDigitalTrack && bus->ring ? bus : nullptr;
}

// One step of frames in bytes: at 48000 Hz and 16 bits, 239 * 2 = 478.
int SlotBytes(const MixBus* bus) { return StreamStepFrames(bus->trackRate) * (bus->trackBits / 8); }

// A value kept inside the signal's 32 bits, truncated toward zero.
int32_t Truncated(float value) {
  // The largest float below 2^31. Converting anything larger to int32_t would be undefined, so the
  // value is clamped first.
  constexpr float kLimit = 2147483520.0f;
  return static_cast<int32_t>(value > kLimit ? kLimit : value < -kLimit ? -kLimit : value);
}

int16_t NextSlot(int16_t slot) { return static_cast<int16_t>(slot + 1 >= kTrackRingSlots ? 0 : slot + 1); }

// The range list moves on past a pair whose end the track has passed.
void FollowRanges(MixBus* bus) {
  // The list holds pairs of first and last step, closed by a pair of -1; it is null outside range
  // play.
  if (!bus->trackRanges) return;
  const int32_t* pair = bus->trackRanges + 2 * bus->trackRangeIndex;
  // The last step is still played. With 100, 200, -1, -1 the position moves on at 201, where it
  // takes the start of the closing pair, -1, and FillRing then writes silence.
  if (pair[0] == -1 || pair[1] == -1 || pair[1] >= bus->trackPosition) return;
  ++bus->trackRangeIndex;
  bus->trackPosition = bus->trackRanges[2 * bus->trackRangeIndex];
}

// The writing side of the ring: trackPhase is the next slot to fill and trackStartOffset the next
// to play, negative while the lead-in is counted down. Runs under the streams lock, because it
// reads the stream.
void FillRing(MixBus* bus, Portee staff) {
  const int32_t frames = StreamStepFrames(bus->trackRate);
  const int slotBytes = SlotBytes(bus);
  // A limit per call keeps the streams lock from being held for a whole ring.
  for (int n = 0; n < kTrackSlotsPerCall; ++n) {
    const int16_t write = bus->trackPhase.load();
    const int16_t read = bus->trackStartOffset.load();
    // Were the ring filled completely, both indexes would be equal, which the renderer takes as
    // empty.
    const int16_t k = NextSlot(write);
    // One slot always stays empty; during the lead-in the renderer has not
    // reached slot 0 yet.
    if (read < 0 ? k == 0 : k == read) break;
    FollowRanges(bus);
    uint8_t* slot = reinterpret_cast<uint8_t*>(*bus->ring) + static_cast<size_t>(write) * slotBytes;
    // The position counts steps, so the product is formed in 64 bits and checked before it is
    // narrowed to a frame number.
    const int64_t first = static_cast<int64_t>(bus->trackPosition.load()) * frames;
    if (!staff || first < 0 || first > INT32_MAX)
      std::memset(slot, SilenceOf(bus->trackBits), static_cast<size_t>(slotBytes));
    else
      ReadStaffTrackFrames(staff, static_cast<int32_t>(first), slot, frames);
    // Published only after the slot is filled: the renderer stops at this index and so never plays
    // a half-written slot.
    bus->trackPhase.store(k);
    // A negative position stays as it is, so silence continues instead of counting up into the
    // track's beginning.
    if (bus->trackPosition.load() >= 0) bus->trackPosition.fetch_add(1);
  }
}

// The played tick of a score tick in range play; a tick at most 2 ticks
// before a bar's end is taken in that bar.
int32_t RangePlayedTime(Partition score, int32_t tick) {
  const int32_t next = GetMesureStartTime(score, GetMesureAtTime(score, tick) + 1);
  if (next - tick > 0 && next - tick <= 2) return ScoreTimeToPlayedTime(score, tick + 2) - 2;
  return ScoreTimeToPlayedTime(score, tick);
}

}  // namespace

int32_t DigitalTrackStepAt(int busIndex, int32_t tick) {
  const MixBus* bus = gMixBuses && busIndex >= 0 && busIndex < gMixBusCount ? &gMixBuses[busIndex] : nullptr;
  Partition score = GetPlayingScore();
  const int32_t frames = bus ? StreamStepFrames(bus->trackRate) : 0;
  // Also keeps a rate without a step from dividing by zero below.
  if (!score || frames <= 0) return 0;
  int32_t ms = 0;
  if (gPlayState.playMode == 1 && (*score)->playedSequence != nullptr)
    ms = TicksToMilliseconds(score, RangePlayedTime(score, tick), true);
  else if (gPlayState.playMode == 1)
    ms = TicksToMilliseconds(score, tick, false);
  else
    ms = TicksToMilliseconds(score, tick, true);
  // Counted in the track's own step length, which is not exactly 5 ms: at 48000 Hz, 1000 ms is
  // 48000 / 239 = 200.8, hence step 200, where 5-ms steps would also give 200 but drift apart
  // later.
  const float step = static_cast<float>(bus->trackRate) * static_cast<float>(ms) * 0.001f / static_cast<float>(frames);
  // Tested as a float, since casting a value beyond the 32-bit range would be undefined.
  return step >= 2147483520.0f ? INT32_MAX : static_cast<int32_t>(step);
}

void RestartDigitalTrack(int busIndex, int32_t tick) {
  {
    // The lock covers the reset only and is released at the closing brace, before
    // StreamDigitalTracks takes it again for the first slots.
    StreamsLockGuard lock;
    MixBus* bus = TrackBus(busIndex);
    Partition score = GetPlayingScore();
    if (!bus || !score) return;
    DisposePtrAndClear(reinterpret_cast<Ptr*>(&bus->trackRanges));
    bus->trackPosition = DigitalTrackStepAt(busIndex, tick);
    // The lead-in as a negative read index: a delay of 3 gives -3, and the renderer counts -3, -2,
    // -1 in silence before it plays slot 0.
    bus->trackStartOffset = static_cast<int16_t>(-GetPartitionDelay(score));
    bus->trackPhase = 0;
    bus->trackRangeIndex = 0;
    if (gPlayState.playMode == 1) {
      // Room for one pair and the closing pair. If memory is short the list stays null and the
      // track plays on without a range end.
      bus->trackRanges = reinterpret_cast<int32_t*>(NewPtr(4 * sizeof(int32_t)));
      if (bus->trackRanges) {
        const int32_t start = gPlayState.playStart;
        const int32_t last = gPlayState.playEnd;  // the range's end tick - 1
        bus->trackRanges[0] = bus->trackPosition;
        // An end of -1 makes FollowRanges stay on this pair, so an empty range sets no stop.
        bus->trackRanges[1] = start < last ? DigitalTrackStepAt(busIndex, last) : -1;
        bus->trackRanges[2] = -1;
        bus->trackRanges[3] = -1;
      }
    }
  }
  StreamDigitalTracks();
}

void StreamDigitalTracks() {
  Partition score = GetPlayingScore();
  // The score is tested first: the flag is raised only when the pass really runs and will clear it
  // again.
  if (!score || gStreamingTracks.exchange(true)) return;
  {
    StreamsLockGuard lock;
    for (int i = 0; i < gMixBusCount; ++i)
      if (MixBus* bus = TrackBus(i)) FillRing(bus, ScoreStaffAt(score, bus->staffIndex));
  }
  gStreamingTracks = false;
}

// Turns a native frame into a value from -1 up to just below 1; an unexpected width gives silence.
float TrackSampleToFloat(const uint8_t* slot, int32_t index, int bytesPerFrame) {
  const uint8_t* f = slot + static_cast<size_t>(index) * bytesPerFrame;
  switch (bytesPerFrame) {
    case 1:
      return static_cast<float>(f[0] - 128) / 128.0f;
    case 2:
      // The cast to 16 bits restores the sign: bytes 00 80 make 32768, which becomes -32768 and
      // then -1.0.
      return static_cast<float>(static_cast<int16_t>(f[0] | f[1] << 8)) / 32768.0f;
    case 3:
      // The sign comes from the upper two bytes and the low byte is added unsigned: FF FF FF gives
      // -1 * 256 + 255 = -1.
      return static_cast<float>(static_cast<int16_t>(f[1] | f[2] << 8) * 256 + f[0]) / 8388608.0f;
    case 4:
      // Assembled unsigned, so that shifting the top byte into the sign bit is well defined.
      return static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(f[0]) | static_cast<uint32_t>(f[1]) << 8 |
                                                     static_cast<uint32_t>(f[2]) << 16 |
                                                     static_cast<uint32_t>(f[3]) << 24)) /
             2147483648.0f;
    default:
      return 0.0f;
  }
}

// The reading side of the ring: turns one slot into one step of the bus's mono signal, resampled
// and scaled by volume, then advances the read index. True only when a slot was rendered.
bool RenderDigitalTrackStep(int busIndex, int volumePercent, int signalBits) {
  Partition score = GetPlayingScore();
  MixBus* bus = TrackBus(busIndex);
  if (!score || !bus) return false;
  const int n = gSamplesPerStep * (gMixerQuality >= 2 ? 2 : 1);
  Portee staff = ScoreStaffAt(score, bus->staffIndex);
  const StaffPlayBlock* block = StaffBlock(bus->staffIndex);
  // A staff without a play block counts as audible.
  const bool playing = staff && (!block || (block->plays && !block->silent));
  const int16_t read = bus->trackStartOffset.load();
  const int16_t write = bus->trackPhase.load();
  bool result = false;
  // During the lead-in, or when the filler has fallen behind, the step is silent and the result
  // false.
  if (playing && (read < 0 || read == write)) {
    if (bus->mono && n > 0) std::memset(bus->mono, 0, static_cast<size_t>(n) * sizeof(int32_t));
  } else if (playing && bus->mono && n > 0) {
    result = true;
    const int32_t frames = StreamStepFrames(bus->trackRate);
    const int bytes = bus->trackBits / 8;
    const int slotBytes = frames * bytes;
    const uint8_t* ring = reinterpret_cast<const uint8_t*>(*bus->ring);
    const uint8_t* slot = ring + static_cast<size_t>(read) * slotBytes;
    const int16_t next = NextSlot(read);
    // The slot after this one supplies the neighbour of the last frame; it is used only if it has
    // been filled, otherwise the signal is interpolated toward 0.
    const uint8_t* following = next != write ? ring + static_cast<size_t>(next) * slotBytes : nullptr;
    const int16_t volume = (*staff)->volume;
    // The volume glides across the step from the previous step's value, with 64 as unity, so a
    // change from 64 to 32 falls evenly from 1.0 toward 0.5 rather than jumping.
    float level = static_cast<float>(bus->trackPreviousVolume) / 64.0f;
    const float levelStep = (static_cast<float>(volume) / 64.0f - level) / static_cast<float>(n);
    bus->trackPreviousVolume = volume;
    // Full scale for the signal: 16 bits give 32768.
    float scale = std::ldexp(1.0f, signalBits - 1);
    if (volumePercent != 100) scale = scale * static_cast<float>(volumePercent) / 100.0f;
    // Source frames per output frame. With 220 frames into 440, u is 0.5, so output 3 falls at 1.5
    // and mixes frames 1 and 2 equally. Since i stays below n, j stays inside the slot.
    const float u = static_cast<float>(frames) / static_cast<float>(n);
    for (int i = 0; i < n; ++i) {
      const float x = static_cast<float>(i) * u;
      const auto j = static_cast<int32_t>(std::floor(x));
      const float f = x - static_cast<float>(j);
      float mix = TrackSampleToFloat(slot, j, bytes);
      if (f != 0.0f) {
        float after = 0.0f;
        if (j + 1 < frames)
          after = TrackSampleToFloat(slot, j + 1, bytes);
        else if (following)
          after = TrackSampleToFloat(following, 0, bytes);
        mix = mix * (1.0f - f) + after * f;
      }
      bus->mono[i] = Truncated(mix * level * scale);
      level += levelStep;
    }
  }
  // The slot is consumed even when the staff is muted, so the track stays in time. With an empty
  // ring the track position advances instead, and the filler skips the step that was missed.
  if (read != write)
    bus->trackStartOffset.store(read < 0 ? static_cast<int16_t>(read + 1) : NextSlot(read));
  else if (read >= 0 && bus->trackPosition.load() >= 0)
    bus->trackPosition.fetch_add(1);
  return result;
}

/*
 * Turns the playing score into device buffers and owns the configuration and voice table this
 * needs. InitDigitalOutput sizes the live configuration, copies it to gDevice, builds the buses
 * and opens the device unless the output is offline. Each refill then renders one buffer step by
 * step, with sizes from gDevice, but only while running is set. CloseDigitalOutput takes things
 * down from the device back to the voices. Refills and changes of the running flag share the
 * render lock.
 */
#include "audio/playback/output/digital_output.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "audio/playback/mixer/block_renderer.h"
#include "audio/playback/mixer/mix_buses.h"
#include "audio/playback/mixer/master_effects.h"
#include "audio/playback/output/audio_locks.h"
#include "audio/playback/output/wave_output.h"
#include "audio/playback/player/audible_position.h"
#include "audio/playback/player/play_clock.h"
#include "audio/playback/player/play_state.h"
#include "audio/playback/synth/output_format.h"
#include "audio/playback/synth/pitch_tables.h"
#include "audio/playback/synth/synth_voices.h"
#include "engine/model/engine_messages.h"
#include "toolbox/core/events.h"
#include "toolbox/core/memory.h"

DigitalOutputState gDigitalOutput{};

namespace {

DigitalOutputConfig gLive = [] {
  DigitalOutputConfig c{};
  SetDefaultOutputConfig(&c);
  return c;
}();
DigitalOutputConfig gDevice = gLive;
SynthVoice* gVoices = nullptr;
int gVoiceCount = 0;
int gVoiceSlotsUsed = 0;

// The voice table comes zeroed from the system: its pages are only made
// when a voice first sounds in them.
void FreeVoiceTable() {
  std::free(gVoices);
  gVoices = nullptr;
  gVoiceCount = 0;
  gVoiceSlotsUsed = 0;
}

// Entry i has i + 1 bits set, so a layout index equals channelsMinusOne: entry 3 is 51 = 1 + 2 +
// 16 + 32, four speakers.
constexpr std::array<uint32_t, 9> kSpeakerMasks = {1, 3, 11, 51, 59, 63, 319, 1599, 1855};

struct LatencyPreset {
  int16_t buffers;
  int16_t latency;
};
// Being constexpr, the table is ready when gLive's initialiser above reads it through
// SetLatencyPreset.
constexpr std::array<LatencyPreset, 3> kLatencyPresets = {{{4, 1500}, {2, 600}, {2, 360}}};

// Overload is judged once more than this many steps were counted.
constexpr int32_t kOverloadWindow = 1000;
constexpr int32_t kOverloadPercent = 2;

// The same fallback as in LeadTimeOf; it also keeps ComputeOutputSizes from dividing by zero.
int32_t Buffers(const DigitalOutputConfig& c) { return c.buffers > 0 ? c.buffers : 2; }

}  // namespace

DigitalOutputConfig& LiveOutputConfig() { return gLive; }
const DigitalOutputConfig& DeviceOutputConfig() { return gDevice; }

void SetDefaultOutputConfig(DigitalOutputConfig* c) {
  *c = DigitalOutputConfig{};
  c->rate = 44100u << 16;
  c->bits = 16;
  c->channelsMinusOne = 1;
  c->speakerMask = 3;
  c->voices = 32;
  c->quality = 1;
  c->effects = 1;
  c->tuning = 4400;
  SetLatencyPreset(c, 0);
  // The default device by name, so that a fresh set-up plays on it.
  CopyDefaultDeviceName(c->soundCard, sizeof c->soundCard);
}

// Preset 0 gives 1500 / 4 = 375 ms per buffer, already a multiple of 5, and 375 x 3 = 1125 ms of
// lead.
int32_t LeadTimeOf(int32_t buffers, int32_t latency) {
  if (buffers <= 0) buffers = 2;
  if (latency <= 0) latency = 500;
  const int32_t perBuffer = std::max<int32_t>(latency / buffers / 5 * 5, 5);
  return perBuffer * (buffers - 1);
}

void SetLatencyPreset(DigitalOutputConfig* c, int index) {
  if (!c || index < 0 || index >= static_cast<int>(kLatencyPresets.size())) return;
  c->buffers = kLatencyPresets[index].buffers;
  c->latency = kLatencyPresets[index].latency;
  c->leadTime = LeadTimeOf(c->buffers, c->latency);
}

int OutputChannelCount(const DigitalOutputConfig* c) { return (c ? *c : gLive).channelsMinusOne + 1; }

uint32_t OutputSpeakerMask(const DigitalOutputConfig* c) { return (c ? *c : gLive).speakerMask & 0xFFFF; }

uint32_t SpeakerMaskOfLayout(int layout) {
  return layout >= 0 && layout < static_cast<int>(kSpeakerMasks.size()) ? kSpeakerMasks[layout] : 0;
}

// A step is a two-hundredth of a second with the fraction dropped: 44100 / 200 = 220.5 gives 220
// frames, which any unlisted rate gets too.
int GetMixerBufferLength(uint32_t rateHz) {
  switch (rateHz) {
    case 11025: return 55;
    case 22050: return 110;
    case 48000: return 240;
    case 96000: return 480;
    default: return 220;
  }
}

// With 44100 Hz, 16 bits, stereo and preset 0, a step is 220 frames or 880 bytes, and a buffer
// holds 1500 / (4 x 5) = 75 steps, so 66000 bytes.
void ComputeOutputSizes(DigitalOutputConfig* c) {
  c->samplesPerStep = static_cast<int16_t>(GetMixerBufferLength(OutputRateHz(c->rate)));
  int32_t bytesPerStep = c->samplesPerStep;
  // Eight-bit samples are unsigned with their middle at 128; the wider ones are signed and rest at
  // 0.
  c->silence = 128;
  if (c->bits > 8) {
    bytesPerStep = c->samplesPerStep * (c->bits / 8);
    c->silence = 0;
  }
  bytesPerStep *= OutputChannelCount(c);
  c->bytesPerStep = static_cast<int16_t>(bytesPerStep);
  c->stepsPerBuffer = std::max<int32_t>(c->latency / (Buffers(*c) * 5), 2);
  c->bytesPerBuffer = bytesPerStep * c->stepsPerBuffer;
  c->samplesPerBuffer = c->samplesPerStep * c->stepsPerBuffer;
  int channel = 0;
  for (int bit = 0; bit < 32; ++bit) {
    c->speakerToChannel[bit] = 255;
    c->channelToSpeaker[bit] = 255;
  }
  // Channels are numbered in rising bit order: mask 51 has bits 0, 1, 4 and 5, so speaker bit 4
  // lands on channel 2.
  for (int bit = 0; bit < 32; ++bit) {
    if (!(c->speakerMask >> bit & 1)) continue;
    c->speakerToChannel[bit] = static_cast<uint8_t>(channel);
    c->channelToSpeaker[channel++] = static_cast<uint8_t>(bit);
  }
}

void AllocMixerVoiceTable(const DigitalOutputConfig& config) {
  const int count = config.voices > 0 ? config.voices : 0;
  // An unchanged count keeps the table with its voices and used-slot mark. After a failed
  // allocation gVoices is null, so the next call tries again.
  if (gVoices && count == gVoiceCount) return;
  FreeVoiceTable();
  if (count > 0) gVoices = static_cast<SynthVoice*>(std::calloc(static_cast<size_t>(count), sizeof(SynthVoice)));
  if (gVoices) gVoiceCount = count;
  gLive.voicesAllocated = static_cast<int16_t>(gVoiceCount);
}

SynthVoice* SynthVoices() { return gVoices; }
int SynthVoiceCount() { return gVoiceCount; }
int SynthVoiceSlotsUsed() { return std::min(gVoiceSlotsUsed, gVoiceCount); }

void NoteVoiceSlotUsed(const SynthVoice* voice) {
  if (!gVoices || voice < gVoices || voice >= gVoices + gVoiceCount) return;
  // The mark only rises until the table is freed: a start in slot 5 makes it 6, and a later start
  // in slot 2 leaves it there.
  gVoiceSlotsUsed = std::max(gVoiceSlotsUsed, static_cast<int>(voice - gVoices) + 1);
}

bool InitDigitalOutput() {
  DigitalOutputState& s = gDigitalOutput;
  if (s.initialised) return true;
  AllocMixerVoiceTable(gLive);
  if (!gVoices) {
    ReportError("Not any memory to allocate voices: please reduce the voice number in the Digital Configuration setup.");
  } else {
    ComputeOutputSizes(&gLive);
    // Copied before the device opens, so refills keep these sizes even if the live record is
    // edited during play.
    gDevice = gLive;
    if (!AllocateMixBuses(GetPlayingScore(), gLive)) return false;
    s.initialised = true;
    s.running = false;
    if (!s.offline && !OpenWaveOutput(gLive)) {
      ReportError("Can't initialise digital output please check your hardware setup.");
      CloseWaveOutput(true);
      s.initialised = false;
      return false;
    }
  }
  s.countedSteps = 0;
  s.missedSteps = 0;
  s.overload = false;
  return true;
}

void RefillOutputBuffer(uint8_t* buffer) {
  RenderLockGuard lock;
  DigitalOutputState& s = gDigitalOutput;
  // With 75 steps per buffer, 14 refills count 1050 steps and the next one judges them. One missed
  // buffer among them is 7500 / 1050 = 7 percent, enough to silence the output.
  if (s.countedSteps > kOverloadWindow) {
    if (s.missedSteps * 100 / s.countedSteps >= kOverloadPercent) s.overload = true;
    s.countedSteps = 0;
    s.missedSteps = 0;
  }
  const DigitalOutputConfig& c = gDevice;
  // The render lock lets its own thread in again, so this flag is what stops a refill nested
  // inside another; the nested buffer stays unwritten and counts as missed.
  const bool missed = s.reentry;
  if (!missed && s.initialised && s.running && buffer) {
    if (s.overload) {
      std::memset(buffer, c.silence, static_cast<size_t>(c.bytesPerBuffer));
    } else {
      s.reentry = true;
      const uint32_t t = TickCount();
      gPlayState.clockAtBuffer = static_cast<int32_t>(static_cast<float>(gPlayState.clock));
      RecordPlayPositionMarker(static_cast<int32_t>(t));
      MusicDocument* document = GetPlayingDocument();
      const PlayerSettings* settings = document ? &document->playerSettings : nullptr;
      // The step-size test keeps a zero size from looping forever, and the last block is cut to
      // what remains of the buffer.
      for (int32_t filled = 0, k = 0; c.bytesPerStep > 0 && filled < c.bytesPerBuffer; ++k) {
        const int32_t bytes = std::min<int32_t>(c.bytesPerStep, c.bytesPerBuffer - filled);
        // While play is halted the clock and sequencer stand still, but blocks are still rendered
        // to fill the buffer.
        if (gPlayState.run) {
          AdvancePlayClock();
          SequencerTick();
          ++s.renderedSteps;
        }
        RenderOutputBlock(settings, buffer + filled, bytes);
        filled += bytes;
        // Ticks run at 60 a second and steps at 200, so after ten steps the marker lies 3 ticks
        // past t.
        RecordPlayPositionMarker(static_cast<int32_t>(t + 60 * static_cast<uint32_t>(k + 1) / 200));
      }
      s.reentry = false;
    }
  }
  // A buffer met before the output runs goes back unchanged, never missed.
  s.countedSteps += c.stepsPerBuffer;
  if (missed) s.missedSteps += c.stepsPerBuffer;
}

void CountLateOutputBuffer() {
  RenderLockGuard lock;
  // Only the missed count grows here; the steps themselves are counted by the refill.
  gDigitalOutput.missedSteps += gDevice.stepsPerBuffer;
}

void CloseDigitalOutput() {
  DigitalOutputState& s = gDigitalOutput;
  if (!s.initialised) return;
  // The device goes first, before the buses and voices that its refills read are freed.
  if (!s.offline) CloseWaveOutput(true);
  CloseMixBuses();
  {
    RenderLockGuard lock;
    FreeMasterEffects();
  }
  FreePitchTables();
  s.initialised = false;
  s.running = false;
  FreeVoiceTable();
  gLive.voicesAllocated = 0;
}

void PauseDigitalOutput() {
  // The device is stopped before the render lock is taken, so the lock is not held across that
  // call.
  StopWaveOutput(true);
  RenderLockGuard lock;
  gDigitalOutput.running = false;
}

void SetDigitalOutputRunning(bool running) {
  RenderLockGuard lock;
  gDigitalOutput.running = running;
}

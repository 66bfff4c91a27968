#include "audio/playback/standins_digital_output.h"

#include <array>

#include "audio/playback/synth/pitch_tables.h"
#include "audio/playback/synth/synth_voices.h"
#include "engine/model/engine_messages.h"
#include "toolbox/core/memory.h"

namespace {

DigitalOutputConfig gLive = [] {
  DigitalOutputConfig c{};
  SetDefaultOutputConfig(&c);
  return c;
}();
SynthVoice* gVoices = nullptr;
int gVoiceCount = 0;
bool gInitialised = false;

constexpr std::array<uint32_t, 9> kSpeakerMasks = {1, 3, 11, 51, 59, 63, 319, 1599, 1855};

}  // namespace

DigitalOutputConfig& LiveOutputConfig() { return gLive; }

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
  c->leadTime = 1125;
}

uint32_t SpeakerMaskOfLayout(int layout) {
  return layout >= 0 && layout < static_cast<int>(kSpeakerMasks.size()) ? kSpeakerMasks[layout] : 0;
}

void AllocMixerVoiceTable(const DigitalOutputConfig& config) {
  const int count = config.voices > 0 ? config.voices : 0;
  if (gVoices && count == gVoiceCount) return;
  DisposePtrAndClear(reinterpret_cast<Ptr*>(&gVoices));
  gVoiceCount = 0;
  if (count == 0) return;
  gVoices = reinterpret_cast<SynthVoice*>(NewPtrClear(static_cast<Size>(sizeof(SynthVoice)) * count));
  if (gVoices) gVoiceCount = count;
}

SynthVoice* SynthVoices() { return gVoices; }
int SynthVoiceCount() { return gVoiceCount; }

bool InitDigitalOutput() {
  if (gInitialised) return true;
  AllocMixerVoiceTable(gLive);
  if (!gVoices) {
    ReportError("Not any memory to allocate voices: please reduce the voice number in the Digital Configuration setup.");
    return true;
  }
  if (!BuildPitchTables(gLive.tuning != 0 ? gLive.tuning : 4400)) return false;
  gInitialised = true;
  return true;
}

void CloseDigitalOutput() {
  if (!gInitialised) return;
  FreePitchTables();
  DisposePtrAndClear(reinterpret_cast<Ptr*>(&gVoices));
  gVoiceCount = 0;
  gInitialised = false;
}

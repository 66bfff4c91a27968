// korvalin-engine vi-pluck P.vph P.vpl STRING FRET STRENGTH MS OUT.wav:
// one string of a physical preset, prepared at 44100 Hz as the sound model
// prepares it, fingered at a fret, plucked at the strum distance of the
// strength and rendered through its pickups for MS milliseconds into a
// mono 16-bit WAV. A string or fret the preset lacks plays nothing: the
// file is silent, as the note would be.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "audio/instruments/virtual/body_model.h"
#include "audio/instruments/virtual/string_excitation.h"
#include "audio/instruments/virtual/string_model.h"
#include "audio/instruments/virtual/virtual_instrument.h"
#include "engine/model/score_instruments.h"
#include "toolbox/core/program_folders.h"
#include "tools/korvalin_engine/command_files.h"
#include "tools/korvalin_engine/commands.h"
#include "tools/korvalin_engine/virtual_presets.h"

namespace {

constexpr long kPluckRate = 44100;
constexpr long kLongestPluck = 600000;  // milliseconds
constexpr int kStepSamples = kPluckRate / 200;
// The renderer mixes a string at half level.
constexpr float kMixGain = 0.5f;

struct PluckRequest {
  const char* physical;
  const char* playing;
  long string;
  long fret;
  float strength;
  long milliseconds;
  const char* output;
};

bool ParseStrength(const char* text, float* value) {
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text, &end);
  if (errno != 0 || end == text || *end != 0 || !std::isfinite(v)) return false;
  *value = static_cast<float>(v);
  return true;
}

// As the model is prepared for playing: body, slap table, loops, tables
// and the strings' microphone reach.
bool PrepareModel(VirtualInstrument* record) {
  record->working = record->playing;
  BodyModel& body = record->body;
  body.preparedRate = static_cast<float>(kPluckRate);
  if (!PrepareBody(&body) || !BuildSlapTable(record)) return false;
  for (int i = 0; i < record->nbStrings; ++i) {
    VirtualString* s = record->strings ? record->strings[i] : nullptr;
    if (!s) continue;
    s->index = i;
    FreeHarmonicTables(s);
    SetupStringModel(s, body.sympathyPower, body.sympathyDecay, body.sympathySharpness, body.sympathyDetune,
                     body.preparedRate);
  }
  for (int i = 0; i < record->nbStrings; ++i) {
    VirtualString* s = record->strings ? record->strings[i] : nullptr;
    if (!s) continue;
    BuildHarmonicTables(s, &body);
    s->micReach = StringMicrophoneReach(record, i);
  }
  record->masterGain = 1.0f;
  record->currentMute = record->working.startMute;
  record->currentStopMute = record->working.stopMute;
  record->prepared = 1;
  return true;
}

// The string that plays the request, or null with the reason on standard
// error.
VirtualString* FingeredString(VirtualInstrument* record, const PluckRequest& r) {
  if (r.string >= record->nbStrings || !record->strings || !record->strings[r.string]) {
    std::fprintf(stderr, "korvalin-engine: the preset has no string %ld (it has %d): nothing plays\n", r.string,
                 static_cast<int>(record->nbStrings));
    return nullptr;
  }
  VirtualString* s = record->strings[r.string];
  if (r.fret >= s->nbfrets || !s->frets) {
    std::fprintf(stderr, "korvalin-engine: string %ld has no fret %ld (it has %d): nothing plays\n", r.string, r.fret,
                 static_cast<int>(s->nbfrets));
    return nullptr;
  }
  return s;
}

void Pluck(VirtualInstrument* record, VirtualString* s, const PluckRequest& r) {
  s->mutePrevious = s->muteTarget;
  s->muteTarget = record->currentMute;
  s->muteRamp = 0.0f;
  // Just behind the fret, so that snapping selects it.
  SetStringTarget(s, s->frets[r.fret] * 1.02f, 1.0f, 0.0f);
  const float distance = StrumDistance(record->working, r.strength, static_cast<int>(r.fret), s->nbfrets);
  ExciteString(record, s, AdjustPluckPosition(record, static_cast<int>(r.string), distance), r.strength, 0.0f);
}

std::vector<int16_t> Render(VirtualInstrument* record, VirtualString* s, int index, long frames) {
  std::vector<int16_t> out(static_cast<size_t>(frames), 0);
  if (!s) return out;
  for (long start = 0; start < frames; start += kStepSamples) {
    UpdateStringBlock(s, kStepSamples);
    for (long i = start; i < start + kStepSamples && i < frames; ++i) {
      const float v = StringSample(record, index, 0.0f, record->masterGain) * kMixGain * 32767.0f;
      const float clamped = v > 32767.0f ? 32767.0f : (v < -32768.0f ? -32768.0f : v);
      out[static_cast<size_t>(i)] = static_cast<int16_t>(std::lrint(clamped));
    }
  }
  return out;
}

int PluckAndWrite(ScoreInstrument* instrument, const PluckRequest& r) {
  if (!LoadVirtualPresets(instrument, r.physical, r.playing)) return 1;
  VirtualInstrument* record = instrument->virtualInstrument;
  if (!PrepareModel(record)) {
    std::fprintf(stderr, "korvalin-engine: the body of \"%s\" cannot be prepared\n", r.physical);
    return 1;
  }
  VirtualString* s = FingeredString(record, r);
  if (s) Pluck(record, s, r);
  const long frames = r.milliseconds * kPluckRate / 1000;
  const std::vector<int16_t> samples = Render(record, s, static_cast<int>(r.string), frames);
  return WritePcmWave(r.output, kPluckRate, 1, samples.data(), samples.size()) ? 0 : 1;
}

}  // namespace

int ViPluckCommand(int argc, char** argv) {
  if (argc != 7) return Usage("vi-pluck");
  PluckRequest r{argv[0], argv[1], 0, 0, 0.0f, 0, argv[6]};
  if (!HasExtension(r.physical, "vph") || !HasExtension(r.playing, "vpl")) return Usage("vi-pluck");
  if (!ParseNumber(argv[2], 0, 32767, &r.string) || !ParseNumber(argv[3], 0, 32767, &r.fret) ||
      !ParseStrength(argv[4], &r.strength) || !ParseNumber(argv[5], 1, kLongestPluck, &r.milliseconds))
    return Usage("vi-pluck");
  if (r.strength < 0.0f || r.strength > 1.0f) {
    const float kept = r.strength < 0.0f ? 0.0f : 1.0f;
    std::fprintf(stderr, "korvalin-engine: strength %g is played as %g\n", static_cast<double>(r.strength),
                 static_cast<double>(kept));
    r.strength = kept;
  }
  SendMessagesToConsole();
  FindProgramFolders();
  auto* instrument = new ScoreInstrument();
  instrument->virtualInstrument = NewVirtualInstrument();
  int result = 1;
  if (instrument->virtualInstrument) result = PluckAndWrite(instrument, r);
  DisposeVirtualInstrument(instrument->virtualInstrument);
  delete instrument;
  return result;
}

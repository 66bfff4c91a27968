#include "audio/playback/synth/synth_voices.h"

#include <algorithm>
#include <cmath>

#include "audio/playback/output/digital_output.h"
#include "audio/playback/synth/note_start.h"
#include "audio/playback/synth/output_format.h"
#include "audio/playback/synth/pitch_tables.h"
#include "engine/model/param_curves.h"
#include "engine/model/score_instruments.h"

namespace {

constexpr int32_t kSemitoneCents = 100;

int32_t FloorDivide(int32_t a, int32_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// How far key stands from the voice's root key, in 1/256 semitone: a zone
// tuned other than a semitone a key moves that many cents a key.
int32_t KeyShift(const SynthVoice& v, int key) {
  const int32_t keys = key - v.rootKey;
  if (v.scaleTuningChange == 0) return keys * 256;
  const int64_t cents = int64_t{keys} * (kSemitoneCents + v.scaleTuningChange);
  return FloorDivide(static_cast<int32_t>(cents * 256 + kSemitoneCents / 2), kSemitoneCents);
}

constexpr uint32_t kFreqKey = FourCharCode("Freq");
constexpr uint32_t kVoluKey = FourCharCode("Volu");

// The staff's setting of a sound parameter, the value given when none.
int StaffParam(const SynthVoice& v, uint32_t key, int value) {
  Portee staff = VoiceStaff(v);
  return staff ? GetPorteeSoundParam(staff, key, value) : value;
}

// An envelope value scaled by the staff's mixer-override volume.
int32_t StaffVolume(const SynthVoice& v, int32_t e) {
  const int volume = StaffParam(v, kVoluKey, kUnsetParam);
  if (volume == kUnsetParam) return e;
  return static_cast<int32_t>(std::max<int64_t>(0, int64_t{e} * volume / 100));
}

void Vibrato(SynthVoice* v) {
  const int16_t w = StepLFO(&v->vibrato);
  const int32_t sampleHz = static_cast<int32_t>(OutputRateHz(v->sampleRate)) >> 8;
  if (w == 0 || sampleHz == 0) return;
  const int32_t semitone = FloorDivide(KeyShift(*v, v->key), 256);
  const int64_t d = int64_t{PitchStep(v->sampleRate, semitone + 1, 0)} - PitchStep(v->sampleRate, semitone, 0);
  const int64_t outputHz = OutputRateHz(LiveOutputConfig().rate) >> 8;
  const int64_t delta = ((d * w / 10000) >> 2) * outputHz / sampleHz * 4;
  v->step = static_cast<int32_t>(std::clamp<int64_t>(v->step + delta, 0, INT32_MAX));
}

void Tremolo(SynthVoice* v) {
  const int32_t t = StepLFO(&v->tremolo);
  const auto g = static_cast<int16_t>(t / 2 - v->tremolo.currentDepth / 2 + 32767);
  if (g == 0) return;
  v->envelopeLevel = static_cast<int16_t>(std::clamp(v->envelopeLevel * g >> 15, 0, 32767));
}

}  // namespace

int32_t VoiceKeyStep(const SynthVoice& v, int key, int32_t shift) {
  const int32_t at = KeyShift(v, key) + shift;
  const int32_t semitones = FloorDivide(at, 256);
  return PitchStep(v.sampleRate, semitones, at - semitones * 256);
}

Portee VoiceStaff(const SynthVoice& v) {
  if (!v.score || v.staff < 0 || v.staff >= (*v.score)->porteeCount) return nullptr;
  return (*v.score)->portees[v.staff];
}

ScoreInstrument* VoiceInstrument(const SynthVoice& v) {
  return v.score ? GetScoreInstrument(v.score, v.instrumentIndex) : nullptr;
}

void UpdateVoiceControl(SynthVoice* v) {
  if (v->state == kVoiceHeld && --v->holdCount <= 0) ReleaseVoice(v);
  if (v->state == kVoiceFree) return;
  if (v->releaseStep >= 0 && --v->releaseStep < 0) {
    // The loop stops so that the sample's tail plays out.
    v->loopLength = 0;
    v->end = std::max<int32_t>(static_cast<int32_t>(v->frameCount) * 2 - 2, 0);
  }
  const bool released = v->state != kVoicePlaying && v->state != kVoiceHeld;
  if (v->position >= v->end - v->loopLength) v->amplitudeEnvelope.loopReached = 1;
  const int32_t e = StaffVolume(*v, StepEnvelope(&v->amplitudeEnvelope, released, nullptr) / 256);
  v->envelopeLevel = static_cast<int16_t>(std::clamp(v->level * e / 128, 0, 32767));
  const EnvelopeRecord& a = v->amplitudeEnvelope;
  if ((a.index > 2 && a.index >= a.count) || (v->state == kVoicePlaying && a.sustaining && e < 1)) {
    v->state = kVoiceFree;
    return;
  }
  int p = StepEnvelope(&v->pitchEnvelope, released, nullptr);
  p = StaffParam(*v, kFreqKey, p);
  if (p != 0) {
    const auto p16 = static_cast<int16_t>(p);
    v->step = VoiceKeyStep(*v, v->key, p16);
  } else {
    v->step = v->baseStep;
  }
  v->vibrato.currentDepth = static_cast<int16_t>(v->vibrato.depth * StepEnvelope(&v->vibratoEnvelope, released, nullptr) >> 15);
  v->tremolo.currentDepth = static_cast<int16_t>(v->tremolo.depth * StepEnvelope(&v->tremoloEnvelope, released, nullptr) >> 15);
  if (v->vibrato.depth != 0) Vibrato(v);
  if (v->tremolo.depth != 0) Tremolo(v);
}

void MixVoicesIntoBuffer(int32_t* buffer, int frames) {
  SynthVoice* voices = SynthVoices();
  const bool ramps = LiveOutputConfig().quality > 0;
  for (int i = 0; i < SynthVoiceSlotsUsed(); ++i) {
    SynthVoice& v = voices[i];
    if (v.state == kVoiceFree) continue;
    v.currentGain = v.envelopeLevel;
    UpdateVoiceControl(&v);
    if (v.envelopeLevel < 0) v.envelopeLevel = 0;
    if (v.state == kVoiceFree) continue;
    if (ramps && frames > 0) v.gainStep = (v.envelopeLevel - v.currentGain) * 65536 / frames;
    if (v.step == 0) continue;
    if (v.residual != 0) {
      // A stolen voice's last value fades out instead of clicking.
      const int m = frames / 2;
      for (int j = 0; m > 0 && j <= m && j < frames; ++j)
        buffer[j] += static_cast<int32_t>(int64_t{v.residual} * (m - j) / m);
      v.residual = 0;
    }
    MixVoiceInterpolated(&v, buffer, frames, kSignalBits);
  }
}

bool AnyVoiceSounding() {
  const SynthVoice* voices = SynthVoices();
  for (int i = 0; i < SynthVoiceSlotsUsed(); ++i)
    if (voices[i].state != kVoiceFree) return true;
  return false;
}

// The note's amplitude envelope and the glide coefficients of its pitch.
#include <cmath>

#include "audio/voice/sung_modulation.h"

namespace {

// The release never takes fewer steps than this.
constexpr int32_t kShortestRelease = 10;

// The share of the distance left after the glide time: half a percent for
// the voice's own glide, a fifth for a note's.
float DriftCoefficient(float percent, int32_t noteSteps, int16_t glidePercent, const VoiceParams* params) {
  float time = 0;
  float residue = 0;
  if (glidePercent < 0) {
    time = percent * static_cast<float>(noteSteps) * 0.01f;
    if (time < params->F0_Drift_minDuree) time = params->F0_Drift_minDuree;
    if (time > params->F0_Drift_maxDuree) time = params->F0_Drift_maxDuree;
    residue = 0.5f;
  } else {
    time = static_cast<float>(glidePercent) * static_cast<float>(noteSteps) * 0.01f;
    residue = 20;
  }
  if (!(time > 0)) return 1;
  return static_cast<float>(1 - std::exp(std::log(residue * 0.01) / time));
}

bool IsConsonant(int fragmentKind) { return fragmentKind >= 1 && fragmentKind <= 3; }

// The step towards a target at a speed: 5 is the fastest (4.9 + 0.1).
float SpeedStep(float speed, float span) { return (1 - (speed - 5) * (1 / span)) * 4.9f + 0.1f; }

void EnterNextStage(SungVoice* v, int fragmentKind, int32_t release) {
  const VoiceParams& p = v->params;
  v->envStage += 1;
  v->envAdvance = 0;
  switch (v->envStage) {
    case kEnvelopeAttack:
      if (IsConsonant(fragmentKind)) {
        v->envTarget = 2 * p.enveloppe_coeff_consonne;
        v->envStep = SpeedStep(p.enveloppe_attaque_consonne, 65);
        v->envVowelAttack = 0;
      } else {
        v->envTarget = 2 * p.enveloppe_coeff_max;
        v->envStep = SpeedStep(p.enveloppe_attaque_voyelle, 65);
        v->envVowelAttack = 1;
      }
      break;
    case kEnvelopeDecay:
      v->envTarget = 2 * p.enveloppe_coeff_sustain;
      v->envStep = SpeedStep(p.enveloppe_chute, 115);
      v->envVowelAttack = 0;
      break;
    case kEnvelopeRelease:
      v->envTarget = 2 * p.enveloppe_coeff_weak;
      v->envStep = (v->envTarget - v->envLevel) / static_cast<float>(release);
      v->envVowelAttack = 0;
      break;
    default:
      break;
  }
  if ((v->envStage == kEnvelopeAttack || v->envStage == kEnvelopeDecay) && v->envLevel > v->envTarget)
    v->envStep = -v->envStep;
}

}  // namespace

void SetPitchDriftCoefficients(VoiceParams* params, int32_t noteSteps, int16_t glidePercent) {
  if (params->F0_Drift_current == 0) params->F0_Drift_current = -1;
  if (noteSteps == params->F0_Drift_noteLength) return;
  params->F0_Drift_noteLength = noteSteps;
  params->F0_Drift_coeffRise =
      DriftCoefficient(params->F0_Drift_pourcentNoteStableMontee, noteSteps, glidePercent, params);
  params->F0_Drift_coeffFall =
      DriftCoefficient(params->F0_Drift_pourcentNoteStableDescente, noteSteps, glidePercent, params);
}

void StepSungEnvelope(SungVoice* voice, int fragmentKind, bool steady, float dynamic, float* level,
                      float* pitchRatio) {
  const VoiceParams& p = voice->params;
  int32_t release =
      static_cast<int32_t>((p.enveloppe_relache - 5) * (1.0f / 195) * static_cast<float>(voice->envNoteSteps));
  if (release < kShortestRelease) release = kShortestRelease;
  // A vowel restarts an attack that began on a consonant.
  if (voice->envStage == kEnvelopeAttack && (fragmentKind == 0 || fragmentKind == 4 || fragmentKind == 5) &&
      !voice->envVowelAttack) {
    voice->envAdvance = 1;
    voice->envStage = kEnvelopeBeforeNote;
  }
  if (voice->envAdvance) EnterNextStage(voice, fragmentKind, release);
  voice->envLevel += voice->envStep;
  if ((voice->envStep > 0 && voice->envLevel >= voice->envTarget) ||
      (voice->envStep <= 0 && voice->envLevel <= voice->envTarget)) {
    voice->envLevel = voice->envTarget;
    // A consonant's attack holds until a vowel comes; the sustain holds
    // until the note's last steps.
    if ((voice->envStage == kEnvelopeAttack && voice->envVowelAttack) ||
        (voice->envStage == kEnvelopeDecay && voice->envStepCount > voice->envNoteSteps - release))
      voice->envAdvance = 1;
  }
  voice->envStepCount += 1;
  float out = 0;
  if (dynamic > 0) {
    out = (100 - (100 - dynamic) * p.RangeVelociteNotes * 0.01f) * voice->envLevel * 0.01f;
    if (out < 0) out = 0;
  }
  *level = out;
  *pitchRatio = steady ? 1.0f : static_cast<float>(std::pow(2.0, p.PitchAttaque / 12.0));
}

#include "audio/playback/synth/synth_sound_services.h"

namespace {

bool NoBase() { return false; }
bool NoSound(ScoreInstrument*) { return false; }
Handle NoConversion(Handle) { return nullptr; }
bool NoCompanions(ScoreInstrument*, int16_t) { return false; }
bool NoSample(Handle, VoiceSampleFacts*) { return false; }

}  // namespace

SynthSoundServices DefaultSynthSoundServices() {
  SynthSoundServices s{};
  s.SoundBaseAvailable = NoBase;
  s.LocateInstrumentSound = NoSound;
  s.ConvertToPlaySample = NoConversion;
  s.WriteSampleTempFile = NoCompanions;
  s.ReadPlaySample = NoSample;
  return s;
}

SynthSoundServices gSynthSoundServices = DefaultSynthSoundServices();

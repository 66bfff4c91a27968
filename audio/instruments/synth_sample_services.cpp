/*
 * Fills the synthesizer's global table of function pointers, so the synthesizer reaches the sound
 * base and its samples through gSynthSoundServices alone.
 */
#include "audio/instruments/synth_sample_services.h"

#include "audio/instruments/instrument_sound_lookup.h"
#include "audio/instruments/sample_filters.h"
#include "audio/instruments/sound_bank_files.h"
#include "audio/instruments/sound_samples.h"
#include "audio/playback/synth/synth_sound_services.h"

namespace {

// Reads the flag at each call, so a sound base loaded after installation counts too.
bool SoundBaseAvailable() { return gLoadedSoundBase.loaded; }

// Null when the header cannot be read; the source's own rate is kept.
Handle ConvertToPlaySample(Handle source) {
  SampleHeader header;
  if (!ReadSampleHeader(source, &header)) return nullptr;
  return CvtBuffDugit(source, 16, header.rate, 0);
}

bool ReadPlaySample(Handle sample, VoiceSampleFacts* facts) {
  SampleHeader h;
  // On false the facts are left untouched.
  if (!IsPlayableSample(sample, &h)) return false;
  *facts = {h.rate, h.rootKey, h.highestKey, h.loopStart, h.loopEnd, h.frameCount};
  return true;
}

}  // namespace

void InstallSynthSoundServices() {
  SynthSoundServices& s = gSynthSoundServices;
  s.SoundBaseAvailable = SoundBaseAvailable;
  s.LocateInstrumentSound = LocateInstrumentSound;
  s.ConvertToPlaySample = ConvertToPlaySample;
  s.WriteSampleTempFile = WriteSampleTempFile;
  s.ReadPlaySample = ReadPlaySample;
}

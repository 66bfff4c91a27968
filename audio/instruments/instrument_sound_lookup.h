// Finding an instrument's sound in the loaded base: its template, from
// whichever of the three template types the bank file uses, into the
// instrument's sample set; every sample the template names, from the bank
// file or from the base's external sample files; and the sound's vibrato,
// tremolo and effect settings.
#pragma once

#include <cstdint>

#include "audio/instruments/instrument_templates.h"
#include "engine/model/score_instruments.h"
#include "toolbox/core/memory.h"

// Finds the instrument's sound, else the nearest available one, and
// records the id played; false with a message when neither can be loaded.
bool LocateInstrumentSound(ScoreInstrument* instrument);
// The template and every sample it names, then the sound's settings; true
// when the template was built and every named sample was found, or when the
// bank file holds no template for the id.
bool LoadDgitTemplate(int16_t id, ScoreInstrument* instrument);
// Builds the native template of the id into *t and the instrument's sample
// set; the reference of the bank file that held it, 0 when the instrument
// has samples of its own or the file holds no template for the id, -1 when
// no base is loaded, the id has no bank file or the template is damaged.
int16_t BuildInstrumentTemplate(int16_t id, ScoreInstrument* instrument, InstrumentTemplate* t);
// One sample of the base's external sample file of a sound, in native
// order; null when the file or the record is missing or damaged.
Handle LoadDigitalSoundFile(int16_t soundId, int16_t sampleNumber);
// Where the records of the external sample files are is remembered once per
// base; loading a base forgets it.
void ForgetExternalSampleIndex();
void LoadInstrumentVibrato(int16_t id, ScoreInstrument* instrument);
void LoadInstrumentTremolo(int16_t id, ScoreInstrument* instrument);
void LoadInstrumentEffectPreset(int16_t id, ScoreInstrument* instrument);
// The three above, for an instrument that takes its samples from another.
void LoadInstrumentPresets(int32_t soundId, ScoreInstrument* instrument);

// The sample set takes the template field by field.
void FillSampleSetFromTemplate(const InstrumentTemplate& t, SampleSet* set);

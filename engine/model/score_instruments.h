// A score's instrument table: the records that staves name by index and
// that the import, the native file and playback fill and read, and the
// operations that create, name, find, copy, share and release them.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"
#include "toolbox/core/folders.h"  // FourCharCode
#include "toolbox/core/memory.h"

constexpr int kInstrumentSampleSlots = 256;
constexpr int kInstrumentTableStep = 16;
constexpr int16_t kNoSavedTransposition = 9999;

constexpr uint32_t kOutputSynth = FourCharCode("obsn");
constexpr uint32_t kOutputVirtual = FourCharCode("tlvs");
constexpr uint32_t kOutputMidi = FourCharCode("midi");

// Effect settings, kept as the bytes presets and native files hold; the
// values are addressed by byte position, in the machine's order.
struct EffectSettings {
  uint8_t bytes[156];
};
int16_t EffectValue16(const EffectSettings& e, int position);
void SetEffectValue16(EffectSettings* e, int position, int16_t value);
int32_t EffectValue32(const EffectSettings& e, int position);
void SetEffectValue32(EffectSettings* e, int position, int32_t value);
void InitEffectSettings(EffectSettings* e);

// Layer modes of a sample set: velocity layers, or stacked zones (every
// slot whose key range holds the key sounds, as layered zones do).
constexpr uint8_t kVelocityLayers = 1;
constexpr uint8_t kStackedZones = 2;

struct SampleZone {
  int16_t envelopeA;  // 9999 at creation
  int16_t envelopeB;
  int16_t envelopeC;
  int16_t sustainThroughRelease;  // nonzero: the loop runs on after note-off
  int32_t attackFrames;
  int8_t layer;
  uint8_t envelopeD;
  uint8_t envelopeE;
  uint8_t lowestKey;  // of the slot's key range, when the set stacks its zones
  int16_t sustainCentibels;  // where a decay stops and holds, below the peak; 0: it falls to silence
  int16_t scaleTuningChange;  // cents from one key to the next beyond 100; 0: a semitone a key
};

struct SampleSegment {
  uint8_t kind;
  int32_t values[3];
};

struct SampleSet {
  int16_t pedal;  // sustain-pedal amount 0..100
  uint8_t customSamples;  // the samples belong to the score
  uint8_t samplesLoaded;
  int16_t fixedSynthKey;
  int16_t exclusiveGroup;
  int16_t gainPerMille;
  int16_t velocitySplit;
  int16_t lowFadeStart;
  int16_t highFadeEnd;
  int16_t velocityCurve;
  uint8_t velocityLayering;
  SampleSegment segments[4];
  uint8_t layerMode;  // 0, kVelocityLayers or kStackedZones
  uint8_t layerCurves[14];
  int16_t zoneCount;
  SampleZone zones[kInstrumentSampleSlots];
};

struct VirtualInstrument;

struct ScoreInstrument {
  int16_t index;
  int32_t openCount;  // staff drivers opened on this record
  uint8_t used;
  uint8_t soundIdDrivesMidi;
  uint8_t fixedKey;
  int32_t soundId;
  VirtualInstrument* virtualInstrument;
  char virtualText[2048];
  int32_t loadedSoundId;
  char name[80];
  uint32_t outputKind;
  int32_t device;
  int16_t transposition;
  int16_t savedTransposition;
  int16_t velocityOffset;
  int16_t velocityGain;
  int16_t channel;  // 0-based, 9 percussion
  uint8_t volumeEnabled;
  int16_t volume;
  uint8_t panEnabled;
  int16_t pan;
  uint8_t elevationEnabled;
  int16_t elevation;
  uint8_t reverbEnabled;
  int16_t reverb;
  uint8_t chorusEnabled;
  int16_t chorus;
  uint8_t vibratoEnabled;
  int16_t vibrato[4];  // delay, fade-in, period, amount
  uint8_t tremoloEnabled;
  int16_t tremolo[4];  // delay, fade-in, period, depth
  uint8_t effectsEnabled;
  EffectSettings effects;
  int16_t reservedValue;
  int16_t midiProgram;
  uint8_t midiBankEnabled;
  int16_t midiBank;
  int16_t fixedMidiKey;
  uint8_t waveTable[512];
  SampleSet sampleSet;
  Handle sourceSamples[kInstrumentSampleSlots];
  Handle playSamples[kInstrumentSampleSlots];
  Handle highSamples[kInstrumentSampleSlots];
  Handle lowSamples[kInstrumentSampleSlots];
  // Names the run's filtered-sample file of an instrument with samples of
  // its own; 0 until that file is first needed.
  int32_t filteredSampleSerial;
};

// What the table asks of playback, the sound banks and the preferences goes
// through gPlaybackServices (playback_services.h).

// The record at an index, null outside the table.
ScoreInstrument* GetScoreInstrument(Partition score, int index);
// The first free slot, the table grown by 16 when none; -1 without memory.
int NewScoreInstrument(Partition score);
// The slot free to be taken again; its sounds go when it is.
void FreeScoreInstrumentSlot(Partition score, int index);
// The table grown at once to the size `more` new records would grow it
// to one by one, so that their copies and fresh pages are paid once.
bool ReserveScoreInstruments(Partition score, int more);
// Replaces the table by n unused default records.
bool AllocScoreInstruments(Partition score, int n);
void InitSampleSetDefaults(ScoreInstrument* record);
// A new named instrument for the staff; false when none could be made.
bool AddStaffInstrument(Partition score, Portee staff);
void SetStaffDefaultSound(Partition score, int32_t staffKind, ScoreInstrument* record);
// True when a staff or a part made for playing uses the instrument; the
// native writer stores only those.
bool IsInstrumentInUse(Partition score, int index);
// Makes the staff's instrument a copy of the other staff's that plays one
// key, and the staff a percussion line; false without memory.
bool MakeFixedKeyInstrumentFrom(Portee staff, Portee other, int key);
int FindFreeChannel(Partition score);
void SetInstrumentName(Partition score, int index, const char* text);
int FindInstrumentByName(Partition score, const char* text);
bool ResetInstrumentOpenCounts(Partition score);
void FreeScoreInstruments(ScoreInstrument* table, int count);
void ReleaseInstrumentSounds(ScoreInstrument* record);
bool DuplicateInstrumentSamples(ScoreInstrument* destination, const ScoreInstrument* source, bool allBanks);
bool ShareLoadedSamples(Partition score, ScoreInstrument* record);

constexpr char kMetronomeBellName[] = "Metronome Bell";
constexpr char kMetronomeClickName[] = "Metronome Click";
// The metronome's bell and click instruments (percussion keys 34 and 33),
// made at the next free indices; one that cannot be made is skipped.
void AddMetronomeInstruments(Partition score);

// A staff note becoming sound: key and velocity resolved, a tie continued
// instead of struck again, the sample (with its velocity companion or
// layer) chosen, a voice taken (stolen when all are busy) and filled; and
// the release of one voice.
#pragma once

#include <cstdint>

#include "audio/playback/synth/synth_voices.h"
#include "engine/model/model_records.h"
#include "engine/model/score_instruments.h"

struct StaffDriver;

// The note-on slot of the synthesizer's driver: key and velocity -1 take
// the object's own; object -1 is a note without a staff object (a click).
void SynthNoteOn(Portee staff, StaffDriver* driver, int32_t object, int16_t tag, int16_t key, int16_t velocity,
                 uint8_t noTie, int32_t milliseconds);

void ReleaseVoice(SynthVoice* voice);
// A voice for a new note of the instrument, stolen when none is free; null
// when every candidate started at this step or later.
SynthVoice* FindVoiceForNote(Partition score, int instrumentIndex);

// What StartVoice needs of the note besides its key and velocity.
struct VoiceNote {
  Partition score;
  int16_t staff;  // -1 none
  int32_t object;  // -1 none
  int16_t tag;
  int16_t playedLength;  // percent
  int32_t duration;      // ticks
  int32_t milliseconds;
};
bool StartVoice(SynthVoice* voice, const VoiceNote& note, ScoreInstrument* record, int sampleIndex, int16_t gain,
                Handle secondSample, int key, int velocity);
// The level of a velocity layer, false when the layer does not sound at
// that velocity.
bool LayerLevel(const uint8_t curves[14], int layer, int velocity, int* level);
// One of the 4-byte items the MusicXML import keeps on a staff ("part",
// "staf"); false when the staff has none.
bool StaffMusicXMLItem(Portee staff, const char (&id)[5], int32_t* value);
// The synthesizer clock, in whole ticks.
int32_t SynthClockNow();

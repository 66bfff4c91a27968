// Sound ids: the 16-bit number that names every playable sound. Melodic ids
// (below 20000) hold a General MIDI program and a bank variation, percussion
// ids (from 20000) a kit and a note; twelve ids are the singing voice's.
#pragma once

#include <cstdint>

constexpr int32_t kFirstPercussionSoundId = 20000;
constexpr int32_t kPercussionNotesPerKit = 125;

struct SoundIdParts {
  int16_t program;    // melodic program, or percussion kit
  uint8_t bankGiven;  // 1 for melodic ids
  int16_t bank;       // bank number shifted left by 7; -1 for percussion
  int16_t note;       // percussion note; 0 for melodic ids
};

// The sound fields of a score instrument: its id and the fields decoded
// from it.
struct InstrumentSoundFields {
  int32_t soundId;     // only the low 16 bits carry the id
  uint8_t percussion;  // plays a percussion note
  int16_t program;
  uint8_t bankGiven;
  int16_t bank;
  int16_t note;
};

SoundIdParts SplitSoundId(int16_t id);
void DecodeInstrumentSoundId(InstrumentSoundFields* instrument);
void ComposeInstrumentSoundId(InstrumentSoundFields* instrument);
bool IsSingingVoiceId(int32_t id);

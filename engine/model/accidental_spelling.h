// The accidentals in force in a bar (one memory for the whole program),
// spelling a MIDI pitch on a staff position, and a staff position with an
// accidental turned back into a MIDI pitch.
#pragma once

#include <cstdint>

#include "engine/model/clef_key_changes.h"
#include "engine/model/model_records.h"

// Accidental codes.
constexpr uint8_t kNatural = 0;
constexpr uint8_t kSharp = 1;
constexpr uint8_t kNoAccidental = 2;  // the key and the bar decide
constexpr uint8_t kFlat = 3;
constexpr uint8_t kDoubleSharp = 4;
constexpr uint8_t kDoubleFlat = 5;
// Flags over the code in a note's accidental byte, and on a spelled sign.
constexpr uint8_t kCautionary = 8;
constexpr uint8_t kLeavesMemory = 32;
constexpr uint8_t kWideAlteration = 64;

constexpr int kAccidentalPositions = 78;

struct AccidentalMemory {
  uint8_t codes[kAccidentalPositions];
  bool active = true;
  bool allOctaves = false;
  bool markWideAlterations = false;
};
extern AccidentalMemory gAccidentalMemory;

int AccidentalAlteration(int code);
// A note's accidental byte: code and flags.
inline uint8_t& ObjetAccidental(PorteeObjet& object) { return object.attributeA; }

void ResetAccidentalsToKey(const KeySignature* key);
void SetAccidentalAt(int code, int position);
// The code in force at a position; the key decides outside the memory.
int AccidentalAt(int position);
bool SpellPitch(const uint8_t keyAccidentals[7], int pitch, uint8_t* code, uint8_t* shown, int* position);
// The accidentals of the object's grace-note marks played before it
// (after = false) or after it, spelled in the key.
void ApplyMarkAccidentals(Portee staff, const PorteeObjet* object, bool after, const KeySignature* key);
// Mode 1: the marks before the object; 2: also its own accidental; 3: also
// the marks after it.
void ApplyObjetAccidental(const PorteeObjet* object, int mode, Portee staff, const KeySignature* key);
void ComputeAccidentalsAt(int32_t tick, KeySignature* key, int targetMode, Portee staff, int objectIndex);
// While a reader adds notes in order and asks for each note's accidental,
// ComputeAccidentalsAt may carry its replay of a bar from one call to the
// next instead of replaying the bar from its start each time. The reader
// keeps this on only while every change it makes to the objects already
// replayed goes through InvalidateObjetTimes, which tells
// ForgetBarReplayFrom; the result is the same either way.
void KeepBarReplay(bool keep);
void ForgetBarReplayFrom(Portee staff, int index);
// The object at `from` now stands at `to`, the objects between moved up by
// one. The replay takes the object in when it is the one just after the
// replay's end moved into it (a chord member put in its place); true when
// the replay still holds, false when it was forgotten.
bool MoveObjetInBarReplay(Portee staff, int from, int to);
// The objects first..end-1 were sorted, each now at places[i - first]; a
// replay that took them all in keeps its memory under their new places.
void RenumberBarReplay(Portee staff, int first, int end, const int* places);
void ComputeNoteAccidental(int32_t tick, int objectIndex, Portee staff, const PorteeObjet* object, int* position,
                           uint8_t* shown);
int ComputeNotePitch(Portee staff, int position, int32_t tick, int code, const KeySignature* key, uint8_t* outCode);
void GetStepOfPitchClass(int* step, uint8_t* code, int pitch, const KeySignature* key);

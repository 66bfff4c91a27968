// How a clef fixes the pitch of its staff's bottom line, and the clef that
// opens a bar.
#pragma once

#include <cstdint>

#include "recognition/records/bar_record.h"
#include "recognition/records/staff_records.h"
#include "recognition/records/symbol_records.h"

constexpr int32_t kClefG = 1;
constexpr int32_t kClefF = 2;
constexpr int32_t kClefC = 3;
constexpr int32_t kClefUnknown = 4;
constexpr int32_t kClefTablature = 5;

// Octave and diatonic step (0 C .. 6 B, not normalised) of the bottom line;
// a missing clef counts as a G clef.
void GetClefBottomLine(const ClefRecord* clef, int32_t* octave, int32_t* step);
// Chromatic pitch of the bottom line (middle C 60): G 64, F 43, C 53.
int32_t GetClefBottomLinePitch(const ClefRecord* clef);
// Diatonic step of each semitone of an octave.
int32_t StepOfSemitone(int32_t semitone);
// The first clef before any note or rest of the list, null when none.
RecSymbol* FindLeadingClef(Handle symbols);

// Diatonic step and octave of a staff position (steps downwards from the
// bottom line) under the clef.
void GetPitchStepOctave(const ClefRecord* clef, int32_t position, int32_t* step, int32_t* octave, int32_t baseOctave);
// Chromatic pitch of a position under a G clef (position 2 is middle C).
int32_t PitchFromPosition(int32_t position, int32_t alteration);

constexpr int kKeyStateOctaves = 14;
constexpr int kKeyStateSize = 7 * kKeyStateOctaves;
// The alterations a key signature writes: +1 sharp, -1 flat per diatonic
// index, over the first twelve octaves; sharps and flats in their usual
// order, both when the signature mixes them, or the key's printed steps
// when it holds them.
void InitKeyState(const KeyRecord& key, int16_t state[kKeyStateSize]);
// Keeps the printed steps (0 C .. 6 B) and alterations of a key's sharps
// and flats when they are not the usual order of its counts; clears them
// when they are (also moved by a whole number of steps: a signature read
// a little high or low), or when a step repeats.
void SetKeySteps(KeyRecord* key, const int8_t* steps, const int8_t* alters, int count);

// Where y lies on the staff in half spaces: 0 the bottom line, -2 per line
// upwards, positive below. Inside the staff a line's value, one more or
// less a quarter gap below or above it; outside, proportional to the
// distance from the edge line.
float StaffPosition(const RecStaff& staff, float y);
// The clef a glyph stands for, placed at y on the staff; false for a glyph
// that is no clef. A clef without a dot becomes the F clef.
bool SetClefFromGlyph(int32_t* glyphCode, const RecStaff& staff, float y, ClefRecord* clef, float anchor);
// The place and anchor of a clef drawn with paths, read from its box: the
// music font's origin of its shape (y in) does not follow a clef drawn at
// another size. Codes that are no G, F or C clef keep y and anchor.
void ClefAnchorFromBox(int32_t glyphCode, const FloatRect& box, float* y, float* anchor);
// The first clef whose box spans x, edges included.
RecSymbol* FindClefAtX(Handle symbols, float x);
RecSymbol* FindTimeSignature(Handle symbols);
// The first time signature before any note or rest, else null.
RecSymbol* FindLeadingTimeSignature(Handle symbols);

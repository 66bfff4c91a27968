// The fretted-string family: the neck of a guitar, lute, dulcimer, shamisen
// or kountigui staff (strings, capo, how frets are written), the geometry of
// its string lines and fret marks, and the pitch of a string and fret.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"
#include "engine/model/staff_header.h"

// Display modes of a neck.
constexpr int32_t kBaroqueMode = 1;
constexpr int32_t kDulcimerMode = 2;
constexpr int32_t kShamisenMode = 3;
constexpr int32_t kKountiguiMode = 4;

constexpr int kFretMarkSize = 20;

void InitFrettedFamilyData(FamilyRecord* family);
void InstallFrettedFamilyHandlers(Portee staff);
// Copies neck definition n (its id, strings, transposition and mode).
void CopyNeckToFamily(int neck, FamilyRecord* family);

int32_t ComputeFrettedMetrics(Portee staff);
int16_t GetFrettedLinesHeight(Portee staff, int32_t half);
int16_t GetFrettedLinesHeightLayout(Portee staff);
int32_t GetFrettedObjetY(Portee staff, int32_t tick, int32_t index, PorteeObjet* object, uint8_t* display);
int32_t GetFrettedObjetYLayout(Portee staff, int32_t tick, int32_t index, PorteeObjet* object, uint8_t* display);
uint8_t GetFrettedObjetBox(Portee staff, int32_t i, int32_t box[4]);
void GetFrettedArea(Portee staff, int32_t box[4]);
int32_t FrettedPointToPitch(Portee staff, int32_t x, int32_t y, PorteeObjet* object);
// Both -1 when no string plays the pitch.
void FrettedPitchToStringFret(Portee staff, int16_t pitch, int8_t* string, int8_t* fret);
// -2 for a string the neck lacks or a fret below the string's first.
int16_t GetFrettedPitch(Portee staff, int16_t fret, int16_t string);
// -1 without a table or at a fret that has no natural harmonic.
int16_t GetHarmonicPitch(Portee staff, int16_t fret, int16_t string);
bool IsHarmonicObjet(Portee staff, const PorteeObjet* object);

// The mark of an object's fret, "<7>" for a harmonic.
void FormatFretMark(Portee staff, const PorteeObjet* object, char text[kFretMarkSize]);
int16_t GetFretMarkWidth(Portee staff, const PorteeObjet* object);
void FormatFretByMode(Portee staff, char text[kFretMarkSize], int16_t fret, int16_t string);
void FormatBaroqueFret(int16_t fret, int16_t string, char text[kFretMarkSize]);
void FormatDulcimerFret(Portee staff, int16_t fret, char text[kFretMarkSize]);
void FormatShamisenFret(int16_t fret, char text[kFretMarkSize]);
void FormatKountiguiString(int16_t string, char text[kFretMarkSize]);
// The semitone of diatonic fret n.
int32_t DiatonicToChromatic(int32_t n);
// The diatonic step of a semitone 0 to 11 above the tonic.
int32_t SemitoneStep(int32_t semitone);

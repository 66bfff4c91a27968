// The harmonica family, whose hole marks stand in rows beside a staff: the
// built-in harmonica models, the notes of a staff's harmonica on its rows
// (bends, over-notes, the button and the valves), and where its marks sit.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"
#include "engine/model/staff_header.h"

// Rows of a harmonica's notes: 0 the second note row, 1 the first; then
// bends, button or valve rows, and the over-notes in 14 and 15.
constexpr int kHarmonicaRows = 16;
struct HarmonicaNotes {
  HarmonicaModel model;
  uint8_t rows[kHarmonicaRows][kMaxHarmonicaHoles];  // 0 = none
};

// Writes the harmonica set into the staff's own table.
void InstallHarmonicaFamilyHandlers(Portee staff);

// What the web score writes of a harmonica: for each hole the pitch of the
// first and the second note row, and on a chromatic harmonica the pitches
// with the button pressed.
struct HarmonicaDescription {
  int16_t holeCount;
  uint8_t chromatic;
  int16_t draw[kMaxHarmonicaHoles];
  int16_t blow[kMaxHarmonicaHoles];
  int16_t drawSlide[kMaxHarmonicaHoles];
  int16_t blowSlide[kMaxHarmonicaHoles];
};
// The staff's harmonica in the staff's key; false when its model is unknown.
bool GetHarmonicaDescription(Portee staff, HarmonicaDescription* out);

// The built-in model with the id; null when there is none.
const HarmonicaModel* FindHarmonicaModel(int32_t id);
// Why stored harmonica settings cannot be used (a model id without a
// built-in model, an own description of more than 20 holes); null when
// they can.
const char* HarmonicaSettingsFault(const HarmonicaSettings& settings);

// The staff's harmonica: the model transposed to the staff's key, with the
// staff's bend and over-note switches on a plain diatonic; 1, or 0 (and a
// zeroed model with the staff's switches) when no built-in model has the id.
int GetFamilyInfo(int32_t model, Portee staff, HarmonicaModel* out);
// The notes of every row of every hole; 0 when GetFamilyInfo fails.
int GetHarmonicaNotes(int32_t model, Portee staff, HarmonicaNotes* out);
// The hole of the row holding the pitch nearest the preferred hole; -1 none.
int FindHoleForNote(const HarmonicaNotes* notes, int row, int pitch, int preferred);
// The first row (and its lowest hole) that has the pitch; both -1 when none.
void HarmonicaPitchToHole(Portee staff, int16_t pitch, int8_t* row, int8_t* hole);

// The four heights of the marks in device or layout units; -1 when the rows
// go up from the area, 1 when they go down.
int HarmonicaRowPositions(bool device, Portee staff, int32_t rowSelect, int16_t* p0, int16_t* p1, int16_t* p2,
                          int16_t* p3);
int32_t ComputeHarmonicaMetrics(Portee staff);
int16_t GetHarmonicaLinesHeight(Portee staff, int32_t ignored);
int32_t GetHarmonicaObjetY(Portee staff, int32_t tick, int32_t index, PorteeObjet* object, uint8_t* display);
int32_t GetHarmonicaObjetYLayout(Portee staff, int32_t tick, int32_t index, PorteeObjet* object, uint8_t* display);
uint8_t GetHarmonicaObjetBox(Portee staff, int32_t i, int32_t box[4]);
void GetHarmonicaArea(Portee staff, int32_t box[4]);
// -2, with nothing written, when the staff's model cannot be had; -1 when
// no hole lies under the point.
int32_t HarmonicaPointToPitch(Portee staff, int32_t x, int32_t y, PorteeObjet* object);

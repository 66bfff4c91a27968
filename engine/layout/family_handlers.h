// The instrument-family handlers of a staff: the routines its family code
// chose, beside the family's settings, which answer the layout's questions
// about tablature and other family staves; the table's creation and
// installation, and the calls other code makes through it.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"
#include "engine/model/staff_header.h"

// The routines of a family that something reads (the drawing and editing
// routines of a family are never called and have no place here).
struct FamilyHandlerSet {
  int32_t (*metrics)(Portee staff);                      // fills the sizes; the layout lines height
  int16_t (*linesHeight)(Portee staff, int32_t half);    // device units, + half a spacing
  int32_t (*pointToPitch)(Portee staff, int32_t x, int32_t y, PorteeObjet* object);
  ObjetYProc objetY;   // device units
  ObjetYProc objetY2;  // layout units
  int16_t (*currentFret)(Portee staff);
  int16_t (*currentString)(Portee staff);
  void (*setCurrentFret)(Portee staff, int16_t fret);
  void (*setCurrentString)(Portee staff, int16_t string);
  ObjetBoxProc objetBox;  // left, right, top, bottom in layout units
  void (*area)(Portee staff, int32_t box[4]);  // the family's lines, layout units
  void (*pitchToStringFret)(Portee staff, int16_t pitch, int8_t* string, int8_t* fret);
};

constexpr int32_t kHarmonicaFamily = 2000;
constexpr int32_t kRefusedFamily = 3000;  // never installed

// The staff's own table, null when it has none.
FamilyRecord* GetOwnFamily(Portee staff);
// The staff's own fretted table, made when missing and filled from the
// default neck; null without memory.
FamilyRecord* EnsureFamilyHandlers(Portee staff);
// Installs the set of the code into the staff's own table and gives the
// staff's kind slots 4, 5 and 13 the family's routines (tablature) or the
// normal ones (every other kind). Nothing without a table, or for 3000.
void SetPorteeFamily(Portee staff, int32_t code);
// Every caller disposes of the table first, so nothing is ever installed.
void InstallDefaultFamilyHandlers(Portee staff);

bool IsInFamilyArea(Portee staff, int32_t x, int32_t y);
uint16_t GetFamilyObjetYByIndex(Portee staff, int32_t i);
int32_t GetGroupFamilyObjetY2ByIndex(Portee staff, int32_t i);
int32_t CallGroupFamilyObjetY2(Portee staff, int32_t a, PorteeObjet* object, uint8_t* display);
// The box of a rest of a family staff at x around height y (layout units),
// one point above and below it beyond a line spacing; shorter rests carry
// more flags and are wider.
void FamilyRestBox(Portee staff, int32_t x, float y, int32_t onePoint, int32_t duration, int32_t box[4]);
// Sets the family's current string and fret to those that play the pitch.
void PlaceFamilyPitch(Portee staff, int16_t pitch);

// The string entries of a table (at most 16).
int16_t FamilyStringCount(const FamilyRecord* family);
FamilyString FamilyStringAt(const FamilyRecord* family, int32_t i);
// Replaces the strings; false without memory (the old ones stay).
bool SetFamilyStrings(FamilyRecord* family, const FamilyString* strings, int32_t count);

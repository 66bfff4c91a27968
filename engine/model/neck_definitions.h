// The neck table: the fretted-instrument necks that tablature staves and
// chord diagrams name by a 32-bit identifier. Necks of the program's own
// folder and of the user's are loaded at start-up; a score file adds the
// user necks it carries that the table does not know.
#pragma once

#include <cstdint>

constexpr int kNeckStrings = 16;

struct NeckString {
  int16_t pitch;      // open string, MIDI note number
  int16_t frets;      // number of frets
  int16_t firstFret;  // fret at which the string begins
};

struct NeckDefinition {
  uint8_t user;  // 1: a user's neck, or one a score file brought
  int32_t id;
  char nameFR[64];
  char commentFR[255];
  char name[64];
  char comment[255];
  int8_t transpose;  // semitones
  int8_t mode;       // 0 standard, 1 baroque, 2 dulcimer, 3 shamisen, 4 kountigui
  int16_t stringCount;
  NeckString strings[kNeckStrings];
  uint8_t written;  // embedded already in the file being saved
  uint8_t used;     // a chord record read from a file names it
};

// Index of the first neck with that identifier in table order, -1 when
// none (or when no neck is loaded).
int FindNeckDefinition(int32_t id);
int CountNeckDefinitions();
NeckDefinition* GetNeckDefinition(int index);
// Adds a copy and sorts the table again: user necks first, then by
// ascending identifier (equal ones keep their order). False without memory.
bool AppendNeckDefinition(const NeckDefinition* neck);
// Before a file is saved, so that each user neck is embedded once in it.
void ResetNeckWriteFlags();
void FreeNeckDefinitions();

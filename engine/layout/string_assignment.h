// String and fret assignment: before a fretted instrument plays a staff (or
// the group of staves sharing one fretboard), every note gets a string and
// a fret chosen by a bounded depth-first search over a sliding window of
// notes, minimising the cost the family's fingering settings give to hand
// shifts, open strings, string changes and gaps inside a chord.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"
#include "engine/model/staff_header.h"

constexpr int kMaxFingeringWindow = 18;
// Positions one window's search may visit; past them the best assignment
// found so far is kept (16 strings over 18 notes would be 16^18 branches).
constexpr int32_t kFingeringVisitLimit = 200000;
// The fret a rest or a special object is given.
constexpr int16_t kNoFretObjet = 254;
// Object flag bit: the object's string and fret are fixed by hand.
constexpr uint8_t kFixedFingering = 0x20;

// The family's settings one run works with.
struct FingeringSettings {
  uint8_t playedKey;   // 1: each note's played key (savedPitch), else its written key
  int32_t fretMode;    // 2: diatonic frets; 4: ties and slurs force no string
  int16_t stringCount;
  FamilyString strings[kMaxFamilyStrings];  // open key, highest fret, first fret
  int16_t span;
  int16_t shiftCost;
  int16_t openCost;
  int16_t changeCost;
  int16_t gapCost;
  int16_t window;      // clamped to 1 .. kMaxFingeringWindow
  uint8_t graceJoins;  // short flagged notes join the next chord
  int16_t capo;
  uint8_t group;       // the family serves the staves of a joined group
};

// The settings of a fretted family record.
FingeringSettings FingeringSettingsOf(const FamilyRecord* family);

// One note of a window: the fret each string would play it at (-1 where it
// cannot), and whether the next note sounds with it.
struct FingeringNote {
  int16_t frets[kMaxFamilyStrings];
  uint8_t chord;
  uint8_t unplayable;  // no string can play it: the search passes it over
};

// Where the hand is: the strings the previous chord used and the one being
// built (bit per string), and the frets the hand covers.
struct HandState {
  uint16_t previousChord;
  uint16_t currentChord;
  int16_t low;
  int16_t high;
};

// What a window's search did: the positions it visited and the cost of
// the assignment it kept (-1 when none was complete).
struct FingeringSearchStats {
  int32_t visits;
  int64_t cost;
};

// Searches the best strings for the `count` notes of a window, starting
// from `hand`. Fills strings[i] (-1 for none) for every position, moves
// `hand` to where it is after the window's first chord and answers the
// number of positions of that chord (the ones to keep).
int SearchFingering(const FingeringSettings& settings, const FingeringNote* notes, int count, HandState* hand,
                    int8_t* strings, FingeringSearchStats* stats = nullptr);

// Gives every note of the staff (or of its group, from the group's first
// staff) a string and a fret: the object's fret and string bytes, -1 where
// no string plays it, 254 for rests; objects with kFixedFingering keep
// theirs.
void AssignStringsAndFrets(Portee staff);
// The staff's objects refingered for its current neck.
void AssignTablaturePositions(Portee staff);

// A staff of the score itself (no generator made it) of a kind that holds
// plain music: normal, lyrics, tablature or audio track.
bool IsPlainMusicStaff(Portee staff);

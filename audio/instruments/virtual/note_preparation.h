// Note preparation for a modelled string instrument: before it plays a
// staff, each note gets its string and fret (refingered for the
// instrument's strings when the staff's neck differs), the gap to the next
// note on its string, whether a rest cuts it, its chord group with the
// order and direction of the strum, and its place in the bar. While the
// score plays, StrumOffset delays each member of a strummed chord.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/instruments/virtual/virtual_instrument.h"
#include "engine/model/model_records.h"

constexpr int16_t kLongestStringGap = 32000;  // ms

// The strum directions given at positions of the bar, for the unmarked
// chords that fall on the same position of later bars.
struct StrumPatternEntry {
  int32_t position;  // ticks from the bar's start
  int16_t direction;
};
using StrumPatternTable = std::vector<StrumPatternEntry>;

const StrumPatternEntry* FindStrumPattern(const StrumPatternTable& table, int32_t position);
void SetStrumPattern(StrumPatternTable* table, int32_t position, int16_t direction);

// The saved tablature positions of a group's objects: fret, string and the
// fixed-fingering bit of each, in order.
struct TablatureSaves {
  std::vector<uint8_t> bytes;
};

// The MIDI key nearest an open-string frequency in Hz.
int32_t StringFrequencyToKey(float frequency);
// Whether the staff's own neck has the instrument's strings: same count,
// each open key that of the matching string less the neck's transposition.
bool NeckMatchesStrings(const VirtualInstrument* instrument, Portee staff);
// Gives the staff a fresh neck with the instrument's strings (at most 16),
// less the transposition of the staff's score instrument.
void BuildNeckFromStrings(const VirtualInstrument* instrument, Portee staff);
// Null when the neck matches; otherwise the score's positions are saved,
// the staff refingered for the instrument's strings on a temporary neck,
// and its own neck given back. The caller restores the saves.
TablatureSaves* FitTablatureToStrings(const VirtualInstrument* instrument, Portee staff);
// Saving clears the fixed-fingering bits; restoring writes everything back
// and frees the saves.
TablatureSaves* SaveTablaturePositions(Portee staff);
void RestoreTablaturePositions(Portee staff, TablatureSaves* saves);

// Fills the playing fields of the objects of the staff, or of every staff
// of its joined group when it is the group's first (other staves of a
// group are prepared with the first).
void PrepareVirtualNotes(VirtualInstrument* instrument, Portee staff);

// The beat grouping of a bar of numerator n.
int32_t BarBeatGrouping(int32_t numerator);

// The delay of object i in its strummed chord: moves start and end by it
// (in ticks, at `tempo` quarter notes per minute) and answers the object's
// place in the strum, 0 to below 1.
float StrumOffset(VirtualInstrument* instrument, Portee staff, int32_t i, int32_t* start, int32_t* end,
                  double tempo);
// Forgets the chord last strummed (at open and close).
void ResetStrumState(VirtualInstrument* instrument);

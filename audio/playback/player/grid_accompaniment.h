// The chord-grid accompaniment: before a score plays or is exported, each
// accompaniment part that has bars to play becomes a hidden staff whose
// notes sound the grid's chords, as block chords of three to five notes or
// as a written pattern transposed onto each chord.
#pragma once

#include <array>
#include <cstdint>

#include "engine/model/model_records.h"

constexpr int32_t kOwnerChordGrid = 2;
constexpr uint8_t kUnmappedKey = 255;

// A pattern written for the chord C, key by key onto a chord: 255 where the
// key has no place in 0..127.
using ChordKeyMap = std::array<uint8_t, 128>;

// Grid analysis, then one hidden staff per part that some active bar range
// names; a part whose staff fails is left out. Always true.
bool PrepareChordGridAccompaniment(Partition score);
// Fills `staff` with the part's notes (when `fill`) and shows or hides it;
// false, the part without a staff, after a memory error.
bool BuildGridPartStaff(Partition score, int part, Portee staff, bool shown, bool fill);
// Writes the bars [from, to) of the part, its pattern starting
// `startOffset` pattern bars in.
bool GenerateGridBars(Partition score, Portee staff, int part, int from, int to, int startOffset);
// keys: root, third, fifth, seventh, ninth (-1 absent).
void MakeChordKeyMap(const int keys[5], ChordKeyMap* map, int octave);
// Writes one segment [from, to) of a chord; `phase` is where the pattern
// stands, `lastWrap` the first object written since its last repeat.
bool FillGridSegment(Partition score, Portee staff, int part, int32_t from, int32_t to, const ChordKeyMap& map,
                     int64_t phase, int32_t* lastWrap);
// The chord of the notes a source staff sounds in [from, to), written as
// FillGridSegment does; the new phase (0 when nothing sounds), -1 on failure.
int64_t ChordFromStaffNotes(Partition score, Portee staff, int part, int32_t from, int32_t to, int sourceIndex,
                            int64_t phase, int32_t* lastWrap);
// Joins the pending ties of the objects from `first` on with their partners
// under fresh link keys; a pending tie without partner is dropped.
void RelinkPatternTies(Portee staff, int32_t first);

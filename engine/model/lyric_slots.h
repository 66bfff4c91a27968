// Where the syllables of a lyric line and chord names stand in a bar: the
// note onsets, or evenly spaced positions in a bar without notes; a walk
// over the second line's slots of the whole score; and the snapshots that
// keep every syllable under its note across a structural change.
#pragma once

#include <cstdint>
#include <string>

#include "engine/model/model_records.h"

constexpr int kMaxMesureSlots = 256;

// Slot kinds.
constexpr int32_t kSlotNote = 0;
constexpr int32_t kSlotNoteThenRest = 1;
constexpr int32_t kSlotGenerated = 2;

// Slot modes of a lyric line.
constexpr int32_t kSlotsEveryPBars = 0;
constexpr int32_t kSlotsPPerBar = 1;
constexpr int32_t kSlotsPerBeat = 2;
constexpr int32_t kSlotsAtNotes = 3;
constexpr int32_t kSlotsPerNumeratorUnit = 4;

struct MesureSlot {
  int32_t time;         // onset relative to the bar start
  int32_t soundOffset;  // the object's start offset in ticks
  int16_t x;            // relative to the bar's x
  int16_t dx;           // to the next slot, or to the end of the bar's notes
  int16_t viewX;
  int16_t viewDx;
  int32_t kind;
  uint8_t crossesBar;
};

// The written bar whose notes a bar shows through bar-repeat signs.
int GetRepeatSourceBar(Portee staff, int bar);
// slots: room for kMaxMesureSlots. Returns the slot count.
int BuildMesureSlots(MesureSlot* slots, Portee staff, int32_t mode, int p, int bar, bool withX, bool withTimes,
                     bool fill);
// Starts the engine-wide walk over the second lyric line's slots at slot
// number n; out is made absolute (score ticks and positions).
bool FindMesureSlot(MesureSlot* slots, Portee staff, int n, MesureSlot* out, int* outBar, int* outIndex);
// The walk's next slot number.
bool NextMesureSlot(MesureSlot* slots, MesureSlot* out, int* outBar, int* outIndex);
// The syllable at the walk's wanted slot, "" past the bar's syllables.
std::string NextLyricSyllable();
// The number of the first second-line slot after tick t, from the score's start.
int GetSlotNumberAtTime(Portee staff, int32_t t);

// Snapshots: a handle of anchors, each owning its syllable's text.
Handle PreserveLyricSyllables(Partition score, int32_t lineKind);
void CollectStaffSyllables(Portee staff, int32_t lineKind, int32_t mode, int p, Handle snapshot);
void RestoreLyricSyllables(Partition score, int32_t lineKind, Handle snapshot);
void RestoreStaffSyllables(Portee staff, int32_t lineKind, const FontSpec* font, Handle snapshot);
void FreeSyllableSnapshot(Handle snapshot);

// A score's automatic accompaniment as records: the chord-grid parts with
// their written patterns, the chord grid's lines, the rhythm patterns with
// their tracks, and the use lists that say in which bars each one plays.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"
#include "engine/model/staff_header.h"

// The written pattern of a pattern part: one staff written for the chord C.
struct GridPattern {
  char name[64];
  int32_t period;     // ticks after which the pattern repeats
  int32_t barLength;  // ticks
  int16_t staffKind;
  int16_t values[3];
  Portee staff;  // standing alone, outside any score
};

struct ChordGridPart {
  char name[64];
  int16_t chordSource;  // -1 the grid, -2 and below a fixed chord, else a staff
  int16_t instrument;
  int16_t generatedStaff;  // -1 none
  int16_t kind;            // 0 to 2: three to five notes, 3 a pattern
  int16_t octave;
  uint8_t chordFlag;
  GridPattern* pattern;  // null: none
};

// One range of bars of a use list (22 bytes as the files count them).
struct UseEntry {
  uint8_t unstored[8];
  int16_t owner;
  int16_t firstBar;
  int16_t lastBar;
  int16_t startOffset;
  int16_t index;  // the part or pattern
  int16_t value6;
  int16_t value7;
};

constexpr int kUseListOwners = 128;

// The bar ranges of the accompaniment styles (kind 0) or of the chord grid
// (kind 1).
struct UseList {
  int32_t kind;
  int16_t values[9];  // values 1 to 8; value 3 is the largest last bar
  uint8_t listByte;
  uint8_t deleted[kUseListOwners];  // per owner
  int16_t entryCount;
  Handle entries;  // UseEntry
  int16_t selectedRange;  // -1 none
  // Audio effects stored with the list; each belongs to its owner.
  int16_t effetCount;
  Handle effets;  // EffetRecord
};

constexpr int kGridLineChords = 16;

struct GridLine {
  uint8_t chordCount;
  ChordShape chords[kGridLineChords];
};

struct PatternTrack {
  char name[64];
  int16_t instrument;
  int32_t objectCount;
  Handle objects;  // PorteeObjet
  int16_t effectCount;
  Handle effects;  // ParamEffet of the objects
  Portee staff;    // made for it by the current play preparation; null none
};

struct RhythmPattern {
  uint8_t patternByte;
  char name[64];
  int16_t length;  // bars
  int16_t numerator;
  int16_t denominator;
  int16_t trackCount;
  Handle tracks;  // PatternTrack
};

// The score's own names for these records: a style link owns the style
// staff it plays; the style ranges say in which bars each style plays.
using StylePorteeLink = ChordGridPart;
using StylePortee = GridPattern;
using StyleRanges = UseList;
// The score's table of accompaniment patterns holds rhythm patterns.
using AccompanimentPattern = RhythmPattern;
using AccompanimentTrack = PatternTrack;

void InitUseList(UseList* list);
void FreeUseList(UseList* list);
void FreeGridPattern(GridPattern* pattern);
void FreeChordGridPart(ChordGridPart* part);
void FreeRhythmPattern(RhythmPattern* pattern);

// A new list of the accompaniment styles or of the chord grid, with their
// display defaults; null without memory.
UseList* NewStyleRanges();
UseList* NewGridStyle();
void FreeStyleRanges(UseList** variable);
// The new zeroed entry's index, -1 without memory.
int AddRange(UseList* list);
// A new entry, first a copy of entry `source` when that is 0 or more.
int AddRangeCopy(UseList* list, int source, int value, int first, int last, int style);
// An index outside the list is reported and changes nothing.
void DeleteRange(UseList* list, int i);
// Deletes the entries whose last bar stands before their first and keeps
// the largest last bar of the others.
void DeleteEmptyRanges(UseList* list);
// Files before use lists kept bars from 8001 on as a second zone: the
// ranges are cut to the bars below n and the second zone stays; empty
// ranges go.
void ClipRangeListToBars(UseList* list, int n);
// The grid parts' ranges of those files, right after the chord grid: bars
// from n on come back to n (a first bar) or n - 1 (a last bar), those past
// n + 9998 move down by 9999; empty ranges go.
void ClipGridRangesToBars(UseList* list, int n);
// After the first style is gone: its ranges go, later styles move down.
void DropStyleFromRanges(UseList* list);

UseEntry* UseEntries(UseList* list);
// An entry plays unless its owner's deleted flag is set.
bool IsUseActive(const UseList* list, const UseEntry& entry);
// The list's effect records owned by `owner` go to the staff once each
// (the list's copied marks are cleared first).
void CopyUseEffects(UseList* list, int owner, Portee staff);

int StylePorteeLinkCount(Partition score);
StylePorteeLink* StylePorteeLinksOf(Partition score);
// Appends a link that plays nothing yet; its index, -1 without memory.
int AddStylePorteeLink(Partition score);
void DeleteStylePorteeLinks(Partition score);

// Clef and key changes of a staff: one record per bar where a clef, key or
// shown signature changes, looked up with a one-entry cache, set with its
// propagation over the later records; and the key operations (presets,
// transposition, the prevailing key, spelling a key from its tonic).
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

struct KeySignature {
  uint8_t accidentals[7];  // C..B: 0 none, 1 sharp, 3 flat
  uint8_t tonicStep;       // 0..6 = C..B
  uint8_t tonicAccidental;  // 1 sharp, 2 natural, 3 flat
  uint8_t spare;
  int32_t mode;  // 1 major, other minor
  int32_t cancelStyle;
};

constexpr int32_t kClefG = 1;
constexpr int32_t kClefF = 2;
constexpr int32_t kClefC = 3;

struct ClefSpec {
  int32_t kind;  // 1 G, 2 F, 3 C
  int8_t line;   // relative to the kind's standard line
  int8_t octave;
  uint8_t referencePitch;  // MIDI pitch of the bottom line
  uint8_t size;            // percent
  int16_t hidden;
};

// Shown and change flag bits.
constexpr int32_t kChangeClef = 1;
constexpr int32_t kChangeKey = 2;
constexpr int32_t kChangeTime = 4;

constexpr int kVerseTableSize = 256;

struct PorteeChange {
  int16_t bar;
  KeySignature key;
  ClefSpec clef;
  int32_t shownFlags;
  int16_t changeValue;
  int32_t changeFlags;
  int16_t verseOfPass[kVerseTableSize];  // -1 not sung
  int16_t attachment;                    // -1 none
  uint8_t stepCount;  // a single-line staff's grid steps from the bar on; 0 not set
};

PorteeChange* PorteeChanges(Portee staff);
int PorteeChangeCount(Portee staff);

int FindPorteeChange(Portee staff, int bar);
int FindPorteeChangeExact(Portee staff, int bar);
void GetKeyAt(Portee staff, int bar, KeySignature* key);
void GetKeyAtTime(Portee staff, int32_t tick, KeySignature* key);
void GetClefAt(Portee staff, int bar, ClefSpec* clef);
int32_t GetChangeFlags(Portee staff, int bar);
int32_t GetChangeDisplayFlags(Portee staff, int bar);
int16_t GetChangeValue(Portee staff, int bar);
bool IsClefShownAt(Portee staff, int bar);
bool HasVerseTable(Portee staff, int bar);
int GetVerseForPass(Portee staff, int bar, int pass);
int GetPassForVerse(Portee staff, int bar, int verse);
bool IsPassSung(Portee staff, int bar, int pass);

// -1 when the table cannot grow.
int SetPorteeChange(Portee staff, int bar, const KeySignature* key, const ClefSpec* clef, int32_t shownFlags,
                    int32_t changeFlags, int16_t attachment);
void DeletePorteeChange(Portee staff, int index);
int ChangeExtent(Partition score, Portee staff, int bar, const ClefSpec* clef, const KeySignature* key);
int ApplyChange(Partition score, Portee staff, int bar, const KeySignature* key, const ClefSpec* clef,
                int transposeMode, int32_t shownFlags, int32_t changeFlags);
void ApplyChangeToPortees(Partition score, Portee staff, int bar, const KeySignature* key, int transposeMode);
void ApplyClefToPortee(Partition score, Portee staff, int bar, const ClefSpec* clef);
void ApplyChangeFlagsToPortees(Partition score, Portee staff, int bar, int32_t value, int32_t mask);
void ApplyChangeDisplayFlagsToPortees(Partition score, Portee staff, int bar, int32_t value, int32_t mask);
void SetKeyOfAllPortees(Partition score, const KeySignature* key);
void DeleteChangesInRange(Portee staff, int first, int n);
bool MergeRedundantChanges(Portee staff);
Handle DuplicatePorteeChanges(Portee staff);
void DisposePorteeChanges(Portee staff);
int GetLastChangeBar(Partition score);

bool EqualKeys(const KeySignature* a, const KeySignature* b);
bool EqualClefs(const ClefSpec* a, const ClefSpec* b);
void GetPresetKey(int index, int32_t mode, KeySignature* key);
int FindPresetKey(const KeySignature* key);
int GetPitchClass(const KeySignature* key);
int GetClefReferencePitch(const ClefSpec* clef);
void TransposeKey(const KeySignature* key, int semitones, KeySignature* out);
void GetPrevailingKey(Partition score, int bar, KeySignature* key);
void BuildKeyAccidentals(KeySignature* key);
void DefaultKey(KeySignature* key);
void DefaultClef(ClefSpec* clef);
// A staff's first clef from its code (1 G, 2 F, 3 C; any other sign is a G clef).
void ClefFromCode(int code, ClefSpec* clef);

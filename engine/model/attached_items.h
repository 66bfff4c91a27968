// What is attached to one staff object: its extension record in the staff's
// table, the symbols drawn at it with the play settings they imply, its
// grace-note marks and its slur and tie links.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

// Slot 0 of an object's links: a slur, with its shape.
struct LiaisonRecord {
  int32_t startKey;  // 0 = none
  int16_t startPartner;  // staff of the other end; -1 = none
  int32_t endKey;
  int16_t endPartner;
  int32_t style;  // 0 to 3
  int16_t styleExtra;
  int16_t linkValue;
  int8_t startPoint[2];
  int16_t shapeWidth;
  int16_t shapeHeight;
  uint8_t slurFlag;
  int16_t shapeExtra;
  uint16_t slurValue;
  int8_t endPoint[2];
  uint8_t bowFlag;
};

// Slot 1 of an object's links: a tie.
struct TieRecord {
  int32_t startKey;
  int16_t startPartner;
  int32_t endKey;
  int16_t endPartner;
  int16_t shape[5];
  int16_t extraValue;
  uint8_t extraByte;
  uint8_t tieFlag;
  uint8_t soundingTie;
};

// A grace-note mark; a slot whose used byte is 0 is empty.
struct ObjetMark {
  uint8_t used;
  uint8_t after;  // nonzero: played after the main note
  int8_t pitchOffset;
  uint8_t accidental;  // 2 = from the key
  uint8_t durationShift;
  uint8_t velocity;  // 255 = the main note's
  uint8_t chordWithNext;
  uint8_t stored;
};

constexpr int kObjetMarkSlots = 10;
constexpr int32_t kRunChromatic = 1;
constexpr int32_t kRunGlissando = 3;
constexpr uint8_t kSymbolBelow = 0x40;

struct ObjetSymbol {
  uint8_t kind;  // 1 to 110
  uint8_t placement;
  int8_t xOffset;
  int8_t yOffset;
  uint8_t displayFlag;
  uint8_t active;  // counts for the play settings
  uint8_t hidden;
  int16_t font;
  uint8_t size;
  uint8_t face;
  int16_t colour;
  int16_t textExtra;
  uint8_t kindData[514];
  uint8_t labelFlag;
  char label[128];
};

struct ParamEffet {
  uint8_t freeSlot;  // nonzero: a free slot of the table
  int32_t owner;     // object index, -1 until renumbered
  int32_t linkKindCopy;
  int16_t linkSameStart;
  int16_t linkValue;
  int16_t partnerPitchDifference;
  int16_t partnerAlteration;
  uint8_t bendOn;
  int16_t bend[5];
  uint8_t modulationAOn;
  int16_t modulationA[4];
  uint8_t modulationBOn;
  int16_t modulationB[4];
  // A crescendo or decrescendo within the note: rise, fall (1/100 s), start,
  // peak and end levels (percent). Kept in memory only.
  uint8_t swellOn;
  int16_t swell[5];
  // A run played in place of the written note: kRunGlissando keeps the keys
  // of the starting key's colour, kRunChromatic every semitone.
  int32_t runKind;
  uint8_t runTogether;      // the run's notes sound at once
  int16_t runStartOffset;   // 1/256 quarter
  int16_t runLength;        // |n| - 1 steps; the sign gives the direction, positive up
  // A two-note tremolo: the first note's record, linked to its partner by
  // the tie slot's keys (a link that does not sound); the larger of the two
  // beam counts gives the alternation's note value.
  uint8_t twoNoteTremolo;
  int16_t tremoloBeams[2];
  uint8_t trillOn;
  int16_t trillKind;
  int16_t trillOption;
  uint16_t trillNoteValue;  // 1/256 quarter
  int16_t trillValue;
  int16_t trillLength;  // the drawn trill line, in steps
  int16_t trillNeighbour;
  uint8_t ornamentOn;
  int16_t ornamentKind;
  int16_t ornamentNoteValue;
  int16_t ornamentOffsets[4];
  uint8_t tremoloOn;
  uint16_t tremoloNoteValue;
  uint8_t legatoTechniqueOn;
  uint8_t accentCombinationOn;
  uint8_t timingMarkOn;
  int16_t firstTiming;  // 1/32 quarter
  int16_t secondTiming;
  int16_t unnamed2;
  int16_t hitVolume;  // percent
  int16_t unnamed3;
  int16_t fermataLength;  // percent
  uint8_t pedalDown;  // files before 1552: press the sustain pedal here
  uint8_t pedalUp;
  uint8_t reserved[2];
  Handle symbols;  // ObjetSymbol list, null when empty
  int16_t graceShare;  // 1/256 quarter
  uint8_t unnamedBytes[2];
  uint8_t graceCurve;
  uint8_t graceSlash;
  uint8_t marksSuppressed;
  uint8_t graceStemDown;
  int16_t unnamed4;
  ObjetMark marks[kObjetMarkSlots];
  int16_t alteration;
  uint16_t spreadFirst;  // 1/256 quarter
  uint16_t spreadStep;
  int16_t spreadDownward;
  int16_t spreadDirectionGiven;
  int16_t spreadLength;  // the drawn arpeggio line, in steps
  LiaisonRecord slur;
  TieRecord tie;
  int16_t hitSample;
  char caption[128];
};

// ---- Records and tables ----
void InitParamEffet(Portee staff, ParamEffet* record);
int NewParamEffet(int16_t* count, Handle* table);
int NewPorteeParamEffet(Portee staff);
int GetOrAddObjetParamEffet(Portee staff, int object);
ParamEffet* GetObjetParamEffet(Portee staff, int object);
// The record at a table index, or null for a bad index.
ParamEffet* PorteeParamEffet(Portee staff, int index);
bool GetParamEffet(Portee staff, int index, ParamEffet* copy);
void SetParamEffet(Portee staff, int index, const ParamEffet* record);
void SetObjetParamEffet(Portee staff, int object, const ParamEffet* record);
void FreeParamEffet(Portee staff, int index);
bool ReleaseParamEffetIfEmpty(Portee staff, int index);
bool IsParamEffetUsed(const ParamEffet* record);
void FreeParamEffetSymbols(ParamEffet* record);
void FreeParamEffetSymbolLists(Handle table, int count);
Handle CopyParamEffetTable(Handle table, int count);
void PruneParamEffets(Portee staff);
void RenumberParamEffetOwners(Partition score);

// ---- Symbols ----
int CountObjetSymbols(Handle list);
int CountParamEffetSymbolsOf(const ParamEffet* record);
ObjetSymbol* ObjetSymbolAt(const ParamEffet* record, int index);
bool FindObjetSymbol(const ParamEffet* record, int kind, uint8_t* active);
int NewObjetSymbolSlot(ParamEffet* record);
int AddObjetSymbol(Portee staff, int object, int kind, int xOffset, int yOffset, uint8_t placement);
bool DeleteObjetSymbolAt(Portee staff, Handle list, int index);
void RemoveObjetSymbol(Portee staff, int object, int index);
int GetObjetPlayStyle(Portee staff, int object);
int GetMicrotoneAlteration(int kind);

// ---- Marks ----
bool AddObjetMark(Portee staff, int object, int position, int pitchOffset, int accidental);

// ---- Play settings ----
void ApplyObjetSymbolPlay(ParamEffet* record, PorteeObjet* objects, int object, int count, int kind);
void ResetObjetSymbolPlay(PorteeObjet* objects, int object, int count, int kind);
void RecountParamEffet(ParamEffet* record);
void SpreadChordOffsets(PorteeObjet* objects, int object, int count, int first, int step, bool downward);
void ApplyChordSpreads(Portee staff);

// A staff's timed dynamics records (marks, hairpins, octave lines, tempo
// and pedal marks) and timed audio-effect records: creation, deletion,
// removal of a range of ticks, their anchoring to objects around
// structural changes, and the music-font extent of a mark.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

// Dynamics kinds that the model treats apart.
constexpr int32_t kDynamicCrescendo = 1;
constexpr int32_t kDynamicDiminuendo = 2;
constexpr int32_t kDynamicMezzoForte = 7;
constexpr int32_t kDynamicOctaveUp = 18;
constexpr int32_t kDynamicTwoOctavesDown = 21;
constexpr int32_t kDynamicTempoMark = 22;
constexpr int32_t kDynamicPedalDown = 23;
constexpr int32_t kDynamicPedalUp = 24;
constexpr int32_t kDynamicKindCount = 34;  // kinds 0 to 33

constexpr int32_t kAllPasses = 0x3FFFFFFF;

struct DynamicRecord {
  int32_t kind;
  char text[512];
  FontSpec font;
  uint8_t enabled;    // 0: ignored by the level placement
  uint8_t allStaves;  // placed in the all-staves pass
  uint8_t allStaves2;
  uint8_t braceFlag;  // spread over the brace group of its staff
  int32_t start;
  int32_t end;
  int32_t top;  // points at 72 dpi from the staff
  int32_t bottom;
  int16_t startXOffset;
  int16_t endXOffset;
  uint8_t reserved1[2];
  int16_t level;     // hairpin: start level; tempo mark: integer tempo
  int16_t endLevel;  // hairpin: end level; tempo mark: hundredths
  int32_t passMask;  // bit n: applies on pass n + 1
  int16_t relative;
  int32_t beatUnit;  // tempo mark: ticks of one beat
  int32_t tempoFlagA;
  uint8_t ramp;  // tempo mark: changes gradually from start to end
  uint8_t tempoFlagB;
  int16_t rampShape[2];  // percent
  uint8_t marker;
  uint8_t reserved2[5];
  int32_t anchorObjet;  // snapshot: object sequence number, -1 none
  int32_t anchorOffset;
  uint8_t reserved3[2];
  int16_t unnamedValue;
};

struct EffetRecord {
  uint8_t effectData[400];  // the audio effect code's own
  int16_t valueA;
  uint8_t flagA;
  uint8_t reserved1;
  int16_t valueB;
  uint8_t reserved2[6];
  int32_t start;
  int32_t end;
  int32_t owner;  // source staff; -42 in a copy for a played staff
  int32_t ownerDetail;
  uint8_t reserved3[4];
  uint8_t flagB;
  uint8_t effectParameters[2211];
  uint8_t copied;
  uint8_t alignment;
  int32_t anchorObjet;
  int32_t anchorOffset;
  // Kept for the native files only.
  FontSpec font;
  Rect frame;
  int16_t displayValues[2];
  uint8_t displayByte;
};

// Where the effect's texts, pictures and settings lie in its opaque blocks.
constexpr int kEffetNameSize = 200;                  // effectData: name, then comment
constexpr int kEffetPictureSize = 1024;              // effectParameters: colour, then icon
constexpr int kEffetSettingsOffset = 2211 - 162;     // effectParameters: EffectSettings

// The records of a staff's tables (null and 0 when it has none).
DynamicRecord* Dynamics(Portee staff);
int DynamicCount(Portee staff);
EffetRecord* Effets(Portee staff);
int EffetCount(Portee staff);

int32_t LevelToDynamicKind(int level);
int DynamicKindToLevel(int32_t kind);
void InitDynamicRecord(DynamicRecord* record, int32_t kind);
void InitDynamicDefaults(DynamicRecord* record);
// Appends a zeroed record; -1 when the table cannot grow.
int NewDynamic(Portee staff);
// 1 when a tempo mark was deleted, 0 for another kind, 255 for a bad index.
int DeleteDynamic(Portee staff, int index);
int AddHairpin(Portee staff, int32_t start, int32_t end, int startLevel, int endLevel);
// After the ticks from..to were removed from the score.
void ShiftDynamics(Portee staff, int32_t from, int32_t to);
// Sorted by start tick, equal starts kept in order.
void SortDynamics(Portee staff);
void FreeDynamics(Portee staff);

// Packed music-font codes, high byte first; -1 for kinds without glyphs.
int32_t GetDynamicGlyphs(int32_t kind);
int GetDynamicGlyphWidth(Portee staff, int32_t kind);
// Top, left, bottom, right.
void ComputeDynamicExtent(Portee staff, const DynamicRecord* record, int16_t extent[4]);

int NewEffet(int16_t* count, Handle* table);
int NewPorteeEffet(Portee staff);
void DeleteEffet(Portee staff, int index);
void ClearEffetFlags(Portee source);
void CopyEffetsToPortee(Portee source, int32_t owner, Portee staff);
// The same from a table of count records that some other list holds.
void CopyEffetTableToPortee(Handle table, int count, int32_t owner, Portee staff);
void ShiftEffets(Portee staff, int32_t from, int32_t to);
void FreeEffets(Portee staff);

void PreserveDynamics(Partition score);
void RestoreDynamics(Partition score);
void PreserveEffets(Partition score);
void RestoreEffets(Partition score);

// Chord diagrams: the fretboard grids shown with chord symbols on a staff,
// and the libraries of grid shapes (one engine-wide, one per staff) that
// they are matched against by a hash of the shape.
#pragma once

#include <cstdint>

#include "engine/model/chord_symbols.h"
#include "engine/model/model_records.h"

constexpr int kStaffLibraryBase = 10000;  // defIndex of the staff's own entries
constexpr int32_t kNoTransposition = 9999;

// The engine-wide library.
extern Handle gChordDiagramDefs;  // ChordDiagramDef
extern int32_t gChordDiagramDefCount;
int NewChordDiagramDef();
int CountChordDiagramDefs(Handle library);
void FreeChordDiagramDefs();

// The string count of a neck; the instruments, above the model, hand their
// neck definitions over. Without them every neck has six strings.
using NeckStringCountRoutine = int (*)(int32_t neckId);
void SetNeckStringCountRoutine(NeckStringCountRoutine routine);

int FindChordDiagramDef(const ChordDiagramDef* library, int count, const ChordShape* chord, int* transposition,
                        bool barreOnly);
int FindChordDiagramForChord(Portee staff, const ChordShape* chord, int* transposition);
const ChordDiagramDef* GetChordDiagramDef(Portee staff, int defIndex);

int32_t HashChordDiagramDef(const ChordDiagramDef* entry);
int32_t HashChordDiagram(const ChordDiagramRecord* record);

ChordDiagramRecord* ChordDiagrams(Portee staff);
int NewChordDiagram(Portee staff);
void DeleteChordDiagram(Portee staff, int i);
int CompareChordDiagrams(const ChordDiagramRecord* a, const ChordDiagramRecord* b);
void SortChordDiagrams(Portee staff);
bool ResolveChordDiagrams(Portee staff);
// Bars a..a+n-1 are about to be removed: the diagrams inside them go, those
// after them move back. Runs before the bars leave the table.
void RemoveChordDiagramsInBars(Portee staff, int a, int n);

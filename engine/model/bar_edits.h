// Structural edits of a score's bars, bracketed by the snapshots of its
// objects, and the bar-count check.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

void PreserveObjetsPartitionAvantChangement(Partition score);
void RestaureObjetsPartitionApresChangement(Partition score);
void CheckNbMesures(Partition score);
bool AppendMesures(Partition score, int n);
bool InsertMesures(Partition score, int n);
bool InsertMesuresAt(Partition score, int a, int n, bool withSignature, const TimeSignature* sig);
bool InsertMesuresInScore(Partition score, int a, int n, bool withSignature,
                          const TimeSignature* sig);
void DeleteMesuresAt(Partition score, int a, int n);
void DeleteMesures(Partition score, int a, int n);
void NumberMesures(Partition score);
void ResetMesureWidths(Partition score, int a, int n);
void ResetMesureExtras(Partition score, int a, int n);
void CopyTimeSignatureForward(Partition score, int a, int n);
bool SetSimpleTimeSignature(Partition score, int a, int numerator, int denominator);
void ClearTrailingExtra(Partition score, int a);
void ClearLeadingExtra(Partition score, int a);
float MesureSpacingFactor(const MesureRecord* bar);
// The ticks of the first drawable figure of `length` ticks of an object of
// that pitch starting at `tick`; the figures belong to the layout, above the
// model, which hands this routine to the splitting.
using FigureLengthRoutine = int32_t (*)(Partition score, int8_t pitch, int32_t tick, int32_t length);
// Without a figure routine an object is cut exactly at the bar line.
void SplitObjetsAtBar(Partition score, int b, FigureLengthRoutine figureLength = nullptr);
// splitLength: the length of the first piece, or <= 0 for the object's
// stored display length.
bool SplitObjetAtBarLine(Portee staff, int i, int32_t splitLength);
void RemoveRestsInChords(Portee staff, int a, int b);

// Engine-wide switches of the snapshot bracket and the bar-count check.
extern int16_t gCheckNbMesuresCounter;
extern uint8_t gPreserveSwitch;
extern int32_t gPreserveNesting;
extern Handle gObjetSnapshot;

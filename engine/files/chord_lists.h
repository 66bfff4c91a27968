// Chord-record lists in native files: the chord records with their neck
// diagrams that a score and a staff keep.
#pragma once

#include "engine/model/staff_header.h"

bool ReadChordRecord(ChordDiagramDef* record);
bool WriteChordRecord(const ChordDiagramDef* record);
// The list's records (null when none) and their count; false when the list
// is dropped (an unknown format, a failing record, a wrong end word).
bool ReadChordList(Handle* records, int16_t* count);
bool WriteChordList(Handle records, int count);

// The records a staff keeps beside its objects, as native files store
// them: texts, chord shapes and diagrams, graphic objects, the family
// record, sound records, dynamics, and the time signature of a bar.
#pragma once

#include "engine/model/dynamics_records.h"
#include "engine/model/staff_header.h"
#include "engine/model/model_records.h"

// The characters of the text read (a new handle, null when empty).
bool ReadTexte(TexteRecord* record);
bool WriteTexte(const TexteRecord* record);

bool ReadChordShape(ChordShape* shape);
bool WriteChordShape(const ChordShape* shape);
bool ReadChordDiagram(ChordDiagramRecord* record);
bool WriteChordDiagram(const ChordDiagramRecord* record);

bool ReadGraphicObject(GraphicObject* record);
bool WriteGraphicObject(const GraphicObject* record);

// False when the marker says there is no record (or the record is cut
// short); the record owns its string table then only on success.
bool ReadFamilyRecord(FamilyRecord* record);
// Marker 0 for none.
bool WriteFamilyRecord(const FamilyRecord* record);

bool ReadSoundRecord(Portee staff, PorteeSoundRecord* record);
bool WriteSoundRecord(const PorteeSoundRecord* record);

// The top and bottom are read as stored; the staff reader scales them.
bool ReadDynamic(DynamicRecord* record);
// `staffSize` converts the two size-relative values for older versions.
bool WriteDynamic(const DynamicRecord* record, int16_t staffSize);

bool ReadTimeSignatureRecord(TimeSignature* record);
bool WriteTimeSignatureRecord(const TimeSignature* record);

// A staff's parameter curves: the curve count and table read, none when
// the block holds no curve.
bool ReadPorteeParamCurves(int16_t* count, Handle* curves);
bool WritePorteeParamCurves(Handle curves, int count);

// Null when the count is 0.
Handle ReadBreakMarks();
bool WriteBreakMarks(Handle marks);

// Old units scaled up, and real values truncated, within the 32-bit range
// that a damaged file may push them out of.
int32_t ScaledTime(int32_t value, int32_t factor);
int32_t TruncatedValue(float value);

// Appends one record to a table that grows as records arrive; false
// without memory.
bool AppendRecord(Handle* table, int16_t* count, const void* record, Size size);

// The slur adjustment of an import: every slur gets end points that clear
// its notes, stems and attached symbols, and a curvature that clears the
// notes in between; every tie gets the tie shape. It works on the layout at
// 200 dots per inch and only while an import runs.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

// Set by the MusicXML import while it runs; the adjustment does nothing
// otherwise.
extern uint8_t gMusicXMLImportRunning;

constexpr int16_t kSlurAdjustResolution = 200;

// The layout at 200 dpi for the staff (or every staff), the score's
// recomputation locked; the saved resolution is handed back to the end.
int16_t BeginSlurAdjust(Partition score, Portee staff);
void EndSlurAdjust(Partition score, Portee staff, int16_t savedResolution);

void AdjustAllSlurs(Partition score);
void AdjustStaffSlurs(Portee staff, int32_t objectCount);
void PlaceSlurEnds(Portee staff, int i, bool above);
void AdjustSlurCurvature(Portee staff, int i, bool above);
// Note i's stem length in layout units when its first figure has a stem
// (shorter than a whole note); else 0.
int16_t GetStemAllowance(Portee staff, int i);

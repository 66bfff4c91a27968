// Staff names of files written before 2320 were placed from a measure of
// their text that left out its styles: their offsets are corrected once,
// after the staff is read.
#pragma once

#include "engine/model/model_records.h"

// For the name and the abbreviation: d = the styled width − (the plain
// width + 6 points, at the output resolution); a nonzero d moves the text
// by d points. The abbreviation then moves 4 points up. Empty texts stay.
void MeasurePorteeName(Portee staff);

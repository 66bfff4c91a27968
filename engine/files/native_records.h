// The score record of native files, shared by the document-level reader
// and writer.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

// Appends a new score to the document and reads it; false when a record
// fails (the score stays, holding what was read).
bool ReadScoreRecord(MusicDocument* document);
// `compressed`: instruments nothing uses are written empty.
bool WriteScoreRecord(Partition score, bool compressed);

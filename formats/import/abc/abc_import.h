// The ABC import: a text file of ABC music notation read into the score
// that the open dispatch has just made in the document.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

// Selection 0 or more: the tune counted by its "X:" lines (0 the first);
// negative: every tune of the file. The engine stream is open on the file.
// True on success.
bool ImportABC(MusicDocument* document, int selection);

// Fills the ABC row of the engine's open dispatch
// (engine/files/file_dispatch.h).
void InstallABCReader();

// Saving a score handed over as MusicXML in another format: the engine
// opens the text, writes the file of the extension's kind and lets the
// score go again.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"
#include "toolbox/core/memory.h"

// Writes folder + fileName ("mid", "kar", "wav", "aif", "mp3" or "ogg" extension) from the MusicXML
// text; level 0 to 127 or negative for none, tempo in quarter notes a
// minute or 0 for the score's. The file is written beside its destination
// and renamed only when complete: a failure leaves no file and keeps an
// earlier one. False for another extension or any failure.
bool SavePartitionFile(MusicDocument* document, Handle musicXml, const char* folder, const char* fileName,
                       const char* extension, int level, int tempo, bool shortRender);

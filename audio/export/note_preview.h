// Single notes and short note sequences played through the normal playback
// path from a small private document: one score, one staff, one instrument
// on the synthesizer, made once and emptied for each preview.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"
#include "toolbox/graphics/quickdraw.h"

// Makes the document on the first call (the sound id counts only then) and
// empties its staff every time; false without memory.
bool NewPreviewDocument(int32_t soundId);
void AddPreviewNote(int pitch, int32_t duration, int velocity);
int GetPreviewNoteCount();
// Stops what plays and starts the preview score on the default device.
bool PlayPreviewDocument(bool firstFlag, bool secondFlag);
void PreviewNote(int pitch, int32_t duration);
void FreePreviewDocument();
MusicDocument* PreviewDocument();
// The preview document's own offscreen port, none before the first preview.
GrafPtr PreviewWindow();

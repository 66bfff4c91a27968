// Tracker modules opened as scores: Scream Tracker 3 (S3M) and
// ProTracker-family (MOD) files. Every sample becomes an instrument of the
// internal synthesizer with a staff of its own, and the patterns, played
// in the order list, become notes on those staves, a row being a
// sixteenth note.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

// The file open as the engine stream replaces the document's current
// score; 1 on success, 0 after the format's message.
uint8_t ImportS3M(MusicDocument* document);
uint8_t ImportMOD(MusicDocument* document);

// The message of an error code, also reported (unless the engine's
// messages are silenced).
const char* S3MErrorText(int code);
const char* MODErrorText(int code);

// Fills the "s3m" and "mod" rows of the engine's open dispatch
// (engine/files/file_dispatch.h).
void InstallModuleReaders();

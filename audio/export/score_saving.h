// The MIDI, karaoke and audio rows of the engine's save dispatch
// (engine/files/file_dispatch.h), with the rows of the layers below them.
#pragma once

#include "engine/files/file_dispatch.h"

// Fills the save rows of MIDI, karaoke and audio files, the open dispatch's
// MusicXML rows, its playback stop and its lyrics text, and the sample
// converter and equalizer of native files.
void InstallScoreFileRows();

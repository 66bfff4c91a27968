// The kinds of the recognised document's export that the engine saves:
// MIDI, karaoke, WAV and AIFF.
#pragma once

#include "audio/export/midi_file_writer.h"

// Fills the export table's MIDI, karaoke, WAV and AIFF writers; each export takes the
// user's MIDI settings from settingsNow (the defaults when null).
void InstallMidiExport(MidiFileSettings (*settingsNow)());

// The MIDI and karaoke kinds of the recognised document's export.
#pragma once

#include "audio/export/midi_file_writer.h"

// Fills the export table's MIDI and karaoke writers; each export takes the
// user's MIDI settings from settingsNow (the defaults when null).
void InstallMidiExport(MidiFileSettings (*settingsNow)());

// The kinds of the recognised document's export that the engine saves:
// native score files, MIDI, karaoke, WAV, AIFF, MP3 and OGG.
#pragma once

#include "audio/export/midi_file_writer.h"

// Fills the export table's native, MIDI, karaoke, WAV, AIFF, MP3 and OGG writers; each export takes the
// user's MIDI settings from settingsNow (the defaults when null).
void InstallMidiExport(MidiFileSettings (*settingsNow)());

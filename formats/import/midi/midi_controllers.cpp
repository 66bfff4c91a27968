// Controllers, pitch bends and registered parameters of a MIDI file, which
// become effects and parameter curves of the staves. Stand-in: the events
// are read and let go until the curves are built.
#include "formats/import/midi/midi_reader.h"

void RecordMidiController(Partition, MidiImportTrack*, int, int, int, int64_t) {}
void RecordMidiPitchBend(Partition, MidiImportTrack*, int, int, int64_t) {}
void RecordMidiRegisteredParameter(Partition, MidiImportTrack*, int, int, int, int64_t) {}
void ApplyMidiControllersToNote(Partition, Portee, int, int64_t, int64_t, int) {}
void MakeMidiParameterCurves(Partition) {}
void FreeMidiControllers() {}

// Lyrics, karaoke and other texts, tempo and signatures of a MIDI file.
// Stand-in: the events are read and let go until the texts are built; the
// track and instrument names are kept by the reader.
#include "formats/import/midi/midi_import.h"
#include "formats/import/midi/midi_reader.h"

void ReadMidiText(Partition, int64_t, MidiImportTrack*, int, const char*) {}
void AppendMidiTempo(int64_t, double) {}
void ReadMidiTimeSignature(Partition, int64_t, int, int) {}
void ReadMidiKeySignature(Partition, int64_t, int, int) {}
void MakeMidiTempoMarks(Partition) {}
void MoveMidiTempoMarks(Partition) {}
void WriteMidiPendingLyric(Partition, MidiImportTrack*) {}
int16_t ChooseMidiCharacterSet(Partition) { return gMidiImportOptions.lyricCharacterSet; }
void ConvertMidiTexts(Partition, int16_t) {}
void FinishMidiLyricsStaves(Partition) {}
void ClearMidiTextState() {}

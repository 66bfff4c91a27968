// The document's parts: one per instrument line of the score, with its
// printed names, its merged bars and its playback instrument entries.
#pragma once

#include <cstdint>

#include "recognition/records/staff_records.h"

// A playback instrument of a part: an element of a part's `instruments`
// and of the document's `storedInstruments`.
struct InstrumentEntry {
  int16_t partIndex;
  int16_t channel;     // MIDI channel 1 .. 16
  int16_t instrument;  // engine instrument code; 52xx sung voices
  int16_t volume;
  int16_t pan;  // -90 left .. 90 right
  int16_t effectLevel;
  int16_t fretted;        // -1 for codes 2400 .. 3999
  int16_t transposition;  // semitones, -6 .. 6
  int32_t language;       // singing language of a voice part
  Handle extra;           // owned
  int16_t octaves;        // transposition in octaves, besides the semitones
  uint8_t muted;
};

constexpr int kMaxTablatureStrings = 24;
// The open pitch of a string, as a staff position and an alteration.
struct StringTuning {
  int16_t position;  // kUnknownTuning when not known
  int16_t alteration;
};
constexpr int16_t kUnknownTuning = -99;

// An element of the document's `parts`.
struct RecPart {
  int32_t partIndex;  // its place in the table
  LabelRecord name;          // as printed on the first system; text owned
  LabelRecord abbreviation;  // as printed on a later system; text owned
  int32_t barCount;
  Handle bars;  // RecBar, merged over the part's staves
  int16_t staffCount;
  uint8_t isTablature;
  int16_t lineCount;
  Handle instruments;  // InstrumentEntry
  int16_t linkedPart;  // -1 none
  uint8_t used;
  uint8_t hidden;  // the page view's
  uint8_t hasLyrics;
  int16_t ambitus[2];  // staff positions of a leading ambitus
  int32_t measureDuration;  // ticks of the current time signature, 0 before one
  int16_t stringCount;  // a tablature's strings: its staff's line count
  StringTuning tuning[kMaxTablatureStrings];  // from the lowest string up
  int16_t capo;  // the fret a tablature's frets count from, 0 the nut
};

long CountPartRecords(Handle parts);
long CountInstrumentEntries(Handle entries);
inline RecPart* PartAt(Handle parts, long index) { return reinterpret_cast<RecPart*>(*parts) + index; }
inline InstrumentEntry* InstrumentEntryAt(Handle entries, long index) {
  return reinterpret_cast<InstrumentEntry*>(*entries) + index;
}

// Sounding notes: held from note-on to note-off in a table of slots and
// written as staff objects when their channel plays its next note or the
// file ends.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/model/score_model.h"
#include "formats/import/midi/midi_reader.h"

namespace {

// Playing techniques of the tablature meta event, as attached symbols.
struct TechniqueSymbol {
  uint8_t technique;
  int8_t kind;
  int8_t xOffset;
};
constexpr TechniqueSymbol kTechniqueSymbols[] = {
    {1, 1, -6},   {2, 2, -6},   {3, 4, 0},    {4, 5, 0},    {7, 19, 0},   {8, 20, 0},   {9, 35, 0},
    {24, 35, 0},  {10, 21, 0},  {25, 21, 0},  {11, 31, 0},  {26, 31, 0},  {12, 8, 0},   {13, 11, 0},
    {14, 11, 0},  {15, 16, 0},  {16, 10, 0},  {17, 9, 0},   {18, 9, 0},   {19, 15, 0},  {20, 14, 0},
    {21, 17, 0},  {22, 18, 0},
};
// To the right of the note.
constexpr uint8_t kTechniquePlacement = 0x60;

void AddTechniqueSymbol(Portee staff, int objet, uint8_t technique) {
  for (const TechniqueSymbol& s : kTechniqueSymbols)
    if (s.technique == technique) {
      AddObjetSymbol(staff, objet, s.kind, s.xOffset, 0, kTechniquePlacement);
      return;
    }
}

// Writes and frees the slot; a note that cannot be written is counted.
bool WriteSlot(Partition score, MidiPendingNote* slot) {
  const bool written = EmitMidiNote(score, slot) != 0;
  if (!written) ++gMidiReader.notesNotWritten;
  slot->inUse = 0;
  return written;
}

}  // namespace

void MidiNoteOn(Partition score, MidiImportTrack* track, int channel, int key, int velocity, int64_t time) {
  FlushMidiNotes(score, channel, time);
  std::vector<MidiPendingNote>& notes = gMidiReader.notes;
  size_t free = 0;
  while (free < notes.size() && notes[free].inUse) ++free;
  if (free == notes.size()) notes.emplace_back();
  MidiPendingNote& slot = notes[free];
  const MidiImportChannel& c = gMidiReader.channels[channel];
  slot = MidiPendingNote{};
  slot.inUse = 1;
  slot.channel = static_cast<int8_t>(channel);
  slot.program = c.program;
  slot.bank = c.bank;
  slot.key = static_cast<uint8_t>(key);
  slot.velocity = static_cast<uint8_t>(velocity);
  slot.track = track->index;
  slot.start = time;
  slot.end = -1;
  slot.string = kMidiNoString;
  if (track->hasTablature && track->tablatureChannel == channel) {
    // A technique is for the next note only.
    slot.string = track->nextString;
    slot.technique = track->nextTechnique;
    slot.extra = track->nextExtra;
    track->nextString = kMidiNoString;
    track->nextTechnique = 0;
    track->nextExtra = 0;
  }
}

void MidiNoteOff(Partition, MidiImportTrack* track, int channel, int key, int64_t time) {
  MidiPendingNote* first = nullptr;
  for (MidiPendingNote& s : gMidiReader.notes)
    if (s.inUse && s.end < 0 && s.key == key && s.channel == channel && s.track == track->index &&
        (!first || s.start < first->start))
      first = &s;
  if (first) {
    first->end = time;
    return;
  }
  // A note-off from another track ends every such note.
  for (MidiPendingNote& s : gMidiReader.notes)
    if (s.inUse && s.end < 0 && s.key == key && s.channel == channel) s.end = time;
}

uint8_t FlushMidiNotes(Partition score, int channel, int64_t time) {
  bool all = true;
  for (size_t i = 0; i < gMidiReader.notes.size(); ++i) {
    MidiPendingNote& s = gMidiReader.notes[i];
    if (!s.inUse) continue;
    if (channel >= 0) {
      if (s.channel != channel || s.end < 0) continue;
    } else if (s.end < 0) {
      s.end = time;
    }
    all = WriteSlot(score, &gMidiReader.notes[i]) && all;
  }
  return all ? 1 : 0;
}

uint8_t EmitMidiNote(Partition score, MidiPendingNote* slot) {
  if (slot->key > 127) return 0;
  Portee staff = CreateMidiInstrument(score, slot->track, slot->channel, slot->program, slot->bank);
  if (!staff) return 0;
  int32_t start = MidiTicksToTicks(slot->start);
  int64_t length = MidiTicksToTicks(slot->end - slot->start);
  if (length <= 0) length = kMidiShortestNote;
  // A note runs at most to the last tick of the largest score.
  if (start + length > kMidiLastTick + int64_t{1}) length = kMidiLastTick + int64_t{1} - start;
  while (length > 0) {
    const int32_t piece = static_cast<int32_t>(std::min<int64_t>(length, kMidiLongestObjet));
    PorteeObjet objet{};
    InitObjet(&objet, slot->key, piece);
    objet.velocity = slot->velocity;
    const int index = InsertObjetAtTime(staff, &objet, start);
    if (index < 0) return 0;
    const int64_t end = slot->end < 0 ? slot->start : slot->end;
    ApplyMidiControllersToNote(score, staff, index, slot->start, end, slot->channel);
    if (slot->string != kMidiNoString) AddTechniqueSymbol(staff, index, slot->technique);
    start += piece;
    length -= piece;
  }
  return 1;
}

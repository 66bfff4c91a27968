// The staves and instruments of a MIDI import: one staff per track,
// channel, program and bank (the percussion channel of every track shares
// one), their names, levels and grouping by track.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/layout/staff_heights.h"
#include "engine/model/score_model.h"
#include "formats/import/imported_score_finishing.h"
#include "formats/import/midi/midi_import.h"
#include "formats/import/midi/midi_reader.h"
#include "toolbox/core/text_charsets.h"

namespace {

constexpr int16_t kTablatureHeight = 200;
constexpr int16_t kTablatureFrets = 24;
// Semitones added to a stored string pitch: a byte of 40 gives string pitch 52, and the sum is
// capped at 127.
constexpr int kOpenStringShift = 12;
// Points from the staff's top to the first string line.
constexpr int16_t kTablatureAreaOffset = 140;

// Null for an index outside the track list, which the callers take as no name, no tablature and
// port 0. The pointer goes into the vector, so it holds only while the list is not resized.
MidiImportTrack* TrackAt(int index) {
  return index >= 0 && static_cast<size_t>(index) < gMidiReader.tracks.size() ? &gMidiReader.tracks[index] : nullptr;
}

bool NoProgram(int instrument) {
  return instrument >= 0 && static_cast<size_t>(instrument) < gMidiReader.noProgram.size() &&
         gMidiReader.noProgram[instrument];
}

// The strings of the track's tablature set-up, sounding an octave above
// the bytes the writer stores.
void GiveTablatureStrings(Portee staff, const MidiImportTrack& track) {
  PorteeHeader* header = GetPorteeHeader(staff);
  if (!header) return;
  if (!header->family) header->family = NewHandleClear(static_cast<Size>(sizeof(FamilyRecord)));
  if (!header->family) return;
  // One slot at least is asked for, even with a string count of 0. The block is allocated before
  // the old strings are disposed of, so a failure here leaves those in place.
  Handle strings = NewHandleClear(static_cast<Size>(std::max<int>(track.stringCount, 1) * sizeof(FamilyString)));
  if (!strings) return;
  FamilyRecord* family = reinterpret_cast<FamilyRecord*>(*header->family);
  DisposeHandleAndClear(&family->strings);
  family->code = 0;
  family->byte1 = 1;
  family->areaOffset = kTablatureAreaOffset;
  // The notation flag also makes IsNoteStaff in the tempo code count this tablature as a note
  // staff.
  family->tablatureFlags |= kTablatureImported | kTablatureWithNotation;
  family->strings = strings;
  FamilyString* slots = reinterpret_cast<FamilyString*>(*strings);
  for (int i = 0; i < track.stringCount; ++i)
    slots[i] = {static_cast<int16_t>(std::min(track.openPitches[i] + kOpenStringShift, 127)), kTablatureFrets, 0};
  (*staff)->metrics.height.nominal = kTablatureHeight;
  UpdatePorteeHeight(staff);
}

Portee FindMidiStaff(Partition score, int track, int channel, int program, int bank) {
  if (!(*score)->instruments) return nullptr;
  for (int i = 0; i < (*score)->porteeCount; ++i) {
    Portee staff = (*score)->portees[i];
    if ((*staff)->kind == kPorteeLyrics || (*staff)->kind == kPorteeTempo) continue;
    // On a percussion channel the track is not compared, so drum notes of a second track can land
    // on the staff of the first.
    if ((*staff)->trackIndex != track && !IsMidiPercussionChannel(channel)) continue;
    ScoreInstrument* r = GetScoreInstrument(score, (*staff)->instrument);
    if (!r || !r->used || r->channel != channel) continue;
    // Pedal marks ask without a program and take the first staff of the channel, whatever its
    // program.
    if (program < 0) return staff;
    const bool unset = NoProgram((*staff)->instrument);
    // A bank below 0 matches an instrument without an enabled bank. A requested bank 0 matches one
    // too, because a missing bank is stored as 0.
    if (unset || (r->midiProgram == program && (r->midiBank == bank || (bank < 0 && !r->midiBankEnabled)))) {
      // The staff was made before its program was known, so it is completed in place and keeps
      // what is already written on it.
      if (unset) SetupMidiInstrument(score, (*staff)->instrument, r->device, channel, program, bank);
      return staff;
    }
  }
  return nullptr;
}

}  // namespace

Portee CreateMidiInstrument(Partition score, int track, int channel, int program, int bank) {
  if (Portee staff = FindMidiStaff(score, track, channel, program, bank)) return staff;
  const MidiImportTrack* source = TrackAt(track);
  // Only the channel named by the tablature set-up gets tablature; other channels of the same
  // track get normal staves.
  const bool tablature = source && source->hasTablature && source->tablatureChannel == channel;
  Portee staff = AddPortee(score, tablature ? kPorteeTablature : kPorteeNormal, 0);
  if (!staff) return nullptr;
  if (tablature) GiveTablatureStrings(staff, *source);
  (*staff)->trackIndex = static_cast<int16_t>(track);
  const int instrument = NewScoreInstrument(score);
  if (instrument < 0) {
    ReportError("Impossible de creer l'instrument");
    return nullptr;
  }
  (*staff)->instrument = static_cast<int16_t>(instrument);
  if (gMidiReader.noProgram.size() <= static_cast<size_t>(instrument)) gMidiReader.noProgram.resize(instrument + 1);
  SetupMidiInstrument(score, instrument, source ? source->port : 0, channel, program, bank);
  return staff;
}

// Runs for a new instrument and again when a program reaches one that had none. A program or bank
// below 0 is stored as 0, so noProgram and midiBankEnabled are what tell "not given" from a real
// 0.
void SetupMidiInstrument(Partition score, int instrument, int port, int channel, int program, int bank) {
  ScoreInstrument* r = GetScoreInstrument(score, instrument);
  if (!r) return;
  r->device = port;
  r->channel = static_cast<int16_t>(channel);
  r->outputKind = kOutputMidi;
  // Without the port on this machine the instrument plays on the synthesizer.
  gPlaybackServices.ValidateOutputKind(&r->outputKind, &r->device);
  if (gMidiReader.noProgram.size() <= static_cast<size_t>(instrument)) gMidiReader.noProgram.resize(instrument + 1);
  gMidiReader.noProgram[instrument] = program < 0 ? 1 : 0;
  r->midiProgram = static_cast<int16_t>(program < 0 ? 0 : program);
  r->midiBankEnabled = bank < 0 ? 0 : 1;
  r->midiBank = static_cast<int16_t>(bank < 0 ? 0 : bank);
  const bool percussion = channel >= 0 && IsMidiPercussionChannel(channel);
  // Computed from the stored program and bank, so it must follow the lines that set them.
  r->soundId = ImportedSoundId(r->midiProgram, r->midiBank, percussion, 0);
}

void NameMidiChannelStaff(Partition score) {
  const bool afterTracks = gMidiImportOptions.nameStavesAfterTracks != 0;
  for (int i = 0; i < (*score)->porteeCount; ++i) {
    Portee staff = (*score)->portees[i];
    const MidiImportTrack* track = TrackAt((*staff)->trackIndex);
    ScoreInstrument* r = GetScoreInstrument(score, (*staff)->instrument);
    const int channel = r ? r->channel : 0;
    // Room for the longest name after its conversion to UTF-8.
    char s[256 * 3] = "";
    if (track) std::snprintf(s, sizeof s, "%s", track->instrumentName);
    // The channel suffix is added again below from the instrument's own channel, so one already in
    // the name would otherwise appear twice.
    if (char* cut = std::strstr(s, "[Ch")) *cut = 0;
    // The track's instrument name survives only when staves are named after tracks and it is not
    // empty; otherwise the sound base name replaces it, or an empty name when that service is not
    // installed.
    if (r && !(s[0] && afterTracks)) {
      s[0] = 0;
      if (gMidiImportServices.FindClosestSoundBaseEntry)
        gMidiImportServices.FindClosestSoundBaseEntry(static_cast<int16_t>(r->soundId), s, 256);
      MacRomanToUtf8InPlace(s);
    }
    char existing[256];
    bool taken = false;
    // A track name goes to one staff only. Names given earlier in this loop count too, so a second
    // staff of the same track falls back to the sound name.
    if (afterTracks && track && track->name[0])
      for (int j = 0; j < (*score)->porteeCount && !taken; ++j) {
        GetPorteeName((*score)->portees[j], existing);
        const char* plain = existing;
        // A name may start with a prefix between the characters 1 and 2, which is skipped before
        // comparing.
        if (plain[0] == 1)
          if (const char* close = std::strchr(plain, 2)) plain = close + 1;
        taken = std::strcmp(plain, track->name) == 0;
      }
    SetPorteeName(staff, afterTracks && track && track->name[0] && !taken ? track->name : s);
    if (r && r->used) {
      char name[256 * 3 + 16];
      std::snprintf(name, sizeof name, "%s[Ch%d]", s, channel + 1);
      Utf8ToMacRomanInPlace(name);
      SetInstrumentName(score, (*staff)->instrument, name);
    }
  }
}

void SetMidiInstrumentLevels(Partition score) {
  for (int i = 0; i < (*score)->porteeCount; ++i) {
    ScoreInstrument* r = GetScoreInstrument(score, (*(*score)->portees[i])->instrument);
    // The channel indexes a table of 16, so values outside 0 to 15 must stop here.
    if (!r || !r->used || r->channel < 0 || r->channel > 15) continue;
    const MidiImportChannel& c = gMidiReader.channels[r->channel];
    r->volume = 127;
    r->volumeEnabled = 1;
    if (c.pan != kMidiNone) {
      r->pan = c.pan;
      r->panEnabled = 1;
    }
    if (c.reverb != kMidiNone) {
      r->reverb = c.reverb;
      r->reverbEnabled = 1;
    }
    if (c.chorus != kMidiNone) {
      r->chorus = c.chorus;
      r->chorusEnabled = 1;
    }
    if (c.highestVolume == kMidiNone || c.highestVolume <= 0) continue;
    // highestVolume is on a scale of 127 * 127, so 8001 gives volume 63. The swell levels are
    // raised by the inverse ratio to keep the loudness: a level of 50 becomes 50 * 16129 / 8001,
    // rounded to 101.
    r->volume = static_cast<int16_t>(c.highestVolume / 127);
    // Swell levels relative to the channel's loudest point.
    Portee staff = (*score)->portees[i];
    for (int k = 0; k < (*staff)->objectCount; ++k) {
      ParamEffet* e = GetObjetParamEffet(staff, k);
      if (!e) continue;
      for (int level = 2; level < 5; ++level)
        e->swell[level] = static_cast<int16_t>(
            std::min(std::floor(e->swell[level] * 16129.0 / c.highestVolume + 0.5), 32767.0));
    }
  }
}

// Never returns 0: two staves equal in track and kind give 1 in either order, so a sort must test
// for equality first, as GroupMidiTrackStaves does.
int CompareMidiPortees(Portee a, Portee b) {
  if ((*a)->trackIndex != (*b)->trackIndex) return (*a)->trackIndex < (*b)->trackIndex ? -1 : 1;
  return (*a)->kind < (*b)->kind ? -1 : 1;
}

void GroupMidiTrackStaves(Partition score) {
  const int n = (*score)->porteeCount;
  Portee* list = (*score)->portees;
  // Stable: staves equal in track and kind keep the order they were made in.
  std::stable_sort(list, list + n, [](Portee a, Portee b) {
    const bool same = (*a)->trackIndex == (*b)->trackIndex && (*a)->kind == (*b)->kind;
    return !same && CompareMidiPortees(a, b) < 0;
  });
  RenumberPortees(score);
  for (int i = 0; i + 1 < n; ++i) {
    Portee p = list[i];
    Portee s = list[i + 1];
    if ((*p)->kind != kPorteeNormal || (*p)->trackIndex != (*s)->trackIndex) continue;
    (*p)->groupRole = 2;
    (*s)->groupRole = 2;
    (*p)->joinWithNext = 1;
    // The lower staff takes over the changes of the upper one. With three normal staves in a
    // track, the first one's changes reach the third through the second. If the copy fails while
    // there are changes to copy, the lower staff keeps its own.
    Handle copy = DuplicatePorteeChanges(p);
    if (!copy && (*p)->changeCount > 0) continue;
    DisposePorteeChanges(s);
    (*s)->changes = copy;
    (*s)->changeCount = (*p)->changeCount;
    (*s)->changeCacheIndex = -2;
  }
  SnapPartGroupsToGroups(score);
}

void AddMidiPedalMark(Partition score, MidiImportTrack* track, int channel, int value, int64_t time) {
  if (!gMidiImportServices.AddPedalMark) return;
  Portee staff = CreateMidiInstrument(score, track->index, channel, -1, -1);
  if (!staff) return;
  // Turns 0 to 127 into a rounded percentage: 64 gives 6463 / 127 = 50, and 127 gives 100.
  int level = (value * 100 + 63) / 127;
  if (value != 0 && level < 1) level = 1;
  gMidiImportServices.AddPedalMark(staff, MidiTicksToTicks(time), level, 4);
}

// The player's controls over the playback document's current score: the
// metronome, the tempo, each part's sound, volume, pan, elevation and
// transposition, a transposition of everything, the played range and loop
// play. Each applies to the running playback at once when that score plays.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

// The engine document that live playback opens its scores into.
MusicDocument* PlaybackDocument();
// True when the score is the playing one and still in the playing document.
bool IsPlayingScore(Partition score);

void SetMetronome(bool on);
void SetDocumentTempo(int tempo);
void ReopenPartDriver(int32_t soundId, int part);
void SetPartVolume(int part, int volume);
void SetPartPan(int part, int pan);
void SetPartFading(int part, int elevation);
void SetPartTransposition(int part, int semitones);
void SetPlaybackTransposition(int semitones);
// Every instrument of the score but those of a fixed key sounds that many
// semitones from its own transposition; a second call replaces the first.
void TransposeScoreInstruments(Partition score, int semitones);
// The part of a staff (its MusicXML part number), -1 when it has none.
int StaffPart(Portee staff);
Portee FindStaffOfPart(Partition score, int part);
Portee FindStaffOfSelectedPart(Partition score);

struct PlayRangeSelection {
  int firstPart = -1, lastPart = -1;
  int32_t start = -1, end = -1;
  bool active = false;
  int firstBar = -1, lastBar = -1;  // as SetPlayRangeBars got them
};
const PlayRangeSelection& SelectedPlayRange();
void ApplyPlayRangeToScore(Partition score);
void SetPlayRange(int firstPart, int lastPart, int32_t start, int32_t end);
void SetPlayRangeBars(int firstPart, int lastPart, int firstBar, int lastBar);
void SetLoopPlay(bool on);
extern uint8_t gLoopPreference;

// Starts the score on the live device: the play, then the device and the
// output's running flag. False when the play cannot start.
bool StartLivePlayback(Partition score);
// The live device and the output's running flag for a play already started.
bool StartLiveOutput();

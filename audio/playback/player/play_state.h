// The one playback at a time: the play state, the per-staff event tables
// the sequencer fills, and the controller that starts, moves and stops it.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/playback/player/staff_output_drivers.h"
#include "engine/model/model_records.h"

constexpr int kMaxStaffEvents = 1024;

// A timed note of a staff object; object -1 marks a free entry.
struct StaffEvent {
  int16_t object;
  int16_t id;  // 0 plain note, 1000 grace, 2000 two-note tremolo, 3000 trill, 4000 tremolo, 5000, 6000 runs
  uint8_t sent;
  uint8_t noTie;   // an ornament note: never continues a tie
  int8_t pitch;    // -1 the object's own
  int8_t velocity;  // -1 the object's own
  int32_t start;   // played ticks
  int32_t end;
};

// What the sequencer keeps for one staff while it plays. Objects are held
// by index, so a score edited while it plays never leaves a dangling event.
struct StaffPlayBlock {
  int32_t nextObject;
  int32_t nextObjectTime;  // played ticks from the current bar start
  uint8_t plays;           // cleared to skip the staff
  uint8_t silent;
  uint8_t driverReady;
  // The timed notes, kMaxStaffEvents at most. Most staves hold a few at a
  // time, so the table grows as they come instead of taking all at once.
  std::vector<StaffEvent> events;
};

struct PlayState {
  Partition score;
  MusicDocument* document;
  uint8_t playMode;  // 0 played-bar order, 1 range in score order, 2 every score in turn
  uint8_t starting;
  uint8_t run;
  uint8_t endReached;
  uint8_t loop;
  uint8_t looped;
  int16_t countIn;
  int16_t sequenceIndex;
  double clock;
  double accumulator;
  double position;  // the sequencer's, in played ticks
  int32_t playStart;
  int32_t playEnd;
  int32_t barStart;
  int32_t barEnd;
  int32_t currentPosition;
  int32_t rangeEnd;  // 0 outside range play
  int16_t staffCount;
  int16_t currentBar;
  int16_t playedIndex;
  int32_t endTime;  // 1/60 s
  int32_t clockAtBuffer;  // the clock when the last device buffer began
  uint8_t hasDigitalStaves;
  double tempo;
  double previousTempo;
  MidiOutput midiOutput;  // from the start of the play to its stop
};
extern PlayState gPlayState;

// The playing staves' blocks, by staff index; sized when a play starts.
std::vector<StaffPlayBlock>& StaffPlayBlocks();
StaffPlayBlock* StaffBlock(int staffIndex);

// Start kind 1 is an ordinary start; 2 an exporter's, which drives the
// sequencer itself (no play-list preparation, loop off, run flag untouched).
// The MIDI output serves the play until it stops.
bool StartPlayback(Partition score, int startKind, MidiOutput midi = {});
// Bars of metronome count-in played again when a range loop restarts or
// play mode 2 moves on to the next score (0 none); the preferences set it.
extern int16_t gCountInPreference;
void StopPlayback(bool noWait);
bool ResetSequencer(Partition score);
int32_t SeekPlaybackTo(int32_t tick);
bool PrepareScorePlayList(Partition score);
// What an export that drives the sequencer itself makes before it starts
// (the metronome aside): the play-rule and chord-symbol staves.
void PrepareExportStaves(Partition score);
// The score's selected range: play start and end ticks, and which staves
// play (a negative end: every staff).
void ApplyPlayRange(Partition score);
// Releases every note and plays the range again from its start.
void RestartAtPlayStart();
// Play mode 2 at the end of a score: the next score (the first again with
// loop on) from its start; false when the music ends here.
bool MoveToNextScore();
void MarkSilentStaves(Partition score);
void ReleaseAllNotes(Partition score);
bool IsPlaybackDrained();
// True when some staff sounds through the synthesizer or is an audio track.
bool HasDigitalStaves(Partition score);

// The score's base tempo in quarter notes a minute, in single precision.
double ScoreBaseTempo(Partition score);
Partition GetPlayingScore();
MusicDocument* GetPlayingDocument();

// The first object of each staff at a bar's start, kept for the bars a
// played sequence jumps to.
void BuildJumpTargetCache(Partition score);
void ClearJumpTargetCache();
void LookupBarPosition(Partition score, int staffIndex, int bar, int32_t* object, int32_t* tick);

// What the S3M and MOD readers share once a file is read: the song as
// cells in pattern order with its effects named alike, the sample staves,
// and the walk along the order list that turns the cells into notes and
// tempo marks.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/model/model_records.h"
#include "toolbox/core/memory.h"

constexpr int kTrackerRows = 64;
// Ticks of one row (a sixteenth note) at time scale 1.
constexpr int32_t kTrackerRowTicks = 10080;

// The effects the walk acts on, whatever the format calls them.
enum class TrackerEffect : uint8_t {
  None,
  Speed,         // ticks per row
  Tempo,
  SongEnd,       // after this row (MOD F00)
  Jump,          // to an order
  Break,         // to a row of the next order
  LoopStart,
  Loop,          // back to the loop start, info times
  PatternDelay,  // info rows more
  GlobalVolume,
  NoteCut,
  NoteDelay,
  SetVolume,
  VolumeSlide,
};

enum class TrackerFormat : uint8_t { S3M, MOD };

struct TrackerCell {
  int16_t sample;  // 0 none
  int16_t note;    // S3M: pitch; MOD: period; 0 none
  int16_t volume;  // -1 none
  TrackerEffect effect;
  uint8_t info;    // the effect's parameter (its low nibble for E sub-commands)
};

// A sample that became a staff.
struct TrackerSampleStaff {
  Portee staff;   // null: not a kept sample
  int16_t volume; // default volume, 0 to 64
};

struct TrackerSong {
  TrackerFormat format;
  int channels;
  int patternCount;                 // patterns held in `cells`
  std::vector<TrackerCell> cells;   // pattern, row, channel
  std::vector<uint8_t> orders;      // S3M: 254 skipped, 255 ends
  std::vector<TrackerSampleStaff> samples;  // by sample number (index 0 unused)
  int speed;
  int tempo;
  int globalVolume;                 // S3M; 64 for MOD
  int timeScale;                    // D: a row lasts 10080 / D ticks
};

inline const TrackerCell& CellAt(const TrackerSong& song, int pattern, int row, int channel) {
  return song.cells[(static_cast<size_t>(pattern) * kTrackerRows + static_cast<size_t>(row)) *
                        static_cast<size_t>(song.channels) + static_cast<size_t>(channel)];
}

// Quarter notes a minute of a speed and tempo: a row is a sixteenth note.
double TrackerTempo(int speed, int tempo);
// D for the highest tempo: 1, doubled while that tempo halved stays at 832
// or more.
int TrackerTimeScale(double highestTempo);

// The document's current score replaced by a new one; null after "Plus de
// place memoire".
Partition NewTrackerScore(MusicDocument* document);

// A sample as the synthesizer's handle: 8 bits, unsigned bytes, the base
// key, the loop (clamped into the sample), resampled to 22050 Hz from
// `rate`. A loop ending on the last byte gets one byte more.
Handle MakeTrackerSample(const uint8_t* bytes, uint32_t length, double rate, int baseKey, uint32_t loopBegin,
                         uint32_t loopEnd);
// One instrument of the internal synthesizer holding the sample (which it
// takes), and one normal staff playing it, both named after the sample
// ("Instr<number>" without a name); null without memory.
Portee MakeTrackerSampleStaff(Partition score, const char* name, int number, Handle sample);

// The walk along the order list: every note a staff object, every speed
// and tempo change a tempo mark. False when a staff refused a note.
bool ConvertTrackerSong(TrackerSong* song, Partition score);

// The song's MIDI pitch of a MOD period: 36 to 107, 35 below the table.
int PeriodToPitch(int period);

// The whole engine stream, which the open dispatch opened on the file;
// false when it holds more than a module can.
bool ReadModuleFile(std::vector<uint8_t>* bytes);

// A name field as a staff name: printable ASCII up to the first NUL,
// without trailing spaces.
void ModuleName(const uint8_t* field, size_t size, char* name, size_t nameSize);

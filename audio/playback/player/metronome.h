// The metronome: two hidden staves on a bell and a click instrument, and
// the clicks of each bar (the first accented) or of a count-in, sent
// through those staves' drivers as the sequencer reaches them.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

constexpr int32_t kMetronomeOwner = 3;
constexpr int kMaxClicks = 256;

struct Click {
  int32_t tick;  // from the bar's (or the count-in's) start
  int32_t kind;  // 1 on, 2 off
  int16_t accent;
};

// The current table, for inspection.
const Click* ClickTableEntries(int* count);

bool PrepareMetronome(Partition score);
void RemoveMetronomeStaves(Partition score);

void SetupMetronome(Partition score, Portee clickStaff, Portee bellStaff);
// Clicks through the metronome staves of this score (play mode 2 moving on).
void SelectMetronomeScore(Partition score);
void ResetMetronome();
void ApplyMetronomeSwitch(Partition score);
void SilenceMetronome(Partition score);
// Builds the click table of a bar or of the count-in (countIn 1) unless
// it is already built; returns the entry count.
int ScheduleBarClicks(int bar, int32_t tick, int countIn);
// Whether the metronome clicks along (it counts the clock's steps itself).
bool MetronomeIsOn();
// Sends the clicks due at the tick; false once the tick is past the table.
bool RunMetronome(int32_t tick, bool wrap);

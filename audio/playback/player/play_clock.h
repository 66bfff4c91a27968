// The 5-ms step of playback: the clock turns the tempo into ticks, the
// sequencer follows the played bars and sends due notes to the drivers.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

void AdvancePlayClock();
void SequencerTick();
int NextPlayedBar();
void JumpToBar(int bar);
void PositionStaffAt(Partition score, int staffIndex, int32_t tick);
void PositionAllStaves(Partition score, int32_t tick);
void ShiftStaffEventTimes(int32_t delta);
void EmitDueObjets();
void StartDueNotes();
void ReleaseDueNotes();
void RefreshStaffDrivers();
// Told after a tick: the earliest position from which a tick has anything
// to do that the ticks before it did not (a note to end or start, an object
// due, the bar's end, the range's end, a tempo or pedal change); the
// position itself when any tick may (a count-in, the metronome, the end).
// Left out: the level factors and curve values a tick sets, found again at
// every tick from its position alone, and what a driver does by itself at
// each tick (its refresh and clock), which its caller asks the driver.
double NextDuePlayPosition();

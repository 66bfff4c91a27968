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

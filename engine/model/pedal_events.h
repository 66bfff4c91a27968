// Pedal marks while a score plays: each staff keeps the tick and value of
// its next pedal event, scheduled from the start tick when playback starts
// and sent to the staff's driver as the sequencer reaches it. A mark acts
// on its own staff, its joined group, its brace group or every staff.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

void SchedulePedalEvents(Partition score, Portee staff, int32_t startTick);
// Every staff's next event from the start tick, none left from before.
void ScheduleScorePedalEvents(Partition score, int32_t startTick);
// Sends every event due at the tick, in tick order, on every staff of the
// score that is playing. Runs on the audio thread under the render lock:
// walks the records as they stand, allocates nothing.
void ApplyDuePedalEvents(Partition score, int32_t tick);

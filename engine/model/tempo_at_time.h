// The tempo a score plays at a tick.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

// Quarter notes per minute: the score's own tempo until tempo marks are
// kept; 120 without a score.
float GetTempoAtTime(Partition score, int32_t tick);

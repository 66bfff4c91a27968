// Which lyric verses a staff shows bar by bar.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

// Verse m (0-based) shown on bars first..last of the staff.
void SetLyricVerseShownOverBars(Portee staff, int verse, int first, int last);
// Bit m set: verse m is shown at the bar; 0 when nothing was set there.
uint32_t GetLyricVersesShownAt(Portee staff, int bar);

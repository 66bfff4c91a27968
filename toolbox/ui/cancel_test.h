// The cancel test polled by long work, and the modifier keys as the
// application asks for them.
#pragma once

#include "toolbox/core/quickdraw_types.h"

// The question asked before the work stops.
constexpr int16_t kUserStopQuestion = 11;

// True when the work should stop: Escape (outside a folder batch), a click
// in the close box of a score document window, or the batch dialog's
// Cancel, each confirmed with yes to question 11.
bool CheckUserStop();
// The key map's command key (Ctrl) and option key (Alt).
bool IsCommandKeyDown();
bool IsOptionKeyDown();

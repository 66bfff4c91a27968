// A result handle written through the engine's output stream. Kept apart:
// the engine's stream and the recognised document name their rectangles
// alike.
#pragma once

#include "toolbox/core/memory.h"

// Writes the handle's bytes; false for no handle, an empty one or a failed
// write.
bool WriteResultBytes(Handle result);

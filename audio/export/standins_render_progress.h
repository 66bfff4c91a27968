// The render's progress display, until the render's own lands: nothing is
// shown and nobody cancels.
#pragma once

#include <cstdint>

// Shows the value and the output size; false when the user cancelled the
// render.
bool UpdateRenderProgress(int64_t value, int64_t outputBytes);

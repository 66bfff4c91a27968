// The Control Manager as the window list calls it.
#pragma once

#include "toolbox/ui/window_list.h"

// Disposes the root control and every control of the window; stand-in
// until controls exist: a window has none.
void KillControls(ToolboxWindow* window);

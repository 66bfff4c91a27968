// The Control Manager as the window list and the window frames call it.
// Stand-in until controls exist: a window has none.
#pragma once

#include "toolbox/ui/window_list.h"

// Disposes the root control and every control of the window.
void KillControls(ToolboxWindow* window);
// The visible control under the local point, searched depth first from the
// window's root; null when none.
ControlHandle FindControlRecursive(ToolboxWindow* window, Point where);
// The control definition's part under the local point (message 1), 0 none.
int16_t TestControl(ControlHandle control, Point where);
void Draw1Control(ControlHandle control);
// The control's 'cfea' feature bits; 0x04 takes part in hover highlighting.
uint32_t GetControlFeatures(ControlHandle control);
// The control's state flags (hover flags 0x0040, 0x0100, 0x0200, 0x0400).
uint16_t GetControlStateFlags(ControlHandle control);
void SetControlStateFlags(ControlHandle control, uint16_t flags);
// The window's controls in list order; null after the last.
ControlHandle FirstControl(ToolboxWindow* window);
ControlHandle NextControl(ControlHandle control);
bool IsControlVisible(ControlHandle control);
int16_t GetControlProcID(ControlHandle control);
// The bounding box of the region the definition computes (message 2), local.
Rect GetControlRegionBounds(ControlHandle control);

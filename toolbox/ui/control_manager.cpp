#include "toolbox/ui/control_manager.h"

void KillControls(ToolboxWindow* window) {
  if (!window) return;
  window->controlList = nullptr;
  window->rootControl = nullptr;
}

ControlHandle FindControlRecursive(ToolboxWindow*, Point) { return nullptr; }
int16_t TestControl(ControlHandle, Point) { return 0; }
void Draw1Control(ControlHandle) {}
uint32_t GetControlFeatures(ControlHandle) { return 0; }
uint16_t GetControlStateFlags(ControlHandle) { return 0; }
void SetControlStateFlags(ControlHandle, uint16_t) {}
ControlHandle FirstControl(ToolboxWindow* window) { return window ? window->controlList : nullptr; }
ControlHandle NextControl(ControlHandle) { return nullptr; }
bool IsControlVisible(ControlHandle) { return false; }
int16_t GetControlProcID(ControlHandle) { return 0; }
Rect GetControlRegionBounds(ControlHandle) { return Rect{0, 0, 0, 0}; }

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

#include "toolbox/ui/control_manager.h"

void KillControls(ToolboxWindow* window) {
  if (!window) return;
  window->controlList = nullptr;
  window->rootControl = nullptr;
}

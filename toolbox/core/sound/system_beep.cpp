#include "platform/clock_table.h"
#include "platform/platform.h"
#include "toolbox/core/events.h"
#include "toolbox/core/log.h"
#include "toolbox/core/sound.h"
#include "toolbox/core/window_layer.h"

void SysBeep(int16_t ticks) {
  if (gBeepSwitch) {
    PlatformAlert()->Beep();
    return;
  }
  // Silent: a pause in its place, with the menu bar unhighlighted around it.
  gWindowLayerHooks.HiliteMenu(0);
  if (ticks > 0) PlatformClock()->Sleep(static_cast<uint32_t>(ticks) * 1000 / 60);
  gWindowLayerHooks.HiliteMenu(0);
}

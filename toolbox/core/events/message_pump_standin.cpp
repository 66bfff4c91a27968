// Stand-ins for the message pump until the message handling is built:
// without a display there is no message, so a wait is a plain pause.
#include <algorithm>
#include <cstdint>

#include "platform/clock_table.h"
#include "toolbox/core/events.h"

void PumpMessages(bool blocking) {}

void WaitTicks(int32_t ticks) {
  // The message wait's timer runs ticks x 16 ms; a wait without a timer
  // would never end here.
  if (ticks > 0) PlatformClock()->Sleep(static_cast<uint32_t>(std::min<int64_t>(int64_t{ticks} * 16, UINT32_MAX)));
}

void InitMouseSupport() {
  gMouseButtonState = 0;
  gGlobalMouse = Point{0, 0};
}

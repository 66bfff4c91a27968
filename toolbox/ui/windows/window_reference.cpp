#include "toolbox/ui/windows/window_reference.h"

#include <cstring>

// Stand-in until the window records keep their reference value: no window
// carries one.
intptr_t GetWRefCon(WindowPtr) { return 0; }

bool WindowRefConHasTag(WindowPtr window, uint32_t tag) {
  const intptr_t refCon = window ? GetWRefCon(window) : 0;
  if (refCon <= 0xFFFF || refCon == -1) return false;
  uint32_t first = 0;
  std::memcpy(&first, reinterpret_cast<const void*>(refCon), sizeof first);
  return first == tag;
}

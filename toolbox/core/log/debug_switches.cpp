/*
 * Keeps a set of on/off flags in one bitset; an index outside 0 to kDebugSwitchCount - 1 reads as
 * off and is ignored when set.
 */
#include "toolbox/core/debug_switches.h"

#include <bitset>

namespace {
std::bitset<kDebugSwitchCount> gDebugSwitches;
}  // namespace

bool DebugSwitchOn(int which) { return which >= 0 && which < kDebugSwitchCount && gDebugSwitches[which]; }

void SetDebugSwitch(int which, bool on) {
  if (which >= 0 && which < kDebugSwitchCount) gDebugSwitches[which] = on;
}

void ClearDebugSwitches() { gDebugSwitches.reset(); }

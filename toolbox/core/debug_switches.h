// The switches of the debug options, all off at start. Each floor names its
// own switches (the capture's CaptureDebugSwitch, say) and reads them here.
#pragma once

constexpr int kDebugSwitchCount = 64;

// False for a switch outside 0 .. kDebugSwitchCount - 1.
bool DebugSwitchOn(int which);
void SetDebugSwitch(int which, bool on);
void ClearDebugSwitches();

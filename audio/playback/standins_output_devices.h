// Stand-in until the wave output device and the output settings exist:
// no device is selected, so nothing can sound live.
#pragma once

constexpr int kWaveOutputDeviceType = 0;
constexpr int kMidiOutputDeviceType = 4;  // + the MIDI output slot

// True when a device of the type is selected and present.
bool FindSelectedDevice(int type);

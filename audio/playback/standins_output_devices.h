// Stand-in until the wave output device and the output settings exist:
// no device is selected, so nothing can sound live; the formats a device
// plays are asked of the platform's wave output.
#pragma once

#include <cstdint>

constexpr int kWaveOutputDeviceType = 0;
constexpr int kMidiOutputDeviceType = 4;  // + the MIDI output slot

// True when a device of the type is selected and present.
bool FindSelectedDevice(int type);
// True when the wave output device plays the format of these flags.
bool WaveDeviceSupports(uint32_t formatFlags);

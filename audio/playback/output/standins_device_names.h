// Stand-in until the wave output device lists the system's devices: no
// device, not even the mapper, has a name.
#pragma once

constexpr int kDriverNameSize = 256;

// The name of device index (-1: the mapper) of the type (0 wave output, 1
// wave input, 2 and 4 to 15 MIDI output, 3 MIDI input) into name
// (kDriverNameSize bytes, empty when there is none); the number of devices
// of the type.
int WindowsGetDriverName(int index, int type, char* name);

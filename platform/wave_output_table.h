// The wave output device as the synthesizer sees it. Formats are asked for
// as one flag word (rate, depth and channel bits); the headless default
// accepts every format, tests install a device that refuses some.
#pragma once

#include <cstdint>

struct PlatformWaveOutputOps {
  // True when the selected device plays the format.
  bool (*SupportsFormat)(uint32_t formatFlags);
};

const PlatformWaveOutputOps* PlatformWaveOutput();
// Install another table; null puts the default back. Returns the previous one.
const PlatformWaveOutputOps* SetPlatformWaveOutput(const PlatformWaveOutputOps* ops);

/*
 * Reports no device as selected and forwards format questions to the platform's wave output.
 */
#include "audio/playback/standins_output_devices.h"

#include "platform/wave_output_table.h"

bool FindSelectedDevice(int /*type*/) { return false; }

bool WaveDeviceSupports(uint32_t formatFlags) { return PlatformWaveOutput()->SupportsFormat(formatFlags); }

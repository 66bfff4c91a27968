#include "audio/playback/standins_output_devices.h"

bool FindSelectedDevice(int /*type*/) { return false; }

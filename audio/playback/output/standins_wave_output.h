// Stand-in until the wave output device and its thread exist: the headless
// device opens for any format and plays nothing; its buffers are never
// handed back, so only an offline render refills.
#pragma once

#include "audio/playback/output/digital_output.h"

bool OpenWaveOutput(const DigitalOutputConfig& config);
void CloseWaveOutput(bool noWait);
void StopWaveOutput(bool noWait);
bool StartWaveOutput();

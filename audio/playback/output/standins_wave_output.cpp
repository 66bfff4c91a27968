/*
 * Accepts every open and start call and does nothing else.
 */
#include "audio/playback/output/standins_wave_output.h"

bool OpenWaveOutput(const DigitalOutputConfig&) { return true; }
void CloseWaveOutput(bool) {}
void StopWaveOutput(bool) {}
bool StartWaveOutput() { return true; }

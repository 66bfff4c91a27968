// The wave output device: the device chosen by name, opened with the
// output configuration's format, its ring of buffers, and the one output
// thread that refills each buffer as the device hands it back. Also the
// device names by type and the format questions of the settings dialogs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/playback/output/digital_output.h"

// Device types of the name table.
constexpr int kWaveOutputDeviceType = 0;
constexpr int kWaveInputDeviceType = 1;
constexpr int kMidiInputDeviceType = 3;
constexpr int kMidiOutputDeviceType = 4;  // + the MIDI output slot; 2 is a MIDI output too
constexpr int kDeviceTypeCount = 16;
constexpr int kDeviceNameSize = 256;
// FindSelectedDevice when no device carries the selected name; -1 is the
// default device (the mapper).
constexpr int kNoSelectedDevice = -2;

bool OpenWaveOutput(const DigitalOutputConfig& config);
// Queues every buffer and restarts the device.
bool StartWaveOutput();
bool StopWaveOutput(bool noWait);
bool CloseWaveOutput(bool noWait);
// "%s :\n %s \n(erreur %d)" with the device's text for the code; a second
// error while one is shown is not shown.
void ReportWaveOutError(const char* message, int code);

// Writes the name of device index of the type (empty when there is none)
// into name (kDeviceNameSize bytes); the number of devices of the type.
int WindowsGetDriverName(int index, int type, char* name);
// The default wave output's name into name (size bytes) when it fits
// whole, else empty: a cut name would select no device, or another one.
void CopyDefaultDeviceName(char* name, size_t size);
// The index of the device whose name is the selected one of the type
// (ignoring case), or kNoSelectedDevice.
int FindSelectedDevice(int type);
// The first wave output, the default one first, that plays 44.1 kHz
// stereo 16-bit.
bool FindDefaultWaveOutDevice(int* index);
// The format question of the settings dialogs (a flag word of rate, depth
// and channel bits) asked of the selected device.
bool WaveDeviceSupports(uint32_t query);

// The selected device of each type, kept by name. The wave output's is the
// live configuration's sound card until it is set.
const char* SelectedDeviceName(int type);
void SetSelectedDeviceName(int type, const char* name);
// Chooses the first wave output that plays 44.1 kHz stereo 16-bit.
void SelectDefaultDevices();
// Takes the selected wave output again from the live configuration's
// sound card, as it stands before playing.
void RefreshOutputDeviceNames();

// True while a device is open.
bool WaveOutputIsOpen();
// Buffers refilled by the output thread since the device was opened.
int64_t WaveOutputRefills();
// After its first (silent) buffers the output hands the device this many
// bytes of music, the last buffer cut short, and then nothing: a recording
// of a play has the same length on every run. 0: no end.
void SetWaveOutputLength(int64_t bytes);

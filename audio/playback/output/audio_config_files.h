// The user's audio settings, kept in the settings folder as keyed text:
// the output settings (what playing uses), the export settings (what a
// render to an audio file uses) and the 11-band equalizer. Loaded once at
// start-up; the settings dialog writes them back.
#pragma once

#include <cstdint>

#include "audio/playback/output/digital_output.h"

constexpr char kOutputSettingsFile[] = "DigitalOuput_1_0.cfg";  // spelled so
constexpr char kExportSettingsFile[] = "DigitalExport_1_0.cfg";
constexpr char kEqualizerFile[] = "Equalizer_1_0.cfg";

constexpr int kEqualizerBands = 11;  // 32 Hz to 32 kHz, an octave apart
constexpr int16_t kEqualizerMaxGain = 24;  // dB either way

struct EqualizerSettings {
  uint8_t enabled;
  int16_t gains[kEqualizerBands];  // dB, -24..+24
};

DigitalOutputConfig& OutputSettingsConfig();
DigitalOutputConfig& ExportSettingsConfig();
// The document window copies it into the synthesizer before playing.
EqualizerSettings& EqualizerConfig();

// Every field 0, then: the wave mapper's name as the sound card, 1024
// voices, 16 bits, effects on, quality 2, 44100 Hz, stereo (mask 3),
// tuning 4400.
void SetDefaultAudioConfig(DigitalOutputConfig* config);

// Defaults, then the output settings file, the export settings file and
// the equalizer file; a missing file leaves its defaults.
void LoadAudioConfigFiles();

// A path without '/' names a file of the user's settings folder.
// Reads every "DebutConfig" ... "FinConfig" block of the file into config;
// false when the file cannot be read (config untouched). A value out of
// its range (a rate the output does not offer, bits other than 8, 16, 24
// or 32...) leaves its field as it was.
bool ReadAudioConfigFile(const char* path, DigitalOutputConfig* config);
// The block reader's key handler; context is the DigitalOutputConfig.
bool ReadAudioConfigKey(const char* key, void* context);
// Replaces the file whole (the old one stays when writing fails); false,
// after "Can't open '%s' for writting.", when it could not be written.
bool WriteAudioConfigFile(const char* path, const DigitalOutputConfig* config);

// The equalizer file: its enabled flag and the first 11 gains it lists,
// each held to -24..+24 dB.
bool ReadEqualizerFile(const char* path, EqualizerSettings* equalizer);
bool WriteEqualizerFile(const char* path, const EqualizerSettings* equalizer);

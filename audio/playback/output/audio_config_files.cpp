#include "audio/playback/output/audio_config_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "audio/playback/output/wave_output.h"
#include "audio/playback/synth/output_format.h"
#include "engine/model/engine_messages.h"
#include "toolbox/core/files.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"
#include "toolbox/core/program_folders.h"
#include "toolbox/core/settings.h"

namespace {

constexpr char kBlockStart[] = "DebutConfig";
constexpr char kBlockEnd[] = "FinConfig";
constexpr char kRateKey[] = "RestitutionSampleRate";
constexpr char kBitsKey[] = "RestitutionNbBitsSample";
constexpr char kChannelsKey[] = "RestitutionNbChannelsMinusOne";
constexpr char kSpeakerMaskKey[] = "RestitutionSpeakerMask";
constexpr char kSoundCardKey[] = "SoundCardName";
constexpr char kEqualizerEnabledKey[] = "DEBandEQEnabled";
constexpr char kEqualizerGainsKey[] = "DEBandEQ";

// The rates the output offers; any other would play at the wrong speed.
constexpr uint32_t kOfferedRates[] = {11025, 22050, 44100, 48000, 96000};
// The WAVE speaker positions.
constexpr int kSpeakerPositions = 18;
// A settings file is a few hundred bytes: anything far larger is not one.
constexpr long kLargestSettingsFile = 1L << 20;

// The defaults but the sound card, which the device list names.
DigitalOutputConfig DefaultsWithoutDevice() {
  DigitalOutputConfig c{};
  c.voices = 1024;
  c.bits = 16;
  c.effects = 1;
  c.quality = 2;
  c.rate = 44100u << 16;
  c.channelsMinusOne = 1;
  c.tuning = 4400;
  c.speakerMask = SpeakerMaskOfLayout(1);
  return c;
}

// Usable before the files are loaded (tools and tests that never start
// the program).
DigitalOutputConfig gOutputSettings = DefaultsWithoutDevice();
DigitalOutputConfig gExportSettings = DefaultsWithoutDevice();
EqualizerSettings gEqualizer{};

bool RateOffered(uint32_t rate) {
  const uint32_t hz = OutputRateHz(rate);
  return std::find(std::begin(kOfferedRates), std::end(kOfferedRates), hz) != std::end(kOfferedRates);
}

// The file of a settings name, or the path itself; empty when the settings
// folder is unknown.
std::string SettingsPath(const char* path) {
  if (!path || !path[0]) return "";
  if (std::strchr(path, '/')) return path;
  char folder[kFolderPathSize];
  if (gProgramFolders.userSettings == 0 || !FolderPathFromID(gProgramFolders.userSettings, folder)) return "";
  std::string full = folder;
  if (full.empty() || full.back() != '/') full += '/';
  return full + path;
}

// The file opened for the keyed-text reader: a regular file of a settings
// file's size.
FILE* OpenSettingsForReading(const std::string& path) {
  if (path.empty()) return nullptr;
  FILE* file = OpenFileUtf8(path.c_str(), "r");
  if (!file) return nullptr;
  struct stat info;
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kLargestSettingsFile) {
    LogPrintf(1, "'%s' is not an audio settings file", path.c_str());
    std::fclose(file);
    return nullptr;
  }
  return file;
}

// Runs reader over every block of the file, with the settings stream
// pointed at it; false when the file cannot be read.
bool ReadBlocks(const char* path, CfgBlockCallback reader, void* context) {
  FILE* file = OpenSettingsForReading(SettingsPath(path));
  if (!file) return false;
  const CfgStream saved = gCfgStream;
  gCfgStream = {nullptr, file, 0, 0, 0};
  while (FindCfgKey(kBlockStart, nullptr)) ReadCfgBlock(kBlockEnd, reader, context);
  gCfgStream = saved;
  std::fclose(file);
  return true;
}

// Table: varies by kind (the block of keys each settings file holds).
struct BlockWriter {
  bool (*write)(const void* context);
  const void* context;
};

bool WriteBlockToFile(FILE* file, void* context) {
  const auto* writer = static_cast<const BlockWriter*>(context);
  const CfgStream saved = gCfgStream;
  gCfgStream = {nullptr, file, 0, 0, 0};
  bool ok = BeginCfgBlock(kBlockStart) && writer->write(writer->context) && EndCfgBlock(kBlockEnd) &&
            WriteCfgChar('\n');
  gCfgStream = saved;
  return ok;
}

bool WriteBlocks(const char* path, bool (*write)(const void*), const void* context) {
  const std::string target = SettingsPath(path);
  BlockWriter writer{write, context};
  if (!target.empty() && ReplaceFileContents(target.c_str(), WriteBlockToFile, &writer)) return true;
  ReportError("Can't open '%s' for writting.", target.empty() ? (path ? path : "") : target.c_str());
  return false;
}

bool WriteConfigKeys(const void* context) {
  const auto* c = static_cast<const DigitalOutputConfig*>(context);
  char soundCard[sizeof c->soundCard];
  std::memcpy(soundCard, c->soundCard, sizeof soundCard);
  soundCard[sizeof soundCard - 1] = 0;
  // The rate's 32 bits as a signed number: 96000 Hz is -268339456.
  return WriteCfgKeyLong(kRateKey, static_cast<int32_t>(c->rate)) && WriteCfgKeyLong(kBitsKey, c->bits) &&
         WriteCfgKeyLong(kChannelsKey, c->channelsMinusOne) &&
         WriteCfgKeyLong(kSpeakerMaskKey, static_cast<int32_t>(c->speakerMask)) &&
         WriteCfgKeyString(kSoundCardKey, soundCard);
}

bool ReadEqualizerKey(const char* key, void* context) {
  auto* e = static_cast<EqualizerSettings*>(context);
  if (std::strcmp(key, kEqualizerEnabledKey) == 0) {
    e->enabled = ReadCfgBool() ? 1 : 0;
  } else if (std::strcmp(key, kEqualizerGainsKey) == 0) {
    const int32_t count = ReadCfgLong();
    // Every listed value is read, so that the block goes on after the
    // list; only the first bands are kept.
    for (int32_t i = 0; i < count && !AtCfgEnd(); ++i) {
      const int gain = ReadCfgShort();
      if (i < kEqualizerBands) e->gains[i] = static_cast<int16_t>(std::clamp<int>(gain, -kEqualizerMaxGain, kEqualizerMaxGain));
    }
  }
  return true;
}

bool WriteEqualizerKeys(const void* context) {
  const auto* e = static_cast<const EqualizerSettings*>(context);
  bool ok = WriteCfgKeyBool(kEqualizerEnabledKey, e->enabled) && WriteCfgKey(kEqualizerGainsKey) &&
            WriteCfgShort(kEqualizerBands);
  for (int i = 0; ok && i < kEqualizerBands; ++i) ok = WriteCfgShort(e->gains[i]);
  return ok;
}

}  // namespace

DigitalOutputConfig& OutputSettingsConfig() { return gOutputSettings; }
DigitalOutputConfig& ExportSettingsConfig() { return gExportSettings; }
EqualizerSettings& EqualizerConfig() { return gEqualizer; }

void SetDefaultAudioConfig(DigitalOutputConfig* c) {
  *c = DefaultsWithoutDevice();
  CopyDefaultDeviceName(c->soundCard, sizeof c->soundCard);
}

void LoadAudioConfigFiles() {
  SetDefaultAudioConfig(&gOutputSettings);
  SetDefaultAudioConfig(&gExportSettings);
  gEqualizer = EqualizerSettings{};
  for (const char* name : {kOutputSettingsFile, kExportSettingsFile, kEqualizerFile}) {
    const std::string path = SettingsPath(name);
    if (!path.empty()) RemoveStaleReplacements(path.c_str());
  }
  ReadAudioConfigFile(kOutputSettingsFile, &gOutputSettings);
  ReadAudioConfigFile(kExportSettingsFile, &gExportSettings);
  ReadEqualizerFile(kEqualizerFile, &gEqualizer);
}

bool ReadAudioConfigKey(const char* key, void* context) {
  auto* c = static_cast<DigitalOutputConfig*>(context);
  if (std::strcmp(key, kRateKey) == 0) {
    // Read back into the 32-bit field, whichever sign it was written with.
    const auto rate = static_cast<uint32_t>(ReadCfgLong());
    if (RateOffered(rate)) c->rate = rate;
  } else if (std::strcmp(key, kBitsKey) == 0) {
    const int32_t bits = ReadCfgLong();
    if (bits == 8 || bits == 16 || bits == 24 || bits == 32) c->bits = static_cast<int16_t>(bits);
  } else if (std::strcmp(key, kChannelsKey) == 0) {
    const int32_t channels = ReadCfgLong();
    if (channels >= 0 && channels < kSpeakerPositions) c->channelsMinusOne = static_cast<uint8_t>(channels);
  } else if (std::strcmp(key, kSpeakerMaskKey) == 0) {
    const int32_t mask = ReadCfgLong();
    if (mask > 0 && mask < (1 << kSpeakerPositions)) c->speakerMask = static_cast<uint32_t>(mask);
  } else if (std::strcmp(key, kSoundCardKey) == 0) {
    ReadCfgString(c->soundCard, sizeof c->soundCard);
  }
  return true;
}

bool ReadAudioConfigFile(const char* path, DigitalOutputConfig* config) {
  return config && ReadBlocks(path, ReadAudioConfigKey, config);
}

bool WriteAudioConfigFile(const char* path, const DigitalOutputConfig* config) {
  return config && WriteBlocks(path, WriteConfigKeys, config);
}

bool ReadEqualizerFile(const char* path, EqualizerSettings* equalizer) {
  return equalizer && ReadBlocks(path, ReadEqualizerKey, equalizer);
}

bool WriteEqualizerFile(const char* path, const EqualizerSettings* equalizer) {
  return equalizer && WriteBlocks(path, WriteEqualizerKeys, equalizer);
}

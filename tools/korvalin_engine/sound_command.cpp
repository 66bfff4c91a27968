// sound ID [--key K OUT.wav]: the program starts as a command-line job does
// (its folders, language and sound base), then the sound is located as
// playback locates an instrument's sound.
#include <cstdio>
#include <cstring>

#include "app/shell/application_folders.h"
#include "app/shell/application_hooks.h"
#include "app/shell/application_startup.h"
#include "audio/instruments/instrument_sound_lookup.h"
#include "audio/instruments/sound_base_map.h"
#include "audio/instruments/sound_samples.h"
#include "recognition/command_line.h"
#include "toolbox/core/log.h"
#include "toolbox/core/startup.h"
#include "tools/korvalin_engine/command_files.h"
#include "tools/korvalin_engine/commands.h"

namespace {

struct SoundRequest {
  int16_t id;
  long key;  // -1 without --key
  const char* output;
};
SoundRequest gRequest;

// The name the base gives the sound played.
void SoundName(int16_t id, char* name, size_t size) {
  const SoundBaseEntry* entries = SoundBaseEntries();
  for (int32_t i = 0; i < gSoundBaseMap.count; ++i) {
    if (entries[i].id != id) continue;
    std::snprintf(name, size, "%s", entries[i].name);
    return;
  }
  std::snprintf(name, size, "%s", "");
}

// The first loaded sample whose key range reaches the key.
int SlotServingKey(const ScoreInstrument& instrument, long key) {
  for (int slot = 0; slot < kInstrumentSampleSlots; ++slot) {
    SampleHeader h;
    if (!ReadSampleHeader(instrument.sourceSamples[slot], &h)) continue;
    if (h.highestKey <= 0 || h.highestKey >= key) return slot;
  }
  return -1;
}

int WriteKeySample(const ScoreInstrument& instrument) {
  const int slot = SlotServingKey(instrument, gRequest.key);
  if (slot < 0) {
    std::fprintf(stderr, "korvalin-engine: sound %d has no sample for key %ld\n", instrument.loadedSoundId,
                 gRequest.key);
    return 1;
  }
  Handle sample = instrument.sourceSamples[slot];
  SampleHeader h;
  ReadSampleHeader(sample, &h);
  Handle plain = CvtBuffDugit(sample, 16, h.rate, 0);
  if (!plain) return 1;
  const bool written = WriteWave(gRequest.output, plain);
  DisposeHandleGuarded(plain);
  if (!written) return 1;
  std::printf("root %d\n", h.rootKey);
  return 0;
}

int RunSound(int, char**) {
  if (!SetUpApplicationFolders()) return 1;
  gCommandLineJob = 1;
  InitApplication(false);
  SendMessagesToConsole();
  ScoreInstrument* instrument = new ScoreInstrument();
  instrument->soundId = gRequest.id;
  int result = 1;
  if (LocateInstrumentSound(instrument)) {
    char name[kSoundBaseNameSize];
    const auto played = static_cast<int16_t>(instrument->loadedSoundId);
    SoundName(played, name, sizeof name);
    int slots = 0;
    for (Handle sample : instrument->sourceSamples) slots += sample != nullptr;
    std::printf("played %d \"%s\" slots %d\n", played, name, slots);
    result = gRequest.key >= 0 ? WriteKeySample(*instrument) : 0;
  }
  ReleaseInstrumentSounds(instrument);
  delete instrument;
  return result;
}

}  // namespace

int SoundCommand(int argc, char** argv) {
  long id = 0;
  gRequest = {0, -1, nullptr};
  if (!(argc == 1 || (argc == 4 && std::strcmp(argv[1], "--key") == 0 && ParseNumber(argv[2], 0, 127, &gRequest.key))) ||
      !ParseNumber(argv[0], -32768, 32767, &id))
    return Usage("sound");
  gRequest.id = static_cast<int16_t>(id);
  if (argc == 4) gRequest.output = FromStartFolder(argv[3]);
  InstallApplicationHooks();
  SendMessagesToConsole();
  char* arguments[] = {const_cast<char*>("korvalin-engine"), nullptr};
  return WinMain(1, arguments, RunSound);
}

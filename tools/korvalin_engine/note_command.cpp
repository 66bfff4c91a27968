// note SOUND KEY VELOCITY MS OUT.wav: the program starts as a command-line
// job does (its folders, language and sound base); one note of the sound
// goes through the synthesizer's driver and note start, and its voices are
// updated and mixed step by step into a 44100-Hz 16-bit mono WAV until
// every voice is free.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/shell/application_folders.h"
#include "app/shell/application_hooks.h"
#include "app/shell/application_startup.h"
#include "audio/instruments/sound_samples.h"
#include "audio/playback/player/staff_output_drivers.h"
#include "audio/playback/output/digital_output.h"
#include "audio/playback/synth/synth_voices.h"
#include "engine/model/score_model.h"
#include "recognition/command_line.h"
#include "toolbox/core/log.h"
#include "toolbox/core/startup.h"
#include "tools/korvalin_engine/command_files.h"
#include "tools/korvalin_engine/commands.h"

namespace {

constexpr uint32_t kRateHz = 44100;
constexpr int kFramesPerStep = 220;
constexpr int kLongestTailSteps = 200 * 60;  // a minute after the note-off

struct NoteRequest {
  long sound;
  long key;
  long velocity;
  long milliseconds;
  const char* output;
};
NoteRequest gRequest;

int16_t ToSixteenBits(int32_t value) {
  return static_cast<int16_t>(std::clamp(value >> (kSignalBits - 16), -32768, 32767));
}

bool WriteSamples(const std::vector<int16_t>& frames) {
  Handle sample = NewHandleClear(static_cast<Size>(kSampleHeaderSize + 2 * frames.size() + kSampleSpareBytes));
  if (!sample) return false;
  SampleHeader header{};
  header.bits = 16;
  header.rate = SampleRateFromHz(kRateHz);
  header.frameCount = static_cast<uint32_t>(frames.size());
  WriteSampleHeader(sample, header);
  std::memcpy(reinterpret_cast<uint8_t*>(*sample) + kSampleHeaderSize, frames.data(), 2 * frames.size());
  const bool written = WriteWave(gRequest.output, sample);
  DisposeHandleGuarded(sample);
  return written;
}

// One staff holding the note, on an instrument of the sound.
Portee NoteStaff(Partition score) {
  Portee staff = AddPortee(score, kPorteeNormal, 1);
  const int index = NewScoreInstrument(score);
  if (!staff || index < 0) return nullptr;
  ScoreInstrument& instrument = (*score)->instruments[index];
  instrument.soundId = static_cast<int32_t>(gRequest.sound);
  instrument.outputKind = kOutputSynth;
  (*staff)->instrument = static_cast<int16_t>(index);
  PorteeObjet note;
  // At the default 120 quarters a minute.
  InitObjet(&note, static_cast<int>(gRequest.key), static_cast<int32_t>(gRequest.milliseconds * kTicksPerQuarter / 500));
  note.velocity = static_cast<uint8_t>(gRequest.velocity);
  return AddObjet(staff, &note, 0) >= 0 ? staff : nullptr;
}

bool RenderNote(Portee staff, std::vector<int16_t>* frames) {
  StaffDriver& driver = (*staff)->driver;
  const DriverOps* ops = driver.ops;
  if (!ops || !ops->open(staff, &driver)) return false;
  ops->noteOn(staff, &driver, 0, 0, -1, -1, 0, static_cast<int32_t>(gRequest.milliseconds));
  const long heldSteps = gRequest.milliseconds / 5;
  int32_t buffer[kFramesPerStep];
  for (long step = 0; step < heldSteps + kLongestTailSteps; ++step) {
    if (step == heldSteps) ops->noteOff(staff, &driver, 0, 0, 0);
    if (step >= heldSteps && !AnyVoiceSounding()) break;
    std::fill(std::begin(buffer), std::end(buffer), 0);
    MixVoicesIntoBuffer(buffer, kFramesPerStep);
    for (int32_t value : buffer) frames->push_back(ToSixteenBits(value));
  }
  ops->close(staff, &driver);
  return true;
}

int RunNote(int, char**) {
  if (!SetUpApplicationFolders()) return 1;
  gCommandLineJob = 1;
  InitApplication(false);
  SendMessagesToConsole();
  DigitalOutputConfig& output = LiveOutputConfig();
  SetDefaultOutputConfig(&output);
  output.rate = SampleRateFromHz(kRateHz);
  output.channelsMinusOne = 0;
  output.speakerMask = SpeakerMaskOfLayout(0);
  auto* document = new MusicDocument{};
  Partition score = NewPartition(document);
  Portee staff = score ? NoteStaff(score) : nullptr;
  int result = 1;
  std::vector<int16_t> frames;
  if (!staff || !OpenStaffDriver(score, staff)) {
    std::fprintf(stderr, "korvalin-engine: no synthesizer for sound %ld\n", gRequest.sound);
  } else if (RenderNote(staff, &frames)) {
    result = WriteSamples(frames) ? 0 : 1;
  }
  CloseDigitalOutput();
  FreeMusicDocument(document);
  delete document;
  return result;
}

}  // namespace

int NoteCommand(int argc, char** argv) {
  gRequest = {};
  if (argc != 5 || !ParseNumber(argv[0], -32768, 32767, &gRequest.sound) ||
      !ParseNumber(argv[1], 0, 127, &gRequest.key) || !ParseNumber(argv[2], 0, 127, &gRequest.velocity) ||
      !ParseNumber(argv[3], 1, 60000, &gRequest.milliseconds))
    return Usage("note");
  gRequest.output = FromStartFolder(argv[4]);
  InstallApplicationHooks();
  SendMessagesToConsole();
  char* arguments[] = {const_cast<char*>("korvalin-engine"), nullptr};
  return WinMain(1, arguments, RunNote);
}

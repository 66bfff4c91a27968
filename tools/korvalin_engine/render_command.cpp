// render IN.xml OUT.wav [--level N] [--rate HZ] [--bits B] [--channels C]:
// the program starts as a command-line job does (its folders, audio
// settings and sound base) and the score is rendered into a WAV file as
// the save of an audio file renders it; the format not given is the
// export settings'. play IN.xml [options]: the same score with the same
// settings played through the live device, for as long as the render lasts.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/shell/application_folders.h"
#include "app/shell/application_hooks.h"
#include "tools/korvalin_engine/virtual_presets.h"
#include "app/shell/application_startup.h"
#include "audio/export/player_controls.h"
#include "audio/export/score_rendering.h"
#include "audio/playback/output/digital_output.h"
#include "audio/playback/output/wave_output.h"
#include "audio/playback/player/play_state.h"
#include "audio/playback/tempo_map.h"
#include "engine/model/jump_marks.h"
#include "engine/model/played_order.h"
#include "platform/clock_table.h"
#include "engine/model/score_model.h"
#include "formats/import/musicxml/musicxml_import.h"
#include "recognition/command_line.h"
#include "toolbox/core/startup.h"
#include "tools/korvalin_engine/command_files.h"
#include "tools/korvalin_engine/commands.h"

namespace {

constexpr uint32_t kRates[] = {11025, 22050, 44100, 48000, 96000};

constexpr int64_t kRenderTailMs = 2000;

struct RenderRequest {
  const char* input;
  const char* output;  // none for play
  long level = 64;
  long rate = 0;  // 0: the export settings'
  long bits = 0;
  long channels = 0;
  VirtualPresets presets{};
};
RenderRequest gRequest;

AudioRenderParams RequestedParams();

int RunRender(int, char**) {
  if (!SetUpApplicationFolders()) return 1;
  gCommandLineJob = 1;
  InitApplication(false);
  SendMessagesToConsole();
  auto* document = new MusicDocument{};
  int code = 1;
  if (!OpenPartitionFile(document, gRequest.input, nullptr, nullptr, 0, 0) || !document->currentScore) {
    std::fprintf(stderr, "korvalin-engine: cannot open the score \"%s\"\n", gRequest.input);
  } else if (ApplyVirtualPresets(document->currentScore, gRequest.presets)) {
    AudioRenderParams params = RequestedParams();
    if (RenderScoreToFile(document, kAudioFileWav, &params, gRequest.output, false)) code = 0;
  }
  FreeMusicDocument(document);
  delete document;
  return code;
}

AudioRenderParams RequestedParams() {
  AudioRenderParams params = DefaultAudioRenderParams();
  if (gRequest.rate) params.rate = AudioRateField(static_cast<uint32_t>(gRequest.rate));
  if (gRequest.bits) params.bits = static_cast<int16_t>(gRequest.bits);
  if (gRequest.channels) params.channelsMinusOne = static_cast<uint8_t>(gRequest.channels - 1);
  params.masterVolume = static_cast<int16_t>(gRequest.level);
  return params;
}

// The live output as the render sets its own up, with the device's buffers
// of latency preset 0.
void SetPlayOutput(const AudioRenderParams& params) {
  DigitalOutputConfig& c = LiveOutputConfig();
  c.rate = params.rate;
  c.bits = params.bits;
  c.speakerMask = SpeakerMaskOfLayout(params.channelsMinusOne);
  c.channelsMinusOne = params.channelsMinusOne;
  c.quality = params.encoderQuality == 4 ? 3 : 1;
  c.voices = 2048;
  c.effects = 1;
  SetLatencyPreset(&c, 0);
}

int RunPlay(int, char**) {
  if (!SetUpApplicationFolders()) return 1;
  gCommandLineJob = 1;
  InitApplication(false);
  SendMessagesToConsole();
  MusicDocument* document = PlaybackDocument();
  if (!OpenPartitionFile(document, gRequest.input, nullptr, nullptr, 0, 0) || !document->currentScore) {
    std::fprintf(stderr, "korvalin-engine: cannot open the score \"%s\"\n", gRequest.input);
    return 1;
  }
  const AudioRenderParams params = RequestedParams();
  SetPlayOutput(params);
  document->playerSettings.masterVolume = static_cast<uint16_t>(params.masterVolume);
  Partition score = document->currentScore;
  if ((*score)->jumpMarks) SortRenvois(score, -1);
  UnrollRepeats(score);
  CheckPlayedSequence(score);
  ClearTempoMaps(score);
  (*score)->loopPlay = 0;
  // As long as the render: the music and its tail.
  const int64_t ms = TicksToMilliseconds(score, GetPlayedEndTime(score), (*score)->playMode != 1) + kRenderTailMs;
  const auto frames = static_cast<int64_t>(std::floor(static_cast<double>(AudioRateHz(params.rate)) * static_cast<double>(ms) * 0.001 + 0.5));
  const int64_t total = frames * (params.channelsMinusOne + 1) * (params.bits / 8);
  // The device gets the render's bytes and no more, however far the
  // output thread runs ahead of this loop.
  SetWaveOutputLength(total);
  int code = 1;
  if (!StartLivePlayback(score)) {
    std::fprintf(stderr, "korvalin-engine: the score \"%s\" cannot be played\n", gRequest.input);
  } else {
    while (WaveOutputIsOpen() && WaveOutputRefills() * DeviceOutputConfig().bytesPerBuffer < total)
      PlatformClock()->Sleep(10);
    code = WaveOutputIsOpen() || !gDigitalOutput.initialised ? 0 : 1;
  }
  StopPlayback(true);
  SetWaveOutputLength(0);
  FreeMusicDocument(document);
  *document = MusicDocument{};
  return code;
}

bool ParseOption(const char* name, const char* value) {
  if (std::strcmp(name, "--level") == 0) return ParseNumber(value, 0, 128, &gRequest.level);
  if (std::strcmp(name, "--channels") == 0) return ParseNumber(value, 1, 9, &gRequest.channels);
  if (std::strcmp(name, "--bits") == 0)
    return ParseNumber(value, 8, 32, &gRequest.bits) && gRequest.bits % 8 == 0;
  if (std::strcmp(name, "--rate") == 0) {
    if (!ParseNumber(value, 1, 96000, &gRequest.rate)) return false;
    for (uint32_t rate : kRates)
      if (rate == static_cast<uint32_t>(gRequest.rate)) return true;
  }
  return false;
}

}  // namespace

int RenderCommand(int argc, char** argv) {
  gRequest = RenderRequest{};
  if (argc < 2) return Usage("render");
  gRequest.input = FromStartFolder(argv[0]);
  gRequest.output = FromStartFolder(argv[1]);
  for (int i = 2; i < argc; ++i) {
    if (ParseVirtualOption(argc, argv, &i, &gRequest.presets)) continue;
    if (i + 1 >= argc || !ParseOption(argv[i], argv[i + 1])) return Usage("render");
    ++i;
  }
  if (gRequest.presets.physical) {
    gRequest.presets.physical = FromStartFolder(gRequest.presets.physical);
    gRequest.presets.playing = FromStartFolder(gRequest.presets.playing);
  }
  InstallApplicationHooks();
  SendMessagesToConsole();
  char* arguments[] = {const_cast<char*>("korvalin-engine"), nullptr};
  return WinMain(1, arguments, RunRender);
}

int PlayCommand(int argc, char** argv) {
  gRequest = RenderRequest{};
  if (argc < 1 || argc % 2 != 1) return Usage("play");
  gRequest.input = FromStartFolder(argv[0]);
  for (int i = 1; i + 1 < argc; i += 2)
    if (!ParseOption(argv[i], argv[i + 1])) return Usage("play");
  InstallApplicationHooks();
  SendMessagesToConsole();
  char* arguments[] = {const_cast<char*>("korvalin-engine"), nullptr};
  return WinMain(1, arguments, RunPlay);
}

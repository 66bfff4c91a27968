// render IN.xml OUT.wav [--level N] [--rate HZ] [--bits B] [--channels C]:
// the program starts as a command-line job does (its folders, audio
// settings and sound base) and the score is rendered into a WAV file as
// the save of an audio file renders it; the format not given is the
// export settings'.
#include <cstdio>
#include <cstring>

#include "app/shell/application_folders.h"
#include "app/shell/application_hooks.h"
#include "app/shell/application_startup.h"
#include "audio/export/score_rendering.h"
#include "engine/model/score_model.h"
#include "formats/import/musicxml/musicxml_import.h"
#include "recognition/application_services.h"
#include "toolbox/core/startup.h"
#include "tools/korvalin_engine/command_files.h"
#include "tools/korvalin_engine/commands.h"

namespace {

constexpr uint32_t kRates[] = {11025, 22050, 44100, 48000, 96000};

struct RenderRequest {
  const char* input;
  const char* output;
  long level = 64;
  long rate = 0;  // 0: the export settings'
  long bits = 0;
  long channels = 0;
};
RenderRequest gRequest;

int RunRender(int, char**) {
  if (!SetUpApplicationFolders()) return 1;
  gCommandLineJob = 1;
  InitApplication(false);
  SendMessagesToConsole();
  auto* document = new MusicDocument{};
  int code = 1;
  if (!OpenPartitionFile(document, gRequest.input, nullptr, nullptr, 0, 0) || !document->currentScore) {
    std::fprintf(stderr, "korvalin-engine: cannot open the score \"%s\"\n", gRequest.input);
  } else {
    AudioRenderParams params = DefaultAudioRenderParams();
    if (gRequest.rate) params.rate = AudioRateField(static_cast<uint32_t>(gRequest.rate));
    if (gRequest.bits) params.bits = static_cast<int16_t>(gRequest.bits);
    if (gRequest.channels) params.channelsMinusOne = static_cast<uint8_t>(gRequest.channels - 1);
    params.masterVolume = static_cast<int16_t>(gRequest.level);
    if (RenderScoreToFile(document, kAudioFileWav, &params, gRequest.output, false)) code = 0;
  }
  FreeMusicDocument(document);
  delete document;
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
  if (argc < 2 || argc % 2 != 0) return Usage("render");
  gRequest.input = argv[0];
  gRequest.output = argv[1];
  for (int i = 2; i + 1 < argc; i += 2)
    if (!ParseOption(argv[i], argv[i + 1])) return Usage("render");
  InstallApplicationHooks();
  SendMessagesToConsole();
  char* arguments[] = {const_cast<char*>("korvalin-engine"), nullptr};
  return WinMain(1, arguments, RunRender);
}

// render IN.xml OUT.wav [--level N] [--rate HZ] [--bits B] [--channels C]:
// the program starts as a command-line job does (its folders and sound
// base), the score plays offline, and every output buffer the digital
// output refills goes into a WAV file until the playback has drained and
// its voices have rung out. Time is the rendered time: the clock advances
// 5 ms with every step, so that a render never depends on how fast the
// machine is.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/shell/application_folders.h"
#include "app/shell/application_hooks.h"
#include "app/shell/application_startup.h"
#include "audio/playback/mixer/mix_buses.h"
#include "audio/playback/output/digital_output.h"
#include "audio/playback/player/play_state.h"
#include "audio/playback/synth/synth_voices.h"
#include "engine/model/score_model.h"
#include "formats/import/musicxml/musicxml_import.h"
#include "recognition/application_services.h"
#include "platform/clock_table.h"
#include "toolbox/core/sound.h"
#include "toolbox/core/startup.h"
#include "tools/korvalin_engine/command_files.h"
#include "tools/korvalin_engine/commands.h"

namespace {

constexpr uint32_t kRates[] = {11025, 22050, 44100, 48000, 96000};
// The renderer's buffers: only their arithmetic matters, no device opens.
constexpr int16_t kRenderBuffers = 2;
constexpr int16_t kRenderLatency = 2048;
constexpr int16_t kRenderVoices = 2048;
// Voices still ringing when the music has drained get this long to end.
constexpr uint64_t kLongestTailMs = 2000;
// An hour of music is far below this.
constexpr uint64_t kLongestRenderMs = 24ull * 60 * 60 * 1000;

struct RenderRequest {
  const char* input;
  const char* output;
  long level = 64;
  long rate = 44100;
  long bits = 16;
  long channels = 2;
};
RenderRequest gRequest;

// The rendered time, as the clock of the offline render.
uint64_t gRenderedMs = 0;
const PlatformClockOps* gRealClock = nullptr;

uint64_t RenderedMilliseconds() { return gRenderedMs; }
void NoSleep(uint32_t) {}
int64_t CalendarSeconds() { return gRealClock->CalendarSeconds(); }
uint32_t TimerMinimumPeriod() { return gRealClock->TimerMinimumPeriod(); }
uintptr_t StartTimer(uint32_t period, void (*routine)()) { return gRealClock->StartTimer(period, routine); }
bool StopTimer(uintptr_t timer) { return gRealClock->StopTimer(timer); }
const PlatformClockOps kRenderClock{RenderedMilliseconds, NoSleep, CalendarSeconds, TimerMinimumPeriod, StartTimer,
                                    StopTimer};

bool WriteAll(int fd, const uint8_t* bytes, size_t count, off_t offset) {
  while (count > 0) {
    const ssize_t n = pwrite(fd, bytes, count, offset);
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

Handle WaveHeader(uint32_t frames, uint32_t* dataBytes) {
  const DigitalOutputConfig& c = LiveOutputConfig();
  return NewWaveHandle(static_cast<uint32_t>(gRequest.rate), static_cast<uint16_t>(c.bits),
                       static_cast<uint16_t>(c.channelsMinusOne + 1), c.speakerMask, frames, dataBytes);
}

// Renders buffer after buffer behind a header written last, once the
// frame count is known.
bool RenderInto(int fd) {
  const DigitalOutputConfig& c = DeviceOutputConfig();
  uint32_t unused = 0;
  Handle header = WaveHeader(0, &unused);
  if (!header || c.bytesPerBuffer <= 0) return false;
  const auto headerBytes = static_cast<off_t>(GetHandleSize(header));
  DisposeHandleGuarded(header);
  const uint64_t frameBytes = static_cast<uint64_t>(c.channelsMinusOne + 1) * (c.bits / 8);
  // The RIFF sizes are 32-bit.
  const uint64_t mostBytes = 0xFFFFFFFFull - static_cast<uint64_t>(headerBytes);
  std::vector<uint8_t> buffer(static_cast<size_t>(c.bytesPerBuffer));
  const uint64_t bufferMs = static_cast<uint64_t>(c.stepsPerBuffer) * 5;
  uint64_t written = 0;
  uint64_t tailMs = 0;
  bool drained = false;
  while (!drained || (AnyVoiceSounding() && tailMs < kLongestTailMs)) {
    if (gRenderedMs > kLongestRenderMs || written + buffer.size() > mostBytes) {
      std::fprintf(stderr, "korvalin-engine: the music of \"%s\" is too long to render\n", gRequest.input);
      return false;
    }
    RefillOutputBuffer(buffer.data());
    if (!WriteAll(fd, buffer.data(), buffer.size(), headerBytes + static_cast<off_t>(written))) return false;
    written += buffer.size();
    gRenderedMs += bufferMs;
    if (drained) tailMs += bufferMs;
    drained = drained || IsPlaybackDrained();
  }
  uint32_t dataBytes = 0;
  header = WaveHeader(static_cast<uint32_t>(written / frameBytes), &dataBytes);
  if (!header) return false;
  const bool ok = dataBytes == written &&
                  WriteAll(fd, reinterpret_cast<const uint8_t*>(*header), static_cast<size_t>(headerBytes), 0);
  DisposeHandleGuarded(header);
  return ok;
}

void SetRenderOutput() {
  DigitalOutputConfig& c = LiveOutputConfig();
  SetDefaultOutputConfig(&c);
  c.rate = gRequest.rate > 65535 ? 0xF0000000u | static_cast<uint32_t>(gRequest.rate)
                                 : static_cast<uint32_t>(gRequest.rate) << 16;
  c.bits = static_cast<int16_t>(gRequest.bits);
  c.channelsMinusOne = static_cast<uint8_t>(gRequest.channels - 1);
  c.speakerMask = SpeakerMaskOfLayout(static_cast<int>(gRequest.channels - 1));
  c.voices = kRenderVoices;
  c.quality = 1;
  c.effects = 1;
  c.buffers = kRenderBuffers;
  c.latency = kRenderLatency;
  gDigitalOutput.offline = true;
}

// Plays the opened score into the file; the result is the exit code.
int RenderScore(MusicDocument* document) {
  Partition score = document->currentScore;
  (*score)->loopPlay = 0;
  document->playerSettings.masterVolume = static_cast<uint16_t>(gRequest.level);
  if (!StartPlayback(score, 1)) {
    std::fprintf(stderr, "korvalin-engine: Can't init the music.\n");
    return 1;
  }
  // The staves' drivers set the output up before the score was the playing
  // one: the buses are built again, one per staff, as after an instrument
  // change during play.
  int code = 1;
  if (!AllocateMixBuses(score, LiveOutputConfig())) {
    std::fprintf(stderr, "korvalin-engine: Can't init the music.\n");
  } else {
    SetDigitalOutputRunning(true);
    std::string temporary = std::string(gRequest.output) + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
      std::fprintf(stderr, "korvalin-engine: Can't open file '%s', maybe the file is in use.\n", gRequest.output);
    } else {
      const bool ok = RenderInto(fd);
      if (close(fd) == 0 && ok && std::rename(temporary.c_str(), gRequest.output) == 0) {
        code = 0;
      } else {
        std::fprintf(stderr, "korvalin-engine: can't write '%s'\n", gRequest.output);
        unlink(temporary.c_str());
      }
    }
  }
  StopPlayback(true);
  return code;
}

int RunRender(int, char**) {
  if (!SetUpApplicationFolders()) return 1;
  gCommandLineJob = 1;
  InitApplication(false);
  SendMessagesToConsole();
  SetRenderOutput();
  gRealClock = SetPlatformClock(&kRenderClock);
  auto* document = new MusicDocument{};
  int code = 1;
  if (!OpenPartitionFile(document, gRequest.input, nullptr, nullptr, 0, 0) || !document->currentScore)
    std::fprintf(stderr, "korvalin-engine: cannot open the score \"%s\"\n", gRequest.input);
  else
    code = RenderScore(document);
  CloseDigitalOutput();
  gDigitalOutput.offline = false;
  SetPlatformClock(gRealClock);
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

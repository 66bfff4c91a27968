// The choice of the wave output back-end and the null device: it plays
// nothing but hands buffers back at the pace of the clock, as a sound card
// would.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "platform/clock_table.h"
#include "platform/wave_output_table.h"

namespace {

struct NullDevice {
  bool open = false;
  double bytesPerMillisecond = 0;
  // When the last queued buffer will have played, in clock milliseconds; the next one cannot start
  // earlier.
  uint64_t lastEnd = 0;
  std::deque<uint64_t> ends;  // when each queued buffer has played
};
NullDevice gNull;

bool AcceptsEveryFormat(uint32_t) { return true; }
int NoOtherDevice() { return 0; }

bool NullName(int index, char* name, size_t size) {
  if (size) name[0] = 0;
  if (index != -1) return false;
  std::snprintf(name, size, "%s", "null");
  return true;
}

int NullOpen(int, const PlatformWaveFormat* format, int32_t, int) {
  if (gNull.open) return -16;  // busy
  gNull = NullDevice{};
  gNull.open = true;
  // 44100 Hz in 16-bit stereo gives 44100 * 2 * 2 / 1000 = 176.4.
  gNull.bytesPerMillisecond = format->rate * format->channels * (format->bits / 8) / 1000.0;
  return 0;
}

int NullWrite(const uint8_t*, int32_t bytes) {
  const uint64_t now = PlatformClock()->Milliseconds();
  // A buffer follows the one before it, or starts now when the queue has run dry. With lastEnd
  // 1000 and now 990, a 20 ms buffer ends at 1020.
  const uint64_t start = gNull.lastEnd > now ? gNull.lastEnd : now;
  // Whole milliseconds, the fraction dropped: 4096 bytes at 176.4 take 23. Without a rate, as
  // before NullOpen, a buffer takes no time and the division is skipped.
  const auto length = gNull.bytesPerMillisecond > 0 ? static_cast<uint64_t>(bytes / gNull.bytesPerMillisecond) : 0;
  gNull.lastEnd = start + length;
  gNull.ends.push_back(gNull.lastEnd);
  return 0;
}

int NullWaitDone(uint32_t timeoutMs) {
  if (gNull.ends.empty()) return kPlatformWaveNotYet;
  const PlatformClockOps* clock = PlatformClock();
  uint64_t now = clock->Milliseconds();
  if (gNull.ends.front() > now) {
    const uint64_t wait = gNull.ends.front() - now;
    // Sleeps until the oldest buffer ends, but no longer than the caller allows. The clock is read
    // again afterwards because the time limit may have cut the sleep short.
    clock->Sleep(static_cast<uint32_t>(wait < timeoutMs ? wait : timeoutMs));
    now = clock->Milliseconds();
  }
  if (gNull.ends.front() > now) return kPlatformWaveNotYet;
  gNull.ends.pop_front();
  return 0;
}

int NullReset() {
  gNull.ends.clear();
  // Without this the next buffer would wait for the end of those just dropped.
  gNull.lastEnd = 0;
  return 0;
}

int NullClose() {
  gNull = NullDevice{};
  return 0;
}

void NullErrorText(int code, char* text, size_t size) { std::snprintf(text, size, "%s", std::strerror(-code)); }

const PlatformWaveOutputOps kNull = {"null", AcceptsEveryFormat, NoOtherDevice, NullName, NullOpen,
                                     NullWrite, NullWaitDone, NullReset, NullClose, NullErrorText};

// The choice made from the environment, kept after the first use so that later changes of the
// variable have no effect.
const PlatformWaveOutputOps* gChosen = nullptr;
// A table set by SetPlatformWaveOutput; while not null it goes before gChosen.
const PlatformWaveOutputOps* gInstalled = nullptr;

const PlatformWaveOutputOps* Chosen() {
  if (!gChosen) gChosen = ChooseWaveOutput(std::getenv("KORVALIN_AUDIO"));
  return gChosen;
}

}  // namespace

const PlatformWaveOutputOps* NullWaveOutput() { return &kNull; }

const PlatformWaveOutputOps* ChooseWaveOutput(const char* setting) {
  if (!setting || !setting[0]) return AlsaHasSoundCard() ? AlsaWaveOutput() : &kNull;
  if (std::strcmp(setting, "null") == 0) return &kNull;
  // A bare "capture:" names no file and falls through to the message below. The path begins after
  // the 8 characters of the prefix.
  if (std::strncmp(setting, "capture:", 8) == 0 && setting[8]) {
    SetCaptureWaveFile(setting + 8);
    return CaptureWaveOutput();
  }
  if (std::strcmp(setting, "alsa") == 0) {
    // Null names no device, which leaves the back-end on its default one.
    SetAlsaWaveDevice(nullptr);
    return AlsaWaveOutput();
  }
  if (std::strncmp(setting, "alsa:", 5) == 0 && setting[5]) {
    SetAlsaWaveDevice(setting + 5);
    return AlsaWaveOutput();
  }
  std::fprintf(stderr, "KORVALIN_AUDIO: unknown audio output \"%s\" (null, capture:FILE.wav or alsa[:PCM]); "
               "nothing will be heard\n", setting);
  return &kNull;
}

const PlatformWaveOutputOps* PlatformWaveOutput() { return gInstalled ? gInstalled : Chosen(); }

const PlatformWaveOutputOps* SetPlatformWaveOutput(const PlatformWaveOutputOps* ops) {
  // Asking through PlatformWaveOutput makes the choice from the environment if nothing was
  // installed or chosen yet, so the caller gets a table it can put back later.
  const PlatformWaveOutputOps* previous = PlatformWaveOutput();
  gInstalled = ops;
  return previous;
}

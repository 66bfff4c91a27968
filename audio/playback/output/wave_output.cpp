/*
 * Plays the rendered sound through a platform wave device that one output thread drives. The
 * interface side opens, starts, stops and closes by handing that thread one command at a time and
 * waiting for the answer. Between commands the thread polls the device, refills each buffer that
 * comes back and queues it again, so the ring keeps itself going until the stopped flag is set.
 * The state both sides share sits in gWave, partly atomic and partly under its mutex. The second
 * half finds devices by name, because the selection is stored as a name and turned into an index
 * at each lookup.
 */
#include "audio/playback/output/wave_output.h"

#include <pthread.h>
#include <sched.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/playback/output/audio_locks.h"
#include "audio/playback/streams/digital_tracks.h"
#include "audio/playback/synth/output_format.h"
#include "platform/clock_table.h"
#include "platform/wave_output_table.h"
#include "toolbox/core/events.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/log.h"

namespace {

// How long the output thread waits for the device before it looks at its
// commands again.
constexpr uint32_t kPollMs = 10;
// In ticks of 1/60 s: 300 give queued buffers up to 5 s to play out, 180 give a reset up to 3 s.
constexpr uint32_t kStopWaitTicks = 300;
constexpr uint32_t kResetWaitTicks = 180;

// Adds up to 0x6400, which is also one of the queries WaveDeviceSupports accepts.
constexpr uint32_t kFormat44Stereo16 = 0x2000 | 0x4000 | 0x400;

enum class Command { kNone, kOpen, kStart, kReset, kClose, kQuit };

struct WaveBuffer {
  uint8_t* data = nullptr;
  // False from just before the buffer is queued until it comes back. It starts true so that a ring
  // never started does not look as if it were playing.
  std::atomic<bool> done{true};
};

struct WaveDevice {
  DigitalOutputConfig copy{};
  const PlatformWaveOutputOps* ops = nullptr;
  bool open = false;
  int index = kNoSelectedDevice;
  PlatformWaveFormat format{};
  // Read by the output thread for each returned buffer: while true, nothing is refilled and the
  // ring runs dry.
  std::atomic<bool> stopped{true};
  std::vector<WaveBuffer> buffers;
  int nextBack = 0;  // the buffer the device hands back next
  int inDevice = 0;
  std::thread thread;
  // Says that the thread object still has to be joined. threadEnded instead says that its loop
  // takes no more commands, which can be true well before the join.
  std::atomic<bool> threadRunning{false};
  // True while the thread runs a command or handles a buffer; StopWaveOutput waits on it.
  std::atomic<bool> threadBusy{false};
  std::atomic<bool> threadEnded{true};
  std::atomic<bool> streamingBusy{false};
  std::atomic<bool> reporting{false};
  std::atomic<int64_t> refills{0};
  std::atomic<int64_t> length{0};  // bytes of music to hand over, 0: no end
  int64_t handed = 0;              // bytes of music handed over since the start
  // One command at a time from the interface thread to the output thread,
  // which alone calls the device.
  std::mutex mutex;
  // wake tells the output thread that a command is there, answered tells the caller that command
  // is back to kNone and result is valid.
  std::condition_variable wake;
  std::condition_variable answered;
  Command command = Command::kNone;
  int result = 0;
};
// Never destroyed: a program may end while the output thread still waits on
// the device's condition variables, and destroying them under a waiter
// blocks the exit for ever.
WaveDevice& gWave = *new WaveDevice;

char gSelected[kDeviceTypeCount][kDeviceNameSize];
bool gSelectedSet[kDeviceTypeCount];

class WaveLockGuard {
 public:
  WaveLockGuard() { LockWaveOutput(); }
  ~WaveLockGuard() { UnlockWaveOutput(); }
  WaveLockGuard(const WaveLockGuard&) = delete;
  WaveLockGuard& operator=(const WaveLockGuard&) = delete;
};

bool IsMidiOutputType(int type) { return type == 2 || (type >= 4 && type < kDeviceTypeCount); }

// Waits, at most ticks of 1/60 s, while the condition holds.
template <typename Condition>
void WaitWhile(Condition condition, uint32_t ticks) {
  const uint32_t start = TickCount();
  while (condition() && TickCount() - start < ticks) PlatformClock()->Sleep(1);
}

// The stop waits poll this from the interface thread while the output thread changes the flags,
// hence the atomic done.
bool SomeBufferPlaying() {
  for (const WaveBuffer& b : gWave.buffers)
    if (!b.done.load()) return true;
  return false;
}

// Start queues the buffers as they are, without a refill, so this decides what the first round
// plays.
void SilenceBuffers() {
  for (WaveBuffer& b : gWave.buffers)
    if (b.data) std::memset(b.data, static_cast<uint8_t>(gWave.copy.silence), static_cast<size_t>(gWave.copy.bytesPerBuffer));
}

// Runs on the output thread: the device calls of a command.
int Execute(Command command) {
  WaveDevice& w = gWave;
  switch (command) {
    case Command::kOpen:
      return w.ops->Open(w.index, &w.format, w.copy.bytesPerBuffer, static_cast<int>(w.buffers.size()));
    case Command::kStart:
      // A start queues the whole ring from buffer 0, so the ring position and the count of music
      // bytes begin again too. These first buffers are not added to handed.
      w.nextBack = 0;
      w.inDevice = 0;
      w.handed = 0;
      for (WaveBuffer& b : w.buffers) {
        // Cleared before the write, so a buffer the device holds never counts as played.
        b.done = false;
        const int r = w.ops->Write(b.data, w.copy.bytesPerBuffer);
        if (r < 0) return r;
        ++w.inDevice;
        if (r == kPlatformWaveLate) CountLateOutputBuffer();
      }
      return 0;
    case Command::kReset: {
      const int r = w.ops->Reset();
      // After a failed reset the device may still hold buffers, so the counts stay as they were.
      if (r >= 0) {
        w.inDevice = 0;
        w.nextBack = 0;
        for (WaveBuffer& b : w.buffers) b.done = true;
      }
      return r;
    }
    case Command::kClose: return w.ops->Close();
    default: return 0;
  }
}

// Between buffers the output thread fills the rings of the digital tracks.
void AfterMessage() {
  WaveDevice& w = gWave;
  if (w.streamingBusy.exchange(true)) return;
  {
    RenderLockGuard lock;
    StreamDigitalTracks();
  }
  w.streamingBusy = false;
}

// A buffer the device has played: refilled and queued again unless the
// output is stopped.
void BufferDone(int r) {
  WaveDevice& w = gWave;
  // With nothing counted as queued, there is no buffer that this answer could belong to.
  if (w.inDevice <= 0 || w.buffers.empty()) return;
  WaveBuffer& b = w.buffers[static_cast<size_t>(w.nextBack)];
  // Buffers are taken to come back in the order they were queued, so a ring index is enough: with
  // 4 buffers, 3 is followed by 0.
  w.nextBack = (w.nextBack + 1) % static_cast<int>(w.buffers.size());
  --w.inDevice;
  if (r == kPlatformWaveLate) CountLateOutputBuffer();
  b.done = true;
  // The buffer is already marked done here, which lets the waits in StopWaveOutput see the ring
  // empty.
  if (w.stopped.load()) return;
  const int64_t length = w.length.load();
  int32_t bytes = w.copy.bytesPerBuffer;
  if (length > 0) {
    // With 4096-byte buffers and a length of 10000, the writes are 4096, 4096 and 1808 bytes; from
    // then on each returned buffer stops here.
    if (w.handed >= length) return;
    bytes = static_cast<int32_t>(std::min<int64_t>(bytes, length - w.handed));
  }
  // The refill is given no byte count; a shorter last buffer is cut only by the size passed to
  // Write.
  RefillOutputBuffer(b.data);
  w.handed += bytes;
  ++w.refills;
  b.done = false;
  const int wrote = w.ops->Write(b.data, bytes);
  // A buffer that could not be queued will not come back, so it is marked done again or a stop
  // would wait for it until its time limit.
  if (wrote < 0) {
    b.done = true;
    return;
  }
  ++w.inDevice;
  if (wrote == kPlatformWaveLate) CountLateOutputBuffer();
}

void WaveOutThread() {
  WaveDevice& w = gWave;
  for (;;) {
    Command command = Command::kNone;
    {
      std::unique_lock<std::mutex> hold(w.mutex);
      // With no buffer in the device there is nothing to poll for, so the thread sleeps until a
      // command comes. Otherwise it only glances at the command and goes on to WaitDone.
      if (w.inDevice == 0) w.wake.wait(hold, [&] { return w.command != Command::kNone; });
      command = w.command;
    }
    if (command != Command::kNone) {
      w.threadBusy = true;
      const int r = Execute(command);
      // A close that fails keeps the thread alive, because the device is still open and a later
      // close needs someone to run it.
      const bool ending = command == Command::kQuit || (command == Command::kClose && r >= 0);
      {
        // The caller wakes to the answer: by then it must see that this
        // thread ends, or it would hand a last command to nobody.
        std::lock_guard<std::mutex> hold(w.mutex);
        w.result = r;
        w.command = Command::kNone;
        if (ending) {
          w.threadEnded = true;
          // Cleared on this path too, since the loop is left before the usual reset and a later
          // wait on threadBusy would not end.
          w.threadBusy = false;
        }
      }
      w.answered.notify_all();
      if (ending) return;
      // The caller has been answered already, so it may run on while the tracks are still
      // streaming; a caller that needs the thread idle must wait for threadBusy as well.
      AfterMessage();
      w.threadBusy = false;
      continue;
    }
    const int r = w.ops->WaitDone(kPollMs);
    // Nothing came back within kPollMs: go round again so that a waiting command is seen.
    if (r == kPlatformWaveNotYet) continue;
    w.threadBusy = true;
    if (r < 0) {
      // A device that fails hands nothing back any more: what it held
      // counts as played.
      for (WaveBuffer& b : w.buffers) b.done = true;
      w.inDevice = 0;
    } else {
      BufferDone(r);
    }
    AfterMessage();
    w.threadBusy = false;
  }
}

// Hands a command to the output thread and waits for its answer.
int RunOnOutputThread(Command command) {
  // There is room for one command, and a pending one would be overwritten. The callers prevent
  // this by holding the wave output lock. The wait has no time limit.
  WaveDevice& w = gWave;
  std::unique_lock<std::mutex> hold(w.mutex);
  if (w.threadEnded) return -1;  // nobody is left to answer
  w.command = command;
  w.wake.notify_all();
  w.answered.wait(hold, [&] { return w.command == Command::kNone; });
  return w.result;
}

// After a successful close the thread has ended by itself; the quit command is then refused with
// -1 and only the join is left.
void EndThread() {
  WaveDevice& w = gWave;
  if (!w.threadRunning) return;
  RunOnOutputThread(Command::kQuit);
  w.thread.join();
  w.threadRunning = false;
}

bool StartThread() {
  WaveDevice& w = gWave;
  // Set before the thread exists, or the first command could be refused as if nobody were there to
  // answer.
  w.threadEnded = false;
  try {
    w.thread = std::thread(WaveOutThread);
  } catch (...) {
    w.threadEnded = true;
    return false;
  }
  w.threadRunning = true;
  // Real-time priority when the system grants it; an ordinary thread
  // otherwise.
  sched_param parameter{};
  parameter.sched_priority = sched_get_priority_min(SCHED_FIFO) + 10;
  pthread_setschedparam(w.thread.native_handle(), SCHED_FIFO, &parameter);
  return true;
}

// The device must have let go of the buffers before this: it runs after a successful close or when
// the open did not succeed.
void FreeBuffers() {
  for (WaveBuffer& b : gWave.buffers) DisposePtrAndClear(reinterpret_cast<Ptr*>(&b.data));
  gWave.buffers.clear();
}

}  // namespace

bool WaveOutputIsOpen() { return gWave.open; }
int64_t WaveOutputRefills() { return gWave.refills.load(); }
void SetWaveOutputLength(int64_t bytes) { gWave.length = bytes > 0 ? bytes : 0; }

bool OpenWaveOutput(const DigitalOutputConfig& config) {
  WaveDevice& w = gWave;
  if (w.open) return false;
  w.copy = config;
  w.stopped = true;
  // The index is looked up at each open, so a device whose number has changed is still found by
  // its name.
  w.index = FindSelectedDevice(kWaveOutputDeviceType);
  // No device of the selected name: playback goes on without sound.
  if (w.index == kNoSelectedDevice) return true;
  w.ops = PlatformWaveOutput();
  const uint32_t rate = OutputRateHz(config.rate);
  const int channels = OutputChannelCount(&config);
  const uint32_t mask = OutputSpeakerMask(&config);
  // The last field is true for anything beyond plain stereo: 44100 Hz, 16 bits, 2 channels and
  // mask 3 give false, while 48000 Hz alone makes it true.
  w.format = PlatformWaveFormat{rate, config.bits, channels, mask,
                                rate > 44100 || config.bits > 16 || channels > 2 || mask > 3};
  w.refills = 0;
  WaveLockGuard lock;
  const int count = config.buffers > 0 ? config.buffers : 2;
  // Built at its full size in one go, because the atomic in WaveBuffer can be neither copied nor
  // moved, which resize would require.
  w.buffers = std::vector<WaveBuffer>(static_cast<size_t>(count));
  for (WaveBuffer& b : w.buffers) {
    b.data = reinterpret_cast<uint8_t*>(NewPtr(config.bytesPerBuffer > 0 ? config.bytesPerBuffer : 1));
    if (!b.data) {
      FreeBuffers();
      ReportAlert("Plus de place pour le double-buffer");
      return false;
    }
  }
  SilenceBuffers();
  if (!StartThread()) {
    FreeBuffers();
    ReportAlert("CreateThread error");
    return false;
  }
  // Even the open runs on the output thread, so the thread has to be started first and ended again
  // if the open fails.
  const int r = RunOnOutputThread(Command::kOpen);
  if (r < 0) {
    EndThread();
    FreeBuffers();
    ReportWaveOutError("Impossible to initialize digital output  ", r);
    return false;
  }
  w.open = true;
  return true;
}

bool StartWaveOutput() {
  WaveDevice& w = gWave;
  WaveLockGuard lock;
  if (!w.stopped) return true;
  // Cleared before the buffers are queued; otherwise one that came back early would be dropped
  // from the ring instead of refilled.
  w.stopped = false;
  // Without a device only the stopped flag changes, and the start still succeeds.
  if (w.open) {
    const int r = RunOnOutputThread(Command::kStart);
    if (r < 0) {
      ReportWaveOutError("Impossible d'initialiser les premiers buffers", r);
      CloseDigitalOutput();
      return false;
    }
  }
  return true;
}

// Setting stopped first ends the refills. Then any buffer in work is finished, the queued ones may
// play out unless noWait is set, and the reset takes back the rest.
bool StopWaveOutput(bool noWait) {
  WaveDevice& w = gWave;
  WaveLockGuard lock;
  if (w.stopped.exchange(true)) return true;
  // ~0u ticks amount to no limit: a refill under way must finish first.
  WaitWhile([&] { return w.threadBusy.load(); }, ~0u);
  if (w.buffers.empty()) return true;
  if (!noWait) WaitWhile(SomeBufferPlaying, kStopWaitTicks);
  if (w.open) {
    const int r = RunOnOutputThread(Command::kReset);
    if (r < 0) {
      ReportWaveOutError("Impossible d'arreter le driver de sortie numerique", r);
      return false;
    }
    // The reset was answered before the thread streamed its tracks, so it can still be busy here.
    WaitWhile([&] { return w.threadBusy.load(); }, ~0u);
    WaitWhile(SomeBufferPlaying, kResetWaitTicks);
    // Wipes the old music, or the next start would play it again as its first buffers.
    SilenceBuffers();
  }
  return true;
}

bool CloseWaveOutput(bool noWait) {
  WaveDevice& w = gWave;
  // A device that would not stop stays open with its thread and buffers, so that closing can be
  // tried again.
  if (!w.open || !StopWaveOutput(noWait)) return false;
  WaveLockGuard lock;
  const int r = RunOnOutputThread(Command::kClose);
  if (r < 0) {
    ReportWaveOutError("Impossible de fermer le driver de sortie numerique", r);
    return false;
  }
  EndThread();
  FreeBuffers();
  w.open = false;
  return true;
}

void ReportWaveOutError(const char* message, int code) {
  WaveDevice& w = gWave;
  if (w.reporting.exchange(true)) return;
  char text[201] = "";
  // Errors can be reported before any open has set ops, so the platform's table is the fallback.
  const PlatformWaveOutputOps* ops = w.ops ? w.ops : PlatformWaveOutput();
  if (ops && ops->ErrorText) ops->ErrorText(code, text, sizeof text);
  ReportAlert("%s :\n %s \n(erreur %d)", message, text, code);
  w.reporting = false;
}

// The count comes back even when the index is out of range, so callers may ask with -1 just to
// learn how many there are. The name must not be null.
int WindowsGetDriverName(int index, int type, char* name) {
  name[0] = 0;
  if (type == kWaveOutputDeviceType) {
    const PlatformWaveOutputOps* ops = PlatformWaveOutput();
    const int count = ops->DeviceCount();
    if (index >= -1 && index < count && !ops->DeviceName(index, name, kDeviceNameSize)) name[0] = 0;
    return count;
  }
  // No wave input and no MIDI ports on this system.
  if (type == kWaveInputDeviceType || type == kMidiInputDeviceType || IsMidiOutputType(type)) return 0;
  ReportAlert("WindowsGetDriverName:err1");
  return 0;
}

void CopyDefaultDeviceName(char* name, size_t size) {
  char found[kDeviceNameSize];
  WindowsGetDriverName(-1, kWaveOutputDeviceType, found);
  // snprintf returns the length it needed: with size 32 a name of 31 characters fits, one of 32
  // leaves the result empty.
  if (std::snprintf(name, size, "%s", found) >= static_cast<int>(size)) name[0] = 0;
}

const char* SelectedDeviceName(int type) {
  if (type < 0 || type >= kDeviceTypeCount) return "";
  // Until a name is set, each call copies the sound card again and so follows changes in the live
  // configuration. The returned pointer leads into the table, so a later set changes its text.
  if (type == kWaveOutputDeviceType && !gSelectedSet[type])
    std::snprintf(gSelected[type], kDeviceNameSize, "%s", LiveOutputConfig().soundCard);
  return gSelected[type];
}

void SetSelectedDeviceName(int type, const char* name) {
  if (type < 0 || type >= kDeviceTypeCount) return;
  // A null name is stored as empty, which FindSelectedDevice takes as no selection.
  std::snprintf(gSelected[type], kDeviceNameSize, "%s", name ? name : "");
  gSelectedSet[type] = true;
}

// Tries the default device at -1 first and then upwards, so of two devices with the same name the
// lower index wins.
int FindSelectedDevice(int type) {
  const char* selected = SelectedDeviceName(type);
  char name[kDeviceNameSize];
  const int count = WindowsGetDriverName(-1, type, name);
  // A device without a name is no device.
  for (int i = -1; selected[0] && i < count; ++i) {
    WindowsGetDriverName(i, type, name);
    if (name[0] && strcasecmp(name, selected) == 0) return i;
  }
  return kNoSelectedDevice;
}

bool FindDefaultWaveOutDevice(int* index) {
  const PlatformWaveOutputOps* ops = PlatformWaveOutput();
  char name[kDeviceNameSize];
  const int count = WindowsGetDriverName(-1, kWaveOutputDeviceType, name);
  for (int i = -1; i < count; ++i) {
    WindowsGetDriverName(i, kWaveOutputDeviceType, name);
    if (name[0] && ops->SupportsFormat(kFormat44Stereo16)) {
      if (index) *index = i;
      return true;
    }
  }
  return false;
}

void SelectDefaultDevices() {
  int index = 0;
  // When nothing suitable is found, the earlier selection stays.
  if (!FindDefaultWaveOutDevice(&index)) return;
  char name[kDeviceNameSize];
  WindowsGetDriverName(index, kWaveOutputDeviceType, name);
  SetSelectedDeviceName(kWaveOutputDeviceType, name);
}

// This also marks the name as set, so later changes of the sound card show only after another
// call.
void RefreshOutputDeviceNames() { SetSelectedDeviceName(kWaveOutputDeviceType, LiveOutputConfig().soundCard); }

bool WaveDeviceSupports(uint32_t query) {
  static constexpr uint32_t kOutputQueries[] = {
      512,     1024,    2048,    4096,    8192,    0x40000, 0x80000, 0x4000,  2560,    3072,
      4608,    5120,    8704,    9216,    0x4A00,  0x4C00,  0x5200,  0x5400,  0x6200,  0x6400,
      0x40200, 0x40400, 0x44200, 0x44400, 0x80200, 0x80400, 0x84200, 0x84400};
  bool output = false;
  // The query must equal a whole entry; bits are not tested one by one. 0x6400 passes, 0x600 does
  // not.
  for (uint32_t q : kOutputQueries) output = output || q == query;
  // Only output formats are asked of a device here: there is no wave input.
  if (!output || FindSelectedDevice(kWaveOutputDeviceType) == kNoSelectedDevice) return false;
  return PlatformWaveOutput()->SupportsFormat(query);
}

// The wave output device over fake back-ends and a fake clock: the device
// of the selected name, the format handed over, stopping and closing, and
// late buffers that switch the output to silence.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/playback/output/audio_config_files.h"
#include "audio/playback/output/digital_output.h"
#include "audio/playback/output/wave_output.h"
#include "platform/clock_table.h"
#include "platform/wave_output_table.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/log.h"

namespace wave_output_device {

// Time moves only when someone sleeps; safe across threads.
struct FakeClock {
  // Both the test's thread and the output thread change it, hence atomic. It is never set back
  // between tests, so they compare differences and not absolute times.
  static inline std::atomic<uint64_t> now{1000000};
  // What the calling thread itself slept: the audio thread's own sleeps move
  // `now` too, and more of them run on a loaded machine.
  static inline thread_local uint64_t sleptHere = 0;
  static uint64_t Milliseconds() { return now.load(); }
  static void Sleep(uint32_t ms) {
    now += ms;
    sleptHere += ms;
    // No real time passes in a sleep, so a waiting loop would spin; yielding gives the other
    // thread its turn.
    std::this_thread::yield();
  }
  static int64_t Calendar() { return 0; }
  static uint32_t MinimumPeriod() { return 1; }
  // Returns 0 and never calls the function it is given, so no work is driven by timers in these
  // tests.
  static uintptr_t StartTimer(uint32_t, void (*)()) { return 0; }
  static bool StopTimer(uintptr_t) { return true; }
};
// The entries are matched by position, so their order must follow the members of PlatformClockOps.
const PlatformClockOps kFakeClock = {FakeClock::Milliseconds, FakeClock::Sleep,      FakeClock::Calendar,
                                     FakeClock::MinimumPeriod, FakeClock::StartTimer, FakeClock::StopTimer};

// A device named "Fake card" that records what it is asked. It hands
// buffers back at once, never (hung), or late every n-th time.
struct FakeDevice {
  // The counters are atomic because the output thread drives the device while the test reads them.
  static inline std::atomic<int> opens{0};
  static inline std::atomic<int> writes{0};
  static inline std::atomic<int> queued{0};
  static inline std::atomic<int> returned{0};
  static inline std::atomic<bool> hung{false};
  static inline std::atomic<int> lateEvery{0};
  static inline PlatformWaveFormat format{};
  static inline int openResult = 0;

  // Call this only while the output is closed: format and openResult are plain fields, and a
  // running thread would go on changing the counters.
  static void Reset() {
    opens = writes = queued = returned = 0;
    hung = false;
    lateEvery = 0;
    format = {};
    openResult = 0;
  }
  static bool Supports(uint32_t) { return true; }
  static int Count() { return 1; }
  // Index -1 is the default device and 0 the single card. Any other index gives an empty name and
  // false.
  static bool Name(int index, char* name, size_t size) {
    std::snprintf(name, size, "%s", index == -1 ? "Fake mapper" : index == 0 ? "Fake card" : "");
    return index == -1 || index == 0;
  }
  static int Open(int, const PlatformWaveFormat* f, int32_t, int) {
    ++opens;
    format = *f;
    return openResult;
  }
  static int Write(const uint8_t*, int32_t) {
    ++writes;
    ++queued;
    return 0;
  }
  static int WaitDone(uint32_t) {
    // The pause is in real time, so that a polling thread doesn't take a whole core while the fake
    // clock stands still.
    if (hung || queued == 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      return kPlatformWaveNotYet;
    }
    --queued;
    // With lateEvery at 40 the 40th, 80th and 120th buffers come back late. A value of 0 turns
    // this off and is tested first, which also avoids a division by zero.
    const int n = ++returned;
    return lateEvery > 0 && n % lateEvery == 0 ? kPlatformWaveLate : 0;
  }
  static int ResetDevice() {
    // Dropping the queue means that WaitDone answers "not yet" until something new is written.
    queued = 0;
    return 0;
  }
  static int Close() { return 0; }
  static void Text(int code, char* text, size_t size) { std::snprintf(text, size, "fake error %d", code); }
};
const PlatformWaveOutputOps kFakeDevice = {"fake",           FakeDevice::Supports, FakeDevice::Count,
                                           FakeDevice::Name, FakeDevice::Open,     FakeDevice::Write,
                                           FakeDevice::WaitDone, FakeDevice::ResetDevice, FakeDevice::Close,
                                           FakeDevice::Text};

std::vector<std::string> gAlerts;
void KeepAlert(const char* text) { gAlerts.emplace_back(text); }

struct DeviceFixture : ::testing::Test {
  // The members initialise in this order before the constructor's body runs. The old settings,
  // device, clock and name are therefore all kept before the body selects a device or changes the
  // live settings.
  DigitalOutputConfig saved = LiveOutputConfig();
  const PlatformWaveOutputOps* savedDevice = SetPlatformWaveOutput(&kFakeDevice);
  const PlatformClockOps* savedClock = SetPlatformClock(&kFakeClock);
  TestInterface savedHooks;
  std::string savedName = SelectedDeviceName(kWaveOutputDeviceType);

  DeviceFixture() {
    FakeDevice::Reset();
    gAlerts.clear();
    savedHooks.ops.ShowAlert = KeepAlert;
    // The case differs from the device's own "Fake card", so every test that opens it also relies
    // on the comparison ignoring case.
    SetSelectedDeviceName(kWaveOutputDeviceType, "fake CARD");
    SetDefaultOutputConfig(&LiveOutputConfig());
  }
  // The output is closed while the fake device and clock are still installed. Restoring them first
  // would leave a running thread calling the real ones.
  ~DeviceFixture() override {
    CloseDigitalOutput();
    CloseWaveOutput(true);
    SetSelectedDeviceName(kWaveOutputDeviceType, savedName.c_str());
    SetPlatformClock(savedClock);
    SetPlatformWaveOutput(savedDevice);
    LiveOutputConfig() = saved;
  }

  static DigitalOutputConfig Config(uint32_t hz, int bits, int channels, uint32_t mask) {
    DigitalOutputConfig c{};
    SetDefaultOutputConfig(&c);
    // Rates up to 65535 sit in the upper 16 bits, so 44100 becomes 0xAC440000. A higher rate would
    // overflow there and is stored as it is with the top four bits set: 96000 becomes 0xF0017700.
    c.rate = hz > 65535 ? 0xF0000000u | hz : hz << 16;
    c.bits = static_cast<int16_t>(bits);
    c.channelsMinusOne = static_cast<uint8_t>(channels - 1);
    c.speakerMask = mask;
    // Comes last because the sizes are worked out from the fields set above.
    ComputeOutputSizes(&c);
    return c;
  }

  // Waits in real time, for at least 10 s in all, and returns without a word when that runs out.
  // The caller's own checks have to notice a missing refill.
  static void WaitForRefills(int64_t count) {
    for (int i = 0; i < 200000 && WaveOutputRefills() < count; ++i)
      std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
};

TEST_F(DeviceFixture, TheSelectedNameFindsTheDeviceIgnoringCase) {
  EXPECT_EQ(FindSelectedDevice(kWaveOutputDeviceType), 0);
  SetSelectedDeviceName(kWaveOutputDeviceType, "FAKE MAPPER");
  // As -1 is a real answer, the default device, "none found" needs a value of its own.
  EXPECT_EQ(FindSelectedDevice(kWaveOutputDeviceType), -1);
  SetSelectedDeviceName(kWaveOutputDeviceType, "");
  EXPECT_EQ(FindSelectedDevice(kWaveOutputDeviceType), kNoSelectedDevice) << "an empty name is no device";
  for (int type : {2, 4, 5, 6})
    EXPECT_EQ(FindSelectedDevice(type), kNoSelectedDevice) << "there are no MIDI outputs, type " << type;
  char name[kDeviceNameSize];
  // The result is the number of devices and not a sign of success, so it is 1 even for an index
  // that doesn't exist.
  EXPECT_EQ(WindowsGetDriverName(5, kWaveOutputDeviceType, name), 1);
  EXPECT_STREQ(name, "") << "an index past the count leaves the name empty";
  EXPECT_EQ(WindowsGetDriverName(0, 99, name), 0);
  ASSERT_EQ(gAlerts.size(), 1u);
  EXPECT_EQ(gAlerts[0], "WindowsGetDriverName:err1");
}

TEST_F(DeviceFixture, WithoutADeviceOfTheSelectedNameNothingOpensAndNothingIsRefilled) {
  SetSelectedDeviceName(kWaveOutputDeviceType, "No such card");
  const DigitalOutputConfig c = Config(44100, 16, 2, 3);
  EXPECT_TRUE(OpenWaveOutput(c)) << "playback goes on without sound";
  EXPECT_FALSE(WaveOutputIsOpen());
  EXPECT_TRUE(StartWaveOutput());
  // A real pause, which gives an output thread started by mistake the time to write something.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(FakeDevice::opens.load(), 0);
  EXPECT_EQ(FakeDevice::writes.load(), 0);
  EXPECT_EQ(WaveOutputRefills(), 0);
  EXPECT_TRUE(StopWaveOutput(true));
  EXPECT_FALSE(CloseWaveOutput(true)) << "closing without a device";
  EXPECT_FALSE(WaveDeviceSupports(0x6400)) << "the formats of a missing device";
}

TEST_F(DeviceFixture, LargeFormatsOpenAsExtensible) {
  struct Case {
    uint32_t hz;
    int bits, channels;
    uint32_t mask;
    bool extensible;
  };
  // The first two formats stay plain. Each of the others departs from them in one respect: a rate
  // of 48000, 24 bits, 3 channels, or a speaker mask of four bits for only 2 channels.
  for (const Case& k : {Case{44100, 16, 2, 3, false}, Case{22050, 8, 1, 1, false}, Case{48000, 16, 2, 3, true},
                        Case{44100, 24, 2, 3, true}, Case{44100, 16, 3, 7, true}, Case{44100, 16, 2, 0x33, true}}) {
    // Sets the count of opens back to 0, so that the check for exactly one holds in every round.
    FakeDevice::Reset();
    ASSERT_TRUE(OpenWaveOutput(Config(k.hz, k.bits, k.channels, k.mask)));
    EXPECT_EQ(FakeDevice::opens.load(), 1);
    EXPECT_EQ(FakeDevice::format.extensible, k.extensible) << k.hz << " Hz " << k.bits << " bits " << k.channels;
    EXPECT_EQ(FakeDevice::format.rate, k.hz);
    EXPECT_EQ(FakeDevice::format.channels, k.channels);
    EXPECT_TRUE(CloseWaveOutput(true));
  }
}

// Closing ends the output thread while the caller wakes to its answer: the
// caller must never hand a last command to a thread that is gone (the
// program then hung for ever at the end of a job's playback).
TEST_F(DeviceFixture, OpeningAndClosingAgainAndAgainNeverHangs) {
  // Whether the two threads meet badly depends on timing, and a single round would seldom show it.
  for (int i = 0; i < 500; ++i) {
    ASSERT_TRUE(OpenWaveOutput(Config(44100, 16, 2, 3))) << i;
    ASSERT_TRUE(CloseWaveOutput(true)) << i;
  }
  EXPECT_EQ(FakeDevice::opens.load(), 500);
}

TEST_F(DeviceFixture, AFailingOpenIsReportedWithTheDevicesText) {
  FakeDevice::openResult = -19;
  EXPECT_FALSE(OpenWaveOutput(Config(44100, 16, 2, 3)));
  EXPECT_FALSE(WaveOutputIsOpen());
  ASSERT_EQ(gAlerts.size(), 1u);
  // The code appears twice: once inside the text that the device supplies and once added by the
  // report itself.
  EXPECT_EQ(gAlerts[0], "Impossible to initialize digital output   :\n fake error -19 \n(erreur -19)");
}

TEST_F(DeviceFixture, StopWaitsAtMostFiveSecondsAndNotAtAllWithoutWaiting) {
  ASSERT_TRUE(OpenWaveOutput(Config(44100, 16, 2, 3)));
  FakeDevice::hung = true;  // the device never hands a buffer back
  ASSERT_TRUE(StartWaveOutput());
  EXPECT_EQ(FakeDevice::writes.load(), 4) << "every buffer is queued at the start";
  // Without the immediate flag a stop waits for the queued buffers. None ever comes back here, so
  // only the time limit ends the wait, and its five seconds pass on the fake clock.
  uint64_t before = FakeClock::now;
  EXPECT_TRUE(StopWaveOutput(false));
  const uint64_t waited = FakeClock::now - before;
  // The bounds leave some room because the output thread's own sleeps move the same clock.
  EXPECT_GE(waited, 4990u);
  EXPECT_LE(waited, 5100u) << "then the device is reset";

  before = FakeClock::now;
  EXPECT_TRUE(StopWaveOutput(false)) << "stopping twice";
  EXPECT_EQ(FakeClock::now - before, 0u) << "the second stop returns at once";

  ASSERT_TRUE(StartWaveOutput());
  before = FakeClock::now;
  const uint64_t sleptBefore = FakeClock::sleptHere;
  EXPECT_TRUE(StopWaveOutput(true));
  // The narrow limit is put on this thread's own sleeps. The shared clock also holds those of the
  // output thread and gets only the wide limit below.
  EXPECT_LT(FakeClock::sleptHere - sleptBefore, 50u) << "no wait for queued buffers";
  EXPECT_LT(FakeClock::now - before, 4990u) << "nor for the device's time-out";
  EXPECT_TRUE(CloseWaveOutput(true));
  // A second close finds nothing open and says so with false, which callers must not take for a
  // failing device.
  EXPECT_FALSE(CloseWaveOutput(true)) << "nothing left to close";
}

TEST_F(DeviceFixture, BuffersComeBackRefilledWhileRunningAndStayWhenStopped) {
  DigitalOutputConfig& live = LiveOutputConfig();
  live.voices = 4;
  ASSERT_TRUE(InitDigitalOutput());
  ASSERT_TRUE(WaveOutputIsOpen());
  SetDigitalOutputRunning(true);
  ASSERT_TRUE(StartWaveOutput());
  WaitForRefills(20);
  EXPECT_GE(WaveOutputRefills(), 20);
  PauseDigitalOutput();
  // Read only after the pause, since both counts still move while the output runs.
  const int64_t refills = WaveOutputRefills();
  const int writes = FakeDevice::writes;
  // A real pause: a thread that was still refilling would change the counts in this time.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(WaveOutputRefills(), refills) << "a stopped output refills nothing";
  EXPECT_EQ(FakeDevice::writes.load(), writes);
}

// An under-run reported by the device counts as missed steps: 2 % of them
// switch the output to silence until it is initialised again.
TEST_F(DeviceFixture, LateBuffersOfTwoPercentSwitchToSilence) {
  struct Case {
    int lateEvery;
    bool overload;
  };
  // One late buffer in 100 is 1 %, below the limit; one in 40 is 2.5 %, above it.
  for (const Case& k : {Case{100, false}, Case{40, true}}) {
    FakeDevice::Reset();
    DigitalOutputConfig& live = LiveOutputConfig();
    // The live settings carry over from one round to the next, so each round begins from the
    // defaults.
    SetDefaultOutputConfig(&live);
    live.voices = 4;
    live.buffers = 2;
    live.latency = 20;  // two steps a buffer
    ASSERT_TRUE(InitDigitalOutput());
    FakeDevice::lateEvery = k.lateEvery;
    SetDigitalOutputRunning(true);
    ASSERT_TRUE(StartWaveOutput());
    // Over 1600 refills, one late buffer in 40 makes about 40 of them and one in 100 about 16,
    // enough for the share to settle.
    WaitForRefills(1600);
    PauseDigitalOutput();
    EXPECT_EQ(gDigitalOutput.overload, k.overload) << "one late buffer in " << k.lateEvery;
    if (k.overload) {
      // Filled with a value other than 0, so that the zeros counted below must come from the
      // refill.
      std::vector<uint8_t> buffer(static_cast<size_t>(DeviceOutputConfig().bytesPerBuffer), 0x55);
      // Marked as running for this one call, so that the silence can't be put down to a stopped
      // output.
      SetDigitalOutputRunning(true);
      RefillOutputBuffer(buffer.data());
      SetDigitalOutputRunning(false);
      EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), static_cast<long>(buffer.size())) << "silence";
    }
    CloseDigitalOutput();
    // Pausing and starting again isn't what clears the overload; the output has to be closed and
    // initialised anew.
    ASSERT_TRUE(InitDigitalOutput());
    EXPECT_FALSE(gDigitalOutput.overload) << "a new initialisation clears it";
    CloseDigitalOutput();
  }
}

// The back-ends behind the table.
TEST(WaveOutputBackEnds, TheSettingChoosesTheBackEnd) {
  struct Case {
    const char* setting;
    const char* chosen;
    bool message;
  };
  // A word that isn't known and a capture without a path both fall back to the null device with a
  // message, so playback still has an output. The part after "alsa:" names a device.
  for (const Case& k : {Case{"null", "null", false}, Case{"capture:/tmp/x.wav", "capture", false},
                        Case{"alsa", "alsa", false}, Case{"alsa:null", "alsa", false},
                        Case{"pulse", "null", true}, Case{"capture:", "null", true}}) {
    testing::internal::CaptureStderr();
    const PlatformWaveOutputOps* ops = ChooseWaveOutput(k.setting);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(ops->name, k.chosen) << k.setting;
    EXPECT_EQ(err.find("unknown audio output") != std::string::npos, k.message) << k.setting << ": " << err;
  }
  // The device name is shared by the whole program, so one taken from "alsa:null" must not remain
  // for later tests.
  SetAlsaWaveDevice(nullptr);
}

TEST(WaveOutputBackEnds, CaptureAppendsEveryBufferToAWaveFile) {
  const std::string path = testing::TempDir() + "capture_backend.wav";
  SetCaptureWaveFile(path.c_str());
  const PlatformWaveOutputOps* ops = CaptureWaveOutput();
  PlatformWaveFormat format{44100, 16, 2, 3, false};
  ASSERT_EQ(ops->Open(-1, &format, 8, 2), 0);
  const uint8_t a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const uint8_t b[8] = {9, 10, 11, 12, 13, 14, 15, 16};
  EXPECT_EQ(ops->Write(a, 8), 0);
  EXPECT_EQ(ops->Write(b, 8), 0);
  // Two buffers were written, so exactly two waits succeed and the third has nothing to hand back.
  EXPECT_EQ(ops->WaitDone(0), 0) << "free-running: handed back at once";
  EXPECT_EQ(ops->WaitDone(0), 0);
  EXPECT_EQ(ops->WaitDone(0), kPlatformWaveNotYet) << "nothing more queued";
  // The file may be read only after this call, because the sizes in its header are completed here.
  EXPECT_EQ(ops->Close(), 0);
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A header of 44 bytes is followed by the two buffers of 8 bytes.
  ASSERT_EQ(bytes.size(), 44u + 16u);
  // Wave files store numbers with the lowest byte first, whatever the machine, so the value is put
  // together byte by byte.
  auto u32 = [&](size_t at) { return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24; };
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  // The size at offset 4 leaves out the first 8 bytes: 60 - 8 = 52, which is 36 + 16.
  EXPECT_EQ(u32(4), 36u + 16u);
  EXPECT_EQ(u32(24), 44100u);
  EXPECT_EQ(u32(40), 16u) << "the data size is written at the close";
  EXPECT_EQ(bytes[44], 1);
  // The last data byte is the end of the second buffer, so the two were appended in order and
  // neither overwrote the other.
  EXPECT_EQ(bytes[59], 16);
  std::remove(path.c_str());
}

TEST(WaveOutputBackEnds, AnUnwritableCaptureFileFailsTheOpenWithItsMessage) {
  const std::string path = "/nonexistent-folder/capture.wav";
  SetCaptureWaveFile(path.c_str());
  const PlatformWaveOutputOps* ops = CaptureWaveOutput();
  PlatformWaveFormat format{44100, 16, 2, 3, false};
  // The folder doesn't exist, so the file can't be created. The negative result is also the code
  // that ErrorText turns into words.
  const int r = ops->Open(-1, &format, 8, 2);
  EXPECT_LT(r, 0);
  char text[200];
  ops->ErrorText(r, text, sizeof text);
  EXPECT_NE(std::string(text).find(path), std::string::npos) << text;
  EXPECT_NE(std::string(text).find("No such file"), std::string::npos) << text;
}

TEST(WaveOutputBackEnds, AlsaPlaysIntoItsNullDeviceWithoutASoundCard) {
  // ALSA's own "null" device accepts sound and discards it, so this runs on machines without a
  // sound card.
  SetAlsaWaveDevice("null");
  const PlatformWaveOutputOps* ops = AlsaWaveOutput();
  PlatformWaveFormat format{44100, 16, 2, 3, false};
  // This is 8800 bytes, or 2200 frames of 4 bytes: about 50 ms at 44100 Hz.
  const int32_t bytes = 220 * 4 * 10;
  ASSERT_EQ(ops->Open(-1, &format, bytes, 2), 0);
  std::vector<uint8_t> silence(static_cast<size_t>(bytes), 0);
  for (int i = 0; i < 6; ++i) {
    EXPECT_GE(ops->Write(silence.data(), bytes), 0);
    int r = kPlatformWaveNotYet;
    // At most 100 waits of 10 ms each, so a device that never answers ends the loop instead of
    // hanging the test.
    for (int k = 0; k < 100 && r == kPlatformWaveNotYet; ++k) r = ops->WaitDone(10);
    EXPECT_GE(r, 0);
  }
  EXPECT_EQ(ops->Reset(), 0);
  EXPECT_EQ(ops->Close(), 0);
  SetAlsaWaveDevice(nullptr);
}

TEST(WaveOutputBackEnds, TheNullDeviceHandsBuffersBackAtThePaceOfTheClock) {
  // Installed before the device is opened, so that all its timing is taken from the fake clock.
  const PlatformClockOps* saved = SetPlatformClock(&kFakeClock);
  const PlatformWaveOutputOps* ops = NullWaveOutput();
  PlatformWaveFormat format{44100, 16, 2, 3, false};
  const int32_t bytes = 44100 * 4 / 10;  // 100 ms
  ASSERT_EQ(ops->Open(-1, &format, bytes, 2), 0);
  const uint64_t start = FakeClock::now;
  ops->Write(nullptr, bytes);
  ops->Write(nullptr, bytes);
  int r = kPlatformWaveNotYet;
  while (r == kPlatformWaveNotYet) r = ops->WaitDone(10);
  // The loop ends only because WaitDone sleeps on the fake clock and so moves it forward. The
  // result is exact and takes hardly any real time.
  EXPECT_EQ(FakeClock::now - start, 100u);
  r = kPlatformWaveNotYet;
  while (r == kPlatformWaveNotYet) r = ops->WaitDone(10);
  // The second buffer starts where the first ends and is due at 200 ms; both were written at the
  // start but don't finish together.
  EXPECT_EQ(FakeClock::now - start, 200u);
  EXPECT_EQ(ops->Close(), 0);
  SetPlatformClock(saved);
}

// The default device's name goes into the settings whole or not at all: a
// name cut to the record's 255 bytes selects no device when playing.
std::string gDefaultName;
// The table holds plain function pointers, which can't capture, so the name to return is passed
// through a global.
bool DefaultNameOnly(int index, char* name, size_t size) {
  std::snprintf(name, size, "%s", index == -1 ? gDefaultName.c_str() : "");
  return index == -1;
}

TEST(DefaultDeviceName, TheSettingsKeepTheDefaultNameWholeOrLeaveItEmpty) {
  // A copy of the null device's table with only the naming replaced. It is a local variable, so
  // the former table must be put back before the test returns.
  PlatformWaveOutputOps device = *NullWaveOutput();
  device.DeviceName = DefaultNameOnly;
  const PlatformWaveOutputOps* saved = SetPlatformWaveOutput(&device);
  const struct {
    size_t length;
    bool kept;
  } cases[] = {{9, true}, {254, true}, {255, false}, {300, false}};
  for (const auto& c : cases) {
    // 254 characters and the closing zero fill the 255 bytes exactly. With 255 characters there is
    // no room for the zero, and the name is left out.
    gDefaultName = std::string(c.length, 'n');
    const std::string expected = c.kept ? gDefaultName : "";
    DigitalOutputConfig output{};
    SetDefaultOutputConfig(&output);
    EXPECT_EQ(std::string(output.soundCard), expected) << "output settings, name of " << c.length;
    DigitalOutputConfig stored{};
    // The stored settings are filled by another function than the output settings, so both are
    // held to the same rule.
    SetDefaultAudioConfig(&stored);
    EXPECT_EQ(std::string(stored.soundCard), expected) << "stored settings, name of " << c.length;
  }
  SetPlatformWaveOutput(saved);
}

}  // namespace wave_output_device

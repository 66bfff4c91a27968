// The wave output device as the synthesizer sees it: one back-end chosen
// once at start by KORVALIN_AUDIO ("null", "capture:FILE.wav",
// "alsa[:PCM]"; without it ALSA's default device when there is a sound
// card, else the null device). Buffers are handed over one at a time and
// come back, oldest first, once they have played. Every call but
// SupportsFormat, DeviceCount and DeviceName is made from the output
// thread only, so no back-end needs a lock of its own.
#pragma once

#include <cstddef>
#include <cstdint>

struct PlatformWaveFormat {
  uint32_t rate;  // Hz
  int bits;       // 8, 16, 24 or 32
  int channels;
  uint32_t speakerMask;
  bool extensible;  // the format needs the extensible description
};

// Results of Write and WaitDone besides 0 (done) and negative error codes.
constexpr int kPlatformWaveNotYet = 1;  // WaitDone: the oldest buffer still plays
constexpr int kPlatformWaveLate = 2;    // the device ran dry and was prepared again

struct PlatformWaveOutputOps {
  const char* name;  // "null", "capture", "alsa"
  // True when the selected device plays the format (the flag word of the
  // output settings: rate, depth and channel bits).
  bool (*SupportsFormat)(uint32_t formatFlags);
  // Devices besides the default one (index -1).
  int (*DeviceCount)();
  // Name of device index (-1: the default device); false past the count.
  bool (*DeviceName)(int index, char* name, size_t size);
  // Opens device index for buffers of bufferBytes, bufferCount of them in
  // flight at most. 0 or an error code.
  int (*Open)(int index, const PlatformWaveFormat* format, int32_t bufferBytes, int bufferCount);
  // Queues one buffer; 0, kPlatformWaveLate or an error code.
  int (*Write)(const uint8_t* data, int32_t bytes);
  // Waits at most timeoutMs for the oldest queued buffer to have played:
  // 0, kPlatformWaveNotYet, kPlatformWaveLate or an error code.
  int (*WaitDone)(uint32_t timeoutMs);
  // Drops every queued buffer at once.
  int (*Reset)();
  int (*Close)();
  // Text of an error code.
  void (*ErrorText)(int code, char* text, size_t size);
};

const PlatformWaveOutputOps* PlatformWaveOutput();
// Install another table; null puts the chosen back-end back. Returns the
// previous one.
const PlatformWaveOutputOps* SetPlatformWaveOutput(const PlatformWaveOutputOps* ops);

// The back-ends, for tests and for the choice at start.
const PlatformWaveOutputOps* NullWaveOutput();
const PlatformWaveOutputOps* CaptureWaveOutput();
const PlatformWaveOutputOps* AlsaWaveOutput();
// Chooses the back-end from a KORVALIN_AUDIO value (null: the variable is
// unset): an unknown name gets a message on standard error and the null
// device. Sets the capture file or the ALSA device name as it goes.
const PlatformWaveOutputOps* ChooseWaveOutput(const char* setting);
// The capture back-end's file; the ALSA back-end's device ("default" when
// none was named).
void SetCaptureWaveFile(const char* path);
void SetAlsaWaveDevice(const char* name);
// True when ALSA sees at least one sound card.
bool AlsaHasSoundCard();

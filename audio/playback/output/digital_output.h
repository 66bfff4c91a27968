// The digital output: the output configuration, the voice table, and the
// refill that turns 5-ms steps of the synthesizer into device buffers. The
// wave device is opened and closed here unless the output is offline (a
// render to a file drives the refills itself).
#pragma once

#include <cstdint>

struct SynthVoice;

struct DigitalOutputConfig {
  uint32_t rate;  // 16.16 Hz, or 0xF0000000 | Hz above 65535 Hz
  int16_t bits;   // 8, 16, 24 or 32
  uint8_t channelsMinusOne;
  uint32_t speakerMask;  // WAVE channel mask, used as 16 bits
  int16_t voices;
  int32_t quality;  // 0 low, 1 normal, 2 and above double-rate voices
  uint8_t effects;  // the synthesizer's effects run
  int16_t tuning;   // A in tenths of a hertz
  int32_t leadTime;  // ms rendered ahead of what is heard
  int16_t buffers;
  int16_t latency;  // ms held by all buffers
  uint8_t speakerToChannel[32];  // 255: the speaker is absent
  uint8_t channelToSpeaker[32];
  int32_t samplesPerBuffer;
  int32_t bytesPerBuffer;
  int32_t stepsPerBuffer;
  int16_t samplesPerStep;
  int16_t bytesPerStep;
  int16_t silence;  // byte value of silence
  int16_t voicesAllocated;
  char soundCard[255];
};

// What the output is doing; one output at a time.
struct DigitalOutputState {
  bool initialised;
  bool running;    // the device has been started: refills render
  bool reentry;    // a refill is in progress
  bool overload;   // silence until the next initialisation
  int32_t countedSteps;
  int32_t missedSteps;
  int32_t renderedSteps;
  bool offline;  // a render to a file: no device is opened or closed
};
extern DigitalOutputState gDigitalOutput;

DigitalOutputConfig& LiveOutputConfig();
// The copy of the configuration the device was opened with; the refill
// takes its sizes from it.
const DigitalOutputConfig& DeviceOutputConfig();

// 44100 Hz, 16 bits, stereo, 32 voices, quality 1, effects on, tuning 4400,
// latency preset 0.
void SetDefaultOutputConfig(DigitalOutputConfig* config);
// 0: 4 buffers, 1500 ms; 1: 2 buffers, 600 ms; 2: 2 buffers, 360 ms. Sets
// the lead time too; another index changes nothing.
void SetLatencyPreset(DigitalOutputConfig* config, int index);
// (buffer time rounded down to 5 ms, at least 5) x (buffers - 1); a buffer
// count of 0 counts as 2 and a latency of 0 as 500 ms.
int32_t LeadTimeOf(int32_t buffers, int32_t latency);
int OutputChannelCount(const DigitalOutputConfig* config);  // null: the live record
uint32_t OutputSpeakerMask(const DigitalOutputConfig* config);
uint32_t SpeakerMaskOfLayout(int layout);
// Frames in one 5-ms step at the rate in hertz.
int GetMixerBufferLength(uint32_t rateHz);
// Step and buffer sizes and the channel maps of a configuration, as the
// initialisation computes them.
void ComputeOutputSizes(DigitalOutputConfig* config);

// A zeroed table of the config's voice count when the count changed; the
// previous voices are gone. Null table when memory is short.
void AllocMixerVoiceTable(const DigitalOutputConfig& config);
SynthVoice* SynthVoices();
int SynthVoiceCount();
// The slots from the first to the last one a voice was started in since
// the table was made (every later slot is free), and the start that
// extends them. The scans for sounding voices stop there: the table is
// large and most of it never sounds.
int SynthVoiceSlotsUsed();
void NoteVoiceSlotUsed(const SynthVoice* voice);

// Idempotent while initialised. False when the buses or the device could
// not be set up; true (and nothing rendered) without memory for voices.
bool InitDigitalOutput();
// Fills one device buffer of the device's bytes per buffer.
void RefillOutputBuffer(uint8_t* buffer);
// A buffer the device reported late (it ran dry): its steps count as
// missed, so the overload rule holds with one output thread.
void CountLateOutputBuffer();
void CloseDigitalOutput();
void PauseDigitalOutput();
// Marks the started output as running (refills render) or not.
void SetDigitalOutputRunning(bool running);

// The MPEG audio stream: frames found in the input one after the other,
// decoded by LAME's decoder and handed on a granule (576 samples per
// channel) at a time, the channels interleaved. Each stream has its own
// decoder, so streams decoded at once on several threads do not meet.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolbox/core/memory.h"

// Delivers exactly `count` bytes into `buffer`: 0, or any other value (the
// end code) when the input cannot deliver them.
using Mp3InputRoutine = int32_t (*)(void* source, uint8_t* buffer, int32_t count);
// Takes one granule: 576 samples of each of `channels` channels,
// interleaved. 0 goes on, any other value stops decoding.
using Mp3OutputRoutine = int32_t (*)(void* sink, const int16_t* pcm, int32_t channels);

constexpr int32_t kMp3GranuleSamples = 576;
// What ReadMemoryMp3Input answers when the block holds fewer bytes than asked.
constexpr int32_t kMp3MemoryEnd = 48;
// What SyncMp3Stream answers for an MPEG 2.5 header, which is not decoded.
constexpr int32_t kMp3Version25 = 2;

// The fields of a frame header, in the header's order.
struct Mp3FrameHeader {
  int32_t version;        // 1 MPEG-1, 0 MPEG-2
  int32_t layer;          // 1 Layer III, 2 Layer II, 3 Layer I
  int32_t protection;     // 0: a 16-bit CRC follows the header
  int32_t bitRateIndex;
  int32_t frequencyIndex;
  int32_t padding;
  int32_t privateBit;
  int32_t mode;           // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
  int32_t modeExtension;
  int32_t copyright;
  int32_t original;
  int32_t emphasis;
};

// The header's sampling frequency in Hz, its bit rate in kbit/s (0 for
// free format) and the length of its frame in bytes (0 when unknown).
int32_t Mp3Frequency(const Mp3FrameHeader& header);
int32_t Mp3BitRate(const Mp3FrameHeader& header);
int32_t Mp3FrameLength(const Mp3FrameHeader& header);

// The question asked about a Layer II frame that cannot be decoded: which
// of the four depends on the frame's version, sampling frequency and bit
// rate per channel.
const char* UndecodableFrameQuestion(const Mp3FrameHeader& header);

struct Mp3Decoder;

// A decoder reading through `input` and handing granules to `output`;
// none when memory runs out.
Mp3Decoder* OpenMp3Decoder(void* source, Mp3InputRoutine input, void* sink, Mp3OutputRoutine output);
// Looks for the next frame header, one byte at a time: 0 with the header,
// kMp3Version25 for an MPEG 2.5 header, or the input's end code.
int32_t SyncMp3Stream(Mp3Decoder* decoder, Mp3FrameHeader* header);
// Decodes every frame up to the end of the input (or an MPEG 2.5 frame):
// 0 with the sampling frequency and stereo flag of the last header, -1
// when no header is found, the output asked to stop, or the person asked
// about a Layer II frame that cannot be decoded answered no. Such frames
// are skipped otherwise, and a job is never asked.
int32_t DecodeMp3Stream(Mp3Decoder* decoder, int32_t* frequency, bool* stereo);
void CloseMp3Decoder(Mp3Decoder* decoder);

// A block in memory as the decoder's input.
struct Mp3MemoryInput {
  const uint8_t* data;
  size_t left;
};
int32_t ReadMemoryMp3Input(void* source, uint8_t* buffer, int32_t count);
// Appends the granule to the handle `sink` (a Handle): 2304 bytes for two
// channels, 1152 for one. Stops decoding when memory runs out.
int32_t AppendDecodedPcm(void* sink, const int16_t* pcm, int32_t channels);

// Audio streams: mono sound of one bit depth and one rate, kept in a
// temporary file of its own and read or written at a current position;
// the conversion between a stream's native samples and the 32-bit working
// form; copies of a stream and its conversion to another rate and depth.
//
// The read and write calls take no lock: a caller that may run beside
// playback holds the streams lock (LockStreams). Counts and positions are
// in frames.
#pragma once

#include <cstdint>

// One slot of the table. Slots move when the table grows: a stream is
// always reached by its number.
struct AudioStream {
  uint8_t inUse;
  int16_t bits;  // 8, 16, 24 or 32; bytes per frame = bits / 8
  int32_t rate;  // Hz
  int16_t file;  // its temporary file
  int32_t length;
  int32_t position;
};

// Stream numbers are 16-bit and 0 is none.
constexpr int32_t kMostAudioStreams = 32767;

// 8, 16, 24 and 32 bits.
bool IsAudioStreamWidth(int16_t bits);
// The slot of a stream in use, null for any other number; valid until the
// next stream is made.
AudioStream* GetAudioStream(int16_t stream);

// The first free slot, with an empty file named after name; 0 on failure.
// expectedFrames is a hint only: the stream starts empty.
int16_t NewAudioStream(const char* name, int32_t expectedFrames, int32_t rate, int16_t bits);
// Deletes the stream's file and frees the slot; 0 does nothing.
void FreeAudioStream(int16_t stream);
// 0, or -40 when the file refuses the position.
int16_t SeekAudioStream(int16_t stream, int32_t frame);
void SetAudioStreamLength(int16_t stream, int32_t frames);

// count native frames from the position; past the length the buffer holds
// silence. The position advances by count, and count is returned.
int32_t ReadFlux(void* buffer, int32_t count, int16_t stream);
// count native frames at the position, the stream extended as needed.
int32_t WriteFluxNatif(const void* buffer, int32_t count, int16_t stream);
// The same, answering the frames that reached the file (a conversion
// fails on a short write).
int32_t WriteStreamFrames(const void* buffer, int32_t count, int16_t stream);
// count working-form samples, packed to the stream's width.
int32_t WriteFlux32b(const int32_t* samples, int32_t count, int16_t stream);
// count frames of silence at the position; false when the fill failed.
bool AppendSilenceToStream(int16_t stream, int32_t count);
// A write addressed in bytes; offset and count should be whole frames.
void WriteAudioStreamAtByte(int16_t stream, const void* buffer, int64_t byteOffset, int64_t byteCount);

// A new stream "FlxDpl" with a byte copy of the frames, the same format,
// length and position; 0 on failure.
int16_t FlxDpl(int16_t stream);
// A new stream "CvtFluxSR" holding the whole stream at rate and bits,
// positioned at 0; 0 on failure or cancel, nothing left behind.
int16_t CvtFluxSR(int16_t stream, int32_t rate, int16_t bits);
// The stream converted in place; false with the stream unchanged.
bool ChangeAudioStreamFormat(int16_t stream, int32_t rate, int16_t bits);

// A native sample to the working form (left-aligned 32-bit) and back;
// another width unpacks to 0 and packs nothing.
int32_t UnpackSample(const uint8_t* sample, int16_t bits);
void PackSample(int32_t value, int16_t bits, uint8_t* out);
// Frames of a rate in a 5-ms step, as streams count them (239 at 48000).
int32_t StreamStepFrames(int32_t rate);
// count frames resampled by the ratio of the rates' 5-ms steps: a new block
// (DisposePtr) of *outCount packed target frames, null when memory is short
// or a rate has no step.
char* ResampleBlock(const uint8_t* samples, int32_t count, int32_t sourceRate, int16_t sourceBits,
                    int32_t targetRate, int16_t targetBits, int32_t* outCount);

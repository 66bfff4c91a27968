// The decoders of compressed sound: Ogg Vorbis over libvorbis, MPEG audio
// through its stream (mpeg_audio_stream.h), packed audio over the
// bit-stream decoder. Each reads
// its input through a read routine and hands 16-bit PCM to a write
// routine; the routines here serve a block in memory and the chunks of a
// native file's audio tracks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolbox/core/memory.h"

// Delivers up to `count` bytes into `buffer`; 0 at the end of the input.
using CodedReadRoutine = int32_t (*)(void* source, uint8_t* buffer, int32_t count);
// Takes `bytes` bytes of interleaved 16-bit samples; false stops decoding.
using PcmWriteRoutine = bool (*)(void* sink, const int16_t* pcm, int32_t bytes);

struct DecodedFormat {
  int32_t rate = 0;
  bool stereo = false;
  int channels = 0;  // of the samples being delivered
  int16_t bits = 0;
  bool ok = false;  // a stream header was read
};

// Decodes every logical stream of an Ogg Vorbis input, one after the other.
// Input without any Ogg page fails, except an empty one, which holds no
// streams. Samples are trunc(f × 32767) clamped to 16 bits, in batches of
// at most 8192 samples.
bool DecodeOggVorbis(void* source, CodedReadRoutine read, void* sink, PcmWriteRoutine write, DecodedFormat* format);
// The PCM of an Ogg Vorbis block in a new handle of |capacity| bytes
// (output beyond it dropped); a negative capacity cuts the handle to the
// bytes decoded. None on failure.
Handle DecodeOggToHandle(const uint8_t* data, size_t size, int32_t capacity, DecodedFormat* format);

// Sound-bank data: new handles of 16-bit native frames of the left channel,
// or none.
Handle DecodeMpegSampleData(const uint8_t* data, size_t size, uint32_t maxFrames);
Handle DecodeOggVorbisMemory(const uint8_t* data, size_t size, bool* stereo);

// The coded chunks of audio tracks in native files.
void InstallDigitalTrackDecoders();

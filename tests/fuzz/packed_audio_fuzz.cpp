// A packed-audio ("MLAP") stream of a sound bank or a digital track,
// decoded into a handle.
#include "audio/playback/packed_audio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INT32_MAX) return 0;
  BitStream* reader = NewBitStream(const_cast<uint8_t*>(data), static_cast<int32_t>(size), kMemoryBitStream, 0, 0);
  Handle output = NewHandle(0);
  BitStream* writer = output ? NewBitStream(output, 0, kHandleBitStream, 0, 1) : nullptr;
  if (reader && writer) DecodePackedAudio(reader, writer);
  DisposeBitStream(reader);
  DisposeBitStream(writer);
  if (output) DisposeHandle(output);
  return 0;
}

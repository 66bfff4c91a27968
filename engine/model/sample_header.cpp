/*
 * Moves the 22-byte header between a sample handle and a SampleHeader field by field, in the
 * machine's byte order, with both directions using the same offsets.
 */
#include "engine/model/sample_header.h"

#include <cstring>

bool ReadSampleHeader(Handle sample, SampleHeader* header) {
  // On false, the caller's header is left unwritten.
  if (!sample || !*sample || GetHandleSize(sample) < kSampleHeaderSize) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(*sample);
  std::memcpy(&header->kind, p + 0, 2);
  std::memcpy(&header->bits, p + 2, 2);
  std::memcpy(&header->rate, p + 4, 4);
  header->rootKey = static_cast<int8_t>(p[8]);
  header->highestKey = static_cast<int8_t>(p[9]);
  // Offset 10 is not a multiple of 4, so the struct pads here and a whole-struct copy would
  // misplace the loop fields.
  std::memcpy(&header->loopStart, p + 10, 4);
  std::memcpy(&header->loopEnd, p + 14, 4);
  std::memcpy(&header->frameCount, p + 18, 4);
  return true;
}

// The handle must already hold 22 bytes; the frames after them stay untouched.
void WriteSampleHeader(Handle sample, const SampleHeader& header) {
  auto* p = reinterpret_cast<uint8_t*>(*sample);
  std::memcpy(p + 0, &header.kind, 2);
  std::memcpy(p + 2, &header.bits, 2);
  std::memcpy(p + 4, &header.rate, 4);
  p[8] = static_cast<uint8_t>(header.rootKey);
  p[9] = static_cast<uint8_t>(header.highestKey);
  std::memcpy(p + 10, &header.loopStart, 4);
  std::memcpy(p + 14, &header.loopEnd, 4);
  std::memcpy(p + 18, &header.frameCount, 4);
}

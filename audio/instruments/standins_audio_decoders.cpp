/*
 * Both decoders refuse whatever they are given, and the Ogg Vorbis one also clears the stereo
 * flag.
 */
#include "audio/instruments/standins_audio_decoders.h"

Handle DecodeMpegSampleData(const uint8_t*, size_t, uint32_t) { return nullptr; }

Handle DecodeOggVorbisMemory(const uint8_t*, size_t, bool* stereo) {
  if (stereo) *stereo = false;
  return nullptr;
}

// MPEG audio: any bytes through the frame search and LAME's decoder, both
// channels handed on a granule at a time.
#include <cstring>

#include "audio/instruments/mpeg_audio_stream.h"
#include "engine/model/engine_messages.h"
#include "tests/fuzz/quiet_interface.h"

namespace {

struct Output {
  uint64_t granules = 0;
  int64_t sum = 0;  // reads every sample handed on
};

int32_t TakeGranule(void* sink, const int16_t* pcm, int32_t channels) {
  auto* out = static_cast<Output*>(sink);
  if (channels != 1 && channels != 2) __builtin_trap();
  for (int32_t i = 0; i < kMp3GranuleSamples * channels; ++i) out->sum += pcm[i];
  ++out->granules;
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gEngineMessagesSilenced = 1;
  fuzz::QuietInterface();
  Mp3MemoryInput input{data, size};
  Output out;
  if (Mp3Decoder* decoder = OpenMp3Decoder(&input, ReadMemoryMp3Input, &out, TakeGranule)) {
    int32_t frequency = 0;
    bool stereo = false;
    if (DecodeMp3Stream(decoder, &frequency, &stereo) == 0 && out.granules > 0 && frequency < 16000) __builtin_trap();
    CloseMp3Decoder(decoder);
  }
  return 0;
}

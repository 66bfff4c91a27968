// decode: an MPEG audio file through the engine's decoder into a 16-bit
// WAV at the stream's rate and channel count.
#include <cstdio>
#include <vector>

#include "audio/instruments/mpeg_audio_stream.h"
#include "tools/korvalin_engine/command_files.h"
#include "tools/korvalin_engine/commands.h"

namespace {

constexpr long kMaxMpegBytes = 1L << 30;

// The granules as the first one set the channels; a later granule of the
// other count is made to fit (mono doubled, or the left channel).
struct DecodedPcm {
  Handle samples;
  int32_t channels = 0;
};

int32_t AppendGranule(void* sink, const int16_t* pcm, int32_t channels) {
  auto* d = static_cast<DecodedPcm*>(sink);
  if (d->channels == 0) d->channels = channels;
  if (channels == d->channels) return AppendDecodedPcm(d->samples, pcm, channels);
  int16_t fitted[kMp3GranuleSamples * 2];
  for (int32_t i = 0; i < kMp3GranuleSamples; ++i) {
    if (d->channels == 2) {
      fitted[2 * i] = fitted[2 * i + 1] = pcm[i];
    } else {
      fitted[i] = pcm[2 * i];
    }
  }
  return AppendDecodedPcm(d->samples, fitted, d->channels);
}

}  // namespace

int DecodeCommand(int argc, char** argv) {
  if (argc != 2) return Usage("decode");
  SendMessagesToConsole();
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(argv[0], kMaxMpegBytes, &bytes)) return 1;
  DecodedPcm pcm{NewHandle(0)};
  if (!pcm.samples) {
    std::fprintf(stderr, "korvalin-engine: not enough memory\n");
    return 1;
  }
  Mp3MemoryInput input{bytes.data(), bytes.size()};
  Mp3Decoder* decoder = OpenMp3Decoder(&input, ReadMemoryMp3Input, &pcm, AppendGranule);
  int32_t frequency = 0;
  bool stereo = false;
  const int32_t result = decoder ? DecodeMp3Stream(decoder, &frequency, &stereo) : -1;
  CloseMp3Decoder(decoder);
  bool ok = result == 0 && pcm.channels > 0;
  if (!ok) {
    std::fprintf(stderr, "korvalin-engine: '%s' holds no MPEG audio this decoder plays\n", argv[0]);
  } else {
    const auto count = static_cast<size_t>(GetHandleSize(pcm.samples)) / sizeof(int16_t);
    ok = WritePcmWave(argv[1], static_cast<uint32_t>(frequency), static_cast<uint16_t>(pcm.channels),
                      reinterpret_cast<const int16_t*>(*pcm.samples), count);
  }
  DisposeHandle(pcm.samples);
  return ok ? 0 : 1;
}

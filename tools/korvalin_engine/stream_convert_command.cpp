// stream-convert: a mono WAV into an audio stream, converted to another
// rate and depth as a stream is (CvtFluxSR), and written back as a WAV.
#include <cstdio>
#include <vector>

#include "audio/playback/streams/audio_streams.h"
#include "tools/korvalin_engine/command_files.h"
#include "tools/korvalin_engine/commands.h"

namespace {

// The converted stream's frames; false with a message.
bool ConvertWave(const MonoWave& wave, int32_t rate, int16_t bits, std::vector<uint8_t>* frames) {
  const size_t frameBytes = wave.bits / 8;
  const size_t count = wave.data.size() / frameBytes;
  if (count > static_cast<size_t>(INT32_MAX) || wave.rate > static_cast<uint32_t>(INT32_MAX)) {
    std::fprintf(stderr, "korvalin-engine: the sound is too long for an audio stream\n");
    return false;
  }
  const auto frameCount = static_cast<int32_t>(count);
  const int16_t source =
      NewAudioStream("FlxRead", frameCount, static_cast<int32_t>(wave.rate), static_cast<int16_t>(wave.bits));
  if (source == 0) return false;
  const bool filled = WriteStreamFrames(wave.data.data(), frameCount, source) == frameCount;
  const int16_t converted = filled ? CvtFluxSR(source, rate, bits) : 0;
  FreeAudioStream(source);
  if (converted == 0) {
    std::fprintf(stderr, "korvalin-engine: the conversion to %ld Hz, %d bits failed\n", static_cast<long>(rate), bits);
    return false;
  }
  const int32_t length = GetAudioStream(converted)->length;
  frames->resize(static_cast<size_t>(length) * static_cast<size_t>(bits / 8));
  SeekAudioStream(converted, 0);
  ReadFlux(frames->data(), length, converted);
  FreeAudioStream(converted);
  return true;
}

}  // namespace

int StreamConvertCommand(int argc, char** argv) {
  long rate = 0;
  long bits = 0;
  if (argc != 4 || !ParseNumber(argv[2], 1, INT32_MAX, &rate) || !ParseNumber(argv[3], 8, 32, &bits) ||
      !IsAudioStreamWidth(static_cast<int16_t>(bits)))
    return Usage("stream-convert");
  SendMessagesToConsole();
  MonoWave wave;
  if (!ReadMonoWave(argv[0], &wave)) return 1;
  std::vector<uint8_t> frames;
  if (!ConvertWave(wave, static_cast<int32_t>(rate), static_cast<int16_t>(bits), &frames)) return 1;
  return WriteMonoWave(argv[1], static_cast<uint32_t>(rate), static_cast<uint16_t>(bits), frames) ? 0 : 1;
}

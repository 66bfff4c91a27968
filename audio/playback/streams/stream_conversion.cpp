// Copies of a stream, its conversion to another rate and depth, and the
// change of a stream's format in place.
#include <cstdint>
#include <mutex>
#include <utility>

#include "audio/playback/output/audio_locks.h"
#include "audio/playback/streams/audio_streams.h"
#include "audio/playback/streams/temp_stream_files.h"
#include "engine/model/engine_messages.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/progress.h"

namespace {

constexpr int16_t kConversionProgressStage = 9;
constexpr int32_t kWorkBufferBytes = 4096;

// Taken before the streams lock, never after it.
std::recursive_mutex& DuplicateMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

// The source's frames resampled chunk by chunk into target; false on a
// short write, a missing block or a cancel.
bool ConvertFrames(int16_t source, int16_t target) {
  const AudioStream from = *GetAudioStream(source);
  const AudioStream to = *GetAudioStream(target);
  uint8_t work[kWorkBufferBytes];
  const int32_t chunkFrames = kWorkBufferBytes / (from.bits / 8);
  SeekAudioStream(source, 0);
  for (int32_t done = 0; done < from.length;) {
    const int32_t n = from.length - done < chunkFrames ? from.length - done : chunkFrames;
    ReadFlux(work, n, source);
    // Each chunk by itself: its last frame is copied, not mixed with the
    // next chunk's first.
    int32_t made = 0;
    char* block = ResampleBlock(work, n, from.rate, from.bits, to.rate, to.bits, &made);
    if (!block) return false;
    const bool written = WriteStreamFrames(block, made, target) == made;
    DisposePtr(block);
    if (!written) return false;
    done += n;
    if (ProgressCancelled(done)) return false;
  }
  return true;
}

}  // namespace

int16_t FlxDpl(int16_t stream) {
  std::lock_guard<std::recursive_mutex> duplicate(DuplicateMutex());
  StreamsLockGuard lock;
  if (!GetAudioStream(stream)) return 0;
  const AudioStream source = *GetAudioStream(stream);
  const int16_t copy = NewAudioStream("FlxDpl", source.length, source.rate, source.bits);
  if (copy == 0) return 0;
  AudioStream* made = GetAudioStream(copy);
  TempDispose(made->file);
  made->file = DupliqueFichierTemporaire(source.file);
  if (made->file == 0) {
    FreeAudioStream(copy);
    return 0;
  }
  // The copy holds no handle until it is next used.
  CloseTempFileHandle(made->file);
  SetAudioStreamLength(copy, source.length);
  SeekAudioStream(copy, source.position);
  return copy;
}

int16_t CvtFluxSR(int16_t stream, int32_t rate, int16_t bits) {
  AudioStream source{};
  {
    StreamsLockGuard lock;
    if (!GetAudioStream(stream)) return 0;
    source = *GetAudioStream(stream);
  }
  // Outside the streams lock: the copy takes the duplicate lock first.
  if (rate == source.rate && bits == source.bits) return FlxDpl(stream);
  if (!IsAudioStreamWidth(bits) || StreamStepFrames(rate) <= 0 || StreamStepFrames(source.rate) <= 0) {
    ReportError("Can't convert an audio stream of %ld Hz to %ld Hz, %d bits", static_cast<long>(source.rate),
                static_cast<long>(rate), bits);
    return 0;
  }
  if (static_cast<double>(source.length) * StreamStepFrames(rate) / StreamStepFrames(source.rate) > INT32_MAX) {
    ReportError("Audio stream too long");
    return 0;
  }
  const float expected = static_cast<float>(source.length) * static_cast<float>(rate) /
                             static_cast<float>(source.rate) + 0.5f;
  const int32_t expectedFrames = expected < 2147483520.0f ? static_cast<int32_t>(expected) : INT32_MAX;
  StreamsLockGuard lock;
  if (!GetAudioStream(stream)) return 0;
  int16_t target = NewAudioStream("CvtFluxSR", expectedFrames, rate, bits);
  if (target == 0) return 0;
  BeginProgress(kConversionProgressStage, source.length, nullptr);
  if (ConvertFrames(stream, target)) {
    SeekAudioStream(target, 0);
  } else {
    // Cancelled or failed: nothing of the target is left behind.
    FreeAudioStream(target);
    target = 0;
  }
  EndProgress(nullptr);
  return target;
}

bool ChangeAudioStreamFormat(int16_t stream, int32_t rate, int16_t bits) {
  if (stream == 0) return true;
  int32_t oldPosition = 0;
  {
    StreamsLockGuard lock;
    AudioStream* s = GetAudioStream(stream);
    if (!s) return false;
    if ((s->rate == rate && s->bits == bits) || s->length <= 0) {
      if (!IsAudioStreamWidth(bits) || rate < 0) return false;
      s->rate = rate;
      s->bits = bits;
      return true;
    }
    oldPosition = s->position;
  }
  // The conversion leaves the stream at its end.
  const int16_t converted = CvtFluxSR(stream, rate, bits);
  if (converted == 0) return false;
  StreamsLockGuard lock;
  AudioStream* s = GetAudioStream(stream);
  AudioStream* c = GetAudioStream(converted);
  std::swap(s->file, c->file);
  s->length = c->length;
  FreeAudioStream(converted);
  const double position = static_cast<double>(oldPosition) * rate / s->rate;
  s->rate = rate;
  s->bits = bits;
  // The file is new: the seek must really happen.
  s->position = 0;
  SeekTempFile(s->file, 0);
  SeekAudioStream(stream, position < INT32_MAX ? static_cast<int32_t>(position) : INT32_MAX);
  return true;
}

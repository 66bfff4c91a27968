// The stream table and the reads and writes at a stream's position.
#include "audio/playback/streams/audio_streams.h"

#include <cstring>
#include <vector>

#include "audio/playback/output/audio_locks.h"
#include "audio/playback/streams/temp_stream_files.h"
#include "engine/model/engine_messages.h"
#include "toolbox/core/memory.h"

namespace {

// Also the answer to an unknown stream number or a negative frame, not just to a file's refusal.
constexpr int16_t kSeekError = -40;
// Fewer samples than this are packed and written one frame at a time.
constexpr int32_t kFrameByFrameBelow = 10;
// Bounds the packing buffer: at 24 bits a full piece takes 65536 * 3 = 196608 bytes, however long
// the write is.
constexpr int32_t kPackPieceFrames = 65536;

// Slot 0 is never handed out.
std::vector<AudioStream> gAudioStreams;

// 64-bit on purpose: a 32-bit frame count times up to 4 bytes can pass 2 GB, so every byte offset
// built from it is computed in 64 bits.
int64_t FrameBytes(const AudioStream* s) { return s->bits / 8; }

uint8_t SilenceByte(const AudioStream* s) { return s->bits == 8 ? 128 : 0; }

// Frame positions are 32-bit: a count that would carry the position past
// them is refused.
bool FitsAfterPosition(const AudioStream* s, int32_t count) {
  if (count < 0) return false;
  // Widened before the addition, since the 32-bit sum could overflow before it was compared.
  if (static_cast<int64_t>(s->position) + count > INT32_MAX) {
    ReportError("Audio stream too long");
    return false;
  }
  return true;
}

// The file is put at the stream's position before every transfer, so the
// two never drift apart after a short read or write.
void PlaceFile(const AudioStream* s) { SeekTempFile(s->file, s->position * FrameBytes(s)); }

// The stream grown to hold count frames from its position.
void ExtendFor(int16_t stream, int32_t count) {
  // Callers have already looked the stream up and passed FitsAfterPosition, so the pointer is not
  // null and the 32-bit sums below cannot overflow. The stream only grows here; overwriting its
  // middle keeps the length.
  const AudioStream* s = GetAudioStream(stream);
  if (s->position + count > s->length) SetAudioStreamLength(stream, s->position + count);
}

}  // namespace

bool IsAudioStreamWidth(int16_t bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

AudioStream* GetAudioStream(int16_t stream) {
  if (stream <= 0 || static_cast<size_t>(stream) >= gAudioStreams.size()) return nullptr;
  AudioStream* s = &gAudioStreams[static_cast<size_t>(stream)];
  return s->inUse ? s : nullptr;
}

int16_t NewAudioStream(const char* name, int32_t expectedFrames, int32_t rate, int16_t bits) {
  if (!IsAudioStreamWidth(bits) || rate < 0) {
    ReportError("Audio stream of %d bits at %ld Hz not supported", bits, static_cast<long>(rate));
    return 0;
  }
  // The table may move: no other thread may be walking it.
  StreamsLockGuard lock;
  // The lowest free slot is reused before the table grows, so the number of a freed stream can
  // come back for another one.
  size_t slot = 1;
  while (slot < gAudioStreams.size() && gAudioStreams[slot].inUse) ++slot;
  if (slot > static_cast<size_t>(kMostAudioStreams)) {
    ReportError("Too many audio streams");
    return 0;
  }
  // Growing can move every slot, which invalidates pointers obtained earlier from GetAudioStream.
  if (slot >= gAudioStreams.size()) gAudioStreams.resize(slot + 1, AudioStream{0, 0, 0, 0, 0, 0});
  const int64_t expectedBytes = expectedFrames > 0 ? static_cast<int64_t>(expectedFrames) * (bits / 8) : 0;
  // The file is made before the slot is marked in use, so a failure here leaves the slot free.
  const int16_t file = CreateTempFile(name, expectedBytes);
  if (file == 0) return 0;
  gAudioStreams[slot] = AudioStream{1, bits, rate, file, 0, 0};
  return static_cast<int16_t>(slot);
}

void FreeAudioStream(int16_t stream) {
  StreamsLockGuard lock;
  AudioStream* s = GetAudioStream(stream);
  if (!s) return;
  TempDispose(s->file);
  *s = AudioStream{0, 0, 0, 0, 0, 0};
}

int16_t SeekAudioStream(int16_t stream, int32_t frame) {
  AudioStream* s = GetAudioStream(stream);
  if (!s || frame < 0) return kSeekError;
  // No file access is needed: PlaceFile seeks again before each transfer.
  if (s->position == frame) return 0;
  const int16_t error = SeekTempFile(s->file, frame * FrameBytes(s));
  // The position changes only when the file accepted it, so a failed seek leaves the stream where
  // it was.
  if (error == 0) s->position = frame;
  return error;
}

void SetAudioStreamLength(int16_t stream, int32_t frames) {
  AudioStream* s = GetAudioStream(stream);
  if (!s || frames < 0) return;
  // Cutting below the position first pulls the position back to the new end.
  if (frames < s->position) SeekAudioStream(stream, frames);
  SetTempFileLength(s->file, frames * FrameBytes(s));
  s->length = frames;
}

int32_t ReadFlux(void* buffer, int32_t count, int16_t stream) {
  AudioStream* s = GetAudioStream(stream);
  if (!s || !buffer || !FitsAfterPosition(s, count)) return 0;
  int32_t frames = count;
  // With length 100, position 90 and count 20, the whole buffer is silenced, 10 frames are read
  // over its start, and the position ends at 110, beyond the length.
  if (s->position + count > s->length) {
    // Past the end the caller gets silence; for 8-bit frames that is 128,
    // not 0, which would be a full-scale step.
    std::memset(buffer, SilenceByte(s), static_cast<size_t>(count * FrameBytes(s)));
    frames = s->length > s->position ? s->length - s->position : 0;
  }
  if (frames > 0) {
    PlaceFile(s);
    // A short read is only reported; the position still advances by count, so the caller's timing
    // holds.
    if (ReadTempFile(buffer, FrameBytes(s), frames, s->file) < frames) ReportError("ReadFlux:read error");
  }
  s->position += count;
  return count;
}

int32_t WriteStreamFrames(const void* buffer, int32_t count, int16_t stream) {
  AudioStream* s = GetAudioStream(stream);
  if (!s || !buffer || !FitsAfterPosition(s, count)) return 0;
  // The length is raised before the write, and s stays valid because no stream is created in
  // between.
  ExtendFor(stream, count);
  int32_t written = 0;
  if (count > 0) {
    PlaceFile(s);
    written = static_cast<int32_t>(WriteTempFile(buffer, FrameBytes(s), count, s->file));
    if (written < count) ReportError("WriteFluxNatif:write error");
  }
  // Advances by count even after a short write, so the next block lands where it would have
  // without the error; only the returned value shows the loss.
  s->position += count;
  return written;
}

int32_t WriteFluxNatif(const void* buffer, int32_t count, int16_t stream) {
  const AudioStream* s = GetAudioStream(stream);
  // Checked here as well as in WriteStreamFrames because this call returns count whatever reached
  // the file, and a refused write has to return 0.
  if (!s || !buffer || !FitsAfterPosition(s, count)) return 0;
  WriteStreamFrames(buffer, count, stream);
  return count;
}

int32_t WriteFlux32b(const int32_t* samples, int32_t count, int16_t stream) {
  AudioStream* s = GetAudioStream(stream);
  if (!s || !samples || !FitsAfterPosition(s, count)) return 0;
  // The working form is itself a 32-bit sample, so nothing has to be packed.
  if (s->bits == 32) return WriteFluxNatif(samples, count, stream);
  const int64_t frameBytes = FrameBytes(s);
  ExtendFor(stream, count);
  PlaceFile(s);
  // Short writes avoid a heap block. The position follows each frame that was written, so after an
  // error it stands at the frame that failed.
  if (count < kFrameByFrameBelow) {
    for (int32_t i = 0; i < count; ++i) {
      uint8_t frame[4];
      PackSample(samples[i], s->bits, frame);
      if (WriteTempFile(frame, frameBytes, 1, s->file) != 1) {
        ReportError("WriteFlux32b:write error");
        break;
      }
      s->position += 1;
    }
    return count;
  }
  // Packed a piece at a time: the same bytes as one block, without a
  // block of the whole count.
  const int32_t pieceFrames = count < kPackPieceFrames ? count : kPackPieceFrames;
  Ptr packed = NewPtr(static_cast<Size>(pieceFrames * frameBytes));
  if (!packed) return count;
  auto* out = reinterpret_cast<uint8_t*>(packed);
  // PlaceFile ran once, so each piece relies on the file continuing where the previous write
  // ended. For example, 150000 frames go out as 65536, 65536 and 18928.
  for (int32_t done = 0; done < count;) {
    const int32_t n = count - done < pieceFrames ? count - done : pieceFrames;
    for (int32_t i = 0; i < n; ++i) PackSample(samples[done + i], s->bits, out + i * frameBytes);
    if (WriteTempFile(packed, frameBytes, n, s->file) < n) {
      ReportError("WriteFlux32b:write error");
      break;
    }
    done += n;
  }
  DisposePtr(packed);
  s->position += count;
  return count;
}

bool AppendSilenceToStream(int16_t stream, int32_t count) {
  AudioStream* s = GetAudioStream(stream);
  if (!s || !FitsAfterPosition(s, count)) return false;
  ExtendFor(stream, count);
  PlaceFile(s);
  // The fill takes bytes, not frames, and the position moves on by count even when it fails.
  const bool filled = FillTempFile(s->file, SilenceByte(s), count * FrameBytes(s));
  s->position += count;
  return filled;
}

void WriteAudioStreamAtByte(int16_t stream, const void* buffer, int64_t byteOffset, int64_t byteCount) {
  const AudioStream* s = GetAudioStream(stream);
  if (!s || byteOffset < 0 || byteCount < 0) return;
  const int64_t frameBytes = FrameBytes(s);
  // This only reports: the divisions below drop the remainder, so byte 7 of a 16-bit stream is
  // addressed as frame 3.
  if (byteOffset % frameBytes != 0 || byteCount % frameBytes != 0) ReportError("Ecriture impaire sur flux");
  const int64_t frame = byteOffset / frameBytes;
  const int64_t frames = byteCount / frameBytes;
  // Tested while still 64-bit, before the casts below narrow both values.
  if (frame > INT32_MAX || frames > INT32_MAX) {
    ReportError("Audio stream too long");
    return;
  }
  // Seeking is skipped for back-to-back writes; a refused seek drops the write rather than placing
  // it at the old position.
  if (frame != s->position && SeekAudioStream(stream, static_cast<int32_t>(frame)) != 0) return;
  WriteFluxNatif(buffer, static_cast<int32_t>(frames), stream);
}

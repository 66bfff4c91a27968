#include "audio/instruments/audio_decoders.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "audio/instruments/mpeg_audio_stream.h"
#include "audio/playback/bit_stream.h"
#include "audio/playback/packed_audio.h"
#include "audio/playback/streams/audio_streams.h"
#include "engine/files/audio_services.h"
#include "engine/files/byte_stream.h"
#include "engine/model/engine_messages.h"
#include "toolbox/core/engine_stream.h"
#include "toolbox/core/log.h"
#include "toolbox/core/progress.h"

namespace {

constexpr int32_t kOggReadSize = 8192;
constexpr int kOggBatchSamples = 8192;

// ---- Ogg Vorbis ----

struct OggInput {
  void* source;
  CodedReadRoutine read;
  uint64_t delivered = 0;
  uint8_t first[4] = {};
  bool ended = false;
};

size_t OggRead(void* buffer, size_t size, size_t count, void* datasource) {
  auto* in = static_cast<OggInput*>(datasource);
  const size_t wanted = std::min<size_t>(size * count, kOggReadSize);
  const int32_t got = in->read(in->source, static_cast<uint8_t*>(buffer), static_cast<int32_t>(wanted));
  if (got <= 0) {
    in->ended = true;
    return 0;
  }
  for (int32_t i = 0; i < got && in->delivered + i < sizeof in->first; ++i)
    in->first[in->delivered + i] = static_cast<uint8_t>(static_cast<uint8_t*>(buffer)[i]);
  in->delivered += static_cast<uint64_t>(got);
  return static_cast<size_t>(got);
}

void ReportOggOpenError(int error, const OggInput& in) {
  const bool isOgg = in.delivered >= 4 && std::memcmp(in.first, "OggS", 4) == 0;
  if (!isOgg) {
    ReportError("Input does not appear to be an Ogg bitstream.\n");
  } else if (error == OV_EBADHEADER && in.ended) {
    ReportError("End of file before finding all Vorbis Ogg headers!\n");
  } else if (error == OV_EBADHEADER) {
    ReportAlert("Corrupt secondary Ogg header.  Exiting.\n");
  } else if (error == OV_ENOTVORBIS) {
    ReportError("This Ogg bitstream does not contain Vorbis audio data.\n");
  } else {
    ReportError("Error reading first page of Ogg bitstream data.\n");
  }
}

int16_t OggSample(float f) {
  const double v = std::trunc(static_cast<double>(f) * 32767.0);
  return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
}

// ---- Sinks of memory and handles ----

struct MemorySource {
  const uint8_t* data;
  size_t left;
};

int32_t ReadMemory(void* source, uint8_t* buffer, int32_t count) {
  auto* m = static_cast<MemorySource*>(source);
  const size_t n = std::min<size_t>(m->left, static_cast<size_t>(count));
  if (n > 0) std::memcpy(buffer, m->data, n);
  m->data += n;
  m->left -= n;
  return static_cast<int32_t>(n);
}

struct HandleSink {
  Handle handle;
  size_t capacity;
  size_t written = 0;
};

bool WriteToHandle(void* sink, const int16_t* pcm, int32_t bytes) {
  auto* s = static_cast<HandleSink*>(sink);
  const size_t n = std::min<size_t>(static_cast<size_t>(bytes), s->capacity - s->written);
  if (n > 0) std::memcpy(*s->handle + s->written, pcm, n);
  s->written += n;
  return true;
}

// The first channel's frames, up to a limit; the rest is dropped.
struct ChannelSink {
  std::vector<int16_t> frames;
  uint64_t limit;
  const DecodedFormat* format;  // its channels, as the decoder reports them
  bool failed = false;
};

bool WriteChannel(void* sink, const int16_t* pcm, int32_t bytes) {
  auto* s = static_cast<ChannelSink*>(sink);
  const int32_t samples = bytes / 2;
  const int channels = std::max(1, s->format->channels);
  for (int32_t i = 0; i < samples && s->frames.size() < s->limit; i += channels) {
    if (!MemoryBudgetHolds((s->frames.size() + 1) * sizeof(int16_t))) {
      s->failed = true;
      return false;
    }
    s->frames.push_back(pcm[i]);
  }
  return true;
}

Handle FramesToHandle(const std::vector<int16_t>& frames) {
  if (frames.empty()) return nullptr;
  Handle h = NewHandle(static_cast<Size>(frames.size() * sizeof(int16_t)));
  if (h) std::memcpy(*h, frames.data(), frames.size() * sizeof(int16_t));
  return h;
}

// ---- Audio-track chunks of native files ----

struct ChunkSource {
  uint32_t left;
};

int32_t ReadChunkBytes(void* source, uint8_t* buffer, int32_t count) {
  auto* c = static_cast<ChunkSource*>(source);
  const uint32_t n = std::min<uint32_t>(c->left, static_cast<uint32_t>(count));
  if (n == 0 || !ReadBytes(buffer, static_cast<int32_t>(n))) return 0;
  c->left -= n;
  return static_cast<int32_t>(n);
}

// The decoded frames of one chunk go into the track's stream from its
// position; what lies past the announced count is not written, so that a
// chunk never grows the track beyond what it announced.
struct TrackChunkSink {
  int16_t stream;
  int32_t start;  // the stream's position before the chunk
  uint32_t left;  // frames the chunk may still write
  bool failed;
};

bool AppendChunkSamples(TrackChunkSink* sink, const int16_t* samples, uint32_t count) {
  count = std::min(count, sink->left);
  int32_t working[kOggBatchSamples];
  for (uint32_t done = 0; done < count;) {
    const uint32_t n = std::min<uint32_t>(count - done, kOggBatchSamples);
    for (uint32_t i = 0; i < n; ++i) working[i] = static_cast<int32_t>(static_cast<uint32_t>(samples[done + i]) << 16);
    if (WriteFlux32b(working, static_cast<int32_t>(n), sink->stream) != static_cast<int32_t>(n)) {
      sink->failed = true;
      return false;
    }
    done += n;
  }
  sink->left -= count;
  return true;
}

// The stream ends the chunk at exactly its announced frames: silence pads
// what it decoded short.
bool FinishChunk(const TrackChunkSink& sink, uint32_t frames) {
  const AudioStream* s = GetAudioStream(sink.stream);
  if (!s) return false;
  const int64_t end = static_cast<int64_t>(sink.start) + frames;
  const int64_t d = end - s->position;
  if (d > 0) return AppendSilenceToStream(sink.stream, static_cast<int32_t>(d));
  if (d < 0) return SeekAudioStream(sink.stream, static_cast<int32_t>(end)) == 0;
  return true;
}

TrackChunkSink NewChunkSink(int16_t stream, uint32_t frames) {
  const AudioStream* s = GetAudioStream(stream);
  return TrackChunkSink{stream, s ? s->position : 0, frames, s == nullptr};
}

bool WriteOggChunkFrames(void* sink, const int16_t* pcm, int32_t bytes) {
  auto* c = static_cast<TrackChunkSink*>(sink);
  const AudioStream* s = GetAudioStream(c->stream);
  if (!s || ProgressCancelled(s->position)) return false;
  return AppendChunkSamples(c, pcm, static_cast<uint32_t>(bytes / 2));
}

bool DecodeOggTrackChunk(int16_t stream, uint32_t length, uint32_t frames) {
  ChunkSource source{length};
  TrackChunkSink sink = NewChunkSink(stream, frames);
  if (sink.failed) return false;
  DecodedFormat format;
  const bool ok = DecodeOggVorbis(&source, ReadChunkBytes, &sink, WriteOggChunkFrames, &format);
  // The chunk's bytes are consumed whatever the decoder left of them.
  if (source.left > 0) SkipStreamBytes(source.left);
  return ok && !sink.failed && FinishChunk(sink, frames);
}

// The first frames an MPEG chunk decodes are the coder's delay; the
// following ones fade in, so the cut does not click.
constexpr int32_t kMp3FadeFrames = 104;
// How often the chunk's input asks whether the user cancelled.
constexpr int32_t kMp3CancelCalls = 66;

struct Mp3Chunk {
  ChunkSource input;
  TrackChunkSink* out;
  int64_t drop;
  int32_t fade;
  int32_t calls;
};

// The chunk's bytes as the MPEG decoder asks for them; the request that
// reaches the chunk's end gets what is left, zero-filled, and the
// end-of-data answer.
int32_t ReadChunkMp3Input(void* source, uint8_t* buffer, int32_t count) {
  auto* c = static_cast<Mp3Chunk*>(source);
  if (++c->calls % kMp3CancelCalls == 0) {
    const AudioStream* s = GetAudioStream(c->out->stream);
    if (!s || ProgressCancelled(s->position)) return 1;
  }
  if (count < 0) return kMp3MemoryEnd;
  if (static_cast<uint32_t>(count) < c->input.left) {
    if (count > 0 && !ReadBytes(buffer, count)) return kMp3MemoryEnd;
    c->input.left -= static_cast<uint32_t>(count);
    return 0;
  }
  std::memset(buffer, 0, static_cast<size_t>(count));
  if (c->input.left > 0 && !ReadBytes(buffer, static_cast<int32_t>(c->input.left))) return kMp3MemoryEnd;
  c->input.left = 0;
  return kMp3MemoryEnd;
}

// Audio tracks keep the left channel.
int32_t WriteMp3ChunkFrames(void* sink, const int16_t* pcm, int32_t channels) {
  auto* c = static_cast<Mp3Chunk*>(sink);
  int16_t kept[kMp3GranuleSamples];
  uint32_t count = 0;
  for (int32_t i = 0; i < kMp3GranuleSamples; ++i) {
    if (c->drop > 0) {
      --c->drop;
      continue;
    }
    int16_t s = pcm[i * channels];
    if (c->fade < kMp3FadeFrames) s = static_cast<int16_t>(s * c->fade / kMp3FadeFrames);
    ++c->fade;
    kept[count++] = s;
  }
  return count == 0 || AppendChunkSamples(c->out, kept, count) ? 0 : 1;
}

// One MPEG stream through its own decoder; 0 or -1.
int32_t DecodeMp3(void* source, Mp3InputRoutine input, void* sink, Mp3OutputRoutine output) {
  Mp3Decoder* decoder = OpenMp3Decoder(source, input, sink, output);
  if (!decoder) return -1;
  int32_t frequency = 0;
  bool stereo = false;
  const int32_t result = DecodeMp3Stream(decoder, &frequency, &stereo);
  CloseMp3Decoder(decoder);
  return result;
}

bool DecodeMp3TrackChunk(int16_t stream, uint32_t length, uint32_t frames, int32_t drop) {
  TrackChunkSink sink = NewChunkSink(stream, frames);
  if (sink.failed) return false;
  Mp3Chunk chunk{{length}, &sink, drop > 0 ? drop : 0, 0, 0};
  const bool ok = DecodeMp3(&chunk, ReadChunkMp3Input, &chunk, WriteMp3ChunkFrames) == 0;
  if (chunk.input.left > 0) SkipStreamBytes(chunk.input.left);
  return ok && !sink.failed && FinishChunk(sink, frames);
}

// Bank samples keep the left channel.
struct Mp3SampleSink {
  DecodedFormat format;
  ChannelSink channel;
};

int32_t WriteMp3SampleGranule(void* sink, const int16_t* pcm, int32_t channels) {
  auto* s = static_cast<Mp3SampleSink*>(sink);
  s->format.channels = channels;
  return WriteChannel(&s->channel, pcm, kMp3GranuleSamples * channels * static_cast<int32_t>(sizeof(int16_t))) ? 0 : 1;
}

// Packed chunks: the block is read from the engine stream as the decoder
// asks for its bytes, and written into the track's 16-bit stream through a
// staging buffer of whole runs of bytes.
int EngineGetByte(BitStream* s) {
  const uint8_t byte = ReadByte();
  if (StreamReadEnded()) return -1;
  ++s->position;
  return byte;
}

void EngineReadBlock(void* buffer, int32_t count, BitStream* s) {
  auto* out = static_cast<uint8_t*>(buffer);
  for (int32_t i = 0; i < count; ++i) {
    const int c = EngineGetByte(s);
    out[i] = c < 0 ? 0 : static_cast<uint8_t>(c);
  }
}

constexpr int32_t kStagingBytes = 1048576;
constexpr int64_t kCancelCheckBytes = 32768;

// The bytes staged for the stream: a run that continues at offset + count.
struct PackedStaging {
  int16_t stream;
  int64_t start;   // the stream's byte position before the chunk
  int64_t limit;   // bytes the chunk may write from start
  int64_t offset;  // of the staged bytes in the stream
  int32_t count;
  int64_t put;     // bytes put in the whole run
  bool failed;
  std::vector<uint8_t> data;
};

void FlushStaging(PackedStaging* p) {
  if (p->count > 0) WriteAudioStreamAtByte(p->stream, p->data.data(), p->offset, p->count);
  p->offset += p->count;
  p->count = 0;
}

bool PutPackedByte(int byte, BitStream* s) {
  auto* p = static_cast<PackedStaging*>(s->target);
  const int64_t at = s->position++;
  if (at - p->start >= p->limit) return true;  // past the announced frames: dropped
  if (at != p->offset + p->count || p->count >= kStagingBytes - 1) {
    FlushStaging(p);
    p->offset = at;
  }
  p->data[static_cast<size_t>(p->count++)] = static_cast<uint8_t>(byte);
  if (++p->put % kCancelCheckBytes == 0 && ProgressCancelled(p->put / 2)) {
    p->failed = true;
    return false;
  }
  return true;
}

// The decoder hands its blocks high byte first: each pair is swapped into
// the native order before its bytes are put.
bool WritePackedBlock(const void* buffer, int32_t count, BitStream* s) {
  const auto* in = static_cast<const uint8_t*>(buffer);
  for (int32_t i = 0; i < count; i += 2) {
    if (i + 1 < count) {
      if (!PutPackedByte(in[i + 1], s) || !PutPackedByte(in[i], s)) return false;
    } else if (!PutPackedByte(in[i], s)) {
      return false;
    }
  }
  return true;
}

void SeekEngine(BitStream*, int32_t) {}
int32_t NoSize(BitStream* s) { return s->position; }
void IgnoreBlock(void*, int32_t, BitStream*) {}
bool RefuseBlock(const void*, int32_t, BitStream*) { return false; }
int NoByte(BitStream*) { return -1; }
bool RefuseByte(int, BitStream*) { return false; }

void SeekStaging(BitStream* s, int32_t position) {
  FlushStaging(static_cast<PackedStaging*>(s->target));
  s->position = position;
  static_cast<PackedStaging*>(s->target)->offset = position;
}

void CloseStaging(BitStream* s) { FlushStaging(static_cast<PackedStaging*>(s->target)); }

const BitStreamRoutines kEngineReadBitStream = {
    .getByte = EngineGetByte,
    .putByte = RefuseByte,
    .readBlock = EngineReadBlock,
    .writeBlock = RefuseBlock,
    .seek = SeekEngine,
    .size = NoSize,
    .close = nullptr,
};
const BitStreamRoutines kTrackWriteBitStream = {
    .getByte = NoByte,
    .putByte = PutPackedByte,
    .readBlock = IgnoreBlock,
    .writeBlock = WritePackedBlock,
    .seek = SeekStaging,
    .size = NoSize,
    .close = CloseStaging,
};

bool DecodePackedTrackChunk(int16_t stream, uint32_t frames) {
  const AudioStream* s = GetAudioStream(stream);
  if (!s || s->bits != 16) return false;
  if (gEngineStream.compression) ReportError("GetPosWrite : LZW on");
  TrackChunkSink sink = NewChunkSink(stream, frames);
  const int64_t start = static_cast<int64_t>(sink.start) * 2;
  PackedStaging staging{stream, start, static_cast<int64_t>(frames) * 2, start, 0, 0, false, {}};
  staging.data.resize(static_cast<size_t>(kStagingBytes));
  BitStream* reader = NewBitStream(nullptr, 0, kEngineReadBitStream, 0, 0);
  BitStream* writer = NewBitStream(&staging, 0, kTrackWriteBitStream, static_cast<int32_t>(start), 1);
  bool ok = reader && writer && DecodePackedAudio(reader, writer);
  if (reader) DisposeBitStream(reader);
  if (writer) DisposeBitStream(writer);
  FlushStaging(&staging);
  // The stream's position is where the decoder last wrote; the chunk ends
  // at its announced frames.
  const AudioStream* after = GetAudioStream(stream);
  if (ok && after) {
    const int64_t written = std::min(staging.offset, start + staging.limit);
    if (after->position != written / 2) SeekAudioStream(stream, static_cast<int32_t>(written / 2));
  }
  return ok && !staging.failed && FinishChunk(sink, frames);
}

}  // namespace

bool DecodeOggVorbis(void* source, CodedReadRoutine read, void* sink, PcmWriteRoutine write, DecodedFormat* format) {
  OggInput in{source, read};
  OggVorbis_File vf;
  const ov_callbacks callbacks = {OggRead, nullptr, nullptr, nullptr};
  const int opened = ov_open_callbacks(&in, &vf, nullptr, 0, callbacks);
  if (opened != 0) {
    // An input without a byte holds no stream: there is nothing to decode.
    if (in.delivered == 0) return true;
    ReportOggOpenError(opened, in);
    return false;
  }
  if (vorbis_info* info = ov_info(&vf, -1)) {
    format->rate = static_cast<int32_t>(info->rate);
    format->stereo = info->channels > 1;
    format->channels = info->channels;
  }
  format->bits = 16;
  format->ok = true;
  std::vector<int16_t> batch;
  bool ok = true;
  for (;;) {
    const vorbis_info* before = ov_info(&vf, -1);
    const int wanted = kOggBatchSamples / std::max(1, before ? before->channels : 1);
    float** pcm = nullptr;
    int link = 0;
    const long n = ov_read_float(&vf, &pcm, wanted, &link);
    if (n == 0) break;
    if (n == OV_HOLE) continue;  // a gap in the data: decoding goes on after it
    if (n < 0) {
      ReportError("Error reading Ogg bitstream data.\n");
      ok = false;
      break;
    }
    // A chained stream may change the channels: the batch is the current link's.
    const vorbis_info* info = ov_info(&vf, -1);
    const int channels = info ? info->channels : 1;
    format->channels = channels;
    batch.resize(static_cast<size_t>(n) * static_cast<size_t>(channels));
    for (long i = 0; i < n; ++i)
      for (int c = 0; c < channels; ++c) batch[static_cast<size_t>(i) * channels + c] = OggSample(pcm[c][i]);
    if (!write(sink, batch.data(), static_cast<int32_t>(batch.size() * sizeof(int16_t)))) {
      ok = false;
      break;
    }
  }
  ov_clear(&vf);
  return ok;
}

Handle DecodeOggToHandle(const uint8_t* data, size_t size, int32_t capacity, DecodedFormat* format) {
  const size_t bytes = capacity < 0 ? static_cast<size_t>(-static_cast<int64_t>(capacity)) : static_cast<size_t>(capacity);
  Handle handle = NewHandleClear(static_cast<Size>(bytes));
  if (!handle) return nullptr;
  MemorySource source{data, size};
  HandleSink sink{handle, bytes};
  if (!DecodeOggVorbis(&source, ReadMemory, &sink, WriteToHandle, format)) {
    DisposeHandle(handle);
    return nullptr;
  }
  if (capacity < 0) SetHandleSize(handle, static_cast<Size>(sink.written));
  return handle;
}

Handle DecodeMpegSampleData(const uint8_t* data, size_t size, uint32_t maxFrames) {
  Mp3MemoryInput source{data, data ? size : 0};
  Mp3SampleSink sink{{}, {{}, maxFrames, nullptr}};
  sink.channel.format = &sink.format;
  if (DecodeMp3(&source, ReadMemoryMp3Input, &sink, WriteMp3SampleGranule) != 0 || sink.channel.failed) return nullptr;
  return FramesToHandle(sink.channel.frames);
}

Handle DecodeOggVorbisMemory(const uint8_t* data, size_t size, bool* stereo) {
  MemorySource source{data, size};
  DecodedFormat format;
  ChannelSink sink{{}, UINT32_MAX, &format};
  const bool decoded = DecodeOggVorbis(&source, ReadMemory, &sink, WriteChannel, &format);
  if (stereo) *stereo = format.stereo;
  if (!decoded || sink.failed) return nullptr;
  return FramesToHandle(sink.frames);
}

void InstallDigitalTrackDecoders() {
  gFileAudioServices.DecodeMp3TrackChunk = DecodeMp3TrackChunk;
  gFileAudioServices.DecodeOggTrackChunk = DecodeOggTrackChunk;
  gFileAudioServices.DecodePackedTrackChunk = DecodePackedTrackChunk;
}

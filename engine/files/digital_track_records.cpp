/*
 * Stores a staff's recording as a header followed by chunks, and rebuilds it as a list of segments
 * in which a null data handle means silence. On writing, FrameCursor flattens the segments into
 * fixed-size blocks and WriteBlock splits each block into sound and silence chunks. On reading,
 * ReadChunks appends segments until the header's frame count is reached, handing coded chunks to
 * the decoders in gFileAudioServices. TrackChunkFrames gathers decoded samples and appends them to
 * the same segment list. Stream compression is switched off around the chunks and put back
 * afterwards in both directions.
 */
#include "engine/files/digital_track_records.h"

#include <cstring>
#include <vector>

#include "engine/files/audio_services.h"
#include "engine/files/byte_stream.h"
#include "engine/files/font_specs.h"
#include "engine/model/staff_header.h"
#include "toolbox/core/engine_stream.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/log.h"

namespace {

constexpr uint16_t kFormatVersion = 2404;       // rate, bits and little-endian frames
constexpr uint16_t kCompressionVersion = 2048;
constexpr uint16_t kChunkParameterVersion = 38450;
constexpr int32_t kOldRate = 44100;
constexpr int16_t kOldBits = 16;
constexpr uint8_t kRaw = 0;
constexpr uint8_t kMp3 = 1;
constexpr uint8_t kOggVorbis = 2;
constexpr int32_t kMp3Delay = 576;
constexpr uint8_t kSilenceChunk = 0;
constexpr uint8_t kDataChunk = 1;
constexpr uint32_t kBlockFrames = 262144;  // the frames scanned at a time
constexpr uint32_t kShortestSilence = 256;  // shorter runs of silence are stored as data

int BytesPerFrame(int bits) { return bits / 8; }
// Eight-bit frames are unsigned, so their rest level is the midpoint 128; wider frames are signed
// and rest at 0.
uint8_t SilentByte(int bits) { return bits == 8 ? 128 : 0; }

// Returns false so that a caller can report and fail in one statement. The flag separates a
// failure already shown to the user from a plain end of data.
bool Alert(const char* text, bool* reported) {
  ReportAlert("%s", text);
  *reported = true;
  return false;
}

// On success the track's segment list holds the data handle; on failure the handle still belongs
// to the caller, who must dispose of it.
bool AddSegment(DigitalTrack* t, uint32_t frames, Handle data) {
  TrackSegment s{frames, data};
  if (!t->segments) t->segments = NewHandle(0);
  if (!t->segments || PtrAndHand(&s, t->segments, sizeof s) != noErr) {
    ReportMemError();
    return false;
  }
  ++t->segmentCount;
  return true;
}

// A coded chunk: its frames decoded by the installed decoder.
bool ReadCodedChunk(DigitalTrack* t, uint8_t compression, int32_t chunkParameter, uint32_t n, bool* reported) {
  const FileAudioServices& d = gFileAudioServices;
  bool decoded = false;
  const bool installed = compression == kMp3 ? d.DecodeMp3Chunk != nullptr
                         : compression == kOggVorbis ? d.DecodeOggChunk != nullptr
                                                     : d.DecodePackedChunk != nullptr;
  if (!installed) return Alert("Read data digital track : coded audio cannot be read", reported);
  if (compression == kMp3 || compression == kOggVorbis) {
    const uint32_t length = static_cast<uint32_t>(ReadLong());
    // MP3 and Ogg chunks state their coded length first, and it is checked against the stream
    // before a decoder is given it.
    if (StreamReadEnded() || !StreamCanSupply(length)) return false;
    decoded = compression == kMp3 ? d.DecodeMp3Chunk(t, length, n, chunkParameter) : d.DecodeOggChunk(t, length, n);
  } else {
    SkipInStream(4);
    if (t->bits != 16) return Alert("Read data digital track : packed audio needs a 16-bit track", reported);
    decoded = d.DecodePackedChunk(t, n);
  }
  // The end of data is tested before the decoder's result, so a file that is cut short fails
  // without the message about damaged audio.
  if (StreamReadEnded()) return false;
  if (!decoded) return Alert("Read data digital track : damaged coded audio", reported);
  return true;
}

bool ReadChunks(DigitalTrack* t, uint8_t compression, int32_t chunkParameter, bool* reported) {
  const bool oldFrames = gReadFileVersion < kFormatVersion;
  const int bytes = BytesPerFrame(t->bits);
  uint64_t done = 0;
  // The chunks have no end marker; the header's frame count alone decides when to stop. The total
  // is 64 bits wide because one chunk can claim nearly 2^32 frames.
  while (done < t->frameCount) {
    uint8_t tag = ReadByte();
    uint32_t n = static_cast<uint32_t>(ReadLong());
    if (StreamReadEnded()) return false;
    if (tag == kSilenceChunk) {
      if (n > 0 && !AddSegment(t, n, nullptr)) return false;
    } else if (tag == kDataChunk && compression != kRaw) {
      if (!ReadCodedChunk(t, compression, chunkParameter, n, reported)) return false;
    } else if (tag == kDataChunk && n == 0) {
      // An empty chunk adds nothing.
    } else if (tag == kDataChunk) {
      // The product is formed in 64 bits, and StreamCanSupply then limits it to 2^30, so the
      // narrower casts below keep its value.
      const uint64_t size = static_cast<uint64_t>(n) * static_cast<uint64_t>(bytes);
      if (!StreamCanSupply(size)) return false;
      Handle data = NewHandle(static_cast<Size>(size));
      if (!data) {
        ReportMemError();
        return false;
      }
      uint8_t* frames = reinterpret_cast<uint8_t*>(*data);
      if (!ReadBytes(frames, static_cast<int32_t>(size))) {
        DisposeHandle(data);
        return false;
      }
      // Old files stored 16-bit frames high byte first.
      if (oldFrames && bytes == 2)
        for (uint64_t i = 0; i + 1 < size; i += 2) std::swap(frames[i], frames[i + 1]);
      if (!AddSegment(t, n, data)) {
        DisposeHandle(data);
        return false;
      }
    } else {
      return Alert("Read data digital track : bad chunk", reported);
    }
    done += n;
  }
  if (done > t->frameCount) {
    ReportAlert("Read data digital track : too much data");
    // The frame count is raised to what was actually read, so it agrees with the segments. A
    // header of 1000 frames followed by two chunks of 600 ends with 1200.
    t->frameCount = static_cast<uint32_t>(done > UINT32_MAX ? UINT32_MAX : done);
  }
  return true;
}

// The frames of the track in order, a block at a time, silence written out.
struct FrameCursor {
  const DigitalTrack& t;
  int bytes;
  int32_t segment = 0;
  uint32_t offset = 0;  // frames of the segment already taken

  uint32_t Fill(uint8_t* out, uint32_t wanted) {
    uint32_t filled = 0;
    const TrackSegment* segments = t.segments ? reinterpret_cast<const TrackSegment*>(*t.segments) : nullptr;
    while (filled < wanted && segment < t.segmentCount) {
      const TrackSegment& s = segments[segment];
      // Takes the smaller of what the segment has left and what the block still lacks. With
      // segments of 300 and 500 frames and 400 wanted, the first call takes 300 and 100, and the
      // next starts at offset 100 of the second segment.
      uint32_t take = s.frames - offset < wanted - filled ? s.frames - offset : wanted - filled;
      uint8_t* to = out + static_cast<size_t>(filled) * bytes;
      if (take > 0 && s.data) {
        std::memcpy(to, *s.data + static_cast<size_t>(offset) * bytes, static_cast<size_t>(take) * bytes);
      } else if (take > 0) {
        std::memset(to, SilentByte(t.bits), static_cast<size_t>(take) * bytes);
      }
      filled += take;
      offset += take;
      // A segment with no frames also satisfies this test, so the loop moves past it instead of
      // stalling.
      if (offset == s.frames) {
        ++segment;
        offset = 0;
      }
    }
    return filled;
  }
};

void WriteDataChunk(const uint8_t* frames, uint32_t first, uint32_t end, int bytes) {
  // An empty range writes no chunk, as when a block begins with a long silence.
  if (end <= first) return;
  WriteByte(kDataChunk);
  WriteLong(static_cast<int32_t>(end - first));
  WriteBytes(frames + static_cast<size_t>(first) * bytes, static_cast<int32_t>(static_cast<size_t>(end - first) * bytes));
}

void WriteSilenceChunk(uint32_t frames) {
  WriteByte(kSilenceChunk);
  WriteLong(static_cast<int32_t>(frames));
}

// One block: runs of 256 silent frames or more become silence chunks, the
// frames between them data chunks; nothing spans two blocks.
void WriteBlock(const uint8_t* frames, uint32_t count, int bytes, uint8_t silentByte) {
  uint32_t start = 0;
  uint32_t zeros = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* f = frames + static_cast<size_t>(i) * bytes;
    bool silent = true;
    // A frame is silent only if all its bytes equal the silent byte; a single differing byte makes
    // it sound.
    for (int k = 0; k < bytes && silent; ++k) silent = f[k] == silentByte;
    if (silent) {
      ++zeros;
      continue;
    }
    // The silent run is known to be over only when a sounding frame arrives. For 100 sounding, 300
    // silent and 50 sounding frames, at i = 400 this writes data 0 to 99 and a silence of 300, and
    // start moves to 400.
    if (zeros >= kShortestSilence) {
      WriteDataChunk(frames, start, i - zeros, bytes);
      WriteSilenceChunk(zeros);
      start = i;
    }
    // After a shorter run start has not moved, so those silent frames go out inside the
    // surrounding data chunk.
    zeros = 0;
  }
  // A run that reaches the end of the block meets no sounding frame, so it is settled here;
  // otherwise everything from start on is data.
  if (zeros >= kShortestSilence) {
    WriteDataChunk(frames, start, count - zeros, bytes);
    WriteSilenceChunk(zeros);
  } else {
    WriteDataChunk(frames, start, count, bytes);
  }
}

}  // namespace

TrackChunkFrames::TrackChunkFrames(DigitalTrack* track, uint32_t frames)
    : track_(track), wanted_(frames), bytes_(BytesPerFrame(track->bits)) {}

TrackChunkFrames::~TrackChunkFrames() {
  // Frames collected but not handed over by Finish are released here, which covers a decoder that
  // gives up halfway.
  if (data_) DisposeHandle(data_);
}

bool TrackChunkFrames::Add(const int16_t* samples, uint32_t count) {
  // held_ never exceeds wanted_, so the subtraction cannot wrap. Once the chunk is full, further
  // samples are accepted and ignored.
  if (count > wanted_ - held_) count = wanted_ - held_;
  if (count == 0) return true;
  // The handle grows with what was decoded, never ahead of it.
  const uint64_t size = static_cast<uint64_t>(held_ + count) * static_cast<uint64_t>(bytes_);
  // A refusal here leaves the frames collected so far, and held_, as they were.
  if (!MemoryBudgetHolds(size)) return false;
  if (!data_) data_ = NewHandle(0);
  if (!data_) return false;
  SetHandleSize(data_, static_cast<Size>(size));
  if (MemError() != noErr) return false;
  uint8_t* out = reinterpret_cast<uint8_t*>(*data_) + static_cast<size_t>(held_) * bytes_;
  for (uint32_t i = 0; i < count; ++i) {
    // The sample's working value (s × 2^16), its top bytes stored.
    const uint32_t working = static_cast<uint32_t>(static_cast<int32_t>(samples[i])) << 16;
    // Flipping the top bit turns a signed sample into an unsigned one: sample 0 becomes 128, the
    // value SilentByte uses for 8 bits.
    if (bytes_ == 1) {
      *out++ = static_cast<uint8_t>((working >> 24) ^ 0x80);
    } else {
      // The shift starts at the lowest byte that is kept. For 0x1234 in three bytes the shifts 8,
      // 16 and 24 give 0x00, 0x34, 0x12; in two bytes the shifts 16 and 24 give 0x34, 0x12.
      for (int k = 0; k < bytes_; ++k) *out++ = static_cast<uint8_t>(working >> (32 - 8 * bytes_ + 8 * k));
    }
  }
  held_ += count;
  return true;
}

bool TrackChunkFrames::Finish() {
  if (held_ > 0) {
    if (!AddSegment(track_, held_, data_)) return false;
    // The segment now owns the handle. Clearing the member keeps the destructor from disposing of
    // data the track still uses.
    data_ = nullptr;
  }
  // The chunk must cover the frames it announced, because ReadChunks counts those and not the
  // decoded ones. With 1152 wanted and 1000 held, a silent segment of 152 is added.
  if (wanted_ > held_ && !AddSegment(track_, wanted_ - held_, nullptr)) return false;
  held_ = wanted_;
  return true;
}

bool WriteStaffDigitalTrack(Portee staff) {
  const uint16_t v = gWriteFileVersion;
  PorteeHeader* h = GetPorteeHeader(staff);
  if (!h) return false;
  // A staff without a recording still gets a full header with zero frames, in the format old files
  // imply, so the reader finds the same fields either way.
  DigitalTrack empty{};
  empty.rate = kOldRate;
  empty.bits = kOldBits;
  const DigitalTrack& t = h->digitalTrack ? *reinterpret_cast<const DigitalTrack*>(*h->digitalTrack) : empty;
  WriteLong(t.rate);
  WriteShort(t.bits);
  WriteShort((*staff)->volume);
  WriteShort((*staff)->pan);
  WriteLong(static_cast<int32_t>(t.frameCount));
  WriteBytes(t.presentation, sizeof t.presentation);
  WriteFontSpec(&t.font);
  WriteShort(t.markerCount);
  for (int i = 0; i < t.markerCount; ++i) WriteLong(reinterpret_cast<const int32_t*>(*t.markers)[i]);
  // The previous setting is kept and restored after the last chunk, also when a write failed,
  // since what follows in the file depends on it.
  uint8_t coded = SetStreamCompression(0);
  WriteByte(kRaw);
  if (v >= kChunkParameterVersion) WriteLong(0);
  const int bytes = BytesPerFrame(t.bits);
  bool ok = !gEngineStream.writeError;
  if (bytes > 0 && t.segmentCount > 0) {
    // One buffer serves all blocks; for 16-bit frames it takes 262144 × 2 = 524288 bytes.
    std::vector<uint8_t> block(static_cast<size_t>(kBlockFrames) * bytes);
    FrameCursor cursor{t, bytes};
    for (uint32_t filled; ok && (filled = cursor.Fill(block.data(), kBlockFrames)) > 0;) {
      WriteBlock(block.data(), filled, bytes, SilentByte(t.bits));
      ok = !gEngineStream.writeError;
    }
  }
  SetStreamCompression(coded);
  if (!ok) ReportAlert("Write error in digital track");
  return ok;
}

bool ReadStaffDigitalTrack(Portee staff, bool* reported) {
  const uint16_t v = gReadFileVersion;
  *reported = false;
  PorteeHeader* h = GetPorteeHeader(staff);
  if (!h) return false;
  DigitalTrack t{};
  // Files older than kFormatVersion store neither rate nor sample size, so nothing is read and the
  // fixed old format is assumed.
  t.rate = v >= kFormatVersion ? ReadLong() : kOldRate;
  t.bits = v >= kFormatVersion ? ReadShort() : kOldBits;
  int16_t volume = ReadShort();
  int16_t pan = ReadShort();
  t.frameCount = static_cast<uint32_t>(ReadLong());
  ReadBytes(t.presentation, sizeof t.presentation);
  ReadFontSpec(&t.font);
  int markers = static_cast<uint16_t>(ReadShort());
  // Nothing has been allocated in t yet, so this return has nothing to release.
  if (StreamReadEnded() || !StreamCanSupply(static_cast<uint64_t>(markers) * 4)) return false;
  if (markers > 0) {
    t.markers = NewHandleClear(static_cast<Size>(markers) * 4);
    if (!t.markers) {
      ReportMemError();
      return false;
    }
    t.markerCount = static_cast<int16_t>(markers);
    for (int i = 0; i < markers; ++i) reinterpret_cast<int32_t*>(*t.markers)[i] = ReadLong();
  }
  (*staff)->volume = volume;
  (*staff)->pan = pan;
  uint8_t coded = SetStreamCompression(0);
  uint8_t compression = v >= kCompressionVersion ? ReadByte() : kRaw;
  // Where no chunk parameter is stored, MP3 chunks are decoded with kMp3Delay and other kinds with
  // 0.
  int32_t chunkParameter = v >= kChunkParameterVersion ? ReadLong() : compression == kMp3 ? kMp3Delay : 0;
  bool ok = false;
  // The sample size is tested before any chunk is read because raw chunk sizes are computed from
  // it.
  if (StreamReadEnded()) {
    ok = false;
  } else if (BytesPerFrame(t.bits) < 1 || BytesPerFrame(t.bits) > 4) {
    ok = Alert("Read data digital track : bad sample size", reported);
  } else {
    ok = ReadChunks(&t, compression, chunkParameter, reported);
  }
  SetStreamCompression(coded);
  // The new track is built in a local, so a failure releases only that one and the staff's earlier
  // recording stays in place. Volume and pan have already been replaced by then.
  if (!ok) {
    FreeDigitalTrack(&t);
    return false;
  }
  if (h->digitalTrack) {
    // The old recording's contents are released but its block is reused for the new one.
    FreeDigitalTrack(reinterpret_cast<DigitalTrack*>(*h->digitalTrack));
  } else {
    h->digitalTrack = NewHandle(sizeof(DigitalTrack));
    if (!h->digitalTrack) {
      FreeDigitalTrack(&t);
      ReportMemError();
      return true;  // the recording is lost, the stream stays in step
    }
  }
  // The copy passes the marker, segment and other handles of t to the staff, so t must not be
  // freed after this.
  std::memcpy(*h->digitalTrack, &t, sizeof t);
  return true;
}

// The block of an audio-track staff in native files: format, level,
// presentation, font and markers, then the frames of the staff's stream in
// chunks of silence and sound, stored outside the file's LZW coding.
#include <algorithm>
#include <cstring>
#include <vector>

#include "audio/playback/output/audio_locks.h"
#include "audio/playback/player/play_state.h"
#include "audio/playback/streams/audio_streams.h"
#include "audio/playback/streams/digital_tracks.h"
#include "engine/files/audio_services.h"
#include "engine/files/byte_stream.h"
#include "engine/files/font_specs.h"
#include "engine/model/engine_messages.h"
#include "engine/model/staff_header.h"
#include "toolbox/core/engine_stream.h"
#include "toolbox/core/log.h"
#include "toolbox/core/progress.h"

namespace {

constexpr uint16_t kFormatVersion = 2404;  // rate, bits and little-endian frames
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
constexpr int32_t kTransferBytes = 1048576;
// Sized for the widest frame: 262144 frames of 4 bytes exactly fill the transfer buffer, and
// narrower frames use less of it.
constexpr int32_t kBlockFrames = kTransferBytes / 4;  // the frames scanned at a time
constexpr uint32_t kShortestSilence = 256;          // shorter runs of silence are stored as data
constexpr int kNoMemoryMessage = 405;

// Returns false so that a caller can show the message and fail in one statement; reported tells
// the outer caller that the user has already seen an alert.
bool Alert(const char* text, bool* reported) {
  ReportAlert("%s", text);
  *reported = true;
  return false;
}

// ---- Writing ----

struct TrackWriter {
  int16_t bits;    // of the stream the frames come from
  bool bigEndian;  // files before the format version hold 16-bit frames high byte first
  // Stays set once set: later WriteFrames calls return at once and the loop in WriteChunks ends.
  bool failed;
};

// Frames are stored in their native form, least significant byte first:
// for 16 bits and more the top bytes of the working value, for 8 bits the
// unsigned byte that reading puts back into the stream as it is.
void WriteFrames(TrackWriter* w, const int32_t* values, int32_t first, int32_t end) {
  // An empty run writes no chunk at all, which lets WriteBlock call this without checking whether
  // any sound precedes a silence.
  if (end <= first || w->failed) return;
  WriteByte(kDataChunk);
  // The count is in frames, as ReadChunks expects; the byte size follows from the track's width.
  WriteLong(end - first);
  const int bytes = w->bits / 8;
  uint8_t frame[4];
  for (int32_t i = first; i < end && !w->failed; ++i) {
    PackSample(values[i], w->bits, frame);
    for (int k = 0; k < bytes && !w->failed; ++k)
      if (!WriteByte(frame[w->bigEndian ? bytes - 1 - k : k])) w->failed = true;
  }
}

void WriteSilence(int32_t frames) {
  WriteByte(kSilenceChunk);
  WriteLong(frames);
}

// One block: runs of 256 zero frames or more become silence chunks, the
// frames between them data chunks; nothing spans two blocks.
void WriteBlock(TrackWriter* w, const int32_t* values, int32_t count) {
  // start is the first frame not yet written and zeros the length of the zero run ending just
  // before i. With 1000 frames of sound, 300 zeros and 100 of sound, frame 1300 triggers data 0 to
  // 1000 and silence 300, start becomes 1300, and the end of the block writes the last 100.
  int32_t start = 0;
  uint32_t zeros = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (values[i] == 0) {
      ++zeros;
      continue;
    }
    if (zeros >= kShortestSilence) {
      WriteFrames(w, values, start, i - static_cast<int32_t>(zeros));
      WriteSilence(static_cast<int32_t>(zeros));
      start = i;
    }
    // A run that was too short is forgotten without moving start, so its zeros go out inside the
    // next data chunk.
    zeros = 0;
  }
  // The block may end in silence, which no later nonzero frame would flush. For a block of zeros
  // only, the data part is empty and just the silence chunk is written.
  if (zeros >= kShortestSilence) {
    WriteFrames(w, values, start, count - static_cast<int32_t>(zeros));
    WriteSilence(static_cast<int32_t>(zeros));
  } else {
    WriteFrames(w, values, start, count);
  }
  // The chunk headers are written without checking their results, so their errors are picked up
  // here.
  if (gEngineStream.writeError) w->failed = true;
}

// Reads the stream from its start in blocks under the streams lock, leaving its position at the
// end of what was read. Nothing to write counts as success; a cancel returns false without setting
// failed, which is how WriteTrack tells it from a write error.
bool WriteChunks(int16_t stream, TrackWriter* w, int32_t frames) {
  const AudioStream* s = GetAudioStream(stream);
  if (!s || frames <= 0) return true;
  const int16_t bits = s->bits;
  const int native = bits / 8;
  std::vector<uint8_t> buffer;
  std::vector<int32_t> values;
  buffer.resize(static_cast<size_t>(kTransferBytes));
  values.resize(static_cast<size_t>(kBlockFrames));
  StreamsLockGuard lock;
  SeekAudioStream(stream, 0);
  for (int32_t done = 0; done < frames && !w->failed;) {
    const int32_t n = std::min(frames - done, kBlockFrames);
    ReadFlux(buffer.data(), n, stream);
    // Unpacked so that WriteBlock can look for silence with one test, a zero value, at every
    // width.
    for (int32_t i = 0; i < n; ++i) values[i] = UnpackSample(buffer.data() + static_cast<size_t>(i) * native, bits);
    WriteBlock(w, values.data(), n);
    done += n;
    if (ProgressCancelled(done)) return false;
  }
  return !w->failed;
}

bool WriteTrack(Portee staff) {
  const uint16_t v = gWriteFileVersion;
  PorteeHeader* h = GetPorteeHeader(staff);
  if (!h) return false;
  // Playback of this score is stopped first, because WriteChunks moves the position of the stream
  // that playing also reads.
  if ((*staff)->score && (*staff)->score == GetPlayingScore()) StopPlayback(true);
  AudioTrackFields& track = (*staff)->track;
  const bool old = v < kFormatVersion;
  // A staff without a usable stream still writes its whole header, with a frame count of 0 and no
  // chunks.
  int16_t stream = GetAudioStream(track.stream) ? track.stream : 0;
  // Old files hold 44100-Hz 16-bit frames only: the track is converted for
  // them, and the count written is the converted one.
  int16_t converted = 0;
  if (old && stream != 0) {
    // The converted copy is temporary and freed below once its chunks are out. A failed conversion
    // returns before anything has been written.
    converted = CvtFluxSR(stream, kOldRate, kOldBits);
    if (converted == 0) return false;
    stream = converted;
  }
  const AudioStream* s = GetAudioStream(stream);
  const int32_t frames = s ? s->length : 0;
  if (!old) {
    // From here the order and the version tests must match ReadTrack field by field, since the
    // fields carry no tags.
    WriteLong(track.rate);
    WriteShort(track.bits);
  }
  WriteShort((*staff)->volume);
  WriteShort((*staff)->pan);
  // The chunks have no end marker: the reader stops when their counts add up to this number.
  WriteLong(frames);
  WriteBytes(h->trackPresentation, sizeof h->trackPresentation);
  WriteFontSpec(&h->trackFont);
  const int markers = h->trackMarkers ? h->trackMarkerCount : 0;
  WriteShort(markers);
  for (int i = 0; i < markers; ++i) WriteLong(reinterpret_cast<const int32_t*>(*h->trackMarkers)[i]);
  // Switched off before the compression byte, at the same point as in ReadTrack. The previous
  // setting is kept and put back after the chunks, on failure and cancel too.
  const uint8_t coded = SetStreamCompression(0);
  WriteByte(kRaw);
  if (v >= kChunkParameterVersion) WriteLong(0);
  BeginProgress(0, frames, nullptr);
  SetProgressText("Saving the audio track", nullptr);
  // Starts out failed when a header field could not be written, so no frames follow a broken
  // header.
  TrackWriter w{s ? s->bits : kOldBits, old, gEngineStream.writeError != 0};
  const bool ok = WriteChunks(stream, &w, frames) && !gEngineStream.writeError;
  if (converted != 0) FreeAudioStream(converted);
  SetStreamCompression(coded);
  EndProgress(nullptr);
  // A cancel makes the result false without raising this alert.
  if (w.failed || gEngineStream.writeError) ReportAlert("Write error in digital track");
  return ok;
}

// ---- Reading ----

struct TrackReader {
  int16_t stream;
  int bits;
  bool oldFrames;  // 16-bit big-endian
  uint8_t compression;
  int32_t chunkParameter;
  uint32_t frameCount;
  std::vector<uint8_t> buffer;
};

// Copies n frames into the stream through the reader's buffer, which ReadTrack has sized to
// kTransferBytes.
bool ReadRawFrames(TrackReader* r, uint32_t n) {
  const int bytes = r->bits / 8;
  // Rounded down to whole frames: at 24 bits a piece is 349525 frames, or 1048575 bytes, so no
  // frame is split between two reads.
  const uint32_t piece = static_cast<uint32_t>(kTransferBytes / bytes);
  for (uint32_t done = 0; done < n;) {
    const uint32_t count = std::min(n - done, piece);
    const size_t size = static_cast<size_t>(count) * bytes;
    if (!ReadBytes(r->buffer.data(), static_cast<int32_t>(size))) return false;
    // Old files are always 16-bit, so swapping neighbouring bytes is enough to reach the stream's
    // low-byte-first order.
    if (r->oldFrames)
      for (size_t i = 0; i + 1 < size; i += 2) std::swap(r->buffer[i], r->buffer[i + 1]);
    WriteFluxNatif(r->buffer.data(), static_cast<int32_t>(count), r->stream);
    done += count;
  }
  return true;
}

// Hands a coded chunk to the decoder installed for the file's compression, which is given the
// stream number and the n frames expected. A false result with reported unset means that the file
// ended early; the other failures have raised an alert.
bool ReadCodedChunk(TrackReader* r, uint32_t n, bool* reported) {
  const FileAudioServices& d = gFileAudioServices;
  // Checked before any of the chunk is read. Any code other than raw, MP3 and Ogg Vorbis is
  // treated as the packed form.
  const bool installed = r->compression == kMp3         ? d.DecodeMp3TrackChunk != nullptr
                         : r->compression == kOggVorbis ? d.DecodeOggTrackChunk != nullptr
                                                        : d.DecodePackedTrackChunk != nullptr;
  if (!installed) return Alert("Read data digital track : coded audio cannot be read", reported);
  bool decoded = false;
  if (r->compression == kMp3 || r->compression == kOggVorbis) {
    // The size of the coded data in bytes, as opposed to n, which counts frames. It is checked
    // against what the file can still supply before a decoder relies on it.
    const auto length = static_cast<uint32_t>(ReadLong());
    if (StreamReadEnded() || !StreamCanSupply(length)) return false;
    decoded = r->compression == kMp3 ? d.DecodeMp3TrackChunk(r->stream, length, n, r->chunkParameter)
                                     : d.DecodeOggTrackChunk(r->stream, length, n);
  } else {
    // The packed form has a four-byte field here as well, but its decoder is given only the frame
    // count.
    SkipInStream(4);
    if (r->bits != 16) return Alert("Read data digital track : packed audio needs a 16-bit track", reported);
    decoded = d.DecodePackedTrackChunk(r->stream, n);
  }
  // Tested before the decoder's result, so a truncated file is not described as damaged audio.
  if (StreamReadEnded()) return false;
  if (!decoded) return Alert("Read data digital track : damaged coded audio", reported);
  return true;
}

bool ReadChunks(TrackReader* r, bool* reported) {
  uint32_t done = 0;
  // An empty chunk leaves done unchanged, but its tag and count have been consumed, so a row of
  // them still runs into the end of the file.
  while (done < r->frameCount) {
    const uint8_t tag = ReadByte();
    // Read as unsigned, so a stored -1 becomes 4294967295 and is refused by the size test below.
    const auto n = static_cast<uint32_t>(ReadLong());
    if (StreamReadEnded()) return false;
    if (tag != kSilenceChunk && tag != kDataChunk) return Alert("Read data digital track : bad chunk", reported);
    // Refused before a frame of it is written: a chunk is never larger
    // than what the track has left.
    if (n > r->frameCount - done) return Alert("Read data digital track : too much data", reported);
    bool ok = true;
    if (tag == kSilenceChunk) {
      // Silence has the same form under every compression, so it never reaches a decoder.
      ok = AppendSilenceToStream(r->stream, static_cast<int32_t>(n));
    } else if (r->compression != kRaw) {
      ok = ReadCodedChunk(r, n, reported);
    } else if (n > 0) {
      // Multiplied in 64 bits, and checked before any frame is written, so a truncated chunk adds
      // nothing to the stream.
      if (!StreamCanSupply(static_cast<uint64_t>(n) * static_cast<uint64_t>(r->bits / 8))) return false;
      ok = ReadRawFrames(r, n);
    }
    if (!ok) return false;
    done += n;
    if (ProgressCancelled(done)) return false;
  }
  return true;
}

// Reads the header into locals, installs it in the staff, then makes a new stream and fills it
// from the chunks. A header cut short by the end of the file leaves the staff untouched.
bool ReadTrack(Portee staff, bool* reported) {
  const uint16_t v = gReadFileVersion;
  *reported = false;
  PorteeHeader* h = GetPorteeHeader(staff);
  if (!h) return false;
  // Files before the format version carry neither field and are taken as 44100 Hz, 16 bits.
  const int32_t rate = v >= kFormatVersion ? ReadLong() : kOldRate;
  const int16_t bits = v >= kFormatVersion ? ReadShort() : kOldBits;
  const int16_t volume = ReadShort();
  const int16_t pan = ReadShort();
  // Unsigned, so a negative count turns into one above INT32_MAX and is refused below.
  const auto frameCount = static_cast<uint32_t>(ReadLong());
  uint8_t presentation[sizeof h->trackPresentation];
  ReadBytes(presentation, sizeof presentation);
  FontSpec font{};
  ReadFontSpec(&font);
  // Taken as unsigned, which gives 0 to 65535 and never a negative size. The file must be able to
  // supply that many markers before memory is allocated for them.
  const int markers = static_cast<uint16_t>(ReadShort());
  if (StreamReadEnded() || !StreamCanSupply(static_cast<uint64_t>(markers) * 4)) return false;
  Handle markerList = nullptr;
  if (markers > 0) {
    markerList = NewHandleClear(static_cast<Size>(markers) * 4);
    if (!markerList) {
      ReportMemError();
      return false;
    }
    // The handle is dereferenced anew on each pass, so no pointer into its block is kept across a
    // ReadLong.
    for (int i = 0; i < markers; ++i) reinterpret_cast<int32_t*>(*markerList)[i] = ReadLong();
  }
  // The staff changes from here on: a failure further down keeps the new markers, font, volume and
  // pan.
  DisposeHandleAndClear(&h->trackMarkers);
  h->trackMarkers = markerList;
  h->trackMarkerCount = static_cast<int16_t>(markers);
  std::memcpy(h->trackPresentation, presentation, sizeof presentation);
  h->trackFont = font;
  (*staff)->volume = volume;
  (*staff)->pan = pan;
  if (!IsAudioStreamWidth(bits) || rate <= 0) return Alert("Read data digital track : bad sample size", reported);
  // The frames go to a temporary file: a count past what a stream can hold
  // or the budget allows is refused before anything is written.
  if (frameCount > static_cast<uint32_t>(INT32_MAX) ||
      !MemoryBudgetHolds(static_cast<uint64_t>(frameCount) * static_cast<uint64_t>(bits / 8)))
    return Alert("Read data digital track : too much data", reported);
  AudioTrackFields& track = (*staff)->track;
  // The old frames are given up before the new stream is made, so from here there is no way back
  // to the previous sound.
  if (track.stream != 0) FreeAudioStream(track.stream);
  // The frame count is only a size hint; the length grows as the chunks are written.
  track.stream = NewAudioStream("FlxRead", static_cast<int32_t>(frameCount), rate, bits);
  track.rate = rate;
  track.bits = bits;
  if (track.stream == 0) {
    *reported = true;
    return false;
  }
  BeginProgress(0, frameCount, nullptr);
  SetProgressText("Reading the audio track", nullptr);
  const uint8_t coded = SetStreamCompression(0);
  TrackReader r{track.stream, bits, v < kFormatVersion, kRaw, 0, frameCount, {}};
  // Compression and its parameter arrived in different versions. A file of version 2100 has this
  // byte but no parameter and no rate or width fields, so an MP3 track in it takes the default of
  // 576.
  r.compression = v >= kCompressionVersion ? ReadByte() : kRaw;
  r.chunkParameter = v >= kChunkParameterVersion ? ReadLong() : r.compression == kMp3 ? kMp3Delay : 0;
  bool ok = !StreamReadEnded();
  // Only raw frames pass through this buffer; the decoders are given the stream instead.
  if (ok && frameCount > 0 && r.compression == kRaw) {
    r.buffer.resize(static_cast<size_t>(kTransferBytes));
    if (r.buffer.empty()) {
      ReportMessageByCode(kNoMemoryMessage);
      ok = false;
    }
  }
  if (ok) ok = ReadChunks(&r, reported);
  SetStreamCompression(coded);
  EndProgress(nullptr);
  // Writing the chunks left the position at the end. It is rewound after a failure as well, when
  // the stream keeps the frames read so far.
  if (GetAudioStream(track.stream)) SeekAudioStream(track.stream, 0);
  return ok;
}

}  // namespace

bool WriteStaffDigitalTrack(Portee staff) { return staff && WriteTrack(staff); }

bool ReadStaffDigitalTrack(Portee staff, bool* reported) {
  bool ignored = false;
  // A local flag replaces a null pointer, so the functions below can set it without testing.
  if (!reported) reported = &ignored;
  return staff && ReadTrack(staff, reported);
}

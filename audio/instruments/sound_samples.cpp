/*
 * Converts sampled sounds between compression kinds, rates and bit depths. CvtBuffDugit runs the
 * chain: decompress, widen to 16 bits if the rate must change, resample, set the depth, compress.
 * The conversion steps read one handle and return a new one, so the source stays intact and the
 * caller owns the result. The header's kind word tells how the data is coded; 0 means plain frames
 * in native order, the form that resampling and depth changes work on. Counts and loop points are
 * tested against the handle before frames are read by them.
 */
#include "audio/instruments/sound_samples.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "audio/instruments/sample_coders.h"
#include "audio/instruments/audio_decoders.h"
#include "audio/playback/packed_audio.h"
#include "engine/model/engine_messages.h"
#include "toolbox/core/log.h"

namespace {

constexpr const char* kConversionSource = "..\\sources\\SCVTDGIT";
// The low 24 bits of loopEnd are a frame position. The top byte is separate: ResampleSample puts a
// fraction of the loop length there, so the position must be masked out before it is compared or
// changed.
constexpr uint32_t kLoopEndMask = 0x00FFFFFF;
constexpr uint32_t kHzRateFlag = 0xF0000000;
// MPEG frames the decoder puts in front of the sound, and the fade after them.
constexpr uint32_t kMpegLeadFrames = 1048;
constexpr uint32_t kMpegFadeFrames = 104;
constexpr uint16_t kKindsWithoutEncoder = kSampleMpeg | kSampleOggVorbis | kSamplePackedAudio;

// Follows the handle anew on each call, because resizing a handle may move its block; a pointer
// kept from before a resize must not be used after it.
uint8_t* Data(Handle h) { return reinterpret_cast<uint8_t*>(*h) + kSampleHeaderSize; }

// The memcpy makes no demand on the alignment of the data behind the header.
int16_t Frame16(Handle h, int64_t i) {
  int16_t v;
  std::memcpy(&v, Data(h) + 2 * i, sizeof v);
  return v;
}

void SetFrame16(Handle h, int64_t i, int16_t v) { std::memcpy(Data(h) + 2 * i, &v, sizeof v); }

int BytesPerFrame(const SampleHeader& header) { return header.bits == 16 ? 2 : 1; }

// A plain sample whose frames and loop points fit its handle.
bool PlainSampleFits(Handle sample, SampleHeader* header) {
  if (!ReadSampleHeader(sample, header)) return false;
  if (header->bits != 8 && header->bits != 16) return false;
  // 64-bit arithmetic keeps a huge frame count read from a file from wrapping round to a size that
  // seems to fit.
  const int64_t dataBytes = int64_t{header->frameCount} * BytesPerFrame(*header);
  return kSampleHeaderSize + dataBytes <= GetHandleSize(sample) && header->loopStart <= header->frameCount &&
         (header->loopEnd & kLoopEndMask) <= header->frameCount;
}

}  // namespace

bool IsPlayableSample(Handle sample, SampleHeader* header) {
  return sample && PlainSampleFits(sample, header) && header->kind == 0 && header->bits == 16 &&
         header->frameCount >= 2 &&
         kSampleHeaderSize + int64_t{header->frameCount} * 2 + kSampleSpareBytes <= GetHandleSize(sample);
}

namespace {

// A copy of the header and `dataBytes` of data, with zeroed spare bytes.
Handle CopyPlainSample(Handle sample, int64_t dataBytes) {
  // NewSampleLike brings the header over and zeroes the rest. The copy length is capped at what
  // the source holds, as the source may end before dataBytes.
  Handle copy = NewSampleLike(sample, dataBytes);
  if (copy)
    std::memcpy(Data(copy), Data(sample),
                static_cast<size_t>(std::min<int64_t>(dataBytes, GetHandleSize(sample) - kSampleHeaderSize)));
  return copy;
}

// Goes by the handle's size, not by the frame count, since that count does not give the byte
// length of compressed data.
Handle CopyWholeHandle(Handle sample) {
  const Size size = GetHandleSize(sample);
  Handle copy = NewHandleGuarded(size);
  if (copy && size > 0) std::memcpy(*copy, *sample, static_cast<size_t>(size));
  return copy;
}

// Big-endian 16-bit words into native order, and back.
void BigEndianFramesToNative(Handle sample, uint32_t frames) {
  uint8_t* p = Data(sample);
  for (uint32_t i = 0; i < frames; ++i) {
    // Both bytes are read before either is written, so the swap can work in place. Building the
    // value by shifts gives native order on any machine.
    const auto v = static_cast<int16_t>(p[2 * i] << 8 | p[2 * i + 1]);
    std::memcpy(p + 2 * i, &v, sizeof v);
  }
}

void NativeFramesToBigEndian(Handle sample, uint32_t frames) {
  uint8_t* p = Data(sample);
  for (uint32_t i = 0; i < frames; ++i) {
    uint16_t v;
    std::memcpy(&v, p + 2 * i, sizeof v);
    p[2 * i] = static_cast<uint8_t>(v >> 8);
    p[2 * i + 1] = static_cast<uint8_t>(v);
  }
}

// The decoded frames replace the data of the copy.
bool PlaceDecodedFrames(Handle copy, Handle frames, uint32_t count) {
  // The resize has no result of its own here, so MemError must be asked before another memory call
  // replaces its answer. Data(copy) is taken afresh afterwards because the block may have moved.
  SetHandleSizeGuarded(copy, static_cast<Size>(kSampleHeaderSize + 2 * int64_t{count} + kSampleSpareBytes));
  if (MemError() != noErr) return false;
  if (count > 0) std::memcpy(Data(copy), *frames, 2 * size_t{count});
  std::memset(Data(copy) + 2 * size_t{count}, 0, kSampleSpareBytes);
  return true;
}

// With 10000 decoded frames, 8952 are kept, and a loop start of 3000 moves to 1952. Loop points
// inside the dropped lead become 0, and the top byte of loopEnd is carried over unchanged.
bool DecodeMpegData(Handle copy, SampleHeader* header) {
  const Size size = GetHandleSize(copy);
  Handle decoded =
      DecodeMpegSampleData(Data(copy), static_cast<size_t>(size - kSampleHeaderSize), header->frameCount);
  if (!decoded) return false;
  const uint32_t decodedFrames = static_cast<uint32_t>(GetHandleSize(decoded) / 2);
  // What the decoder leads with is dropped; nothing is left of a shorter sound.
  const uint32_t frames = decodedFrames > kMpegLeadFrames ? decodedFrames - kMpegLeadFrames : 0;
  // Source and destination overlap whenever more frames stay than are dropped, hence memmove.
  if (frames > 0) std::memmove(*decoded, *decoded + 2 * size_t{decodedFrames - frames}, 2 * size_t{frames});
  const bool placed = PlaceDecodedFrames(copy, decoded, frames);
  DisposeHandleGuarded(decoded);
  if (!placed) return false;
  // A linear fade-in: frame 0 becomes silent, frame 52 is halved, and from frame 104 on nothing
  // changes.
  for (uint32_t i = 0; i < frames && i < kMpegFadeFrames; ++i) {
    SetFrame16(copy, i,
               static_cast<int16_t>(Frame16(copy, i) * static_cast<int32_t>(i) /
                                    static_cast<int32_t>(kMpegFadeFrames)));
  }
  header->frameCount = frames;
  header->loopStart = header->loopStart > kMpegLeadFrames ? header->loopStart - kMpegLeadFrames : 0;
  const uint32_t end = header->loopEnd & kLoopEndMask;
  header->loopEnd = (header->loopEnd & ~kLoopEndMask) | (end > kMpegLeadFrames ? end - kMpegLeadFrames : 0);
  return true;
}

// Packed audio decoded into a new handle of at most `frames` 16-bit frames,
// or null when the stream is damaged.
Handle DecodePackedSampleData(const uint8_t* data, size_t size, uint32_t frames) {
  if (size > INT32_MAX) return nullptr;
  Handle out = NewHandleGuarded(0);
  if (!out) return nullptr;
  BitStream* reader = NewBitStream(const_cast<uint8_t*>(data), static_cast<int32_t>(size), kMemoryBitStream, 0, 0);
  BitStream* writer = NewBitStream(out, 0, kHandleBitStream, 0, 1);
  const bool decoded = reader && writer && DecodePackedAudio(reader, writer);
  // Both streams must go before the size of out is read, because disposing of the writer is what
  // settles that size.
  if (reader) DisposeBitStream(reader);
  if (writer) DisposeBitStream(writer);  // cuts the handle to what was written
  const Size wanted = static_cast<Size>(std::min<uint64_t>(uint64_t{frames} * 2, INT32_MAX));
  // Less than one whole frame counts as a failed decode.
  if (!decoded || GetHandleSize(out) < 2) {
    DisposeHandleGuarded(out);
    return nullptr;
  }
  if (GetHandleSize(out) > wanted) SetHandleSizeGuarded(out, wanted);
  return out;
}

// The new frame count is taken from the decoded size. The loop points stay as they were, so
// DecompressSample has to test them against that count afterwards. When both kind bits are set,
// Ogg Vorbis wins.
bool DecodeWholeData(Handle copy, SampleHeader* header, uint16_t kind) {
  const Size size = GetHandleSize(copy);
  const uint8_t* data = Data(copy);
  const size_t bytes = static_cast<size_t>(size - kSampleHeaderSize);
  Handle decoded = nullptr;
  if (kind & kSampleOggVorbis) {
    bool stereo = false;
    decoded = DecodeOggVorbisMemory(data, bytes, &stereo);
  } else {
    decoded = DecodePackedSampleData(data, bytes, header->frameCount);
  }
  if (!decoded) return false;
  const auto frames = static_cast<uint32_t>(GetHandleSize(decoded) / 2);
  const bool placed = PlaceDecodedFrames(copy, decoded, frames);
  DisposeHandleGuarded(decoded);
  if (!placed) return false;
  // Swapping waits until the frames are in the copy, and applies to packed audio only.
  if ((kind & kSamplePackedAudio) && (kind & kSampleBigEndian)) BigEndianFramesToNative(copy, frames);
  header->frameCount = frames;
  return true;
}

// Step numbers passed by CvtBuffDugit: 0 reading the header or copying, 1 widening to 16 bits, 2
// resampling after widening, 3 resampling alone, 4 the final depth, 5 compressing, 6
// decompressing.
void ReportFailedStep(int step) { ReportAlert("Digital sound conversion : no more mem (%d).", step); }

}  // namespace

bool ReadStoredSampleHeader(Handle sample, SampleHeader* header) {
  if (!sample || !*sample || GetHandleSize(sample) < kSampleHeaderSize) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(*sample);
  // Assembled byte by byte, since the fields at 10, 14 and 18 are not on 4-byte boundaries and the
  // host's byte order may differ.
  auto big32 = [p](int at) {
    return uint32_t{p[at]} << 24 | uint32_t{p[at + 1]} << 16 | uint32_t{p[at + 2]} << 8 | p[at + 3];
  };
  header->kind = static_cast<uint16_t>(p[0] << 8 | p[1]);
  // In memory, kind 0 means native order. Left at 0, a stored 16-bit sample would pass through
  // DecompressSample without its words being swapped.
  if (header->kind == 0) header->kind = kSampleBigEndian;
  header->bits = static_cast<uint16_t>(p[2] << 8 | p[3]);
  header->rate = big32(4);
  header->rootKey = static_cast<int8_t>(p[8]);
  header->highestKey = static_cast<int8_t>(p[9]);
  header->loopStart = big32(10);
  header->loopEnd = big32(14);
  header->frameCount = big32(18);
  return true;
}

// The handle must already hold a full header; its size is not tested here. A kind of 0 is written
// as 0 and comes back from ReadStoredSampleHeader as 0x4000.
void WriteStoredSampleHeader(Handle sample, const SampleHeader& header) {
  auto* p = reinterpret_cast<uint8_t*>(*sample);
  auto put32 = [p](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  p[0] = static_cast<uint8_t>(header.kind >> 8);
  p[1] = static_cast<uint8_t>(header.kind);
  p[2] = static_cast<uint8_t>(header.bits >> 8);
  p[3] = static_cast<uint8_t>(header.bits);
  put32(4, header.rate);
  p[8] = static_cast<uint8_t>(header.rootKey);
  p[9] = static_cast<uint8_t>(header.highestKey);
  put32(10, header.loopStart);
  put32(14, header.loopEnd);
  put32(18, header.frameCount);
}

Handle SampleFromStoredBytes(const uint8_t* bytes, size_t size) {
  // The upper limit leaves room for the spare bytes, so the sum below still fits a Size.
  if (size < static_cast<size_t>(kSampleHeaderSize) || size > static_cast<size_t>(INT32_MAX - kSampleSpareBytes))
    return nullptr;
  Handle sample = NewHandleClear(static_cast<Size>(size + kSampleSpareBytes));
  if (!sample) return nullptr;
  std::memcpy(*sample, bytes, size);
  SampleHeader header;
  // Reading and writing back turns only the header into native order. The frames keep their stored
  // order, and the kind word tells DecompressSample to swap them.
  ReadStoredSampleHeader(sample, &header);
  WriteSampleHeader(sample, header);
  return sample;
}

// Two forms share one word: 0xAC440000 is 44100 Hz in the upper half, while 0xF0017700 carries the
// flag and 96000 Hz in the bits below it.
uint32_t SampleRateHz(uint32_t rate) { return rate > kHzRateFlag ? rate & ~kHzRateFlag : rate >> 16; }

uint32_t SampleRateFromHz(uint32_t hz) { return hz > 65535 ? kHzRateFlag | hz : hz << 16; }

Handle NewSampleLike(Handle sample, int64_t dataBytes) {
  const int64_t size = dataBytes + kSampleHeaderSize + kSampleSpareBytes;
  if (dataBytes < 0 || size > INT32_MAX) return nullptr;
  Handle h = NewHandleClear(static_cast<Size>(size));
  if (!h) return nullptr;
  // A source shorter than header plus spare bytes gives what it has. From a longer one the first
  // two data bytes come along too, so callers must overwrite or clear them.
  const Size header = std::min<Size>(GetHandleSize(sample), kSampleHeaderSize + kSampleSpareBytes);
  std::memcpy(*h, *sample, static_cast<size_t>(std::min<int64_t>(header, size)));
  return h;
}

// The kind is not tested, so compressed data must go through DecompressSample first, as
// CvtBuffDugit does.
Handle ChangeSampleBits(Handle sample, int16_t bits) {
  if (bits != 8 && bits != 16) {
    ReportBigBadError(kConversionSource, 1);
    return nullptr;
  }
  SampleHeader header;
  if (!PlainSampleFits(sample, &header)) return nullptr;
  Handle out = NewSampleLike(sample, int64_t{header.frameCount} * bits / 8);
  if (!out) return nullptr;
  // Clears the two data bytes that NewSampleLike copied along with the header.
  std::memset(Data(out), 0, static_cast<size_t>(GetHandleSize(out) - kSampleHeaderSize));
  header.bits = static_cast<uint16_t>(bits);
  WriteSampleHeader(out, header);
  // Equal depths leave the data zeroed.
  SampleHeader source;
  // header.bits already holds the new depth, so the old one has to be read from the source again.
  ReadSampleHeader(sample, &source);
  if (source.bits == 8 && bits == 16) {
    for (uint32_t i = 0; i < header.frameCount; ++i) {
      // 8-bit frames are centred on 128: 128 becomes 0, 0 becomes -32768 and 255 becomes 32512.
      SetFrame16(out, i, static_cast<int16_t>((Data(sample)[i] - 128) * 256));
    }
  } else if (source.bits == 16 && bits == 8) {
    for (uint32_t i = 0; i < header.frameCount; ++i) {
      // Keeps the high byte and flips its sign bit: -32768 becomes 0, 0 becomes 128, 32767 becomes
      // 255. The low byte is dropped without rounding.
      Data(out)[i] = static_cast<uint8_t>((static_cast<uint16_t>(Frame16(sample, i)) >> 8) ^ 0x80);
    }
  }
  return out;
}

Handle ResampleSample(Handle sample, uint32_t rate) {
  SampleHeader header;
  if (!ReadSampleHeader(sample, &header) || header.bits != 16) {
    ReportBigBadError(kConversionSource, 2);
    return nullptr;
  }
  if (!PlainSampleFits(sample, &header)) return nullptr;
  const int64_t oldHz = SampleRateHz(header.rate);
  const int64_t newHz = SampleRateHz(rate);
  // Source frames per new frame, times 256: 44100 to 22050 Hz gives 512, so 1000 frames become
  // 500.
  const int64_t step = newHz > 0 ? oldHz * 256 / newHz : 0;  // 8 fractional bits
  // Step is 0 when either rate is 0 or the new one is over 256 times the old. Stopping here
  // protects the divisions by step and, further down, by oldHz.
  if (step <= 0) return nullptr;
  const int64_t frames = int64_t{header.frameCount} * 256 / step;
  if (frames > UINT32_MAX) return nullptr;
  Handle out = NewSampleLike(sample, frames * 2);
  if (!out) return nullptr;
  // The frame after the last is read from the spare bytes (or is silence).
  const int64_t available = (GetHandleSize(sample) - kSampleHeaderSize) / 2;
  for (int64_t k = 0; k < frames; ++k) {
    const int64_t p = k * step;
    // Position 384 means i = 1 and f = 128, halfway between frames 1 and 2. As frames * step never
    // exceeds frameCount * 256, i stays below the frame count.
    const int64_t i = p >> 8;
    const int32_t f = static_cast<int32_t>(p & 255);
    const int32_t a = Frame16(sample, i);
    const int32_t b = i + 1 < available ? Frame16(sample, i + 1) : 0;
    SetFrame16(out, k, static_cast<int16_t>(((256 - f) * a + f * b) >> 8));
  }
  const int64_t end = header.loopEnd & kLoopEndMask;
  // The loop length is scaled by itself and the start is counted back from the new end. What the
  // length loses in whole frames goes into the top byte in 1/256 frames: a loop of 101 frames at
  // half the rate is 50.5 frames, stored as 50 with 128 on top.
  const int64_t length = end - int64_t{header.loopStart};
  const int64_t newEnd = end * 256 / step;
  header.loopStart = static_cast<uint32_t>(newEnd - length * 256 / step);
  header.loopEnd =
      static_cast<uint32_t>((newEnd & kLoopEndMask) | (((length * 256 * newHz / oldHz) & 255) << 24));
  header.frameCount = static_cast<uint32_t>(frames);
  header.rate = rate;
  WriteSampleHeader(out, header);
  return out;
}

Handle DecompressSample(Handle sample) {
  SampleHeader header;
  if (!ReadSampleHeader(sample, &header) || (header.bits != 8 && header.bits != 16)) return nullptr;
  // The decoders change the handle they are given, so they get a copy and the source survives a
  // failure.
  Handle copy = CopyWholeHandle(sample);
  if (!copy) return nullptr;
  const uint16_t kind = header.kind;
  bool decoded = true;
  // Only this exact kind swaps words here. CompressSample likewise swaps only when no coder was
  // applied, so the two tests must stay alike.
  if (kind == kSampleBigEndian && header.bits == 16) {
    decoded = PlainSampleFits(copy, &header);
    if (decoded) BigEndianFramesToNative(copy, header.frameCount);
  } else if (kind & kSampleMpeg) {
    decoded = DecodeMpegData(copy, &header);
  } else if (kind & (kSampleOggVorbis | kSamplePackedAudio)) {
    decoded = DecodeWholeData(copy, &header, kind);
  } else {
    // The word coders work on 16-bit frames only.
    if ((kind & (kSampleDeltaCodes | kSampleOneWordInTwo)) && header.bits != 16) decoded = false;
    // Undone in the reverse of the order in which CompressSample applies the coders.
    if (decoded && (kind & kSampleRunLength)) decoded = DecompacteRunLength(copy);
    if (decoded && (kind & kSampleDeltaCodes)) decoded = DecompacteFibo8bits(copy);
    if (decoded && (kind & kSampleOneWordInTwo)) decoded = Decompacte1MotSur2(copy);
  }
  header.kind = 0;
  if (decoded) {
    WriteSampleHeader(copy, header);
    SampleHeader check;
    // Catches data that decoded to fewer frames than the header promises, and loop points beyond
    // the new end. The caller gets a plain sample that fits, or null.
    decoded = PlainSampleFits(copy, &check);
  }
  if (!decoded) {
    DisposeHandleGuarded(copy);
    return nullptr;
  }
  return copy;
}

Handle CompressSample(Handle sample, uint16_t kind) {
  SampleHeader header;
  if (!PlainSampleFits(sample, &header) || header.kind != 0) return nullptr;
  // The coders see exactly the frames and the spare bytes.
  Handle copy = CopyPlainSample(sample, int64_t{header.frameCount} * BytesPerFrame(header));
  if (!copy) return nullptr;
  if (header.frameCount < 1200) kind &= ~kSampleMpeg;
  // Kinds without an encoder are stored plain; a second one must not stay
  // in the kind word over plain data.
  kind &= ~kKindsWithoutEncoder;
  kind &= kSampleOneWordInTwo | kSampleDeltaCodes | kSampleRunLength | kSampleBigEndian;
  // A coder that reports failure loses its bit, so the kind word lists only what DecompressSample
  // has to undo.
  if ((kind & kSampleOneWordInTwo) && !Compacte1MotSur2(copy)) kind &= ~kSampleOneWordInTwo;
  if ((kind & kSampleDeltaCodes) && !CompacteFibo8bits(copy)) kind &= ~kSampleDeltaCodes;
  if ((kind & kSampleRunLength) && !CompacteRunLength(copy)) kind &= ~kSampleRunLength;
  ReadSampleHeader(copy, &header);
  if (kind == kSampleBigEndian && header.bits == 16) NativeFramesToBigEndian(copy, header.frameCount);
  header.kind = kind;
  WriteSampleHeader(copy, header);
  return copy;
}

Handle CvtBuffDugit(Handle sample, int16_t bits, uint32_t rate, uint16_t kind) {
  if (!sample) {
    ReportAlert("CvtBuffDugit: Sample NULL");
    return nullptr;
  }
  SampleHeader header;
  if (!ReadSampleHeader(sample, &header)) {
    ReportFailedStep(0);
    return nullptr;
  }
  // The form already matches, so the loop adjustment at the end is not applied. A plain sample
  // must fit its handle; a compressed one is copied without that test, as its length cannot be
  // told from the frame count.
  if (header.rate == rate && header.bits == static_cast<uint16_t>(bits) && header.kind == kind) {
    SampleHeader fits;
    Handle copy = header.kind != 0 || PlainSampleFits(sample, &fits) ? CopyWholeHandle(sample) : nullptr;
    if (!copy) ReportFailedStep(0);
    return copy;
  }
  Handle current = sample;
  // Each step works on the previous one's result, which it then frees.
  auto fail = [&](int step) -> Handle {
    // On the first step current is still the caller's own handle, which must not be freed.
    if (current != sample) DisposeHandleGuarded(current);
    ReportFailedStep(step);
    return nullptr;
  };
  auto advance = [&](Handle next) {
    if (current != sample) DisposeHandleGuarded(current);
    current = next;
  };
  if (header.kind != 0) {
    Handle next = DecompressSample(current);
    if (!next) return fail(6);
    advance(next);
  }
  ReadSampleHeader(current, &header);
  if (header.rate != rate) {
    int failedStep = 3;
    // ResampleSample takes 16-bit frames only. Going from 8 bits at 22050 Hz to 8 bits at 44100 Hz
    // therefore widens, resamples and then narrows again below.
    if (header.bits != 16) {
      Handle wide = ChangeSampleBits(current, 16);
      if (!wide) return fail(1);
      advance(wide);
      failedStep = 2;
    }
    Handle next = ResampleSample(current, rate);
    if (!next) return fail(failedStep);
    advance(next);
  }
  ReadSampleHeader(current, &header);
  if (header.bits != static_cast<uint16_t>(bits)) {
    Handle next = ChangeSampleBits(current, bits);
    if (!next) return fail(4);
    advance(next);
  }
  if (kind != 0) {
    // Kind 32 gains the big-endian bit. CompressSample then removes the packed bit, so 16-bit
    // frames end up stored as plain big-endian words.
    Handle next = CompressSample(current, kind == 32 ? kSamplePackedAudio | kSampleBigEndian : kind);
    if (!next) return fail(5);
    advance(next);
  }
  if (current == sample) {
    current = CopyWholeHandle(sample);
    if (!current) return fail(0);
  }
  // A loop that ends past the last frame is brought inside.
  ReadSampleHeader(current, &header);
  const int64_t end = header.loopEnd & kLoopEndMask;
  // With 1000 frames, a loop from 200 to 1000 becomes 199 to 999: both ends move by one so the
  // length stays 800. A loop starting at 0 cannot move back and gets one frame shorter.
  if (header.loopStart < end && int64_t{header.frameCount} - 1 < end) {
    header.loopEnd = (header.loopEnd & ~kLoopEndMask) | static_cast<uint32_t>(end - 1);
    if (header.loopStart > 0) --header.loopStart;
    WriteSampleHeader(current, header);
  }
  return current;
}

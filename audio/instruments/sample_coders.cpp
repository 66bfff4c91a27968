/*
 * Shrinks and restores the sample held in a handle through three coder and decoder pairs: one word
 * kept of two, differences coded through a step table, and runs of equal values. The delta and
 * run-length routines build their result in a vector and pass it to ReplaceData as their last
 * step, so an earlier refusal leaves the handle as it was. The one-word-in-two pair works inside
 * the handle. Frame and byte counts come mostly from the handle's size, so that size must be
 * exact. A pointer from Bytes holds until the next resize, which can move the block.
 */
#include "audio/instruments/sample_coders.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/instruments/sound_samples.h"
#include "toolbox/core/byte_reader.h"
#include "toolbox/core/log.h"

namespace {

constexpr int kDeltaSteps = 128;
constexpr int kDeltaTable = kSampleHeaderSize;                   // 128 big-endian steps
constexpr int kDeltaFirstFrame = kDeltaTable + 2 * kDeltaSteps;  // 278
constexpr int kDeltaCodes = kDeltaFirstFrame + 2;                // 280
constexpr int kRunLengthLength = 24;
constexpr int kRunLengthStream = 28;
constexpr uint8_t kEscape = 0x80;
constexpr int kMaxRepeats = 255;

uint8_t* Bytes(Handle h) { return reinterpret_cast<uint8_t*>(*h); }

int16_t NativeShort(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void PutNative(uint8_t* p, int16_t v) { std::memcpy(p, &v, sizeof v); }

void PutBig(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

int16_t Clamp16(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

// Replaces the data area (and spare bytes) by `data`.
bool ReplaceData(Handle sample, const std::vector<uint8_t>& data) {
  // Summed in 64 bits, so that a result too large for a handle is refused before the narrowing to
  // Size.
  const int64_t size = int64_t{kSampleHeaderSize} + static_cast<int64_t>(data.size()) + kSampleSpareBytes;
  if (size > INT32_MAX) return false;
  SetHandleSizeGuarded(sample, static_cast<Size>(size));
  if (MemError() != noErr) return false;
  if (!data.empty()) std::memcpy(Bytes(sample) + kSampleHeaderSize, data.data(), data.size());
  std::memset(Bytes(sample) + kSampleHeaderSize + data.size(), 0, kSampleSpareBytes);
  return true;
}

void SetFrameCount(Handle sample, uint32_t frames) {
  SampleHeader header;
  ReadSampleHeader(sample, &header);
  header.frameCount = frames;
  WriteSampleHeader(sample, header);
}

bool IsSixteenBits(Handle sample, const char* coder) {
  SampleHeader header;
  if (ReadSampleHeader(sample, &header) && header.bits == 16) return true;
  ReportAlert("%s : echantillon non 16 bits", coder);
  return false;
}

// Frames in the data area, the spare bytes left out.
int64_t StoredFrames(Handle sample) {
  // The division drops an odd last byte, and a handle too short for the header and spare bytes
  // counts as 0 frames.
  return std::max<int64_t>(0, (GetHandleSize(sample) - kSampleHeaderSize - kSampleSpareBytes) / 2);
}

// The step table grows from linear to geometric up to the largest step c.
// Entries are stored as 16-bit words, and the coder steps by what is stored.
void BuildDeltaSteps(int32_t c, uint16_t* t) {
  t[0] = 0;
  // A largest step of 0 would make e and b both 0, and f a division by zero.
  if (c == 0) {
    std::fill(t + 1, t + kDeltaSteps, 0);
    return;
  }
  const double b = c / 126.0;
  const double e = std::pow(static_cast<double>(c), 1.0 / 126);
  // This f makes the curve below give 2 at i = 1 and c at i = 126, whatever c is, as long as e
  // differs from b. For c = 32767, f is about 0.996 and the table runs 0, 1, 2, 3 and so on up to
  // 32767.
  const double f = (2 - b) / (e - b);
  for (int i = 0; i <= 126; ++i) {
    const double v = std::floor(f * std::pow(e, i) + (1 - f) * b * i + 0.5);
    // Converting an infinite or out-of-range double to an integer is undefined, so the value is
    // bounded first.
    const double bounded = std::isfinite(v) ? std::clamp(v, -2147483648.0, 2147483647.0) : 0.0;
    t[i + 1] = static_cast<uint16_t>(static_cast<int64_t>(bounded));
  }
}

}  // namespace

bool Compacte1MotSur2(Handle sample) {
  if (!IsSixteenBits(sample, "Compacte1MotSur2")) return false;
  SampleHeader header;
  ReadSampleHeader(sample, &header);
  // An odd count takes the spare frame after the last.
  const uint32_t frames = header.frameCount + (header.frameCount & 1);
  if (int64_t{frames} > StoredFrames(sample) + 1) return false;
  uint8_t* data = Bytes(sample) + kSampleHeaderSize;
  // Keeps the even frames. The target is at or before the source, so going upwards overwrites no
  // word still to be read. A count of 5 gives frames = 6 and keeps frames 0, 2 and 4.
  for (uint32_t i = 0; i < frames / 2; ++i) std::memmove(data + 2 * i, data + 4 * i, 2);
  SetHandleSizeGuarded(sample, static_cast<Size>(frames / 2 * 2 + 24));
  if (MemError() != noErr) return false;
  std::memset(Bytes(sample) + kSampleHeaderSize + frames, 0, kSampleSpareBytes);
  // The header holds the count after expansion, not the number of words kept: 6 in the example
  // above, where 3 words are stored. Decompacte1MotSur2 doubles the stored words and leaves the
  // header alone.
  SetFrameCount(sample, frames);
  return true;
}

bool Decompacte1MotSur2(Handle sample) {
  const int64_t m = StoredFrames(sample);
  if (4 * m + 24 > INT32_MAX) return false;
  SetHandleSizeGuarded(sample, static_cast<Size>(4 * m + 24));
  if (MemError() != noErr) return false;
  uint8_t* data = Bytes(sample) + kSampleHeaderSize;
  // All output frames are computed here first, because the stored words lie at the start of the
  // area that the result overwrites.
  std::vector<int32_t> x(static_cast<size_t>(2 * m), 0);
  // The end formulas reach back to index 2m - 4, so short samples skip this block and x stays
  // zero.
  if (m >= 3) {
    for (int64_t i = 0; i < m; ++i) x[2 * i] = NativeShort(data + 2 * i);
    for (int64_t i = 0; i + 4 <= m; ++i) {
      const int32_t x0 = x[2 * i], x1 = x[2 * i + 2], x2 = x[2 * i + 4], x3 = x[2 * i + 6];
      const int32_t c = x1 + x2;
      // The missing frame is interpolated from four neighbours weighted -1, 6, 6, -1 over 10; the
      // mask makes t 6c for an even c and 6c - 4 for an odd one. Neighbours 0, 100, 200, 300 give
      // c = 300, t = 1800 and (1800 - 300) / 10 = 150.
      const int32_t t = ((4 * c) & ~7) + 2 * c;
      x[2 * i + 3] = Clamp16((t - x0 - x3) / 10);
    }
    // The first and last gaps lack a neighbour on one side and take the plain mean. The final
    // frame has nothing after it and takes half of the last stored one.
    x[1] = (x[0] + x[2]) >> 1;
    x[2 * m - 3] = (x[2 * m - 4] + x[2 * m - 2]) >> 1;
    x[2 * m - 1] = x[2 * m - 2] >> 1;
  }
  for (int64_t i = 0; i < 2 * m; ++i) PutNative(data + 2 * i, static_cast<int16_t>(x[i]));
  std::memset(data + 4 * m, 0, kSampleSpareBytes);
  return true;
}

bool CompacteFibo8bits(Handle sample) {
  if (!IsSixteenBits(sample, "CompacteFibo8bits")) return false;
  const int64_t n = StoredFrames(sample);
  const uint8_t* data = Bytes(sample) + kSampleHeaderSize;
  int32_t c = 0;
  // The largest jump between neighbouring frames becomes the top step of the table.
  for (int64_t i = 1; i < n; ++i) {
    c = std::max(c, std::abs(NativeShort(data + 2 * i) - NativeShort(data + 2 * i - 2)));
  }
  c = std::min(c, 65535);
  uint16_t t[kDeltaSteps];
  BuildDeltaSteps(c, t);

  // The first frame and n - 1 codes; an empty sample keeps one byte of
  // the first-frame word, so that its length still tells n.
  std::vector<uint8_t> coded(static_cast<size_t>(2 * kDeltaSteps + 2 + std::max<int64_t>(0, n - 1)));
  for (int i = 0; i < kDeltaSteps; ++i) PutBig(&coded[2 * i], t[i]);
  int32_t g = n > 0 ? NativeShort(data) : 0;
  PutBig(&coded[2 * kDeltaSteps], static_cast<uint16_t>(g));
  // Each difference is taken from the value the decoder will have, not
  // from the previous input frame, so errors do not add up.
  for (int64_t i = 1; i < n; ++i) {
    const int32_t d = NativeShort(data + 2 * i) - g;
    const int32_t magnitude = std::abs(d);
    int j = 0;
    // Counts the steps that do not exceed the difference, which in a rising table is the index of
    // the largest such step. In an all-zero table j is 127, and that step adds nothing.
    for (int k = 1; k < kDeltaSteps; ++k) j += t[k] <= magnitude;
    g = Clamp16(d < 0 ? g - t[j] : g + t[j]);
    // The sign of the code is the sign of the difference. With steps 0, 1, 2, 3, a difference of
    // -2 gives j = 2 and the byte 0xFE.
    coded[static_cast<size_t>(2 * kDeltaSteps + 1 + i)] = static_cast<uint8_t>(d < 0 ? -j : j);
  }
  if (n == 0) coded.pop_back();
  return ReplaceData(sample, coded);
}

bool DecompacteFibo8bits(Handle sample) {
  const Size size = GetHandleSize(sample);
  if (size < kDeltaCodes + 1) return false;
  // Inverse of the size the coder leaves: 22 header bytes, 256 of steps, 2 for the first frame, n
  // - 1 codes and 2 spare bytes make n + 281.
  const int64_t n = size - (kDeltaCodes + 1);
  const uint8_t* p = Bytes(sample);
  ByteReader in(p, static_cast<size_t>(size));
  uint16_t t[kDeltaSteps];
  for (int i = 0; i < kDeltaSteps; ++i) t[i] = in.U16BEAt(static_cast<uint64_t>(kDeltaTable + 2 * i));
  std::vector<uint8_t> frames(static_cast<size_t>(2 * n));
  int32_t v = in.I16BEAt(kDeltaFirstFrame);
  if (n > 0) PutNative(frames.data(), static_cast<int16_t>(v));
  for (int64_t i = 1; i < n; ++i) {
    const int code = static_cast<int8_t>(p[kDeltaCodes + i - 1]);
    if (code < -(kDeltaSteps - 1)) return false;  // no step 128
    // Must match the coder's step and clamp exactly, or the two running values drift apart.
    v = Clamp16(code < 0 ? v - t[-code] : v + t[code]);
    PutNative(&frames[static_cast<size_t>(2 * i)], static_cast<int16_t>(v));
  }
  return ReplaceData(sample, frames);
}

bool CompacteRunLength(Handle sample) {
  SampleHeader header;
  if (!ReadSampleHeader(sample, &header) || GetHandleSize(sample) < kSampleHeaderSize + kSampleSpareBytes)
    return false;
  const bool wide = header.bits == 16;
  const int64_t length = GetHandleSize(sample) - kSampleHeaderSize - kSampleSpareBytes;
  const uint8_t* data = Bytes(sample) + kSampleHeaderSize;
  // Two zero bytes, then the data length most significant byte first; the coded stream starts at
  // offset 28.
  std::vector<uint8_t> out = {0,
                              0,
                              static_cast<uint8_t>(length >> 24),
                              static_cast<uint8_t>(length >> 16),
                              static_cast<uint8_t>(length >> 8),
                              static_cast<uint8_t>(length)};
  // 16-bit values cover an odd length with the first spare byte.
  const int64_t width = wide ? 2 : 1;
  const int64_t values = (length + width - 1) / width;
  auto value = [&](int64_t i) -> uint32_t {
    return wide ? static_cast<uint16_t>(NativeShort(data + 2 * i)) : data[i];
  };
  auto put = [&](uint32_t v) {
    if (wide) out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
  };
  const uint32_t escape = wide ? 0x8000 : kEscape;
  int64_t i = 0;
  while (i < values) {
    // Gives up once the output is no shorter than the data, so a coded sample is strictly smaller
    // than its input.
    if (static_cast<int64_t>(out.size()) >= length) return false;
    const uint32_t v = value(i);
    // A value equal to the escape is written as the escape and a count of 0. This test comes
    // before the run search, since a bare escape would be read as the start of a run.
    if (v == escape) {
      put(escape);
      out.push_back(0);
      ++i;
      continue;
    }
    int repeats = 0;
    while (repeats < kMaxRepeats && i + 1 + repeats < values && value(i + 1 + repeats) == v) ++repeats;
    // The count leaves out the first value, so one run covers up to 256 values. Five bytes of 0x11
    // become 80 04 11. Three equal values or fewer are written out, as a run would save nothing on
    // three bytes.
    if (repeats > 2) {
      put(escape);
      out.push_back(static_cast<uint8_t>(repeats));
      put(v);
    } else {
      for (int r = 0; r <= repeats; ++r) put(v);
    }
    i += repeats + 1;
  }
  if (static_cast<int64_t>(out.size()) >= length) return false;
  return ReplaceData(sample, out);
}

bool DecompacteRunLength(Handle sample) {
  SampleHeader header;
  const Size size = GetHandleSize(sample);
  if (!ReadSampleHeader(sample, &header) || size < kRunLengthStream) return false;
  const bool wide = header.bits == 16;
  const uint8_t* p = Bytes(sample);
  const uint8_t* l = p + kRunLengthLength;
  int64_t length = int64_t{l[0]} << 24 | l[1] << 16 | l[2] << 8 | l[3];
  // Some files hold the length least significant first.
  if (!wide && l[0] != 0 && l[3] == 0) length = l[0] | l[1] << 8 | l[2] << 16;
  const int64_t streamEnd = std::max<int64_t>(kRunLengthStream, size - kSampleSpareBytes);
  // No stream byte expands to more than 103 bytes.
  if (length > (streamEnd - kRunLengthStream) * 103 + 1 || length > INT32_MAX - 32) return false;
  const int64_t width = wide ? 2 : 1;
  const int64_t expected = (length + width - 1) / width * width;
  ByteReader in(p + kRunLengthStream, static_cast<size_t>(streamEnd - kRunLengthStream));
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(expected));
  auto put = [&](uint32_t v) {
    if (wide) {
      int16_t native = static_cast<int16_t>(v);
      uint8_t bytes[2];
      std::memcpy(bytes, &native, 2);
      out.insert(out.end(), bytes, bytes + 2);
    } else {
      out.push_back(static_cast<uint8_t>(v));
    }
  };
  const uint32_t escape = wide ? 0x8000 : kEscape;
  while (in.remaining() > 0 && in.ok()) {
    const uint32_t v = wide ? in.U16BE() : in.U8();
    int copies = 1;
    uint32_t repeated = v;
    if (v == escape) {
      const uint8_t count = in.U8();
      if (count != 0) {
        copies = count + 1;
        repeated = wide ? in.U16BE() : in.U8();
      }
    }
    // Checked before anything is appended, so neither a truncated run nor one past the declared
    // length reaches the output.
    if (!in.ok() || static_cast<int64_t>(out.size()) + copies * width > expected) return false;
    for (int c = 0; c < copies; ++c) put(repeated);
  }
  if (!in.ok() || static_cast<int64_t>(out.size()) != expected) return false;
  // Drops the padding byte that an odd length gains when it is coded as 16-bit values.
  out.resize(static_cast<size_t>(length));
  return ReplaceData(sample, out);
}

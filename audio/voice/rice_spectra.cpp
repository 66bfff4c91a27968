/*
 * Packs a spectrum of 32-bit integers into one block and unpacks it again. Encoding measures the
 * size for every parameter from 1 to 31, keeps the smallest, or raw storage when none beats 32
 * bits a value, and then writes the block. Decoding starts at the parameter byte and undoes the
 * same steps. The size estimate and the writer share the mapping and group rules, and the final
 * handle size comes from the estimate, so both must change together.
 */
#include "audio/voice/rice_spectra.h"

#include <cstring>

#include "toolbox/core/byte_reader.h"

namespace {

constexpr int kMaxRiceParameter = 31;
constexpr uint8_t kLowBitMasks[9] = {0x00, 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF};

// The sign goes to the lowest bit: 3 gives 6 and -3 gives 7. Worked out in 64 bits, because -2^31
// gives 2^32 + 1.
uint64_t ZigZag(int32_t v) {
  return v >= 0 ? 2 * static_cast<uint64_t>(v) : 1 - 2 * static_cast<int64_t>(v);
}

// k-bit groups that d needs; at least one.
int GroupCount(uint64_t d, int k) {
  // k must be at least 1, or the loop would not end for a non-zero d. With k = 4, 300 shrinks to
  // 18, 1 and 0: three groups.
  int g = 0;
  do {
    d >>= k;
    ++g;
  } while (d != 0);
  return g;
}

// Capped at the 32 bits a code can have: k = 5 with 7 groups takes 32 bits, not 35.
int DataBits(int k, int g) { return k * g < 32 ? k * g : 32; }

struct BitWriter {
  uint8_t* out;
  size_t at;
  uint8_t partial;
  int used;  // bits in partial

  void Write(uint32_t value, int n) {
    while (n > 0) {
      const int room = 8 - used;
      // Highest bits go first: with 6 bits used and 5 to write, 2 fill this byte and 3 open the
      // next.
      const int take = n < room ? n : room;
      const uint32_t bits = (value >> (n - take)) & kLowBitMasks[take];
      partial = static_cast<uint8_t>(partial | bits << (room - take));
      used += take;
      n -= take;
      if (used == 8) {
        out[at++] = partial;
        partial = 0;
        used = 0;
      }
    }
  }
  void Flush() {
    if (used > 0) out[at++] = partial;
    partial = 0;
    used = 0;
  }
};

struct BitReader {
  const uint8_t* data;
  size_t size;
  size_t bit;

  bool Read(int n, uint32_t* value) {
    if (static_cast<uint64_t>(n) > size * 8 - bit) return false;
    uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++bit) v = v << 1 | ((data[bit / 8] >> (7 - bit % 8)) & 1);
    *value = v;
    return true;
  }
};

void PutBigEndian(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 24);
  at[1] = static_cast<uint8_t>(value >> 16);
  at[2] = static_cast<uint8_t>(value >> 8);
  at[3] = static_cast<uint8_t>(value);
}

}  // namespace

uint64_t RiceSpectrumBits(const int32_t* values, int32_t count, int k) {
  uint64_t bits = 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint64_t d = ZigZag(values[i]);
    // Its zig-zag code needs 33 bits, more than a value may take.
    if (d > UINT32_MAX) return UINT64_MAX / 2;
    const int g = GroupCount(d, k);
    bits += static_cast<uint64_t>(g + DataBits(k, g));
  }
  return bits;
}

Handle RiceEncodeSpectrum(const int32_t* values, int32_t count) {
  if (count < 0 || static_cast<uint64_t>(count) * 4 + 5 > INT32_MAX) return nullptr;
  // Raw is the starting point and only a smaller size replaces it, so the coded bits fit in the
  // handle allocated at raw size, and ties go to the lower parameter.
  uint64_t best = static_cast<uint64_t>(count) * 32;
  int bestK = 0;
  for (int k = 1; k <= kMaxRiceParameter; ++k) {
    const uint64_t bits = RiceSpectrumBits(values, count, k);
    if (bits < best) {
      best = bits;
      bestK = k;
    }
  }
  Handle h = NewHandleClear(static_cast<Size>(count) * 4 + 5);
  if (!h) return nullptr;
  uint8_t* out = reinterpret_cast<uint8_t*>(*h);
  out[4] = static_cast<uint8_t>(bestK);
  if (bestK == 0) {
    for (int32_t i = 0; i < count; ++i) PutBigEndian(out + 5 + 4 * i, static_cast<uint32_t>(values[i]));
    PutBigEndian(out, static_cast<uint32_t>(count) * 4 + 1);
    return h;
  }
  BitWriter w{out, 5, 0, 0};
  for (int32_t i = 0; i < count; ++i) {
    // The cast loses nothing: a single -2^31 among the values makes every k dearer than raw.
    const uint32_t d = static_cast<uint32_t>(ZigZag(values[i]));
    const int g = GroupCount(d, bestK);
    w.Write(0xFFFFFFFFu, g - 1);
    w.Write(0, 1);
    w.Write(d, DataBits(bestK, g));
  }
  w.Flush();
  PutBigEndian(out, static_cast<uint32_t>(w.at - 4));
  SetHandleSize(h, static_cast<Size>((best + 7) / 8 + 5));
  return h;
}

bool RiceDecodeSpectrum(int32_t* values, const uint8_t* data, size_t size, int32_t count) {
  if (count <= 0) return count == 0;
  if (size < 1) return false;
  const int k = data[0];
  if (k > kMaxRiceParameter) return false;
  if (k == 0) {
    ByteReader in(data + 1, size - 1);
    if (!in.Fits(static_cast<uint64_t>(count), 4)) return false;
    for (int32_t i = 0; i < count; ++i) values[i] = static_cast<int32_t>(in.U32BE());
    return in.ok();
  }
  BitReader in{data + 1, size - 1, 0};
  for (int32_t i = 0; i < count; ++i) {
    int g = 1;
    for (uint32_t bit = 1;; ++g) {
      if (!in.Read(1, &bit)) return false;
      if (bit == 0) break;
      if (g > 32) return false;  // no 32-bit value has that many groups
    }
    uint32_t e = 0;
    if (!in.Read(DataBits(k, g), &e)) return false;
    values[i] = (e & 1) ? -static_cast<int32_t>(e / 2) : static_cast<int32_t>(e / 2);
  }
  return true;
}

// Rounded scaling, tick and width conversions, binary searches and the beat
// grouping of a numerator: the small arithmetic the whole engine shares.
#include <climits>
#include <cmath>
#include <cstring>

#include "engine/model/score_model.h"
#include "toolbox/graphics/resolution_scaling.h"

// A second name for the same variable: a change through either is seen through both.
int32_t& gDrawingZoom = gDrawingResolution;

namespace {

// The largest integer not above value + 0.5, kept inside 32 bits.
int32_t RoundHalfUp(double value) {
  // Halves go upward: 2.5 gives 3 and -2.5 gives -2. The limits are tested before the cast, which
  // is undefined for values outside the range.
  double r = std::floor(value + 0.5);
  if (r >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  if (r <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  return static_cast<int32_t>(r);
}

int32_t Saturate(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace

// A zero in either part counts as a whole note. The division truncates, and a result below one
// tick or beyond 32 bits gives -1.
int64_t TimeSignatureTicks(int32_t numerator, int32_t denominator) {
  if (numerator == 0 || denominator == 0) return TICKS_PER_WHOLE;
  int64_t ticks = static_cast<int64_t>(numerator) * TICKS_PER_WHOLE / denominator;
  if (ticks <= 0 || ticks > INT32_MAX) return -1;
  return ticks;
}

// Exact in 64 bits: floor(a * b / c + 1/2) without a rounding error on large
// products.
int32_t MulDivRound(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return (a != 0 && b != 0) ? INT32_MAX : 0;
  int64_t p = static_cast<int64_t>(a) * b;
  int64_t d = c;
  if (d < 0) {
    p = -p;
    d = -d;
  }
  // floor((2p + d) / 2d), with floor division for negative numerators.
  int64_t n = 2 * p + d;
  // C++ division truncates toward zero, so a negative inexact quotient is lowered by one. For -5 *
  // 1 / 3, n is -7 and the divisor 6: -1 becomes -2.
  int64_t q = n / (2 * d);
  if (n % (2 * d) != 0 && n < 0) --q;
  return Saturate(q);
}

// A nonzero value never becomes 0, so thin distances survive: at a resolution of 36, both 1 and -1
// keep their value. Without a score, 72 leaves v unchanged.
int32_t ScaleToDpi(Partition score, int32_t v) {
  if (v == 0) return 0;
  int32_t dpi = score ? (*score)->hResolution : 72;
  int32_t r = MulDivRound(v, dpi, 72);
  if (r == 0) r = v > 0 ? 1 : -1;
  return r;
}

int32_t ScaleFromDpi(Partition score, int32_t v) {
  if (v == 0) return 0;
  int32_t dpi = score ? (*score)->hResolution : 72;
  if (dpi == 0) return INT32_MAX;
  int32_t r = MulDivRound(v, 72, dpi);
  if (r == 0) r = v > 0 ? 1 : -1;
  return r;
}

// Rounds twice. Only the first step protects small values from becoming 0; at zoom 72, 504 ticks
// give 1 but 500 give 0.
int32_t TicksToWidth(int32_t t) {
  int32_t scaled = RoundHalfUp(static_cast<double>(t) * gDrawingZoom / 72.0);
  if (scaled == 0 && t != 0) scaled = t > 0 ? 1 : -1;
  return RoundHalfUp(static_cast<double>(scaled) * 10.0 / 10080.0);
}

// Undoes TicksToWidth in reverse order: at zoom 72 a width of 1 gives 1008. Apart from width 0,
// the result is at least 1, even for negative widths.
int32_t WidthToTicks(int32_t w) {
  int32_t g = RoundHalfUp(static_cast<double>(w) * 10080.0 * 0.1);
  if (g == 0) return 0;
  if (gDrawingZoom == 0) return INT32_MAX;
  int32_t r = RoundHalfUp(static_cast<double>(g) * 72.0 / gDrawingZoom);
  return r < 1 ? 1 : r;
}

namespace {

template <typename Key>
Key KeyAt(const void* records, int i, int stride, int keyOffset) {
  // Copied bytewise, since a key at an arbitrary stride and offset may not be aligned for its
  // type.
  Key k;
  std::memcpy(&k, static_cast<const char*>(records) + static_cast<size_t>(i) * stride + keyOffset,
              sizeof k);
  return k;
}

// The first record whose key equals v or, when none does, the last whose
// key is below v; -1 before the first key.
template <typename Key>
int BinarySearchKey(const void* records, int count, int stride, int keyOffset, Key v) {
  // Needs records in ascending key order. Among equal keys the first is returned: in 10, 20, 20,
  // 30, searching 20 gives index 1, while 25 gives index 2.
  if (count <= 0 || !records) return -1;
  Key first = KeyAt<Key>(records, 0, stride, keyOffset);
  if (v < first) return -1;
  if (v == first) return 0;
  int low = 0, high = count - 1;
  if (KeyAt<Key>(records, high, stride, keyOffset) < v) return high;
  // key(low) < v <= key(high)
  while (high - low > 1) {
    int mid = (low + high) / 2;
    if (KeyAt<Key>(records, mid, stride, keyOffset) < v)
      low = mid;
    else
      high = mid;
  }
  return KeyAt<Key>(records, high, stride, keyOffset) == v ? high : low;
}

}  // namespace

int BinarySearchLongKey(const void* records, int count, int stride, int keyOffset, int32_t v) {
  return BinarySearchKey<int32_t>(records, count, stride, keyOffset, v);
}

int BinarySearchShortKey(const void* records, int count, int stride, int keyOffset, int16_t v) {
  return BinarySearchKey<int16_t>(records, count, stride, keyOffset, v);
}

// Fixed layout: records of 8 bytes with the float key at offset 4.
int BinarySearchFloatKey(const void* records, int count, float v) {
  return BinarySearchKey<float>(records, count, 8, 4, v);
}

// The order of tests decides: 35 gives 7, 20 gives 5, 12 gives 4, 9 gives 3 and 6 gives 2. Other
// odd numbers, such as 11, return themselves.
int GetBeatGrouping(int n) {
  if (n <= 0) return 0;
  if (n % 7 == 0) return 7;
  if (n % 5 == 0) return 5;
  if (n % 4 == 0) return 4;
  if (n % 2 == 1) return n % 3 == 0 ? 3 : n;
  return 2;
}

// Bit i marks a group boundary after beat i + 1. For 12 the grouping is 4 and the step 3, so bits
// 2, 5 and 8 are set; the final beat gets no bit.
void InitBeatGroupMask(int n, uint16_t mask[8]) {
  int g = GetBeatGrouping(n);
  if (g == 0) {
    mask[0] = 0;
    return;
  }
  // Capped at 128 to stay within the eight words. Bits past m - 2 are left untouched, so callers
  // clear the mask beforehand, as DefaultTimeSignature does.
  int m = n < 128 ? n : 128;
  if (m < 2) return;
  int step = n / g;
  for (int i = 0; i <= m - 2; ++i) {
    uint16_t bit = static_cast<uint16_t>(1u << (i % 16));
    if ((i + 1) % step == 0)
      mask[i / 16] |= bit;
    else
      mask[i / 16] &= static_cast<uint16_t>(~bit);
  }
}

void DefaultTimeSignature(TimeSignature* sig) {
  std::memset(sig, 0, sizeof *sig);
  sig->numerator = 4;
  sig->denominator = 4;
  sig->shownNumerator = 4;
  sig->shownDenominator = 4;
  sig->flagA = 1;
  sig->flagB = 1;
  // Relies on the memset above for the remaining bits; 4 gives step 1, which sets bits 0 to 2.
  InitBeatGroupMask(4, sig->beatGroupMask);
}

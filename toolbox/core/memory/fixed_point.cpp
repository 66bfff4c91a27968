// 16.16 fixed-point multiply and divide on magnitudes, the sign applied last.
#include "toolbox/core/memory.h"

namespace {

uint32_t Magnitude(Fixed value) {
  return value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
}

Fixed WithSign(uint32_t magnitude, bool negative) {
  return static_cast<Fixed>(negative ? 0u - magnitude : magnitude);
}

}  // namespace

Fixed FixMul(Fixed a, Fixed b) {
  const uint32_t x = Magnitude(a);
  const uint32_t y = Magnitude(b);
  const uint32_t xLow = x & 0xFFFF, xHigh = x >> 16;
  const uint32_t yLow = y & 0xFFFF, yHigh = y >> 16;
  // The four partial products of the 16-bit halves; sums wrap to 32 bits.
  const uint32_t product = ((xLow * yLow) >> 16) + xHigh * yLow + xLow * yHigh + ((xHigh * yHigh) << 16);
  return WithSign(product, (a < 0) != (b < 0));
}

Fixed FixDiv(Fixed dividend, Fixed divisor) {
  const uint64_t numerator = static_cast<uint64_t>(Magnitude(dividend)) << 16;
  const uint64_t denominator = Magnitude(divisor);
  // Shift-and-subtract over the 48 bits of the numerator; a zero divisor
  // sets every quotient bit.
  uint64_t remainder = 0;
  uint64_t quotient = 0;
  for (int bit = 47; bit >= 0; --bit) {
    remainder = remainder << 1 | ((numerator >> bit) & 1);
    if (remainder >= denominator) {
      remainder -= denominator;
      quotient |= uint64_t{1} << bit;
    }
  }
  return WithSign(static_cast<uint32_t>(quotient), (dividend < 0) != (divisor < 0));
}

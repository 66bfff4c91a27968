// 16.16 fixed-point multiply and divide.
#include <gtest/gtest.h>

#include "toolbox/core/memory.h"

namespace memory_fixed_point_test {

// Checks FixMul and FixDiv from tables of signed operands, including truncation and a zero
// divisor. F scales by 65536, so 1.0 becomes 0x10000.
constexpr Fixed F(double value) { return static_cast<Fixed>(value * 65536.0); }

TEST(MemoryFixedPoint, FixMul) {
  struct Case {
    Fixed a, b, product;
  } cases[] = {
      {0xC000, 0xC000, 0x9000},  // 0.75 × 0.75 = 0.5625
      {F(-1.5), F(2.0), F(-3.0)},
      {F(-1.5), F(-2.0), F(3.0)},
      {F(1.5), F(-2.0), F(-3.0)},
      {F(100.0), F(0.5), F(50.0)},
      {1, 1, 0},    // truncated toward zero
      {-1, 1, 0},   // magnitudes, so toward zero on both sides
      {3, 0x8000, 1},
      {-3, 0x8000, -1},
      {0, F(1000.0), 0},
  };
  // 3 * 0x8000 is 0x18000, and dropping the low 16 bits leaves 1. For -3 the sign is applied after
  // the cut, giving -1, where shifting the negative product would give -2.
  for (const Case& c : cases) EXPECT_EQ(FixMul(c.a, c.b), c.product) << c.a << " * " << c.b;
}

TEST(MemoryFixedPoint, FixDiv) {
  struct Case {
    Fixed dividend, divisor, quotient;
  } cases[] = {
      {F(1.0), F(2.0), F(0.5)},
      {F(3.0), F(-2.0), F(-1.5)},
      {F(-3.0), F(-2.0), F(1.5)},
      {F(1.0), F(3.0), 0x5555},
      {F(-1.0), F(3.0), -0x5555},  // truncated toward zero
      {F(10.0), F(0.25), F(40.0)},
      {0, F(5.0), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FixDiv(c.dividend, c.divisor), c.quotient) << c.dividend << " / " << c.divisor;
}

TEST(MemoryFixedPoint, FixDivByZeroSetsEveryBit) {
  struct Case {
    Fixed dividend;
    uint32_t raw;
  } cases[] = {{F(1.0), 0xFFFFFFFFu}, {F(-1.0), 1u}, {0, 0xFFFFFFFFu}};
  // The sign is applied to the all-ones value as well: for a negative dividend, negating
  // 0xFFFFFFFF leaves 1. Zero counts as positive.
  for (const Case& c : cases) EXPECT_EQ(static_cast<uint32_t>(FixDiv(c.dividend, 0)), c.raw) << c.dividend;
}

}  // namespace memory_fixed_point_test

// Ticks, dates and the pseudo-random numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "tests/toolbox_core/events_fake_platform.h"
#include "toolbox/core/events.h"

namespace events_time {

// Runs a test body with the local time zone set to UTC.
class UtcZone {
 public:
  UtcZone() {
    const char* tz = std::getenv("TZ");
    had_ = tz != nullptr;
    if (had_) saved_ = tz;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  ~UtcZone() {
    if (had_) setenv("TZ", saved_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  bool had_ = false;
  std::string saved_;
};

TEST(Ticks, MillisecondsTimesThreeOverFiftyIn64Bits) {
  FakePlatform fake;
  struct Case {
    uint64_t milliseconds;
    uint32_t ticks;
  };
  const Case cases[] = {
      {0, 0},
      {16, 0},
      {17, 1},
      {1000, 60},
      // 2^32 ms (49.7 days): the product no longer fits 32 bits.
      {0x100000000ull, static_cast<uint32_t>(0x100000000ull * 3 / 50)},
      // Past 2^32 ticks the count wraps.
      {71582788300ull, 2},
  };
  for (const Case& c : cases) {
    FakePlatform::milliseconds = c.milliseconds;
    EXPECT_EQ(TickCount(), c.ticks) << c.milliseconds;
  }
}

TEST(Dates, SecondsSince1904Have64Bits) {
  FakePlatform fake;
  struct Case {
    int64_t unixSeconds;
    uint64_t macSeconds;
  };
  const Case cases[] = {
      {0, 2082844800ull},
      {1700000000, 3782844800ull},
      {2212122496, 0x100000000ull},  // 2040-02-06 06:28:16 UTC
      {4102444800, 6185289600ull},   // 2100-01-01
  };
  for (const Case& c : cases) {
    FakePlatform::calendarSeconds = c.unixSeconds;
    uint64_t seconds = 0;
    GetDateTime(&seconds);
    EXPECT_EQ(seconds, c.macSeconds);
  }
}

TEST(Dates, SecondsToDateInUtc) {
  UtcZone utc;
  struct Case {
    uint64_t seconds;
    DateTimeRec date;
  };
  const Case cases[] = {
      {2082844800ull, {1970, 1, 1, 0, 0, 0, 5}},
      {0, {1904, 1, 1, 0, 0, 0, 6}},
      {3782844800ull + 59, {2023, 11, 14, 22, 14, 19, 3}},
      {0x100000000ull, {2040, 2, 6, 6, 28, 16, 2}},
      {6185289600ull, {2100, 1, 1, 0, 0, 0, 6}},
      // A date no 16-bit year holds falls back to time 0.
      {UINT64_MAX, {1970, 1, 1, 0, 0, 0, 5}},
  };
  for (const Case& c : cases) {
    DateTimeRec date{};
    SecondsToDate(c.seconds, &date);
    EXPECT_EQ(date.year, c.date.year) << c.seconds;
    EXPECT_EQ(date.month, c.date.month) << c.seconds;
    EXPECT_EQ(date.day, c.date.day) << c.seconds;
    EXPECT_EQ(date.hour, c.date.hour) << c.seconds;
    EXPECT_EQ(date.minute, c.date.minute) << c.seconds;
    EXPECT_EQ(date.second, c.date.second) << c.seconds;
    EXPECT_EQ(date.dayOfWeek, c.date.dayOfWeek) << c.seconds;
  }
}

TEST(RandomNumbers, ParkMillerSequenceFromSeedOne) {
  gRandomSeed = 1;
  EXPECT_EQ(Random(), 16807);
  EXPECT_EQ(Random(), 282475249);
  EXPECT_EQ(Random(), 1622650073);
  EXPECT_EQ(gRandomSeed, 1622650073);
}

TEST(RandomNumbers, StaysTheMinimalStandardGenerator) {
  // The 10000th value from seed 1 is the generator's published check value,
  // and every value stays within 1 .. 2^31 - 2.
  gRandomSeed = 1;
  uint64_t reference = 1;
  for (int i = 1; i <= 10000; ++i) {
    const int32_t value = Random();
    reference = reference * 16807 % 0x7FFFFFFF;
    ASSERT_EQ(static_cast<uint64_t>(value), reference) << "step " << i;
    ASSERT_GT(value, 0);
  }
  EXPECT_EQ(gRandomSeed, 1043618065);
  gRandomSeed = 1;
}

TEST(RandomNumbers, TwoThreadsLoseNoStepOfTheSharedSeed) {
  // The audio output's dither and the interface advance one seed: every
  // call must take its own step of the sequence.
  constexpr int kCalls = 20000;
  gRandomSeed = 1;
  std::vector<int32_t> first(kCalls), second(kCalls);
  std::thread other([&] {
    for (int32_t& value : second) value = Random();
  });
  for (int32_t& value : first) value = Random();
  other.join();
  std::vector<int32_t> all(first);
  all.insert(all.end(), second.begin(), second.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "a step was taken twice";
  uint64_t reference = 1;
  for (int i = 0; i < 2 * kCalls; ++i) reference = reference * 16807 % 0x7FFFFFFF;
  EXPECT_EQ(static_cast<uint64_t>(gRandomSeed), reference);
  gRandomSeed = 1;
}

}  // namespace events_time

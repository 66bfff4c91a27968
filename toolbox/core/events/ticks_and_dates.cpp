// Ticks, dates and the toolbox's pseudo-random numbers.
#include <ctime>

#include "platform/clock_table.h"
#include "toolbox/core/events.h"

int32_t gRandomSeed = 1;

namespace {
// Seconds from 1904-01-01 to 1970-01-01.
constexpr int64_t kSeconds1904To1970 = 2082844800;
}  // namespace

uint32_t TickCount() {
  // The product is formed in 64 bits; the count wraps like the system's.
  return static_cast<uint32_t>(PlatformClock()->Milliseconds() * 3 / 50);
}

void GetDateTime(uint64_t* seconds) {
  if (!seconds) return;
  const int64_t now = PlatformClock()->CalendarSeconds() + kSeconds1904To1970;
  *seconds = now > 0 ? static_cast<uint64_t>(now) : 0;
}

void SecondsToDate(uint64_t seconds, DateTimeRec* date) {
  if (!date) return;
  std::tm parts{};
  bool broken = false;
  // Far beyond what time_t or a 16-bit year can hold counts as a failure.
  if (seconds <= static_cast<uint64_t>(INT64_MAX / 2)) {
    const time_t time = static_cast<time_t>(static_cast<int64_t>(seconds) - kSeconds1904To1970);
    broken = localtime_r(&time, &parts) != nullptr && parts.tm_year + 1900 <= INT16_MAX;
  }
  if (!broken) {
    const time_t zero = 0;
    localtime_r(&zero, &parts);
  }
  date->year = static_cast<int16_t>(parts.tm_year + 1900);
  date->month = static_cast<int16_t>(parts.tm_mon + 1);
  date->day = static_cast<int16_t>(parts.tm_mday);
  date->hour = static_cast<int16_t>(parts.tm_hour);
  date->minute = static_cast<int16_t>(parts.tm_min);
  date->second = static_cast<int16_t>(parts.tm_sec);
  date->dayOfWeek = static_cast<int16_t>(parts.tm_wday + 1);
}

int32_t Random() {
  // seed x 16807 mod (2^31 - 1) in 16-bit halves: the high part's bits
  // above 2^31 fold back in, because 2^31 = 1 modulo 2^31 - 1. The audio
  // output's dither advances the same seed from its own thread, so the
  // step is one atomic exchange.
  int32_t seed = __atomic_load_n(&gRandomSeed, __ATOMIC_RELAXED);
  int32_t next;
  do {
    const uint32_t value = static_cast<uint32_t>(seed);
    const uint32_t lo = 16807 * (value & 0xFFFF);
    const uint32_t hi = 16807 * (value >> 16) + (lo >> 16);
    uint32_t sum = (hi >> 15) + ((hi & 0x7FFF) << 16) + (lo & 0xFFFF);
    // The fold can leave the sum at or past the modulus once more.
    if (sum >= 0x7FFFFFFF) sum -= 0x7FFFFFFF;
    next = static_cast<int32_t>(sum);
  } while (!__atomic_compare_exchange_n(&gRandomSeed, &seed, next, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED));
  return next;
}

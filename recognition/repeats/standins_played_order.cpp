#include "recognition/repeats/standins_played_order.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "recognition/bars/bars.h"
#include "recognition/records/part_records.h"

namespace {

bool ClosesEnding(const RecBar& bar) { return bar.endingAtEnd.kind == 2 || bar.endingAtEnd.kind == 3; }
bool OpensEnding(const RecBar& bar) { return bar.endingAtStart.kind == 1; }

int HighestEndingNumber(uint32_t numbers) {
  int highest = 0;
  for (int n = 0; n < 32; ++n)
    if (numbers & (1u << n)) highest = n + 1;
  return highest;
}

// Bars of the first part, as many as 16-bit indices can name.
long FirstPartBarCount(PDFDocument* document) {
  if (CountPartRecords(document->parts) == 0) return 0;
  return std::min<long>(CountBarRecords(PartAt(document->parts, 0)->bars), INT16_MAX + 1L);
}

Handle HandleOf(const void* bytes, size_t size) {
  Handle handle = NewHandleBudget(Size(size));
  if (handle && size) std::memcpy(*handle, bytes, size);
  return handle;
}

}  // namespace

std::vector<int16_t> UnrollRecognisedBars(PDFDocument* document) {
  std::vector<int16_t> order;
  const long count = FirstPartBarCount(document);
  if (count == 0) return order;
  Handle bars = PartAt(document->parts, 0)->bars;
  long start = 0;       // where a backward repeat returns to
  int32_t pass = 1;     // the pass through that section, from 1
  bool leaving = false;  // its last pass is done; the endings after it still read the pass
  bool returned = false;
  uint32_t ending = 0;  // numbers of the ending being played, 0 outside one
  long b = 0;
  while (b < count && order.size() < kMaxPlayedBars) {
    const RecBar& bar = *BarAt(bars, b);
    if (leaving && ending == 0 && !OpensEnding(bar)) {
      start = b;
      pass = 1;
      leaving = false;
    }
    if (bar.startStyle == kBarForwardRepeat && !returned) {
      start = b;
      pass = 1;
      leaving = false;
    }
    returned = false;
    if (OpensEnding(bar)) {
      const uint32_t numbers = uint32_t(bar.endingAtStart.numbers);
      const bool plays = numbers == 0 || (pass <= 32 && (numbers & (1u << (pass - 1))) != 0);
      // Skipped up to its last bar: the one that closes it or repeats, or
      // the one before the next ending. An ending that nothing closes
      // before the score ends is played: dropping the rest of the score
      // for a closing mark not found would lose more.
      long e = b;
      while (e + 1 < count && !ClosesEnding(*BarAt(bars, e)) && BarAt(bars, e)->endStyle != kBarBackwardRepeat &&
             !OpensEnding(*BarAt(bars, e + 1)))
        ++e;
      const bool closed = e + 1 < count || ClosesEnding(*BarAt(bars, e)) ||
                          BarAt(bars, e)->endStyle == kBarBackwardRepeat;
      if (!plays && closed) {
        if (BarAt(bars, e)->endStyle == kBarBackwardRepeat) leaving = true;
        ending = 0;
        b = e + 1;
        continue;
      }
      ending = numbers == 0 ? ~0u : numbers;
    }
    order.push_back(int16_t(b));
    if (bar.endStyle == kBarBackwardRepeat && !leaving) {
      // An ending "1.2." that repeats is played through as often as it is
      // numbered.
      int32_t times = std::max(2, bar.repeatCount + 1);
      if (ending != 0 && ending != ~0u) times = std::max(times, HighestEndingNumber(ending) + 1);
      if (pass < times) {
        ++pass;
        b = start;
        returned = true;
        ending = 0;
        continue;
      }
      leaving = true;
    }
    if (ClosesEnding(bar)) ending = 0;
    ++b;
  }
  return order;
}

std::string PlayedRangesText(const std::vector<int16_t>& bars) {
  std::string text;
  for (size_t i = 0; i < bars.size();) {
    size_t j = i;
    while (j + 1 < bars.size() && bars[j + 1] == bars[j] + 1) ++j;
    char range[32];
    if (j == i)
      std::snprintf(range, sizeof range, "%d", bars[i] + 1);
    else
      std::snprintf(range, sizeof range, "%d-%d", bars[i] + 1, bars[j] + 1);
    if (!text.empty()) text += ',';
    text += range;
    i = j + 1;
  }
  return text;
}

bool ReadPlayedRanges(const char* text, size_t length, long barCount, std::vector<int16_t>* bars) {
  bars->clear();
  const auto separates = [](unsigned char c) { return c == ',' || c <= 32 || c >= 128; };
  size_t i = 0;
  while (i < length) {
    while (i < length && separates(static_cast<unsigned char>(text[i]))) ++i;
    const size_t tokenStart = i;
    while (i < length && !separates(static_cast<unsigned char>(text[i]))) ++i;
    if (i == tokenStart) break;
    char token[256];
    if (i - tokenStart >= sizeof token) return false;
    std::memcpy(token, text + tokenStart, i - tokenStart);
    token[i - tokenStart] = 0;
    char* end = nullptr;
    long first = std::strtol(token, &end, 10);
    if (end == token) return false;
    if (first < 1 || first > barCount) return false;
    long last = first;
    if (*end == '-') last = std::isdigit(static_cast<unsigned char>(end[1])) ? std::strtol(end + 1, nullptr, 10) : 9999;
    if (last < 1) last = first;
    // Counted from 0 from here on.
    --first;
    last = std::min(last, barCount) - 1;
    // A text read from a file could ask for any number of bars: no more
    // than the engine would play.
    for (long m = first; m <= last && bars->size() < kMaxPlayedBars; ++m) bars->push_back(int16_t(m));
  }
  return true;
}

Handle StandinPlayedRanges(PDFDocument* document) {
  const std::string text = PlayedRangesText(UnrollRecognisedBars(document));
  return HandleOf(text.c_str(), text.size() + 1);
}

Handle StandinPlayedMeasureList(PDFDocument* document, Handle barRanges) {
  std::vector<int16_t> bars;
  bool chosen = false;
  if (barRanges && GetHandleSize(barRanges) > 0) {
    const size_t size = size_t(GetHandleSize(barRanges));
    const char* text = *barRanges;
    const size_t length = size_t(std::find(text, text + size, '\0') - text);
    const long barCount = FirstPartBarCount(document);
    chosen = length > 0 && ReadPlayedRanges(text, length, barCount, &bars);
  }
  if (!chosen) bars = UnrollRecognisedBars(document);
  return HandleOf(bars.data(), bars.size() * sizeof(int16_t));
}

// Repeats implied by lyric verses. A song prints its verses under one
// passage, which is then sung once per verse: where a run of bars carries
// more lyric lines than the result plays it, repeat bar lines are forced
// around the run and its pass count raised, unless the user's bar-line
// corrections say otherwise.
#include <algorithm>
#include <climits>
#include <vector>

#include "pdfcapture/capture.h"
#include "recognition/bars/bars.h"
#include "recognition/corrections/corrections.h"
#include "recognition/records/part_records.h"
#include "recognition/repeats/repeats.h"
#include "recognition/lyrics/lyrics.h"
#include "toolbox/core/debug_switches.h"
#include "toolbox/core/log.h"

namespace {

long FirstPartBarCount(PDFDocument* document) {
  if (CountPartRecords(document->parts) == 0) return 0;
  return CountBarRecords(PartAt(document->parts, 0)->bars);
}

bool DebugMode() { return DebugSwitchOn(kDebugMode); }

// Looking back from the bar before `first` to the start of its section (a
// bar with an ending or a closing bar-line style ends the search, after
// being looked at) for a forward repeat.
bool RepeatStartBefore(Handle bars, long first) {
  for (long b = std::min(first, CountBarRecords(bars)) - 1; b >= 0; --b) {
    const RecBar* bar = BarAt(bars, b);
    if (bar->startStyle == kBarForwardRepeat) return true;
    if (bar->endingAtStart.kind != 0 || bar->endingAtEnd.kind != 0 || bar->endStyle != kBarRegular) return false;
  }
  return false;
}

}  // namespace

void SmoothLyricLines(std::vector<int16_t>* lines) {
  std::vector<int16_t>& l = *lines;
  const long count = long(l.size());
  for (long i = 0; i + 1 < count; ++i)
    if (l[size_t(i)] != l[size_t(i + 1)] && (i >= count - 2 || l[size_t(i)] == l[size_t(i + 2)]))
      l[size_t(i + 1)] = l[size_t(i)];
}

std::vector<int16_t> CountLyricLinesPerBar(PDFDocument* document) {
  const long count = FirstPartBarCount(document);
  std::vector<int16_t> lines(size_t(count), 1);
  bool several = false;
  const long parts = CountPartRecords(document->parts);
  for (long p = 0; p < parts; ++p) {
    if (!PartAt(document->parts, p)->hasLyrics) continue;
    for (long b = 0; b < count; ++b) {
      const int32_t needed = std::min<int32_t>(int32_t(MaxLyricLine(document, p, b)) + 1, INT16_MAX);
      if (needed <= lines[size_t(b)]) continue;
      lines[size_t(b)] = int16_t(needed);
      several = true;
    }
  }
  if (!several) lines.clear();
  return lines;
}

std::vector<int16_t> CountPlaysPerBar(PDFDocument* document) {
  const long count = FirstPartBarCount(document);
  std::vector<int16_t> plays(size_t(count), 0);
  for (long b = 0; b < count; ++b) plays[size_t(b)] = CountBarPlays(document, b);
  return plays;
}

bool AjoutePassagesPourBar(PDFDocument* document, long first, long last, int16_t passes) {
  const long parts = CountPartRecords(document->parts);
  if (parts == 0 || first < 0 || last < first) return false;
  const bool startFound = RepeatStartBefore(PartAt(document->parts, 0)->bars, first);
  const bool startForbidden = FindCorrection(document, int32_t(first), kCorrectionBeginBarLine) != nullptr;
  const bool endForbidden = FindCorrection(document, int32_t(last), kCorrectionEndBarLine) != nullptr;
  const bool log = DebugMode();
  bool changed = false;
  for (long p = 0; p < parts; ++p) {
    Handle bars = PartAt(document->parts, p)->bars;
    const long count = CountBarRecords(bars);
    if (!startFound && !startForbidden && first < count) {
      RecBar* bar = BarAt(bars, first);
      if (bar->startStyle != kBarForwardRepeat) {
        if (log && p == 0) LogPrintf(2, "Repeat start forced bar #%ld", first + 1);
        bar->startStyle = kBarForwardRepeat;
      }
      changed = true;
    }
    if (!endForbidden && last < count) {
      changed = true;
      RecBar* bar = BarAt(bars, last);
      if (bar->endStyle != kBarBackwardRepeat) {
        if (log && p == 0) LogPrintf(2, "Repeat end forced bar #%ld", last + 1);
        bar->endStyle = kBarBackwardRepeat;
      }
      if (bar->repeatCount < passes) {
        if (log && p == 0) LogPrintf(2, "AjoutePassagesPourBar #%ld : %d", last + 1, int(passes));
        bar->repeatCount = int16_t(passes - 1);
      }
    }
  }
  return changed;
}

bool ResolveRepeatsAndEndings(PDFDocument* document) {
  if (!document->options.breakAdjust) return false;
  std::vector<int16_t> lines = CountLyricLinesPerBar(document);
  if (lines.empty()) return false;
  SmoothLyricLines(&lines);
  const std::vector<int16_t> plays = CountPlaysPerBar(document);
  if (plays == lines) return false;
  const long count = long(lines.size());
  bool added = false;
  long a = 0;
  while (a < count) {
    if (lines[size_t(a)] <= plays[size_t(a)]) {
      ++a;
      continue;
    }
    long e = a;
    while (e + 1 < count && lines[size_t(e + 1)] == lines[size_t(a)]) ++e;
    // Runs of fewer than three bars stay as printed.
    if (e > a + 1 && AjoutePassagesPourBar(document, a, e, lines[size_t(e)])) {
      added = true;
      if (std::equal(lines.begin() + e + 1, lines.end(), plays.begin() + e + 1)) break;
    }
    a = e + 1;
  }
  return added;
}

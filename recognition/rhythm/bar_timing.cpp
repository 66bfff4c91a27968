// The times a bar index settles after its correction: the report of bars
// still wrong, onsets carried from correct parts to wrong ones, the times of
// the symbols that are not notes, and every bar's start time in its part.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "pdfcapture/capture.h"
#include "recognition/bars/bars.h"
#include "recognition/records/document_messages.h"
#include "recognition/rhythm/rhythm.h"
#include "recognition/rhythm/rhythm_symbols.h"
#include "toolbox/core/log.h"
#include "toolbox/core/resources.h"

namespace {

constexpr int16_t kMessageBarDuration = 5;
constexpr int16_t kRecognitionTexts = 131;
constexpr int16_t kTextBarDuration = 8, kTextNoteHead = 9;
// Heads checked for their stem: not the white, slash or diamond ones.
constexpr int32_t kUncheckedHeads[] = {104, 111, 158, 159, 250, 1280, 4097};
// Text symbols are timed on this grid (a 64th-note triplet).
constexpr int32_t kTextTimeGrid = 2520;


long PartCount(PDFDocument* document) { return CountPartRecords(document->parts); }


// Notes and rests that carry onsets from one part to another.
bool CarriesOnset(const RecSymbol& s) {
  return (s.kind == kSymbolNote && !s.isGrace) || (s.kind == kSymbolRest && s.displayedDuration < kHalfTicks);
}

// The head counters are 16-bit: a long score stops them at their largest
// value rather than turning them negative.
void CountUp(int16_t* counter) {
  if (*counter < std::numeric_limits<int16_t>::max()) ++*counter;
}

bool IsCheckedHead(int32_t code) {
  for (int32_t unchecked : kUncheckedHeads)
    if (code == unchecked) return false;
  return !IsWhiteShapedHeadCode(code) && !IsStemmedNoteCode(code);
}

// The onset of the first note or rest right of x on the staff (any staff
// with -1); the bar's physical duration when all lie left of x, 0 when
// there are none.
int32_t OnsetRightOf(const RecBar& bar, float x, int staff) {
  bool any = false;
  for (long i = 0; i < CountSymbols(bar.symbols); ++i) {
    const RecSymbol& s = *SymbolAt(bar.symbols, i);
    if (!IsTimedNote(s) || (staff >= 0 && s.staff != staff)) continue;
    any = true;
    if (s.XBar > x) return s.TimeInBar;
  }
  return any ? bar.physicalDuration : 0;
}

// Where a reader finds the bar: its part (number and printed name), the
// staff of its page counted from the top, the page, and its printed number.
std::string BarPlace(const RecPart& part, long barIndex) {
  const RecBar* bar = BarAt(part.bars, barIndex);
  const std::string name = CutUtf8(NameTextUtf8(part.name.nameText), 60);
  char text[160];
  std::snprintf(text, sizeof text, "part %ld%s%s%s, staff %ld, page %ld, bar %ld", long(part.partIndex) + 1,
                name.empty() ? "" : " \"", name.c_str(), name.empty() ? "" : "\"", long(bar->staffIndex) + 1,
                long(bar->pageIndex) + 1, long(PrintedBarNumber(part, barIndex)));
  return text;
}

}  // namespace

void CheckBarDurations(PDFDocument* document, long barIndex) {
  for (long p = 0; p < PartCount(document); ++p) {
    RecPart* part = PartAt(document->parts, p);
    RecBar* bar = PartBar(part, barIndex);
    if (!bar) continue;
    const RecBar* next = PartBar(part, barIndex + 1);
    // Repeats, the first and the last bar are often incomplete on purpose.
    if (!part->isTablature && document->captureSettings.errorBarDuration && barIndex > 0 && next &&
        bar->expectedDuration != 0 && bar->physicalDuration != 0 &&
        bar->expectedDuration != bar->physicalDuration && bar->startStyle != kBarForwardRepeat &&
        bar->endStyle != kBarBackwardRepeat && next->startStyle != kBarForwardRepeat) {
      const std::string where = BarPlace(*part, barIndex);
      const std::string text = std::string(InterfaceString(kRecognitionTexts, kTextBarDuration)) + " (" + where + ")";
      AddDocumentMessage(document, kMessageBarDuration, bar->pageIndex, (bar->xLeft + bar->xRight) / 2, bar->yTop,
                         text.c_str());
      LogError("pdfmerge", __LINE__, "Incorrect bar duration : %ld instead of %ld (%s)",
               static_cast<long>(bar->physicalDuration), static_cast<long>(bar->expectedDuration), where.c_str());
    }
    for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
      const RecSymbol& s = *SymbolAt(bar->symbols, i);
      if (s.kind != kSymbolNote || s.isGrace || !IsCheckedHead(s.glyphCode)) continue;
      if (!s.note.stemNotFound) {
        CountUp(&document->headCheckCount);
        continue;
      }
      CountUp(&document->headProblemCount);
      AddDocumentMessage(document, kMessageBarDuration, bar->pageIndex, s.xPage, s.yPage,
                         InterfaceString(kRecognitionTexts, kTextNoteHead));
    }
  }
}

long FindTimeMapIndex(const TimeMap& map, float x) {
  long found = -1;
  for (long i = 0; i < static_cast<long>(map.size()); ++i)
    if (map[i].x <= x) found = i;
  return found;
}

void AddTimeMapEntry(TimeMap* map, int32_t time, float x) {
  for (const TimeMapEntry& e : *map)
    if (e.x == x && e.time == time) return;
  map->insert(map->begin() + (FindTimeMapIndex(*map, x) + 1), TimeMapEntry{x, time});
}

int32_t MapTimeAtX(const TimeMap& map, int32_t time, float x) {
  const long i = FindTimeMapIndex(map, x);
  if (i < 0) return time;
  const TimeMapEntry& e = map[i];
  const int64_t lo = x != e.x ? e.time : (i == 0 ? 0 : int64_t{map[i - 1].time} + 1);
  const int64_t hi = i == static_cast<long>(map.size()) - 1 ? time : int64_t{map[i + 1].time} - 1;
  if (time >= lo && time <= hi) return time;
  return i == 0 ? 0 : e.time;
}

void AlignTimesAcrossParts(PDFDocument* document, long barIndex) {
  TimeMap map;
  for (long p = 0; p < PartCount(document); ++p) {
    const RecBar* bar = PartBar(PartAt(document->parts, p), barIndex);
    if (!bar || bar->expectedDuration != bar->physicalDuration) continue;
    for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
      const RecSymbol& s = *SymbolAt(bar->symbols, i);
      if (CarriesOnset(s)) AddTimeMapEntry(&map, s.TimeInBar, s.XBar);
    }
  }
  if (map.empty()) return;
  for (long p = 0; p < PartCount(document); ++p) {
    RecBar* bar = PartBar(PartAt(document->parts, p), barIndex);
    if (!bar || bar->expectedDuration == bar->physicalDuration) continue;
    const int32_t expected = bar->expectedDuration;
    int32_t floor = 0;
    for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
      RecSymbol* s = SymbolAt(bar->symbols, i);
      if (!CarriesOnset(*s)) continue;
      s->TimeInBar = std::max(MapTimeAtX(map, s->TimeInBar, s->XBar), floor);
      floor = s->TimeInBar;
      if (int64_t{s->TimeInBar} + s->compatibleDuration <= expected) continue;
      const int64_t start = int64_t{expected} - s->compatibleDuration;
      if (start >= 0) {
        s->TimeInBar = static_cast<int32_t>(start);
        continue;
      }
      // Longer than the whole bar: shrunk to it.
      s->TimeInBar = 0;
      if (s->compatibleDuration != 0) {
        const double real = std::round(static_cast<double>(expected) * s->realDuration / s->compatibleDuration);
        if (real >= std::numeric_limits<int32_t>::min() && real <= std::numeric_limits<int32_t>::max())
          s->realDuration = static_cast<int32_t>(real);
      }
      s->compatibleDuration = expected;
    }
  }
}

void TimeTextSymbols(RecBar* bar) {
  const long count = CountSymbols(bar->symbols);
  const int32_t duration = bar->physicalDuration != 0 ? bar->physicalDuration : bar->expectedDuration;
  for (long t = 0; t < count; ++t) {
    RecSymbol* text = SymbolAt(bar->symbols, t);
    if (text->kind != kSymbolHarmony && text->kind != kSymbolDirection) continue;
    float leftX = bar->contentLeft - bar->xLeft, rightX = bar->xRight - bar->xLeft;
    int64_t leftTime = 0, rightTime = duration;
    for (long i = 0; i < count; ++i) {
      const RecSymbol& s = *SymbolAt(bar->symbols, i);
      if (!IsTimedNote(s) || s.realDuration == duration) continue;
      if (s.XBar <= text->XBar && s.XBar > leftX) {
        leftX = s.XBar;
        leftTime = s.TimeInBar;
      }
      if (s.XBar >= text->XBar && s.XBar < rightX) {
        rightX = s.XBar;
        rightTime = s.TimeInBar;
      }
    }
    double time;
    if (text->XBar <= leftX)
      time = static_cast<double>(leftTime);
    else if (leftX == rightX)
      time = (leftTime + rightTime) / 2.0;
    else
      time = leftTime + (rightTime - leftTime) * static_cast<double>(text->XBar - leftX) / (rightX - leftX);
    // A text that runs over the bar line (a "D.S." centred on it, a FINE
    // over the bar's last note) stands at the bar's end: past it, it would
    // lengthen the bar.
    if (duration > 0) time = std::min(time, static_cast<double>(duration));
    const int64_t whole = std::max<int64_t>(0, static_cast<int64_t>(std::clamp(std::trunc(time), -1e12, 1e12)));
    text->TimeInBar = ClampToInt32(whole / kTextTimeGrid * kTextTimeGrid);
  }
  // A grace note leads to the first principal note right of it.
  for (long g = 0; g < count; ++g) {
    RecSymbol* grace = SymbolAt(bar->symbols, g);
    if (grace->kind != kSymbolNote || !grace->isGrace) continue;
    const RecSymbol* principal = nullptr;
    for (long i = 0; i < count; ++i) {
      const RecSymbol& s = *SymbolAt(bar->symbols, i);
      if (s.kind != kSymbolNote || s.isGrace || s.staff != grace->staff || s.XBar < grace->XBar - 0.01f) continue;
      if (!principal || s.TimeInBar < principal->TimeInBar) principal = &s;
    }
    grace->TimeInBar = principal ? principal->TimeInBar : 0;
    if (principal) grace->voice = principal->voice;
  }
}

void TimeNonNoteSymbols(PDFDocument* document, long barIndex) {
  for (long p = 0; p < PartCount(document); ++p) {
    RecPart* part = PartAt(document->parts, p);
    RecBar* bar = PartBar(part, barIndex);
    if (!bar) continue;
    const long count = CountSymbols(bar->symbols);
    for (int staff = 0; staff < std::max<int>(1, part->staffCount); ++staff) {
      int64_t end[kVoiceCount] = {};
      for (long i = 0; i < count; ++i) {
        RecSymbol* s = SymbolAt(bar->symbols, i);
        if (s->staff != staff || s->voice < 0 || s->voice >= kVoiceCount) continue;
        if (IsNoteOrRest(*s))
          end[s->voice] = std::max(end[s->voice], int64_t{s->TimeInBar} + s->compatibleDuration);
        else if (s->kind != kSymbolClef && s->kind != kSymbolTimeSignature)
          s->TimeInBar = ClampToInt32(end[s->voice]);
      }
    }
    for (long i = 0; i < count; ++i) {
      RecSymbol* s = SymbolAt(bar->symbols, i);
      if (s->kind == kSymbolClef) s->TimeInBar = OnsetRightOf(*bar, s->XBar, s->staff);
      if (s->kind == kSymbolTimeSignature) s->TimeInBar = OnsetRightOf(*bar, s->XBar, -1);
    }
    TimeTextSymbols(bar);
  }
}

void ComputeStartTimes(PDFDocument* document) {
  for (long p = 0; p < PartCount(document); ++p) {
    RecPart* part = PartAt(document->parts, p);
    int64_t start = 0;
    for (long b = 0; b < CountBarRecords(part->bars); ++b) {
      RecBar* bar = BarAt(part->bars, b);
      bar->startTime = ClampToInt32(start);
      for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
        RecSymbol* s = SymbolAt(bar->symbols, i);
        s->absoluteTime = ClampToInt32(int64_t{s->TimeInBar} + bar->startTime);
      }
      start += bar->expectedDuration;
    }
  }
}

// Durations from the notated values, the provisional onsets of a bar, and
// the preparation of every part's symbols for the rhythm correction.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "recognition/records/clef_pitch.h"
#include "recognition/rhythm/rhythm.h"
#include "recognition/rhythm/rhythm_symbols.h"
#include "recognition/symbols/symbols.h"

namespace {

constexpr int16_t kNoPosition = -9999;
// Notes and rests closer than this share an onset.
constexpr float kSameOnsetGap = 4;



// The notated value with its tuplet and dots; the displayed value when a
// ratio out of a PDF makes it too large to keep.
int32_t NotatedDuration(const RecSymbol& s) {
  const int64_t total = NotatedLength(s, s.dots);
  return FitsInt32(total) ? static_cast<int32_t>(total) : s.displayedDuration;
}

// Folds a diatonic index into the state's range by octaves of seven steps.
int32_t FoldDiatonicIndex(int64_t e) {
  if (e < 0) e += 7 * ((-e + 6) / 7);
  if (e >= kPitchStateSize) e -= 7 * ((e - kPitchStateSize) / 7 + 1);
  return static_cast<int32_t>(e);
}

int StaffSlot(int16_t staff) { return std::clamp<int>(staff, 0, kMaxPartStaves - 1); }

}  // namespace

SymbolCopies CopyBarSymbols(const RecBar& bar) {
  const long count = CountSymbols(bar.symbols);
  SymbolCopies copies(static_cast<size_t>(count));
  if (count > 0) std::memcpy(copies.data(), *bar.symbols, static_cast<size_t>(count) * sizeof(RecSymbol));
  return copies;
}

void PutBarSymbols(RecBar* bar, const SymbolCopies& symbols) {
  if (!bar->symbols) return;
  const Size size = static_cast<Size>(symbols.size() * sizeof(RecSymbol));
  if (GetHandleSize(bar->symbols) != size) {
    SetHandleSize(bar->symbols, size);
    if (GetHandleSize(bar->symbols) != size) return;
  }
  if (!symbols.empty()) std::memcpy(*bar->symbols, symbols.data(), static_cast<size_t>(size));
}

void ComputeDurations(RecSymbol* s) {
  double ratio = 1;
  if (s->realDuration != 0 && s->compatibleDuration != 0 && s->realDuration != s->compatibleDuration)
    ratio = static_cast<double>(s->realDuration) / s->compatibleDuration;
  s->compatibleDuration = s->isGrace ? 0 : NotatedDuration(*s);
  const double real = std::floor(s->compatibleDuration * ratio + 0.5);
  s->realDuration = FitsInt32(real) ? static_cast<int32_t>(real) : s->compatibleDuration;
}

bool IsMeasureRest(const RecSymbol& s) {
  if (s.kind != kSymbolRest) return false;
  return s.measureRestKind == 2 || s.measureRestKind == 3 ||
         (s.measureRestKind == 0 && s.compatibleDuration == kWholeTicks);
}

bool IsWholeBarRest(const RecSymbol* symbols, long index, long count) {
  const RecSymbol& s = symbols[index];
  if (s.measureRestKind == 3) return true;
  if (s.measureRestKind != 0 || !IsMeasureRest(s)) return false;
  for (long i = 0; i < count; ++i)
    if (i != index && IsNoteOrRest(symbols[i]) && symbols[i].staff == s.staff) return false;
  return true;
}

void ComputeProvisionalTimes(RecBar* bar, bool recomputeDurations) {
  const long count = CountSymbols(bar->symbols);
  int64_t t = 0, step = 0;
  float previousX = -1;
  bool hasGrace = false;
  for (long i = 0; i < count; ++i) {
    RecSymbol* s = SymbolAt(bar->symbols, i);
    if (s->kind == kSymbolNote && s->note.masterStem) PropagateStemDirection(bar, *s);
    if (IsNoteOrRest(*s)) {
      if (recomputeDurations) ComputeDurations(s);
      if (s->kind == kSymbolNote && s->isGrace) hasGrace = true;
      if (IsMeasureRest(*s)) {
        t += step;
        step = 0;
        s->TimeInBar = 0;
        continue;
      }
      if (std::fabs(s->XBar - previousX) >= kSameOnsetGap) {
        t += step;
        step = s->compatibleDuration;
      } else if ((s->compatibleDuration != 0 && s->compatibleDuration < step) || step == 0) {
        step = s->compatibleDuration;
      }
      previousX = s->XBar;
      s->TimeInBar = static_cast<int32_t>(std::clamp<int64_t>(t, 0, std::numeric_limits<int32_t>::max()));
    } else if (s->kind == kSymbolHarmony) {
      const float width = bar->xRight - bar->xLeft;
      if (width != 0) {
        const double time = std::trunc(static_cast<double>(bar->physicalDuration) * s->XBar / width);
        if (FitsInt32(time)) s->TimeInBar = static_cast<int32_t>(time);
      }
    } else {
      t += step;
      step = 0;
      s->TimeInBar = static_cast<int32_t>(std::clamp<int64_t>(t, 0, std::numeric_limits<int32_t>::max()));
    }
  }
  if (hasGrace) {
    int64_t next = std::min<int64_t>(t + step, std::numeric_limits<int32_t>::max());
    for (long i = count - 1; i >= 0; --i) {
      RecSymbol* s = SymbolAt(bar->symbols, i);
      if (s->kind == kSymbolNote && s->isGrace)
        s->TimeInBar = static_cast<int32_t>(next);
      else
        next = s->TimeInBar;
    }
  }
  ShareChordStems(bar);
}

void ApplyPitchState(int16_t state[kPitchStateSize], RecBar* bar, StaffClefs* clefs) {
  if (bar->keyAtStart.keyPresent) InitKeyState(bar->keyAtStart, state);
  int16_t inBar[kPitchStateSize];
  std::memcpy(inBar, state, sizeof inBar);
  const long count = CountSymbols(bar->symbols);
  for (long i = 0; i < count; ++i) {
    RecSymbol* s = SymbolAt(bar->symbols, i);
    const int slot = StaffSlot(s->staff);
    if (s->kind == kSymbolClef) {
      clefs->clef[slot] = s->clef;
      clefs->present[slot] = true;
      continue;
    }
    if (s->kind != kSymbolNote || s->note.PosVerticale == kNoPosition) continue;
    int32_t octave = 0, step = 0;
    GetClefBottomLine(clefs->present[slot] ? &clefs->clef[slot] : nullptr, &octave, &step);
    const int32_t e = FoldDiatonicIndex(int64_t{step} + 7 * int64_t{octave} - s->note.PosVerticale - 14);
    if (s->accidental < 0)
      s->accidentalShift = inBar[e];
    else
      inBar[e] = s->accidentalShift;
  }
}

void PrepareRhythmSymbols(PDFDocument* document) {
  const long parts = CountPartRecords(document->parts);
  for (long p = 0; p < parts; ++p) {
    RecPart* part = PartAt(document->parts, p);
    StaffClefs clefs{};
    int16_t state[kPitchStateSize] = {};
    const long bars = CountBarRecords(part->bars);
    for (long b = 0; b < bars; ++b) {
      RecBar* bar = BarAt(part->bars, b);
      ComputeProvisionalTimes(bar, true);
      const long count = CountSymbols(bar->symbols);
      for (long i = 0; i < count; ++i) {
        RecSymbol* s = SymbolAt(bar->symbols, i);
        s->tiedVoice = -1;
        if (IsNoteOrRest(*s)) ComputeDurations(s);
        s->partOfSymbol = static_cast<int16_t>(p);
        s->XBarInitial = s->XBar;
        s->indexInBar = static_cast<int32_t>(i);
        s->selfRef = static_cast<int32_t>(i);
        if (!IsMeasureRest(*s))
          s->measureRestKind = 1;
        else
          s->measureRestKind = IsWholeBarRest(SymbolAt(bar->symbols, 0), i, count) ? 3 : 2;
      }
      if (!part->isTablature) ApplyPitchState(state, bar, &clefs);
    }
  }
}

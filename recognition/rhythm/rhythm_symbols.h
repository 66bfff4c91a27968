// What the rhythm's own files ask of symbols, bars and values: the kinds
// that take time, a part's bar by index, and durations kept in 32 bits.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "recognition/rhythm/rhythm.h"

inline bool IsNoteOrRest(const RecSymbol& s) { return s.kind == kSymbolNote || s.kind == kSymbolRest; }
// A note that is not a grace note, or a rest.
inline bool IsTimedNote(const RecSymbol& s) { return s.kind == kSymbolRest || (s.kind == kSymbolNote && !s.isGrace); }

// The notated length of a note or rest in ticks: its value with its tuplet
// ratio and the given number of dots (up to two count).
inline int64_t NotatedLength(const RecSymbol& s, int dots) {
  int64_t base = s.displayedDuration;
  if (s.multiplicateur != 0) base = base * s.diviseur / s.multiplicateur;
  int64_t total = base;
  if (dots >= 1) total += base / 2;
  if (dots >= 2) total += base / 4;
  return total;
}

inline bool FitsInt32(int64_t value) {
  return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}
inline bool FitsInt32(double value) {
  return std::isfinite(value) && value >= std::numeric_limits<int32_t>::min() &&
         value <= std::numeric_limits<int32_t>::max();
}
// The length in ticks of a bar under the time signature; 0 when it names
// none or no bar of that length can be counted in 32 bits.
inline int32_t TimeSignatureLength(const TimeSignatureRecord& t) {
  if (t.numerator <= 0 || t.denominator <= 0) return 0;
  const int64_t length = int64_t{t.numerator} * kWholeTicks / t.denominator;
  return FitsInt32(length) ? static_cast<int32_t>(length) : 0;
}
inline int32_t ClampToInt32(int64_t value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Bar barIndex of the part; null when the part has no such bar.
inline RecBar* PartBar(RecPart* part, long barIndex) {
  return barIndex >= 0 && barIndex < CountBarRecords(part->bars) ? BarAt(part->bars, barIndex) : nullptr;
}
inline RecBar* PartBar(PDFDocument* document, long part, long barIndex) {
  return PartBar(PartAt(document->parts, part), barIndex);
}

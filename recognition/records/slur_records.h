// One end of a slur or a tie, kept in the `slurs` list of the note at
// that end.
#pragma once

#include <cstdint>

#include "pdfcapture/capture.h"

struct SlurEnd {
  int32_t slurId;  // the drawing's object index; joined halves share the start's
  FloatRect box;
  uint8_t curveAbove;
  uint8_t isStart;
  uint8_t placeAbove;
  uint8_t broken;  // continues over a system end
  uint8_t joined;
  FloatRect partnerBox;
  uint8_t fromSystemStart;
  int16_t staff;
  float offset;
  int32_t notePdfIndex;
  uint8_t isTie;
  uint8_t drawingKind;  // 1 a line
  int16_t pageIndex;
  int32_t noteIndex;  // the owning note's place in its bar, while ties are built
  uint8_t crossLinked;
};

inline long CountSlurEnds(Handle ends) {
  return ends ? static_cast<long>(GetHandleSize(ends) / static_cast<Size>(sizeof(SlurEnd))) : 0;
}
inline SlurEnd* SlurEndAt(Handle ends, long index) { return reinterpret_cast<SlurEnd*>(*ends) + index; }

/*
 * Converts a curve's points to floats, up to the end mark or the array's capacity, then sets a
 * solid black pen; the pen routines ignore the points and the kind handed to them.
 */
#include "engine/model/curve_pens.h"

#include "toolbox/graphics/quickdraw.h"

namespace {

void UseSolidBlackPen() {
  if (!GetPort()) return;
  static const Pattern kBlack = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
  PenPat(&kBlack);
}

}  // namespace

int SetCurvePoints(const CurvePoint* points) {
  CurvePointF converted[kMaxCurvePoints];
  int count = 0;
  // The count is tested first, so a list of 16 points needs no end mark.
  while (points && count < kMaxCurvePoints && points[count].x != kCurveEnd) {
    converted[count] = {static_cast<float>(points[count].x), static_cast<float>(points[count].y),
                        static_cast<float>(points[count].thickness)};
    ++count;
  }
  PrepareCurve(converted, count);
  return count;
}

void PrepareCurve(const CurvePointF*, int) { UseSolidBlackPen(); }

void PrepareCurveOfKind(int32_t, const CurvePointF*) { UseSolidBlackPen(); }

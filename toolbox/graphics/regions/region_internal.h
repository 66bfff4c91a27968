// Scan-line form of regions used by the algebra, the tests and the builders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "toolbox/graphics/quickdraw.h"

namespace qd {

struct ScanLine {
  int16_t row;
  std::vector<int16_t> points;  // ascending inversion points
};

// Scan lines of a region; a rectangular region gives its two edges (with
// -32768 and 32767 pulled in so that no value equals the terminator; an
// empty rectangle gives (0: 0, 0) twice).
std::vector<ScanLine> DecodeRgn(RgnHandle rgn);
// Checks and splits scan-line words (rows ascending, points ascending,
// every line and the whole ended by 0x7FFF, nothing after).
bool ParseScanLines(const int16_t* words, size_t count, std::vector<ScanLine>* lines);
// Stores scan lines into the region. With `finish`, a one-rectangle result
// becomes a 10-byte region, no scan line the empty region, and the box is
// computed; otherwise the box is left to the caller.
bool WriteScanLines(RgnHandle rgn, const std::vector<ScanLine>& lines, bool finish);
// Points in exactly one of the two sorted lists.
std::vector<int16_t> XorPoints(const std::vector<int16_t>& a, const std::vector<int16_t>& b);
// Joins intervals that touch; drops empty ones.
std::vector<int16_t> NormalizePoints(const std::vector<int16_t>& points);
// The intervals in effect at row v.
std::vector<int16_t> RgnStateAt(RgnHandle rgn, int32_t v);

enum class RgnOp { kSect, kUnion, kDiff, kXor };
void CombineRgns(RgnHandle a, RgnHandle b, RgnHandle dst, int32_t firstRow, int32_t lastRow, RgnOp op);

}  // namespace qd

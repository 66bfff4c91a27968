// Lines QuickDraw cannot draw by itself: dashed lines, and lines swept by a
// rectangular pen of any size filled with anti-aliasing.
#pragma once

#include <cstdint>

// Dashes of dash length separated by gaps of the same length from the
// start; the last dash runs on to the end. A line shorter than two dashes,
// or a dash length that is not positive, is drawn solid.
void DrawDashedLine(int16_t startH, int16_t startV, int16_t endH, int16_t endV, float dashLength);

// The area a width x height pen sweeps along the segment, anti-aliased. A
// negative side is 0.8 of the port's pen; a side of 0 is 0.1.
void DrawAntialiasedPenLine(float x1, float y1, float x2, float y2, float width, float height);

// Dashed lines and anti-aliased pen lines.
#include "toolbox/graphics/scaled_lines.h"

#include <cmath>
#include <utility>

#include "toolbox/graphics/antialiased_path.h"
#include "toolbox/graphics/quickdraw.h"

namespace {

int16_t Truncate16(double v) {
  if (!(v == v)) return 0;
  if (v >= 32767.0) return 32767;
  if (v <= -32768.0) return -32768;
  return static_cast<int16_t>(v);
}

}  // namespace

void DrawDashedLine(int16_t startH, int16_t startV, int16_t endH, int16_t endV, float dashLength) {
  if (!GetPort()) return;
  const double dh = static_cast<double>(endH) - startH, dv = static_cast<double>(endV) - startV;
  const double n = dashLength > 0 ? std::hypot(dh, dv) / dashLength : 0.0;
  MoveTo(startH, startV);
  if (n > 1) {
    const double uh = dh / n, uv = dv / n;
    for (int32_t k = 0; k < n - 1; k += 2) {
      MoveTo(Truncate16(startH + k * uh), Truncate16(startV + k * uv));
      LineTo(Truncate16(startH + (k + 1) * uh), Truncate16(startV + (k + 1) * uv));
    }
  }
  LineTo(endH, endV);
}

void DrawAntialiasedPenLine(float x1, float y1, float x2, float y2, float width, float height) {
  GrafPtr port = GetPort();
  if (!port) return;
  if (width < 0) width = 0.8f * port->pnSize.h;
  if (height < 0) height = 0.8f * port->pnSize.v;
  if (width == 0) width = 0.1f;
  if (height == 0) height = 0.1f;
  if (x2 < x1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const float w = width, h = height;
  float corners[6][2];
  if (y1 < y2) {
    const float c[6][2] = {{x1, y1}, {x1 + w, y1}, {x2 + w, y2}, {x2 + w, y2 + h}, {x2, y2 + h}, {x1, y1 + h}};
    std::copy(&c[0][0], &c[0][0] + 12, &corners[0][0]);
  } else {
    const float c[6][2] = {{x1, y1}, {x2, y2}, {x2 + w, y2}, {x2 + w, y2 + h}, {x1 + w, y1 + h}, {x1, y1 + h}};
    std::copy(&c[0][0], &c[0][0] + 12, &corners[0][0]);
  }
  // Controls at the midpoints of the two edges keep each edge straight.
  BezierPoint outline[6];
  for (int i = 0; i < 6; ++i) {
    const float* p = corners[(i + 5) % 6];
    const float* c = corners[i];
    const float* n = corners[(i + 1) % 6];
    outline[i] = {c[0], c[1], (p[0] + c[0]) / 2, (p[1] + c[1]) / 2, (c[0] + n[0]) / 2, (c[1] + n[1]) / 2};
  }
  DrawAntialiasedPath(outline, 6, kOutlineFill, 1, 0, 0, 4.0f, 0.0f, true);
}

// An outline stream as a Type 3 glyph capture, or a line of the learned
// glyph base, hands it over: store it in a Type 3 manager, then measure,
// draw and hand it to identification.
#include <cstring>

#include "pdfcapture/fonts/type3_font.h"
#include "pdfcapture/outlines/glyph_raster.h"
#include "toolbox/core/memory.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  fuzz::QuietCapture();
  fuzz::DrawIntoCoverage();
  Type3GlyphManager* manager = NewType3Manager();
  if (!manager) return 0;
  Handle outline = NewHandleBudget(static_cast<Size>(size));
  if (outline && size > 0) std::memcpy(*outline, data, size);
  const double matrix[6] = {0.01, 0, 0, 0.01, 0, 0};
  const int32_t glyph = outline ? StoreType3Glyph(manager, &outline, 65, matrix) : -1;
  if (outline) DisposeHandleBudget(outline);  // not taken over
  if (glyph >= 0) {
    const GlyphMatrix drawn{matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]};
    FloatRect box;
    GetType3GlyphBounds(manager, glyph, 10, 200, 12, &drawn, &box);
    DrawGlyphType3(manager, glyph, 10, 200, 12, &drawn);
    float a, b, c, d, e;
    MeasureType3GlyphAsBar(manager, glyph, 10, 200, 12, 1, &a, &b, &c, &d, &e);
    TakeType3GlyphForOCR(manager, glyph);  // the manager's own outline
  }
  FreeType3Manager(manager);
  return 0;
}

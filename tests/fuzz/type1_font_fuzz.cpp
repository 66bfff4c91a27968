// A Type 1 font program as a PDF embeds it (cleartext, eexec part, maybe
// PFB segments): read it, then measure and draw each glyph.
#include "pdfcapture/fonts/type1_font.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietCapture();
  fuzz::DrawIntoCoverage();
  Type1GlyphManager* manager = NewType1Manager();
  if (!manager) return 0;
  InitType1Manager(manager, data, size, "Fuzz", nullptr);
  const int32_t count = GetType1GlyphCount(manager);
  for (int32_t n = 0; n < count && n < 64; ++n) {
    const int32_t glyph = GetNthType1Glyph(manager, n);
    if (glyph < 0) break;
    FloatRect box;
    GetType1GlyphBounds(manager, glyph, 10, 200, 24, &box);
    DrawGlyphType1(manager, glyph, 10, 200, 24, nullptr);
    float a, b, c, d, e;
    MeasureType1GlyphAsBar(manager, glyph, 10, 200, 24, 1, &a, &b, &c, &d, &e);
  }
  GlyphInfo info;
  for (int32_t code = 0; code < 256; code += 17) MapCodeToGlyphNumberType1(manager, code, &info);
  FreeType1Manager(manager);
  return 0;
}

// A compact font (CFF, Type 1C, CID-keyed or not): read it, then measure and
// draw each glyph.
#include "pdfcapture/fonts/type1c_font.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietCapture();
  fuzz::DrawIntoCoverage();
  Type1CGlyphManager* manager = NewType1CManager();
  if (!manager) return 0;
  if (InitType1CManagerWithNames(manager, data, size, nullptr, "Fuzz")) {
    const int32_t count = CountType1CGlyphs(manager);
    for (int32_t glyph = 0; glyph < count && glyph < 64; ++glyph) {
      FloatRect box;
      GetType1CGlyphBounds(manager, glyph, 10, 200, 24, &box);
      float a, b, c, d, e;
      MeasureType1CGlyphAsBar(manager, glyph, 10, 200, 24, 1, &a, &b, &c, &d, &e);
    }
    GlyphInfo info;
    for (int32_t code = 0; code < 256; code += 17) MapCodeToGlyphNumberType1C(manager, code, &info);
  }
  FreeType1CManager(manager);
  return 0;
}

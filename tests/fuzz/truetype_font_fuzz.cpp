// A TrueType font file: read its tables, then map codes and measure and
// draw each glyph.
#include "pdfcapture/fonts/truetype_font.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INT32_MAX) return 0;
  fuzz::QuietCapture();
  fuzz::DrawIntoCoverage();
  TrueTypeGlyphManager* manager = NewTrueTypeManager();
  if (!manager) return 0;
  SetCurrentFontFile(data, static_cast<int32_t>(size));
  if (LoadTrueTypeFont(manager, "Fuzz")) {
    GlyphInfo info;
    for (int32_t code = 0; code < 256; code += 7) {
      MapCodeToGlyphNumberTrueType(manager, static_cast<uint16_t>(code), code, &info, code & 1, code & 2);
    }
    const int32_t count = CountTrueTypeGlyphs(manager);
    for (int32_t glyph = 0; glyph < count && glyph < 64; ++glyph) {
      FloatRect box;
      GetTrueTypeGlyphBounds(manager, glyph, 10, 200, 24, &box);
      DrawGlyphTrueType(manager, glyph, 10, 200, 24, nullptr);
      float a, b, c, d, e;
      MeasureTrueTypeGlyphAsBar(manager, glyph, 10, 200, 24, 1, &a, &b, &c, &d, &e);
    }
  }
  SetCurrentFontFile(nullptr, 0);
  FreeTrueTypeManager(manager);
  return 0;
}

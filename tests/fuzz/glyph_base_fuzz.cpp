// A learned glyph base "BrisolaBase.txt" as a user's folder may hold it:
// read into memory.
#include <cstdio>

#include "pdfcapture/identification/glyph_base.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::InputFile input(".txt");
  fuzz::QuietCapture();
  if (!input.Hold(data, size)) return 0;
  FILE* file = std::fopen(input.path(), "rb");
  if (!file) return 0;
  ForgetGlyphBase();
  ReadGlyphBaseFrom(file);
  std::fclose(file);
  ForgetGlyphBase();
  return 0;
}

// A trained filter file: read, and when accepted, evaluated on one glyph
// (an accepted filter must be safe to run).
#include <vector>

#include "pdfcapture/identification/filter_evaluation.h"
#include "pdfcapture/identification/filter_files.h"
#include "platform/platform.h"
#include "tests/fuzz/fuzz_support.h"

namespace {
const PlatformAlertOps kSilent = {[](const char*, const char*) {}, [] {}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::InputFile input(".flt");
  SetPlatformAlert(&kSilent);
  if (!input.Hold(data, size)) return 0;
  OCRFilter* filter = LoadOCRFilter(input.path());
  if (!filter) return 0;
  // A bar with a notch: ink (255) on white.
  std::vector<uint8_t> glyph(24 * 24, 0);
  for (int y = 4; y < 20; ++y)
    for (int x = 6; x < 18; ++x) glyph[y * 24 + x] = (x == 11 && y > 10) ? 0 : 255;
  FilterInput prepared;
  if (filter->windowWidth >= 2 && filter->windowWidth <= 1024 && filter->windowHeight >= 2 &&
      filter->windowHeight <= 1024 &&
      PrepareFilterInput(filter->ScalingType, &prepared, filter->windowWidth, filter->windowHeight,
                         24, 24, 24, filter, glyph.data())) {
    EvaluateOCRFilter(filter, prepared);
  }
  FreeOCRFilter(filter);
  return 0;
}

// Stand-in, with its final signature, for the Type 3 glyph manager, which
// is not built yet; it moves to that module when it lands.
#include "pdfcapture/recording.h"

// Without a Type 3 glyph manager the outline has nowhere to live: it is
// dropped, and the character code stands for the glyph number.
int32_t AddType3Glyph(PDFDocument*, const double*) {
  if (gCaptureState.type3Outline) {
    DisposeHandleBudget(gCaptureState.type3Outline);
    gCaptureState.type3Outline = nullptr;
  }
  return gCaptureState.type3Code;
}

#include "app/preferences/annotation_drawing_mode.h"

const AnnotationDrawingOps* gScreenDrawingOps = nullptr;
const AnnotationDrawingOps* gSvgDrawingOps = nullptr;

void SetAnnotationDrawingMode(uint32_t mode) {
  // The SVG routines are borrowed for one export: the mode keeps naming the
  // screen, so that the saved record brings the screen back.
  if (mode != kDrawSvg) gAnnotationDrawing.mode = mode;
  const AnnotationDrawingOps* ops = nullptr;
  if (mode == kDrawScreen || mode == kDrawScreenQuick)
    ops = gScreenDrawingOps;
  else if (mode == kDrawSvg)
    ops = gSvgDrawingOps;
  if (ops) gAnnotationDrawing.ops = *ops;
}

/*
 * Copies what the recording operations need out of Poppler's graphics state into plain records, so
 * that they need no Poppler types. One function reads the matrix, line style, colours and clip
 * box; the other refills a path buffer owned by the caller. The path points into that buffer's own
 * vectors, so the buffer has to stay unchanged while the path is in use.
 */
#include "pdfcapture/device/output_device_state.h"

#include <poppler/GfxState.h>

namespace {

// A missing space or colour yields all zeros. Poppler's fixed-point components become fractions,
// so 0x10000 is stored as 1.0.
CaptureColour ReadColour(GfxColorSpace* space, const GfxColor* colour) {
  CaptureColour out{};
  if (!space || !colour) return out;
  GfxRGB rgb;
  space->getRGB(colour, &rgb);
  GfxCMYK cmyk;
  space->getCMYK(colour, &cmyk);
  out.red = colToDbl(rgb.r);
  out.green = colToDbl(rgb.g);
  out.blue = colToDbl(rgb.b);
  out.cyan = colToDbl(cmyk.c);
  out.magenta = colToDbl(cmyk.m);
  out.yellow = colToDbl(cmyk.y);
  out.black = colToDbl(cmyk.k);
  return out;
}

}  // namespace

void ReadCaptureState(GfxState* state, CaptureGraphicState* out) {
  const double* ctm = state->getCTM();
  for (int i = 0; i < 6; ++i) out->ctm[i] = ctm[i];
  out->lineWidth = state->getLineWidth();
  out->lineJoin = state->getLineJoin();
  out->lineCap = state->getLineCap();
  out->fill = ReadColour(state->getFillColorSpace(), state->getFillColor());
  out->stroke = ReadColour(state->getStrokeColorSpace(), state->getStrokeColor());
  // The device is upside down, so the box's lesser y is its top.
  state->getClipBBox(&out->clipLeft, &out->clipTop, &out->clipRight, &out->clipBottom);
}

void ReadCapturePath(GfxState* state, CapturePathBuffer* out) {
  out->points.clear();
  out->subpaths.clear();
  const GfxPath* path = state->getPath();
  int subpathCount = path ? path->getNumSubpaths() : 0;
  // Start indexes are kept, not pointers, because a later push_back may move the points; pointers
  // are formed once all points are in.
  std::vector<size_t> starts;
  for (int s = 0; s < subpathCount; ++s) {
    const GfxSubpath* subpath = path->getSubpath(s);
    starts.push_back(out->points.size());
    int n = subpath->getNumPoints();
    for (int i = 0; i < n; ++i) {
      // Poppler flags both control points of a cubic segment; the recording
      // expects the flag on the first one only.
      bool curve = subpath->getCurve(i) && !(i > 0 && subpath->getCurve(i - 1) && out->points.back().curve);
      // A start point followed by one cubic arrives flagged 0,1,1,0 and is stored as 0,1,0,0.
      out->points.push_back({subpath->getX(i), subpath->getY(i), static_cast<uint8_t>(curve ? 1 : 0)});
    }
  }
  for (int s = 0; s < subpathCount; ++s) {
    // With subpaths of 4 and 3 points, starts are 0 and 4, giving lengths 4 and 3.
    size_t end = s + 1 < subpathCount ? starts[s + 1] : out->points.size();
    out->subpaths.push_back({out->points.data() + starts[s], end - starts[s],
                             static_cast<uint8_t>(path->getSubpath(s)->isClosed() ? 1 : 0)});
  }
  out->path = {out->subpaths.data(), out->subpaths.size()};
}

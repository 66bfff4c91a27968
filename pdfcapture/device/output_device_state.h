// The output device's reading of Poppler's graphics state into the
// library-free records of the recording operations.
#pragma once

#include <vector>

#include "pdfcapture/device/recording.h"

class GfxState;

// The current path copied out of the state; View() stays valid while the
// buffer lives.
struct CapturePathBuffer {
  std::vector<CapturePoint> points;
  std::vector<CaptureSubpath> subpaths;
  CapturePath path{nullptr, 0};
  const CapturePath* View() { return &path; }
};

void ReadCaptureState(GfxState* state, CaptureGraphicState* out);
void ReadCapturePath(GfxState* state, CapturePathBuffer* out);

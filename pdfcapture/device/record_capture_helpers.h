// Small helpers shared by the recording files.
#pragma once

#include <cstdint>

#include "pdfcapture/device/recording.h"
#include "toolbox/core/quickdraw_types.h"

// "STROKE", "FILL", "EOFILL", "XORFILL", "CLIP", "EOCLIP"; "?" otherwise.
const char* DrawModeName(int32_t mode);
// Disposes the handle (if any) and clears the variable.
void DisposeCaptureHandle(Handle* handle);
// A 0-to-1 component as 0 to 65535, out-of-range values held at the edges.
uint16_t ColourComponent(double value);
RGBColor CaptureRGB(const CaptureColour* colour);
// (x, y) -> (a x + c y + e, b x + d y + f).
void TransformPoint(const double ctm[6], double x, double y, double* outX, double* outY);

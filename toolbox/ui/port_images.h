// Every port draws into its own image and records the touched rectangles in
// five slots; the message pump hands them to the native windows as invalid
// areas and the paint handling copies the images to the screen. A
// see-through window shows its image blended over what lies behind it.
#pragma once

#include <cstdint>

#include "toolbox/ui/window_list.h"

// Adds (left, top) to (right, bottom), inclusive, in port coordinates.
void AddDirtyRect(GrafPtr port, int16_t left, int16_t top, int16_t right, int16_t bottom);
void AddPortDirtyRect(int16_t left, int16_t top, int16_t right, int16_t bottom);
bool FlushPortDirtyRects(GrafPtr port, PlatformWindow native);
void FlushAllWindows();
// Copies a block; coordinates in layer units, times their scales.
void BlitScaled(PlatformDC* destination, int16_t destinationScale, int16_t x, int16_t y,
                int16_t width, int16_t height, PlatformDC* source, int16_t sourceScale,
                int16_t sourceX, int16_t sourceY);
void BlitWindowImage(ToolboxWindow* window, int16_t x, int16_t y, int16_t width, int16_t height,
                     int16_t sourceX, int16_t sourceY, bool ownImage);
void UpdatePixelScale();
RgnHandle GetGrayRgn();

// See-through windows.
void ComposeSeeThroughRect(const Rect* r, ToolboxWindow* window);
void MarkSeeThroughOverlap(ToolboxWindow* front, ToolboxWindow* window, const Rect* r);
void UpdateSeeThroughWindows(ToolboxWindow* window);
void InvalidateBehind(ToolboxWindow* window, const Rect* global);
// One colour byte of a see-through window over its background.
inline uint8_t SeeThroughBlend(uint8_t background, uint8_t own, int16_t transparency) {
  const int32_t t = int32_t(transparency) * 255 / 1000;
  return uint8_t((int32_t(background) * t + int32_t(own) * (255 - t)) / 256);
}

// The paint handling of the layer's window procedures: the invalid part of
// the native window copied from its image.
void PaintWindow(PlatformWindow native, const char* className);

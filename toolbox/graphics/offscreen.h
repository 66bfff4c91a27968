// Offscreen worlds: ports used as 24-bit drawing surfaces (blue, green, red
// bytes, rows top-down) with an optional alpha buffer (width x height
// bytes, 0 transparent, 255 opaque), the device bitmap behind every port,
// and the pixel operations run on offscreens: alpha, fills, gradients,
// compositing, scaling, cropping, and the image effects built on them.
// None of these records into an open picture; coordinates are buffer
// coordinates with (0,0) the top-left pixel.
#pragma once

#include <cstdint>

#include "toolbox/graphics/quickdraw.h"

struct PlatformBitmap;
struct PlatformDC;

// ---- Buffers ----

// Each output may be null. Bytes per pixel is always 3; the alpha row
// bytes are the width; the alpha address may be null.
void GetGWorldBuffers(GWorldPtr world, Rect* bounds, uint8_t** pixels, int32_t* rowBytes,
                      int16_t* bytesPerPixel, uint8_t** alpha, int32_t* alphaRowBytes,
                      int16_t* alphaBytesPerPixel);
void NewGWorldAlphaBuffer(GWorldPtr world);
// Width = r->right, height = r->bottom; with a cleared alpha buffer.
GWorldPtr NewAlphaGWorld(const Rect* r);

// ---- Pixels and alpha ----

void SetGWorldPixelRGB(GWorldPtr world, int16_t column, int16_t row, int16_t red, int16_t green,
                       int16_t blue);
void SetGWorldAlpha(GWorldPtr world, int16_t percent);
void SetGWorldAlphaFromKeyColor(GWorldPtr world, const char* text);
void MakeAlphaFromGrey(GWorldPtr world);
void InvertGWorldAlpha(GWorldPtr world);
void ScaleGWorldAlpha(GWorldPtr world, double percent);

// ---- Fills and gradients ----

// Modes: 0 blend into the colour (exact at 100 %), 1 blend, 2 set colour
// and alpha.
void FillGWorldRectAlpha(GWorldPtr world, const Rect* r, int16_t red, int16_t green,
                         int16_t blue, int16_t percent, int16_t mode);
struct GradientColor {
  int16_t red, green, blue;
};
void FillGWorldRectCornerGradient(GWorldPtr world, const Rect* r, GradientColor topLeft,
                                  GradientColor topRight, GradientColor bottomLeft,
                                  GradientColor bottomRight);
void FillGWorldRectAngleGradient(GWorldPtr world, int16_t length, double angle, const Rect* r,
                                 GradientColor start, GradientColor end);

// ---- Compositing, scaling, cropping ----

enum : int16_t {
  kCompositeOver = 0,
  kCompositeCopy = 1,
  kCompositeCopyColor = 2,
  kCompositeAdd = 3,
  kCompositeSubtract = 4,
  kCompositeDarken = 5,
  kCompositeLighten = 6,
  kCompositeMultiply = 7,
  kCompositeDoubleMultiply = 8,
};
void CompositeGWorld(GWorldPtr source, GWorldPtr destination, int16_t column, int16_t row,
                     int16_t mode);
GWorldPtr ScaleGWorld(GWorldPtr world, double width, double height);
GWorldPtr ScaleGWorldToRect(GWorldPtr world, const Rect* r);
GWorldPtr ResizeGWorldCanvas(GWorldPtr world, int16_t top, int16_t left, int16_t bottom,
                             int16_t right);
GWorldPtr CropGWorld(GWorldPtr world, const Rect* r);
void CopyGWorldCentered(GWorldPtr source, GWorldPtr destination);
GWorldPtr DuplicateGWorld(GWorldPtr world);
void DrawGWorld(GWorldPtr world, const Rect* sourceRect, const Rect* destinationRect,
                uint8_t useAlpha);

// ---- Image effects ----

GWorldPtr RotateGWorld(GWorldPtr world, double angle);
GWorldPtr MakeBlurredShadow(GWorldPtr world, int16_t dx, int16_t dy, int16_t red, int16_t green,
                            int16_t blue, int16_t radius, int16_t opacity, int16_t* imageColumn,
                            int16_t* imageRow);
void ApplyInnerShadow(GWorldPtr world, int16_t dx, int16_t dy, int16_t red, int16_t green,
                      int16_t blue, int16_t radius, int16_t opacity);
void BlurGWorldHorizontal(GWorldPtr world, int16_t radius, uint8_t blurAlpha, uint8_t blurColor);
void BlurGWorldVertical(GWorldPtr world, int16_t radius, uint8_t blurAlpha, uint8_t blurColor);
void AdjustGWorldBrightnessSaturation(GWorldPtr world, double brightness, double saturation);
void RotateGWorldHue(GWorldPtr world, int16_t angle);
void ScaleGWorldColors(GWorldPtr world, double factor);

// ---- Device bitmaps of ports ----

// Creates a top-down bitmap of width x scale by height x scale pixels and a
// memory context holding it; returns the bitmap the context held before.
// Outputs are cleared first; a failed bitmap leaves *bitmap null.
PlatformBitmap* NewPortDIB(int16_t device, int16_t width, int16_t height, int16_t scale,
                           int16_t depth, uint8_t** bits, PlatformBitmap** bitmap, PlatformDC** dc,
                           int32_t* rowBytes);
// (Re)creates the port's bitmap when forced or when the size changed, the
// old content copied at (h, v). Returns whether the port has a bitmap.
bool AttachPortDIB(GrafPtr port, int16_t width, int16_t height, int16_t h, int16_t v, bool force);

// Puts AttachPortDIB into gGraphicsServices.
void InstallOffscreenServices();

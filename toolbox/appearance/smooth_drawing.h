// Smooth drawing: anti-aliased lines, rectangles, rounded rectangles, ovals
// and capsules, stroked or filled with one colour or a gradient of two to
// four colours, and PNG pictures read from files; what the Mac look is
// drawn with. Coordinates are the port's image coordinates (its frame
// included); every drawing switches the port into them for the call.
#pragma once

#include <cstdint>

#include "toolbox/core/memory.h"
#include "toolbox/graphics/quickdraw.h"

// One node of a path, stored as is in the path's handle.
struct PathNode {
  float x, y;        // anchor
  float inX, inY;    // incoming control
  float outX, outY;  // outgoing control
};
static_assert(sizeof(PathNode) == 24, "stored record");

struct ShapeGeometry {
  float left, top, right, bottom;
  float radius;  // negative: fully rounded
};

struct ShapePaint {
  float penWidth;
  uint8_t horizontal;  // the gradient runs left to right, else top to bottom
  int16_t colourCount;  // 1 to 4
  RGBColor colours[4];
};

enum : int16_t { kShapeRectangle = 0, kShapeRoundRect = 1, kShapeOval = 2, kShapeLine = 3 };

// Node count = handle size / 24. A null path sets the memory error -109,
// an invalid one -111; nothing is appended then.
void AppendPathNode(Handle path, float inX, float inY, float x, float y, float outX, float outY);
void OffsetPath(Handle path, float dx, float dy);
// A new path of the shape; an unknown kind gives an empty path. Null when
// memory is short.
Handle NewShapePath(int16_t kind, const ShapeGeometry* geometry);

void GradientFillPath(Handle path, const ShapeGeometry* geometry, const ShapePaint* paint);
void FillShape(int16_t kind, const ShapeGeometry* geometry, const ShapePaint* paint);
void GradientFillShape(int16_t kind, const float rect[4], float radius, uint8_t horizontal, const float colour1[3],
                       const float colour2[3]);
// Rectangles as left, top, right, bottom; colours as r, g, b fractions.
void GradientRoundRect3(const float rect[4], float radius, const float colours[3][3]);
void GradientRoundRect4(const float rect[4], float radius, const float colours[4][3]);

void SmoothStrokeLine(float x1, float y1, float x2, float y2, float width, float r, float g, float b);
void SmoothStrokeRect(const Rect* rect, float width, float r, float g, float b);
void SmoothStrokeRoundRect(const Rect* rect, float width, float radius, float r, float g, float b);
void SmoothFillRect(const Rect* rect, float r, float g, float b);
void SmoothFillRoundRect(const Rect* rect, float r, float g, float b);
void SmoothFillOval(const Rect* rect);
void SmoothGradientRoundRect(const Rect* rect, float radius, uint32_t colour1, uint32_t colour2, uint32_t colour3);
void SmoothStrokeRoundRectRGB(const Rect* rect, uint32_t colour, float width, float radius);
void SmoothGreyGradientRect(uint8_t horizontal, const Rect* rect, float grey1, float grey2);
// A negative grey3 gives a two-grey fill of grey1 and grey2.
void SmoothGreyGradientRoundRect(const Rect* rect, float radius, float grey1, float grey2, float grey3, float grey4);

// True when the PNG file was drawn at 1.3 times the rectangle's size from
// its top-left; false for a file that cannot be read or decoded.
bool DrawPNGFileScaled(const Rect* rect, const char* path);
// The pixel size asked of the scaler and the rectangle drawn into, for a
// port of that pixel scale.
void GetScaledPNGPlacement(const Rect* rect, int16_t scale, double* width, double* height, Rect* drawn);

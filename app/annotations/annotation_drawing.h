// The one drawing context through which annotations, their handles, the
// page zones and the palette's previews draw: a state (pen, opacity,
// rotation about a centre, two colours and the gradient direction, font
// settings, the polygon being built) and a table of 15 operations. The
// screen back end draws into the current port, smooth and translucent; the
// SVG back end writes the same drawing through the SVG writer. Callers set
// the state and call the operations, never a port or the writer directly.
#pragma once

#include <cstdint>

#include "toolbox/core/memory.h"
#include "toolbox/core/quickdraw_types.h"
#include "toolbox/graphics/svg.h"  // BezierPoint: one path segment

// Modes of the shape operations.
enum : int16_t {
  kAnnotationErase = 0,          // the back colour
  kAnnotationPaint = 1,          // colour 1
  kAnnotationGradientFill = 2,   // colour 1 to colour 2
  kAnnotationFrame = 3,          // colour 1, the pen size
  kAnnotationGradientFrame = 4,  // the gradient, the pen size
};
// Kinds of the path operation.
enum : int16_t { kAnnotationPathFill = 0, kAnnotationPathOpen = 1, kAnnotationPathClosed = 2 };

struct AnnotationPictureInfo {
  int16_t width, height;
};

// Fill rule, cap, join and miter limit, handed unchanged to the smooth
// drawing or the SVG writer.
struct AnnotationPathOptions {
  int16_t fillRule;
  int16_t cap;
  int16_t join;
  float penFactor;
};

// Table: varies by kind (the drawing mode: the screen or the SVG writer).
struct AnnotationDrawingOps {
  void (*Begin)();
  void (*End)();
  void (*LineTo)(float h, float v);
  void (*Rectangle)(const Rect* r, int16_t mode);
  void (*RoundRect)(const Rect* r, int16_t mode, float radius);
  void (*Oval)(const Rect* r, int16_t mode);
  // UTF-8 text at the pen; the pen advances by its width.
  void (*Text)(const char* text, int32_t offset, int32_t length);
  // A closed polygon of the (h, v) float pairs of points.
  void (*Polygon)(Handle points, int16_t mode, AnnotationPathOptions options);
  float (*TextWidth)(const char* text, int32_t offset, int32_t length);
  void (*FontMetrics)(float* ascent, float* descent, float* widMax, float* leading);
  void (*Path)(const BezierPoint* segments, int32_t count, int16_t kind, AnnotationPathOptions options);
  bool (*PictureInfo)(Handle data, AnnotationPictureInfo* info);
  // Encoded PNG or JPEG data scaled into the rectangle.
  void (*Picture)(Handle data, const Rect* r);
  // Drawing clipped to the rectangle until EndTextBox gets the result.
  intptr_t (*BeginTextBox)(const Rect* r);
  void (*EndTextBox)(intptr_t saved);
};

struct AnnotationDrawingContext {
  float penH, penV;
  float penWidth, penHeight;
  float opacity;
  float rotation;  // degrees; positive turns counter-clockwise on the page
  float centreH, centreV;
  RGBColor color1;
  RGBColor backColor;
  uint8_t gradientAlongHeight;
  RGBColor color2;
  int16_t font;
  int16_t face;
  int16_t textMode;
  float textSize;
  float spaceExtra;
  Handle polygonPoints;
  Rect polygonBounds;
  AnnotationDrawingOps ops;
  uint32_t mode;  // the drawing mode that chose ops: 'Vemo' at start
};

extern AnnotationDrawingContext gAnnotationDrawing;

// Pen 1 x 1, opacity 1, no rotation, centre (0, 0).
void ResetAnnotationDrawingState();

// ---- Polygons ----
// A new empty point list (the caller disposes of it after drawing), bounds
// reset to 32767 / -32767.
void BeginAnnotationPolygon();
// Appends the pen point; the bounds widen by it, cut to whole numbers.
void AddAnnotationPolygonPoint();
void AnnotationTriangle(const Rect* r, int16_t mode);
void AnnotationOctagon(const Rect* r, int16_t mode);

// ---- Back ends ----
AnnotationDrawingOps ScreenAnnotationDrawingOps();
AnnotationDrawingOps SvgAnnotationDrawingOps();
void InstallAnnotationScreenBackEnd();

// ---- Geometry shared by the back ends ----
// (h, v) turned by degrees about (ch, cv), counter-clockwise on the page
// for a positive angle.
void RotateAnnotationPoint(float degrees, float ch, float cv, float* h, float* v);
// Whole-pixel bounds of the rectangle turned by degrees about (ch, cv).
Rect TurnedRectBounds(const Rect* r, float degrees, float ch, float cv);
// A straight segment: both controls at the edge's midpoint.
BezierPoint StraightSegment(float h, float v, float previousH, float previousV, float nextH, float nextV);

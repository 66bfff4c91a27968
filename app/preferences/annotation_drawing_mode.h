// The annotation drawing mode: which set of routines annotations are drawn
// through, the screen's or the SVG writer's. Callers that draw into SVG save
// the whole record, switch to 'Svgf' and put the record back afterwards.
#pragma once

#include <cstdint>

#include "toolbox/core/folders.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/quickdraw_types.h"

// The 15 drawing operations of a back end, in table order.
struct AnnotationDrawingOps {
  void (*Begin)();
  void (*End)();
  void (*LineTo)(float h, float v);
  void (*Rectangle)(const Rect* r, int16_t mode);
  void (*RoundRectangle)(const Rect* r, int16_t mode, float radius);
  void (*Oval)(const Rect* r, int16_t mode);
  void (*Text)(const char* text, int32_t offset, int32_t length);
  void (*Polygon)(Handle points, int16_t mode, int16_t option1, int16_t option2, int16_t option3,
                  float penFactor);
  float (*TextWidth)(const char* text, int32_t offset, int32_t length);
  void (*FontMetrics)(float* ascent, float* descent, float* widest, float* leading);
  void (*Path)(const void* segments, int32_t count, int16_t kind, int16_t options, float penFactor);
  void (*PictureInformation)(Handle data, void* information);
  void (*Picture)(Handle data, const Rect* r);
  intptr_t (*BeginTextBox)(const Rect* r);
  void (*EndTextBox)(intptr_t saved);
};

constexpr uint32_t kDrawScreen = FourCharCode("Vemo");
constexpr uint32_t kDrawScreenQuick = FourCharCode("Quck");
constexpr uint32_t kDrawSvg = FourCharCode("Svgf");
constexpr uint32_t kDrawCore = FourCharCode("core");

struct AnnotationDrawingBackEnd {
  uint32_t mode;  // 'Vemo' at start
  AnnotationDrawingOps ops;
};
extern AnnotationDrawingBackEnd gAnnotationDrawing;

// The two back ends' tables, installed by the drawing back ends; null until
// then, and a null table is never installed.
extern const AnnotationDrawingOps* gScreenDrawingOps;
extern const AnnotationDrawingOps* gSvgDrawingOps;

// Unless mode is 'Svgf' it becomes the current mode. 'Vemo' and 'Quck'
// install the screen routines, 'Svgf' the SVG routines; any other code
// leaves the routines as they are.
void SetAnnotationDrawingMode(uint32_t mode);

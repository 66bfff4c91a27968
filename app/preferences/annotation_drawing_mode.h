// The annotation drawing mode: which set of routines annotations are drawn
// through, the screen's or the SVG writer's. Callers that draw into SVG save
// the whole record, switch to 'Svgf' and put the record back afterwards.
#pragma once

#include <cstdint>

#include "app/annotations/annotation_drawing.h"
#include "toolbox/core/folders.h"

constexpr uint32_t kDrawScreen = FourCharCode("Vemo");
constexpr uint32_t kDrawScreenQuick = FourCharCode("Quck");
constexpr uint32_t kDrawSvg = FourCharCode("Svgf");
constexpr uint32_t kDrawCore = FourCharCode("core");

// The mode and the routines are fields of the one drawing context
// (gAnnotationDrawing), saved and restored with it.
using AnnotationDrawingBackEnd = AnnotationDrawingContext;

// The two back ends' tables, installed by the drawing back ends; null until
// then, and a null table is never installed.
extern const AnnotationDrawingOps* gScreenDrawingOps;
extern const AnnotationDrawingOps* gSvgDrawingOps;

// Unless mode is 'Svgf' it becomes the current mode. 'Vemo' and 'Quck'
// install the screen routines, 'Svgf' the SVG routines; any other code
// leaves the routines as they are.
void SetAnnotationDrawingMode(uint32_t mode);

// Drawing annotations through the drawing context: the note ('Post') with
// its shadow, fill, picture, frame, arrow and text, the hand-drawn shapes
// and their path builder and random numbers, the arrow's outline, all
// annotations of a window with their handles, the exports of a page's
// annotations as pixels and as SVG, the standalone SVG of one annotation
// and the fade that follows the playback position.
#pragma once

#include <cstdint>
#include <vector>

#include "app/annotations/annotation_list.h"
#include "toolbox/graphics/svg.h"  // BezierPoint

// ---- Random numbers of the hand-drawn shapes ----
// One step of the minimal standard generator, on 16-bit halves and
// without a final reduction.
int32_t ParkMillerStep(int32_t x);
void SeedAnnotationRandom(int32_t seed);
// Steps, then (x & 0xFFFF) / 65535.
float NextAnnotationRandom();

// ---- The path builder ----
struct AnnotationPath {
  float h, v;          // current point
  float inH, inV;      // the incoming control of the current point
  bool closed;
  std::vector<BezierPoint> segments;
};

// ---- The note ----
// Draws the note at view rectangle R with the zoom and the opacity factor.
void DrawPostAnnotation(Annotation* record, float zoom, const Rect* view, float opacity);
// The hand-drawn ellipse ('circ') and rectangle ('fram'), stroke or fill form,
// and the highlighter stroke, over R.
void DrawHandDrawnEllipse(const Annotation* record, float zoom, const Rect* view, bool fill);
void DrawHandDrawnRectangle(const Annotation* record, float zoom, const Rect* view, bool fill);
void DrawHighlighter(const Annotation* record, float zoom, const Rect* view);

// ---- The arrow ----
// The number of shaft elements of a body over a shaft of length s with the
// half width hb: beads and diamonds take 2 hb each, drops 3 hb; 0 when none
// fits (the shaft is then joined straight).
int32_t ArrowShaftElementCount(uint32_t body, float shaft, float hb);
// The closed outline (or outlines: the head and the tail apart for the
// body 'none') in view pixels, before the arrow's rotation; the midpoint
// and the rotation in degrees come out.
std::vector<std::vector<BezierPoint>> ArrowOutlines(const Annotation* record, float zoom, const Rect* view,
                                                    float* midH, float* midV, float* degrees);
void DrawAnnotationArrow(const Annotation* record, float zoom, const Rect* view, float opacity);

// ---- Windows and pages ----
void DrawAnnotations(DocumentWindow* window);
void DrawAnnotation(DocumentWindow* window, Annotation* record);
// Handles of a selected annotation; start and end may be null.
void DrawAnnotationHandles(const Rect* r, const Point* start, const Point* end);
// Bounds of the rectangle turned by degrees about (ch, cv), whole pixels.
void RotatedBounds(const Rect* in, Rect* out, float ch, float cv, float degrees);
// Draws the page's annotations into the current port at frame x scale.
void DrawPageAnnotationsForExport(DocumentWindow* window, long page, float scale);
// Writes the page's annotations into the SVG document being written:
// scale s = output width / page width, x moved by offset.
void WritePageAnnotationsSVG(DocumentWindow* window, long page, float outputWidth, float pageWidth, float offset);
// The standalone SVG document of one annotation, or null.
Handle WriteAnnotationSVGDocument(Annotation* record, DocumentWindow* window, float* scale);

// ---- The fade ----
// The factor an annotation moves toward at play position p (bars from 1,
// p <= 0 when not playing) on that pass.
float AnnotationTargetOpacity(const Annotation* record, float position, int32_t pass);
// One step of the shown factor toward the target after that many ticks.
float StepAnnotationOpacity(float shown, float target, float speed, uint32_t ticks);
// One fade step of a window's annotations at tick now: each shown factor
// moves toward its target; true when one drawn on screen changed.
bool FadeAnnotations(DocumentWindow* window, uint32_t now, float position, int32_t pass);

// Annotations on screen, in exported page images and in SVG: every
// annotation of a window with the handles of the selected ones, one page's
// annotations for the exports, the standalone SVG of one annotation, and
// the fade of the shown opacity toward the playback's target.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/annotations/annotation_drawing.h"
#include "app/annotations/annotation_rendering.h"
#include "app/shell/document_window.h"
#include "pdfcapture/capture.h"
#include "recognised/svg_outlines.h"
#include "toolbox/graphics/svg.h"

namespace {

// Each way of drawing turns a record's frame into a whole-number rectangle and calls the record's
// own Draw routine; they differ in scale, opacity and the back end set in the shared drawing
// context. On screen the opacity is shownOpacity, which FadeAnnotations moves step by step toward
// its target, while page exports use alphaMusicNo and the standalone SVG uses full opacity.
// DrawAnnotation notes in onScreen whether the record's page has a place in the view, and
// FadeAnnotations reads that to decide whether a change is worth reporting. The exports bring the
// caller's context back through SavedContext.
constexpr float kSelectedInvisibleOpacity = 0.05f;
constexpr float kSvgOpacityFloor = 0.01f;

int16_t Whole(double value) {
  // Only NaN differs from itself; it would pass through the clamp and reach the integer cast.
  if (!(value == value)) return 0;
  return int16_t(std::clamp(value, -32767.0, 32767.0));
}

WindowAnnotations* Of(DocumentWindow* window) { return window ? &window->annotations : nullptr; }

// The annotation's frame in the view: frame x zoom plus its page's origin.
bool ViewRect(DocumentWindow* window, const Annotation* record, Rect* r) {
  // On false, r keeps whatever it held, so callers must not use it.
  Rect page;
  if (!PageRectInView(window, record->page, &page)) return false;
  const float z = window->zoom;
  *r = Rect{Whole(page.top + record->frame[1] * z), Whole(page.left + record->frame[0] * z),
            Whole(page.top + record->frame[3] * z), Whole(page.left + record->frame[2] * z)};
  return true;
}

void Draw(Annotation* record, float zoom, const Rect* r, float opacity) {
  if (record->routines.Draw) record->routines.Draw(record, zoom, r, opacity);
}

// Page exports draw with the screen back end or the SVG one; the context
// the caller had comes back afterwards.
struct SavedContext {
  // Copied at construction and restored on every way out of the scope, so it has to be declared
  // before the back end is changed.
  AnnotationDrawingContext context = gAnnotationDrawing;
  ~SavedContext() { gAnnotationDrawing = context; }
};

}  // namespace

void DrawAnnotation(DocumentWindow* window, Annotation* record) {
  Rect r;
  if (!record || !ViewRect(window, record, &r)) {
    // Off the view, a fading record must not make FadeAnnotations report a change.
    if (record) record->onScreen = 0;
    return;
  }
  record->onScreen = 1;
  float factor = record->shownOpacity;
  // A selected annotation that has faded out stays faintly visible; shownOpacity itself keeps its
  // 0.
  if (factor == 0 && record->selected) factor = kSelectedInvisibleOpacity;
  // A record being edited is skipped but still counts as on screen.
  if (!record->beingEdited && factor != 0) Draw(record, window->zoom, &r, factor);
}

void DrawAnnotations(DocumentWindow* window) {
  WindowAnnotations* a = Of(window);
  if (!a || !a->shown) return;
  const long count = CountAnnotationRecords(a->list);
  for (long i = 0; i < count; ++i) DrawAnnotation(window, AnnotationAt(a->list, i));
  const float z = window->zoom;
  // A second pass, so that handles lie above every annotation and not just their own.
  for (long i = 0; i < CountAnnotationRecords(a->list); ++i) {
    const Annotation* record = AnnotationAt(a->list, i);
    Rect r;
    if (!record->selected || record->beingEdited || !ViewRect(window, record, &r)) continue;
    if (!record->arrowEnabled) {
      DrawAnnotationHandles(&r, nullptr, nullptr);
      continue;
    }
    // Arrow ends are stored relative to the frame's centre in page units. With the centre at 200,
    // a start of -30 at zoom 2 lands on 140.
    const float ch = float(r.left + r.right) / 2, cv = float(r.top + r.bottom) / 2;
    const Point start{Whole(cv + record->arrowStart[1] * z), Whole(ch + record->arrowStart[0] * z)};
    const Point end{Whole(cv + record->arrowEnd[1] * z), Whole(ch + record->arrowEnd[0] * z)};
    DrawAnnotationHandles(&r, &start, &end);
  }
}

void DrawAnnotationHandles(const Rect* r, const Point* start, const Point* end) {
  AnnotationDrawingContext& c = gAnnotationDrawing;
  c.color1 = RGBColor{0, 0xFFFF, 0x2000};
  c.penWidth = c.penHeight = 1;
  c.opacity = 0.5f;
  c.rotation = 0;
  c.ops.Begin();
  c.ops.Rectangle(r, kAnnotationFrame);
  // The sums are computed as int, so two large 16-bit edges don't overflow before the halving.
  const int16_t midH = int16_t((r->left + r->right) / 2), midV = int16_t((r->top + r->bottom) / 2);
  // Left edges of the 6-pixel squares, kept inside the frame: 10 to 110 gives 10, 57 and 104.
  const int16_t lefts[] = {r->left, int16_t((r->left + r->right - 6) / 2), int16_t(r->right - 6)};
  const int16_t tops[] = {r->top, int16_t((r->top + r->bottom - 6) / 2), int16_t(r->bottom - 6)};
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) {
      // The middle gets a small cross instead of a square.
      if (row == 1 && column == 1) continue;
      const Rect square{tops[row], lefts[column], int16_t(tops[row] + 6), int16_t(lefts[column] + 6)};
      c.ops.Rectangle(&square, kAnnotationPaint);
    }
  // LineTo draws from the pen, so each arm sets its start first; for 10 to 110 the horizontal arm
  // runs from 57 to 63.
  c.penH = float((r->left + r->right - 6) / 2);
  c.penV = midV;
  c.ops.LineTo(float((r->left + r->right + 6) / 2), midV);
  c.penH = midH;
  c.penV = float((r->top + r->bottom - 6) / 2);
  c.ops.LineTo(midH, float((r->top + r->bottom + 6) / 2));
  c.color1 = RGBColor{0xFFFF, 0, 0};
  // Both pointers are null for an annotation without an arrow.
  for (const Point* p : {start, end}) {
    if (!p) continue;
    const Rect square{int16_t(p->v - 3), int16_t(p->h - 3), int16_t(p->v + 3), int16_t(p->h + 3)};
    c.ops.Rectangle(&square, kAnnotationFrame);
  }
  c.ops.End();
}

void RotatedBounds(const Rect* in, Rect* out, float ch, float cv, float degrees) {
  *out = TurnedRectBounds(in, degrees, ch, cv);
}

void DrawPageAnnotationsForExport(DocumentWindow* window, long page, float scale) {
  WindowAnnotations* a = Of(window);
  if (!a || !a->shown || !std::isfinite(scale)) return;
  SavedContext saved;
  // The screen back end is installed whatever the caller was using; SavedContext brings the
  // caller's back.
  InstallAnnotationScreenBackEnd();
  for (long i = 0; i < CountAnnotationRecords(a->list); ++i) {
    Annotation* record = AnnotationAt(a->list, i);
    if (record->page != page) continue;
    // The page's own corner is the origin here, with no view position added.
    const Rect r{Whole(record->frame[1] * scale), Whole(record->frame[0] * scale), Whole(record->frame[3] * scale),
                 Whole(record->frame[2] * scale)};
    Draw(record, scale, &r, record->alphaMusicNo);
  }
}

void WritePageAnnotationsSVG(DocumentWindow* window, long page, float outputWidth, float pageWidth, float offset) {
  WindowAnnotations* a = Of(window);
  if (!a || !a->shown || !(pageWidth > 0)) return;
  const float s = outputWidth / pageWidth;
  // Checked after the division, which also catches an infinite or NaN output width.
  if (!std::isfinite(s) || !std::isfinite(offset)) return;
  SavedContext saved;
  gAnnotationDrawing.ops = SvgAnnotationDrawingOps();
  const long count = CountAnnotationRecords(a->list);
  for (long i = 0; i < count; ++i) {
    Annotation* record = AnnotationAt(a->list, i);
    // Written with a negation so that a NaN opacity is skipped along with those at or below the
    // floor.
    if (record->page != page || !(record->alphaMusicNo > kSvgOpacityFloor)) continue;
    // Numbers count through the whole window's list, so one page's comments may leave gaps.
    WriteSvgComment("Annotation %ld/%ld", i + 1, count);
    const Rect r{Whole(record->frame[1] * s), Whole(record->frame[0] * s + offset), Whole(record->frame[3] * s),
                 Whole(record->frame[2] * s + offset)};
    Draw(record, s, &r, record->alphaMusicNo);
  }
}

Handle WriteAnnotationSVGDocument(Annotation* record, DocumentWindow* window, float* scale) {
  WindowAnnotations* a = Of(window);
  PDFDocument* document = window ? window->document : nullptr;
  if (!record || !a || !a->shown) return nullptr;
  // Without a document or a positive capture scale the drawing is made at 1; the caller learns the
  // scale even if a later step fails.
  const float s = document && document->captureScale > 0 ? document->captureScale : 1.0f;
  if (scale) *scale = s;
  // Rounds outward to whole page units: a frame from 10.4 to 20.2 becomes left 10, width 11.
  const float left = std::floor(record->frame[0]), top = std::floor(record->frame[1]);
  const float width = std::ceil(record->frame[2]) - left, height = std::ceil(record->frame[3]) - top;
  const Rect r{0, 0, Whole(height * s), Whole(width * s)};
  Handle text = NewHandle(0);
  if (!text) return nullptr;
  SavedContext saved;
  gAnnotationDrawing.ops = SvgAnnotationDrawingOps();
  BeginSVGOutput(text);
  gSVGState.quickDrawPen = false;
  WriteSvgComment("%s", "!!Talvex Annotation");
  Draw(record, s, &r, 1.0f);
  // Size and viewBox carry the same numbers, so one drawing unit equals one unit of the image.
  SVGPrintf("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
            "<svg xml:space=\"preserve\" xmlns=\"http://www.w3.org/2000/svg\" "
            "xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\" width=\"%ld\" height=\"%ld\" "
            "viewBox=\"0,0,%ld,%ld\">",
            long(r.right), long(r.bottom), long(r.right), long(r.bottom));
  SVGPrependLineToDefs();
  WriteSVGFontDefs();
  // Empty output is released here and reported as null; otherwise the caller receives the handle
  // and must dispose of it.
  if (GetHandleSize(text) <= 0) {
    DisposeHandle(text);
    return nullptr;
  }
  return text;
}

// With bars 5 to 8 and repeatPass 2, position 6.5 gives alphaMusicRange in pass 2 but
// alphaMusicYes in pass 1. Both ends of the range belong to it, and a repeatPass of 0 matches
// every pass.
float AnnotationTargetOpacity(const Annotation* record, float position, int32_t pass) {
  if (position <= 0) return record->alphaMusicNo;
  if (position < record->firstBar || position > record->lastBar) return record->alphaMusicYes;
  return record->repeatPass == 0 || record->repeatPass == pass ? record->alphaMusicRange : record->alphaMusicYes;
}

// From 0.2 toward 1 at speed 0.05, four ticks give 0.4; the last step stops exactly on the target.
// Values that are not finite jump to the target, and a step that isn't positive changes nothing.
float StepAnnotationOpacity(float shown, float target, float speed, uint32_t ticks) {
  if (!std::isfinite(shown) || !std::isfinite(target)) return target;
  const float step = float(ticks) * speed;
  if (!(step > 0)) return shown;
  if (shown < target) return std::min(shown + step, target);
  return std::max(shown - step, target);
}

bool FadeAnnotations(DocumentWindow* window, uint32_t now, float position, int32_t pass) {
  WindowAnnotations* a = Of(window);
  if (!a) return false;
  // Unsigned subtraction stays right when the tick counter wraps past its maximum.
  const uint32_t ticks = now - a->lastFadeStep;
  bool changed = false;
  if (ticks != 0 && a->shown) {
    for (long i = 0; i < CountAnnotationRecords(a->list); ++i) {
      Annotation* record = AnnotationAt(a->list, i);
      record->targetOpacity = AnnotationTargetOpacity(record, position, pass);
      const float shown = StepAnnotationOpacity(record->shownOpacity, record->targetOpacity, record->alphaSpeed, ticks);
      // Records off screen fade too, but only a visible change is reported.
      if (shown != record->shownOpacity && record->onScreen) changed = true;
      record->shownOpacity = shown;
    }
  }
  // Moves on even while annotations are hidden, so showing them again doesn't produce one large
  // jump.
  a->lastFadeStep = now;
  return changed;
}

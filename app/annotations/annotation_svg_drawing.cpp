// The SVG back end of the annotation drawing context: the same drawing
// written as SVG elements through the SVG writer, a rotation written as a
// group around what it turns.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/annotations/annotation_drawing.h"
#include "toolbox/graphics/images.h"
#include "toolbox/graphics/quickdraw.h"
#include "toolbox/graphics/svg.h"

namespace {

AnnotationDrawingContext& C() { return gAnnotationDrawing; }

// Set while begin's rotation group is open: the operations inside it
// write no group of their own.
bool gRotationGroupOpen = false;

// Keeps the high byte of each 16-bit channel: red 0xFFFF, green 0x8000, blue 0 gives 0xFF8000.
uint32_t Rgb24(const RGBColor& c) { return uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | (c.blue >> 8); }

float Opacity() {
  const float o = C().opacity;
  // A NaN fails the comparison and becomes 0, like a negative opacity; values above 1 are cut to
  // 1.
  return o > 0 ? std::min(o, 1.0f) : 0.0f;
}

// The writer takes the context's colours, gradient, opacity, font and pen.
void SyncWriter() {
  // Each drawing function calls this before it writes, so a change made to the context between two
  // operations reaches the next element.
  const AnnotationDrawingContext& c = C();
  SVGDrawState& s = gSVGState;
  s.foreColor = Rgb24(c.color1);
  s.backColor = Rgb24(c.backColor);
  std::memset(s.penPattern.pat, 0xFF, sizeof s.penPattern.pat);
  s.gradientStart = c.color1;
  s.gradientEnd = c.color2;
  s.gradientHorizontal = !c.gradientAlongHeight;
  s.opacity = Opacity();
  s.gradientOpacity = Opacity();
  SVGFontFamily(c.font == 1 ? 3 : c.font);
  s.textSize = std::isfinite(c.textSize) ? c.textSize : 12;
  s.textFace = uint16_t(c.face);
  s.penWidth = c.penWidth;
  s.penHeight = c.penHeight;
  // An infinite pen side, or a NaN width, gives a stroke of 1. A NaN height loses the comparison
  // inside max, and the width is used.
  const float pen = std::max(c.penWidth, c.penHeight);
  s.strokeWidth = std::isfinite(pen) ? pen : 1;
  s.quickDrawPen = false;
  s.penX = s.textX = c.penH;
  s.penY = s.textY = c.penV;
}

void OpenRotation() {
  const AnnotationDrawingContext& c = C();
  char line[160];
  // SVG turns clockwise for positive angles, so the context's angle is negated: a rotation of 30
  // is written as rotate(-30.0000,...) about the context's centre.
  std::snprintf(line, sizeof line, "<g transform=\"rotate(%.4f,%.4f,%.4f)\">\r\n", -double(c.rotation),
                double(c.centreH), double(c.centreV));
  SVGAppend(line);
}

// A rotation group around one element when begin opened none.
struct ElementRotation {
  // The decision is kept from construction, so the destructor closes a group exactly when the
  // constructor opened one. An instance must be declared before the element is written and must
  // leave scope after it.
  bool open;
  ElementRotation() : open(C().rotation != 0 && !gRotationGroupOpen) {
    if (open) OpenRotation();
  }
  ~ElementRotation() {
    if (open) SVGAppend("</g>\r\n");
  }
};

// RectF takes its values in the order top, left, bottom, right.
RectF RectFOf(const Rect* r) { return RectF{float(r->top), float(r->left), float(r->bottom), float(r->right)}; }

void SvgBegin() {
  SyncWriter();
  // The flag keeps a second begin without an end from nesting another group.
  if (C().rotation != 0 && !gRotationGroupOpen) {
    OpenRotation();
    gRotationGroupOpen = true;
  }
}

void SvgEnd() {
  // Tests the flag and not the rotation, so the group is closed even if the context's rotation
  // went back to 0 in the meantime.
  if (gRotationGroupOpen) SVGAppend("</g>\r\n");
  gRotationGroupOpen = false;
}

void SvgLineTo(float h, float v) {
  AnnotationDrawingContext& c = C();
  SyncWriter();
  {
    ElementRotation turn;
    SVGLine(c.penH, c.penV, h, v);
  }
  // The pen moves to the end of the line, so successive calls join up: from (10,10), LineTo(50,10)
  // and then LineTo(50,40) draws the second line from (50,10).
  c.penH = h;
  c.penV = v;
}

void SvgRectangle(const Rect* r, int16_t mode) {
  SyncWriter();
  ElementRotation turn;
  const RectF f = RectFOf(r);
  switch (mode) {
    case kAnnotationErase: SVGEraseRect(&f); break;
    case kAnnotationPaint: SVGPaintRect(&f); break;
    case kAnnotationFrame: SVGFrameRect(&f); break;
    case kAnnotationGradientFill:
    case kAnnotationGradientFrame: {
      // The gradient modes write the rect element by hand. Its tag is still open after the head,
      // so SVGStyle has to follow directly, with nothing appended in between.
      char head[200];
      std::snprintf(head, sizeof head, "<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\"", double(f.left),
                    double(f.top), double(f.right - f.left), double(f.bottom - f.top));
      SVGAppend(head);
      SVGStyle(mode == kAnnotationGradientFill ? kSVGGradientFill : kSVGGradientFrame);
      break;
    }
    default: break;
  }
}

int16_t WriterKind(int16_t mode) {
  switch (mode) {
    case kAnnotationErase: return kSVGErase;
    case kAnnotationPaint: return kSVGPaint;
    case kAnnotationGradientFill: return kSVGGradientFill;
    case kAnnotationFrame: return kSVGFrame;
    // Any value not listed above lands here as well, so callers check the range of the mode first.
    default: return kSVGGradientFrame;
  }
}

void SvgRoundRect(const Rect* r, int16_t mode, float radius) {
  // Checked before the rotation group is opened, and needed because WriterKind would turn an
  // unknown mode into a gradient frame.
  if (mode < kAnnotationErase || mode > kAnnotationGradientFrame) return;
  SyncWriter();
  ElementRotation turn;
  const RectF f = RectFOf(r);
  // Written as a negated test so that a NaN radius becomes 0 too.
  if (!(radius > 0)) radius = 0;
  // The radius is limited to half of each side separately: radius 15 on a rectangle 100 wide and
  // 20 high gives rh 15 and rv 10. A rectangle with its sides reversed gives negative halves,
  // which the call below raises to 0.
  const float rh = std::min(radius, (f.right - f.left) / 2), rv = std::min(radius, (f.bottom - f.top) / 2);
    SVGRoundRect(&f, WriterKind(mode), std::max(rv, 0.0f), std::max(rh, 0.0f));
}

void SvgOval(const Rect* r, int16_t mode) {
  SyncWriter();
  ElementRotation turn;
  const RectF f = RectFOf(r);
  switch (mode) {
    case kAnnotationErase: SVGEraseOval(&f); break;
    case kAnnotationPaint: SVGPaintOval(&f); break;
    case kAnnotationGradientFill: SVGGradientFillOval(&f); break;
    case kAnnotationFrame: SVGFrameOval(&f); break;
    case kAnnotationGradientFrame: SVGGradientFrameOval(&f); break;
    default: break;
  }
}

void SvgPolygon(Handle points, int16_t mode, AnnotationPathOptions options) {
  if (!points || mode < kAnnotationErase || mode > kAnnotationGradientFrame) return;
  // The handle holds two floats for each point, so 24 bytes make 3 points; bytes left over at the
  // end are ignored.
  const int32_t count = int32_t(GetHandleSize(points) / Size(2 * sizeof(float)));
  // The upper limit is the largest count that survives the cast to int16_t in the record below.
  if (count < 2 || count > 32767) return;
  std::vector<float> pairs(size_t(count) * 2);
  std::memcpy(pairs.data(), *points, pairs.size() * sizeof(float));
  std::vector<SVGPoint> svgPoints(static_cast<size_t>(count));
  // The two floats of a pair change places: the pair (10, 20) becomes SVGPoint{20, 10}.
  for (int32_t i = 0; i < count; ++i) svgPoints[size_t(i)] = SVGPoint{pairs[size_t(i) * 2 + 1], pairs[size_t(i) * 2]};
  const Rect& b = C().polygonBounds;
  // The bounds come from the context and are not computed from the points, so polygonBounds must
  // be set before the call. The record points into svgPoints, which therefore has to outlive the
  // writer call.
  SVGPoly poly{0, options.join, options.fillRule == 1 ? 1 : 0, options.penFactor, float(b.top), float(b.left),
               float(b.bottom), float(b.right), int16_t(count), svgPoints.data()};
  SyncWriter();
  ElementRotation turn;
  if (mode == kAnnotationErase)
    SVGErasePolygon(&poly);
  else
    SVGPolygon(&poly, WriterKind(mode));
}

void SvgPath(const BezierPoint* segments, int32_t count, int16_t kind, AnnotationPathOptions options) {
  if (!segments || count < 2) return;
  // All coordinates are checked before anything is written, so one NaN or infinite value drops the
  // whole path and leaves no half-written element.
  for (int32_t i = 0; i < count; ++i) {
    const BezierPoint& p = segments[i];
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.inX) || !std::isfinite(p.inY) ||
        !std::isfinite(p.outX) || !std::isfinite(p.outY))
      return;
  }
  SyncWriter();
  ElementRotation turn;
  const BezierPathRecord record{0, options.join, kind, options.fillRule == 1 ? 1 : 0, options.penFactor,
                                kind == kAnnotationPathClosed, count, segments};
  // Only the fill kind is filled; every other kind, closed paths included, is stroked.
  SVGBezierPath(&record, kind == kAnnotationPathFill ? kSVGGradientFill : kSVGGradientFrame);
}

void SvgText(const char* text, int32_t offset, int32_t length) {
  AnnotationDrawingContext& c = C();
  if (!text || offset < 0 || length <= 0) return;
  // The pen advances by the width the screen measures.
  const float width = ScreenAnnotationDrawingOps().TextWidth(text, offset, length);
  SyncWriter();
  {
    ElementRotation turn;
    SVGDrawText(text + offset, length);
  }
  c.penH += width;
}

// Text measures are the screen's.
float SvgTextWidth(const char* text, int32_t offset, int32_t length) {
  return ScreenAnnotationDrawingOps().TextWidth(text, offset, length);
}
void SvgFontMetrics(float* ascent, float* descent, float* widMax, float* leading) {
  ScreenAnnotationDrawingOps().FontMetrics(ascent, descent, widMax, leading);
}
bool SvgPictureInfo(Handle data, AnnotationPictureInfo* info) { return ScreenAnnotationDrawingOps().PictureInfo(data, info); }

void SvgPicture(Handle data, const Rect* r) {
  if (!(Opacity() > 0) || !data || GetHandleSize(data) <= 0) return;
  // Stays null when the data is PNG already; the caller's handle is then written as it is. Only a
  // handle encoded here is disposed of at the end.
  Handle png = nullptr;
  if (!IsPNGData(data)) {
    // The port is set again after the world is made and after it is disposed of, so the caller's
    // port is current on each way out, failures included.
    GrafPtr port = GetPort();
    GWorldPtr world = NewGWorldFromImageData(data);
    SetPort(port);
    if (!world) return;
    png = EncodePNGHandle(world, true, true, nullptr, nullptr, nullptr, nullptr);
    DisposeGWorld(world);
    SetPort(port);
    if (!png) return;
  }
  SyncWriter();
  {
    ElementRotation turn;
    const RectF f = RectFOf(r);
    SVGImage("png", &f, png ? png : data);
  }
  if (png) DisposeHandle(png);
}

intptr_t SvgBeginTextBox(const Rect* r) {
  const AnnotationDrawingContext& c = C();
  // The rotation is handed to the clip call itself, so no ElementRotation is used here.
  SVGClipRect(r, c.rotation, c.centreH, c.centreV);
  return 1;
}

void SvgEndTextBox(intptr_t) {
  // Closes the group without testing that one is open, so each call must pair with one
  // SvgBeginTextBox. The argument is ignored, as begin returns the same value each time.
  SVGAppend("</g>\r\n");
  gSVGState.clipGroupOpen = false;
}

}  // namespace

// The functions in the table share gAnnotationDrawing, gSVGState and the rotation flag, so two
// drawings can't be interleaved.
AnnotationDrawingOps SvgAnnotationDrawingOps() {
  AnnotationDrawingOps ops{};
  ops.Begin = SvgBegin;
  ops.End = SvgEnd;
  ops.LineTo = SvgLineTo;
  ops.Rectangle = SvgRectangle;
  ops.RoundRect = SvgRoundRect;
  ops.Oval = SvgOval;
  ops.Text = SvgText;
  ops.Polygon = SvgPolygon;
  ops.TextWidth = SvgTextWidth;
  ops.FontMetrics = SvgFontMetrics;
  ops.Path = SvgPath;
  ops.PictureInfo = SvgPictureInfo;
  ops.Picture = SvgPicture;
  ops.BeginTextBox = SvgBeginTextBox;
  ops.EndTextBox = SvgEndTextBox;
  return ops;
}

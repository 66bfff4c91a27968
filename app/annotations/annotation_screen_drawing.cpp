// The screen back end of the annotation drawing context: every shape
// becomes an outline of Bezier segments, turned about the rotation centre,
// rendered as coverage and blended into the current port in one colour or
// a gradient, at the context's opacity.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "app/annotations/annotation_drawing.h"
#include "toolbox/core/text_encoding.h"
#include "toolbox/graphics/antialiased_path.h"
#include "toolbox/graphics/colors.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/images.h"
#include "toolbox/graphics/offscreen.h"
#include "toolbox/graphics/quickdraw.h"

namespace {

AnnotationDrawingContext& C() { return gAnnotationDrawing; }

uint8_t OpacityByte() {
  const float o = C().opacity;
  // The negated test also turns NaN into 0. Values in between are cut, not rounded: 0.5 gives 127.
  if (!(o > 0)) return 0;
  return o >= 1 ? 255 : uint8_t(o * 255.0f);
}

int16_t FontNumber() { return C().font == 1 ? 3 : C().font; }

float PenSide() { return std::max(C().penWidth, C().penHeight); }

// Whole pixels of a float, kept inside the 16-bit range.
int16_t Pixel16(double value) {
  // NaN fails this test too and gives -32767.
  if (!(value > -32767.0)) return -32767;
  return int16_t(std::min(value, 32767.0));
}

// ---- One routine draws every shape ----

void Turn(std::vector<BezierPoint>* segments) {
  const AnnotationDrawingContext& c = C();
  if (c.rotation == 0) return;
  for (BezierPoint& p : *segments) {
    RotateAnnotationPoint(c.rotation, c.centreH, c.centreV, &p.x, &p.y);
    RotateAnnotationPoint(c.rotation, c.centreH, c.centreV, &p.inX, &p.inY);
    RotateAnnotationPoint(c.rotation, c.centreH, c.centreV, &p.outX, &p.outY);
  }
}

// Colours of the gradient from colour 1 to colour 2 over the unturned
// bounds, along their height or width, for every pixel of box.
std::vector<uint8_t> GradientColours(const Rect& box, const Rect& unturned) {
  const AnnotationDrawingContext& c = C();
  const int32_t width = box.right - box.left, height = box.bottom - box.top;
  std::vector<uint8_t> colours(size_t(width) * size_t(height) * 3);
  const float length = c.gradientAlongHeight ? float(unturned.bottom - unturned.top) : float(unturned.right - unturned.left);
  const float start = c.gradientAlongHeight ? unturned.top : unturned.left;
  size_t i = 0;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x, i += 3) {
      float h = float(box.left + x) + 0.5f, v = float(box.top + y) + 0.5f;
      // The pixel's centre is turned back before it is measured against the unturned bounds, so
      // the gradient turns with the shape.
      RotateAnnotationPoint(-c.rotation, c.centreH, c.centreV, &h, &v);
      // A shape without extent takes colour 1 throughout. The clamp below gives pixels outside the
      // bounds, such as those under the outer half of a pen, the nearest end colour.
      float t = length > 0 ? ((c.gradientAlongHeight ? v : h) - start) / length : 0.0f;
      t = std::clamp(t, 0.0f, 1.0f);
      // The top bytes of the 16-bit channels are mixed and rounded: red from 0xFFFF to 0 at t =
      // 0.25 gives 255 * 0.75 + 0.5 = 191.75, stored as 191.
      colours[i] = uint8_t(((c.color1.red >> 8) * (1 - t)) + (c.color2.red >> 8) * t + 0.5f);
      colours[i + 1] = uint8_t(((c.color1.green >> 8) * (1 - t)) + (c.color2.green >> 8) * t + 0.5f);
      colours[i + 2] = uint8_t(((c.color1.blue >> 8) * (1 - t)) + (c.color2.blue >> 8) * t + 0.5f);
    }
  return colours;
}

// Lines, boxes, ovals, polygons and paths meet here: the outline is turned, the pixels it can
// touch are boxed, OutlineCoverage weighs them, and one colour or a gradient is blended through
// those weights. The segments come by value because Turn changes them.
void DrawSegments(std::vector<BezierPoint> segments, int16_t mode, bool closed, AnnotationPathOptions options) {
  GrafPtr port = GetPort();
  const uint8_t opacity = OpacityByte();
  if (!port || opacity == 0 || segments.size() < 2) return;
  const bool frame = mode == kAnnotationFrame || mode == kAnnotationGradientFrame;
  const float pen = PenSide();
  if (frame && !(pen > 0 && std::isfinite(pen))) return;
  // Has to be taken before Turn, as the gradient is laid over the shape as it was before the
  // rotation.
  Rect unturned;
  GetOutlineBounds(segments.data(), int32_t(segments.size()), &unturned);
  Turn(&segments);
  Rect box;
  GetOutlineBounds(segments.data(), int32_t(segments.size()), &box);
  // A stroke reaches half the pen beyond its outline: pen 5 gives 3, plus 1 for the soft edge. The
  // cap bounds the result for an enormous pen.
  const int16_t grow = frame ? Pixel16(std::ceil(std::min(pen, 30000.0f) / 2) + 1) : 1;
  box = Rect{Pixel16(box.top - grow), Pixel16(box.left - grow), Pixel16(box.bottom + grow + 1),
             Pixel16(box.right + grow + 1)};
  // Cutting to the port keeps the buffers no larger than what can show. A shape wholly outside
  // ends here.
  if (!SectRect(&box, &port->portRect, &box)) return;
  std::vector<uint8_t> coverage(size_t(box.right - box.left) * size_t(box.bottom - box.top));
  const OutlineStyle style{frame ? (closed ? kOutlineClosedStroke : kOutlineOpenStroke) : kOutlineFill,
                           options.fillRule, options.cap, options.join, options.penFactor, pen};
  if (!OutlineCoverage(segments.data(), int32_t(segments.size()), &style, &box, coverage.data())) return;
  if (mode == kAnnotationGradientFill || mode == kAnnotationGradientFrame) {
    const std::vector<uint8_t> colours = GradientColours(box, unturned);
    CompositeOntoPort(&box, coverage.data(), colours.data(), C().color1, opacity);
    return;
  }
  const RGBColor colour = mode == kAnnotationErase ? C().backColor : C().color1;
  CompositeOntoPort(&box, coverage.data(), nullptr, colour, opacity);
}

// A closed outline through the corners, each edge straight.
std::vector<BezierPoint> PolygonSegments(const float (*points)[2], int32_t count) {
  std::vector<BezierPoint> segments;
  for (int32_t i = 0; i < count; ++i) {
    // Adding count before the remainder lets corner 0 find the last corner as its neighbour.
    const float* previous = points[(i + count - 1) % count];
    const float* next = points[(i + 1) % count];
    segments.push_back(StraightSegment(points[i][0], points[i][1], previous[0], previous[1], next[0], next[1]));
  }
  return segments;
}

// The pixel-centre box of a rectangle: a 1-pixel frame covers left to right - 1.
void CentreBox(const Rect* r, float* left, float* top, float* right, float* bottom) {
  *left = r->left + 0.5f;
  *top = r->top + 0.5f;
  *right = r->right - 0.5f;
  *bottom = r->bottom - 0.5f;
}

constexpr float kQuarter = 0.55f;  // control points at 0.55 of the way to the corner

// Rounded box with corner radii rh, rv (already limited).
std::vector<BezierPoint> RoundedSegments(float l, float t, float r, float b, float rh, float rv) {
  // With the tangent point at 10 and the corner at 0, the control lands at 4.5.
  auto corner = [](float ax, float ay, float cx, float cy) { return std::pair<float, float>{kQuarter * cx + (1 - kQuarter) * ax, kQuarter * cy + (1 - kQuarter) * ay}; };
  std::vector<BezierPoint> s;
  // Clockwise from the top edge's left end; each tangent point carries its corner's control.
  auto add = [&](float x, float y, std::pair<float, float> in, std::pair<float, float> out) {
    s.push_back(BezierPoint{x, y, in.first, in.second, out.first, out.second});
  };
  // Points come in pairs, the two ends of one straight edge. Toward that edge a point's control is
  // the point itself; toward the curve it comes from corner. ScreenOval relies on this pairing.
  add(l + rh, t, corner(l + rh, t, l, t), {l + rh, t});
  add(r - rh, t, {r - rh, t}, corner(r - rh, t, r, t));
  add(r, t + rv, corner(r, t + rv, r, t), {r, t + rv});
  add(r, b - rv, {r, b - rv}, corner(r, b - rv, r, b));
  add(r - rh, b, corner(r - rh, b, r, b), {r - rh, b});
  add(l + rh, b, {l + rh, b}, corner(l + rh, b, l, b));
  add(l, b - rv, corner(l, b - rv, l, b), {l, b - rv});
  add(l, t + rv, {l, t + rv}, corner(l, t + rv, l, t));
  return s;
}

constexpr AnnotationPathOptions kShapeOptions{1, 2, 0, 10};

// ---- The operations ----

void ScreenBegin() {
  GrafPtr port = GetPort();
  if (!port) return;
  const AnnotationDrawingContext& c = C();
  // Copies the context's state into the port. DrawSegments reads the context itself, so for shapes
  // a change made after this call still counts.
  RGBForeColor(&c.color1);
  RGBBackColor(&c.backColor);
  TextFont(FontNumber());
  TextFace(uint8_t(c.face));
  TextSize(Pixel16(c.textSize));
  // SpaceExtra takes a fixed-point number with 16 fraction bits, so 1.5 becomes 98304. The clamp
  // keeps the product within 32 bits, and a value that is not finite counts as 0.
  SpaceExtra(int32_t(std::isfinite(c.spaceExtra) ? std::clamp(c.spaceExtra, -1000.0f, 1000.0f) * 65536.0f : 0));
  PenSize(Pixel16(std::max(c.penWidth, 1.0f)), Pixel16(std::max(c.penHeight, 1.0f)));
  MoveTo(Pixel16(c.penH), Pixel16(c.penV));
  SetPenAlpha(port, OpacityByte());
}

// Puts back the pen and the full alpha. The colours and text settings made by ScreenBegin stay in
// the port.
void ScreenEnd() {
  GrafPtr port = GetPort();
  if (!port) return;
  PenNormal();
  SetPenAlpha(port, 255);
}

void ScreenLineTo(float h, float v) {
  AnnotationDrawingContext& c = C();
  std::vector<BezierPoint> segments{StraightSegment(c.penH, c.penV, c.penH, c.penV, h, v),
                                    StraightSegment(h, v, c.penH, c.penV, h, v)};
  DrawSegments(segments, kAnnotationFrame, false, AnnotationPathOptions{1, 2, 0, 10});
  c.penH = h;
  c.penV = v;
}

void ScreenRectangle(const Rect* r, int16_t mode) {
  float l, t, rr, b;
  CentreBox(r, &l, &t, &rr, &b);
  const float points[][2] = {{l, t}, {rr, t}, {rr, b}, {l, b}};
  DrawSegments(PolygonSegments(points, 4), mode, true, kShapeOptions);
}

void ScreenRoundRect(const Rect* r, int16_t mode, float radius) {
  float l, t, rr, b;
  CentreBox(r, &l, &t, &rr, &b);
  if (!(radius > 0)) radius = 0;
  // Radii are held to half a side so that two corners cannot overlap: a box 21 wide has 20 between
  // its outer pixel centres and allows 10.
  const float rh = std::min(radius, (rr - l) / 2), rv = std::min(radius, (b - t) / 2);
  DrawSegments(RoundedSegments(l, t, rr, b, std::max(rh, 0.0f), std::max(rv, 0.0f)), mode, true, kShapeOptions);
}

void ScreenOval(const Rect* r, int16_t mode) {
  float l, t, rr, b;
  CentreBox(r, &l, &t, &rr, &b);
  const float rh = std::max((rr - l) / 2, 0.0f), rv = std::max((b - t) / 2, 0.0f);
  std::vector<BezierPoint> s = RoundedSegments(l, t, rr, b, rh, rv);
  // The straight edges have no length: keep one point of each pair.
  std::vector<BezierPoint> oval;
  // With radii of half the box, both points of a pair coincide. The first brings the incoming
  // curve, the second the outgoing one.
  for (size_t i = 0; i < s.size(); i += 2) oval.push_back(BezierPoint{s[i].x, s[i].y, s[i].inX, s[i].inY, s[i + 1].outX, s[i + 1].outY});
  DrawSegments(oval, mode, true, kShapeOptions);
}

void ScreenPolygon(Handle points, int16_t mode, AnnotationPathOptions options) {
  if (!points) return;
  const int32_t count = int32_t(GetHandleSize(points) / Size(2 * sizeof(float)));
  if (count < 2) return;
  std::vector<float> copy(size_t(count) * 2);
  std::memcpy(copy.data(), *points, copy.size() * sizeof(float));
  DrawSegments(PolygonSegments(reinterpret_cast<const float(*)[2]>(copy.data()), count), mode, true, options);
}

void ScreenPath(const BezierPoint* segments, int32_t count, int16_t kind, AnnotationPathOptions options) {
  if (!segments || count < 2) return;
  // Both forms use the gradient modes, so a caller has to set color2 as well as color1.
  const int16_t mode = kind == kAnnotationPathFill ? kAnnotationGradientFill : kAnnotationGradientFrame;
  DrawSegments(std::vector<BezierPoint>(segments, segments + count), mode, kind == kAnnotationPathClosed, options);
}

// The text as UTF-16 (DisposeTempPtr), or null.
char16_t* Utf16Of(const char* text, int32_t offset, int32_t length, int32_t* units) {
  *units = 0;
  // offset and length count bytes of the UTF-8 text, so a run has to start and end between
  // characters. DrawNoteText cuts at line ends, which are single bytes, and so meets this.
  if (!text || length <= 0 || offset < 0) return nullptr;
  return CharsetToUtf16(kCharsetUtf8, text + offset, length, units);
}

float ScreenTextWidth(const char* text, int32_t offset, int32_t length) {
  // An SVG export may measure with no port current: the screen's serves.
  GrafPtr port = GetPort() ? GetPort() : GetScreenPort();
  int32_t units = 0;
  char16_t* utf16 = Utf16Of(text, offset, length, &units);
  if (!utf16) return 0;
  float width = 0;
  if (port && units > 0)
    width = DrawGlyphRun(port, FontNumber(), Pixel16(C().textSize), uint8_t(C().face), utf16, units, 0, 0, 0,
                         &C().color1, nullptr, false);
  DisposeTempPtr(utf16);
  return width;
}

void ScreenFontMetrics(float* ascent, float* descent, float* widMax, float* leading) {
  FontInfo info{};
  FetchFontInfo(FontNumber(), Pixel16(C().textSize), &info);
  *ascent = info.ascent;
  *descent = info.descent;
  *widMax = info.widMax;
  *leading = info.leading;
}

// Text is drawn white on black into an offscreen, whose grey becomes the
// coverage of colour 1 in the port.
void ScreenText(const char* text, int32_t offset, int32_t length) {
  AnnotationDrawingContext& c = C();
  GrafPtr port = GetPort();
  int32_t units = 0;
  char16_t* utf16 = Utf16Of(text, offset, length, &units);
  if (!port || !utf16 || units <= 0) {
    if (utf16) DisposeTempPtr(utf16);
    return;
  }
  const int16_t size = Pixel16(std::clamp(c.textSize, 1.0f, 1000.0f));
  // This run serves for the width, which is needed before the box below can be sized.
  const float width = DrawGlyphRun(port, FontNumber(), size, uint8_t(c.face), utf16, units, 0, 0, 0, &c.color1,
                                   nullptr, false);
  float h = c.penH, v = c.penV;
  RotateAnnotationPoint(c.rotation, c.centreH, c.centreV, &h, &v);
  // The text may run in any direction from its start, so the box reaches equally far on all four
  // sides: width 50 at size 12 gives 76.
  const float reach = width + 2.0f * size + 2;
  const Rect box{Pixel16(v - reach), Pixel16(h - reach), Pixel16(v + reach), Pixel16(h + reach)};
  Rect area;
  if (OpacityByte() > 0 && SectRect(&box, &port->portRect, &area)) {
    const int16_t w = int16_t(area.right - area.left), ht = int16_t(area.bottom - area.top);
    GWorldPtr ink = NewGWorldAtScaleOne(w, ht, 24);
    SetPort(port);
    if (ink) {
      const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
      // The start point is moved into the offscreen's own coordinates, whose origin is the top
      // left corner of area.
      DrawGlyphRun(ink, FontNumber(), size, uint8_t(c.face), utf16, units, h - area.left, v - area.top, -c.rotation,
                   &white, nullptr, true);
      Rect bounds;
      uint8_t* pixels = nullptr;
      int32_t rowBytes = 0;
      GetGWorldBuffers(ink, &bounds, &pixels, &rowBytes, nullptr, nullptr, nullptr, nullptr);
      if (pixels) {
        std::vector<uint8_t> coverage(size_t(w) * size_t(ht));
        // White on black has equal channels, so the middle one of a pixel's three bytes serves as
        // its coverage. Rows are stepped by rowBytes, which may be more than 3 * w.
        for (int32_t y = 0; y < ht; ++y)
          for (int32_t x = 0; x < w; ++x) coverage[size_t(y) * w + x] = pixels[intptr_t(y) * rowBytes + x * 3 + 1];
        CompositeOntoPort(&area, coverage.data(), nullptr, c.color1, OpacityByte());
      }
      DisposeGWorld(ink);
      SetPort(port);
    }
  }
  DisposeTempPtr(utf16);
  // The pen advances along the turned baseline.
  const double a = -double(c.rotation) * M_PI / 180.0;
  c.penH += float(width * std::cos(a));
  c.penV += float(width * std::sin(a));
}

// The caller owns the offscreen that comes back and has to dispose it. The current port is set
// again after decoding, in case creating the offscreen changed it.
GWorldPtr DecodePicture(Handle data) {
  if (!data || GetHandleSize(data) <= 0) return nullptr;
  GrafPtr port = GetPort();
  GWorldPtr world = IsPNGData(data) ? DecodePNGToGWorld(data) : NewGWorldFromImageData(data);
  SetPort(port);
  return world;
}

bool ScreenPictureInfo(Handle data, AnnotationPictureInfo* info) {
  *info = AnnotationPictureInfo{0, 0};
  Rect r;
  // A PNG can give its size without a full decode. Other data, or a PNG where that fails, is
  // decoded, measured and thrown away.
  if (data && IsPNGData(data) && GetPNGSize(data, &r)) {
    *info = AnnotationPictureInfo{r.right, r.bottom};
    return true;
  }
  GWorldPtr world = DecodePicture(data);
  if (!world) return false;
  *info = AnnotationPictureInfo{int16_t(world->portBits.bounds.right - world->portBits.bounds.left),
                                int16_t(world->portBits.bounds.bottom - world->portBits.bounds.top)};
  DisposeGWorld(world);
  return true;
}

// Each pixel of the turned rectangle takes the picture pixel its centre
// falls on, weighted by the picture's alpha and the opacity.
void ScreenPicture(Handle data, const Rect* r) {
  const AnnotationDrawingContext& c = C();
  GrafPtr port = GetPort();
  if (!port || OpacityByte() == 0 || EmptyRect(r)) return;
  GWorldPtr world = DecodePicture(data);
  if (!world) return;
  Rect bounds;
  uint8_t *pixels = nullptr, *alpha = nullptr;
  int32_t rowBytes = 0;
  GetGWorldBuffers(world, &bounds, &pixels, &rowBytes, nullptr, &alpha, nullptr, nullptr);
  const int32_t sw = bounds.right - bounds.left, sh = bounds.bottom - bounds.top;
  Rect box = TurnedRectBounds(r, c.rotation, c.centreH, c.centreV);
  if (pixels && sw > 0 && sh > 0 && SectRect(&box, &port->portRect, &box)) {
    const int32_t w = box.right - box.left, h = box.bottom - box.top;
    std::vector<uint8_t> coverage(size_t(w) * size_t(h)), colours(size_t(w) * size_t(h) * 3);
    const float dw = float(r->right - r->left), dh = float(r->bottom - r->top);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        float ph = float(box.left + x) + 0.5f, pv = float(box.top + y) + 0.5f;
        // Works backward from the target: looking up a source for each port pixel leaves no holes,
        // as turning the source pixels forward could.
        RotateAnnotationPoint(-c.rotation, c.centreH, c.centreV, &ph, &pv);
        // u and t are fractions of the rectangle, so the picture is stretched to fill it whatever
        // its proportions. In a box 200 wide starting at 0, the centre 100.5 gives u 0.5025, and a
        // picture 50 wide supplies column 25.
        const float u = (ph - r->left) / dw, t = (pv - r->top) / dh;
        // Pixels in the corners around the turned rectangle keep coverage 0 and so leave the port
        // as it is.
        if (!(u >= 0 && u < 1 && t >= 0 && t < 1)) continue;
        // Guards against a product that rounds up to sw or sh, which would read past the last
        // column or row.
        const int32_t sx = std::min(int32_t(u * sw), sw - 1), sy = std::min(int32_t(t * sh), sh - 1);
        const uint8_t* p = pixels + intptr_t(sy) * rowBytes + sx * 3;
        const size_t i = size_t(y) * w + x;
        coverage[i] = alpha ? alpha[size_t(sy) * sw + sx] : 255;
        // The offscreen holds blue first, while the colours go out red first, as in
        // GradientColours.
        colours[i * 3] = p[2];
        colours[i * 3 + 1] = p[1];
        colours[i * 3 + 2] = p[0];
      }
    CompositeOntoPort(&box, coverage.data(), colours.data(), c.color1, OpacityByte());
  }
  DisposeGWorld(world);
}

intptr_t ScreenBeginTextBox(const Rect* r) {
  const AnnotationDrawingContext& c = C();
  GrafPtr port = GetPort();
  if (!port || !port->clipRgn) return 0;
  RgnHandle saved = NewRgn();
  if (!saved) return 0;
  CopyRgn(port->clipRgn, saved);
  // A turned box clips to the rectangle around it.
  const Rect turned = TurnedRectBounds(r, c.rotation, c.centreH, c.centreV);
  RgnHandle box = NewRgn();
  if (box) {
    RectRgn(box, &turned);
    RgnHandle clip = NewRgn();
    if (clip) {
      // The intersection respects the clip the port already had: the text box can narrow it but
      // not widen it.
      SectRgn(saved, box, clip);
      SetClip(clip);
      DisposeRgn(clip);
    }
    DisposeRgn(box);
  }
  // The saved region travels as a plain number and has to be given to ScreenEndTextBox, which
  // frees it. It is returned even when a region for the clip could not be made; the text is then
  // drawn without the box's clip.
  return reinterpret_cast<intptr_t>(saved);
}

void ScreenEndTextBox(intptr_t value) {
  RgnHandle saved = reinterpret_cast<RgnHandle>(value);
  if (!saved) return;
  // The region is freed even with no port current. Otherwise the port has to be the one
  // ScreenBeginTextBox saw, or the clip would go to the wrong one.
  if (GetPort()) SetClip(saved);
  DisposeRgn(saved);
}

}  // namespace

// Starting from a zeroed table leaves an operation without an entry here null. The routines keep
// nothing between calls; their state lies in gAnnotationDrawing and the current port.
AnnotationDrawingOps ScreenAnnotationDrawingOps() {
  AnnotationDrawingOps ops{};
  ops.Begin = ScreenBegin;
  ops.End = ScreenEnd;
  ops.LineTo = ScreenLineTo;
  ops.Rectangle = ScreenRectangle;
  ops.RoundRect = ScreenRoundRect;
  ops.Oval = ScreenOval;
  ops.Text = ScreenText;
  ops.Polygon = ScreenPolygon;
  ops.TextWidth = ScreenTextWidth;
  ops.FontMetrics = ScreenFontMetrics;
  ops.Path = ScreenPath;
  ops.PictureInfo = ScreenPictureInfo;
  ops.Picture = ScreenPicture;
  ops.BeginTextBox = ScreenBeginTextBox;
  ops.EndTextBox = ScreenEndTextBox;
  return ops;
}

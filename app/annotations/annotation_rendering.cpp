// The note's drawing: layers in order through the drawing context, the
// hand-drawn shapes with their seeded random numbers and path builder.
#include "app/annotations/annotation_rendering.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "app/annotations/annotation_drawing.h"
#include "toolbox/appearance/styled_text.h"

namespace {

// Packs four characters into one number, the first in the top byte, so "rect" gives 0x72656374.
// The array length of five, with the terminator, keeps literals of another length from compiling.
constexpr uint32_t Code(const char (&c)[5]) {
  return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 | uint8_t(c[3]);
}

// The highlighter's pieces, however small its step: a hand-made record may
// ask for a stroke a million times smaller than its box.
constexpr int32_t kHighlighterPieceLimit = 20000;

AnnotationDrawingContext& C() { return gAnnotationDrawing; }

// Float to a whole pixel, clamped to 16 bits (NaN gives 0).
int16_t Whole(double value) {
  // NaN is the one value unequal to itself. std::clamp would pass it on to the integer conversion,
  // which is undefined for it.
  if (!(value == value)) return 0;
  return int16_t(std::clamp(value, -32767.0, 32767.0));
}

bool Finite(float value) { return std::isfinite(value); }

// Shared by the hand-drawn shapes. They set it from the record's seed before drawing, so a record
// keeps the same wobble from one redraw to the next.
int32_t gRandomState = 0;

// ---- The path builder's routines ----

AnnotationPath* PathNew(float h, float v) {
  AnnotationPath* path = new (std::nothrow) AnnotationPath{};
  if (!path) return nullptr;
  path->h = path->inH = h;
  path->v = path->inV = v;
  return path;
}

// An entry holds a point with both of its controls, but the outgoing control is known only when
// the next piece comes. So this stores the point where the piece starts and holds back its end,
// with the incoming control, for the next call or PathFinish. The path must not be null.
void PathPiece(AnnotationPath* path, float outH, float outV, float inH, float inV, float h, float v) {
  path->segments.push_back(BezierPoint{path->h, path->v, path->inH, path->inV, outH, outV});
  path->inH = inH;
  path->inV = inV;
  path->h = h;
  path->v = v;
}

// Stores the point PathPiece has held back, with its outgoing control on itself. Without this call
// the last piece would be missing: two pieces need three entries.
void PathFinish(AnnotationPath* path) {
  if (path) path->segments.push_back(BezierPoint{path->h, path->v, path->inH, path->inV, path->h, path->v});
}
void PathDispose(AnnotationPath* path) { delete path; }
void PathClose(AnnotationPath* path) {
  if (path) path->closed = true;
}
void PathLineTo(AnnotationPath* path, float h, float v) {
  if (!path) return;
  const float dh = h - path->h, dv = v - path->v;
  PathPiece(path, path->h + dh * 0.3334f, path->v + dv * 0.3334f, path->h + dh * 0.6666f, path->v + dv * 0.6666f, h, v);
}
void PathQuadTo(AnnotationPath* path, float ch, float cv, float h, float v) {
  if (!path) return;
  // A quadratic curve becomes a cubic whose controls lie two thirds of the way from each end to
  // the single control. From (0, 0) by (30, 0) to (30, 30) they are (19.998, 0) and (30, 10.002).
  PathPiece(path, path->h + (ch - path->h) * 0.6666f, path->v + (cv - path->v) * 0.6666f, h + (ch - h) * 0.6666f,
            v + (cv - v) * 0.6666f, h, v);
}
void PathStroke(AnnotationPath* path, float pen, int16_t flag) {
  if (!path || path->segments.empty()) return;
  C().penWidth = C().penHeight = pen;
  C().ops.Begin();
  C().ops.Path(path->segments.data(), int32_t(path->segments.size()),
               path->closed ? kAnnotationPathClosed : kAnnotationPathOpen, AnnotationPathOptions{1, flag, 1, 0});
  C().ops.End();
}
void PathFill(AnnotationPath* path, int16_t flag) {
  if (!path || path->segments.empty()) return;
  C().ops.Begin();
  C().ops.Path(path->segments.data(), int32_t(path->segments.size()), kAnnotationPathFill,
               AnnotationPathOptions{flag, 0, 1, 0});
  C().ops.End();
}

// A path that ends at its current point, drawn, then freed.
void FillAndFree(AnnotationPath* path) {
  if (!path) return;
  PathFinish(path);
  PathClose(path);
  PathFill(path, 1);
  PathDispose(path);
}

struct Pt {
  float h, v;
};

// The outline's corner points shared by the stroke and fill forms.
struct HandDrawn {
  // W and H are the sides of the box, jh and jv the base size of a point's random shift, hw half
  // the zoomed frame width and d the record's thin ratio. An agitation of 0.5 on a width of 200
  // gives a jh of 10.
  float W, H, jh, jv, hw, d;
};
HandDrawn HandDrawnMeasures(const Annotation* record, float zoom, const Rect* r) {
  HandDrawn m{};
  m.W = float(r->right - r->left);
  m.H = float(r->bottom - r->top);
  const float a = record->frameAgitation * 0.1f;
  m.jh = a * m.W;
  m.jv = a * m.H;
  m.hw = record->frameWidth * zoom * 0.5f;
  m.d = record->thinRatio;
  return m;
}
bool Usable(const HandDrawn& m) {
  return Finite(m.W) && Finite(m.H) && Finite(m.jh) && Finite(m.jv) && Finite(m.hw) && Finite(m.d);
}

void QuadTo(AnnotationPath* path, Pt control, Pt to) {
  PathQuadTo(path, control.h, control.v, to.h, to.v);
}
void LineTo(AnnotationPath* path, Pt to) {
  PathLineTo(path, to.h, to.v);
}
AnnotationPath* NewPath(Pt at) {
  return PathNew(at.h, at.v);
}

// ---- The note's text ----

struct TextLook {
  int16_t font = 3;
  int16_t face = 0;
  float size = 12;
  RGBColor color{0, 0, 0};
};

// The first style entry alone sets the look, so a note is drawn in one font, size and colour even
// if its text holds several.
TextLook LookOf(std::string& text) {
  TextLook look;
  if (GetStyledTextHeaderLength(text.c_str()) <= 0) return look;
  std::string copy = text;
  StyleRecord* styles = CvtTextDataToStyleHandle(copy.data());
  if (styles && styles->nStyles > 0) {
    const StyleEntry& s = styles->styles[0];
    look.font = s.font;
    look.face = s.face;
    if (s.size > 0) look.size = s.size;
    look.color = s.color;
  }
  if (styles) DisposeStyleRecord(styles);
  return look;
}

void DrawNoteText(const Annotation* record, float zoom, const Rect& content, float opacity) {
  AnnotationDrawingContext& c = C();
  if (!record->text || record->beingEdited || EmptyRect(&content)) return;
  const Size size = GetHandleSize(record->text);
  if (size <= 1) return;
  std::string stored(*record->text, size_t(size));
  stored.resize(std::strlen(stored.c_str()));
  const TextLook look = LookOf(stored);
  const std::string plain = GetStyledTextPlainText(stored.c_str());
  if (plain.size() <= 1) return;
  const int16_t inset = Whole(4 * zoom);
  const Rect box{Whole(content.top + inset), Whole(content.left + inset), Whole(content.bottom - inset),
                 Whole(content.right - inset)};
  // These go into the context before FontMetrics and TextWidth, which take no font or size and
  // measure with what they find there.
  c.font = look.font;
  c.face = look.face;
  c.textSize = look.size * zoom;
  c.color1 = look.color;
  float ascent = 0, descent = 0, widMax = 0, leading = 0;
  c.ops.FontMetrics(&ascent, &descent, &widMax, &leading);
  const float lineHeight = std::max(ascent + descent + leading, 1.0f);
  std::vector<std::pair<size_t, size_t>> lines;
  size_t start = 0;
  // Runs one step past the end to add the last line, which no line end closes. Two line ends in a
  // row give an empty line that keeps its height: "a\r\rb" becomes (0, 1), (2, 0), (3, 1).
  for (size_t i = 0; i <= plain.size(); ++i)
    if (i == plain.size() || plain[i] == '\r' || plain[i] == '\n') {
      lines.emplace_back(start, i - start);
      start = i + 1;
    }
  // Half of the spare height goes above the text: a box 100 high with three lines of 16 leaves 52,
  // so the text starts 26 down. Taller text starts at the top.
  const float free = float(box.bottom - box.top) - lineHeight * float(lines.size());
  const float down = free > 0 ? free / 2 : 0;
  c.opacity = record->textOpacity * opacity;
  const Rect clip{Whole(box.top + down - 4 * zoom), Whole(box.left - 4 * zoom), Whole(box.bottom + down + 4 * zoom),
                  Whole(box.right + 4 * zoom)};
  // The returned value has to reach EndTextBox below, so the code in between must not return
  // early.
  const intptr_t saved = c.ops.BeginTextBox(&clip);
  float baseline = box.top + down + ascent;
  for (const auto& [offset, length] : lines) {
    const float width = length ? c.ops.TextWidth(plain.c_str(), int32_t(offset), int32_t(length)) : 0;
    const float room = float(box.right - box.left) - width;
    // 1 centres, -1 aligns right and other values align left. A centred line of 40 in a box of 100
    // starts 30 in; one wider than the box sticks out on both sides.
    c.penH = record->justification == 1 ? box.left + room / 2 : record->justification == -1 ? box.right - width : box.left;
    c.penV = baseline;
    if (length) c.ops.Text(plain.c_str(), int32_t(offset), int32_t(length));
    baseline += lineHeight;
    if (baseline - ascent > box.bottom + down + lineHeight) break;
  }
  c.ops.EndTextBox(saved);
}

// ---- Layers ----

void BeginShape() { C().ops.Begin(); }
void EndShape() { C().ops.End(); }

// The corners travel through the context: the pen is set to one before each
// AddAnnotationPolygonPoint. The handle they collect in is disposed here and its field cleared, so
// that no stale handle stays in the shared context.
void PaintPolygon(const Pt* points, int count, int16_t mode) {
  AnnotationDrawingContext& c = C();
  BeginAnnotationPolygon();
  for (int i = 0; i < count; ++i) {
    c.penH = points[i].h;
    c.penV = points[i].v;
    AddAnnotationPolygonPoint();
  }
  if (c.polygonPoints) {
    c.ops.Polygon(c.polygonPoints, mode, AnnotationPathOptions{1, 0, 1, 0});
    DisposeHandle(c.polygonPoints);
    c.polygonPoints = nullptr;
  }
}

Rect Inset(const Rect& r, int16_t by) {
  return Rect{Whole(r.top + by), Whole(r.left + by), Whole(r.bottom - by), Whole(r.right - by)};
}

void SetRotation(const Annotation* record, const Rect& R) {
  C().rotation = record->rotation;
  C().centreH = float((R.left + R.right) / 2);
  C().centreV = float((R.top + R.bottom) / 2);
}

// The shape of a gradient frame or fill into box.
void Shape(uint32_t shape, const Rect& box, int16_t mode, float radius) {
  AnnotationDrawingContext& c = C();
  if (shape == Code("rect")) c.ops.Rectangle(&box, mode);
  else if (shape == Code("rund")) c.ops.RoundRect(&box, mode, radius);
  else if (shape == Code("oval")) c.ops.Oval(&box, mode);
  else if (shape == Code("tria")) AnnotationTriangle(&box, mode);
  else if (shape == Code("hexa")) AnnotationOctagon(&box, mode);
}

}  // namespace

// Multiplies by 16807 modulo 2^31 - 1 without 64-bit numbers. lo and hi are the products of the
// two halves of x, with lo's upper part carried into hi. Bits of hi from 15 up stand for multiples
// of 2^31, which is 1 under this modulus, so they are added at the bottom. From 282475249, lo is
// 253600823 and hi 72442039; the parts 2210, 24759 * 65536 and 42039 add up to 1622650073.
int32_t ParkMillerStep(int32_t x) {
  const int32_t lo = 16807 * (x & 0xFFFF);
  const int32_t hi = 16807 * (x >> 16) + (lo >> 16);
  const uint32_t next = (static_cast<uint32_t>(hi) >> 15) + (static_cast<uint32_t>(hi & 0x7FFF) << 16) +
                        static_cast<uint32_t>(lo & 0xFFFF);
  return static_cast<int32_t>(next);
}

void SeedAnnotationRandom(int32_t seed) { gRandomState = seed; }

float NextAnnotationRandom() {
  gRandomState = ParkMillerStep(gRandomState);
  return float(gRandomState & 0xFFFF) / 65535.0f;
}

// Draws either the frame, as a closed band between an outer and an inner contour, or the fill
// inside that band. Both forms seed alike and take the first twelve numbers in the same order, so
// the fill follows the frame's wobble. Adding, dropping or reordering a call of rnd changes how
// existing notes look.
void DrawHandDrawnEllipse(const Annotation* record, float zoom, const Rect* r, bool fill) {
  const HandDrawn m = HandDrawnMeasures(record, zoom, r);
  if (!Usable(m)) return;
  SeedAnnotationRandom(record->seed);
  auto rnd = NextAnnotationRandom;
  const float left = r->left, top = r->top, right = r->right, bottom = r->bottom;
  Pt T, Lp, B, Rp, T2;
  T.h = left + m.W / 2 + (4 * rnd() - 2) * m.jh;
  T.v = top + 4 * rnd() * m.jv;
  Lp.h = left + rnd() * m.jh;
  Lp.v = top + m.H / 2 + (rnd() - 0.5f) * m.jv;
  B.h = left + m.W / 2 + (rnd() - 0.5f) * m.jh;
  B.v = bottom - rnd() * m.jv;
  Rp.h = right - rnd() * m.jh;
  Rp.v = top + m.H / 2 + (rnd() - 0.5f) * m.jv;
  T2.h = left + m.W / 2 + (4 * rnd() - 2) * m.jh;
  T2.v = top + 4 * rnd() * m.jv;
  const float r11 = rnd(), r12 = rnd();
  // The band is hw thick at top and bottom but side thick at left and right: hw 5 with a ratio of
  // 0.4 gives 3.
  const float hw = m.hw, side = (1 - m.d) * hw;
  const Pt Q1{T.h + (2 * r11 - 1) * hw, T.v + hw};
  const Pt Q2{T2.h + (2 * r12 - 1) * hw, T2.v + hw};
  if (!fill) {
    // The outer contour runs from T by left, bottom and right to T2, a line crosses to the inner
    // one, and that runs back to Q1. Closing joins Q1 to T, so filling this single path gives the
    // band, and no pen width is involved.
    AnnotationPath* path = NewPath(T);
    QuadTo(path, {Lp.h, T.v}, Lp);
    QuadTo(path, {Lp.h, B.v}, B);
    QuadTo(path, {Rp.h, B.v}, Rp);
    QuadTo(path, {Rp.h, T2.v}, T2);
    LineTo(path, Q2);
    const Pt Rp1{Rp.h - side, Rp.v}, B1{B.h, B.v - hw}, Lp1{Lp.h + side, Lp.v};
    QuadTo(path, {Rp1.h, Q2.v}, Rp1);
    QuadTo(path, {Rp1.h, B1.v}, B1);
    QuadTo(path, {Lp1.h, B1.v}, Lp1);
    QuadTo(path, {Lp1.h, Q1.v}, Q1);
    FillAndFree(path);
    return;
  }
  // Taken after the twelve shared numbers, so that they do not shift them.
  const float r13 = rnd(), r14 = rnd(), r15 = rnd(), r16 = rnd(), r17 = rnd(), r18 = rnd(), r19 = rnd(), r20 = rnd();
  const Pt P{Q1.h + r13 * (Q2.h - Q1.h), std::max(T.v, T2.v) + hw + r14 * hw / 2};
  const Pt L2{Lp.h + side + r15 * hw / 2, Lp.v + (r16 - 0.5f) * hw};
  const Pt B2{B.h + (r17 - 0.5f) * hw, B.v - hw - (1 - r18) * hw / 2};
  const Pt R2{Rp.h - side - (1 - r19) * hw / 2, Rp.v + (r20 - 0.5f) * hw};
  AnnotationPath* path = NewPath(P);
  QuadTo(path, {R2.h, P.v}, R2);
  QuadTo(path, {R2.h, B2.v}, B2);
  QuadTo(path, {L2.h, B2.v}, L2);
  QuadTo(path, {L2.h, P.v}, P);
  FillAndFree(path);
}

// Built like the ellipse, again with twelve numbers shared by both forms. Each of the four outer
// curves runs along one side and turns the corner near its end. Without agitation the outer points
// fall on the corners of the box and the sides are straight.
void DrawHandDrawnRectangle(const Annotation* record, float zoom, const Rect* r, bool fill) {
  const HandDrawn m = HandDrawnMeasures(record, zoom, r);
  if (!Usable(m)) return;
  SeedAnnotationRandom(record->seed);
  auto rnd = NextAnnotationRandom;
  const float left = r->left, top = r->top, right = r->right, bottom = r->bottom;
  Pt P0, K1, E1, E2, K2, K3, E3, E4, K4;
  P0.h = left + rnd() * m.jh;
  P0.v = top + rnd() * m.jv;
  K1 = {right - rnd() * m.jh, P0.v};
  E1 = {K1.h, top + 2 * rnd() * m.jv};
  E2.h = right - 2 * rnd() * m.jh;
  E2.v = bottom - rnd() * m.jv;
  K2 = {K1.h, E2.v};
  K3 = {left + rnd() * m.jh, E2.v};
  E3 = {K3.h, bottom - 2 * rnd() * m.jv};
  E4.h = left + rnd() * m.jh;
  E4.v = top + rnd() * m.jv;
  K4 = {K3.h, E4.v};
  const float r11 = rnd(), r12 = rnd();
  const float hw = m.hw, side = (1 - m.d) * hw;
  const Pt Q2{E4.h + side, E4.v + r12 * hw};
  const Pt Q1{P0.h + r11 * hw, P0.v + hw};
  if (!fill) {
    AnnotationPath* path = NewPath(P0);
    QuadTo(path, K1, E1);
    QuadTo(path, K2, E2);
    QuadTo(path, K3, E3);
    QuadTo(path, K4, E4);
    LineTo(path, Q2);
    QuadTo(path, {K3.h + side, Q2.v}, {K3.h + side, E3.v - hw});
    QuadTo(path, {K3.h + side, E2.v - hw}, {E2.h - side, E2.v - hw});
    QuadTo(path, {K1.h - side, E2.v - hw}, {K1.h - side, E1.v + hw});
    QuadTo(path, {K1.h - side, Q1.v}, Q1);
    FillAndFree(path);
    return;
  }
  const float r13 = rnd(), r14 = rnd(), r15 = rnd(), r16 = rnd(), r17 = rnd(), r18 = rnd(), r19 = rnd(), r20 = rnd();
  const Pt P{std::max(Q1.h, Q2.h) + r13 * hw / 2, std::max(Q1.v, Q2.v) + r14 * hw / 2};
  const float hR = K1.h - side - (1 - r15) * hw / 2, vR = E1.v + hw + r16 * hw / 2;
  const float hE = E2.h - side - (1 - r17) * hw / 2, vB = E2.v - hw - (1 - r18) * hw / 2;
  const float hL = K3.h + side + r19 * hw / 2, vL = E3.v - hw - (1 - r20) * hw / 2;
  AnnotationPath* path = NewPath(P);
  QuadTo(path, {hL, P.v}, {hL, vL});
  QuadTo(path, {hL, vB}, {hE, vB});
  QuadTo(path, {hR, vB}, {hR, vR});
  QuadTo(path, {hR, P.v}, P);
  FillAndFree(path);
}

// Covers the box with one zigzag stroke of width w that sinks from top to bottom. A piece goes
// down by up to half of s: agitation 0.1 with w 20 gives an s of 10, so at most 5 pixels.
void DrawHighlighter(const Annotation* record, float zoom, const Rect* r) {
  const float w = record->strokeWidth * zoom;
  const float W = float(r->right - r->left);
  const float jh = W * record->strokeAgitation * 0.1f;
  const float s = (record->strokeAgitation * 4 + 0.1f) * w;
  // A stroke or step that is not above 0 would never reach the bottom.
  if (!(w > 0) || !(s > 0) || !Finite(w) || !Finite(s) || !Finite(jh)) return;
  SeedAnnotationRandom(record->seed);
  const float r1 = NextAnnotationRandom(), r2 = NextAnnotationRandom();
  const float left = r->left, right = r->right, bottom = r->bottom;
  float v = r->top + w / 2 + r1 * s / 2;
  AnnotationPath* path = NewPath({left + w / 2 + r2 * jh / 2, v});
  if (!path) return;
  bool towardRight = true;
  // Ends at the bottom or when the limit runs out. A seed of 0 yields nothing but zeros, v then
  // stays where it is, and the limit alone stops the loop.
  for (int32_t piece = 0; v < bottom - w / 2 - 1 && piece < kHighlighterPieceLimit; ++piece) {
    const float rh = NextAnnotationRandom();
    const float h = towardRight ? right - jh - w / 2 + rh * jh : left + w / 2 + rh * jh;
    float next = v + NextAnnotationRandom() * s / 2;
    // This lands past the value the loop tests for, so the piece is the last one.
    if (next > bottom - w / 2) next = bottom + 1 - w / 2;
    // The control lies about a third of the way along the piece at its starting height, so the
    // piece leaves level and then sinks. A width of 100 gives 33 going right and 66 going left.
    const int32_t third = towardRight ? int32_t(W) / 3 : 2 * int32_t(W) / 3;
    QuadTo(path, {left + float(third), v}, {h, next});
    v = next;
    towardRight = !towardRight;
  }
  PathFinish(path);
  PathStroke(path, w, 1);
  PathDispose(path);
}

// Paints the layers from back to front and scales their opacities by o. They share one context, so
// each layer sets the fields it needs before it draws. K carries the area left by the background
// on to the picture and the text.
void DrawPostAnnotation(Annotation* record, float zoom, const Rect* view, float o) {
  AnnotationDrawingContext& c = C();
  const float z = zoom, fw = record->frameWidth;
  if (!record || !view || !Finite(z) || !Finite(fw) || !Finite(o)) return;
  const Rect R = *view;
  const int16_t e = Whole(z * fw * 0.5f);
  const uint32_t shape = record->shape;
  // 1. The state; the rotation stays for every layer.
  ResetAnnotationDrawingState();
  SetRotation(record, R);

  // 2. The shadow band of the note paper.
  if (shape == Code("post")) {
    c.color1 = RGBColor{0, 0, 0};
    c.opacity = record->fillOpacity * o * 0.12f;
    // An L along the right and bottom edges. In a box from 0 to 100 with e 4, its right arm covers
    // 96 to 100 across and 4 to 100 down.
    const Pt band[] = {{float(R.right - e), float(R.top + e)},    {float(R.right), float(R.top + e)},
                       {float(R.right), float(R.bottom)},         {float(R.left + e), float(R.bottom)},
                       {float(R.left + e), float(R.bottom - e)},  {float(R.right - e), float(R.bottom - e)}};
    BeginShape();
    PaintPolygon(band, 6, kAnnotationPaint);
    EndShape();
  }

  // 3. The background.
  c.color1 = record->fillColors[0];
  c.color2 = record->fillColors[1];
  c.gradientAlongHeight = record->fillGradientHorizontal;
  c.opacity = record->fillOpacity * o;
  const Rect paper{R.top, R.left, Whole(R.bottom - e), Whole(R.right - e)};
  // Stays the whole box unless a branch below narrows it; the highlighter leaves it alone.
  Rect K = R;
  BeginShape();
  if (record->fill == Code("unif")) {
    // Set in by the full frame width, because the frame of step 5 has its middle half a width
    // inside R and covers this margin. The corner radius shrinks from the frame's 10 to 10 - fw,
    // and at 0 or below the corners are square.
    const Rect B = Inset(R, Whole(fw * z));
    K = B;
    if (shape == Code("rect") || shape == Code("oval") || shape == Code("tria") || shape == Code("hexa"))
      Shape(shape, B, kAnnotationGradientFill, 0);
    else if (shape == Code("rund"))
      10 - fw > 0 ? c.ops.RoundRect(&B, kAnnotationGradientFill, 10 - fw) : c.ops.Rectangle(&B, kAnnotationGradientFill);
    else if (shape == Code("circ"))
      DrawHandDrawnEllipse(record, z, &R, true);
    else if (shape == Code("fram"))
      DrawHandDrawnRectangle(record, z, &R, true);
    else if (shape == Code("post")) {
      c.ops.Rectangle(&paper, kAnnotationGradientFill);
      K = paper;
    } else {
      c.ops.Rectangle(&R, kAnnotationGradientFill);
      K = R;
    }
  } else if (record->fill == Code("stab")) {
    DrawHighlighter(record, z, &R);
  }
  EndShape();

  // 4. The picture.
  if (record->picture && !EmptyRect(&K)) {
    c.opacity = record->pictureOpacity * o;
    BeginShape();
    c.ops.Picture(record->picture, &K);
    EndShape();
  }

  // 5. The frame.
  if (shape == Code("circ") || shape == Code("fram")) {
    c.opacity = record->frameOpacity * o;
    c.color1 = record->frameColors[0];
    c.color2 = record->frameColors[1];
    c.gradientAlongHeight = record->frameGradientHorizontal;
    BeginShape();
    if (shape == Code("circ"))
      DrawHandDrawnEllipse(record, z, &R, false);
    else
      DrawHandDrawnRectangle(record, z, &R, false);
    EndShape();
  } else if (shape == Code("post")) {
    ResetAnnotationDrawingState();
    c.color1 = RGBColor{0, 0, 0};
    c.opacity = o;
    SetRotation(record, R);
    const int16_t h = Whole(z * 0.5f);
    const Rect outline{Whole(R.top + h), Whole(R.left + h), Whole(R.bottom - e - h), Whole(R.right - e - h)};
    c.penWidth = c.penHeight = z;
    BeginShape();
    c.ops.Rectangle(&outline, kAnnotationFrame);
    EndShape();
  } else if (ShapeCodeIndex(shape) > 0) {
    // The pen has the full frame width and its path runs half of that inside R, so the frame stays
    // within the box.
    c.penWidth = c.penHeight = z * fw;
    const int16_t h = Whole(z * fw * 0.5f);
    c.opacity = record->frameOpacity * o;
    c.color1 = record->frameColors[0];
    c.color2 = record->frameColors[1];
    c.gradientAlongHeight = record->frameGradientHorizontal;
    BeginShape();
    Shape(shape, Inset(R, h), kAnnotationGradientFrame, 10);
    EndShape();
  }

  // 6. The arrow, which the note's rotation does not turn.
  if (record->arrowEnabled) DrawAnnotationArrow(record, z, &R, o);

  // 7. The text.
  DrawNoteText(record, z, K, o);

  // 8. A clean state for whoever draws next.
  ResetAnnotationDrawingState();
}

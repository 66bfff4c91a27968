// Synthetic path shapes. Each shape is written as the path recorder writes
// a filled page path: OPENPATH FILL, the segments relative to the pen with
// y turned upwards (the start point itself is the path's origin and is not
// written), CLOSEPATH FILL, END. A shape of several contours (the hole of a
// ring, the second bar of a cross) is written as the capture leaves a
// subpath fused into the one around it: a relative move from the end of the
// previous contour, then the next contour's own OPENPATH ... CLOSEPATH.
#include "tools/trainer/synthetic_shapes.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "pdfcapture/capture.h"
#include "tools/trainer/trainer_sources.h"

namespace trainer {

namespace {

// A point on the page: y grows downwards.
struct Point {
  float x, y;
};

Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point operator*(Point a, float k) { return {a.x * k, a.y * k}; }

// Where shapes are drawn; any place on a page would do, the stream being
// relative.
constexpr Point kOrigin = {300.0f, 400.0f};

// Bezier handles of a quarter ellipse.
constexpr float kQuarterArc = 0.5522848f;

class OutlineWriter {
 public:
  OutlineWriter() : outline_(NewGlyphOutline()), ok_(outline_ != nullptr) {}
  ~OutlineWriter() {
    if (outline_) DisposeHandle(outline_);
  }
  OutlineWriter(const OutlineWriter&) = delete;
  OutlineWriter& operator=(const OutlineWriter&) = delete;

  void Begin(Point p) {
    if (contours_++ > 0) Put(GlyphOp::RMOVETO, {p.x - pen_.x, pen_.y - p.y});
    if (ok_) ok_ = PutOutlineModeOp(outline_, GlyphOp::OPENPATH, FILL);
    pen_ = start_ = p;
  }
  void Line(Point p) {
    Put(GlyphOp::RLINETO, {p.x - pen_.x, pen_.y - p.y});
    pen_ = p;
  }
  void Curve(Point c1, Point c2, Point p) {
    const float values[6] = {c1.x - pen_.x, pen_.y - c1.y, c2.x - c1.x, c1.y - c2.y, p.x - c2.x, c2.y - p.y};
    if (ok_) ok_ = PutOutlineOp(outline_, GlyphOp::RRCURVETO, values, 6);
    pen_ = p;
  }
  // A filled subpath closed with 'h' gets its closing line.
  void Close() {
    if (pen_.x != start_.x || pen_.y != start_.y) Line(start_);
    if (ok_) ok_ = PutOutlineModeOp(outline_, GlyphOp::CLOSEPATH, FILL);
  }
  Handle Finish() {
    if (ok_) ok_ = PutOutlineEnd(outline_);
    if (!ok_) return nullptr;
    Handle done = outline_;
    outline_ = nullptr;
    return done;
  }

 private:
  void Put(uint8_t op, std::initializer_list<float> values) {
    if (ok_) ok_ = PutOutlineOp(outline_, op, values.begin(), static_cast<int>(values.size()));
  }

  Handle outline_;
  bool ok_;
  int contours_ = 0;
  Point pen_{0, 0}, start_{0, 0};
};

// Smooth curves through `points` from the pen (points[0]) to the last
// point (Catmull-Rom tangents, one-sided at both ends).
void CurveThrough(OutlineWriter& out, const std::vector<Point>& points) {
  const size_t n = points.size();
  for (size_t i = 0; i + 1 < n; ++i) {
    const Point before = points[i > 0 ? i - 1 : i];
    const Point after = points[i + 2 < n ? i + 2 : i + 1];
    const Point c1 = points[i] + (points[i + 1] - before) * (1.0f / 6);
    const Point c2 = points[i + 1] - (after - points[i]) * (1.0f / 6);
    out.Curve(c1, c2, points[i + 1]);
  }
}

Point Bezier(Point p0, Point p1, Point p2, Point p3, float u) {
  const float v = 1 - u;
  return p0 * (v * v * v) + p1 * (3 * v * v * u) + p2 * (3 * v * u * u) + p3 * (u * u * u);
}

// ---- Ties and slurs ----

Handle Crescent(const SlurShape& s) {
  // Built with y up about the left end, the bulge along +y, then mirrored
  // for a downward arc, sheared for the rise and placed on the page.
  const float direction = s.up ? 1.0f : -1.0f;
  auto place = [&](float x, float y) {
    const float up = y * direction + s.rise * x / s.width;
    return Point{kOrigin.x + x, kOrigin.y - up};
  };
  // A cubic whose handles lie at H bulges 3H/4 in its middle.
  const float outer = (s.height + s.thickness / 2) / 0.75f;
  const float inner = (s.height - s.thickness / 2) / 0.75f;
  const float k1 = 0.28f + s.peakShift, k2 = 0.28f - s.peakShift;
  const float right = s.endThickness / 2;
  const float left = s.bluntBothEnds ? right : 0.0f;
  OutlineWriter out;
  out.Begin(place(0, -left));
  out.Curve(place(s.width * k1, inner), place(s.width * (1 - k2), inner), place(s.width, -right));
  if (right > 0) out.Line(place(s.width, right));
  out.Curve(place(s.width * (1 - k2), outer), place(s.width * k1, outer), place(0, left));
  out.Close();
  return out.Finish();
}

// ---- Braces ----

Handle Brace(const BraceShape& b) {
  // The middle line of the upper half runs from the top tip (right) to the
  // point (left, half-way down); the lower half mirrors it.
  const float half = b.height / 2;
  const float c = 0.25f + 0.2f * b.curl;
  const Point tip{b.width, 0}, p1{b.width * (1 - c - 0.25f), half * 0.06f * (1 - b.curl)},
      p2{b.width * (c + 0.25f), half * (1 - 0.06f * (1 - b.curl))}, point{0, half};
  constexpr int kSteps = 12;
  std::vector<Point> middle;
  std::vector<float> thickness;
  for (int i = 0; i <= kSteps; ++i) {
    const float u = float(i) / kSteps;
    middle.push_back(Bezier(tip, p1, p2, point, u));
    // sin(pi) is a hair below zero in float.
    thickness.push_back(b.thickness * std::pow(std::max(0.0f, std::sin(3.14159265f * u)), 0.8f));
  }
  // Both sides of one half, from its tip to the point.
  auto sides = [&](bool lower, std::vector<Point>* a, std::vector<Point>* z) {
    for (int i = 0; i <= kSteps; ++i) {
      const Point before = middle[i > 0 ? i - 1 : i], after = middle[i < kSteps ? i + 1 : i];
      Point d = after - before;
      const float length = std::sqrt(d.x * d.x + d.y * d.y);
      d = length > 0 ? d * (1 / length) : Point{0, 1};
      const Point n{-d.y, d.x};
      Point pa = middle[i] + n * (thickness[i] / 2), pz = middle[i] - n * (thickness[i] / 2);
      if (lower) {
        pa.y = b.height - pa.y;
        pz.y = b.height - pz.y;
      }
      a->push_back(kOrigin + pa);
      z->push_back(kOrigin + pz);
    }
  };
  std::vector<Point> upperA, upperZ, lowerA, lowerZ;
  sides(false, &upperA, &upperZ);
  sides(true, &lowerA, &lowerZ);
  auto reversed = [](std::vector<Point> v) { return std::vector<Point>(v.rbegin(), v.rend()); };

  OutlineWriter out;
  if (b.part == BracePart::kLowerHalf) {
    out.Begin(lowerA.front());
    CurveThrough(out, lowerA);
    CurveThrough(out, reversed(lowerZ));
  } else {
    out.Begin(upperA.front());
    CurveThrough(out, upperA);
    if (b.part == BracePart::kWhole) {
      // Around the point to the lower tip on the same side, and back.
      CurveThrough(out, reversed(lowerZ));
      CurveThrough(out, lowerA);
    }
    CurveThrough(out, reversed(upperZ));
  }
  out.Close();
  return out.Finish();
}

// A half of two curves: the outer side from the tip down to the point, a
// short flat end, the inner side back up. Coordinates are in units of the
// half's height from the tip, x to the right; the point lies 0.133 to the
// left of the tip, so the brace's width scales x.
Handle BraceHalfOfTwoCurves(const BraceShape& b) {
  const float half = b.height / 2;
  const float k = b.width / (0.133f * half);
  const bool lower = b.part == BracePart::kLowerHalf;
  auto at = [&](float x, float y) {
    Point p{(x + 0.133f) * k * half, y * half};
    if (lower) p.y = half - p.y;
    return kOrigin + p;
  };
  // The inner side's far control point sets the stroke's thickness.
  const float inner = -0.66f * b.thickness / b.width;
  OutlineWriter out;
  out.Begin(at(0, 0));
  out.Curve(at(-0.333f, 0.533f), at(0.166f, 0.733f), at(-0.133f, 1));
  out.Line(at(-0.111f, 1));
  out.Curve(at(0.169f, 0.8f), at(inner, 0.4f), at(0.002f, 0.04f));
  out.Close();
  return out.Finish();
}

// ---- Beams ----

Handle Beam(const BeamShape& b) {
  const float rise = b.slope * b.length;
  OutlineWriter out;
  out.Begin(kOrigin);
  out.Line(kOrigin + Point{b.length, -rise});
  out.Line(kOrigin + Point{b.length, -rise + b.thickness});
  out.Line(kOrigin + Point{0, b.thickness});
  out.Close();
  return out.Finish();
}

// ---- Generic shapes ----

void Rectangle(OutlineWriter& out, Point topLeft, float w, float h, bool rounded) {
  if (!rounded) {
    out.Begin(topLeft);
    out.Line(topLeft + Point{w, 0});
    out.Line(topLeft + Point{w, h});
    out.Line(topLeft + Point{0, h});
    out.Close();
    return;
  }
  const float r = 0.3f * std::min(w, h), k = r * (1 - kQuarterArc);
  const Point p = topLeft;
  out.Begin(p + Point{r, 0});
  out.Line(p + Point{w - r, 0});
  out.Curve(p + Point{w - k, 0}, p + Point{w, k}, p + Point{w, r});
  out.Line(p + Point{w, h - r});
  out.Curve(p + Point{w, h - k}, p + Point{w - k, h}, p + Point{w - r, h});
  out.Line(p + Point{r, h});
  out.Curve(p + Point{k, h}, p + Point{0, h - k}, p + Point{0, h - r});
  out.Line(p + Point{0, r});
  out.Curve(p + Point{0, k}, p + Point{k, 0}, p + Point{r, 0});
  out.Close();
}

// An ellipse from its rightmost point, clockwise on the page or not.
void Ellipse(OutlineWriter& out, Point centre, float rx, float ry, bool clockwise) {
  const float s = clockwise ? 1.0f : -1.0f;
  const float kx = rx * kQuarterArc, ky = ry * kQuarterArc;
  auto at = [&](float x, float y) { return centre + Point{x, y * s}; };
  out.Begin(at(rx, 0));
  out.Curve(at(rx, ky), at(kx, ry), at(0, ry));
  out.Curve(at(-kx, ry), at(-rx, ky), at(-rx, 0));
  out.Curve(at(-rx, -ky), at(-kx, -ry), at(0, -ry));
  out.Curve(at(kx, -ry), at(rx, -ky), at(rx, 0));
  out.Close();
}

void Polygon(OutlineWriter& out, std::initializer_list<Point> corners) {
  const Point* p = corners.begin();
  out.Begin(kOrigin + p[0]);
  for (++p; p != corners.end(); ++p) out.Line(kOrigin + *p);
  out.Close();
}

Handle Generic(const GenericShapeParams& g) {
  const float w = g.width, h = g.height, t = g.stroke;
  OutlineWriter out;
  switch (g.kind) {
    case GenericShape::kVerticalBar:
    case GenericShape::kDash:
    case GenericShape::kFilledSquare:
      Rectangle(out, kOrigin, w, h, g.rounded);
      break;
    case GenericShape::kHollowCircle: {
      const Point centre = kOrigin + Point{w / 2, h / 2};
      Ellipse(out, centre, w / 2, h / 2, true);
      Ellipse(out, centre, w / 2 - t, h / 2 - t, false);
      break;
    }
    case GenericShape::kFilledTriangle:
      if (g.pointDown)
        Polygon(out, {{0, 0}, {w, 0}, {w / 2, h}});
      else
        Polygon(out, {{w / 2, 0}, {w, h}, {0, h}});
      break;
    case GenericShape::kHollowLozenge: {
      // The inner edges run parallel to the outer ones, t inside them.
      const float edge = std::sqrt(w * w + h * h) / 2;
      const float ix = w / 2 - t * edge / (h / 2), iy = h / 2 - t * edge / (w / 2);
      Polygon(out, {{w / 2, 0}, {w, h / 2}, {w / 2, h}, {0, h / 2}});
      Polygon(out, {{w / 2, h / 2 - iy}, {w / 2 - ix, h / 2}, {w / 2, h / 2 + iy}, {w / 2 + ix, h / 2}});
      break;
    }
    case GenericShape::kHollowSquare:
      Polygon(out, {{0, 0}, {w, 0}, {w, h}, {0, h}});
      Polygon(out, {{t, t}, {t, h - t}, {w - t, h - t}, {w - t, t}});
      break;
    case GenericShape::kCross: {
      // Two bars corner to corner, each as wide as `stroke` across.
      const float length = std::sqrt(w * w + h * h);
      const float dx = t / 2 * h / length, dy = t / 2 * w / length;
      Polygon(out, {{0, dy}, {dx, 0}, {w, h - dy}, {w - dx, h}});
      Polygon(out, {{w - dx, 0}, {w, dy}, {dx, h}, {0, h - dy}});
      break;
    }
  }
  return out.Finish();
}

// ---- The training grid ----

// Sizes are given in staff spaces of a few page scales: 7 to 14 page units
// cover engravers' staves from small to large.
constexpr float kStaffSpaces[] = {8.0f, 12.0f};

void SlurGrid(bool up, const std::function<void(const SlurShape&)>& take) {
  const float widths[] = {1.5f, 2.4f, 3.6f, 5.5f, 8.0f, 12.0f, 18.0f, 27.0f};
  const float heights[] = {0.3f, 0.5f, 0.8f, 1.3f, 2.0f, 3.0f};
  const float thicknesses[] = {0.14f, 0.26f};
  const float shifts[] = {-0.1f, 0.1f};
  const float rises[] = {-0.35f, -0.15f, 0.0f, 0.15f, 0.35f};  // of the width
  // A crescent looks the same at every staff size but for its anti-aliasing:
  // one size does.
  const float s = 10.0f;
  for (const float w : widths)
    for (const float h : heights) {
      if (h / w > 0.45f || h / w < 0.035f) continue;
      for (const float t : thicknesses) {
        if (t > 0.8f * h) continue;
        // Pointed ends, one blunt end, two blunt ends.
        for (const int ends : {0, 1, 2})
          for (const float shift : shifts)
            for (const float rise : rises) {
              if (std::fabs(rise) * w > 4.0f) continue;
              take({w * s, h * s, t * s, ends > 0 ? 0.35f * t * s : 0.0f, ends == 2, shift, rise * w * s, up});
            }
      }
    }
}

void BraceGrid(BracePart part, const std::function<void(const BraceShape&)>& take) {
  const float heights[] = {50, 80, 120, 170, 240, 330};
  const float widths[] = {0.06f, 0.09f, 0.13f};  // of the height
  const float thicknesses[] = {0.3f, 0.45f};     // of the width
  for (const float h : heights)
    for (const float w : widths)
      for (const float t : thicknesses)
        for (const float curl : {0.0f, 1.0f}) take({h, w * h, t * w * h, curl, part});
  if (part == BracePart::kWhole) return;
  for (const float h : heights)
    for (const float w : widths)
      for (const float t : thicknesses) take({h, w * h, t * w * h, 0, part, true});
}

void BeamGrid(const std::function<void(const BeamShape&)>& take) {
  const float lengths[] = {1.0f, 1.5f, 2.2f, 3.2f, 4.5f, 6.5f, 9.0f, 13.0f, 18.0f};
  const float thicknesses[] = {0.35f, 0.5f};
  const float slopes[] = {0.05f, 0.1f, 0.17f, 0.25f, 0.35f, 0.5f};
  for (const float s : kStaffSpaces)
    for (const float l : lengths)
      for (const float t : thicknesses)
        for (const float slope : slopes) {
          // A beam that hardly slants is drawn as a rectangle: a dash.
          if (slope * l < 0.3f * t) continue;
          for (const float sign : {1.0f, -1.0f}) take({l * s, t * s, sign * slope});
        }
}

void GenericGrid(GenericShape kind, const std::function<void(const GenericShapeParams&)>& take) {
  const float sizes[] = {9, 12, 16, 22};
  switch (kind) {
    case GenericShape::kVerticalBar:
      for (const float w : {2.0f, 3.0f, 4.5f})
        for (const float ratio : {3.5f, 5.0f, 7.0f, 10.0f, 15.0f, 22.0f})
          for (const bool rounded : {false, true}) take({kind, w, w * ratio, 0, rounded, false});
      break;
    case GenericShape::kDash:
      for (const float h : {3.0f, 4.5f, 6.0f, 8.0f})
        for (const float ratio : {1.7f, 2.1f, 2.6f, 3.3f, 4.2f, 5.4f, 7.0f})
          for (const bool rounded : {false, true}) take({kind, h * ratio, h, 0, rounded, false});
      break;
    case GenericShape::kFilledSquare:
      for (const float size : sizes)
        for (const float ratio : {0.75f, 0.87f, 1.0f, 1.15f, 1.33f})
          for (const bool rounded : {false, true}) take({kind, size, size * ratio, 0, rounded, false});
      break;
    case GenericShape::kHollowCircle:
      for (const float size : sizes)
        for (const float ratio : {0.72f, 0.82f, 0.92f, 1.0f})
          for (const float stroke : {0.12f, 0.2f, 0.3f})
            take({kind, size, size * ratio, stroke * size / 2, false, false});
      break;
    case GenericShape::kFilledTriangle:
      for (const float size : sizes)
        for (const float ratio : {0.9f, 1.15f, 1.4f})
          for (const bool down : {false, true}) take({kind, size * ratio, size, 0, false, down});
      break;
    case GenericShape::kHollowLozenge:
      for (const float size : sizes)
        for (const float ratio : {0.8f, 1.0f, 1.25f})
          for (const float stroke : {0.1f, 0.17f, 0.25f}) take({kind, size, size * ratio, stroke * size, false, false});
      break;
    case GenericShape::kHollowSquare:
      for (const float size : sizes)
        for (const float ratio : {0.85f, 1.0f, 1.2f})
          for (const float stroke : {0.1f, 0.17f, 0.25f}) take({kind, size, size * ratio, stroke * size, false, false});
      break;
    case GenericShape::kCross:
      for (const float size : sizes)
        for (const float ratio : {0.8f, 1.0f, 1.25f})
          for (const float stroke : {0.12f, 0.18f, 0.25f})
            take({kind, size, size * ratio, stroke * size, false, false});
      break;
  }
}

using OutlineVisitor = std::function<void(Handle)>;

template <typename Shape>
void Visit(const Shape& shape, Handle (*make)(const Shape&), const OutlineVisitor& visit) {
  Handle outline = make(shape);
  if (outline == nullptr) return;
  visit(outline);
  DisposeHandle(outline);
}

struct Family {
  const char* name;
  std::function<void(const OutlineVisitor&)> each;
};

std::function<void(const OutlineVisitor&)> Slurs(bool up) {
  return [up](const OutlineVisitor& visit) {
    SlurGrid(up, [&](const SlurShape& s) { Visit(s, MakeSlurOutline, visit); });
  };
}

std::function<void(const OutlineVisitor&)> Braces(BracePart part) {
  return [part](const OutlineVisitor& visit) {
    BraceGrid(part, [&](const BraceShape& s) { Visit(s, MakeBraceOutline, visit); });
  };
}

void Beams(const OutlineVisitor& visit) {
  BeamGrid([&](const BeamShape& s) { Visit(s, MakeBeamOutline, visit); });
}

std::function<void(const OutlineVisitor&)> Generics(GenericShape kind) {
  return [kind](const OutlineVisitor& visit) {
    GenericGrid(kind, [&](const GenericShapeParams& s) { Visit(s, MakeGenericOutline, visit); });
  };
}

const std::vector<Family>& Families() {
  static const std::vector<Family> families = {
      {"slur-up", Slurs(true)},
      {"slur-down", Slurs(false)},
      {"brace", Braces(BracePart::kWhole)},
      {"brace-upper-half", Braces(BracePart::kUpperHalf)},
      {"brace-lower-half", Braces(BracePart::kLowerHalf)},
      {"beam", Beams},
      {"vertical-bar", Generics(GenericShape::kVerticalBar)},
      {"hollow-circle", Generics(GenericShape::kHollowCircle)},
      {"dash", Generics(GenericShape::kDash)},
      {"filled-triangle", Generics(GenericShape::kFilledTriangle)},
      {"hollow-lozenge", Generics(GenericShape::kHollowLozenge)},
      {"hollow-square", Generics(GenericShape::kHollowSquare)},
      {"filled-square", Generics(GenericShape::kFilledSquare)},
      {"cross", Generics(GenericShape::kCross)},
  };
  return families;
}

}  // namespace

Handle MakeSlurOutline(const SlurShape& shape) {
  if (!(shape.width > 0) || !(shape.height > shape.thickness / 2) || !(shape.thickness > 0)) return nullptr;
  return Crescent(shape);
}

Handle MakeBraceOutline(const BraceShape& shape) {
  if (!(shape.height > 0) || !(shape.width > 0) || !(shape.thickness > 0)) return nullptr;
  if (shape.twoCurves && shape.part != BracePart::kWhole) return BraceHalfOfTwoCurves(shape);
  return Brace(shape);
}

Handle MakeBeamOutline(const BeamShape& shape) {
  if (!(shape.length > 0) || !(shape.thickness > 0)) return nullptr;
  return Beam(shape);
}

Handle MakeGenericOutline(const GenericShapeParams& shape) {
  if (!(shape.width > 0) || !(shape.height > 0)) return nullptr;
  const bool hollow = shape.kind == GenericShape::kHollowCircle || shape.kind == GenericShape::kHollowLozenge ||
                      shape.kind == GenericShape::kHollowSquare || shape.kind == GenericShape::kCross;
  if (hollow && !(shape.stroke > 0 && 2 * shape.stroke < std::min(shape.width, shape.height))) return nullptr;
  return Generic(shape);
}

const std::vector<std::string>& SyntheticShapeFamilies() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const Family& family : Families()) out.push_back(family.name);
    return out;
  }();
  return names;
}

void ForEachSyntheticShape(const std::function<void(const std::string& family, Handle outline)>& visit) {
  for (const Family& family : Families()) {
    const std::string name = family.name;
    family.each([&](Handle outline) { visit(name, outline); });
  }
}

bool AddSyntheticShapes(FilterTrainer& trainer, const std::string& labels, const std::vector<std::string>& files,
                        std::string* error) {
  if (!files.empty()) {
    *error = "--shapes takes its label table only; the shapes are built in (" + files.front() + ")";
    return false;
  }
  LabelTable table;
  if (!ReadSymbolLabels(labels, &table, error)) return false;
  const std::vector<std::string>& families = SyntheticShapeFamilies();
  const std::set<std::string> known(families.begin(), families.end());
  for (const auto& entry : table.exact) {
    if (!known.count(entry.first)) {
      *error = labels + ": no shape family " + entry.first;
      return false;
    }
  }
  if (!table.prefixes.empty()) {
    *error = labels + ": shape families are named whole, not by prefix";
    return false;
  }
  if (table.exact.empty()) {
    *error = labels + ": no shape family labelled";
    return false;
  }
  ForEachSyntheticShape([&](const std::string& family, Handle outline) {
    const int32_t code = LookUpLabel(table, family);
    if (code >= 0) trainer.AddGlyph(code, family, outline);
  });
  return true;
}

}  // namespace trainer

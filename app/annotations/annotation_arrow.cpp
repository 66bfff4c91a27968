// The arrow of a note: the upper half of its outline built from the tip
// back to the tail (head, shaft decoration, fletching), mirrored about the
// axis, placed on the arrow's midpoint and turned to its direction.
#include <algorithm>
#include <cmath>

#include "app/annotations/annotation_drawing.h"
#include "app/annotations/annotation_rendering.h"

namespace {

// Outlines are built lying along a horizontal axis, with the tip at x = L, the tail end at x = 0
// and the upper side at negative y. ArrowOutlines scales the record's lengths, lets the head,
// shaft and tail builders append points strictly from tip to tail, then mirrors the half and moves
// it onto the arrow's midpoint. The points are never turned here: the angle is handed back, and
// DrawAnnotationArrow passes it to the drawing context as a rotation about that midpoint. The
// context is shared, so it is copied before the drawing and put back afterwards.
constexpr uint32_t Code(const char (&c)[5]) {
  return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 | uint8_t(c[3]);
}

// More shaft elements than any page could show; a hand-made record with a
// hair-thin shaft stays bounded.
constexpr int32_t kShaftElementLimit = 10000;

using Outline = std::vector<BezierPoint>;

// A sharp corner: both controls on the anchor.
BezierPoint Corner(float x, float y) { return BezierPoint{x, y, x, y, x, y}; }

void Add(Outline* o, float x, float y) { o->push_back(Corner(x, y)); }
// Curves into the point only: the outgoing control stays on the anchor, so the next segment leaves
// without a bend from this side.
void AddIn(Outline* o, float x, float y, float inX, float inY) {
  o->push_back(BezierPoint{x, y, inX, inY, x, y});
}
void AddOut(Outline* o, float x, float y, float outX, float outY) {
  o->push_back(BezierPoint{x, y, x, y, outX, outY});
}

// hp is half the head's width and hb half the shaft's thickness; the pointed heads are 2 * hp
// long. With L = 100, hp = 10 and hb = 2, "tria" gives (100, 0), (80, -10), (80, -2). An unlisted
// code, "none" included, gives one corner off the axis, which mirrors into a blunt end.
void BuildHead(Outline* o, uint32_t peak, float L, float hp, float hb) {
  if (peak == Code("tria")) {
    Add(o, L, 0);
    Add(o, L - 2 * hp, -hp);
    Add(o, L - 2 * hp, -hb);
  } else if (peak == Code("ntch")) {
    Add(o, L, 0);
    Add(o, L - 2 * hp, -hp);
    // This point lies on the line from the barb (L - 2hp, -hp) to (L - 1.2hp, 0), at the height
    // where the shaft's edge meets it.
    Add(o, L - 1.2f * hp - 0.8f * hb, -hb);
  } else if (peak == Code("curv")) {
    AddOut(o, L, 0, L - hp, 0);
    Add(o, L - 2 * hp, -hp);
    AddIn(o, L - 1.6f * hp, -hb, L - 1.6f * hp, -hp / 3);
  } else if (peak == Code("circ")) {
    AddOut(o, L, 0, L, -0.56f * hp);
    // A control 0.56 of the radius away from its anchor makes one Bezier segment look like a
    // quarter circle.
    o->push_back(BezierPoint{L - hp, -hp, L - 0.44f * hp, -hp, L - 1.56f * hp + 0.4f * hb, -hp});
    // Keeps the divisor above zero and the ratio below 1 for acos; a shaft as thick as the circle
    // needs no joining point.
    if (hp > 0 && hp > hb) {
      const float theta = std::acos(hb / hp);
      AddIn(o, L - hp - hb, -hb, L - hp - hb + 0.56f * (hp - hb) * std::sin(theta),
            -hb - 0.56f * (hp - hb) * std::cos(theta));
    }
  } else {
    Add(o, L, -hb);
  }
}

// Starts where the shaft's edge ends, at x = 2 * hf, and finishes at the tail end. A last point
// with y = 0 closes the outline on the axis; any other is joined to its mirror image by a straight
// edge.
void BuildTail(Outline* o, uint32_t fletching, float hf, float hb) {
  if (fletching == Code("tria")) {
    Add(o, 2 * hf, -hb);
    Add(o, 0, -hf);
  } else if (fletching == Code("ntch")) {
    Add(o, 2 * hf, -hb);
    Add(o, 2 * hf - 2 * hb, -hb);
    Add(o, 0, -hf);
    // The notch: with hf = 10 the outline runs from the barb (0, -10) in to (8, 0).
    Add(o, 0.8f * hf, 0);
  } else if (fletching == Code("fthr")) {
    Add(o, 2 * hf, -hb);
    Add(o, hf, -hf);
    Add(o, 0, -hf);
    Add(o, hf - hb, -hb);
    AddOut(o, hb, -hb, 0.44f * hb, -hb);
    AddIn(o, 0, 0, 0, -0.56f * hb);
  } else if (fletching == Code("circ")) {
    Add(o, 2 * hf, -hb);
    if (hf > 0 && hf > hb) {
      const float theta = std::acos(hb / hf);
      AddOut(o, hf + hb, -hb, hf + hb - 0.56f * (hf - hb) * std::sin(theta), -hb - 0.56f * (hf - hb) * std::cos(theta));
    }
    o->push_back(BezierPoint{hf, -hf, 1.56f * hf - 0.4f * hb, -hf, 0.44f * hf, -hf});
    AddIn(o, 0, 0, 0, -0.56f * hf);
  } else {
    Add(o, 0, -hb);
  }
}

// The decoration between head and tail, from x0 = L - 2hp back over s.
void BuildShaft(Outline* o, uint32_t body, float x0, float s, float hb, float L, float hp, float hf) {
  const int32_t n = ArrowShaftElementCount(body, s, hb);
  if (body == Code("curv")) {
    // Leaves along the axis toward a control a quarter of the shaft's length before the fletching.
    AddOut(o, L - 2 * hp, 0, 0.25f * L - 0.5f * hp + 1.5f * hf, 0);
    return;  // the tail's first point takes its incoming control
  }
  // A plain shaft, or one too short for a single element, adds nothing: head and tail are then
  // joined by a straight edge.
  if (n <= 0) return;
  // Stretches the elements to fill the shaft exactly: s = 90 and hb = 2 allow 22 pearls of at
  // least 4, so each becomes about 4.09 long.
  const float e = s / float(n);
  if (body == Code("prls")) {
    const float r = e / 2;
    for (int32_t k = 0; k < n; ++k) {
      const float x = x0 - float(k) * e, c = x - r;
      // Each pearl begins on the axis, and this point also ends the previous one, so the last
      // pearl needs the closing point after the loop.
      o->push_back(BezierPoint{x, 0, x, -0.56f * r, x, -0.56f * r});
      o->push_back(BezierPoint{c, -r, c + 0.56f * r, -r, c - 0.56f * r, -r});
    }
    const float end = x0 - float(n) * e;
    AddIn(o, end, 0, end, -0.56f * r);
  } else if (body == Code("diam")) {
    for (int32_t k = 0; k < n; ++k) {
      const float x = x0 - float(k) * e;
      Add(o, x, -e / 2);
      Add(o, x - e / 2, 0);
    }
    Add(o, x0 - float(n) * e, -e / 2);
  } else if (body == Code("drop")) {
    const float h = e / 3;
    for (int32_t k = 0; k < n; ++k) {
      const float x = x0 - float(k) * e;
      BezierPoint top{x, -h, x, -h, x - 0.6f * h, -h};
      // From the second drop on, this point rounds off the drop before it; the first is reached
      // straight from the head.
      if (k > 0) top.inX = x, top.inY = -0.56f * h;
      o->push_back(top);
      o->push_back(BezierPoint{x - 2 * h, 0, x - 1.4f * h, 0, x - 2.56f * h, 0});
    }
    const float end = x0 - float(n) * e;
    AddIn(o, end, -h, end, -0.56f * h);
  }
}

// The upper half mirrored and appended in reverse: a closed outline. An
// end on the axis is one point, its controls taken from both halves.
Outline Mirrored(Outline upper) {
  if (upper.empty()) return upper;
  Outline whole = upper;
  // The exact comparison works because axis points are added with a literal 0.
  const bool tipOnAxis = upper.front().y == 0, endOnAxis = upper.back().y == 0;
  if (endOnAxis) whole.back().outX = upper.back().inX, whole.back().outY = -upper.back().inY;
  if (tipOnAxis) whole.front().inX = upper.front().outX, whole.front().inY = -upper.front().outY;
  const size_t first = endOnAxis ? upper.size() - 1 : upper.size();
  // Walks back from tail to tip without repeating axis points: four points with both ends on the
  // axis become six.
  for (size_t i = first; i-- > 0;) {
    if (i == 0 && tipOnAxis) break;
    const BezierPoint& p = upper[i];
    // The direction is reversed, so the incoming and outgoing controls change places.
    whole.push_back(BezierPoint{p.x, -p.y, p.outX, -p.outY, p.inX, -p.inY});
  }
  return whole;
}

}  // namespace

// Counts whole elements: a pearl or diamond is as long as the shaft is thick, a drop one and a
// half times that. A shaft of 90 with hb = 2 holds 22 pearls or 15 drops; other bodies give 0.
int32_t ArrowShaftElementCount(uint32_t body, float shaft, float hb) {
  float per = 0;
  if (body == Code("prls") || body == Code("diam")) per = 2 * hb;
  else if (body == Code("drop")) per = 3 * hb;
  if (!(per > 0) || !(shaft > 0) || !std::isfinite(shaft)) return 0;
  // The limit is applied before the cast, so a huge quotient never reaches the integer conversion.
  return int32_t(std::min(std::floor(shaft / per), float(kShaftElementLimit)));
}

std::vector<Outline> ArrowOutlines(const Annotation* record, float z, const Rect* R, float* midH, float* midV,
                                   float* degrees) {
  const float dx = record->arrowEnd[0] - record->arrowStart[0], dy = record->arrowEnd[1] - record->arrowStart[1];
  const float L = std::hypot(dx, dy) * z;
  const float hp = record->arrowPeak == Code("none") ? 0 : record->arrowPeakWidth * z * 0.5f;
  const float hf = record->arrowFletching == Code("none") ? 0 : record->arrowFletchingWidth * z * 0.5f;
  // The stored width counts tenths, and hb is half of it: 40 at zoom 1 gives hb = 2, a shaft 4
  // thick.
  const float hb = record->arrowWidth * z * 0.05f;
  *midH = (float(R->left + R->right) + (record->arrowStart[0] + record->arrowEnd[0]) * z) / 2;
  *midV = (float(R->top + R->bottom) + (record->arrowStart[1] + record->arrowEnd[1]) * z) / 2;
  *degrees = float(std::atan2(-double(dy), double(dx)) * 180.0 / M_PI);
  // An empty result tells the caller to draw nothing; the three outputs have been written by then
  // all the same.
  if (!std::isfinite(L) || !std::isfinite(hp) || !std::isfinite(hf) || !std::isfinite(hb) || !std::isfinite(*midH) ||
      !std::isfinite(*midV))
    return {};
  Outline head, tail;
  BuildHead(&head, record->arrowPeak, L, hp, hb);
  // Without thickness or room between head and fletching the body counts as "stan", so even a
  // "none" body stays one joined outline.
  const bool shaft = hb > 0 && L > 2 * (hp + hf);
  const uint32_t body = shaft ? record->arrowBody : Code("stan");
  const bool apart = body == Code("none");
  if (!apart) BuildShaft(&head, body, L - 2 * hp, L - 2 * (hp + hf), hb, L, hp, hf);
  BuildTail(&tail, record->arrowFletching, hf, hb);
  // The second half of the curve begun in BuildShaft: this control sits an eighth of the shaft's
  // length before the fletching.
  if (body == Code("curv") && !tail.empty()) {
    tail.front().inX = 0.125f * L - 0.25f * hp + 1.75f * hf;
    tail.front().inY = -hb;
  }
  std::vector<Outline> outlines;
  if (apart) {
    outlines.push_back(Mirrored(head));
    outlines.push_back(Mirrored(tail));
  } else {
    head.insert(head.end(), tail.begin(), tail.end());
    outlines.push_back(Mirrored(head));
  }
  for (Outline& o : outlines)
    for (BezierPoint& p : o) {
      // Carries the outline's centre (L / 2, 0) to the midpoint; controls must move with their
      // anchors or the curves would distort.
      const float shiftH = *midH - L / 2;
      p.x += shiftH, p.inX += shiftH, p.outX += shiftH;
      p.y += *midV, p.inY += *midV, p.outY += *midV;
    }
  return outlines;
}

void DrawAnnotationArrow(const Annotation* record, float zoom, const Rect* view, float o) {
  float midH = 0, midV = 0, degrees = 0;
  const std::vector<Outline> outlines = ArrowOutlines(record, zoom, view, &midH, &midV, &degrees);
  if (outlines.empty()) return;
  AnnotationDrawingContext& c = gAnnotationDrawing;
  const AnnotationDrawingContext saved = c;
  c.color1 = record->arrowColors[0];
  c.color2 = record->arrowColors[1];
  c.gradientAlongHeight = record->arrowGradientHorizontal;
  c.opacity = record->arrowOpacity * o;
  c.centreH = midH;
  c.centreV = midV;
  c.rotation = degrees;
  for (const Outline& outline : outlines) {
    c.ops.Begin();
    c.ops.Path(outline.data(), int32_t(outline.size()), kAnnotationPathFill, AnnotationPathOptions{1, 0, 1, 0});
    c.ops.End();
  }
  // Stroked after the fill so that it lies on top; the width counts tenths, so 15 at zoom 2 gives
  // a pen of 3.
  if (record->arrowOutlineWidth > 0) {
    c.color1 = record->arrowOutlineColors[0];
    c.color2 = record->arrowOutlineColors[1];
    c.penWidth = c.penHeight = record->arrowOutlineWidth * zoom * 0.1f;
    for (const Outline& outline : outlines) {
      c.ops.Begin();
      c.ops.Path(outline.data(), int32_t(outline.size()), kAnnotationPathClosed, AnnotationPathOptions{1, 0, 1, 0});
      c.ops.End();
    }
  }
  c = saved;
}

// Shape primitives of the SVG writer: each appends one element to the body.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "toolbox/graphics/svg.h"
#include "toolbox/graphics/svg_internal.h"

// Turns lines, rectangles, ovals, arcs, polygons, Bézier paths and reusable glyph outlines into
// SVG elements, taking pen, colours and opacity from gSVGState. SVGPrintf leaves its text in
// SVGLineBuffer and Piece appends that buffer to the body, so Piece has to run before the next
// SVGPrintf replaces the text. Simple shapes write an unfinished start tag and let SVGStyle
// complete it, while polygons and Bézier paths are completed by PathStyle. Regions that are not
// plain rectangles get a visible note instead of a shape.
static void Piece() { SVGAppend(SVGLineBuffer); }

// Without quickDrawPen the line is an ordinary stroked path. With it, the result is the outline of
// the area that a penWidth by penHeight rectangle covers when its top left corner moves from one
// end to the other.
void SVGLine(float x1, float y1, float x2, float y2) {
  const SVGDrawState& s = gSVGState;
  if (!s.quickDrawPen) {
    SVGPrintf("<path d=\"M %.2f %.2f L %.2f %.2f\"", double(x1), double(y1), double(x2),
              double(y2));
    Piece();
    SVGStyle(kSVGFrame);
    return;
  }
  double pw = s.penWidth, ph = s.penHeight;
  // A horizontal or vertical sweep is itself a rectangle, longer than the line by one pen size.
  // From (10,20) to (50,20) with a 2 by 3 pen it is 42 wide and 3 high; equal end points give a
  // single pen-sized dot. The swaps keep the lengths from going negative.
  if (x1 == x2 || y1 == y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (x1 == x2)
      SVGPrintf("<path d=\"M %.2f %.2f l %.2f 0 l 0 %.2f l %.2f 0 z\"", double(x1), double(y1),
                pw, double(y2 - y1) + ph, -pw);
    else
      SVGPrintf("<path d=\"M %.2f %.2f l %.2f 0 l 0 %.2f l %.2f 0 z\"", double(x1), double(y1),
                double(x2 - x1) + pw, ph, -(double(x2 - x1) + pw));
    Piece();
  } else {
    // A slanted sweep is a hexagon. Ordering the ends from left to right, with x and y swapped
    // together, leaves just two cases: rising or falling on the page.
    double xa = x1, ya = y1, xb = x2, yb = y2;
    if (xa > xb) {
      std::swap(xa, xb);
      std::swap(ya, yb);
    }
    SVGAppend("<path d=\"");
    // The two pen corners that fall inside the sweep depend on the slope, so each case skips a
    // different pair. Here the line rises, and the outline leaves out the bottom right corner of
    // the right-hand... pen's inner side and the matching one on the left.
    if (ya > yb)
      SVGPrintf("M %.2f %.2f L %.2f %.2f l %.2f 0 l 0 %.2f L %.2f %.2f l %.2f 0 z", xa, ya, xb,
                yb, pw, ph, xa + pw, ya + ph, -pw);
    else
      SVGPrintf("M %.2f %.2f l %.2f %.2f l 0 %.2f l %.2f 0 l %.2f %.2f L %.2f %.2f z", xa + pw,
                ya, xb - xa, yb - ya, ph, -pw, xa - xb, ya - yb, xa, ya);
    Piece();
    SVGAppend("\"");
  }
  // The pen's shape is already in the outline, so it is filled as paint; a frame style would add a
  // stroke around it.
  SVGStyle(kSVGPaint);
}

void SVGRect(const RectF* r, int16_t kind) {
  const SVGDrawState& s = gSVGState;
  double left = r->left, top = r->top, w = double(r->right) - r->left,
         h = double(r->bottom) - r->top;
  // An SVG stroke is centred on its path, so a pen frame is moved inward by half the pen on each
  // side. A rectangle from 0 to 100 with a pen 4 wide gets x 2 and width 96.
  if (kind == kSVGFrame && s.quickDrawPen) {
    left += s.penWidth / 2.0;
    top += s.penHeight / 2.0;
    w -= s.penWidth;
    h -= s.penHeight;
  }
  SVGPrintf("<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\"", left, top, w, h);
  Piece();
  SVGStyle(kind);
}

void SVGFrameRect(const RectF* r) { SVGRect(r, kSVGFrame); }
void SVGPaintRect(const RectF* r) { SVGRect(r, kSVGPaint); }
void SVGEraseRect(const RectF* r) { SVGRect(r, kSVGErase); }
void SVGInvertRect(const RectF* r) { SVGRect(r, kSVGInvert); }
void SVGFillRect(const RectF* r) { SVGRect(r, kSVGFill); }

void SVGRoundRect(const RectF* r, int16_t kind, float rvIn, float rhIn) {
  const SVGDrawState& s = gSVGState;
  double left = r->left, top = r->top, right = r->right, bottom = r->bottom;
  if (kind == kSVGFrame && s.quickDrawPen) {
    left += s.penWidth / 2.0;
    right -= s.penWidth / 2.0;
    top += s.penHeight / 2.0;
    bottom -= s.penHeight / 2.0;
  }
  double w = right - left, h = bottom - top, rv = rvIn, rh = rhIn;
  // Radii are limited to half the side, or the straight edges would get negative lengths. With
  // width 30 and rh 20, rh becomes 15 and the top edge shrinks to zero.
  if (2 * rh > w) rh = w / 2;
  if (2 * rv > h) rv = h / 2;
  // The path starts just right of the top left corner and runs clockwise in relative steps. Each
  // quadratic curve has its control point on the square corner, and the steps add up to zero, so z
  // closes it without an extra edge.
  SVGPrintf("<path d=\"M %.2f %.2f", left + rh, top);
  Piece();
  SVGPrintf(" l %.2f 0", w - 2 * rh);
  Piece();
  SVGPrintf(" q %.2f 0 %.2f %.2f", rh, rh, rv);
  Piece();
  SVGPrintf(" l 0 %.2f", h - 2 * rv);
  Piece();
  SVGPrintf(" q 0 %.2f %.2f %.2f", rv, -rh, rv);
  Piece();
  SVGPrintf(" l %.2f 0", -(w - 2 * rh));
  Piece();
  SVGPrintf(" q %.2f 0 %.2f %.2f", -rh, -rh, -rv);
  Piece();
  SVGPrintf(" l 0 %.2f", -(h - 2 * rv));
  Piece();
  SVGPrintf(" q 0 %.2f %.2f %.2f z\"", -rv, rh, -rv);
  Piece();
  SVGStyle(kind);
}

static void SVGOval(const RectF* r, int16_t kind) {
  const SVGDrawState& s = gSVGState;
  double rx = (double(r->right) - r->left) / 2, ry = (double(r->bottom) - r->top) / 2;
  if (kind == kSVGFrame && s.quickDrawPen) {
    rx -= s.penWidth;
    ry -= s.penHeight;
  }
  SVGPrintf("<ellipse cx=\"%.2f\" cy=\"%.2f\" rx=\"%.2f\" ry=\"%.2f\"",
            (double(r->left) + r->right) / 2, (double(r->top) + r->bottom) / 2, rx, ry);
  Piece();
  SVGStyle(kind);
}

void SVGFrameOval(const RectF* r) { SVGOval(r, kSVGFrame); }
void SVGPaintOval(const RectF* r) { SVGOval(r, kSVGPaint); }
void SVGEraseOval(const RectF* r) { SVGOval(r, kSVGErase); }
void SVGInvertOval(const RectF* r) { SVGOval(r, kSVGInvert); }
void SVGFillOval(const RectF* r) { SVGOval(r, kSVGFill); }
void SVGGradientFillOval(const RectF* r) { SVGOval(r, kSVGGradientFill); }
void SVGGradientFrameOval(const RectF* r) { SVGOval(r, kSVGGradientFrame); }

void SVGArc(const RectF* r, float startAngle, float arcAngle, int16_t kind) {
  const SVGDrawState& s = gSVGState;
  double rx = (double(r->right) - r->left) / 2, ry = (double(r->bottom) - r->top) / 2;
  double cx = (double(r->left) + r->right) / 2, cy = (double(r->top) + r->bottom) / 2;
  if (kind == kSVGFrame && s.quickDrawPen) {
    rx -= s.penWidth / 2.0;
    ry -= s.penHeight / 2.0;
  }
  // Tested after the pen inset, so a frame no larger than its pen writes no element, nor does an
  // arc of zero degrees.
  if (rx <= 0 || ry <= 0 || arcAngle == 0) return;
  // More than a full turn would make each half exceed 180 degrees, which the arc flags written
  // below cannot express.
  double sweep = std::max(-360.0, std::min(360.0, double(arcAngle)));
  // Angles run clockwise from twelve o'clock, 45 degrees through the
  // corner of the rectangle.
  auto point = [&](double degrees, double* x, double* y) {
    double a = degrees * 3.14159265358979 / 180.0;
    *x = cx + rx * std::sin(a);
    *y = cy - ry * std::cos(a);
  };
  // Start, middle and end of the arc. SVG drops an arc whose end points coincide, as they do at
  // 360 degrees, so the middle point splits it. Each half is at most 180 degrees, which lets the
  // large-arc flag stay 0.
  double x0, y0, x1, y1, xm, ym;
  point(startAngle, &x0, &y0);
  point(startAngle + sweep / 2, &xm, &ym);
  point(startAngle + sweep, &x1, &y1);
  int clockwise = sweep > 0 ? 1 : 0;
  // A frame is the open curve alone. Other kinds begin at the centre and are closed with z below,
  // giving a wedge.
  if (kind == kSVGFrame)
    SVGPrintf("<path d=\"M %.2f %.2f", x0, y0);
  else
    SVGPrintf("<path d=\"M %.2f %.2f L %.2f %.2f", cx, cy, x0, y0);
  Piece();
  // Two halves, so that a whole turn is drawn too.
  SVGPrintf(" A %.2f %.2f 0 0 %d %.2f %.2f", rx, ry, clockwise, xm, ym);
  Piece();
  SVGPrintf(" A %.2f %.2f 0 0 %d %.2f %.2f", rx, ry, clockwise, x1, y1);
  Piece();
  SVGAppend(kind == kSVGFrame ? "\"" : " z\"");
  SVGStyle(kind);
}

static const char* JoinName(int16_t join) {
  return join == 1 ? "bevel" : join == 2 ? "round" : "miter";
}
static const char* RuleName(int32_t rule) { return rule == 0 ? "evenodd" : "nonzero"; }

// The style of polygons and Bézier paths; `bezier` marks the two
// differences (kind 4 fills with the back colour, kind 5 has no rule).
static void PathStyle(int16_t kind, int16_t join, int32_t rule, float miter, bool bezier) {
  const SVGDrawState& s = gSVGState;
  char id[32];
  switch (kind) {
    case kSVGFrame:
      SVGPrintf("style=\"fill:none; stroke:#%06lX; stroke-linecap:%s; stroke-linejoin:%s; "
                "stroke-miterlimit:%.2f; stroke-width:%.2f; opacity:%.3f;\"",
                static_cast<unsigned long>(s.foreColor), "butt", JoinName(join), double(miter),
                double(s.strokeWidth), double(s.opacity));
      break;
    case kSVGGradientFill:
      // Must come before the SVGPrintf, which refers to the gradient through id.
      WriteSVGGradient(kind, id);
      if (bezier)
        SVGPrintf("fill=\"url(#%s)\" stroke=\"none\"", id);
      else
        SVGPrintf("fill=\"url(#%s)\" fill-rule=\"%s\" stroke=\"none\"", id, RuleName(rule));
      break;
    case kSVGGradientFrame:
      WriteSVGGradient(kind, id);
      SVGPrintf("fill=\"none\" stroke=\"url(#%s)\" stroke-linecap=\"%s\" stroke-linejoin=\"%s\" "
                "stroke-miterlimit=\"%.2f\" stroke-width=\"%.2f\"",
                id, "butt", JoinName(join), double(miter), double(s.strokeWidth));
      break;
    default: {
      // The back colour serves erasing and any kind not picked out below. A polygon fill takes the
      // colour of its pattern, when one is set, since the style holds one flat colour.
      uint32_t colour = s.backColor;
      if (kind == kSVGPaint)
        colour = s.foreColor;
      else if (kind == kSVGFill && !bezier && s.fillPattern != nullptr)
        colour = PatternColour(s.fillPattern);
      SVGPrintf("style=\"fill:#%06lX; fill-rule:%s; stroke:none; opacity:%.3f;\"",
                static_cast<unsigned long>(colour), RuleName(rule), double(s.opacity));
      break;
    }
  }
  Piece();
  SVGAppend("/>\r\n");
}

// Leaves the tag open with a space after the path data, so that PathStyle can add its attributes
// directly.
static void PolygonPath(const SVGPoly* poly, bool close) {
  SVGAppend("<path d=\"");
  for (int16_t i = 0; i < poly->pointCount; ++i) {
    SVGPrintf(i == 0 ? "M%.2f %.2f" : "L%.2f %.2f", double(poly->points[i].x),
              double(poly->points[i].y));
    Piece();
  }
  if (close) SVGAppend("z");
  SVGAppend("\" ");
}

void SVGPolygon(const SVGPoly* poly, int16_t kind) {
  if (poly == nullptr || poly->points == nullptr || poly->pointCount < 2) return;
  // A framed polygon stays open unless its points return to the start; the other kinds are closed.
  PolygonPath(poly, kind != kSVGFrame);
  PathStyle(kind, poly->joinStyle, poly->fillRule, poly->miterLimit, false);
}

void SVGErasePolygon(const SVGPoly* poly) {
  if (poly == nullptr || poly->points == nullptr || poly->pointCount < 2) return;
  PolygonPath(poly, true);
  PathStyle(kSVGErase, poly->joinStyle, poly->fillRule, poly->miterLimit, false);
}

void SVGBezierPath(const BezierPathRecord* rec, int16_t kind) {
  if (rec == nullptr || rec->points == nullptr || rec->pointCount < 2) return;
  const BezierPoint* p = rec->points;
  SVGAppend("<path d=\"");
  SVGPrintf("M%.2f %.2f", double(p[0].x), double(p[0].y));
  Piece();
  // Each cubic segment leaves the previous point by its outgoing control point and arrives by the
  // incoming one of the current point, so n points give n - 1 curves.
  for (int32_t i = 1; i < rec->pointCount; ++i) {
    SVGPrintf("C%.2f %.2f %.2f %.2f %.2f %.2f", double(p[i - 1].outX), double(p[i - 1].outY),
              double(p[i].inX), double(p[i].inY), double(p[i].x), double(p[i].y));
    Piece();
  }
  // Z alone would close with a straight line, so the closing curve from the last point to the
  // first is written out beforehand.
  if (rec->closed) {
    const BezierPoint& last = p[rec->pointCount - 1];
    SVGPrintf("C%.2f %.2f %.2f %.2f %.2f %.2fZ", double(last.outX), double(last.outY),
              double(p[0].inX), double(p[0].inY), double(p[0].x), double(p[0].y));
    Piece();
  }
  SVGAppend("\" ");
  PathStyle(kind, rec->joinStyle, rec->fillRule, rec->miterLimit, true);
}

static void CopyName(char* field, const char* name) {
  // The field must hold 20 bytes. Clearing it and copying at most 19 guarantees a terminating
  // zero; a null name leaves it empty.
  std::memset(field, 0, 20);
  if (name != nullptr) std::strncpy(field, name, 19);
}

void SVGGlyphUse(const char* d, const char* cap, const char* join, float x, float y,
                 float scale, int16_t fillMode) {
  SVGDrawState& s = gSVGState;
  if (d == nullptr) d = "";
  SVGGlyphEntry* found = nullptr;
  // Identical path data is shared: an outline already listed with fontIndex -1 is referred to
  // again instead of being added. Null path data compares as an empty string.
  for (int32_t i = 0; i < SVGGlyphCount() && found == nullptr; ++i) {
    SVGGlyphEntry* e = SVGGlyphAt(i);
    const char* path = e->pathData != nullptr ? e->pathData : "";
    if (e->fontIndex == -1 && std::strcmp(path, d) == 0) found = e;
  }
  if (found == nullptr) {
    SVGGlyphEntry entry{};
    entry.fontIndex = -1;
    entry.glyphFontId = kOutlineGlyphFontId;
    entry.glyphCode = uint32_t(s.glyphCounter++);
    CopyName(entry.joinName, join);
    CopyName(entry.capName, cap);
    if (d[0] != 0) entry.pathData = NewPtrFromBytes(d, Size(std::strlen(d) + 1));
    // An unchanged count means the entry was not added, and nothing is drawn. Otherwise the new
    // entry sits at the old count.
    int32_t count = SVGGlyphCount();
    SVGAddGlyph(&entry);
    if (SVGGlyphCount() == count) return;
    found = SVGGlyphAt(count);
  }
  // Covers an empty outline as well as a failed copy of the path data.
  if (found->pathData == nullptr) return;
  char idText[32];
  GlyphFontIdText(found->glyphFontId, idText);
  // The inverse scale is on the inner element, so x and y are not scaled. A scale of 4 writes
  // 0.2500, and 0 is taken as 1 to avoid dividing by zero.
  SVGPrintf("<g transform=\"translate(%.02f %.02f)\"><use xlink:href=\"#%s-%lX\" "
            "transform=\"scale(%.4f)\"",
            double(x), double(y), idText, static_cast<unsigned long>(found->glyphCode),
            scale != 0.0f ? 1.0 / double(scale) : 1.0);
  Piece();
  // Mode 0 strokes the outline, 1 fills it by the nonzero rule, and other values fill it by
  // evenodd.
  if (fillMode == 0)
    SVGPrintf(" stroke=\"#%06lX\" stroke-width=\"%.2f\" fill='none' opacity=\"%.3f\"",
              static_cast<unsigned long>(s.foreColor), double(s.strokeWidth), double(s.opacity));
  else
    SVGPrintf(" stroke=\"none\" fill=\"#%06lX\" opacity=\"%.3f\" fill-rule=\"%s\"",
              static_cast<unsigned long>(s.foreColor), double(s.opacity),
              fillMode == 1 ? "nonzero" : "evenodd");
  Piece();
  SVGAppend("/></g>\r\n");
}

void SVGNotImplemented(const char* name, float x, float y, float size) {
  SVGPrintf("<text x=\"%.2f\" y=\"%.2f\" style=\"font-family:sans-serif; font-size:%.2fpx;\" "
            "text-anchor=\"middle\"",
            double(x), double(y), double(size));
  Piece();
  SVGAppend(" stroke=\"none\" fill=\"#FF0000\">");
  SVGAppend("VEMO SVG: ");
  SVGAppendEscaped(&gSVGState.output, name);
  SVGAppend(" not implemented</text>\r\n");
}

void SVGArcPlaceholder(const RectF* r) {
  float h = r->bottom - r->top;
  // The text size is half the height, counted as at least 40 so the note stays readable: height 20
  // gives 20 pixels, height 100 gives 50.
  SVGNotImplemented("DrawArc", (r->left + r->right) / 2, (r->top + r->bottom) / 2,
                    std::max(h, 40.0f) / 2);
}

void SVGRegionPlaceholder(const SVGRegion* region, int16_t kind) {
  RectF bounds{region->top, region->left, region->bottom, region->right};
  // Up to this size the region is drawn as its bounding rectangle in the given kind. A larger one
  // only gets the note, centred in its bounds.
  if (region->sizeWord <= 10) {
    SVGRect(&bounds, kind);
    return;
  }
  float h = bounds.bottom - bounds.top;
  SVGNotImplemented("DrawRegion", (bounds.left + bounds.right) / 2,
                    (bounds.top + bounds.bottom) / 2, std::max(h, 40.0f) / 2);
}

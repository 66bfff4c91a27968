/*
 * Turns a byte stream of drawing commands into SVG paths and images. RunGlyphOutline decodes the
 * stream item by item and moves the current point of an OutlineWalk, which gathers transformed
 * points, tags and contour ends in an SvgOutline. When the paint mode or the pen changes, and
 * again at the end, Draw hands the gathered outline to StrokeContour, which has
 * StrokeContourPathData write the path text and passes it to the SVG writer. A contour must be
 * ended before its outline is drawn, because points after the last recorded end produce no path
 * data. Colour and stroke width travel through the shared gSVGState.
 */
#include "recognised/svg_outlines.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/outlines/glyph_outline.h"
#include "pdfcapture/outlines/glyph_outline_walker.h"
#include "recognised/svg_images.h"
#include "toolbox/core/log.h"
#include "toolbox/core/text_encoding.h"
#include "toolbox/graphics/svg.h"

namespace {

constexpr const char* kModule = "pdfsavesvg";
constexpr size_t kCommentCapacity = 256;

// ---- Comments ----

// The text made safe inside a comment: malformed or disallowed bytes become
// '?', a '-' after a '-' becomes '_'; then cut to fit on a character
// boundary.
std::string CommentSafe(const char* text, size_t capacity) {
  std::string out;
  const uint8_t* t = reinterpret_cast<const uint8_t*>(text);
  while (*t != 0) {
    // Control characters, tabs and line ends included, are refused before the XML test, so the
    // comment stays on one line.
    const int n = *t < 0x20 ? 0 : AllowedXmlUtf8Length(t);
    if (n == 0) {
      out += '?';
      ++t;
      continue;
    }
    // XML forbids two dashes in a row inside a comment. "---" comes out as "-_-": the third dash
    // follows an underscore and may stay.
    if (*t == '-' && !out.empty() && out.back() == '-') {
      out += '_';
      ++t;
      continue;
    }
    if (out.size() + size_t(n) > capacity) break;
    out.append(reinterpret_cast<const char*>(t), size_t(n));
    t += n;
  }
  // Only the one-byte '?' and '_' are added without a capacity test, so the bytes cut here are
  // whole characters.
  if (out.size() > capacity) out.resize(capacity);
  return out;
}

// ---- Path data ----

struct Vec {
  float x, y;
};

void Append(std::string* d, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string* d, const char* format, ...) {
  char piece[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(piece, sizeof piece, format, args);
  va_end(args);
  *d += piece;
}

Vec Middle(Vec a, Vec b) { return Vec{(a.x + b.x) / 2, (a.y + b.y) / 2}; }

const char* CapName(int16_t cap) { return cap == 1 ? "round" : cap == 2 ? "square" : "butt"; }
const char* JoinName(int16_t join) { return join == 1 ? "round" : join == 2 ? "bevel" : "miter"; }
// Modes outside 1 to 3 give 0, the stroke case. Mode 6 does not arrive here from Draw, which turns
// it into 1 first.
int16_t FillRule(int16_t paintMode) {
  return paintMode == 1 || paintMode == 3 ? 1 : paintMode == 2 ? 2 : 0;
}

// ---- Walking a stream ----

bool IsKnownOpcode(uint8_t op) {
  static constexpr uint8_t kKnown[] = {
      GlyphOp::HSTEM,    GlyphOp::VSTEM,     GlyphOp::VMOVETO,   GlyphOp::RLINETO,         GlyphOp::HLINETO,
      GlyphOp::VLINETO,  GlyphOp::RRCURVETO, GlyphOp::CLOSEPATH, GlyphOp::SEAC,            GlyphOp::HSBW,
      GlyphOp::ENDCHAR,  GlyphOp::SBW,       GlyphOp::RMOVETO,   GlyphOp::HMOVETO,         GlyphOp::VHCURVETO,
      GlyphOp::HVCURVETO, GlyphOp::LINESETUP, GlyphOp::RLINETOOFFCURVE, GlyphOp::OPENPATH, GlyphOp::IMAGE,
      GlyphOp::END};
  // Hints and SEAC are listed although nothing is drawn for them: a known opcode is stepped over
  // with its operands, an unknown one by a single byte.
  return std::find(std::begin(kKnown), std::end(kKnown), op) != std::end(kKnown);
}

// The state of one walk. The current point (x, y) stays in stream units before the transform, with
// y growing downwards, so the stream's vertical offsets are subtracted. Through is applied when a
// point is stored, never to the current point itself.
struct OutlineWalk {
  const GlyphMatrix* transform;
  float scale, px, py;
  SvgOutline outline;
  float x = 0, y = 0;
  // 6 stands for "no paint mode read yet": Draw paints it as mode 1, and OPENPATH does not count
  // it as a change of mode.
  int16_t mode = 6, previousMode = 6;
  float lineWidth = 0;
  int16_t join = 0, cap = 0;
  bool firstOpen = true;

  Vec Through(float vx, float vy) const {
    if (!transform) return Vec{vx, vy};
    return Vec{float(transform->a * vx + transform->c * vy + transform->e),
               float(transform->b * vx + transform->d * vy + transform->f)};
  }
  void Add(Vec p, uint8_t tag) {
    // A damaged matrix must not put "nan" into the path data.
    if (!std::isfinite(p.x)) p.x = 0;
    if (!std::isfinite(p.y)) p.y = 0;
    outline.points.push_back(p.x);
    outline.points.push_back(p.y);
    outline.tags.push_back(tag);
  }
  // A move's point is stored when the first segment after it arrives, so a move followed by
  // another move leaves no stray point behind.
  void AddPendingFirst() {
    if (!outline.pending) return;
    Add(Vec{outline.pendingX, outline.pendingY}, kSvgOnCurve);
    outline.pending = false;
  }
  void MoveTo(float nx, float ny) {
    // A move starts a new contour: the one before must not run into it.
    EndContour();
    x = nx;
    y = ny;
    const Vec p = Through(x, y);
    outline.pendingX = p.x;
    outline.pendingY = p.y;
    outline.pending = true;
  }
  void LineTo(float nx, float ny) {
    AddPendingFirst();
    x = nx;
    y = ny;
    Add(Through(x, y), kSvgOnCurve);
  }
  // Each offset pair starts from the point before it. From (10, 20), the offsets (1, 2), (3, 4),
  // (5, 6) give controls (11, 18) and (14, 14) and the end point (19, 8).
  void CurveTo(float dx1, float dy1, float dx2, float dy2, float dx3, float dy3) {
    AddPendingFirst();
    const float x1 = x + dx1, y1 = y - dy1;
    const float x2 = x1 + dx2, y2 = y1 - dy2;
    x = x2 + dx3;
    y = y2 - dy3;
    Add(Through(x1, y1), kSvgControlCubic);
    Add(Through(x2, y2), kSvgControlCubic);
    Add(Through(x, y), kSvgOnCurve);
  }
  // Calling this twice without new points in between records one end, so CLOSEPATH, a move and
  // Draw may each call it for the same contour.
  void EndContour() {
    const int32_t count = int32_t(outline.tags.size());
    if (count < 2) return;
    if (!outline.contourEnds.empty() && outline.contourEnds.back() == count - 1) return;
    outline.contourEnds.push_back(count - 1);
  }
  // Paints what has been gathered and starts an empty outline. The current point, pen settings and
  // paint modes survive, so the walk goes on from where it was.
  void Draw(int16_t withMode) {
    if (!outline.tags.empty()) {
      EndContour();
      const int16_t paint = withMode == 6 ? 1 : withMode;
      const int result = StrokeContour(outline, paint, cap, join, lineWidth, px, py, scale);
      if (result != 0) LogError(kModule, __LINE__, "StrokeContour err %d", result);
    }
    const bool pending = outline.pending;
    const float pendingX = outline.pendingX, pendingY = outline.pendingY;
    outline = SvgOutline{};
    // A move waiting for its first line belongs to the next path.
    outline.pending = pending;
    outline.pendingX = pendingX;
    outline.pendingY = pendingY;
  }
  void Image(const uint8_t* operands, size_t size) {
    // Drawn as the capture draws it: the stream's units shrunk by the scale.
    GlyphMatrix placed{};
    const GlyphMatrix* m = nullptr;
    if (transform) {
      placed = *transform;
      // Page placement goes into the matrix here: with e = 500, scale = 10 and px = 72 the image's
      // origin lands at 122.
      placed.e = transform->e / scale + px;
      placed.f = transform->f / scale + py;
      m = &placed;
    }
    // With a matrix, px and py are already in e and f; adding them to the pen as well would shift
    // the image twice.
    const float penX = x / scale + (m ? 0 : px), penY = y / scale + (m ? 0 : py);
    Rect source{};
    FloatRect destination{};
    GWorldPtr ink = nullptr;
    if (!DrawOutlineImage(operands, size, m, penX, penY, scale, &source, &destination, &ink) || !ink) return;
    WriteInkImageSVG(ink, source, destination, gSVGState.foreColor);
    DisposeGWorld(ink);
  }
};

// Operands are stored in thousandths after the opcode byte: a stored 1500 reads as 1.5.
float Value(const uint8_t* item, int index) {
  return float(double(LoadOutlineValue(item + 1 + size_t(index) * kOutlineValueSize)) * 0.001);
}

}  // namespace

void WriteSvgComment(const char* format, ...) {
  // CommentSafe turns each input byte into one output byte until its limit, so a character split
  // at the end of this larger buffer lies beyond the part that is kept.
  char text[kCommentCapacity * 4];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const std::string safe = CommentSafe(text, kCommentCapacity - 1);
  SVGAppend("<!-- ");
  SVGAppend(safe.c_str());
  SVGAppend(" -->\r\n");
}

// Contours are appended one after the other, so on -1 *d may already hold the earlier ones;
// StrokeContour then drops the whole text.
int StrokeContourPathData(const SvgOutline& o, std::string* d) {
  const int32_t pointCount = int32_t(o.tags.size());
  auto at = [&](int32_t i) { return Vec{o.points[size_t(i) * 2], o.points[size_t(i) * 2 + 1]}; };
  int32_t first = 0;
  for (const int32_t end : o.contourEnds) {
    int32_t last = end;
    // An end index out of order or past the points stops the walk; the contours written so far
    // still count as a success.
    if (last < first || last >= pointCount) break;
    Vec start = at(first);
    Vec control = start;
    int32_t point = first;
    int32_t limit = last;
    uint8_t tag = o.tags[size_t(first)];
    if (tag == kSvgControlCubic) return -1;
    if (tag == kSvgControlQuadratic) {
      // A contour starting on a control point starts at the last point when
      // that one is on the curve, else midway between the two.
      if (o.tags[size_t(last)] == kSvgOnCurve) {
        start = at(last);
        // The last point has become the start, so it is taken out of the loop and not drawn a
        // second time.
        limit = last - 1;
      } else {
        // Controls at (0, 0) and (10, 20) start the contour at (5, 10).
        start = Middle(start, at(last));
      }
      // The loop advances before it reads, so stepping back one makes it read the first control
      // point instead of skipping it.
      point = first - 1;
    }
    Append(d, "M%.3f %.3f", double(start.x), double(start.y));
    bool closed = false;
    // Here point is the index last consumed. A contour whose last point is on the curve ends
    // without "z"; a curve that runs out of points returns to the start and writes it.
    while (point < limit && !closed) {
      ++point;
      tag = o.tags[size_t(point)];
      if (tag == kSvgOnCurve) {
        const Vec v = at(point);
        Append(d, "L%.3f %.3f", double(v.x), double(v.y));
        continue;
      }
      if (tag == kSvgControlQuadratic) {
        control = at(point);
        for (;;) {
          if (point >= limit) {
            Append(d, "Q%.3f %.3f %.3f %.3fz", double(control.x), double(control.y), double(start.x),
                   double(start.y));
            closed = true;
            break;
          }
          ++point;
          const Vec v = at(point);
          tag = o.tags[size_t(point)];
          if (tag == kSvgOnCurve) {
            Append(d, "Q%.3f %.3f %.3f %.3f", double(control.x), double(control.y), double(v.x), double(v.y));
            break;
          }
          if (tag != kSvgControlQuadratic) {
            WriteSvgComment("@@!! CUBIC POINT IN CONIC CURVE!!!!");
            return -1;
          }
          // Two controls in a row imply an on-curve point midway between them, as in TrueType
          // outlines. The second control then opens the next piece.
          const Vec middle = Middle(control, v);
          Append(d, "Q%.3f %.3f %.3f %.3f", double(control.x), double(control.y), double(middle.x),
                 double(middle.y));
          control = v;
        }
        continue;
      }
      // A cubic pair.
      if (point + 1 > limit || o.tags[size_t(point) + 1] != kSvgControlCubic) {
        WriteSvgComment("@@!! CUBIC POINT OVER CONTOUR!!!!");
        return -1;
      }
      const Vec c1 = at(point), c2 = at(point + 1);
      point += 2;
      // The index now stands on the curve's end point; past the limit, the contour's start serves
      // as that end.
      if (point <= limit) {
        const Vec v = at(point);
        Append(d, "C%.3f %.3f %.3f %.3f %.3f %.3f", double(c1.x), double(c1.y), double(c2.x), double(c2.y),
               double(v.x), double(v.y));
      } else {
        Append(d, "C%.3f %.3f %.3f %.3f %.3f %.3fz", double(c1.x), double(c1.y), double(c2.x), double(c2.y),
               double(start.x), double(start.y));
        closed = true;
      }
    }
    // Taken from end and not from limit, which may have been lowered by one.
    first = end + 1;
  }
  return 0;
}

int StrokeContour(const SvgOutline& outline, int16_t paintMode, int16_t cap, int16_t join, float lineWidth,
                  float px, float py, float scale) {
  std::string d;
  if (StrokeContourPathData(outline, &d) != 0) return -1;
  if (d.empty()) return 0;
  // The width is handed over through the shared state and must be set before the path is written;
  // it is not put back afterwards.
  gSVGState.strokeWidth = lineWidth;
  SVGGlyphUse(d.c_str(), CapName(cap), JoinName(join), px, py, scale, FillRule(paintMode));
  return 0;
}

void RunGlyphOutline(const uint8_t* stream, size_t size, const GlyphMatrix* transform, float scale, float px,
                     float py) {
  // The scale is a divisor, so zero is refused along with values that are not finite.
  if (!stream || !(std::isfinite(scale) && scale != 0) || !std::isfinite(px) || !std::isfinite(py)) return;
  OutlineWalk w{transform, scale, px, py, SvgOutline{}};
  // The default pen is one unit wide once the path is shrunk: with scale 10 the width is 10 here
  // and 1 on the page.
  w.lineWidth = scale;
  size_t position = 0;
  while (position < size) {
    const uint8_t* item = stream + position;
    const uint8_t op = item[0];
    if (!IsKnownOpcode(op)) {
      LogError(kModule, __LINE__, "unknown command %d in glyph", int(op));
      ++position;
      continue;
    }
    // Both opcodes leave the loop, not the function, so the outline gathered so far is still drawn
    // below.
    if (op == GlyphOp::END || op == GlyphOp::ENDCHAR) break;
    const size_t itemSize = OutlineItemSize(item, size - position);
    if (itemSize == 0) break;  // cut short by the end of the bytes
    position += itemSize;
    switch (op) {
      case GlyphOp::VMOVETO: w.MoveTo(w.x, w.y - Value(item, 0)); break;
      case GlyphOp::RMOVETO: w.MoveTo(w.x + Value(item, 0), w.y - Value(item, 1)); break;
      case GlyphOp::HMOVETO: w.MoveTo(w.x + Value(item, 0), w.y); break;
      case GlyphOp::RLINETO: w.LineTo(w.x + Value(item, 0), w.y - Value(item, 1)); break;
      case GlyphOp::HLINETO: w.LineTo(w.x + Value(item, 0), w.y); break;
      case GlyphOp::VLINETO: w.LineTo(w.x, w.y - Value(item, 0)); break;
      case GlyphOp::RRCURVETO:
        w.CurveTo(Value(item, 0), Value(item, 1), Value(item, 2), Value(item, 3), Value(item, 4), Value(item, 5));
        break;
      case GlyphOp::VHCURVETO:
        w.CurveTo(0, Value(item, 0), Value(item, 1), Value(item, 2), Value(item, 3), 0);
        break;
      case GlyphOp::HVCURVETO:
        w.CurveTo(Value(item, 0), 0, Value(item, 1), Value(item, 2), 0, Value(item, 3));
        break;
      case GlyphOp::CLOSEPATH:
        w.EndContour();
        w.mode = item[1];
        break;
      case GlyphOp::HSBW: w.x += Value(item, 0); break;
      case GlyphOp::SBW:
        w.x += Value(item, 3);
        w.y -= Value(item, 2);
        break;
      case GlyphOp::LINESETUP:
        // Points already gathered belong to the old pen and must be drawn before its width, join
        // and cap are replaced.
        if (w.outline.tags.size() > 1) w.Draw(w.mode);
        // Never thinner than a device pixel, as a PDF renderer draws it.
        w.lineWidth = std::max(Value(item, 0), 1.0f) * scale;
        // Join and cap are also stored in thousandths, so 2000 means 2; clamping comes before the
        // narrowing to 16 bits.
        w.join = int16_t(std::clamp(LoadOutlineValue(item + 1 + kOutlineValueSize) / 1000, -32768, 32767));
        w.cap = int16_t(std::clamp(LoadOutlineValue(item + 1 + 2 * kOutlineValueSize) / 1000, -32768, 32767));
        break;
      case GlyphOp::RLINETOOFFCURVE:
        w.AddPendingFirst();
        // The control point becomes the current point, so the next offset counts from it.
        w.x += Value(item, 0);
        w.y -= Value(item, 1);
        w.Add(w.Through(w.x, w.y), kSvgControlQuadratic);
        break;
      case GlyphOp::OPENPATH: {
        const int16_t mode = item[1];
        // Equal non-zero modes in a row gather into one path, so inner contours can cut holes. For
        // modes 1, 1, 0 the first two are drawn together when the 0 arrives; a stroke does not
        // join the path before it.
        if (mode == 0 || (mode != w.previousMode && w.previousMode != 6)) {
          w.EndContour();
          w.Draw(w.previousMode);
        }
        w.previousMode = mode;
        w.mode = mode;
        // The first opened path may begin with a line, so the current point serves as its move.
        // Later ones depend on a move in the stream.
        if (w.firstOpen) {
          const Vec p = w.Through(w.x, w.y);
          w.outline.pendingX = p.x;
          w.outline.pendingY = p.y;
          w.outline.pending = true;
          w.firstOpen = false;
        }
        break;
      }
      case GlyphOp::IMAGE: w.Image(item + 1, itemSize - 1); break;
      default: break;  // hints and accents
    }
  }
  // Nothing in the stream has to close the last path, so it is ended and painted here.
  w.EndContour();
  w.Draw(w.mode);
}

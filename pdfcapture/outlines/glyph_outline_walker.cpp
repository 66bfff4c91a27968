// Walkers of the GlyphOutline stream. One reader decodes items (checking
// that each lies wholly within the stream's bytes) and one pen step turns
// the moving items into points; the drawing and measuring walks feed those
// points to the rasteriser, the point box and the bar measure look at them.
#include "pdfcapture/outlines/glyph_outline_walker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/outlines/glyph_outline.h"
#include "toolbox/core/log.h"
#include "toolbox/graphics/copybits.h"

namespace {

constexpr const char* kModule = "drawglypheadobetype";

// ---- Reading items ----

struct Item {
  // One Item is reused through a whole walk. ReadItem resets valueCount and mode but not value, so
  // entries at or past valueCount still hold what an earlier item left there. HSTEM, VSTEM and
  // IMAGE items get a valueCount of 0; an image is read through at instead, which points into the
  // caller's stream and owns nothing.
  uint8_t op;
  const uint8_t* at;  // the opcode
  size_t size;        // bytes from the opcode to the last operand
  int32_t value[6];
  int valueCount;
  uint8_t mode;  // CLOSEPATH, OPENPATH
};

// kUnknown is kept apart from kEnd so that a walk can report the byte and go on, while kEnd stops
// it.
enum class Read { kItem, kUnknown, kEnd };

// The accepted opcodes have gaps between them, so membership is tested against a list and not a
// range. An opcode added to the format must be listed here too, or ReadItem takes it for an
// unknown byte, steps one byte on and reads its operands as opcodes.
bool IsKnownOpcode(uint8_t op) {
  static constexpr uint8_t kKnown[] = {
      GlyphOp::HSTEM,     GlyphOp::VSTEM,           GlyphOp::VMOVETO,  GlyphOp::RLINETO,
      GlyphOp::HLINETO,   GlyphOp::VLINETO,         GlyphOp::RRCURVETO, GlyphOp::CLOSEPATH,
      GlyphOp::SEAC,      GlyphOp::HSBW,            GlyphOp::ENDCHAR,  GlyphOp::SBW,
      GlyphOp::RMOVETO,   GlyphOp::HMOVETO,         GlyphOp::VHCURVETO, GlyphOp::HVCURVETO,
      GlyphOp::LINESETUP, GlyphOp::RLINETOOFFCURVE, GlyphOp::OPENPATH, GlyphOp::IMAGE,
      GlyphOp::END};
  return std::find(std::begin(kKnown), std::end(kKnown), op) != std::end(kKnown);
}

// kEnd at END, at the end of the bytes, or at an item cut short by them.
Read ReadItem(const uint8_t* stream, size_t size, size_t* position, Item* item) {
  // Testing the position first keeps the subtraction below from wrapping and guarantees that at[0]
  // can be read.
  if (!stream || *position >= size) return Read::kEnd;
  const uint8_t* at = stream + *position;
  const size_t remaining = size - *position;
  item->op = at[0];
  item->at = at;
  item->valueCount = 0;
  item->mode = 0;
  if (!IsKnownOpcode(item->op)) {
    // The length of an unknown item can't be told, so reading resumes at the very next byte. The
    // position still advances, which keeps the callers' loops from spinning on the same byte.
    item->size = 1;
    *position += 1;
    return Read::kUnknown;
  }
  // On kEnd the position stays where it was, at END or at the item that was cut short.
  if (item->op == GlyphOp::END) return Read::kEnd;
  item->size = OutlineItemSize(at, remaining);
  if (item->size == 0) return Read::kEnd;
  if (item->op == GlyphOp::CLOSEPATH || item->op == GlyphOp::OPENPATH) {
    item->mode = at[1];
  } else if (item->op != GlyphOp::HSTEM && item->op != GlyphOp::VSTEM &&
             item->op != GlyphOp::IMAGE) {
    // The count follows from the item size: an RRCURVETO of 25 bytes gives (25 - 1) / 4 = 6
    // values. The loop below is also held to 6, the size of the value array.
    item->valueCount = int((item->size - 1) / kOutlineValueSize);
    for (int i = 0; i < item->valueCount && i < 6; ++i)
      item->value[i] = LoadOutlineValue(at + 1 + size_t(i) * kOutlineValueSize);
  }
  *position += item->size;
  return Read::kItem;
}

// ---- The pen ----

struct Pen {
  float x, y;
};

// kBearing moves the pen but yields no point to draw or measure; kNone leaves the pen where it is.
enum class StepKind { kNone, kMove, kLine, kCurve, kConic, kBearing };

struct Step {
  StepKind kind = StepKind::kNone;
  Pen start{0, 0};
  Pen point[3]{};  // line, move, conic: point[0]; curve: two controls and the end
};

// Undoes the x 1000 of the stored form and scales by the divisor. A stored 500000 is 500 units,
// and with a divisor of 1000 it gives 0.5. The divisor must not be zero.
float Delta(int32_t value, float divisor) {
  return float(double(value) * 0.001 / double(divisor));
}

// Moves the pen for a moving item and tells what it drew; kNone for every
// other item.
Step PenStep(const Item& item, float divisor, Pen* pen) {
  Step step;
  step.start = *pen;
  const int32_t* v = item.value;
  // Stream values grow upward while pen coordinates grow downward, hence the minus on y. An
  // RMOVETO of 100, 700 units at divisor 1000 takes the pen from (0, 0) to (0.1, -0.7).
  auto to = [&](StepKind kind, float dx, float dy) {
    pen->x += dx;
    pen->y -= dy;
    step.kind = kind;
    step.point[0] = *pen;
  };
  // Each pair of deltas counts from the point before it, not from the start of the curve, so the
  // second control builds on the first and the end on the second. The pen moves last, since the
  // first control is still reckoned from its old place.
  auto curve = [&](float dx1, float dy1, float dx2, float dy2, float dx3, float dy3) {
    Pen c1{pen->x + dx1, pen->y - dy1};
    Pen c2{c1.x + dx2, c1.y - dy2};
    Pen end{c2.x + dx3, c2.y - dy3};
    step.kind = StepKind::kCurve;
    step.point[0] = c1;
    step.point[1] = c2;
    step.point[2] = end;
    *pen = end;
  };
  switch (item.op) {
    case GlyphOp::VMOVETO: to(StepKind::kMove, 0, Delta(v[0], divisor)); break;
    case GlyphOp::HMOVETO: to(StepKind::kMove, Delta(v[0], divisor), 0); break;
    case GlyphOp::RMOVETO: to(StepKind::kMove, Delta(v[0], divisor), Delta(v[1], divisor)); break;
    case GlyphOp::RLINETO: to(StepKind::kLine, Delta(v[0], divisor), Delta(v[1], divisor)); break;
    case GlyphOp::HLINETO: to(StepKind::kLine, Delta(v[0], divisor), 0); break;
    case GlyphOp::VLINETO: to(StepKind::kLine, 0, Delta(v[0], divisor)); break;
    case GlyphOp::RLINETOOFFCURVE:
      to(StepKind::kConic, Delta(v[0], divisor), Delta(v[1], divisor));
      break;
    case GlyphOp::RRCURVETO:
      curve(Delta(v[0], divisor), Delta(v[1], divisor), Delta(v[2], divisor),
            Delta(v[3], divisor), Delta(v[4], divisor), Delta(v[5], divisor));
      break;
    case GlyphOp::VHCURVETO:
      // Only four values are stored: the curve leaves vertically and arrives horizontally, so the
      // first dx and the last dy are zero. HVCURVETO is the mirror case, with the first dy and
      // last dx zero.
      curve(0, Delta(v[0], divisor), Delta(v[1], divisor), Delta(v[2], divisor),
            Delta(v[3], divisor), 0);
      break;
    case GlyphOp::HVCURVETO:
      curve(Delta(v[0], divisor), 0, Delta(v[1], divisor), Delta(v[2], divisor), 0,
            Delta(v[3], divisor));
      break;
    case GlyphOp::HSBW:  // sbx, wx
      // The width in the second operand is not used here; just the side bearing shifts the pen.
      to(StepKind::kBearing, Delta(v[0], divisor), 0);
      break;
    case GlyphOp::SBW:  // wy, wx, sby, sbx
      // The operands lie in reverse order, so the x bearing is the fourth value and the y bearing
      // the third.
      to(StepKind::kBearing, Delta(v[3], divisor), Delta(v[2], divisor));
      break;
    default:
      break;
  }
  return step;
}

// A null matrix stands for the identity. Otherwise x' = a*x + c*y + e and y' = b*x + d*y + f, so b
// and c carry rotation and slant.
Pen Transform(const GlyphMatrix* m, Pen p) {
  if (!m) return p;
  return Pen{float(m->a * p.x + m->c * p.y + m->e), float(m->b * p.x + m->d * p.y + m->f)};
}

// Drops the fraction toward zero (12.7 and -12.7 give 12 and -12), clamps to the 16-bit range and
// turns NaN into 0. Clamping comes before the cast because converting an out-of-range double to an
// integer is undefined.
int16_t ToInt16(double value) {
  if (!(value == value)) return 0;
  return int16_t(std::max(-32768.0, std::min(32767.0, std::trunc(value))));
}

// The limits of plus and minus 2.0e9 lie within the int32_t range, so the cast can't overflow.
// NaN, the one value unequal to itself, becomes 0.
int32_t ToInt32(double value) {
  if (!(value == value)) return 0;
  return int32_t(std::max(-2.0e9, std::min(2.0e9, value)));
}

// ---- Image items ----

struct ImageHead {
  // Width and height are in pixels, length is in bytes, and data points into the stream, so a head
  // is valid just as long as the stream's bytes stay in place.
  int32_t width, height;
  uint8_t polarity;
  int32_t length;
  const uint8_t* data;
  size_t rowBytes;
};

// The head of an IMAGE item and where its data lies, checked against the
// bytes that remain and against the rows it claims.
bool ReadImageHead(const uint8_t* operands, size_t size, ImageHead* head) {
  // The operands begin after the opcode, so the head measured here is one byte shorter than the
  // constant: 13 bytes, with the bits following at once.
  constexpr size_t kHead = kOutlineImageHeadSize - 1;
  if (!operands || size < kHead) return false;
  head->width = LoadOutlineNativeInteger(operands);
  head->height = LoadOutlineNativeInteger(operands + 4);
  head->polarity = operands[8];
  head->length = LoadOutlineNativeInteger(operands + 9);
  head->data = operands + kHead;
  // The sign is tested first because a negative length cast to size_t would become huge. The
  // subtraction can't wrap, as size was checked against kHead above.
  if (head->length < 0 || size_t(head->length) > size - kHead) return false;
  // The upper limit lets both sizes be cast to int16_t later, for the source rectangle and the
  // offscreen bitmap.
  if (head->width <= 0 || head->height <= 0 || head->width > 32767 || head->height > 32767)
    return false;
  // Rows are one bit a pixel, padded to whole bytes: a width of 10 takes 2 bytes, so a height of 3
  // needs a length of at least 6. Extra data beyond the last row is accepted.
  head->rowBytes = (size_t(head->width) + 7) / 8;
  return head->rowBytes * size_t(head->height) <= size_t(head->length);
}

// The destination of an image: without a matrix width x height pixels from
// (x, y); with one, the unit square of the glyph (1 / divisor) mapped.
FloatRect ImageDestination(const ImageHead& head, const GlyphMatrix* m, float x, float y,
                           float divisor) {
  FloatRect r;
  if (!m) {
    r = FloatRect{x, y, x + float(head.width), y + float(head.height)};
    return r;
  }
  const double unit = 1.0 / double(divisor);
  // Left and top come from the corner (0, unit), right and bottom from (unit, 0). With a = d = 20,
  // b = c = 0 and a divisor of 1, the result before the offset is left = e, top = 20 + f, right =
  // 20 + e, bottom = f; the swap below then puts top above bottom.
  r.left = float(m->c * unit + m->e);
  r.top = float(m->d * unit + m->f);
  r.right = float(m->a * unit + m->e);
  r.bottom = float(m->b * unit + m->f);
  // A side that collapses to nothing is given one pixel, so that a very thin image still has an
  // area to be copied into. This precedes the swap, which would not change an empty height.
  if (r.right == r.left) r.right = r.left + 1;
  if (r.bottom == r.top) r.bottom = r.top + 1;
  r.left += x;
  r.right += x;
  r.top += y;
  r.bottom += y;
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

// ---- Debug dump ----

void DumpItem(FILE* dump, const Item& item, Pen pen, int16_t mode, float width, int16_t join,
              int16_t cap) {
  // Dumping is optional. Positions printed are those after the item has moved the pen, and the
  // line values are those in force after it, because the walk calls this once the item has been
  // handled.
  if (!dump) return;
  const double x = pen.x, y = pen.y;
  switch (item.op) {
    case GlyphOp::OPENPATH:
      std::fprintf(dump, "OPENPATH mode %ld (x=%f y=%f)\n", long(item.mode), x, y);
      break;
    case GlyphOp::CLOSEPATH: std::fprintf(dump, "CLOSEPATH\n"); break;
    case GlyphOp::HSBW: std::fprintf(dump, "HSBW x=%f\n", x); break;
    case GlyphOp::SBW: std::fprintf(dump, "SBW x=%f y=%f\n", x, y); break;
    case GlyphOp::HSTEM: std::fprintf(dump, "HSTEM\n"); break;
    case GlyphOp::VSTEM: std::fprintf(dump, "VSTEM\n"); break;
    case GlyphOp::HMOVETO: std::fprintf(dump, "HMOVETO x=%f y=%f\n", x, y); break;
    case GlyphOp::VMOVETO: std::fprintf(dump, "VMOVETO x=%f y=%f\n", x, y); break;
    case GlyphOp::RMOVETO: std::fprintf(dump, "RMOVETO x=%f y=%f\n", x, y); break;
    case GlyphOp::RLINETO: std::fprintf(dump, "RLINETO x=%f y=%f\n", x, y); break;
    case GlyphOp::VLINETO: std::fprintf(dump, "VLINETO x=%f y=%f\n", x, y); break;
    case GlyphOp::HLINETO: std::fprintf(dump, "HLINETO x=%f y=%f\n", x, y); break;
    case GlyphOp::VHCURVETO: std::fprintf(dump, "VHCURVETO x=%f y=%f\n", x, y); break;
    case GlyphOp::HVCURVETO: std::fprintf(dump, "HVCURVETO x=%f y=%f\n", x, y); break;
    case GlyphOp::RRCURVETO: std::fprintf(dump, "RRCURVETO x=%f y=%f\n", x, y); break;
    case GlyphOp::SEAC: std::fprintf(dump, "SEAC\n"); break;
    case GlyphOp::END: std::fprintf(dump, "END %ld\n", long(mode)); break;
    case GlyphOp::ENDCHAR: std::fprintf(dump, "ENDCHAR\n"); break;
    case GlyphOp::LINESETUP:
      std::fprintf(dump, "LINESETUP lineWidth=%f lineJoin=%ld lineCap=%ld\n", double(width),
                   long(join), long(cap));
      break;
    case GlyphOp::RLINETOOFFCURVE: std::fprintf(dump, "RLINETOOFFCURVE x=%f y=%f\n", x, y); break;
    case GlyphOp::IMAGE: std::fprintf(dump, "IMAGE\n"); break;
    default: break;
  }
}

// ---- Drawing and measuring walk ----

struct Walk {
  const uint8_t* stream;
  size_t size;
  const GlyphMatrix* matrix;  // translation already set for the walk
  // Pen units per stream unit are 1 / divisor. The measuring walk gets a tenth of the caller's
  // divisor, so its coordinates, and those it hands to the callback, are ten times larger.
  float divisor;
  Pen pen;
  // Asks the walk to add a move to the pen's position at the first OPENPATH; cleared once that is
  // done.
  bool firstMove;
  bool measuring;
  // The drawing and measuring entry points each set their own callback and leave the other null. A
  // SEAC item without a matching callback adds nothing.
  SeacDrawCallback seacDraw;
  SeacMeasureCallback seacMeasure;
  void* context;
  FILE* dump;
  const RGBColor* color;
};

// The points are passed untransformed together with the matrix. Bearings and items without a step
// fall through, so a side bearing never starts a contour by itself.
void AddStepPoints(const Step& step, const GlyphMatrix* m, Pen* pen) {
  switch (step.kind) {
    case StepKind::kMove: OutlineMoveTo(m, step.point[0].x, step.point[0].y); break;
    case StepKind::kLine: OutlineLineTo(m, step.point[0].x, step.point[0].y); break;
    case StepKind::kConic: OutlineConicTo(m, step.point[0].x, step.point[0].y); break;
    case StepKind::kCurve:
      OutlineCurveTo(m, step.point[0].x, step.point[0].y, step.point[1].x, step.point[1].y,
                     step.point[2].x, step.point[2].y, &pen->x, &pen->y);
      break;
    default: break;
  }
}

// Widens the measured extent by an image without rendering it.
void MeasureImage(const ImageHead& head, const GlyphMatrix* m, Pen pen, float divisor) {
  double corners[4][2];
  if (m) {
    const double side = 1.0 / double(divisor);
    // All four corners are needed, since under rotation or slant any of them may be the outermost.
    const double square[4][2] = {{0, 0}, {side, 0}, {0, side}, {side, side}};
    for (int i = 0; i < 4; ++i) {
      corners[i][0] = m->a * square[i][0] + m->c * square[i][1] + m->e;
      corners[i][1] = m->b * square[i][0] + m->d * square[i][1] + m->f;
    }
  } else {
    const double square[4][2] = {{pen.x, pen.y},
                                 {pen.x + head.width, pen.y},
                                 {pen.x, pen.y + head.height},
                                 {pen.x + head.width, pen.y + head.height}};
    std::memcpy(corners, square, sizeof corners);
  }
  // Floor for the low side and ceil for the high side round outward, so a fractional corner still
  // lies within the extent: 3.2 widens it to cover 3 to 4.
  for (auto& c : corners)
    WidenMeasuredGlyphExtent(ToInt32(std::floor(c[0])), ToInt32(std::floor(c[1])),
                             ToInt32(std::ceil(c[0])), ToInt32(std::ceil(c[1])));
}

void DrawImage(const Item& item, const GlyphMatrix* m, Pen pen, float divisor) {
  Rect source;
  FloatRect destination;
  GWorldPtr offscreen = nullptr;
  if (!DrawOutlineImage(item.at + 1, item.size - 1, m, pen.x, pen.y, divisor, &source,
                        &destination, &offscreen) ||
      !offscreen)
    return;
  GrafPtr port = GetPort();
  // Without a current port nothing is copied, yet the offscreen world, which this method owns
  // after DrawOutlineImage, must still be disposed of below.
  if (port) {
    Rect target{ToInt16(std::floor(destination.top)), ToInt16(std::floor(destination.left)),
                ToInt16(std::ceil(destination.bottom)), ToInt16(std::ceil(destination.right))};
    // CopyBits tints what it copies with the port's colours, so black on white is set first to
    // keep the mask as it is.
    BackColor(whiteColor);
    ForeColor(blackColor);
    CopyBits(&offscreen->portBits, &port->portBits, &source, &target, srcOr);
  }
  DisposeGWorld(offscreen);
}

void RunDrawingWalk(Walk& w) {
  const char* unknownFormat = w.measuring ? "Command %d in glyph" : "unknown command %d in glyph";
  // Two modes are tracked: mode comes from the latest OPENPATH and closedMode from the latest
  // CLOSEPATH. Points gathered before an OPENPATH are rendered with closedMode, since they belong
  // to the path already closed; elsewhere the pending points take mode.
  int16_t mode = kDrawModeUnset, closedMode = kDrawModeUnset;
  float width = 1;
  int16_t join = 0, cap = 0;
  const RGBColor* color = w.measuring ? nullptr : w.color;
  // Rendering and resetting go together; points left in the outline would be rendered again with
  // the next batch.
  auto render = [&](int16_t withMode) {
    RenderGlyphOutline(withMode, cap, width, join, color);
    ResetGlyphOutline();
  };
  // Points that moves added since the last closing: a path fused onto the
  // one before begins with the move to its start, which belongs to it and
  // not to the path a mode change renders.
  int32_t movePoints = 0;

  size_t position = 0;
  Item item;
  for (;;) {
    Read read = ReadItem(w.stream, w.size, &position, &item);
    if (read == Read::kEnd) break;
    if (read == Read::kUnknown) {
      LogError(kModule, __LINE__, unknownFormat, int(item.op));
      continue;
    }
    Step step = PenStep(item, w.divisor, &w.pen);
    AddStepPoints(step, w.matrix, &w.pen);
    // A drawn segment sets the count to -1, which the clamp at OPENPATH turns into a tail of 0.
    // After a CLOSEPATH, one RMOVETO makes it 1, so an OPENPATH that forces a render holds back
    // that one point for the new path.
    if (step.kind == StepKind::kMove) ++movePoints;
    else if (step.kind != StepKind::kNone && step.kind != StepKind::kBearing) movePoints = -1;
    switch (item.op) {
      case GlyphOp::CLOSEPATH:
        CloseGlyphContour();
        closedMode = item.mode;
        movePoints = 0;
        break;
      case GlyphOp::OPENPATH:
        mode = item.mode;
        // Paths of one mode are gathered and rendered together, which lets inner and outer
        // contours act on each other. A stroke, or a mode other than the one last closed, forces
        // the pending points out first.
        if (mode == STROKE || (closedMode != kDrawModeUnset && closedMode != mode)) {
          RenderGlyphOutlineKeepingTail(std::max(movePoints, 0), closedMode, cap, width, join, color);
        }
        if (w.firstMove) {
          OutlineMoveTo(w.matrix, w.pen.x, w.pen.y);
          w.firstMove = false;
        }
        break;
      case GlyphOp::LINESETUP:
        // The pending points must be rendered before width, join and cap change, or they would
        // take the new line's settings. A single point, such as a lone move, is no reason to
        // render.
        if (PendingGlyphPoints() > 1) render(mode);
        width = Delta(item.value[0], w.divisor);
        // Join and cap are stored x 1000 like other values, so a stored 1000 becomes 1. They are
        // clamped before the narrowing cast.
        join = int16_t(std::max(-32768, std::min(32767, item.value[1] / 1000)));
        cap = int16_t(std::max(-32768, std::min(32767, item.value[2] / 1000)));
        break;
      case GlyphOp::SEAC: {
        // The last two of the five operands are the character codes: a stored 65000 gives 65.
        const int32_t base = item.value[3] / 1000, accent = item.value[4] / 1000;
        if (!w.measuring && w.seacDraw) {
          // The outline gathered so far is rendered first, because the callbacks draw whole
          // characters of their own and the shared outline is reset afterwards.
          render(mode);
          const int16_t sx = ToInt16(w.pen.x), sy = ToInt16(w.pen.y);
          w.seacDraw(w.context, w.divisor, base, sx, sy);
          w.seacDraw(w.context, w.divisor, accent, sx, sy);
          // The characters prepared the target for themselves.
          PrepareGlyphRaster();
          ResetGlyphOutline();
        } else if (w.measuring && w.seacMeasure) {
          render(mode);
          FloatRect box{0, 0, 0, 0};
          w.seacMeasure(w.context, w.divisor, base, w.pen.x, w.pen.y, &box);
          PrepareGlyphMeasure();
          // The box starts out empty, so a callback that leaves it unfilled does not pull the
          // extent toward the origin.
          if (box.right > box.left)
            WidenMeasuredGlyphExtent(ToInt32(box.left), ToInt32(box.top), ToInt32(box.right),
                                     ToInt32(box.bottom));
          ResetGlyphOutline();
        }
        break;
      }
      case GlyphOp::IMAGE: {
        ImageHead head;
        if (!ReadImageHead(item.at + 1, item.size - 1, &head)) break;
        if (w.measuring)
          MeasureImage(head, w.matrix, w.pen, w.divisor);
        else
          DrawImage(item, w.matrix, w.pen, w.divisor);
        break;
      }
      default:
        break;
    }
    DumpItem(w.dump, item, w.pen, mode, width, join, cap);
  }
  // The last path has no following item to push it out, so it is closed and rendered here, also
  // when the stream stops without END.
  CloseGlyphContour();
  render(mode);
  if (w.dump) {
    // ReadItem reports END as the end of the walk and not as an item, so the dump's closing line
    // is made by hand. It also appears when the bytes ran out.
    Item end{};
    end.op = GlyphOp::END;
    DumpItem(w.dump, end, w.pen, mode, width, join, cap);
  }
}

// ---- Point box ----

struct BoxBuilder {
  // The box starts inside out, so the first point sets all four sides and a box with no points
  // keeps right below left.
  float left = std::numeric_limits<float>::max(), top = std::numeric_limits<float>::max();
  float right = -std::numeric_limits<float>::max(), bottom = -std::numeric_limits<float>::max();
  void Add(Pen p, float margin) {
    left = std::min(left, p.x - margin);
    top = std::min(top, p.y - margin);
    right = std::max(right, p.x + margin);
    bottom = std::max(bottom, p.y + margin);
  }
};

}  // namespace

// ---- Interfaces ----

void InterpretGlyphOutline(const uint8_t* stream, size_t size, const GlyphMatrix* matrix,
                           float divisor, float x, float y, bool firstMove, SeacDrawCallback seac,
                           void* context, FILE* dump, const RGBColor* color) {
  GlyphMatrix local{};
  Walk w{stream, size, nullptr, divisor, Pen{x, y}, firstMove, false, seac, nullptr,
         context, dump, color};
  if (matrix) {
    // The position must be applied once. With a matrix it goes into e and f of a local copy,
    // replacing what the caller had there, and the pen starts at (0, 0); without one the pen
    // itself starts at (x, y).
    local = *matrix;
    local.e = x;
    local.f = y;
    w.matrix = &local;
    w.pen = Pen{0, 0};
  }
  // The raster and the outline are shared state outside the walk, so both are made ready before
  // the first item; points left from an earlier glyph would otherwise join this one.
  PrepareGlyphRaster();
  ResetGlyphOutline();
  if (GetPort()) {
    BackColor(whiteColor);
    ForeColor(blackColor);
  }
  RunDrawingWalk(w);
}

bool MeasureGlyphOutline(const uint8_t* stream, size_t size, const GlyphMatrix* matrix,
                         float divisor, float x, float y, FloatRect* box, SeacMeasureCallback seac,
                         void* context) {
  GlyphMatrix local{};
  // Ten raster pixels a unit; a glyph more than 3,200 units across at this
  // divisor is measured by the rasteriser at a coarser step, rounded outward.
  Walk w{stream, size, nullptr, divisor * 0.1f, Pen{0, 0}, false, true, nullptr, seac,
         context, nullptr, nullptr};
  if (matrix) {
    // The glyph is measured around the origin and the position added afterwards, so x and y keep
    // their fractions instead of being rounded to the tenth-pixel grid. The matrix's own
    // translation is dropped.
    local = *matrix;
    local.e = 0;
    local.f = 0;
    w.matrix = &local;
  }
  PrepareGlyphMeasure();
  ResetGlyphOutline();
  RunDrawingWalk(w);
  int32_t extent[4];
  GetMeasuredGlyphExtent(extent);
  // Undoes the tenfold scale: an extent of 0 to 5 with x = 20 gives 20.0 to 20.5.
  FloatRect measured{float(extent[0] * 0.1 + x), float(extent[1] * 0.1 + y),
                     float(extent[2] * 0.1 + x), float(extent[3] * 0.1 + y)};
  // The box is written even when the result is false, which means that nothing with a width was
  // measured.
  if (box) *box = measured;
  return measured.left < measured.right;
}

bool GetGlyphOutlineBox(const uint8_t* stream, size_t size, const GlyphMatrix* matrix,
                        float divisor, float x, float y, FloatRect* box) {
  GlyphMatrix local{};
  const GlyphMatrix* m = nullptr;
  Pen pen{x, y};
  if (matrix) {
    local = *matrix;
    local.e = x;
    local.f = y;
    m = &local;
    pen = Pen{0, 0};
  }
  BoxBuilder b;
  // Half the default line width of 1, until a LINESETUP sets another. The margin is added after
  // the matrix, so it is not scaled by it.
  float halfWidth = 0.5f;
  size_t position = 0;
  Item item;
  for (;;) {
    Read read = ReadItem(stream, size, &position, &item);
    if (read == Read::kEnd) break;
    if (read == Read::kUnknown) {
      LogError(kModule, __LINE__, "unknown command %d in glyph", int(item.op));
      continue;
    }
    Step step = PenStep(item, divisor, &pen);
    switch (step.kind) {
      // A move counts as a bare point, without the margin for a line's width.
      case StepKind::kMove: b.Add(Transform(m, step.point[0]), 0); break;
      case StepKind::kLine:
      case StepKind::kConic: b.Add(Transform(m, step.point[0]), halfWidth); break;
      case StepKind::kCurve:
        b.Add(Transform(m, step.start), halfWidth);
        // The control points are counted along with the ends. A Bezier curve lies within the hull
        // of these points, so the box holds it but may be larger than the curve itself.
        for (const Pen& p : step.point) b.Add(Transform(m, p), halfWidth);
        break;
      default: break;
    }
    if (item.op == GlyphOp::LINESETUP) {
      halfWidth = Delta(item.value[0], divisor) * 0.5f;
    } else if (item.op == GlyphOp::IMAGE) {
      ImageHead head;
      // An image whose head does not check out adds nothing, and the walk goes on with the next
      // item.
      if (!ReadImageHead(item.at + 1, item.size - 1, &head)) continue;
      b.Add(Transform(m, pen), 0);
      if (m) {
        const float side = float(1.0 / double(divisor));
        for (Pen corner : {Pen{0, 0}, Pen{side, 0}, Pen{0, side}, Pen{side, side}})
          b.Add(Transform(m, corner), 0);
      } else {
        b.Add(Pen{pen.x + float(head.width), pen.y + float(head.height)}, 0);
      }
    }
  }
  // When no point was added the sides are still inside out; the box is then written that way and
  // the result is false.
  FloatRect result{b.left, b.top, b.right, b.bottom};
  if (box) *box = result;
  return result.right > result.left;
}

bool MeasureOutlineAsBar(const uint8_t* stream, size_t size, float divisor, float x, float y,
                         float tolerance, float* leftX, float* leftCentreY, float* rightX,
                         float* rightCentreY, float* thickness) {
  FloatRect box;
  if (!GetGlyphOutlineBox(stream, size, nullptr, divisor, x, y, &box)) return false;
  struct Range {
    float low = std::numeric_limits<float>::max(), high = -std::numeric_limits<float>::max();
    bool Empty() const { return high < low; }
  } left, right;
  auto test = [&](Pen p) {
    // The box includes half the line width, so the end points lie that far inside it. For a line
    // from x = 0 to 100 of width 1 the left side is -0.5, and the tolerance must be at least 0.5
    // for the point at 0 to count. A point near both sides counts as left, so a shape narrower
    // than the tolerance has no right end and is refused.
    if (std::fabs(p.x - box.left) <= tolerance) {
      left.low = std::min(left.low, p.y);
      left.high = std::max(left.high, p.y);
    } else if (std::fabs(p.x - box.right) <= tolerance) {
      right.low = std::min(right.low, p.y);
      right.high = std::max(right.high, p.y);
    }
  };
  float lineWidth = 1;
  Pen pen{x, y};
  size_t position = 0;
  Item item;
  for (;;) {
    Read read = ReadItem(stream, size, &position, &item);
    if (read == Read::kEnd) break;
    // The box walk above has already logged unknown bytes, so they are passed over quietly here.
    if (read == Read::kUnknown) continue;
    if (item.op == GlyphOp::IMAGE) return false;
    if (item.op == GlyphOp::LINESETUP) lineWidth = Delta(item.value[0], divisor);
    Step step = PenStep(item, divisor, &pen);
    if (step.kind == StepKind::kLine || step.kind == StepKind::kConic ||
        step.kind == StepKind::kCurve) {
      // Both ends of each drawn segment are tested; moves and curve controls are not.
      test(step.start);
      test(pen);
    }
  }
  // A bar shows points at both of its ends.
  if (left.Empty() || right.Empty()) return false;
  const float leftHeight = left.high - left.low, rightHeight = right.high - right.low;
  // Ends of unlike height mean a wedge or some other shape, not a bar. Outputs are written past
  // this point, so a false result leaves the caller's variables untouched.
  if (std::fabs(leftHeight - rightHeight) > tolerance) return false;
  if (leftX) *leftX = box.left;
  if (leftCentreY) *leftCentreY = (left.low + left.high) * 0.5f;
  if (rightX) *rightX = box.right;
  if (rightCentreY) *rightCentreY = (right.low + right.high) * 0.5f;
  // The points run along the middle of the line, so the pen's width is added to their spread. A
  // single horizontal stroke has a spread of 0 and is as thick as its line; an outlined bar 10
  // high with a line of 1 gives 11. The width used is that of the last LINESETUP.
  if (thickness) *thickness = leftHeight + lineWidth;
  return true;
}

const uint8_t* DrawOutlineImage(const uint8_t* operands, size_t size, const GlyphMatrix* matrix,
                                float x, float y, float divisor, Rect* sourceRect,
                                FloatRect* destinationRect, GWorldPtr* offscreen) {
  // Cleared first, so that each early return leaves the caller with null and not an old pointer.
  if (offscreen) *offscreen = nullptr;
  ImageHead head;
  if (!ReadImageHead(operands, size, &head)) {
    // The head may have failed for being too short, so the two sizes are read for the message only
    // when their 8 bytes are there.
    LogError(kModule, __LINE__, "image mask %ld x %ld does not fit its data",
                    long(size >= 8 ? LoadOutlineNativeInteger(operands) : 0),
                    long(size >= 8 ? LoadOutlineNativeInteger(operands + 4) : 0));
    return nullptr;
  }
  // Null is returned for a bad head alone. When the offscreen world can't be made, the result is
  // still the end of the data, so a caller that wants pixels must check offscreen as well.
  const uint8_t* past = head.data + head.length;
  if (sourceRect) *sourceRect = Rect{0, 0, int16_t(head.height), int16_t(head.width)};
  if (destinationRect) *destinationRect = ImageDestination(head, matrix, x, y, divisor);
  if (!offscreen) return past;

  GWorldPtr world = NewBitMapGWorld(int16_t(head.width), int16_t(head.height));
  if (!world) return past;
  Rect bounds;
  int32_t rowBytes = 0;
  int16_t depth = 0;
  uint8_t* pixels = GetPortPixMapInfo(world, &bounds, &rowBytes, &depth);
  // The world may turn out smaller than asked for, so the loops are held to the smallest of the
  // image, the port bounds and, where there is one, the bitmap behind it.
  int32_t columns = std::min<int32_t>(head.width, bounds.right);
  int32_t rows = std::min<int32_t>(head.height, bounds.bottom);
  if (world->dibBitmap) {
    columns = std::min<int32_t>(columns, world->dibWidth);
    rows = std::min<int32_t>(rows, world->dibHeight);
  }
  // The loop below writes one byte a pixel, which calls for a depth of 8 and rows at least as long
  // as the columns written.
  if (!pixels || depth != 8 || rowBytes < columns) {
    DisposeGWorld(world);
    return past;
  }
  const bool bottomUp = !matrix || matrix->d > 0;
  for (int32_t r = 0; r < rows; ++r) {
    const uint8_t* bits = head.data + size_t(r) * head.rowBytes;
    // Flipping reckons from the image's full height: with 3 rows, source row 0 lands on row 2. If
    // the world has fewer rows, targets outside it are skipped.
    const int32_t target = bottomUp ? head.height - 1 - r : r;
    if (target < 0 || target >= rows) continue;
    uint8_t* row = pixels + size_t(target) * size_t(rowBytes);
    for (int32_t c = 0; c < columns; ++c) {
      // The leftmost pixel is the highest bit: column 10 is in byte 1, shifted right by 5. A bit
      // that agrees with the polarity gives 255, so with polarity 0 the clear bits are the ones
      // marked.
      const bool set = (bits[c >> 3] >> (7 - (c & 7))) & 1;
      row[c] = (set == (head.polarity != 0)) ? 255 : 0;
    }
  }
  *offscreen = world;
  return past;
}

void DrawMissingGlyphNumber(int32_t glyph, int16_t h, int16_t v) {
  char text[16];
  // The longest 32-bit number, with its sign, is 11 characters, so text holds it with room for the
  // terminator and length is the true count.
  const int length = std::snprintf(text, sizeof text, "%d", static_cast<int>(glyph));
  TextFont(3);
  TextSize(18);
  ForeColor(redColor);
  MoveTo(h, v);
  DrawText(text, 0, static_cast<int16_t>(length));
  // The foreground colour goes back to black, but the font, the size and the pen position of the
  // port stay changed.
  ForeColor(blackColor);
}

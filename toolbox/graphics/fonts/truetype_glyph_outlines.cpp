// Glyph outlines of a TrueType font: the glyph's data through loca, its
// advance from hmtx, simple glyphs parsed into points and drawn contour by
// contour (outer contours each followed by their holes), quadratic runs
// turned into cubic curves; composite glyphs go to the composite procedure.
#include <cstdint>
#include <vector>

#include "toolbox/graphics/truetype.h"

// All procedures are null until SetOutlineProcedures runs. The one set serves every font, and
// ReadHeadTable uses its coordinate procedure too.
OutlineProcedures gOutlineProcedures{};

// Drawing tests moveTo alone before it starts on contours, so lineTo and curveTo have to be
// supplied along with it.
void SetOutlineProcedures(const OutlineProcedures& procedures) { gOutlineProcedures = procedures; }

namespace {

// The flags, x and y arrays run in parallel, one entry per point, and their length is the last
// contour end plus one.
struct GlyphPoints {
  std::vector<uint32_t> ends;  // last point of each contour
  std::vector<uint8_t> flags;
  std::vector<int32_t> x, y;
};

// Counts composite calls in progress, so a composite procedure that draws its parts through
// DrawTrueTypeGlyph can't nest without limit.
int gDepth = 0;

// The glyph's bytes, or an empty reader for an empty or out-of-range glyph.
ByteReader GlyphDataOf(TrueTypeFont* font, uint16_t glyph) {
  ByteReader loca(font->loca.bytes.data(), font->loca.bytes.size());
  uint64_t start, end;
  if (font->locaFormat == 0) {
    // Two neighbouring entries are needed, since a glyph ends where the next one starts. Glyph 5
    // reads the words at bytes 10 and 12, so loca must hold 14 bytes.
    if (2 * (uint64_t(glyph) + 2) > loca.size()) return ByteReader();
    // The short format stores offsets halved.
    start = 2 * uint64_t(loca.U16BEAt(2 * uint64_t(glyph)));
    end = 2 * uint64_t(loca.U16BEAt(2 * uint64_t(glyph) + 2));
  } else {
    if (4 * (uint64_t(glyph) + 2) > loca.size()) return ByteReader();
    start = loca.U32BEAt(4 * uint64_t(glyph));
    end = loca.U32BEAt(4 * uint64_t(glyph) + 4);
  }
  const size_t size = font->glyf.bytes.size();
  if (end > size) end = size;
  if (start >= end) return ByteReader();
  return ByteReader(font->glyf.bytes.data() + start, size_t(end - start));
}

// Glyphs past the last full metric share its advance: with 3 metrics, glyph 7 uses index 2, at
// byte 8.
uint16_t AdvanceOf(TrueTypeFont* font, uint16_t glyph) {
  if (font->numberOfHMetrics == 0) return 0;
  uint32_t index = glyph < font->numberOfHMetrics ? glyph : font->numberOfHMetrics - 1u;
  ByteReader hmtx(font->hmtx.bytes.data(), font->hmtx.bytes.size());
  return hmtx.U16BEAt(4 * uint64_t(index));
}

// 0 with the points; kTrueTypeBadFlags for a repeat past the points; -1 for
// data that runs out or contours that do not follow each other.
int ParseSimpleGlyph(TrueTypeFont* font, ByteReader r, int16_t contours, GlyphPoints* points) {
  // The caller passes a positive contour count; the last end is read below without a check for an
  // empty list.
  points->ends.resize(size_t(contours));
  for (int16_t i = 0; i < contours; ++i) {
    points->ends[size_t(i)] = r.U16BE();
    // Strictly rising ends give each contour at least one point.
    if (i > 0 && points->ends[size_t(i)] <= points->ends[size_t(i) - 1]) return -1;
  }
  uint32_t count = points->ends.back() + 1;
  // Skips the instructions, whose length is stored just ahead of them.
  r.Skip(r.U16BE());
  if (!r.ok()) return -1;
  points->flags.assign(count, 0);
  for (uint32_t i = 0; i < count;) {
    uint8_t flag = r.U8();
    points->flags[i++] = flag;
    // Bit 8 says a repeat count follows: flag 9 with count 3 describes four points in all.
    if (flag & 8) {
      uint32_t repeat = r.U8();
      if (repeat > count - i) return kTrueTypeBadFlags;
      while (repeat-- > 0) points->flags[i++] = flag;
    }
    if (!r.ok()) return -1;
  }
  std::vector<int32_t>* axes[2] = {&points->x, &points->y};
  // All x values are stored before the first y value, so the axes have to be read in this order.
  for (int axis = 0; axis < 2; ++axis) {
    const uint8_t shortBit = axis == 0 ? 2 : 4, sameBit = axis == 0 ? 16 : 32;
    std::vector<int32_t>& values = *axes[axis];
    values.assign(count, 0);
    uint16_t value = 0;  // 16-bit coordinates wrap as the format's
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t flag = points->flags[i];
      // For a one-byte delta the second bit is the sign, set for plus. Without the short bit it
      // means the coordinate is unchanged and takes no data.
      if (flag & shortBit) {
        uint16_t delta = r.U8();
        value = uint16_t((flag & sameBit) ? value + delta : value - delta);
      } else if (!(flag & sameBit)) {
        value = uint16_t(value + r.U16BE());
      }
      values[i] = int16_t(value);
    }
  }
  if (!r.ok()) return -1;
  // Conversion waits until both axes are complete, because the deltas add up in the font's own
  // units.
  for (int axis = 0; axis < 2; ++axis) {
    for (int32_t& value : *axes[axis]) {
      if (gOutlineProcedures.coordinate != nullptr) value = gOutlineProcedures.coordinate(font, value);
    }
  }
  return 0;
}

// Gives twice the signed area. The clockwise square (0,0), (0,10), (10,10), (10,0) gives -200;
// negative marks an outer contour and positive a hole.
double ContourArea(const GlyphPoints& p, uint32_t s, uint32_t e) {
  double sum = 0;
  for (uint32_t i = s; i <= e; ++i) {
    uint32_t j = i == e ? s : i + 1;
    sum += double(p.x[i]) * p.y[j] - double(p.x[j]) * p.y[i];
  }
  return sum;
}

double Cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

uint32_t ContourStart(const GlyphPoints& p, size_t c) { return c == 0 ? 0 : p.ends[c - 1] + 1; }

// The outer contour whose edge near the hole's first point has the hole on
// its inner side; contour 0 when none does.
int32_t FindOuterContour(const GlyphPoints& p, const std::vector<double>& areas, size_t hole) {
  const uint32_t h = ContourStart(p, hole);
  const double hx = p.x[h], hy = p.y[h];
  int32_t best = -1;
  double bestValue = 0;
  for (size_t c = 0; c < p.ends.size(); ++c) {
    if (!(areas[c] < 0)) continue;
    const uint32_t s = ContourStart(p, c), e = p.ends[c];
    uint32_t nearest = s;
    double nearestDistance = -1;
    for (uint32_t i = s; i <= e; ++i) {
      double dx = p.x[i] - hx, dy = p.y[i] - hy, d = dx * dx + dy * dy;
      if (nearestDistance < 0 || d < nearestDistance) nearestDistance = d, nearest = i;
    }
    uint32_t before = nearest == s ? e : nearest - 1, after = nearest == e ? s : nearest + 1;
    double px = p.x[before], py = p.y[before], qx = p.x[after], qy = p.y[after];
    // Twice the signed area of the triangle from the nearest point's two neighbours to the hole's
    // point. Neighbours (0,0) and (0,10) with the hole at (5,5) give -50, the inner side. Among
    // negative values the one closest to zero wins.
    double v = Cross(px, py, qx, qy) + Cross(qx, qy, hx, hy) + Cross(hx, hy, px, py);
    if (v < 0 && (best < 0 || v > bestValue)) best = int32_t(c), bestValue = v;
  }
  return best < 0 ? 0 : best;
}

// Integer division drops the fraction towards zero: 3 and 4 give 3, -3 and -4 give -3.
int32_t Midpoint(int32_t u, int32_t v) { return (u + v) / 2; }

// Draws one curve per off-curve point in the run. Between two neighbouring off-curve points the
// format implies an on-curve point halfway, which ends one curve and starts the next.
void EmitQuadraticRun(TrueTypeFont* font, const GlyphPoints& p, uint32_t before, const std::vector<uint32_t>& run,
                      uint32_t end) {
  constexpr double kThird = 0.3333333333333333;
  for (size_t k = 0; k < run.size(); ++k) {
    const uint32_t q = run[k];
    int32_t sx = p.x[before], sy = p.y[before], tx = p.x[end], ty = p.y[end];
    if (k > 0) sx = Midpoint(p.x[run[k - 1]], p.x[q]), sy = Midpoint(p.y[run[k - 1]], p.y[q]);
    if (k + 1 < run.size()) tx = Midpoint(p.x[q], p.x[run[k + 1]]), ty = Midpoint(p.y[q], p.y[run[k + 1]]);
    // Each cubic control point lies two thirds of the way from an end to the quadratic control:
    // for 0, 30, 60 they are 20 and 40.
    gOutlineProcedures.curveTo(font, (2.0 * p.x[q] + sx) * kThird, (2.0 * p.y[q] + sy) * kThird,
                               (2.0 * p.x[q] + tx) * kThird, (2.0 * p.y[q] + ty) * kThird, tx, ty);
  }
}

// Off-curve points are collected until an on-curve point ends the run. The contour closes at its
// first point, by a curve if a run is still open and by a line otherwise.
void DrawContour(TrueTypeFont* font, const GlyphPoints& p, uint32_t s, uint32_t e) {
  gOutlineProcedures.moveTo(font, p.x[s], p.y[s]);
  std::vector<uint32_t> run;
  uint32_t before = s;
  for (uint32_t i = s + 1; i <= e; ++i) {
    if (!(p.flags[i] & 1)) {
      if (run.empty()) before = i - 1;
      run.push_back(i);
    } else if (!run.empty()) {
      EmitQuadraticRun(font, p, before, run, i);
      run.clear();
    } else {
      gOutlineProcedures.lineTo(font, p.x[i], p.y[i]);
    }
  }
  if (!run.empty()) {
    EmitQuadraticRun(font, p, before, run, s);
  } else {
    gOutlineProcedures.lineTo(font, p.x[s], p.y[s]);
  }
}

// Each outer contour is followed by its holes before the next outer one: with outers 0 and 1 and
// hole 2 inside 0, the order is 0, 2, 1. Contour 0 is drawn first whatever its area.
void DrawGlyphContours(TrueTypeFont* font, const GlyphPoints& p) {
  const size_t n = p.ends.size();
  std::vector<double> areas(n);
  std::vector<int32_t> outer(n, -1);
  std::vector<bool> drawn(n, false);
  for (size_t c = 0; c < n; ++c) areas[c] = ContourArea(p, ContourStart(p, c), p.ends[c]);
  for (size_t c = 0; c < n; ++c) {
    if (areas[c] > 0) outer[c] = FindOuterContour(p, areas, c);
  }
  size_t current = 0, next = 0;
  for (;;) {
    drawn[next] = true;
    DrawContour(font, p, ContourStart(p, next), p.ends[next]);
    size_t found = n;
    for (size_t c = 0; c < n && found == n; ++c) {
      // current stays on the outer contour while its holes are drawn, so next alone moves to a
      // hole.
      if (!drawn[c] && areas[c] > 0 && outer[c] == int32_t(current)) found = c;
    }
    if (found == n) {
      for (size_t c = 0; c < n && found == n; ++c) {
        if (!drawn[c] && areas[c] < 0) found = c;
      }
      if (found == n) return;
      current = found;
    }
    next = found;
  }
}

}  // namespace

// The advance is set before anything can return, so a blank glyph still reports its width. Most
// glyphs that can't be drawn return 0; only bad flags or the composite procedure give another
// code.
int DrawTrueTypeGlyph(TrueTypeFont* font, uint16_t glyph, void* context, uint16_t* advance) {
  if (advance != nullptr) *advance = AdvanceOf(font, glyph);
  if (gDepth > kMaxCompositeDepth) return 0;
  ByteReader r = GlyphDataOf(font, glyph);
  // The glyph header takes 10 bytes: the contour count and four box words, which are skipped.
  if (r.size() < 10) return 0;
  int16_t contours = r.I16BE();
  r.Skip(8);
  if (contours < 0) {
    if (gOutlineProcedures.composite == nullptr) return 0;
    ++gDepth;
    int code = gOutlineProcedures.composite(font, r.Part(10, r.size() - 10), context);
    --gDepth;
    return code;
  }
  if (contours == 0 || gOutlineProcedures.moveTo == nullptr) return 0;
  GlyphPoints points;
  int code = ParseSimpleGlyph(font, r, contours, &points);
  if (code == kTrueTypeBadFlags) return code;
  if (code != 0) return 0;  // a glyph that does not fit draws nothing
  DrawGlyphContours(font, points);
  return 0;
}

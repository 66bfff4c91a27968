// Clip paths of the SVG writer: region clips made of rectangles and rotated
// rectangle clips, cached per document so that equal clips share one id.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "toolbox/graphics/regions/region_internal.h"
#include "toolbox/graphics/svg.h"
#include "toolbox/graphics/svg_internal.h"

// Turns clips into clipPath definitions, each written once and then referred to by a group in the
// body. SVGClipRegion and SVGClipRect look for an equal record in gSVGState.clipCache; when there
// is none they append one and write its definition. Both end in SVGOpenClipGroup with the record's
// index, which is also the number in the id. RegionToRects makes a new handle of RectF, the layout
// SVGClipRegion reads from a record's rects: the bounding box of a rectangular region, else one
// rectangle per inside span between two scan lines.
Handle RegionToRects(RgnHandle rgn) {
  if (rgn == nullptr || *rgn == nullptr) return nullptr;
  const Region* region = reinterpret_cast<const Region*>(*rgn);
  std::vector<RectF> rects;
  if (region->rgnSize <= kRectRgnSize) {
    const Rect& b = region->rgnBBox;
    rects.push_back(RectF{float(b.top), float(b.left), float(b.bottom), float(b.right)});
  } else {
    std::vector<qd::ScanLine> lines = qd::DecodeRgn(rgn);
    if (lines.empty()) return nullptr;
    std::vector<int16_t> inEffect;
    // Each scan line lists the x positions where inside and outside swap, so XOR with the set in
    // effect gives the spans down to the next line. Rows 0 {0,10}, 5 {10,20} and 8 {0,20} give x 0
    // to 10 for rows 0 to 5, then 0 to 20 for rows 5 to 8. The last row only closes the one before
    // it.
    for (size_t k = 0; k + 1 < lines.size(); ++k) {
      inEffect = qd::XorPoints(inEffect, lines[k].points);
      for (size_t p = 0; p + 1 < inEffect.size(); p += 2)
        rects.push_back(RectF{float(lines[k].row), float(inEffect[p]), float(lines[k + 1].row),
                              float(inEffect[p + 1])});
    }
  }
  Handle h = NewHandleGuarded(Size(rects.size() * sizeof(RectF)));
  if (h == nullptr) return nullptr;
  if (!rects.empty()) std::memcpy(*h, rects.data(), rects.size() * sizeof(RectF));
  return h;
}

static int32_t ClipCount() {
  const SVGBuffer& b = gSVGState.clipCache;
  return b.handle == nullptr ? 0 : b.length / int32_t(sizeof(SVGRegion));
}

static const SVGRegion* ClipAt(int32_t i) {
  // The pointer goes into the cache's own block, so don't keep it across an append, which may move
  // that block.
  return reinterpret_cast<const SVGRegion*>(*gSVGState.clipCache.handle) + i;
}

static bool Near(float a, float b) { return std::fabs(a - b) < 0.005f; }

// Index of an equal cached clip, or -1.
static int32_t FindClip(const SVGRegion* r) {
  for (int32_t i = 0; i < ClipCount(); ++i) {
    const SVGRegion* c = ClipAt(i);
    // The rectangle lists are not compared; two regions with the same box are told apart by
    // sizeWord and digest.
    if (c->sizeWord == r->sizeWord && c->angle == r->angle && c->centreX == r->centreX &&
        c->centreY == r->centreY && c->digest == r->digest && Near(c->top, r->top) &&
        Near(c->left, r->left) && Near(c->bottom, r->bottom) && Near(c->right, r->right))
      return i;
  }
  return -1;
}

// Adds the record to the cache; its index, or -1 when memory ran out.
static int32_t CacheClip(const SVGRegion* r) {
  SVGRegion stored = *r;
  stored.scanData = nullptr;  // owned by the caller
  stored.rects = nullptr;
  int32_t index = ClipCount();
  SVGBufferAppend(&stored, &gSVGState.clipCache, sizeof stored);
  // The append reports no error here, so an unchanged count is the sign that it failed.
  return ClipCount() > index ? index : -1;
}

void SVGOpenClipGroup(int32_t index) {
  SVGPrintf("<g style=\"clip-path: url(#c%s%ld);\">", gSVGState.idPrefix, long(index));
  SVGAppend(SVGLineBuffer);
  SVGAppend("\r\n");
  gSVGState.clipGroupOpen = true;
}

void SVGClipRegion(const SVGRegion* region, const RectF* bounds) {
  SVGDrawState& s = gSVGState;
  int32_t index = FindClip(region);
  if (index < 0) {
    index = CacheClip(region);
    if (index < 0) return;
    SVGPrintf("<clipPath id=\"c%s%ld\">", s.idPrefix, long(index));
    SVGAppendDefsLine(SVGLineBuffer);
    int32_t count = 0;
    // Without rectangles the clipPath stays empty, which in SVG hides whatever is clipped by it.
    if (region->rects != nullptr && *region->rects != nullptr)
      count = GetHandleSize(region->rects) / int32_t(sizeof(RectF));
    for (int32_t i = 0; i < count; ++i) {
      const RectF& r = reinterpret_cast<const RectF*>(*region->rects)[i];
      float top = std::max(r.top, bounds->top), left = std::max(r.left, bounds->left);
      float bottom = std::min(r.bottom, bounds->bottom), right = std::min(r.right, bounds->right);
      // A rectangle wholly outside the bounds would get a negative size: left 50, right 80 against
      // bounds of 0 to 40 gives left 50, right 40. It is written as an empty one at the origin
      // instead.
      if (bottom <= top || right <= left) top = left = bottom = right = 0;
      SVGPrintf("<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\"/>", double(left),
                double(top), double(right - left), double(bottom - top));
      SVGAppendDefsLine(SVGLineBuffer);
    }
    SVGAppendDefsLine("</clipPath>");
  }
  // The previous clip group is closed first, so that the new clip replaces the old one and is not
  // intersected with it.
  if (s.clipGroupOpen) SVGAppend("</g>\r\n");
  SVGOpenClipGroup(index);
}

void SVGClipRect(const Rect* r, float angle, float cx, float cy) {
  SVGDrawState& s = gSVGState;
  // Zeroing the whole record matters: FindClip also compares digest, which is not set below.
  SVGRegion clip{};
  clip.sizeWord = 0;
  clip.top = r->top;
  clip.left = r->left;
  clip.bottom = r->bottom;
  clip.right = r->right;
  clip.angle = angle;
  clip.centreX = cx;
  clip.centreY = cy;
  int32_t index = FindClip(&clip);
  if (index < 0) {
    index = CacheClip(&clip);
    if (index < 0) return;
    // SVG turns clockwise for positive angles, so the sign is flipped: an angle of 30 is written
    // as rotate(-30.00,...) about the centre.
    SVGPrintf("<clipPath id=\"c%s%ld\"><rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" "
              "height=\"%.2f\" transform=\"rotate(%.2f,%.3f,%.3f)\"/></clipPath>",
              s.idPrefix, long(index), double(r->left), double(r->top),
              double(r->right - r->left), double(r->bottom - r->top), -double(angle), double(cx),
              double(cy));
    SVGAppendDefsLine(SVGLineBuffer);
  }
  SVGOpenClipGroup(index);
}

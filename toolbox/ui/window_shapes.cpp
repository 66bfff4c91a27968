// A toolbox window's native window takes the shape of its frame: a
// rectangle with rounded corners, and a shadow that is the same shape moved.
#include <algorithm>
#include <cmath>
#include <vector>

#include "toolbox/ui/native_windows.h"

namespace {

// A larger window keeps its rectangle: the mask would not be worth its memory.
constexpr int64_t kMaxShapePixels = int64_t(1) << 26;

int32_t Clamp16(int32_t value) { return std::clamp(value, -32767, 32767); }

void AddRect(RgnHandle rgn, RgnHandle work, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  left = Clamp16(left), top = Clamp16(top), right = Clamp16(right), bottom = Clamp16(bottom);
  if (right <= left || bottom <= top) return;
  SetRectRgn(work, int16_t(left), int16_t(top), int16_t(right), int16_t(bottom));
  UnionRgn(rgn, work, rgn);
}

// The ellipse inscribed in left, top to left + 2r, top + 2r, row by row.
void AddCircle(RgnHandle rgn, RgnHandle work, int32_t left, int32_t top, int32_t r) {
  const double centre = double(r);
  for (int32_t row = 0; row < 2 * r; ++row) {
    const double dy = double(row) + 0.5 - centre;
    const double half = std::sqrt(std::max(0.0, centre * centre - dy * dy));
    const int32_t from = int32_t(std::lround(centre - half)), to = int32_t(std::lround(centre + half));
    AddRect(rgn, work, left + from, top + row, left + to, top + row + 1);
  }
}

}  // namespace

void BuildWindowShapeRegion(const Rect* rect, const WindowShapeValues* shape, int16_t scale,
                            RgnHandle rgn) {
  const int32_t s = scale < 1 ? 1 : scale;
  const int32_t l = rect->left * s, t = rect->top * s, r = rect->right * s, b = rect->bottom * s;
  // A corner rounder than the whole window is as round as the window.
  const int32_t most = std::max({r - l, b - t, 0});
  auto radius = [s, most](int16_t value) { return std::clamp(value * s, 0, most); };
  const int32_t tl = radius(shape->radii[0]), tr = radius(shape->radii[1]);
  const int32_t bl = radius(shape->radii[2]), br = radius(shape->radii[3]);
  RgnHandle work = NewRgn();
  SetEmptyRgn(rgn);
  AddRect(rgn, work, l + std::max(bl, tl), t + std::max(tr, tl), r - std::max(br, tr),
          b - std::max(br, bl));
  if (tl) {
    AddCircle(rgn, work, l, t, tl);
    AddRect(rgn, work, l, t + tl, l + tl, b - bl);
    AddRect(rgn, work, l + tl, t, r - tr, t + tl);
  }
  if (tr) {
    AddCircle(rgn, work, r - 2 * tr, t, tr);
    AddRect(rgn, work, r - tr, t + tr, r, b - br);
    AddRect(rgn, work, l + tl, t, r - tr, t + tr);
  }
  if (bl) {
    AddCircle(rgn, work, l, b - 2 * bl, bl);
    AddRect(rgn, work, l, t + tl, l + bl, b - bl);
    AddRect(rgn, work, l + bl, b - bl, r - br, b);
  }
  if (br) {
    AddCircle(rgn, work, r - 2 * br, b - 2 * br, br);
    AddRect(rgn, work, r - br, t + tr, r, b - br);
    AddRect(rgn, work, l + bl, b - br, r - br, b);
  }
  if (shape->shadowH || shape->shadowV) {
    CopyRgn(rgn, work);
    OffsetRgn(work, int16_t(Clamp16(shape->shadowH * s)), int16_t(Clamp16(shape->shadowV * s)));
    UnionRgn(rgn, work, rgn);
  }
  DisposeRgn(work);
}

void SetNativeWindowShape(ToolboxWindow* window, const Rect* r, const WindowShapeValues* shape) {
  if (!window || !r || !shape) return;
  window->shape.rect = *r;
  for (int i = 0; i < 4; ++i) window->shape.radii[i] = shape->radii[i];
  window->shape.shadowH = shape->shadowH;
  window->shape.shadowV = shape->shadowV;
  if (!window->hwnd) return;
  RgnHandle rgn = NewRgn();
  BuildWindowShapeRegion(r, shape, int16_t(ScreenDivisor()), rgn);
  int32_t x = 0, y = 0, width = 0, height = 0;
  const PlatformWindowSystemOps* system = PlatformWindowSystem();
  if (system->GetWindowRect(window->hwnd, &x, &y, &width, &height) && width > 0 && height > 0 &&
      int64_t(width) * height <= kMaxShapePixels) {
    std::vector<uint8_t> mask(size_t(width) * size_t(height), 0);
    const Rect box = GetRgnBBox(rgn);
    for (int32_t v = std::max<int32_t>(box.top, 0); v < std::min<int32_t>(box.bottom, height); ++v)
      for (int32_t h = std::max<int32_t>(box.left, 0); h < std::min<int32_t>(box.right, width); ++h)
        mask[size_t(v) * size_t(width) + size_t(h)] = PtInRgn(Point{int16_t(v), int16_t(h)}, rgn) ? 1 : 0;
    system->SetWindowShape(window->hwnd, mask.data(), width, height);
  }
  DisposeRgn(rgn);
}

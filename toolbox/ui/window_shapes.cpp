// A toolbox window's native window takes the shape of its frame: a
// rectangle with rounded corners, and a shadow that is the same shape moved.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "toolbox/appearance/theme_window_frames.h"
#include "toolbox/ui/native_windows.h"

namespace {

// A larger window keeps its rectangle: the mask would not be worth its memory.
constexpr int64_t kMaxShapePixels = int64_t(1) << 26;

// Region coordinates are 16-bit while the scaled ones are computed in 32 bits, so an edge is held
// at the limit before it is narrowed: 40000 becomes 32767 instead of wrapping to a negative
// number.
int32_t Clamp16(int32_t value) { return std::clamp(value, -32767, 32767); }

void AddRect(RgnHandle rgn, RgnHandle work, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // Clamping comes before the empty test, so a rectangle wholly beyond the limit collapses and is
  // dropped: 33000 to 34000 becomes 32767 to 32767. work is scratch space whose old contents are
  // lost.
  left = Clamp16(left), top = Clamp16(top), right = Clamp16(right), bottom = Clamp16(bottom);
  if (right <= left || bottom <= top) return;
  SetRectRgn(work, int16_t(left), int16_t(top), int16_t(right), int16_t(bottom));
  UnionRgn(rgn, work, rgn);
}

// The ellipse inscribed in left, top to left + 2r, top + 2r, row by row.
void AddCircle(RgnHandle rgn, RgnHandle work, int32_t left, int32_t top, int32_t r) {
  const double centre = double(r);
  for (int32_t row = 0; row < 2 * r; ++row) {
    // Each row is measured at its middle, hence the half. With r = 2, row 0 has dy = -1.5 and half
    // = 1.32, giving columns 1 to 3; row 1 has half = 1.94, giving 0 to 4.
    const double dy = double(row) + 0.5 - centre;
    const double half = std::sqrt(std::max(0.0, centre * centre - dy * dy));
    const int32_t from = int32_t(std::lround(centre - half)), to = int32_t(std::lround(centre + half));
    AddRect(rgn, work, left + from, top + row, left + to, top + row + 1);
  }
}

}  // namespace

void BuildWindowShapeRegion(const Rect* rect, const WindowShapeValues* shape, int16_t scale,
                            RgnHandle rgn) {
  // The region comes out in rect's coordinates times the scale, and a scale below 1 counts as 1.
  const int32_t s = scale < 1 ? 1 : scale;
  const int32_t l = rect->left * s, t = rect->top * s, r = rect->right * s, b = rect->bottom * s;
  // A corner rounder than the whole window is as round as the window.
  const int32_t most = std::max({r - l, b - t, 0});
  // A negative radius becomes 0, which skips that corner's block below. The 0 in most keeps the
  // clamp's bounds in order when the rectangle is inverted.
  auto radius = [s, most](int16_t value) { return std::clamp(value * s, 0, most); };
  const int32_t tl = radius(shape->radii[0]), tr = radius(shape->radii[1]);
  const int32_t bl = radius(shape->radii[2]), br = radius(shape->radii[3]);
  RgnHandle work = NewRgn();
  SetEmptyRgn(rgn);
  // The middle, inset on each side by the larger of the two radii there. With no radii it is the
  // whole rectangle; with 8 everywhere, a 100 by 60 window gives 8 to 92 by 8 to 52.
  AddRect(rgn, work, l + std::max(bl, tl), t + std::max(tr, tl), r - std::max(br, tr),
          b - std::max(br, bl));
  if (tl) {
    AddCircle(rgn, work, l, t, tl);
    // Each rounded corner also fills the side strips next to it, as deep as its own radius. Where
    // two corners differ their strips overlap, which the union absorbs, and the deeper one reaches
    // the middle.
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
    // The copy is taken once all corners are in, so the shadow has them too. A shadowH of 3 at
    // scale 2 moves it 6 pixels.
    CopyRgn(rgn, work);
    OffsetRgn(work, int16_t(Clamp16(shape->shadowH * s)), int16_t(Clamp16(shape->shadowV * s)));
    UnionRgn(rgn, work, rgn);
  }
  DisposeRgn(work);
}

void RegionToMask(RgnHandle rgn, int32_t width, int32_t height, std::vector<uint8_t>* mask) {
  // One byte per pixel, row by row from region point 0, 0. Clearing first means that a null region
  // leaves all zeros and an empty size leaves an empty mask.
  mask->assign(size_t(std::max(width, 0)) * size_t(std::max(height, 0)), 0);
  if (!rgn || width <= 0 || height <= 0) return;
  auto fill = [&](int32_t fromRow, int32_t toRow, int32_t left, int32_t right) {
    left = std::max(left, 0), right = std::min(right, width);
    for (int32_t v = std::max(fromRow, 0); v < std::min(toRow, height) && left < right; ++v)
      std::fill_n(mask->data() + size_t(v) * size_t(width) + size_t(left), right - left, uint8_t(1));
  };
  const int16_t* data = GetRgnScanData(rgn);
  if (!data) {
    // Without scan data the region is taken to be its bounding box.
    const Rect box = GetRgnBBox(rgn);
    fill(box.top, box.bottom, box.left, box.right);
    return;
  }
  // Each scan line lists where the inside changes from the line above:
  // the state of a row is every line so far taken together.
  const int32_t words = std::max(0, (GetRgnSize(rgn) - kRectRgnSize) / 2);
  std::vector<int16_t> state, line, next;
  int32_t i = 0, previousRow = 0;
  while (i < words && data[i] != kRgnEnd) {
    const int32_t row = data[i++];
    line.clear();
    while (i < words && data[i] != kRgnEnd) line.push_back(data[i++]);
    ++i;  // the line's end
    // The old state holds from previousRow up to, but not including, this row, so it is painted
    // before the new line is merged in.
    for (size_t k = 0; k + 1 < state.size(); k += 2) fill(previousRow, row, state[k], state[k + 1]);
    next.clear();
    std::set_symmetric_difference(state.begin(), state.end(), line.begin(), line.end(), std::back_inserter(next));
    state.swap(next);
    previousRow = row;
  }
}

void SetNativeWindowShape(ToolboxWindow* window, const Rect* r, const WindowShapeValues* shape) {
  if (!window || !r || !shape) return;
  // The shape is recorded even when there is no native window yet.
  window->shape.rect = *r;
  for (int i = 0; i < 4; ++i) window->shape.radii[i] = shape->radii[i];
  window->shape.shadowH = shape->shadowH;
  window->shape.shadowV = shape->shadowV;
  if (!window->hwnd) return;
  RgnHandle rgn = NewRgn();
  BuildWindowShapeRegion(r, shape, int16_t(ScreenDivisor()), rgn);
  int32_t x = 0, y = 0, width = 0, height = 0;
  const PlatformWindowSystemOps* system = PlatformWindowSystem();
  // The mask takes the native window's present size, not the rectangle's. The product is made in
  // 64 bits; 8192 by 8192 is exactly the limit and still gets a mask.
  if (system->GetWindowRect(window->hwnd, &x, &y, &width, &height) && width > 0 && height > 0 &&
      int64_t(width) * height <= kMaxShapePixels) {
    std::vector<uint8_t> mask;
    RegionToMask(rgn, width, height, &mask);
    system->SetWindowShape(window->hwnd, mask.data(), width, height);
  }
  DisposeRgn(rgn);
}

void ApplyWindowShape(ToolboxWindow* window, const Rect* structure, bool move) {
  if (!window || !structure) return;
  Rect shape;
  WindowShapeValues values{};
  GetThemeWindowShape(int16_t(window->frameType), structure, &shape, values.radii, &values.shadowH, &values.shadowV);
  SetNativeWindowShape(window, &shape, &values);
  if (!move || !window->hwnd) return;
  const int32_t scale = ScreenDivisor();
  PlatformWindowSystem()->MoveWindow(window->hwnd, structure->left * scale, structure->top * scale,
                                     (int32_t(structure->right) - structure->left) * scale,
                                     (int32_t(structure->bottom) - structure->top) * scale);
}

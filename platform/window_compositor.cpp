/*
 * Keeps the windows in one front-to-back list, each with its own pixels, and paints the visible
 * children over the frame's surface when an image is asked for. Changes to visible windows add
 * rectangles in frame coordinates to a damage list, which the display takes before composing
 * afresh. Invalid areas are a separate record, in each window's own coordinates, of what its owner
 * has still to redraw. One mutex guards this shared state: the helpers in the unnamed namespace
 * expect it to be held, while the exported functions that touch the state lock it themselves and
 * so must not call one another under the lock.
 */
#include "platform/window_compositor.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr char kFrameClass[] = "VemoMDIFrame";
// Neither side of a surface may pass this (the layer's coordinates are
// 16-bit), nor its area the second limit (a quarter of a gigabyte).
constexpr int32_t kMaxSide = 32767;
// Counted in pixels of four bytes; 8192 x 8192 just fits.
constexpr int64_t kMaxArea = int64_t(1) << 26;
// What a window shows before anything is drawn into it: the system's window colour.
constexpr uint32_t kBlankWindow = 0xFFFFFF;

struct VirtualWindow {
  PlatformWindow handle;
  std::string className;
  PlatformWindow owner;
  int32_t x, y, width, height;
  bool visible;
  std::string title;
  // Holds exactly width * height pixels; Resize changes the three together, and drawing and
  // composing index by that rule.
  std::vector<uint32_t> surface;  // width x height, 0xRRGGBB
  std::vector<uint8_t> shape;     // shapeWidth x shapeHeight, empty: the rectangle
  int32_t shapeWidth, shapeHeight;
  int32_t invalid[4];             // left, top, right, bottom; empty when right <= left
};

// Not recursive: locking it again on the same thread would hang or worse.
std::mutex gMutex;
// Front to back.
std::vector<VirtualWindow> gWindows;
// A flat list, four numbers to a rectangle: left, top, right, bottom.
std::vector<int32_t> gDamage;
// Starts above 0, which stands for no window. ResetCompositor lets it run on, so that a handle
// from before the reset does not match a new window.
PlatformWindow gNextHandle = 0x10;

// The pointer leads into gWindows and holds only until the list changes, and only under the mutex.
// Null for an unknown handle.
VirtualWindow* Find(PlatformWindow window) {
  for (VirtualWindow& w : gWindows)
    if (w.handle == window) return &w;
  return nullptr;
}

// The list is in z-order, so with two windows of the frame class the one in front is the frame.
VirtualWindow* FindFrame() {
  for (VirtualWindow& w : gWindows)
    if (w.className == kFrameClass) return &w;
  return nullptr;
}

// Compares addresses, so w must be the element in gWindows itself; a copy, or a window not yet
// inserted, is never the frame.
bool IsFrame(const VirtualWindow& w) { return &w == FindFrame(); }

int32_t ClampSide(int32_t side) { return std::clamp(side, 0, kMaxSide); }
// Positions far beyond any screen are kept where sums of them cannot overflow.
constexpr int32_t kMaxPosition = 1 << 20;
// The largest sum of position and side is 1048576 + 32767, far inside 32 bits.
int32_t ClampPosition(int32_t at) { return std::clamp(at, -kMaxPosition, kMaxPosition); }

// Empty rectangles are dropped. The others are neither merged nor clipped to the frame, so the
// taker may get overlaps and parts outside it.
void Damage(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (right <= left || bottom <= top) return;
  gDamage.insert(gDamage.end(), {left, top, right, bottom});
}

// A child's whole rectangle in the frame, or the frame's whole area.
void DamageWindow(const VirtualWindow& w) {
  if (IsFrame(w))
    Damage(0, 0, w.width, w.height);
  else
    Damage(w.x, w.y, w.x + w.width, w.y + w.height);
}

void Resize(VirtualWindow* w, int32_t width, int32_t height) {
  width = ClampSide(width);
  height = ClampSide(height);
  // Too large an area costs height, not width: 32767 x 32767 becomes 32767 x 2048.
  if (width > 0 && int64_t(width) * height > kMaxArea) height = int32_t(kMaxArea / width);
  // The same size keeps the pixels and allocates nothing. The test for an empty surface lets a
  // window without pixels go on.
  if (width == w->width && height == w->height && !w->surface.empty()) return;
  std::vector<uint32_t> surface(size_t(width) * size_t(height), kBlankWindow);
  // The top left part common to both sizes survives and the rest is blank. Rows are copied one by
  // one because the two widths may differ.
  const int32_t keepW = std::min(width, w->width), keepH = std::min(height, w->height);
  if (keepW > 0 && !w->surface.empty())
    for (int32_t row = 0; row < keepH; ++row)
      std::memcpy(surface.data() + size_t(row) * size_t(width),
                  w->surface.data() + size_t(row) * size_t(w->width), size_t(keepW) * sizeof(uint32_t));
  w->surface.swap(surface);
  w->width = width;
  w->height = height;
}

// h and v count from the window's own corner. A mask may be smaller than the window; points beyond
// its edge then count as outside, as do those where its byte is 0.
bool Inside(const VirtualWindow& w, int32_t h, int32_t v) {
  if (h < 0 || v < 0 || h >= w.width || v >= w.height) return false;
  if (w.shape.empty()) return true;
  return h < w.shapeWidth && v < w.shapeHeight && w.shape[size_t(v) * size_t(w.shapeWidth) + size_t(h)];
}

}  // namespace

PlatformWindow CompositorCreateWindow(const char* className, PlatformWindow owner, int32_t x,
                                      int32_t y, int32_t width, int32_t height, bool visible) {
  std::lock_guard<std::mutex> lock(gMutex);
  // Width and height start at 0 so that Resize finds no old pixels to keep and sets size and
  // surface together.
  VirtualWindow w{gNextHandle++, className ? className : "", owner, ClampPosition(x), ClampPosition(y), 0, 0, visible, {}, {},
                  {}, 0, 0, {0, 0, 0, 0}};
  Resize(&w, width, height);
  // The new window goes to the front. This shifts the other elements, so pointers from Find are
  // void afterwards.
  gWindows.insert(gWindows.begin(), std::move(w));
  // Has to follow the insertion, since DamageWindow recognises the frame by its place in the list.
  if (visible) DamageWindow(gWindows.front());
  return gWindows.front().handle;
}

void CompositorDestroyWindow(PlatformWindow window) {
  std::lock_guard<std::mutex> lock(gMutex);
  // The area is noted before the erase, while the rectangle can still be read. An unknown handle
  // changes nothing.
  if (VirtualWindow* w = Find(window))
    if (w->visible) DamageWindow(*w);
  gWindows.erase(std::remove_if(gWindows.begin(), gWindows.end(),
                                [window](const VirtualWindow& w) { return w.handle == window; }),
                 gWindows.end());
}

const char* CompositorWindowClass(PlatformWindow window) {
  std::lock_guard<std::mutex> lock(gMutex);
  const VirtualWindow* w = Find(window);
  // The text belongs to the window's record, so the pointer is good only until the window list
  // next changes.
  return w ? w->className.c_str() : nullptr;
}

// An unknown handle leaves the point as it was.
void CompositorClientToScreen(PlatformWindow window, int32_t* x, int32_t* y) {
  std::lock_guard<std::mutex> lock(gMutex);
  if (const VirtualWindow* w = Find(window)) {
    *x += w->x;
    *y += w->y;
  }
}

void CompositorScreenToClient(PlatformWindow window, int32_t* x, int32_t* y) {
  std::lock_guard<std::mutex> lock(gMutex);
  if (const VirtualWindow* w = Find(window)) {
    *x -= w->x;
    *y -= w->y;
  }
}

void CompositorMoveWindow(PlatformWindow window, int32_t x, int32_t y, int32_t width,
                          int32_t height) {
  std::lock_guard<std::mutex> lock(gMutex);
  VirtualWindow* w = Find(window);
  if (!w) return;
  // Damaged before and after the change: the old place must show what lay beneath, the new one the
  // window itself.
  if (w->visible) DamageWindow(*w);
  w->x = ClampPosition(x);
  w->y = ClampPosition(y);
  Resize(w, width, height);
  if (w->visible) DamageWindow(*w);
}

void CompositorShowWindow(PlatformWindow window, bool visible) {
  std::lock_guard<std::mutex> lock(gMutex);
  VirtualWindow* w = Find(window);
  if (!w || w->visible == visible) return;
  w->visible = visible;
  // Hiding and showing touch the same rectangle, so one call serves both.
  DamageWindow(*w);
}

void CompositorPlaceWindowBelow(PlatformWindow window, PlatformWindow above) {
  std::lock_guard<std::mutex> lock(gMutex);
  auto it = std::find_if(gWindows.begin(), gWindows.end(),
                         [window](const VirtualWindow& w) { return w.handle == window; });
  if (it == gWindows.end() || window == above) return;
  // Taken out before the search for the other window, because the erase would void an iterator
  // found earlier.
  VirtualWindow moved = std::move(*it);
  gWindows.erase(it);
  auto at = gWindows.begin();
  // Without a window above it goes to the front; if the one named is not found, the search ends at
  // the list's end and it goes to the very back.
  if (above) {
    at = std::find_if(gWindows.begin(), gWindows.end(),
                      [above](const VirtualWindow& w) { return w.handle == above; });
    if (at != gWindows.end()) ++at;
  }
  at = gWindows.insert(at, std::move(moved));
  if (at->visible) DamageWindow(*at);
}

void CompositorSetWindowShape(PlatformWindow window, const uint8_t* mask, int32_t width,
                              int32_t height) {
  std::lock_guard<std::mutex> lock(gMutex);
  VirtualWindow* w = Find(window);
  if (!w) return;
  if (w->visible) DamageWindow(*w);
  w->shape.clear();
  w->shapeWidth = w->shapeHeight = 0;
  // A null, empty or oversized mask leaves the shape empty, which makes the window a plain
  // rectangle again. A valid one is copied, one byte to a pixel, its rows without padding.
  if (mask && width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
      int64_t(width) * height <= kMaxArea) {
    w->shape.assign(mask, mask + size_t(width) * size_t(height));
    w->shapeWidth = width;
    w->shapeHeight = height;
  }
  if (w->visible) DamageWindow(*w);
}

void CompositorSetWindowTitle(PlatformWindow window, const char* utf8) {
  std::lock_guard<std::mutex> lock(gMutex);
  if (VirtualWindow* w = Find(window)) w->title = utf8 ? utf8 : "";
}

bool CompositorGetWindowRect(PlatformWindow window, int32_t* x, int32_t* y, int32_t* width,
                             int32_t* height) {
  std::lock_guard<std::mutex> lock(gMutex);
  const VirtualWindow* w = Find(window);
  if (!w) return false;
  *x = w->x;
  *y = w->y;
  *width = w->width;
  *height = w->height;
  return true;
}

bool CompositorInvalidateRect(PlatformWindow window, const int32_t* r) {
  std::lock_guard<std::mutex> lock(gMutex);
  VirtualWindow* w = Find(window);
  if (!w) return false;
  int32_t left = 0, top = 0, right = w->width, bottom = w->height;
  // Null means the whole window; a given rectangle is clipped to it.
  if (r) {
    left = std::max(r[0], 0);
    top = std::max(r[1], 0);
    right = std::min(r[2], w->width);
    bottom = std::min(r[3], w->height);
  }
  if (right <= left || bottom <= top) return false;
  int32_t* invalid = w->invalid;
  // Only the first invalidation since the area was last taken returns true, so the caller posts
  // one paint message for many calls. Later ones grow the bounding box: {0,0,10,10} and
  // {20,20,30,30} give {0,0,30,30}.
  const bool wasEmpty = invalid[2] <= invalid[0] || invalid[3] <= invalid[1];
  if (wasEmpty) {
    invalid[0] = left, invalid[1] = top, invalid[2] = right, invalid[3] = bottom;
  } else {
    invalid[0] = std::min(invalid[0], left);
    invalid[1] = std::min(invalid[1], top);
    invalid[2] = std::max(invalid[2], right);
    invalid[3] = std::max(invalid[3], bottom);
  }
  return wasEmpty;
}

bool CompositorTakeInvalidRect(PlatformWindow window, int32_t* r) {
  std::lock_guard<std::mutex> lock(gMutex);
  VirtualWindow* w = Find(window);
  if (!w || w->invalid[2] <= w->invalid[0] || w->invalid[3] <= w->invalid[1]) return false;
  std::memcpy(r, w->invalid, sizeof w->invalid);
  // Emptied so that the next invalidation reports true again and a new paint message follows.
  std::memset(w->invalid, 0, sizeof w->invalid);
  return true;
}

void CompositorDrawWindowPixels(PlatformWindow window, int32_t x, int32_t y, int32_t width,
                                int32_t height, const uint8_t* bits, int32_t rowBytes,
                                int16_t depth) {
  if (!bits || width <= 0 || height <= 0 || (depth != 24 && depth != 32)) return;
  const int32_t bytes = depth / 8;
  // Rows may be padded but not shorter than their pixels; a negative rowBytes is refused here too.
  if (rowBytes < int64_t(width) * bytes) return;
  std::lock_guard<std::mutex> lock(gMutex);
  VirtualWindow* w = Find(window);
  if (!w) return;
  const int32_t left = std::max(x, 0), top = std::max(y, 0);
  // Summed in 64 bits because x comes from the caller unclamped. A 20 wide image at x = -5 in a 10
  // wide window fills columns 0 to 9.
  const int32_t right = std::min<int64_t>(int64_t(x) + width, w->width);
  const int32_t bottom = std::min<int64_t>(int64_t(y) + height, w->height);
  if (right <= left || bottom <= top) return;
  for (int32_t v = top; v < bottom; ++v) {
    // Skips the rows and pixels clipped off at the top and left: with x = -5 each row starts 5
    // pixels in.
    const uint8_t* source = bits + size_t(v - y) * size_t(rowBytes) + size_t(left - x) * size_t(bytes);
    uint32_t* target = &w->surface[size_t(v) * size_t(w->width) + size_t(left)];
    // The source holds blue, green, red in that order; at depth 32 the fourth byte is stepped
    // over.
    for (int32_t h = left; h < right; ++h, source += bytes)
      *target++ = uint32_t(source[2]) << 16 | uint32_t(source[1]) << 8 | source[0];
  }
  // A hidden window keeps what was drawn; CompositorShowWindow damages its whole area once it
  // appears.
  if (!w->visible) return;
  // The frame's surface starts at the image's origin, while a child's pixels are shifted by its
  // position.
  if (IsFrame(*w))
    Damage(left, top, right, bottom);
  else
    Damage(w->x + left, w->y + top, w->x + right, w->y + bottom);
}

PlatformWindow CompositorFrame() {
  std::lock_guard<std::mutex> lock(gMutex);
  const VirtualWindow* frame = FindFrame();
  return frame ? frame->handle : 0;
}

const char* CompositorFrameTitle() {
  std::lock_guard<std::mutex> lock(gMutex);
  const VirtualWindow* frame = FindFrame();
  return frame ? frame->title.c_str() : "";
}

PlatformWindow CompositorWindowAt(int32_t x, int32_t y) {
  std::lock_guard<std::mutex> lock(gMutex);
  const VirtualWindow* frame = FindFrame();
  if (!frame) return 0;
  // Front to back, so the first hit is the topmost. The frame is passed over wherever it stands in
  // the list and answers only when no child does.
  for (const VirtualWindow& w : gWindows)
    if (&w != frame && w.visible && Inside(w, x - w.x, y - w.y)) return w.handle;
  return frame->handle;
}

bool CompositorCompose(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height) {
  std::lock_guard<std::mutex> lock(gMutex);
  const VirtualWindow* frame = FindFrame();
  if (!frame) return false;
  *width = frame->width;
  *height = frame->height;
  *pixels = frame->surface;
  // Walked from the rear so that windows further forward overwrite those behind them. The frame's
  // surface is already the base and is skipped.
  for (auto it = gWindows.rbegin(); it != gWindows.rend(); ++it) {
    const VirtualWindow& w = *it;
    if (&w == frame || !w.visible) continue;
    // Clipped to the frame, which keeps the index into the image in range for children partly or
    // wholly outside it.
    const int32_t left = std::max(w.x, 0), top = std::max(w.y, 0);
    const int32_t right = std::min(w.x + w.width, frame->width);
    const int32_t bottom = std::min(w.y + w.height, frame->height);
    for (int32_t v = top; v < bottom; ++v)
      for (int32_t h = left; h < right; ++h)
        if (Inside(w, h - w.x, v - w.y))
          (*pixels)[size_t(v) * size_t(frame->width) + size_t(h)] =
              w.surface[size_t(v - w.y) * size_t(w.width) + size_t(h - w.x)];
  }
  return true;
}

void CompositorTakeDamage(std::vector<int32_t>* rectangles) {
  std::lock_guard<std::mutex> lock(gMutex);
  // What the caller's vector held before comes back in the swap and is thrown away by the clear.
  rectangles->swap(gDamage);
  gDamage.clear();
}

void CompositorDamageAll() {
  std::lock_guard<std::mutex> lock(gMutex);
  if (const VirtualWindow* frame = FindFrame()) Damage(0, 0, frame->width, frame->height);
}

void ResetCompositor() {
  std::lock_guard<std::mutex> lock(gMutex);
  gWindows.clear();
  gDamage.clear();
}

bool CaptureDesktop(int32_t* width, int32_t* height, uint32_t** pixels) {
  std::vector<uint32_t> image;
  *pixels = nullptr;
  // Called without holding the mutex, which CompositorCompose takes itself. On failure *pixels
  // stays null.
  if (!CompositorCompose(&image, width, height)) return false;
  *pixels = new uint32_t[image.size() ? image.size() : 1];
  // The array is the caller's, to be given back through FreeCapturedDesktop. It has at least one
  // element, even for a frame of no area.
  std::copy(image.begin(), image.end(), *pixels);
  return true;
}

void FreeCapturedDesktop(uint32_t* pixels) { delete[] pixels; }

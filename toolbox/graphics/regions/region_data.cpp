// Region records: creation, copying, moving, point and rectangle tests,
// the clip region of the port, and the 16-bit form that pictures store.
#include <algorithm>
#include <cstring>
#include <vector>

#include "toolbox/graphics/quickdraw/quickdraw_internal.h"
#include "toolbox/graphics/regions/region_internal.h"

using namespace qd;

namespace {

// Scan data begins at this offset. rgnSize counts a 16-bit size field, as the picture form has, so
// copies and comparisons of the whole record add kRgnSizeFieldExtra.
constexpr size_t kHeaderBytes = sizeof(Region);  // 32-bit size + box

// The block may move, so pointers obtained from RgnPtr before this call must be fetched again.
bool ResizeRgn(RgnHandle rgn, size_t bytes) {
  EnterMemoryLock();
  SetHandleSize(rgn, Size(bytes));
  LeaveMemoryLock();
  return MemError() == noErr;
}

}  // namespace

Region* qd::RgnPtr(RgnHandle rgn) { return reinterpret_cast<Region*>(*rgn); }

RgnHandle qd::NewRgnQuiet() { return NewRgn(); }

// A new region is empty: a record without scan data and a zero box. Returns null when memory runs
// out.
RgnHandle NewRgn() {
  RgnHandle rgn = NewHandleGuarded(Size(kHeaderBytes));
  if (!rgn) return nullptr;
  Region* r = RgnPtr(rgn);
  r->rgnSize = kRectRgnSize;
  r->rgnBBox = Rect{0, 0, 0, 0};
  return rgn;
}

void DisposeRgn(RgnHandle rgn) {
  if (rgn) DisposeHandleGuarded(rgn);
}

int32_t GetRgnSize(RgnHandle rgn) { return (rgn && *rgn) ? RgnPtr(rgn)->rgnSize : 0; }

Rect GetRgnBBox(RgnHandle rgn) { return (rgn && *rgn) ? RgnPtr(rgn)->rgnBBox : Rect{0, 0, 0, 0}; }

// True for an empty region as well, so callers that care must also test the box. False for null.
bool IsRectRgn(RgnHandle rgn) { return rgn && *rgn && RgnPtr(rgn)->rgnSize <= kRectRgnSize; }

// Null for rectangles, which have no scan data.
const int16_t* GetRgnScanData(RgnHandle rgn) {
  if (!rgn || !*rgn || RgnPtr(rgn)->rgnSize <= kRectRgnSize) return nullptr;
  return reinterpret_cast<const int16_t*>(*rgn + kHeaderBytes);
}

// The block is resized only when the region had scan data, so changing one rectangle to another
// needs no memory. If the resize fails the region stays as it was.
void qd::RectRgnRaw(RgnHandle rgn, int16_t top, int16_t left, int16_t bottom, int16_t right) {
  if (!rgn || !*rgn) return;
  if (RgnPtr(rgn)->rgnSize != kRectRgnSize && !ResizeRgn(rgn, kHeaderBytes)) return;
  RgnPtr(rgn)->rgnSize = kRectRgnSize;
  RgnPtr(rgn)->rgnBBox = Rect{top, left, bottom, right};
}

void SetEmptyRgn(RgnHandle rgn) { RectRgnRaw(rgn, 0, 0, 0, 0); }

void RectRgn(RgnHandle rgn, const Rect* r) {
  if (r) RectRgnRaw(rgn, r->top, r->left, r->bottom, r->right);
}

void SetRectRgn(RgnHandle rgn, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  RectRgnRaw(rgn, top, left, bottom, right);
}

// dst stays unchanged when the resize fails. Both handles are dereferenced only after it, since
// blocks may have moved.
void CopyRgn(RgnHandle src, RgnHandle dst) {
  if (!src || !dst || !*src || !*dst || src == dst) return;
  size_t bytes = size_t(RgnPtr(src)->rgnSize) + kRgnSizeFieldExtra;
  if (!ResizeRgn(dst, bytes)) return;
  std::memcpy(*dst, *src, bytes);
}

// Moves the box, then the scan data if there is any. The first word of each line is a row and
// moves by dv; the points up to the terminator are columns and move by dh. Terminators are stepped
// over unchanged.
void OffsetRgn(RgnHandle rgn, int16_t dh, int16_t dv) {
  if (!rgn || !*rgn || (dh == 0 && dv == 0)) return;
  Region* r = RgnPtr(rgn);
  OffsetRect(&r->rgnBBox, dh, dv);
  if (r->rgnSize <= kRectRgnSize) return;
  int16_t* p = reinterpret_cast<int16_t*>(*rgn + kHeaderBytes);
  int16_t* end = p + (r->rgnSize - kRectRgnSize) / 2;
  while (p < end && *p != kRgnEnd) {
    *p = Clamp16(int32_t(*p) + dv);
    ++p;
    while (p < end && *p != kRgnEnd) {
      *p = Clamp16(int32_t(*p) + dh);
      ++p;
    }
    ++p;
  }
}

bool EmptyRgn(RgnHandle rgn) {
  Rect box = GetRgnBBox(rgn);
  return EmptyRect(&box);
}

// Compares the stored bytes after the sizes are found equal. A null region equals nothing, not
// even another null one.
bool EqualRgn(RgnHandle a, RgnHandle b) {
  if (!a || !b || !*a || !*b) return false;
  int32_t size = RgnPtr(a)->rgnSize;
  return size == RgnPtr(b)->rgnSize &&
         std::memcmp(*a, *b, size_t(size) + kRgnSizeFieldExtra) == 0;
}

void SetClip(RgnHandle rgn) {
  GrafPtr port = gCurrentPort;
  if (!port || !rgn || !*rgn) return;
  // Setting the rectangle that is already the clip skips the copy and keeps the combined clip
  // valid. The call is still recorded below.
  bool sameRect = false;
  if (port->clipRgn && IsRectRgn(rgn) && IsRectRgn(port->clipRgn)) {
    Rect a = GetRgnBBox(rgn), b = GetRgnBBox(port->clipRgn);
    sameRect = EqualRect(&a, &b);
  }
  if (!sameRect && port->clipRgn) {
    CopyRgn(rgn, port->clipRgn);
    MarkCombinedClipStale();
  }
  if (PortRecords(port) || OutlineRecording()) {
    // Starts with no bytes; RgnToPictureBytes gives the handle its final size.
    Handle bytes = NewHandleGuarded(0);
    if (bytes && RgnToPictureBytes(port->clipRgn ? port->clipRgn : rgn, bytes))
      Record(0x01, *bytes, GetHandleSize(bytes));
    if (bytes) DisposeHandleGuarded(bytes);
  }
}

// ---- Tests ----

bool PtInRgn(Point pt, RgnHandle rgn) {
  if (!rgn || !*rgn) return false;
  Rect box = GetRgnBBox(rgn);
  // Left and top edges belong to the region, right and bottom edges do not. For a rectangle this
  // test is already the answer.
  if (pt.h < box.left || pt.h >= box.right || pt.v < box.top || pt.v >= box.bottom) return false;
  if (IsRectRgn(rgn)) return true;
  std::vector<int16_t> state = RgnStateAt(rgn, pt.v);
  for (size_t i = 0; i + 1 < state.size(); i += 2)
    if (pt.h >= state[i] && pt.h < state[i + 1]) return true;
  return false;
}

// True when at least one pixel of r lies in the region. The box test settles rectangles; otherwise
// the rows of the common box are searched band by band.
bool RectInRgn(const Rect* r, RgnHandle rgn) {
  if (!r || !rgn || !*rgn) return false;
  Rect box = GetRgnBBox(rgn), common;
  if (!SectRect(r, &box, &common)) return false;
  if (IsRectRgn(rgn)) return true;
  std::vector<ScanLine> lines = DecodeRgn(rgn);
  std::vector<int16_t> state;
  size_t i = 0;
  // Toggles everything down to the top row, so state holds the inside of that row when the search
  // begins.
  for (; i < lines.size() && lines[i].row <= common.top; ++i) state = XorPoints(state, lines[i].points);
  int32_t row = common.top;
  while (row < common.bottom) {
    for (size_t k = 0; k + 1 < state.size(); k += 2)
      if (state[k] < common.right && state[k + 1] > common.left) return true;
    if (i >= lines.size()) break;
    // The inside is constant between two lines, so the search jumps straight to the next one. The
    // loop condition ends it once that row lies below the common box.
    row = lines[i].row;
    state = XorPoints(state, lines[i].points);
    ++i;
  }
  return false;
}

// ---- The 16-bit form ----

bool RgnToPictureBytes(RgnHandle rgn, Handle out) {
  if (!rgn || !*rgn || !out) return false;
  int32_t size = RgnPtr(rgn)->rgnSize;
  // The size is stored in a signed 16-bit word, so larger regions have no picture form.
  if (size < kRectRgnSize || size > 32767) return false;
  EnterMemoryLock();
  SetHandleSize(out, Size(size));
  LeaveMemoryLock();
  if (MemError() != noErr) return false;
  int16_t word = int16_t(size);
  std::memcpy(*out, &word, 2);
  std::memcpy(*out + 2, &RgnPtr(rgn)->rgnBBox, 8);
  // The layout is the size in bytes 0 and 1, the box in bytes 2 to 9 and the scan data from byte
  // 10.
  if (size > kRectRgnSize) std::memcpy(*out + 10, *rgn + kHeaderBytes, size_t(size - kRectRgnSize));
  return true;
}

// Builds a region from bytes that may be malformed. The stored size must be even, cover at least
// the header and fit in what is available; extra bytes after it are ignored. Returns null on any
// failure, otherwise a region the caller disposes of.
RgnHandle RgnFromPictureBytes(const uint8_t* data, size_t available) {
  if (!data || available < size_t(kRectRgnSize)) return nullptr;
  int16_t word;
  std::memcpy(&word, data, 2);
  if (word < kRectRgnSize || size_t(word) > available || (word & 1)) return nullptr;
  Rect box;
  std::memcpy(&box, data + 2, 8);
  std::vector<ScanLine> lines;
  if (word > kRectRgnSize) {
    size_t words = size_t(word - kRectRgnSize) / 2;
    std::vector<int16_t> scan(words);
    std::memcpy(scan.data(), data + 10, words * 2);
    if (!ParseScanLines(scan.data(), words, &lines)) return nullptr;
  }
  RgnHandle rgn = NewRgn();
  if (!rgn) return nullptr;
  if (word == kRectRgnSize) {
    RectRgn(rgn, &box);
    return rgn;
  }
  // The lines are stored as read, without reduction to a rectangle, and the box comes from the
  // data instead of being computed.
  if (!WriteScanLines(rgn, lines, false)) {
    DisposeRgn(rgn);
    return nullptr;
  }
  RgnPtr(rgn)->rgnBBox = box;
  return rgn;
}

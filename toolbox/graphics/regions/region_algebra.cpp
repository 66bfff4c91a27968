// Intersection, union, difference and exclusive or of regions, computed
// band by band on their scan lines.
#include <algorithm>
#include <cstring>

#include "toolbox/graphics/quickdraw/quickdraw_internal.h"
#include "toolbox/graphics/regions/region_internal.h"

using namespace qd;

namespace {

// Larger results are refused (the destination is left unchanged).
constexpr size_t kMaxRegionBytes = size_t(64) << 20;

// Keeps rectangle edges off both ends of the 16-bit range when they become scan-line data: -32768
// turns into -32767 and 32767 into 32766.
int16_t Inner(int16_t v) { return v == -32768 ? -32767 : (v == 32767 ? 32766 : v); }

// Columns left up to but not including right. The 32-bit fields let std::min and std::max work
// without mixed types; ToPoints narrows them again.
struct Interval {
  int32_t left, right;
};

// Reads the points two by two as left and right edges. Pairs of zero width are dropped, and so is
// an odd point at the end.
std::vector<Interval> ToIntervals(const std::vector<int16_t>& points) {
  std::vector<Interval> out;
  for (size_t i = 0; i + 1 < points.size(); i += 2)
    if (points[i] < points[i + 1]) out.push_back({points[i], points[i + 1]});
  return out;
}

std::vector<int16_t> ToPoints(const std::vector<Interval>& intervals) {
  std::vector<int16_t> out;
  for (const Interval& i : intervals) {
    if (i.left >= i.right) continue;
    if (!out.empty() && out.back() >= i.left) {
      // The larger right edge wins, so an interval that lies inside the previous one (2..4 after
      // 0..10) does not shorten it.
      out.back() = int16_t(std::max<int32_t>(out.back(), i.right));
      continue;
    }
    out.push_back(int16_t(i.left));
    out.push_back(int16_t(i.right));
  }
  return out;
}

// Applies op to the insides of one row. Both inputs are edge lists in ascending order. They are
// normalised first, so the cases below can rely on sorted intervals that are not empty and do not
// touch.
std::vector<int16_t> Combine(const std::vector<int16_t>& a, const std::vector<int16_t>& b, RgnOp op) {
  std::vector<Interval> ia = ToIntervals(NormalizePoints(a)), ib = ToIntervals(NormalizePoints(b));
  std::vector<Interval> out;
  switch (op) {
    case RgnOp::kUnion: {
      std::vector<Interval> all = ia;
      all.insert(all.end(), ib.begin(), ib.end());
      // Sorting by left edge is enough here, since ToPoints does the merging.
      std::sort(all.begin(), all.end(), [](const Interval& x, const Interval& y) { return x.left < y.left; });
      return ToPoints(all);
    }
    case RgnOp::kSect: {
      size_t i = 0, j = 0;
      while (i < ia.size() && j < ib.size()) {
        int32_t left = std::max(ia[i].left, ib[j].left), right = std::min(ia[i].right, ib[j].right);
        if (left < right) out.push_back({left, right});
        // The interval that ends first cannot meet anything further on, so that side advances.
        // With equal ends b advances, and a follows in the next round without producing an
        // interval.
        if (ia[i].right < ib[j].right) ++i; else ++j;
      }
      return ToPoints(out);
    }
    case RgnOp::kDiff: {
      size_t j = 0;
      // cur is a copy whose left edge moves right as pieces are cut off. With a = 0..10 and b =
      // 3..5 the first piece is 0..3, cur becomes 5..10, and that rest is written after the inner
      // loop.
      for (Interval cur : ia) {
        while (j < ib.size() && ib[j].right <= cur.left) ++j;
        // A separate index is used from here because one interval of b can reach over several of
        // a. j may only pass those that end before cur starts, and these cannot matter to later
        // intervals either.
        size_t k = j;
        while (k < ib.size() && ib[k].left < cur.right) {
          if (ib[k].left > cur.left) out.push_back({cur.left, ib[k].left});
          cur.left = std::max(cur.left, ib[k].right);
          if (cur.left >= cur.right) break;
          ++k;
        }
        if (cur.left < cur.right) out.push_back(cur);
      }
      return ToPoints(out);
    }
    case RgnOp::kXor:
      // Points found in both lists cancel, which is the exclusive or of the insides: {0, 5} and
      // {5, 9} give {0, 9}.
      return NormalizePoints(XorPoints(ToPoints(ia), ToPoints(ib)));
  }
  return {};
}

}  // namespace

// Merges two strictly ascending point lists and leaves out points that occur in both. Applying a
// scan line to the state above it gives the state of its own row, and applying it to two
// successive states gives the line that leads from one to the other. So this one function serves
// both for reading regions and for writing them.
std::vector<int16_t> qd::XorPoints(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  std::vector<int16_t> out;
  out.reserve(a.size() + b.size());
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (j >= b.size() || (i < a.size() && a[i] < b[j])) {
      out.push_back(a[i++]);
    } else if (i >= a.size() || b[j] < a[i]) {
      out.push_back(b[j++]);
    } else {
      ++i;
      ++j;
    }
  }
  return out;
}

// Drops empty pairs and joins a pair that begins exactly where the previous one ended, as {2, 5,
// 5, 8} becomes {2, 8}. Unlike ToPoints it does not merge overlapping pairs, so the input must
// already be in order.
std::vector<int16_t> qd::NormalizePoints(const std::vector<int16_t>& points) {
  std::vector<int16_t> out;
  for (size_t i = 0; i + 1 < points.size(); i += 2) {
    if (points[i] >= points[i + 1]) continue;
    if (!out.empty() && out.back() == points[i]) {
      out.back() = points[i + 1];
      continue;
    }
    out.push_back(points[i]);
    out.push_back(points[i + 1]);
  }
  return out;
}

// Checks scan data strictly while splitting it: rows must increase, points within a row must
// increase, and each line needs its terminator. After a false return lines may hold the part read
// so far, so callers must not use it.
bool qd::ParseScanLines(const int16_t* words, size_t count, std::vector<ScanLine>* lines) {
  lines->clear();
  size_t i = 0;
  // One below the smallest 16-bit value, so that a first row of -32768 is accepted. lastPoint
  // starts the same way.
  int32_t lastRow = -32769;
  while (i < count && words[i] != kRgnEnd) {
    ScanLine line;
    line.row = words[i++];
    if (line.row <= lastRow) return false;
    lastRow = line.row;
    int32_t lastPoint = -32769;
    while (i < count && words[i] != kRgnEnd) {
      if (words[i] <= lastPoint) return false;
      lastPoint = words[i];
      line.points.push_back(words[i++]);
    }
    if (i >= count) return false;  // scan line without its terminator
    ++i;
    lines->push_back(std::move(line));
  }
  return i + 1 == count;  // the final terminator and nothing after it
}

std::vector<ScanLine> qd::DecodeRgn(RgnHandle rgn) {
  std::vector<ScanLine> lines;
  if (!rgn || !*rgn) return lines;
  if (IsRectRgn(rgn)) {
    Rect box = GetRgnBBox(rgn);
    if (EmptyRect(&box)) {
      // An empty region still yields two lines, but their points enclose nothing and vanish when
      // normalised. Callers that need to know about emptiness must test for it separately.
      lines.push_back({0, {0, 0}});
      lines.push_back({0, {0, 0}});
      return lines;
    }
    std::vector<int16_t> edge = {Inner(box.left), Inner(box.right)};
    lines.push_back({Inner(box.top), edge});
    lines.push_back({Inner(box.bottom), edge});
    return lines;
  }
  const int16_t* data = GetRgnScanData(rgn);
  size_t words = size_t(GetRgnSize(rgn) - kRectRgnSize) / 2;
  size_t i = 0;
  // A terminator in the place of a row number ends the data; the one skipped below ends a single
  // line.
  while (i < words && data[i] != kRgnEnd) {
    ScanLine line;
    line.row = data[i++];
    while (i < words && data[i] != kRgnEnd) line.points.push_back(data[i++]);
    ++i;
    lines.push_back(std::move(line));
  }
  return lines;
}

// The inside of row v is the sum of all toggles at or above it. Rows ascend, so the loop can stop
// at the first line below v.
std::vector<int16_t> qd::RgnStateAt(RgnHandle rgn, int32_t v) {
  std::vector<int16_t> state;
  for (const ScanLine& line : DecodeRgn(rgn)) {
    if (line.row > v) break;
    state = XorPoints(state, line.points);
  }
  return state;
}

// With finish set, the lines are reduced to the empty or rectangular form where possible and the
// box is computed from them. Without it they are stored as given and the caller must set the box.
// On false the region keeps its old contents.
bool qd::WriteScanLines(RgnHandle rgn, const std::vector<ScanLine>& lines, bool finish) {
  if (!rgn || !*rgn) return false;
  if (finish && lines.empty()) {
    SetEmptyRgn(rgn);
    return true;
  }
  // Two lines of two points are taken as a plain rectangle, the second line repeating the points
  // of the first. Storing it without scan data lets IsRectRgn choose the short paths elsewhere.
  if (finish && lines.size() == 2 && lines[0].points.size() == 2 && lines[1].points.size() == 2) {
    RectRgnRaw(rgn, lines[0].row, lines[0].points[0], lines[1].row, lines[0].points[1]);
    return true;
  }
  // One word for the final terminator, then for each line its points plus a row and a terminator.
  // Lines of 2, 4 and 2 points take 1 + 4 + 6 + 4 = 15 words.
  size_t words = 1;
  for (const ScanLine& line : lines) words += line.points.size() + 2;
  size_t bytes = sizeof(Region) + words * 2;
  if (bytes > kMaxRegionBytes) return false;
  EnterMemoryLock();
  SetHandleSize(rgn, Size(bytes));
  LeaveMemoryLock();
  if (MemError() != noErr) return false;
  // Taken only after the resize, which may have moved the block.
  int16_t* out = reinterpret_cast<int16_t*>(*rgn + sizeof(Region));
  // Starts inside out, so the first line with points sets both limits. If no line has any, left
  // stays greater than right and the box gets zero width.
  int32_t left = 32767, right = -32768;
  for (const ScanLine& line : lines) {
    *out++ = line.row;
    for (int16_t p : line.points) *out++ = p;
    *out++ = kRgnEnd;
    if (!line.points.empty()) {
      left = std::min<int32_t>(left, line.points.front());
      right = std::max<int32_t>(right, line.points.back());
    }
  }
  *out = kRgnEnd;
  Region* r = RgnPtr(rgn);
  r->rgnSize = int32_t(kRectRgnSize + words * 2);
  if (finish) {
    if (left > right) left = right = 0;
    r->rgnBBox = Rect{lines.front().row, int16_t(left), Clamp16(int32_t(lines.back().row) + 1),
                      int16_t(right)};
  }
  return true;
}

// Walks both regions downwards at once, stopping only at rows where one of them changes. At each
// stop the insides sa and sb are combined and the difference from the previous result becomes a
// line of the output. lastRow is included because the line that closes a rectangle lies on its
// bottom row.
void qd::CombineRgns(RgnHandle a, RgnHandle b, RgnHandle dst, int32_t firstRow, int32_t lastRow,
                     RgnOp op) {
  std::vector<ScanLine> la = DecodeRgn(a), lb = DecodeRgn(b);
  // Keeps row 0x7FFF out of the walk, as that value stands for a region without further lines when
  // the next row is chosen.
  if (lastRow >= 0x7FFF) lastRow = 32766;
  std::vector<int16_t> sa, sb, previous;
  size_t ia = 0, ib = 0;
  // Brings both states up to firstRow, so the first combination already sees everything that
  // started higher up.
  for (; ia < la.size() && la[ia].row <= firstRow; ++ia) sa = XorPoints(sa, la[ia].points);
  for (; ib < lb.size() && lb[ib].row <= firstRow; ++ib) sb = XorPoints(sb, lb[ib].points);
  std::vector<ScanLine> out;
  int32_t row = firstRow;
  while (row <= lastRow) {
    std::vector<int16_t> result = Combine(sa, sb, op);
    std::vector<int16_t> changes = XorPoints(previous, result);
    // No line is written where the result stays the same, even though one of the inputs changed
    // there.
    if (!changes.empty()) {
      out.push_back({int16_t(row), changes});
      previous = result;
    }
    bool moreA = ia < la.size(), moreB = ib < lb.size();
    if (!moreA && !moreB) break;
    int32_t next = std::min(moreA ? la[ia].row : 0x7FFF, moreB ? lb[ib].row : 0x7FFF);
    if (moreA && la[ia].row == next) sa = XorPoints(sa, la[ia++].points);
    if (moreB && lb[ib].row == next) sb = XorPoints(sb, lb[ib++].points);
    row = next;
  }
  if (!dst) return;
  // The result is built in a work region, so dst keeps its old contents when memory runs out or
  // the result is too large. dst may also be a or b, since both were decoded beforehand.
  RgnHandle work = NewRgn();
  if (!work) return;
  if (WriteScanLines(work, out, true)) CopyRgn(work, dst);
  DisposeRgn(work);
}

// A null operand counts as empty and clears dst, whereas DiffRgn and XorRgn leave dst alone in
// that case.
void SectRgn(RgnHandle a, RgnHandle b, RgnHandle dst) {
  if (!dst) return;
  if (!a || !b || !*a || !*b) {
    SetEmptyRgn(dst);
    return;
  }
  Rect boxA = GetRgnBBox(a), boxB = GetRgnBBox(b), common;
  bool overlap = SectRect(&boxA, &boxB, &common);
  // For two rectangles the common box is the whole answer and no scan lines are needed.
  if (IsRectRgn(a) && IsRectRgn(b)) {
    RectRgn(dst, &common);
    return;
  }
  if (!overlap) {
    SetEmptyRgn(dst);
    return;
  }
  // Nothing outside the common box can belong to both regions, so only its rows are walked.
  CombineRgns(a, b, dst, common.top, common.bottom, RgnOp::kSect);
}

// A null or empty operand is ignored and the other one copied. This also keeps the zero box of an
// empty region from stretching the range of rows. With nothing usable on either side dst becomes
// empty.
void UnionRgn(RgnHandle a, RgnHandle b, RgnHandle dst) {
  if (!dst) return;
  Rect boxA = GetRgnBBox(a), boxB = GetRgnBBox(b);
  if (a && *a && !EmptyRect(&boxA)) {
    if (b && *b && !EmptyRect(&boxB))
      CombineRgns(a, b, dst, std::min(boxA.top, boxB.top), std::max(boxA.bottom, boxB.bottom),
                  RgnOp::kUnion);
    else
      CopyRgn(a, dst);
    return;
  }
  if (b && *b) CopyRgn(b, dst);
  else SetEmptyRgn(dst);
}

namespace {
// Difference and exclusive or can change on any row of either region, so the walk covers both
// boxes.
void CombineOverBoth(RgnHandle a, RgnHandle b, RgnHandle dst, RgnOp op) {
  if (!dst || !a || !b || !*a || !*b) return;
  Rect boxA = GetRgnBBox(a), boxB = GetRgnBBox(b);
  CombineRgns(a, b, dst, std::min(boxA.top, boxB.top), std::max(boxA.bottom, boxB.bottom), op);
}
}  // namespace

void DiffRgn(RgnHandle a, RgnHandle b, RgnHandle dst) { CombineOverBoth(a, b, dst, RgnOp::kDiff); }

void XorRgn(RgnHandle a, RgnHandle b, RgnHandle dst) { CombineOverBoth(a, b, dst, RgnOp::kXor); }

// Regions built from drawing: the outlines drawn between OpenRgnPicture and
// PictureToRgn are kept as opcodes, played once more into a temporary port
// whose span procedure toggles spans into scan lines, and the line segments
// are scan-converted at the end.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "toolbox/graphics/quickdraw/quickdraw_internal.h"
#include "toolbox/graphics/regions/region_internal.h"

using namespace qd;

namespace qd {
// True while PictureToRgn plays an outline. OpenRgnPicture refuses to start another one during
// that time.
bool gBuildingRegion = false;
// True only while the opcodes play, and off again before the collected edges are converted.
bool gCollectEdges = false;
}  // namespace qd

namespace {

// A line segment from (ha, va) to (hb, vb) in the direction it was drawn. AddRgnEdge relies on
// that direction to join segments.
struct Edge {
  int16_t ha, va, hb, vb;
};

bool gOutlineOpen = false;
// The port in which the outline was opened. Drawing in other ports is not taken into the outline.
GrafPtr gOutlinePort = nullptr;
// The open picture of that port, taken away while the outline is recorded and given back by
// PictureToRgn.
PicHandle gSavedPicture = nullptr;
// Records placed end to end: a 2-byte opcode, a 4-byte length, then that many operand bytes. A
// rectangle opcode with 8 bytes of data takes 14.
std::vector<uint8_t> gOutline;
// Filled by AddRgnEdge and emptied by ScanConvertEdges.
std::vector<Edge> gEdges;

// Rows toggled so far and the last span toggled (row, left, right).
std::map<int16_t, std::vector<int16_t>> gCollected;
// The starting row 0x7FFF can never match, because the row after it lies beyond the 16-bit range.
struct {
  int32_t row, left, right;
} gLastSpan = {0x7FFF, 0x7FFF, 0x7FFF};

// The outline must not outgrow what a picture could hold.
constexpr size_t kMaxOutlineBytes = size_t(16) << 20;

// Stands in for the pixel filler while an outline plays. x2 is the last column covered, so columns
// 3..7 toggle the points 3 and 8. Drawing the same span twice on a row cancels it, which makes
// overlapping shapes combine by exclusive or.
void SpanCollector(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t, int16_t) {
  if (int32_t(x2) + 1 < x1 || y2 < y1) return;
  int32_t left = x1, right = int32_t(x2) + 1;
  if (left == right) return;
  for (int32_t y = y1; y <= y2; ++y) {
    // Scan lines hold changes from the row above, so the same span repeated one row lower adds no
    // toggle and only moves the remembered row on. A span over rows 5..7 thus toggles row 5 alone.
    if (gLastSpan.row + 1 == y && gLastSpan.left == left && gLastSpan.right == right) {
      gLastSpan.row = y;
      continue;
    }
    std::vector<int16_t>& points = gCollected[int16_t(y)];
    points = XorPoints(points, {int16_t(left), Clamp16(right)});
    gLastSpan = {y, left, right};
  }
}

// Copies the bytes because operands in gOutline follow each other without regard to alignment.
template <typename T>
T Read(const uint8_t* data) {
  T value;
  std::memcpy(&value, data, sizeof value);
  return value;
}

// Plays one recorded opcode into the temporary port.
void PlayOutlineOpcode(uint16_t opcode, const uint8_t* data, int32_t length, Point* ovalSize) {
  GrafPtr port = gCurrentPort;
  auto rect = [&](int32_t at) { return Read<Rect>(data + at); };
  switch (opcode) {
    case 0x07:
      if (length >= 4) port->pnSize = Read<Point>(data);
      return;
    case 0x0A:
      if (length >= 8) std::memcpy(&port->fillPat, data, 8);
      return;
    // The size is kept by PlayOutline between opcodes, as the round rectangles that follow carry
    // only their box.
    case 0x0B:
      if (length >= 4) *ovalSize = Read<Point>(data);
      return;
    case 0x20:
      if (length >= 8) {
        Point a = Read<Point>(data), b = Read<Point>(data + 4);
        DrawPenLine(a.h, a.v, b.h, b.v);
      }
      return;
    default:
      break;
  }
  // These shapes all begin with an 8-byte box. Records too short for their operands are passed
  // over without drawing.
  if (opcode >= 0x30 && opcode <= 0x64 && length >= 8) {
    Rect r = rect(0);
    switch (opcode) {
      case 0x30: FrameRect(&r); return;
      case 0x31: PaintRect(&r); return;
      case 0x32: EraseRect(&r); return;
      case 0x33: InvertRect(&r); return;
      case 0x34: FillRect(&r, &port->fillPat); return;
      case 0x40: FrameRoundRect(&r, ovalSize->h, ovalSize->v); return;
      case 0x41: PaintRoundRect(&r, ovalSize->h, ovalSize->v); return;
      case 0x42: EraseRoundRect(&r, ovalSize->h, ovalSize->v); return;
      case 0x43: InvertRoundRect(&r, ovalSize->h, ovalSize->v); return;
      case 0x44: FillRoundRect(&r, ovalSize->h, ovalSize->v, &port->fillPat); return;
      case 0x50: FrameOval(&r); return;
      case 0x51: PaintOval(&r); return;
      case 0x52: EraseOval(&r); return;
      case 0x53: InvertOval(&r); return;
      case 0x54: FillOval(&r, &port->fillPat); return;
      default: break;
    }
    // Arcs carry two 16-bit angles after the box, hence 12 bytes.
    if (opcode >= 0x60 && length >= 12) {
      int16_t start = Read<int16_t>(data + 8), arc = Read<int16_t>(data + 10);
      switch (opcode) {
        case 0x60: FrameArc(&r, start, arc); return;
        case 0x61: PaintArc(&r, start, arc); return;
        case 0x62: EraseArc(&r, start, arc); return;
        case 0x63: InvertArc(&r, start, arc); return;
        case 0x64: FillArc(&r, start, arc); return;
        default: return;
      }
    }
    return;
  }
  if (opcode >= 0x70 && opcode <= 0x74 && length >= 10) {
    // The polygon calls take a handle, so the operand bytes are copied into a temporary one that
    // is released after the call.
    Handle poly = NewHandleGuarded(length);
    if (!poly) return;
    std::memcpy(*poly, data, size_t(length));
    switch (opcode) {
      case 0x70: FramePoly(poly); break;
      case 0x71: PaintPoly(poly); break;
      case 0x72: ErasePoly(poly); break;
      case 0x73: InvertPoly(poly); break;
      case 0x74: FillPoly(poly, &port->fillPat); break;
    }
    DisposeHandleGuarded(poly);
    return;
  }
  if (opcode >= 0x80 && opcode <= 0x84) {
    // Malformed region bytes come back as null and draw nothing.
    RgnHandle rgn = RgnFromPictureBytes(data, size_t(length));
    if (!rgn) return;
    switch (opcode) {
      case 0x80: FrameRgn(rgn); break;
      case 0x81: PaintRgn(rgn); break;
      case 0x82: EraseRgn(rgn); break;
      case 0x83: InvertRgn(rgn); break;
      case 0x84: FillRgn(rgn, &port->fillPat); break;
    }
    DisposeRgn(rgn);
  }
}

// Steps through gOutline in the order of recording, so that pen size, pattern and oval size are
// set before the shapes that use them.
void PlayOutline() {
  Point ovalSize = {0, 0};
  size_t at = 0;
  while (at + 6 <= gOutline.size()) {
    uint16_t opcode = Read<uint16_t>(gOutline.data() + at);
    int32_t length = Read<int32_t>(gOutline.data() + at + 2);
    at += 6;
    // A length that runs past the end stops the playback before any of its operands are read.
    if (length < 0 || size_t(length) > gOutline.size() - at) break;
    PlayOutlineOpcode(opcode, gOutline.data() + at, length, &ovalSize);
    at += size_t(length);
  }
}

// The line segments of the outline enclose what a polygon of the same
// edges paints: per row, the crossings of the edges (rounded as the polygon
// fill rounds them) taken in pairs. The rows' intervals become scan-line
// toggles and join whatever the spans of the outline toggled.
void ScanConvertEdges() {
  struct Crossing {
    int32_t top, bottom;  // rows top .. bottom - 1
    int32_t hTop, hBottom;
  };
  std::vector<Crossing> edges;
  int32_t first = INT32_MAX, last = INT32_MIN;
  for (const Edge& e : gEdges) {
    // Horizontal edges cross no row. The edges joined to them already bound the area.
    if (e.va == e.vb) continue;
    // Each edge is turned to run downwards, so the interpolation below always divides by a
    // positive height.
    Crossing c = e.va < e.vb ? Crossing{e.va, e.vb, e.ha, e.hb} : Crossing{e.vb, e.va, e.hb, e.ha};
    edges.push_back(c);
    first = std::min(first, c.top);
    last = std::max(last, c.bottom);
  }
  gEdges.clear();
  std::vector<int16_t> previous;
  std::vector<int32_t> xs;
  // The last row is included although no edge is active on it: the state becomes empty there and
  // the closing toggles are written.
  for (int32_t v = first; v <= last && !edges.empty(); ++v) {
    xs.clear();
    for (const Crossing& c : edges) {
      // The bottom row is excluded, so a corner where one edge ends and the next continues
      // downwards counts as one crossing. Counting it twice would upset the pairing.
      if (v < c.top || v >= c.bottom) continue;
      int64_t height = int64_t(c.bottom) - c.top;
      // Adding half the height rounds to the nearest column. An edge from column 0 on row 0 to
      // column 10 on row 4 crosses row 1 at (10 + 2) / 4 = 3 and row 2 at (20 + 2) / 4 = 5.
      xs.push_back(int32_t(c.hTop + ((int64_t(c.hBottom) - c.hTop) * (v - c.top) + height / 2) / height));
    }
    std::sort(xs.begin(), xs.end());
    std::vector<int16_t> points;
    for (size_t k = 0; k + 1 < xs.size(); k += 2) {
      // A pair that meets in one column still covers one pixel: 4 and 4 become 4 and 5.
      int32_t a = xs[k], b = std::max(xs[k + 1], xs[k] + 1);
      points.push_back(Clamp16(a));
      points.push_back(Clamp16(b));
    }
    std::vector<int16_t> state = NormalizePoints(points);
    std::vector<int16_t> changes = XorPoints(previous, state);
    if (!changes.empty()) {
      std::vector<int16_t>& row = gCollected[Clamp16(v)];
      row = XorPoints(row, changes);
    }
    previous.swap(state);
  }
}

}  // namespace

bool qd::OutlineRecording() { return gOutlineOpen && gCurrentPort == gOutlinePort; }

// Appends one record. One that would pass the limit is dropped whole, so the records before and
// after it stay readable.
void qd::RecordOutline(uint16_t opcode, const void* data, int32_t length) {
  if (opcode == 0x0AFE || length < 0) return;
  if (gOutline.size() + 6 + size_t(length) > kMaxOutlineBytes) return;
  uint8_t head[6];
  std::memcpy(head, &opcode, 2);
  std::memcpy(head + 2, &length, 4);
  gOutline.insert(gOutline.end(), head, head + 6);
  if (length > 0) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    gOutline.insert(gOutline.end(), bytes, bytes + length);
  }
}

// A vertical segment that continues the previous vertical one extends it instead of adding an
// edge: rows 0..5 then 5..9 become 0..9. Drawing back over the same column shortens it, since the
// retraced part would cancel anyway. Vertical segments of zero length are dropped.
void qd::AddRgnEdge(int16_t ha, int16_t va, int16_t hb, int16_t vb) {
  if (ha == hb) {
    if (va == vb) return;
    if (!gEdges.empty()) {
      Edge& last = gEdges.back();
      if (last.ha == last.hb && last.ha == ha) {
        if (last.vb == va) {
          last.vb = vb;
          return;
        }
        if (last.va == vb) {
          last.va = va;
          return;
        }
      }
    }
  }
  gEdges.push_back(Edge{ha, va, hb, vb});
}

// Starts an outline in the current port. A second call in the same port discards what was recorded
// but does not lower pnVis again, so one PictureToRgn restores the port.
void OpenRgnPicture() {
  GrafPtr port = gCurrentPort;
  if (!port || gBuildingRegion) return;
  if (!gOutlineOpen) {
    gSavedPicture = port->picSave;
    port->picSave = nullptr;
    --port->pnVis;  // nothing is drawn while the outline is recorded
  }
  gOutlineOpen = true;
  gOutlinePort = port;
  gOutline.clear();
  gLastSpan = {0x7FFF, 0x7FFF, 0x7FFF};
}

// Plays the outline into a temporary port, gathers toggles in gCollected and writes them to dst.
// Without an open outline dst is just emptied.
void PictureToRgn(RgnHandle dst) {
  if (!gOutlineOpen) {
    if (dst) SetEmptyRgn(dst);
    return;
  }
  GrafPtr owner = gOutlinePort;
  GrafPtr previous = gCurrentPort;
  // Closed before the playback, so drawing in the temporary port no longer counts as outline
  // recording while gOutline is being read.
  gOutlineOpen = false;
  gOutlinePort = nullptr;
  ++owner->pnVis;

  // With a null dst the outline is still played and the port restored; the substitute region is
  // disposed of at the end.
  RgnHandle target = dst ? dst : NewRgn();
  GrafPort temp;
  std::memset(&temp, 0, sizeof temp);
  OpenPort(&temp);
  // A very wide visible region keeps the temporary port from cutting off parts of the outline.
  RectRgnRaw(temp.visRgn, -32000, -32000, 32000, 32000);
  ResetCombinedClip();
  gMarkStaleEnabled = false;
  gCollected.clear();
  temp.rgnSave = target;
  PixelSpanProc savedProc = gFillPixelSpanProc;
  gFillPixelSpanProc = SpanCollector;
  temp.pnSize = Point{1, 1};
  gBuildingRegion = true;

  // The outline plays in a copy of the pen state, as a picture plays in a
  // copy of its port: the edges are then drawn with the 1 x 1 pen.
  DrawState penBefore;
  SaveDrawState(&penBefore);
  SuspendRecording();
  gCollectEdges = true;
  PlayOutline();
  gCollectEdges = false;
  RestoreDrawState(&penBefore);
  gOutline.clear();
  if (!gEdges.empty()) ScanConvertEdges();
  ResumeRecording();

  gFillPixelSpanProc = savedProc;
  temp.rgnSave = nullptr;
  gBuildingRegion = false;
  gMarkStaleEnabled = true;
  // The combined clip was last worked out for the temporary port and must be rebuilt for the next
  // one.
  gClipStale = true;

  std::vector<ScanLine> lines;
  // The map yields rows in ascending order, as scan lines require. Rows whose toggles all
  // cancelled are left out.
  for (auto& entry : gCollected)
    if (!entry.second.empty()) lines.push_back({entry.first, entry.second});
  gCollected.clear();
  // When the lines cannot be stored the target becomes empty rather than keeping its old shape.
  if (target && !WriteScanLines(target, lines, true)) SetEmptyRgn(target);

  // The current port is switched before the temporary one is closed, because temp lives on the
  // stack and ends with this function.
  SetPort(previous == &temp ? nullptr : previous);
  ClosePort(&temp);
  owner->picSave = gSavedPicture;
  gSavedPicture = nullptr;
  if (target != dst) DisposeRgn(target);
}

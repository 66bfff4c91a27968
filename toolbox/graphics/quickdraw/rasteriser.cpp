// The span rasteriser: pen-sized spans clipped band by band against the
// combined clip region, and the pixel writers with their transfer modes.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "toolbox/graphics/quickdraw/quickdraw_internal.h"

using namespace qd;

// Turns pen movements into pixels of the current port's bitmap. DrawPenLine splits a line into
// horizontal and vertical spans, which DrawHSpan moves into bitmap coordinates for FillPixelRect.
// That cuts them against the combined clip band by band and hands the pieces to the replaceable
// gFillPixelSpanProc, by default FillPixelSpan, which applies scale, pattern and mode. Pixel
// patterns take another way, as tiles copied by FillRectPixPat. The band cache is shared between
// calls and has to be reset whenever the clip region changes.
PixelSpanProc gFillPixelSpanProc = FillPixelSpan;
PixelReadProc gReadPixelColorProc = ReadPixelColor;
PixelRowMoveProc gMovePixelRowProc = MovePixelRow;

namespace {

// Marks an empty cache. It differs from 0x7FFF, which in nextTop means that no further scan line
// follows.
constexpr int32_t kNoBand = 32766;

// Band cache: the state (sorted inversion points) in effect from bandTop
// up to nextTop - 1, and the word index of the next scan line.
struct BandCache {
  int32_t bandTop = kNoBand;
  int32_t nextTop = kNoBand;
  size_t position = 0;
  std::vector<int16_t> state;
} gBand;

// Highlight colour of 24-bit ports, as blue, green, red bytes.
constexpr uint8_t kHighlight[3] = {0x00, 0x80, 0xF0};
// In 8-bit ports highlighting swaps this index with the background index.
constexpr uint8_t kHighlightIndex = 10;

// Both lists are sorted. A point found in both cancels out and a point found in one stays: the
// state 10, 50 merged with 10, 20 becomes 20, 50.
void XorMerge(std::vector<int16_t>& state, const int16_t* points, const int16_t* end) {
  std::vector<int16_t> merged;
  merged.reserve(state.size() + 8);
  size_t i = 0;
  while (points < end && *points != kRgnEnd) {
    int16_t p = *points;
    while (i < state.size() && state[i] < p) merged.push_back(state[i++]);
    if (i < state.size() && state[i] == p) {
      ++i;
    } else {
      merged.push_back(p);
    }
    ++points;
  }
  while (i < state.size()) merged.push_back(state[i++]);
  state.swap(merged);
}

// Merges every scan line at or after `position` whose row is <= v.
void SeekBand(const int16_t* data, size_t words, int32_t v) {
  while (gBand.position < words && data[gBand.position] != kRgnEnd && data[gBand.position] <= v) {
    gBand.bandTop = data[gBand.position];
    const int16_t* points = data + gBand.position + 1;
    const int16_t* end = data + words;
    // A scan line holds just the changes from the line above, so none may be skipped and the cache
    // can move downwards only.
    XorMerge(gBand.state, points, end);
    const int16_t* p = points;
    while (p < end && *p != kRgnEnd) ++p;
    gBand.position = size_t(p - data) + 1;
  }
  // Without a further scan line the band has no end of its own; FillPixelRect then ends it at the
  // bottom of the clip's box.
  gBand.nextTop = (gBand.position < words && data[gBand.position] != kRgnEnd)
                      ? data[gBand.position]
                      : 0x7FFF;
}

int16_t ScaleOf(GrafPtr port) { return GetPortPixelScale(port); }

// Bytes of the pixel area that the port's first pixel may address.
bool DeviceLimits(GrafPtr port, uint8_t* base, int32_t rowBytes, int32_t bpp, int32_t* width,
                  int32_t* height) {
  // The first pixel may lie inside the bitmap, past the frame insets. An offset of 120024 bytes
  // with 3000 bytes a row and 3 bytes a pixel is row 40, column 8, and that much is taken off the
  // size.
  if (port->dibBase && port->dibBitmap && base >= port->dibBase) {
    intptr_t offset = base - port->dibBase;
    int32_t offY = int32_t(offset / rowBytes);
    int32_t offX = int32_t((offset % rowBytes) / bpp);
    *width = port->dibWidth - offX;
    *height = port->dibHeight - offY;
  } else {
    int16_t s = ScaleOf(port);
    *width = (int32_t(port->portBits.bounds.right) - port->portBits.bounds.left) * s;
    *height = (int32_t(port->portBits.bounds.bottom) - port->portBits.bounds.top) * s;
    *width = std::min(*width, rowBytes / bpp);
  }
  return *width > 0 && *height > 0;
}

void BlendByte(uint8_t* p, uint8_t colour, int32_t alpha) {
  *p = uint8_t((int32_t(colour) * alpha + int32_t(*p) * (255 - alpha)) / 255);
}

}  // namespace

void qd::ResetBandCache() {
  // An empty cache makes the next FillPixelRect start from the first scan line.
  gBand.bandTop = kNoBand;
  gBand.nextTop = kNoBand;
  gBand.position = 0;
  gBand.state.clear();
}

void FillPixelRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  GrafPtr port = gCurrentPort;
  if (!port) return;
  ValidateCombinedClip(port);
  RgnHandle clip = gCombinedClip;
  if (!clip || !*clip) return;
  // No bitmap is attached while a region is being built.
  if (!gBuildingRegion) SetPortEnsureDIB(port);
  Rect box = GetRgnBBox(clip);
  // The clip box excludes its right and bottom edges, while x2 and y2 are the last column and row
  // to fill; hence >= on one side and < on the other, and the -1 below.
  if (x1 >= box.right || x2 < box.left || y1 >= box.bottom || y2 < box.top) return;
  x1 = std::max<int32_t>(x1, box.left);
  x2 = std::min<int32_t>(x2, box.right - 1);
  y1 = std::max<int32_t>(y1, box.top);
  y2 = std::min<int32_t>(y2, box.bottom - 1);
  if (x2 < x1 || y2 < y1) return;
  int16_t boundsTop = port->portBits.bounds.top;
  int16_t boundsLeft = port->portBits.bounds.left;
  auto emit = [&](int32_t a, int32_t top, int32_t b, int32_t bottom) {
    gFillPixelSpanProc(int16_t(a), int16_t(top), int16_t(b), int16_t(bottom),
                       Clamp16(top + boundsTop), boundsLeft);
  };
  // A rectangular clip has no scan lines to walk and needs one piece.
  if (IsRectRgn(clip)) {
    gBand.bandTop = box.top;
    gBand.nextTop = box.bottom;
    gBand.state.assign({box.left, box.right});
    emit(x1, y1, x2, y2);
    return;
  }
  const int16_t* data = GetRgnScanData(clip);
  // The scan data is what follows the region's fixed header, counted in 16-bit words.
  size_t words = size_t(GetRgnSize(clip) - kRectRgnSize) / 2;
  // The cache cannot go back up, so a start above the cached band begins again from an empty
  // state. Spans drawn from top to bottom reuse what is already merged.
  if (gBand.bandTop == kNoBand || y1 < gBand.bandTop) {
    gBand.state.clear();
    gBand.position = 0;
    gBand.bandTop = -32768;
  }
  SeekBand(data, words, y1);
  int32_t y = y1;
  while (y <= y2) {
    int32_t bandEnd = gBand.nextTop == 0x7FFF ? box.bottom - 1 : gBand.nextTop - 1;
    int32_t rowEnd = std::min(y2, bandEnd);
    if (rowEnd >= y) {
      const std::vector<int16_t>& s = gBand.state;
      // The points pair up as inside from left up to, not including, right. For the state 10, 20,
      // 40, 60 a span from 15 to 45 yields 15 to 19 and 40 to 45.
      for (size_t i = 0; i + 1 < s.size(); i += 2) {
        int32_t left = s[i], right = s[i + 1];
        if (right <= x1 || left > x2) continue;
        // The span lies wholly within this interval, so no later one can touch it.
        if (x1 >= left && x2 < right) {
          emit(x1, y, x2, rowEnd);
          break;
        }
        emit(std::max(x1, left), y, std::min(x2, right - 1), rowEnd);
      }
    }
    // Stops before the next band is merged, which leaves the cache on the band of y2 for the
    // following span.
    if (gBand.nextTop == 0x7FFF || rowEnd >= y2) break;
    y = gBand.nextTop;
    SeekBand(data, words, y);
  }
}

namespace {

// count pixels of one 3-byte colour from row on: one byte set at once when
// the three are equal (white, black, greys), else the first pixel copied
// onto the rest in doubling runs.
void FillColourRun(uint8_t* row, const uint8_t colour[3], int32_t count) {
  const size_t bytes = size_t(count) * 3;
  if (colour[0] == colour[1] && colour[1] == colour[2]) {
    std::memset(row, colour[0], bytes);
    return;
  }
  std::memcpy(row, colour, 3);
  // Each copy doubles the filled part without overlapping it: for 5 pixels, 3 bytes grow to 6, to
  // 12 and then to 15. The count must be at least 1, as the first pixel is written
  // unconditionally.
  for (size_t done = 3; done < bytes;) {
    const size_t n = std::min(done, bytes - done);
    std::memcpy(row + done, row, n);
    done += n;
  }
}

// rows rows of count pixels of one colour from first on: the first row
// filled, the others copied whole from it.
void FillColourRows(uint8_t* first, int32_t rowBytes, const uint8_t colour[3], int32_t count,
                    int32_t rows) {
  FillColourRun(first, colour, count);
  const bool grey = colour[0] == colour[1] && colour[1] == colour[2];
  for (int32_t y = 1; y < rows; ++y) {
    uint8_t* row = first + intptr_t(y) * rowBytes;
    if (grey) {
      std::memset(row, colour[0], size_t(count) * 3);
    } else {
      std::memcpy(row, first, size_t(count) * 3);
    }
  }
}

}  // namespace

void FillPixelSpan(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t, int16_t) {
  GrafPtr port = gCurrentPort;
  if (!port) return;
  int32_t s = ScaleOf(port);
  // Has to come before the base is read, because attaching a bitmap sets the pixel address.
  SetPortEnsureDIB(port);
  uint8_t* base = GetPortPixelBase(port);
  int32_t rowBytes = port->portBits.rowBytes & 0x7FFF;
  if (!base || rowBytes == 0) return;
  // The dirty rectangle excludes its right and bottom edges, so 1 is added to the inclusive span;
  // it is not scaled.
  Rect dirty = {y1, x1, Clamp16(int32_t(y2) + 1), Clamp16(int32_t(x2) + 1)};
  AddPortDirtyRect(&dirty);
  int32_t bpp = port->depth >= 24 ? 3 : 1;
  int32_t limitW, limitH;
  if (!DeviceLimits(port, base, rowBytes, bpp, &limitW, &limitH)) return;
  // One unit covers s device pixels each way: at scale 2, columns 3 to 5 become 6 to 11. The
  // limits then cut off what the bitmap does not hold.
  int32_t dx1 = std::max<int32_t>(int32_t(x1) * s, 0);
  int32_t dx2 = std::min<int32_t>(s * (int32_t(x2) + 1) - 1, limitW - 1);
  int32_t dy1 = std::max<int32_t>(int32_t(y1) * s, 0);
  int32_t dy2 = std::min<int32_t>(s * (int32_t(y2) + 1) - 1, limitH - 1);
  if (dx2 < dx1 || dy2 < dy1) return;

  int16_t mode = port->pnMode;
  // Mode bit 4 inverts the pattern up front, so the loops below need no separate inverted modes.
  uint8_t patternXor = (mode & 4) ? 0xFF : 0x00;
  uint8_t pattern[8];
  bool allOnes = true, allZeros = true;
  for (int i = 0; i < 8; ++i) {
    pattern[i] = uint8_t(port->pnPat.pat[i] ^ patternXor);
    allOnes = allOnes && pattern[i] == 0xFF;
    allZeros = allZeros && pattern[i] == 0x00;
  }
  // Highlighting has its own bit and is tested before the low two bits, which select copy (0), set
  // bits only (1), invert (2) or nothing (3).
  bool highlight = (mode & 0x80) != 0;
  int op = mode & 3;

  if (bpp == 3) {
    // Pixels are stored blue, green, red, and the high byte of each 16-bit component is used.
    const uint8_t fg[3] = {uint8_t(port->rgbFgColor.blue >> 8), uint8_t(port->rgbFgColor.green >> 8),
                           uint8_t(port->rgbFgColor.red >> 8)};
    const uint8_t bk[3] = {uint8_t(port->rgbBkColor.blue >> 8), uint8_t(port->rgbBkColor.green >> 8),
                           uint8_t(port->rgbBkColor.red >> 8)};
    const int32_t weight[3] = {port->rgbOpColor.blue >> 8, port->rgbOpColor.green >> 8,
                               port->rgbOpColor.red >> 8};
    if (!highlight && mode != blend && op == 0 && (allOnes || allZeros) && port->pnAlpha == 255) {
      // One opaque colour everywhere (a page erased, a solid fill).
      FillColourRows(base + intptr_t(dy1) * rowBytes + intptr_t(dx1) * 3, rowBytes,
                     allOnes ? fg : bk, dx2 - dx1 + 1, dy2 - dy1 + 1);
      return;
    }
    for (int32_t y = dy1; y <= dy2; ++y) {
      uint8_t* row = base + intptr_t(y) * rowBytes + intptr_t(dx1) * 3;
      // The pattern is anchored to the bitmap, not to the shape, so neighbouring spans join
      // without a seam. Row 10 uses pattern byte 2, and column 3 tests bit 0x10.
      uint8_t patByte = pattern[y & 7];
      if (highlight) {
        // Swaps the highlight and background colours and leaves other pixels alone.
        for (int32_t x = dx1; x <= dx2; ++x, row += 3) {
          if (std::memcmp(row, kHighlight, 3) == 0) std::memcpy(row, bk, 3);
          else if (std::memcmp(row, bk, 3) == 0) std::memcpy(row, kHighlight, 3);
        }
      } else if (mode == blend) {
        if (patByte == 0) continue;
        for (int32_t x = dx1; x <= dx2; ++x, row += 3) {
          const uint8_t* pen = (patByte & (0x80 >> (x & 7))) ? fg : bk;
          for (int c = 0; c < 3; ++c)
            row[c] = uint8_t((int32_t(row[c]) * (255 - weight[c]) + int32_t(pen[c]) * weight[c]) / 255);
        }
      } else if (op == 1) {
        for (int32_t x = dx1; x <= dx2; ++x, row += 3)
          if (patByte & (0x80 >> (x & 7))) std::memcpy(row, fg, 3);
      } else if (op == 2) {
        for (int32_t x = dx1; x <= dx2; ++x, row += 3)
          if (patByte & (0x80 >> (x & 7))) {
            // Inverting the same pixels again restores them.
            row[0] = uint8_t(~row[0]);
            row[1] = uint8_t(~row[1]);
            row[2] = uint8_t(~row[2]);
          }
      } else if (op == 3) {
        return;
      } else if (allOnes || allZeros) {
        const uint8_t* colour = allOnes ? fg : bk;
        // Alpha matters for solid patterns alone; the mixed patterns below are drawn opaque.
        int32_t alpha = port->pnAlpha;
        if (alpha == 255) {
          FillColourRun(row, colour, dx2 - dx1 + 1);
        } else {
          for (int32_t x = dx1; x <= dx2; ++x, row += 3)
            for (int c = 0; c < 3; ++c) BlendByte(row + c, colour[c], alpha);
        }
      } else {
        for (int32_t x = dx1; x <= dx2; ++x, row += 3)
          std::memcpy(row, (patByte & (0x80 >> (x & 7))) ? fg : bk, 3);
      }
    }
    return;
  }

  // Indexed pixels cannot be mixed, so pnAlpha and rgbOpColor play no part from here on.
  uint8_t fgIndex = uint8_t(port->fgIndex), bkIndex = uint8_t(port->bkIndex);
  if (!highlight && op == 0 && (allOnes || allZeros)) {
    // One index everywhere (a page erased or a solid fill): whole runs.
    for (int32_t y = dy1; y <= dy2; ++y)
      std::memset(base + intptr_t(y) * rowBytes + dx1, allOnes ? fgIndex : bkIndex, size_t(dx2 - dx1 + 1));
    return;
  }
  for (int32_t y = dy1; y <= dy2; ++y) {
    uint8_t* row = base + intptr_t(y) * rowBytes + dx1;
    uint8_t patByte = pattern[y & 7];
    for (int32_t x = dx1; x <= dx2; ++x, ++row) {
      bool set = (patByte & (0x80 >> (x & 7))) != 0;
      if (highlight) {
        if (*row == kHighlightIndex) *row = bkIndex;
        else if (*row == bkIndex) *row = kHighlightIndex;
      } else if (op == 0) {
        *row = set ? fgIndex : bkIndex;
      } else if (op == 1) {
        if (set) *row = fgIndex;
      } else if (op == 2) {
        // The complement comes from a lookup, because flipping the bits of an index need not give
        // the opposite colour.
        if (set) *row = gGraphicsServices.ComplementIndex(*row);
      } else {
        return;
      }
    }
  }
}

void ReadPixelColor(int16_t x, int16_t y, RGBColor* color) {
  *color = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  GrafPtr port = gCurrentPort;
  if (!port) return;
  uint8_t* base = GetPortPixelBase(port);
  int32_t rowBytes = port->portBits.rowBytes & 0x7FFF;
  if (!base || rowBytes == 0) return;
  int32_t bpp = port->depth >= 24 ? 3 : 1;
  int32_t limitW, limitH;
  if (!DeviceLimits(port, base, rowBytes, bpp, &limitW, &limitH)) return;
  int32_t s = ScaleOf(port);
  // At a larger scale the top left device pixel stands for the whole unit.
  int32_t dx = int32_t(x) * s, dy = int32_t(y) * s;
  if (dx < 0 || dy < 0 || dx >= limitW || dy >= limitH) return;
  const uint8_t* p = base + intptr_t(dy) * rowBytes + intptr_t(dx) * bpp;
  if (bpp == 3) {
    *color = RGBColor{uint16_t(p[2] << 8), uint16_t(p[1] << 8), uint16_t(p[0] << 8)};
  } else {
    // 8-bit pixels go through the colour lookup, which is told whether the port's device is 255.
    gGraphicsServices.Index2Color(*p, port->device == 255, color);
  }
}

void MovePixelRow(int16_t x1, int16_t x2, int16_t y, int16_t dh, int16_t dv) {
  GrafPtr port = gCurrentPort;
  if (!port || x2 <= x1) return;
  uint8_t* base = GetPortPixelBase(port);
  int32_t rowBytes = port->portBits.rowBytes & 0x7FFF;
  if (!base || rowBytes == 0) return;
  int32_t bpp = port->depth >= 24 ? 3 : 1;
  int32_t limitW, limitH;
  if (!DeviceLimits(port, base, rowBytes, bpp, &limitW, &limitH)) return;
  int32_t s = ScaleOf(port);
  int32_t sx1 = int32_t(x1) * s, sx2 = int32_t(x2) * s;  // end exclusive
  // The trimming below allows for the shift: with a shift of -5 the source starts at column 5 or
  // later, and with +5 in a bitmap 100 wide it ends at 95.
  int32_t ddx = int32_t(dh) * s;
  // Keep both the source and the destination inside the bitmap.
  sx1 = std::max({sx1, 0, -ddx});
  sx2 = std::min({sx2, limitW, limitW - ddx});
  if (sx2 <= sx1) return;
  for (int32_t k = 0; k < s; ++k) {
    int32_t sy = int32_t(y) * s + k;
    int32_t dy = (int32_t(y) + dv) * s + k;
    if (sy < 0 || sy >= limitH || dy < 0 || dy >= limitH) continue;
    // memmove, since source and destination overlap when the shift is purely sideways. Across
    // several rows the caller has to choose an order that reads a row before it is overwritten.
    std::memmove(base + intptr_t(dy) * rowBytes + intptr_t(sx1 + ddx) * bpp,
                 base + intptr_t(sy) * rowBytes + intptr_t(sx1) * bpp, size_t(sx2 - sx1) * bpp);
  }
}

// ---- Pens and spans ----

void PrepareShapePen(int16_t kind) {
  GrafPtr port = gCurrentPort;
  if (!port) return;
  // ForeColor below would otherwise be recorded. Callers such as EraseRectXY have already
  // suspended recording, so this pair nests inside theirs.
  SuspendRecording();
  // Callers save the draw state first, since the pen is overwritten here. A kind without a case,
  // such as kPenPaint, keeps the port's own pattern and mode.
  port->pnSize = Point{1, 1};
  switch (kind) {
    case kPenFill:
      port->pnPat = port->fillPat;
      port->pnPixPat = nullptr;
      port->pnMode = patCopy;
      break;
    case kPenErase:
      port->pnPat = port->bkPat;
      port->pnPixPat = port->bkPixPat;
      port->pnMode = patCopy;
      break;
    case kPenSolidBlack:
      port->pnPat = qdBlack;
      port->pnPixPat = nullptr;
      port->pnMode = patCopy;
      break;
    case kPenTextLike:
      port->pnPat = qdBlack;
      port->pnPixPat = nullptr;
      port->pnMode = port->txMode;
      break;
    case kPenInvert:
      if (!(HiliteMode & 0x80)) {
        // The request for highlighting holds for one shape; setting the bit makes the next one
        // invert normally.
        HiliteMode |= 0x80;
        port->pnPixPat = nullptr;
        port->pnMode = hilite;
      } else {
        port->pnPat = qdBlack;
        port->pnPixPat = nullptr;
        port->pnMode = patXor;
        ForeColor(blackColor);
      }
      break;
    case kPenHighlight:
      port->pnPixPat = nullptr;
      port->pnMode = hilite;
      break;
    default:
      break;
  }
  ResumeRecording();
}

void DrawHSpan(int16_t h1, int16_t v, int16_t h2) {
  GrafPtr port = gCurrentPort;
  if (!port) return;
  // Taken before the swap, so the pen ends at the h2 that was passed even when the span runs
  // leftwards.
  port->pnLoc = Point{v, h2};
  if (h1 > h2) std::swap(h1, h2);
  int32_t pw = port->pnSize.h, ph = port->pnSize.v;
  if (port->pnPixPat && !(port->pnMode & 2)) {
    Rect r = {v, h1, Clamp16(int32_t(v) + ph), Clamp16(int32_t(h2) + pw)};
    FillRectPixPat(&r, port->pnPixPat);
    return;
  }
  int32_t bl = port->portBits.bounds.left, bt = port->portBits.bounds.top;
  // The pen hangs to the right of and below its position: from 10 to 20 at v 5 with a pen 3 wide
  // and 2 tall, columns 10 to 22 and rows 5 to 6 are filled. A pen height of 0 fills nothing.
  FillPixelRect(h1 - bl, v - bt, int32_t(h2) + pw - 1 - bl, int32_t(v) + ph - 1 - bt);
}

void DrawVSpan(int16_t h, int16_t va, int16_t vb) {
  GrafPtr port = gCurrentPort;
  if (!port) return;
  // While rgnSave is set nothing is drawn here and just the pen moves.
  if (!port->rgnSave) {
    int16_t saved = port->pnSize.v;
    // A taller pen stands in for the vertical run: from 5 to 9 with height 2 it becomes 6 and
    // covers rows 5 to 10.
    port->pnSize.v = Clamp16(int32_t(saved) + std::abs(int32_t(vb) - va));
    DrawHSpan(h, std::min(va, vb), h);
    port->pnSize.v = saved;
  }
  port->pnLoc = Point{vb, h};
}

void DrawPenLine(int16_t ha, int16_t va, int16_t hb, int16_t vb) {
  GrafPtr port = gCurrentPort;
  if (!port) return;
  if (gCollectEdges) {
    AddRgnEdge(ha, va, hb, vb);
    port->pnLoc = Point{vb, hb};
    return;
  }
  if (va == vb) {
    DrawHSpan(ha, va, hb);
    port->pnLoc = Point{vb, hb};
    return;
  }
  if (ha == hb) {
    DrawVSpan(ha, va, vb);
    return;
  }
  int32_t hs = ha, vs = va, he = hb, ve = vb;
  // Lines are walked from top to bottom, which suits the forward-only band cache.
  if (vb < va) {
    std::swap(hs, he);
    std::swap(vs, ve);
  }
  int32_t dh = std::abs(he - hs), dv = ve - vs;
  // Flat lines give one horizontal span per row. Lines also take this way while rgnSave is set,
  // because DrawVSpan draws nothing then.
  if (dh > dv || port->rgnSave) {
    // Positions are fixed point with 32768 for one pixel, starting just under half a pixel in.
    // From 0 to 10 across and 4 down the step is 2.5, and the rows get 0 to 1, 2 to 4, 5 to 6, 7
    // to 9 and 10.
    int64_t acc = int64_t(hs) * 32768 + 0x3FFF;
    int64_t step = (int64_t(dh) * 32768) / dv;
    bool right = he >= hs;
    int32_t current = hs;
    for (int32_t v = vs; v <= ve; ++v) {
      acc += right ? step : -step;
      int32_t next = int32_t(acc >> 15);
      // There is one more row than there are steps, so the last sum overshoots and is held at the
      // end point.
      if (right ? next > he : next < he) next = he;
      if (next == current)
        DrawHSpan(int16_t(current), int16_t(v), int16_t(current));
      else if (right)
        DrawHSpan(int16_t(current), int16_t(v), int16_t(next - 1));
      else
        DrawHSpan(int16_t(next + 1), int16_t(v), int16_t(current));
      current = next;
    }
  } else {
    int64_t acc = int64_t(vs) * 32768 + 0x3FFF;
    // dh cannot be 0 here, as vertical lines have already returned.
    int64_t step = (int64_t(dv) * 32768) / dh;
    int32_t direction = he >= hs ? 1 : -1;
    int32_t current = vs;
    for (int32_t h = hs;; h += direction) {
      acc += step;
      int32_t next = int32_t(std::min<int64_t>(acc >> 15, ve));
      if (next == current)
        DrawVSpan(int16_t(h), int16_t(current), int16_t(current));
      else
        DrawVSpan(int16_t(h), int16_t(current), int16_t(next - 1));
      current = next;
      if (h == he) break;
    }
  }
  // The spans have moved the pen and the ends may have been swapped, so the end the caller asked
  // for is set last.
  port->pnLoc = Point{vb, hb};
}

void FrameRectXY(int16_t top, int16_t left, int16_t right, int16_t bottom) {
  GrafPtr port = gCurrentPort;
  if (!port) return;
  int32_t pw = port->pnSize.h, ph = port->pnSize.v;
  int16_t sv = std::min(top, bottom), lv = std::max(top, bottom);
  int16_t sh = std::min(left, right), lh = std::max(left, right);
  // The pen hangs right and down, so it is placed its own size inside the far edges: a right edge
  // of 10 with a pen 2 wide puts it at 8, covering 8 and 9.
  int16_t rightEdge = Clamp16(lh - pw), bottomEdge = Clamp16(lv - ph);
  DrawHSpan(sh, sv, rightEdge);
  DrawHSpan(sh, bottomEdge, rightEdge);
  if (int32_t(sv) + 1 < bottomEdge) {
    DrawVSpan(sh, sv, bottomEdge);
    DrawVSpan(rightEdge, sv, bottomEdge);
  }
}

void EraseRectXY(int16_t top, int16_t left, int16_t right, int16_t bottom) {
  GrafPtr port = gCurrentPort;
  if (!port) return;
  DrawState saved;
  SaveDrawState(&saved);
  SuspendRecording();
  PrepareShapePen(kPenErase);
  if (left < right && top < bottom) {
    port->pnSize.v = Clamp16(int32_t(bottom) - top);
    DrawHSpan(left, top, Clamp16(int32_t(right) - 1));
  }
  ResumeRecording();
  // Also brings back the pen size, pattern and mode that the erasing pen replaced.
  RestoreDrawState(&saved);
}

void InvertRectDirect(const Rect* r) {
  GrafPtr port = gCurrentPort;
  if (!port || !r) return;
  DrawState saved;
  SaveDrawState(&saved);
  SuspendRecording();
  PrepareShapePen(kPenInvert);
  if (!EmptyRect(r)) {
    port->pnSize.v = Clamp16(int32_t(r->bottom) - r->top);
    DrawHSpan(r->left, r->top, Clamp16(int32_t(r->right) - 1));
  }
  ResumeRecording();
  // Restores the colours that ForeColor changed, but not HiliteMode, which stays as the inverting
  // pen left it.
  RestoreDrawState(&saved);
}

void FillRectPixPat(const Rect* r, PixPatHandle pixPat) {
  GrafPtr port = gCurrentPort;
  if (!port || !r || !pixPat || !*pixPat) return;
  PixPat* pp = reinterpret_cast<PixPat*>(*pixPat);
  if (pp->patType != 1 || !pp->patMap || !*pp->patMap || !pp->patData) return;
  DrawState saved;
  SaveDrawState(&saved);
  // Also clears pnPixPat, so drawing done while the tiles are copied does not lead back into this
  // method.
  PrepareShapePen(kPenSolidBlack);
  ForeColor(blackColor);
  BackColor(whiteColor);
  RgnHandle kept = CopyPortClipRegion(port);
  RgnHandle clip = NewRgn();
  if (kept && clip) {
    // Whole tiles are copied, and this narrowed clip trims those that reach past the rectangle.
    RectRgn(clip, r);
    SectRgn(clip, kept, clip);
    SetClip(clip);
  }
  // The map is given the raw address of the data below, so the block must not move while it is
  // read.
  HLock(pp->patData);
  PixMap* map = *pp->patMap;
  map->baseAddr = reinterpret_cast<uintptr_t>(*pp->patData);
  int32_t pw = int32_t(map->bounds.right) - map->bounds.left;
  int32_t ph = int32_t(map->bounds.bottom) - map->bounds.top;
  GrafPtr tile = nullptr;
  // Keeps a tile's right edge within 16 bits.
  if (pw > 0 && ph > 0 && r->right < 32767 - pw) {
    auto floorMultiple = [](int32_t value, int32_t step) {
      int32_t q = value / step;
      // Division rounds towards zero, so negative values need one step more: -5 with tiles of 8
      // gives -8, not 0. Tiles therefore start at multiples of their size, and neighbouring shapes
      // line up.
      if (value % step != 0 && value < 0) --q;
      return q * step;
    };
    int32_t gl = floorMultiple(r->left, pw), gt = floorMultiple(r->top, ph);
    const BitMap* source = reinterpret_cast<const BitMap*>(map);
    Rect sourceRect = map->bounds;
    // When several tiles are needed, the map is converted to 24 bits once instead of for each
    // tile. If no memory is left for that, the original map is copied directly.
    if (map->cmpSize != 24 && (r->right - gl > pw || r->bottom - gt > ph)) {
      tile = reinterpret_cast<GrafPtr>(NewPtrGuarded(Size(sizeof(GrafPort))));
      if (tile) {
        std::memset(tile, 0, sizeof(GrafPort));
        OpenGWorld24AtScaleOne(tile, int16_t(pw), int16_t(ph));
        Rect to = {0, 0, int16_t(ph), int16_t(pw)};
        GrafPtr previous = gCurrentPort;
        SetPort(tile);
        gGraphicsServices.CopyBits(source, &tile->portBits, &map->bounds, &to, srcCopy, nullptr);
        SetPort(previous);
        source = &tile->portBits;
        sourceRect = to;
      }
    }
    Rect clipBox = clip ? GetRgnBBox(clip) : *r;
    for (int32_t h = gl; h < r->right; h += pw) {
      for (int32_t v = gt; v < r->bottom; v += ph) {
        Rect cell = {Clamp16(v), Clamp16(h), Clamp16(v + ph), Clamp16(h + pw)};
        if (SectRect(&cell, &clipBox, nullptr))
          gGraphicsServices.CopyBits(source, &port->portBits, &sourceRect, &cell, srcCopy, nullptr);
      }
    }
  }
  // The tile is the source of the copies above, so it is released after the loops.
  if (tile) {
    ClosePort(tile);
    DisposePtr(tile);
  }
  RestoreDrawState(&saved);
  HLock(pp->patData);
  map->baseAddr = 0;
  if (kept) SetClip(kept);
  DisposeRgn(kept);
  DisposeRgn(clip);
}

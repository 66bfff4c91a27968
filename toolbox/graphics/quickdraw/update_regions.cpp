// Update regions of a window's port: what must be redrawn, and the
// BeginUpdate / EndUpdate bracket that clips drawing to it.
#include <algorithm>

#include "toolbox/graphics/quickdraw/quickdraw_internal.h"
#include "toolbox/graphics/regions/region_internal.h"

using namespace qd;

// Gathers the area of a window that needs redrawing and narrows drawing to it during an update.
// InvalRgn and InvalRect add to the updateRgn of the window whose port is current; ValidRgn and
// ValidRect subtract from it. BeginUpdate saves visRgn, cuts it down to updateRgn and empties the
// latter, and EndUpdate puts the saved region back. A single save slot serves every window, so one
// bracket must end before the next begins.
int32_t gCachedCaretTime = -1;
int32_t gCachedDoubleTime = -1;
int32_t gCachedBorderWidth = -1;

namespace {

RgnHandle gSavedVisRgn = nullptr;

// The window whose port is current; the update calls need one.
WindowRecord* CurrentWindow() { return reinterpret_cast<WindowRecord*>(gCurrentPort); }

// A copy of the region moved from local into bitmap coordinates.
RgnHandle ToBitmapCoordinates(RgnHandle rgn) {
  // With bounds.left at -20, local x 5 becomes 25. The caller owns the copy and must dispose of
  // it. gCurrentPort is read unchecked here, so callers test the window first.
  RgnHandle copy = NewRgn();
  if (!copy) return nullptr;
  CopyRgn(rgn, copy);
  OffsetRgn(copy, Clamp16(-int32_t(gCurrentPort->portBits.bounds.left)),
            Clamp16(-int32_t(gCurrentPort->portBits.bounds.top)));
  return copy;
}

}  // namespace

void BeginUpdate(WindowRecord* window) {
  if (!window) return;
  GrafPtr port = &window->port;
  if (gSavedVisRgn) DisposeRgn(gSavedVisRgn);
  gSavedVisRgn = nullptr;
  if (port->visRgn) {
    gSavedVisRgn = NewRgn();
    if (gSavedVisRgn) CopyRgn(port->visRgn, gSavedVisRgn);
  }
  if (port->visRgn && window->updateRgn) {
    int16_t dh = Clamp16(int32_t(port->portRect.left) - port->portBits.bounds.left);
    int16_t dv = Clamp16(int32_t(port->portRect.top) - port->portBits.bounds.top);
    // Shifts the visible region for the intersection and then back by the same amounts:
    // portRect.left 0 and bounds.left -20 give a dh of 20.
    OffsetRgn(port->visRgn, dh, dv);
    SectRgn(port->visRgn, window->updateRgn, port->visRgn);
    OffsetRgn(port->visRgn, Clamp16(-int32_t(dh)), Clamp16(-int32_t(dv)));
  }
  // Emptied only after the intersection has used it, so areas invalidated during the update
  // collect for the next one.
  if (window->updateRgn) SetEmptyRgn(window->updateRgn);
  MarkCombinedClipStale();
}

void EndUpdate(WindowRecord* window) {
  if (!window) return;
  GrafPtr previous = gCurrentPort;
  SetPort(&window->port);
  if (gSavedVisRgn && window->port.visRgn) {
    CopyRgn(gSavedVisRgn, window->port.visRgn);
  }
  if (gSavedVisRgn) {
    DisposeRgn(gSavedVisRgn);
    gSavedVisRgn = nullptr;
  }
  MarkCombinedClipStale();
  SetPort(previous);
}

void InvalRgn(RgnHandle rgn) {
  WindowRecord* window = CurrentWindow();
  if (!window || !rgn || !window->updateRgn) return;
  RgnHandle part = ToBitmapCoordinates(rgn);
  if (!part) return;
  if (window->contRgn) SectRgn(part, window->contRgn, part);
  if (window->port.visRgn) SectRgn(part, window->port.visRgn, part);
  UnionRgn(window->updateRgn, part, window->updateRgn);
  DisposeRgn(part);
}

void ValidRgn(RgnHandle rgn) {
  WindowRecord* window = CurrentWindow();
  if (!window || !rgn || !window->updateRgn) return;
  RgnHandle part = ToBitmapCoordinates(rgn);
  if (!part) return;
  Rect a = GetRgnBBox(window->updateRgn), b = GetRgnBBox(part);
  // The row range spans both bounding boxes: rows 10 to 50 and 40 to 80 give 10 to 80.
  CombineRgns(window->updateRgn, part, window->updateRgn, std::min(a.top, b.top),
              std::max(a.bottom, b.bottom), RgnOp::kDiff);
  DisposeRgn(part);
}

void InvalRect(const Rect* r) {
  if (!r) return;
  RgnHandle rgn = NewRgn();
  if (!rgn) return;
  RectRgn(rgn, r);
  InvalRgn(rgn);
  DisposeRgn(rgn);
}

void ValidRect(const Rect* r) {
  if (!r) return;
  RgnHandle rgn = NewRgn();
  if (!rgn) return;
  RectRgn(rgn, r);
  ValidRgn(rgn);
  DisposeRgn(rgn);
}

void FlushSystemTimeCaches() {
  gCachedCaretTime = -1;
  gCachedDoubleTime = -1;
  gCachedBorderWidth = -1;
}

void UpdateWindowFrameInsets(WindowRecord* window) {
  if (!window) return;
  GrafPtr port = &window->port;
  Rect content = port->portRect;
  OffsetRect(&content, Clamp16(int32_t(port->globalOrigin.h) - port->portRect.left),
             Clamp16(int32_t(port->globalOrigin.v) - port->portRect.top));
  // Without a structure region all four insets come out zero. Otherwise structure top 40 and
  // content top 60 give a top inset of 20.
  Rect structure = window->strucRgn ? GetRgnBBox(window->strucRgn) : content;
  int16_t insets[4] = {Clamp16(int32_t(content.top) - structure.top),
                       Clamp16(int32_t(content.left) - structure.left),
                       Clamp16(int32_t(structure.bottom) - content.bottom),
                       Clamp16(int32_t(structure.right) - content.right)};
  SetPortFrameInsets(port, insets);
}

#include "toolbox/ui/window_frame_definition.h"

#include "toolbox/core/memory.h"

namespace {

// The port's rectangle placed at its global origin.
Rect GlobalPortRect(const ToolboxWindow* window) {
  const GrafPort& port = window->record.port;
  const Point o = port.globalOrigin;
  return Rect{o.v, o.h, int16_t(o.v + port.portRect.bottom - port.portRect.top),
              int16_t(o.h + port.portRect.right - port.portRect.left)};
}

}  // namespace

int16_t StandardWindowDef(int16_t, ToolboxWindow* window, int16_t message, int32_t parameter) {
  if (!window) return 0;
  switch (message) {
    case wHit: {
      if (!window->visible || !window->record.strucRgn) return wNoHit;
      const Point where = {int16_t(uint32_t(parameter) >> 16), int16_t(parameter & 0xFFFF)};
      const Rect box = GetRgnBBox(window->record.strucRgn);
      return PtInRect(where, &box) ? wInContent : wNoHit;
    }
    case wCalcRgns: {
      const Rect global = GlobalPortRect(window);
      if (window->record.strucRgn) RectRgn(window->record.strucRgn, &global);
      if (window->record.contRgn) RectRgn(window->record.contRgn, &window->record.port.portRect);
      return 0;
    }
    case wNew:
      if (window->goAwayFlag) window->attributes |= kWindowCloseBox;
      return 0;
    case wDispose:
      DisposeHandleAndClear(&window->dataHandle);
      return 0;
    default:
      return 0;
  }
}

void SetHotTrackItem(int16_t, ToolboxWindow*, ControlHandle, int16_t) {}

// Moving and sizing windows: one operation for the port, the image, the
// regions and the native window, and the outline shown while resizing.
#include "toolbox/ui/window_geometry.h"

#include <algorithm>
#include <vector>

#include "toolbox/appearance/theme_brushes.h"
#include "toolbox/appearance/theme_drawing_state.h"
#include "toolbox/appearance/theme_window_frames.h"
#include "toolbox/core/window_layer.h"
#include "toolbox/graphics/colors.h"
#include "toolbox/ui/native_windows.h"
#include "toolbox/ui/port_images.h"
#include "toolbox/ui/window_frame_definition.h"

namespace {

constexpr int16_t kUnbounded = 32000;
// Zero while no outline exists. ShowGrowOutline creates the window on its first call and reuses it
// on later ones, until HideGrowOutline destroys it and puts the zero back.
PlatformWindow gOutlineWindow = 0;

bool Unbounded(int16_t edge) { return edge >= kUnbounded || edge <= -kUnbounded; }

// An edge of 100 moved by 50 gives 150, but 32100 moved by 50 stays 32100, so an open-ended
// rectangle remains open-ended wherever its window goes.
int16_t Shift(int16_t edge, int32_t by) { return Unbounded(edge) ? edge : ClampCoordinate(int32_t(edge) + by); }

// Draws into whatever port is current, so callers set the window's port first. A window without a
// definition answers 0.
int16_t CallDefinition(ToolboxWindow* window, int16_t message, intptr_t parameter) {
  return window->windowDefProc ? window->windowDefProc(window->procID, window, message, parameter) : 0;
}

Rect StructureOf(const ToolboxWindow* window, const Rect& content) {
  // The insets are stored in the order top, left, bottom, right. A content top of 100 with a top
  // inset of 22 gives a structure top of 78.
  const int16_t* m = window->record.port.frameInsets;
  return Rect{ClampCoordinate(int32_t(content.top) - m[0]), ClampCoordinate(int32_t(content.left) - m[1]),
              ClampCoordinate(int32_t(content.bottom) + m[2]), ClampCoordinate(int32_t(content.right) + m[3])};
}

// Keeps what the old image showed where the new one overlaps it: the image
// is made anew at the new size.
struct SavedImage {
  // Left empty when there was no image to save, which RestoreImage takes as nothing to do.
  std::vector<uint8_t> bytes;
  int32_t rowBytes = 0, rows = 0;
};

// Must run before PortSize replaces the image. The bytes are copied in memory order, whole rows at
// a time, with the old row length kept beside them.
SavedImage SaveImage(GrafPtr port) {
  SavedImage saved;
  Rect bounds;
  int32_t rowBytes = 0;
  int16_t depth = 0;
  const uint8_t* base = GetPortPixMapInfo(port, &bounds, &rowBytes, &depth);
  if (!base || rowBytes <= 0 || port->dibHeight <= 0) return saved;
  saved.rowBytes = rowBytes;
  saved.rows = port->dibHeight;
  const uint8_t* start = port->dibBase ? port->dibBase : base;
  saved.bytes.assign(start, start + size_t(rowBytes) * size_t(saved.rows));
  return saved;
}

void RestoreImage(GrafPtr port, const SavedImage& saved) {
  if (saved.bytes.empty() || !port->dibBase) return;
  // The top bit of rowBytes is a flag of the port's bitmap, not part of the length, so it is
  // masked off.
  const int32_t rowBytes = port->portBits.rowBytes & 0x7FFF;
  const int32_t rows = std::min<int32_t>(saved.rows, port->dibHeight);
  // Old and new rows can differ in length. With 400 bytes before and 480 now, 400 are copied from
  // each row, and each side steps by its own row length.
  const size_t width = size_t(std::min(rowBytes, saved.rowBytes));
  for (int32_t y = 0; y < rows; ++y)
    std::copy_n(saved.bytes.data() + size_t(y) * size_t(saved.rowBytes), width,
                port->dibBase + size_t(y) * size_t(rowBytes));
}

// The order matters: the image is saved, the port resized, the pixels put back, the regions
// calculated, the new strips erased and the frame drawn last, over all of it.
void ResizePort(ToolboxWindow* window, int16_t width, int16_t height, int16_t oldWidth, int16_t oldHeight) {
  GrafPtr port = &window->record.port;
  GrafPtr previous = GetPort();
  SetPort(port);
  const SavedImage saved = SaveImage(port);
  // The local top-left goes back to 0, 0, the coordinates in which the strips below are written.
  port->portRect = Rect{0, 0, port->portRect.bottom, port->portRect.right};
  port->portBits.bounds = port->portRect;
  PortSize(width, height);
  RestoreImage(port, saved);
  CallDefinition(window, wCalcRgns, 0);
  // Only the area gained is erased; the rest keeps the restored pixels. From 300 x 200 to 400 x
  // 250 the right strip spans columns 300 to 400 over the full new height, and the bottom strip
  // rows 200 to 250 over the full new width.
  if (width > oldWidth || height > oldHeight) {
    // SetThemeBackground changes the port's drawing state, so the state is saved here, then
    // restored and disposed of after erasing.
    ThemeDrawingState* state = nullptr;
    GetThemeDrawingState(&state);
    SetThemeBackground(window->backgroundBrush);
    if (width > oldWidth) {
      const Rect strip = {0, oldWidth, height, width};
      EraseRect(&strip);
    }
    if (height > oldHeight) {
      const Rect strip = {oldHeight, 0, height, width};
      EraseRect(&strip);
      InvalRect(&strip);
    }
    SetThemeDrawingState(state, true);
  }
  CallDefinition(window, wDraw, 0);
  if (GetPort() != previous) SetPort(previous);
}

// The union of the old and new structures, in the image's coordinates,
// becomes dirty and the see-through windows follow.
void MarkMoved(ToolboxWindow* window, const Rect& oldStructure, const Rect& newStructure) {
  Rect both;
  UnionRect(&oldStructure, &newStructure, &both);
  const int16_t* m = window->record.port.frameInsets;
  // Subtracting the structure's corner plus the insets puts the content's corner at 0, 0. With a
  // structure left of 90 and a left inset of 6, global 90 becomes -6, the frame's own left edge.
  OffsetRect(&both, ClampCoordinate(-int32_t(newStructure.left) - m[1]), ClampCoordinate(-int32_t(newStructure.top) - m[0]));
  AddDirtyRect(&window->record.port, both.left, both.top, int16_t(both.right - 1), int16_t(both.bottom - 1));
  UpdateSeeThroughWindows(window);
}

void MoveNative(ToolboxWindow* window, const Rect& s) {
  const int32_t scale = ScreenDivisor();
  PlatformWindowSystem()->MoveWindow(window->hwnd, s.left * scale, s.top * scale, (s.right - s.left) * scale,
                                     (s.bottom - s.top) * scale);
}

}  // namespace

// Each edge moves by the distance from the port's local corner to its global origin: a portRect
// from 0 to 200 with an origin of 50 gives 50 to 250. A null window gives an empty rectangle.
Rect WindowContentGlobal(const ToolboxWindow* window) {
  if (!window) return Rect{0, 0, 0, 0};
  const GrafPort& port = window->record.port;
  return Rect{Shift(port.portRect.top, port.globalOrigin.v - port.portRect.top),
              Shift(port.portRect.left, port.globalOrigin.h - port.portRect.left),
              Shift(port.portRect.bottom, port.globalOrigin.v - port.portRect.top),
              Shift(port.portRect.right, port.globalOrigin.h - port.portRect.left)};
}

int16_t MoveSizeWindowNative(ToolboxWindow* window, const Rect* content, bool invalidate, bool scrollBars, bool force,
                             bool drawers) {
  if (!window || !content) return 0;
  // The highlight is dropped while its widget or control is still in the old place.
  SetHotTrackItem(kHoverNone, nullptr, nullptr, 0);
  // Where the window stands on the screen: a grow may have set the origin
  // already for the sizing that follows.
  const GrafPort& current = window->record.port;
  const int16_t oldWidth = ClampCoordinate(int32_t(current.portRect.right) - current.portRect.left);
  const int16_t oldHeight = ClampCoordinate(int32_t(current.portRect.bottom) - current.portRect.top);
  Point placed = current.globalOrigin;
  // The old structure plus the insets tells where the window really stands: a structure top of 78
  // and an inset of 22 give 100. With an empty structure there is no such record, and the port's
  // origin serves.
  if (!EmptyRect(&window->strucBox))
    placed = Point{ClampCoordinate(int32_t(window->strucBox.top) + current.frameInsets[0]),
                   ClampCoordinate(int32_t(window->strucBox.left) + current.frameInsets[1])};
  const int16_t width = ClampCoordinate(int32_t(content->right) - content->left);
  const int16_t height = ClampCoordinate(int32_t(content->bottom) - content->top);
  const bool sized = force || width != oldWidth || height != oldHeight;
  // Differing from either the screen position or the origin counts as a move. Otherwise a grow by
  // the left or top edge, whose origin is already the new one, would leave the native window
  // behind.
  const bool moved = force || content->left != placed.h || content->top != placed.v || content->left != current.globalOrigin.h ||
                     content->top != current.globalOrigin.v;
  if (sized || moved) {
    const Rect oldStructure = window->strucBox;
    GrafPort& port = window->record.port;
    // Set before ResizePort, which calls the definition, so regions and frame are worked out for
    // the new place.
    if (moved) port.globalOrigin = Point{content->top, content->left};
    if (sized) ResizePort(window, std::max<int16_t>(width, 0), std::max<int16_t>(height, 0), oldWidth, oldHeight);
    // The insets are read after ResizePort has run the definition. The structure region is then
    // rewritten as this plain rectangle.
    const Rect structure = StructureOf(window, *content);
    if (window->record.strucRgn) RectRgn(window->record.strucRgn, &structure);
    window->strucBox = structure;
    if (window->hwnd) {
      // A see-through window also has what lies behind its old place composed again, and is marked
      // dirty only after it has moved. An opaque one is marked first and moved afterwards.
      if (window->transparency) {
        if (sized) ApplyWindowShape(window, &structure, false);
        MoveNative(window, structure);
        InvalidateBehind(window, &oldStructure);
        MarkMoved(window, oldStructure, structure);
      } else if (moved) {
        MarkMoved(window, oldStructure, structure);
        if (sized) ApplyWindowShape(window, &structure, false);
        MoveNative(window, structure);
      } else {
        // Sized in place: no native move follows, and the shape call gets true instead of false.
        ApplyWindowShape(window, &structure, true);
        MarkMoved(window, oldStructure, structure);
      }
    }
    if (sized && invalidate) InvalidateScreenDifference(&oldStructure, &structure);
  }
  // Drawers and scroll bars are brought up to date even when the window itself did not change.
  if (drawers) PositionDrawer(window);
  if (scrollBars) UpdateFrameScrollBars();
  return (sized || moved) ? 1 : 0;
}

void MoveWindow(ToolboxWindow* window, int16_t h, int16_t v, bool select) {
  if (!window) return;
  if (select) SelectWindow(window);
  Rect content = window->record.port.portRect;
  // The port's size is kept and only its corner changes: a 300 x 200 port moved to h 40, v 60
  // becomes top 60, left 40, bottom 260, right 340.
  content = Rect{Shift(content.top, v - content.top), Shift(content.left, h - content.left),
                 Shift(content.bottom, v - content.top), Shift(content.right, h - content.left)};
  MoveSizeWindowNative(window, &content, false, true, false, true);
  // Any call ends the zoomed state, even one to the place the window already has, and the frame is
  // drawn again to show it.
  if (window->attributes & kThemeWindowZoomed) {
    window->attributes &= ~uint32_t(kThemeWindowZoomed);
    GrafPtr previous = GetPort();
    SetPort(&window->record.port);
    CallDefinition(window, wDraw, 0);
    SetPort(previous);
  }
}

void FrameGrayRect(const Rect* r) {
  if (!r) return;
  Pattern gray;
  // Even and odd rows hold opposite bits, which makes a checkerboard.
  for (int i = 0; i < 8; ++i) gray.pat[i] = uint8_t((i & 1) ? 0xAA : 0x55);
  PenPat(&gray);
  PenSize(1, 1);
  FrameRect(r);
  PenPat(&qdBlack);
}

void ShowGrowOutline(ToolboxWindow* window, const Rect* r) {
  if (!r) return;
  const PlatformWindowSystemOps* system = PlatformWindowSystem();
  // The outline follows the pixel scale like every other native placement.
  const int32_t scale = ScreenDivisor();
  const int32_t width = (int32_t(r->right) - r->left) * scale, height = (int32_t(r->bottom) - r->top) * scale;
  // An empty rectangle leaves an outline already on the screen as it was.
  if (width <= 0 || height <= 0) return;
  if (!gOutlineWindow) {
    gOutlineWindow = system->CreateWindow(kGrowChildWindowClass, gFrameWindow, r->left * scale, r->top * scale,
                                          width, height, false);
    if (!gOutlineWindow) return;
    // Finds the last visible window in front of this one. Placed just below it, the outline lies
    // above the window being resized but under those covering it; 0 stands for no window in front.
    ToolboxWindow* before = nullptr;
    for (ToolboxWindow* w = gWindowList; w && w != window; w = w->nextWindow)
      if (w->visible) before = w;
    system->PlaceWindowBelow(gOutlineWindow, before ? before->hwnd : 0);
  } else {
    system->MoveWindow(gOutlineWindow, r->left * scale, r->top * scale, width, height);
  }
  // A frame 3 units wide.
  std::vector<uint8_t> mask(size_t(width) * size_t(height), 0);
  // The mask has one byte per native pixel, 1 on the band and 0 inside. At scale 2 the band is 6
  // pixels, so a 400 pixel wide outline keeps columns 0 to 5 and 394 to 399.
  const int32_t band = 3 * scale;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      if (x < band || y < band || x >= width - band || y >= height - band) mask[size_t(y) * size_t(width) + size_t(x)] = 1;
  system->SetWindowShape(gOutlineWindow, mask.data(), width, height);
  system->ShowWindow(gOutlineWindow, true);
}

void HideGrowOutline() {
  if (!gOutlineWindow) return;
  PlatformWindowSystem()->DestroyWindow(gOutlineWindow);
  gOutlineWindow = 0;
}

PlatformWindow GrowOutlineWindow() { return gOutlineWindow; }

void InvalScreenRect(const Rect* r) {
  if (!r || EmptyRect(r)) return;
  for (ToolboxWindow* list : {gMenuPaneList, gWindowList}) {
    for (ToolboxWindow* w = list; w; w = w->nextWindow) {
      // Visible menu panes are all considered, but windows of the main list only when they are
      // see-through.
      if (!w->visible || (list == gWindowList && !w->transparency)) continue;
      Rect meet;
      if (!SectRect(r, &w->strucBox, &meet)) continue;
      const Rect content = WindowContentGlobal(w);
      // From global to the window's local coordinates: a meeting area starting at 120 in a window
      // whose content starts at 100 is marked from 20.
      OffsetRect(&meet, ClampCoordinate(-int32_t(content.left)), ClampCoordinate(-int32_t(content.top)));
      AddDirtyRect(&w->record.port, meet.left, meet.top, int16_t(meet.right - 1), int16_t(meet.bottom - 1));
    }
  }
}

#include "toolbox/ui/window_frame_definition.h"

#include "toolbox/appearance/theme_brushes.h"
#include "toolbox/appearance/theme_drawing_state.h"
#include "toolbox/appearance/theme_boxes.h"
#include "toolbox/appearance/theme_values.h"
#include "toolbox/appearance/theme_window_frames.h"
#include "toolbox/core/memory.h"
#include "toolbox/ui/menu_bar.h"
#include "toolbox/ui/native_windows.h"
#include "toolbox/ui/window_box_tracking.h"
#include "toolbox/ui/window_geometry.h"

namespace {

constexpr uint16_t kDialogClass = 2;
constexpr uint8_t kWidgetPressedBit = 0x02;
constexpr int32_t kTitleAgainSetting = 2;

struct ProcFrame {
  int16_t procID;
  uint16_t frameType;
  int16_t brush;  // 0: the dialog brush for dialogs, the document brush otherwise
  uint32_t attributes;
};
constexpr ProcFrame kProcFrames[] = {
    {0, 0, 0, 0x0081},   {8, 0, 0, 0x0099}, {1, 1, 1, 0x0080},   {2, 5, 1, 0},    {3, 6, 1, 0},
    {4, 0, 0, 0x0080},   {5, 2, 5, 0x0080}, {6, 7, 103, 0},      {7, 3, 3, 0},    {12, 0, 0, 0x0098},
    {16, 0, 15, 0x0080}, {20, 1, 103, 0},
};
constexpr int16_t kFirstUtilityProc = 1057, kLastUtilityProc = 1087;

int16_t Clamp16(int32_t v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// The port's rectangle without the frame, in local coordinates.
Rect ContentRect(const GrafPort& port) {
  Rect r = port.portRect;
  if (port.frameMode) {
    r.right = Clamp16(int32_t(r.right) - port.frameInsets[1] - port.frameInsets[3]);
    r.bottom = Clamp16(int32_t(r.bottom) - port.frameInsets[0] - port.frameInsets[2]);
  }
  return r;
}

int16_t FrameState(const ToolboxWindow* window) { return window->hilited ? kThemeWindowActive : kThemeWindowInactive; }

bool IsUtilityType(uint16_t type) { return type == 8 || type == 9; }

// Makes the window's port current; the previous one is put back at the end.
class WindowPortScope {
 public:
  explicit WindowPortScope(ToolboxWindow* window) : previous_(GetPort()) { SetPort(&window->record.port); }
  ~WindowPortScope() {
    if (GetPort() != previous_) SetPort(previous_);
  }
  WindowPortScope(const WindowPortScope&) = delete;
  WindowPortScope& operator=(const WindowPortScope&) = delete;

 private:
  GrafPtr previous_;
};

int16_t HitCode(int16_t region, uint32_t attributes) {
  switch (region) {
    case kWindowContentRgn: return wInContent;
    case kWindowTitleBarRgn:
    case kWindowTitleTextRgn:
    case kWindowDragRgn: return wInDrag;
    case kWindowGrowRgn: return wInGrow;
    case kWindowCloseBoxRgn: return wInGoAway;
    case kWindowZoomBoxRgn: return (attributes & kThemeWindowZoomed) ? wInZoomIn : wInZoomOut;
    case kWindowIconRgn: return wInWindowMenu;
    case kWindowCollapseBoxRgn: return wInCollapseBox;
    default: return wNoHit;
  }
}

int16_t WidgetOfHitCode(intptr_t code) {
  switch (code) {
    case wInGoAway: return kTitleBarCloseWidget;
    case wInZoomIn: return kTitleBarRestoreWidget;
    case wInZoomOut: return kTitleBarZoomWidget;
    case wInWindowMenu: return kTitleBarIconWidget;
    case wInCollapseBox: return kTitleBarCollapseWidget;
    default: return -1;
  }
}

void DrawFrame(ToolboxWindow* window, intptr_t parameter) {
  WindowPortScope scope(window);
  const Rect content = ContentRect(window->record.port);
  SetThemeWindowIcon(window->titleIconID);
  SetThemeWindowTitle(window->title);
  if (parameter == 0) {
    DrawThemeWindowFrame(int16_t(window->frameType), &content, FrameState(window), uint16_t(window->attributes),
                         DrawWindowTitleText, window);
  } else if (const int16_t widget = WidgetOfHitCode(parameter); widget >= 0) {
    int16_t state = kThemeWindowInactive;
    if (window->hilited) state = (window->widgetState & kWidgetPressedBit) ? kThemeWidgetPressed : kThemeWindowActive;
    DrawThemeTitleBarWidget(int16_t(window->frameType), &content, state, uint16_t(window->attributes), widget);
  }
  if (window->attributes & kThemeWindowResizable) DrawGrowIcon(window);
}

int16_t HitTest(ToolboxWindow* window, intptr_t parameter) {
  if (!window->visible) return wNoHit;
  Point where = UnpackWindowDefPoint(int32_t(parameter));
  {
    WindowPortScope scope(window);
    GlobalToLocal(&where);
  }
  const Rect content = ContentRect(window->record.port);
  const Rect frame = GetThemeFrameRect(int16_t(window->frameType), window->attributes & kThemeWindowResizable, &content);
  if (!PtInRect(where, &frame)) return wNoHit;
  int16_t region = kWindowNoPartRgn;
  if (!FindThemeWindowPart(int16_t(window->frameType), &content, FrameState(window), uint16_t(window->attributes),
                           where, &region))
    return wNoHit;
  return HitCode(region, window->attributes);
}

void ComputeRegions(ToolboxWindow* window) {
  GrafPort& port = window->record.port;
  const Rect content = ContentRect(port);
  const int16_t type = int16_t(window->frameType);
  const uint16_t attributes = uint16_t(window->attributes);
  if (window->record.contRgn)
    GetThemeWindowRegion(type, &content, FrameState(window), attributes, kWindowContentRgn, window->record.contRgn);
  Rect structure = GetThemeFrameRect(type, attributes & kThemeWindowResizable, &content);
  Point origin = {0, 0};
  {
    WindowPortScope scope(window);
    LocalToGlobal(&origin);
  }
  OffsetRect(&structure, origin.h, origin.v);
  if (window->record.strucRgn) RectRgn(window->record.strucRgn, &structure);
  const Rect global = {Clamp16(int32_t(content.top) - port.portRect.top + origin.v),
                       Clamp16(int32_t(content.left) - port.portRect.left + origin.h),
                       Clamp16(int32_t(content.bottom) - port.portRect.top + origin.v),
                       Clamp16(int32_t(content.right) - port.portRect.left + origin.h)};
  const int16_t margins[4] = {Clamp16(int32_t(global.top) - structure.top), Clamp16(int32_t(global.left) - structure.left),
                              Clamp16(int32_t(structure.bottom) - global.bottom),
                              Clamp16(int32_t(structure.right) - global.right)};
  bool changed = false;
  for (int i = 0; i < 4; ++i) changed = changed || margins[i] != port.frameInsets[i];
  if (changed) SetPortFrameInsets(&port, margins);
  if (!EqualRect(&structure, &window->strucBox) || changed) {
    window->strucBox = structure;
    if (window->hwnd) ApplyWindowShape(window, &structure, true);
  }
}

void InitialiseFrame(ToolboxWindow* window, int16_t procID) {
  const WindowFrameSetup setup = WindowFrameSetupOfProcID(procID, window->goAwayFlag, window->windowClass == kDialogClass);
  window->attributes = setup.attributes;
  window->frameType = setup.frameType;
  window->backgroundBrush = setup.backgroundBrush;
  window->floating = setup.floating;
  window->dataHandle = NewHandleClear(2 * Size(sizeof(Rect)));
  if (!window->dataHandle || !*window->dataHandle) return;
  Rect screen;
  GetDesktopRect(&screen);
  const int16_t* m = window->record.port.frameInsets;
  const Rect standard = {Clamp16(int32_t(screen.top) + gMenuBarHeight + m[0]), Clamp16(int32_t(screen.left) + m[1]),
                         Clamp16(int32_t(screen.bottom) - m[2]), Clamp16(int32_t(screen.right) - m[3])};
  reinterpret_cast<Rect*>(*window->dataHandle)[1] = standard;
}

void GrowOutline(ToolboxWindow* window, intptr_t parameter) {
  Rect* outline = reinterpret_cast<Rect*>(parameter);
  if (!outline) return;
  int16_t w[4];
  GetThemeFrameWidthsForType(int16_t(window->frameType), window->attributes & kThemeWindowResizable, w);
  Rect r = {Clamp16(int32_t(outline->top) - w[0]), Clamp16(int32_t(outline->left) - w[1]),
            Clamp16(int32_t(outline->bottom) + w[2]), Clamp16(int32_t(outline->right) + w[3])};
  ShowGrowOutline(window, &r);
}

void DrawGrowBox(ToolboxWindow* window) {
  WindowPortScope scope(window);
  GrafPort& port = window->record.port;
  if (!port.clipRgn) return;
  ThemeDrawingState* state = nullptr;
  GetThemeDrawingState(&state);
  SetThemeBackground(window->backgroundBrush);
  const bool small = IsUtilityType(window->frameType);
  const Rect content = ContentRect(port);
  const int16_t back = small ? 12 : 15;
  const Point origin = {Clamp16(int32_t(content.bottom) - back), Clamp16(int32_t(content.right) - back)};
  RgnHandle saved = NewRgn();
  RgnHandle clip = NewRgn();
  if (saved && clip) {
    CopyRgn(port.clipRgn, saved);
    const Rect square = {origin.v, origin.h, Clamp16(int32_t(origin.v) + 15), Clamp16(int32_t(origin.h) + 15)};
    RectRgn(clip, &square);
    SectRgn(saved, clip, clip);
    SetClip(clip);
    if (window->attributes & kThemeWindowResizable) DrawThemeStandaloneGrowBox(small, origin, FrameState(window));
    else DrawThemeStandaloneNoGrowBox(small, origin);
    SetClip(saved);
  }
  DisposeRgn(clip);
  DisposeRgn(saved);
  SetThemeDrawingState(state, true);
}

}  // namespace

WindowFrameSetup WindowFrameSetupOfProcID(int16_t procID, bool closeBox, bool dialog) {
  WindowFrameSetup setup = {0, 0, closeBox ? uint32_t(kThemeWindowCloseBox) : 0u, 0};
  for (const ProcFrame& row : kProcFrames) {
    if (row.procID != procID) continue;
    setup.frameType = row.frameType;
    setup.backgroundBrush = row.brush ? row.brush
                            : dialog ? int16_t(kThemeBrushDialogBackground)
                                     : int16_t(kThemeBrushDocumentWindowBackground);
    setup.attributes |= row.attributes;
    return setup;
  }
  if (procID >= kFirstUtilityProc && procID <= kLastUtilityProc && (procID & 1)) {
    setup.frameType = (procID & 0x10) ? 9 : 8;
    setup.backgroundBrush = kThemeBrushUtilityWindowBackground;
    setup.attributes |= kThemeWindowHasTitle;
    if (procID & 0x2) setup.attributes |= kThemeWindowResizable;
    if (procID & 0x4) setup.attributes |= kThemeWindowZoomHorizontal;
    if (procID & 0x8) setup.attributes |= kThemeWindowZoomVertical;
    setup.floating = 1;
  }
  return setup;
}

int16_t StandardWindowDef(int16_t variation, ToolboxWindow* window, int16_t message, intptr_t parameter) {
  if (!window) return 0;
  switch (message) {
    case wDraw:
      DrawFrame(window, parameter);
      return 0;
    case wHit:
      return HitTest(window, parameter);
    case wCalcRgns:
      ComputeRegions(window);
      return 0;
    case wNew:
      InitialiseFrame(window, variation);
      return 0;
    case wDispose:
      DisposeHandleAndClear(&window->dataHandle);
      return 0;
    case wGrow:
      GrowOutline(window, parameter);
      return 0;
    case wDrawGIcon:
      DrawGrowBox(window);
      return 0;
    default:
      return 0;
  }
}

OSErr GetWindowRegion(ToolboxWindow* window, int16_t code, RgnHandle region) {
  if (!window || !region) return -50;
  const GrafPort& port = window->record.port;
  const Rect content = ContentRect(port);
  GetThemeWindowRegion(int16_t(window->frameType), &content, FrameState(window), uint16_t(window->attributes), code,
                       region);
  OffsetRgn(region, Clamp16(int32_t(port.globalOrigin.h) - port.portRect.left),
            Clamp16(int32_t(port.globalOrigin.v) - port.portRect.top));
  return noErr;
}

namespace {

OSErr RegionBounds(ToolboxWindow* window, int16_t code, Rect* bounds) {
  if (!window || !bounds) return -50;
  RgnHandle region = NewRgn();
  if (!region) return -108;
  GetWindowRegion(window, code, region);
  *bounds = GetRgnBBox(region);
  DisposeRgn(region);
  return noErr;
}

}  // namespace

OSErr GetWindowStructureBounds(ToolboxWindow* window, Rect* bounds) {
  return RegionBounds(window, kWindowStructureRgn, bounds);
}

OSErr GetWindowContentBounds(ToolboxWindow* window, Rect* bounds) {
  return RegionBounds(window, kWindowContentRgn, bounds);
}

OSErr GetWindowFrameWidths(ToolboxWindow* window, Rect* widths) {
  Rect structure, content;
  if (!widths) return -50;
  if (const OSErr error = GetWindowStructureBounds(window, &structure)) return error;
  GetWindowContentBounds(window, &content);
  *widths = Rect{Clamp16(int32_t(content.top) - structure.top), Clamp16(int32_t(content.left) - structure.left),
                 Clamp16(int32_t(structure.bottom) - content.bottom), Clamp16(int32_t(structure.right) - content.right)};
  return noErr;
}

void DrawWindowWidgetState(ToolboxWindow* window, int16_t part, int16_t state) {
  if (!window) return;
  const int16_t widget = WidgetOfHitCode(part - 2);
  WindowPortScope scope(window);
  if (ThemeSettingBeginsWith(kTitleAgainSetting, 'Y'))
    DrawFrame(window, 0);
  if (widget < 0) return;
  const Rect content = ContentRect(window->record.port);
  SetThemeWindowIcon(window->titleIconID);
  DrawThemeTitleBarWidget(int16_t(window->frameType), &content, state, uint16_t(window->attributes), widget);
}

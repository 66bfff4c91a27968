// Drawing a window's frame: the box of its type, its widgets, and its title
// in the theme's window-title effect or in the built-in look.
#include "toolbox/appearance/theme_window_frames.h"

#include "toolbox/appearance/mac_look_renderer.h"
#include "toolbox/appearance/theme_boxes.h"
#include "toolbox/appearance/theme_drawing_state.h"
#include "toolbox/appearance/theme_fonts.h"
#include "toolbox/graphics/colors.h"

namespace {

constexpr RGBColor kInactiveTitle = {0xECEC, 0xE9E9, 0xD8D8};
constexpr RGBColor kBlack = {0, 0, 0};
constexpr RGBColor kWhite = {0xFFFF, 0xFFFF, 0xFFFF};

// Lays out the title through GetThemeWindowPartRect, which leaves only the room between the icon
// and the innermost end widget. An empty result means there is no title bar or no room left, and
// nothing is drawn or changed.
void DrawTitle(int16_t type, const Rect* content, int16_t state, uint16_t attributes, EffectTitleProc title,
               void* userData) {
  GrafPtr port = GetPort();
  Rect r;
  if (!GetThemeWindowPartRect(type, content, state, attributes, kWindowTitleTextRgn, &r) || EmptyRect(&r)) return;
  const bool wasFrameMode = port->frameMode != 0;
  // The part rectangle is in content coordinates, while the drawing below runs in frame mode, so
  // it is shifted by the port's insets first. OffsetRect takes the horizontal amount first, hence
  // index 1 before index 0.
  OffsetRect(&r, port->frameInsets[1], port->frameInsets[0]);
  SetPortFrameMode(port, true);
  UseThemeFont(type == 8 || type == 9 ? kThemeUtilityWindowTitleFont : kThemeWindowTitleFont);
  // Raised for the whole of the title drawing and lowered again at the end; a return added in
  // between would leave the depth and the port's frame mode wrong for later drawing.
  ++gThemeTextDepth;
  ThemeTextEffect effect;
  // An effect supplied by the theme takes over the drawing completely and calls the title
  // procedure through proc; the colours below are used only without one.
  if (GetThemeTextEffect(kEffectElementWindowTitle, state, &effect)) {
    EffectTextProc proc;
    proc.title = title;
    proc.userData = userData;
    VemoDrawEffectText(&effect, kEffectWindowTitle, &proc, &r);
  } else if (state != kThemeWindowInactive) {
    // A black shadow one pixel right and down under white text.
    Rect shadow = r;
    OffsetRect(&shadow, 1, 1);
    RGBForeColor(&kBlack);
    title(&shadow, 24, true, userData);
    RGBForeColor(&kWhite);
    title(&r, 24, true, userData);
  } else {
    RGBForeColor(&kInactiveTitle);
    title(&r, 24, true, userData);
  }
  --gThemeTextDepth;
  SetPortFrameMode(port, wasFrameMode);
}

}  // namespace

// Both paths give noErr when there is no content rectangle or port, so a caller can't tell from
// the result whether anything was drawn.
OSErr DrawThemeWindowFrame(int16_t type, const Rect* content, int16_t state, uint16_t attributes,
                           EffectTitleProc title, void* userData) {
  if (!IsMacLookTheme()) return DrawThemeWindowFrameStandard(type, content, state, attributes, title, userData);
  if (!content || !GetPort()) return noErr;
  ThemeDrawingState* saved = nullptr;
  GetThemeDrawingState(&saved);
  DrawMacWindowFrame(type, content, state, attributes, title, userData);
  SetThemeDrawingState(saved, true);
  return noErr;
}

// The box goes down first because the widgets and the title are painted on top of it. The port's
// drawing state is saved before the first step and put back after the last.
OSErr DrawThemeWindowFrameStandard(int16_t type, const Rect* content, int16_t state, uint16_t attributes,
                                   EffectTitleProc title, void* userData) {
  if (!content || !GetPort()) return noErr;
  ThemeDrawingState* saved = nullptr;
  GetThemeDrawingState(&saved);
  DrawThemeBox(true, false, content, attributes & kThemeWindowResizable, type, state, 0);
  if (attributes & kThemeWindowCloseBox) DrawThemeTitleBarWidget(type, content, state, attributes, kTitleBarCloseWidget);
  // Either zoom direction is enough for the one widget: attributes 0x08 draw the zoom widget,
  // 0x208 the restore widget in the same place.
  if (attributes & (kThemeWindowZoomHorizontal | kThemeWindowZoomVertical))
    DrawThemeTitleBarWidget(type, content, state, attributes,
                            (attributes & kThemeWindowZoomed) ? kTitleBarRestoreWidget : kTitleBarZoomWidget);
  if (attributes & kThemeWindowCollapseBox)
    DrawThemeTitleBarWidget(type, content, state, attributes, kTitleBarCollapseWidget);
  if (attributes & kThemeWindowHasTitle) {
    DrawThemeTitleBarWidget(type, content, state, attributes, kTitleBarIconWidget);
    if (title) DrawTitle(type, content, state, attributes, title, userData);
  }
  SetThemeDrawingState(saved, true);
  return noErr;
}

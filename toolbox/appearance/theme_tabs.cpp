// The pane under a row of tabs, and one tab with its title.
#include "toolbox/appearance/theme_boxes.h"
#include "toolbox/appearance/theme_drawing_state.h"
#include "toolbox/appearance/theme_fonts.h"
#include "toolbox/appearance/theme_images.h"
#include "toolbox/graphics/colors.h"

namespace {

// The pane has to be wider and taller than this once two pixels are off its right and bottom: a 7
// by 7 rectangle leaves 5 and is drawn, a 6 by 6 one leaves 4 and is not.
constexpr int16_t kMinimumPane = 4;
constexpr int32_t kPaneWidget = 0x2700;

// Two joined segments, the second starting where the first ends. The port keeps the grey as its
// foreground colour afterwards.
void Line(uint16_t grey, int32_t h1, int32_t v1, int32_t h2, int32_t v2, int32_t h3, int32_t v3) {
  const RGBColor colour = {grey, grey, grey};
  RGBForeColor(&colour);
  MoveTo(int16_t(h1), int16_t(v1));
  LineTo(int16_t(h2), int16_t(v2));
  LineTo(int16_t(h3), int16_t(v3));
}

bool HasWidget(int32_t id) {
  ThemeValues values = GetCurrentThemeValues();
  Size size = 0;
  return values && GetCollectionItem(values, kThemeWidgetTag, id, &size, nullptr) == noErr;
}

}  // namespace

void DrawThemeTabPane(const Rect* r, int16_t state) {
  if (!r || !GetPort()) return;
  Rect pane = *r;
  // Leaves room for the two shadow lines inside r: with r's right at 100 the frame's last column
  // is 97, and the shadows take 98 and 99.
  pane.right = int16_t(pane.right - 2);
  pane.bottom = int16_t(pane.bottom - 2);
  if (int32_t(pane.right) - pane.left <= kMinimumPane || int32_t(pane.bottom) - pane.top <= kMinimumPane) return;
  ThemeDrawingScope scope;
  // The widget is only looked up, not drawn; its presence for this state picks the lighter fill.
  const uint16_t back = HasWidget(kPaneWidget + state) ? 0xE000 : 0xC000;
  const RGBColor backColour = {back, back, back};
  RGBBackColor(&backColour);
  EraseRect(&pane);
  const RGBColor frame = {0x9000, 0x9000, 0x9000};
  RGBForeColor(&frame);
  FrameRect(&pane);
  Line(0xB000, pane.right, pane.top + 1, pane.right, pane.bottom, pane.left + 1, pane.bottom);
  Line(0xC000, pane.right + 1, pane.top + 1, pane.right + 1, pane.bottom + 1, pane.left + 1, pane.bottom + 1);
}

void DrawThemeTab(const Rect* r, int16_t style, int16_t direction, ThemeTabTitleDrawProc title, void* userData) {
  if (!r || !GetPort()) return;
  ThemeDrawingState* saved = nullptr;
  GetThemeDrawingState(&saved);
  NormalizeThemeDrawingState();
  Rect tab = *r;
  tab.top = int16_t(tab.top + 1);
  if (style == kThemeTabFront) {
    const int16_t right = tab.right;
    tab.right = int16_t(tab.right + 1);
    DrawThemeShading(&tab, kThemeBoxTabFront, 0);
    DrawThemeBox(false, true, &tab, false, kThemeBoxTabFront, 1, 0);
    DrawThemeShading(&tab, kThemeBoxTabFront, 1);
    // The row at tab.bottom lies just below the tab's rectangle. Its grey equals the pane's
    // lighter fill, and it stops at the unwidened right edge.
    const RGBColor join = {0xE000, 0xE000, 0xE000};
    RGBForeColor(&join);
    MoveTo(int16_t(tab.left + 1), tab.bottom);
    LineTo(right, tab.bottom);
    tab.right = right;
  } else {
    tab.left = int16_t(tab.left + 1);
    DrawThemeShading(&tab, kThemeBoxTabBack, 0);
    DrawThemeBox(false, true, &tab, false, kThemeBoxTabBack, 1, 0);
    DrawThemeShading(&tab, kThemeBoxTabBack, 1);
  }
  // Back to the caller's state for the title, but without disposing of it, because the last call
  // restores it once more after the font change.
  SetThemeDrawingState(saved, false);
  // A front tab {0, 0, 20, 60} has its top at 1 by now and gives the title {3, 2, 18, 58}; a back
  // tab also lost a column on the left, so it gives {3, 3, 18, 58}.
  tab = Rect{int16_t(tab.top + 2), int16_t(tab.left + 2), int16_t(tab.bottom - 2), int16_t(tab.right - 2)};
  if (title) {
    UseThemeFont(kThemeTabTitleFont);
    // Effect text comes with the effect-text drawing; until then the
    // title procedure draws every title.
    title(&tab, style, direction, 24, true, userData);
  }
  SetThemeDrawingState(saved, true);
}

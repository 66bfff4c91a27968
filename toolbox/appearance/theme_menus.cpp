// Menu cells painted from the theme's widget images and text effects, or
// in the fixed cream, blue and grey of the built-in look.
#include "toolbox/appearance/theme_menus.h"

#include "toolbox/appearance/theme_brushes.h"
#include "toolbox/appearance/theme_drawing_state.h"
#include "toolbox/appearance/theme_fonts.h"
#include "toolbox/appearance/theme_images.h"
#include "toolbox/core/resources.h"
#include "toolbox/graphics/colors.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/pictures.h"

namespace {

constexpr RGBColor kBlack = {0, 0, 0};
constexpr RGBColor kWhite = {0xFFFF, 0xFFFF, 0xFFFF};
constexpr int32_t kMenuBarImageBase = 0x2700;   // widget 39 + state
constexpr int32_t kMenuItemSelectedImage = 0x2801;  // widget 40, state 1
constexpr uint16_t kEraseRectOpcode = 0x32;
constexpr int16_t kItemMargin = 16;
constexpr int16_t kSmallIconSide = 16;
constexpr int16_t kIconIdBase = 256;
constexpr int32_t kSmallIconBytes = 32;
constexpr int16_t kIconDepth = 24;

// While this is null, the menu bar is drawn in whatever port is current.
MenuBarPortProc gMenuBarPort = nullptr;
void DefaultIconSize(int16_t, int16_t* width, int16_t* height) {
  if (width) *width = 32;
  if (height) *height = 32;
}
void NoIcon(const Rect*, int16_t, bool) {}
// The two icon hooks start with working defaults and are never null, so DrawItemIcon calls them
// without a test.
MenuIconSizeProc gMenuIconSize = DefaultIconSize;
MenuItemIconProc gMenuItemIcon = NoIcon;

// The last images fetched, one buffer per look-up.
ThemeImage gBarImage;
ThemeImage gItemImage;

// Any state other than selected and hovered, dimmed included, gets the cream.
const RGBColor& CellColour(int16_t state) {
  return state == kThemeMenuSelected ? kMenuSelectionBlue : state == kThemeMenuHovered ? kMenuHoverBlue : kMenuCream;
}

// The menu-bar port current while it lives, when there is one.
class MenuBarPortScope {
 public:
  // Remembers the port that was current, even when it does not switch, so the destructor can
  // compare and restore in every case.
  MenuBarPortScope() : previous_(GetPort()) {
    GrafPtr bar = gMenuBarPort ? gMenuBarPort() : nullptr;
    if (bar && bar != previous_) SetPort(bar);
  }
  ~MenuBarPortScope() {
    if (GetPort() != previous_) SetPort(previous_);
  }
  MenuBarPortScope(const MenuBarPortScope&) = delete;
  MenuBarPortScope& operator=(const MenuBarPortScope&) = delete;

 private:
  GrafPtr previous_;
};

// Writes the erase into a picture being recorded; with no picture open it does nothing.
void RecordErase(const Rect* r) {
  GrafPtr port = GetPort();
  if (!port || !port->picSave) return;
  // Pictures store numbers with the high byte first, so the bytes are split by hand instead of
  // copied from memory: a top of 0x0102 becomes 01, 02.
  const uint8_t bytes[8] = {uint8_t(uint16_t(r->top) >> 8),    uint8_t(r->top),    uint8_t(uint16_t(r->left) >> 8),
                            uint8_t(r->left),                  uint8_t(uint16_t(r->bottom) >> 8), uint8_t(r->bottom),
                            uint8_t(uint16_t(r->right) >> 8),  uint8_t(r->right)};
  PutPicOpcode(kEraseRectOpcode, bytes, 8);
}

// The menu brush over the rectangle.
void ErasePane(const Rect* r) {
  SetThemeBackground(kThemeBrushMenuBackground);
  GrafPtr port = GetPort();
  // A hidden pen, with pnVis below zero, stops only the painting. QuickDraw hides the pen while a
  // picture is recorded, and that is when RecordErase still has to run.
  if (port && port->pnVis >= 0) {
    if (port->bkPixPat) FillRectPixPat(r, port->bkPixPat);
    else EraseRectXY(r->top, r->left, r->right, r->bottom);
  }
  RecordErase(r);
}

// The text size of the menu-item font.
int16_t ItemFontSize() {
  // The 12 stands unless GetThemeFont writes another size.
  int16_t size = 12;
  char face[kThemeFontNameSize];
  GetThemeFont(GetCurrentThemeValues(), kThemeMenuItemFont, face, &size, nullptr);
  return size;
}

// A 'SICN' drawn black where its bits are set; false without one.
bool PlotSmallIcon(int16_t id, int16_t top, int16_t left) {
  Handle icon = GetResource(FourCharCode("SICN"), id);
  if (!icon || !*icon || GetHandleSize(icon) < kSmallIconBytes) return false;
  RGBForeColor(&kBlack);
  const uint8_t* bits = reinterpret_cast<const uint8_t*>(*icon);
  // Each row is two bytes with the leftmost pixel in the highest bit: row 3, column 10 is bit 0x20
  // of byte 7.
  for (int16_t row = 0; row < kSmallIconSide; ++row)
    for (int16_t column = 0; column < kSmallIconSide; ++column)
      if (bits[row * 2 + column / 8] & (0x80 >> (column % 8))) {
        const Rect dot = {int16_t(top + row), int16_t(left + column), int16_t(top + row + 1),
                          int16_t(left + column + 1)};
        PaintRect(&dot);
      }
  return true;
}

// The icon of an item at the cell's left; its width.
int16_t DrawItemIcon(const Rect* r, int16_t state, const MenuItemRecord* item) {
  // The returned width moves the item's title to the right, so an item without an icon must return
  // 0.
  if (!item->iconNumber) return 0;
  const int16_t mid = int16_t((int32_t(r->top) + r->bottom) / 2);
  const int16_t left = int16_t(r->left + kItemMargin);
  // Icon resources are numbered from 256, so icon number 1 means id 257.
  const int16_t id = int16_t(item->iconNumber + kIconIdBase);
  const bool enabled = state != kThemeMenuDimmed;
  // For items with icons, keyEquivalent can hold a marker for the kind of icon instead of a
  // shortcut.
  if (item->keyEquivalent == kLargeIconKey) {
    const Rect box = {int16_t(mid - 8), left, int16_t(mid + 8), int16_t(left + kSmallIconSide)};
    gMenuItemIcon(&box, id, enabled);
    return kSmallIconSide;
  }
  // A missing resource returns 0, which closes the gap the icon would have taken.
  if (item->keyEquivalent == kSmallIconKey)
    return PlotSmallIcon(id, int16_t(mid - 8), left) ? kSmallIconSide : int16_t(0);
  int16_t width = 32, height = 32;
  // The size hook gets the plain icon number, while the drawing hook gets the resource id.
  gMenuIconSize(item->iconNumber, &width, &height);
  const int16_t top = int16_t(mid - height / 2);
  const Rect box = {top, left, int16_t(top + height), int16_t(left + width)};
  gMenuItemIcon(&box, id, enabled);
  return width;
}

void DrawCheckMark(const Rect* r, int16_t size) {
  FontInfo info{};
  GetFontInfo(&info);
  // Centres the font's ascent and descent in the row: a height of 16 with ascent 10 and descent 3
  // puts the baseline 11 below the top.
  const int16_t baseline =
      int16_t(r->top + (int32_t(r->bottom) - r->top - info.descent - info.ascent) / 2 + info.ascent);
  MoveTo(r->left, baseline);
  Move(6, 0);
  PenSize(2, 1);
  // With size 12 the pen goes back 2 and up 3, draws 3 right and down, then 3 right and 9 up. The
  // last Move brings it down 9 again, so it ends on the baseline.
  Move(int16_t(-(size / 6)), int16_t(-(size / 4)));
  Line(int16_t(size / 4), int16_t(size / 4));
  PenSize(1, 1);
  Line(int16_t(size / 4), int16_t(-(3 * size / 4)));
  Move(0, int16_t(3 * size / 4));
}

// A solid triangle pointing right, its tip 2 pixels inside the right edge.
void DrawSubmenuArrow(const Rect* t, int16_t size) {
  const int16_t half = int16_t(size / 2);
  const int16_t middle = int16_t((int32_t(t->top) + t->bottom) / 2);
  // Draws vertical strokes from the tall left side to the tip. With size 12 they run from right -
  // 8 to right - 2, each 2 units shorter than the one before.
  for (int16_t i = half; i >= 0; --i) {
    MoveTo(int16_t(t->right - i - 2), int16_t(middle - i));
    Line(0, int16_t(2 * i + 1));
  }
}

}  // namespace

void SetThemeMenuBarPort(MenuBarPortProc port) { gMenuBarPort = port; }

// Passing null for either hook brings back its default.
void SetThemeMenuIcons(MenuIconSizeProc size, MenuItemIconProc draw) {
  gMenuIconSize = size ? size : DefaultIconSize;
  gMenuItemIcon = draw ? draw : NoIcon;
}

void DrawThemeMenuBarBackground(const Rect* r, int16_t state) {
  if (!r) return;
  // The port is chosen before the drawing scope opens. Objects die in reverse order, so that scope
  // ends while the bar's port is still current.
  MenuBarPortScope bar;
  if (!GetPort()) return;
  ThemeDrawingScope scope;
  if (GetThemeImage(kThemeWidgetTag, kMenuBarImageBase + state, &gBarImage)) {
    DrawThemeImageHalves(&gBarImage, r);
    return;
  }
  RGBBackColor(&CellColour(state));
  EraseRect(r);
  // The last two rows of the built-in bar are a white line and, beneath it, the rule.
  RGBForeColor(&kWhite);
  MoveTo(r->left, int16_t(r->bottom - 2));
  LineTo(r->right, int16_t(r->bottom - 2));
  RGBForeColor(&kMenuBarRule);
  MoveTo(r->left, int16_t(r->bottom - 1));
  LineTo(r->right, int16_t(r->bottom - 1));
}

void DrawThemeMenuTitle(const Rect* r, int16_t state, EffectTitleProc proc, void* userData) {
  if (!r) return;
  MenuBarPortScope bar;
  if (!GetPort()) return;
  ThemeDrawingScope scope;
  // The depth counter is shared, so every increment needs its decrement on the way out. An early
  // return added between them would leave it raised for later drawing.
  ++gThemeTextDepth;
  DrawThemeMenuBarBackground(r, state);
  if (proc) {
    UseThemeFont(kThemeMenuTitleFont);
    ++gThemeTextDepth;
    ThemeTextEffect effect;
    // With an effect, the title procedure is handed to VemoDrawEffectText; without one it is
    // called once, in a colour chosen by state.
    if (GetThemeTextEffect(kEffectElementMenuTitle, state, &effect)) {
      EffectTextProc effectProc;
      effectProc.title = proc;
      effectProc.userData = userData;
      VemoDrawEffectText(&effect, kEffectMenuTitle, &effectProc, r);
    } else {
      RGBForeColor(state == kThemeMenuDimmed ? &kMenuGrey : state == kThemeMenuSelected ? &kWhite : &kBlack);
      proc(r, kIconDepth, true, userData);
    }
    --gThemeTextDepth;
  }
  --gThemeTextDepth;
}

void EraseMenuPaneBackground(const Rect* r) {
  if (!r || !GetPort()) return;
  ThemeDrawingScope scope;
  ErasePane(r);
}

void DrawThemeMenuItem(const Rect* r, int16_t state, int16_t itemType, EffectTitleProc proc, MenuItemRecord* item) {
  if (!r || !GetPort()) return;
  ThemeDrawingScope scope;
  ++gThemeTextDepth;
  // Each background also covers the first row of the item below.
  Rect below = *r;
  below.bottom = int16_t(below.bottom + 1);
  // Dimmed items keep the plain menu background. Any other state, hovered included, uses the one
  // selected image.
  if (state == kThemeMenuNormal || state == kThemeMenuDimmed) {
    ErasePane(&below);
  } else if (GetThemeImage(kThemeWidgetTag, kMenuItemSelectedImage, &gItemImage)) {
    DrawThemeImageHalves(&gItemImage, &below);
  } else {
    RGBBackColor(&CellColour(state));
    EraseRect(r);
  }
  if (proc && item) {
    UseThemeFont(kThemeMenuItemFont);
    // A leading '-' makes the item a separator, drawn in the item's own rectangle; icon, title,
    // mark and arrow are all skipped.
    if (item->text && item->text[0] == '-') {
      DrawThemeMenuSeparator(&item->rect);
    } else {
      const int16_t iconWidth = DrawItemIcon(r, state, item);
      Rect t = *r;
      // The title starts after the margin and the icon: with a 16-pixel icon it begins 32 from the
      // cell's left. The right edge is unchanged, and the submenu arrow is placed against it.
      t.left = int16_t(t.left + kItemMargin + iconWidth);
      ++gThemeTextDepth;
      RGBColor arrow = kBlack;
      ThemeTextEffect effect;
      if (GetThemeTextEffect(kEffectElementMenuItem, state, &effect)) {
        EffectTextProc effectProc;
        effectProc.title = proc;
        effectProc.userData = item;
        VemoDrawEffectText(&effect, kEffectMenuItem, &effectProc, &t);
        // The arrow takes the colour of the effect's last display, so that it matches the title.
        // An effect with no displays leaves it black.
        if (effect.count > 0) arrow = effect.displays[effect.count - 1].color;
      } else {
        // A dimmed item gets no light copy under its grey text.
        arrow = state == kThemeMenuSelected ? kWhite : state == kThemeMenuDimmed ? kMenuGrey : kBlack;
        RGBForeColor(&arrow);
        proc(&t, kIconDepth, true, item);
      }
      --gThemeTextDepth;
      const int16_t size = ItemFontSize();
      const uint8_t key = item->keyEquivalent;
      // The mark is ignored for the three special key values; for a hierarchical item the Menu
      // Manager keeps the submenu's id in that field, not a character.
      if (item->mark && key != kHierarchicalKey && key != kLargeIconKey && key != kSmallIconKey) {
        if (item->mark == kCheckMark) DrawCheckMark(r, size);
        else DrawChar(item->mark);
      }
      if (itemType == kThemeMenuItemHierarchical) {
        // The colour is set again because the title and mark drawing may have changed it.
        RGBForeColor(&arrow);
        DrawSubmenuArrow(&t, size);
      }
    }
  }
  --gThemeTextDepth;
}

void DrawThemeMenuSeparator(const Rect* r) {
  if (!r || !GetPort()) return;
  ThemeDrawingScope scope;
  const int16_t width = int16_t(r->right - r->left), height = int16_t(r->bottom - r->top);
  // The shape decides the direction, and a square counts as horizontal. A cell 100 wide and 16
  // high at 0, 0 gets a grey line on row 8 and a white one on row 9, both from 4 to 96.
  if (width >= height) {
    const int16_t mid = int16_t((int32_t(r->top) + r->bottom) / 2);
    RGBForeColor(&kMenuGrey);
    MoveTo(int16_t(r->left + 4), mid);
    Line(int16_t(width - 8), 0);
    RGBForeColor(&kWhite);
    MoveTo(int16_t(r->left + 4), int16_t(mid + 1));
    Line(int16_t(width - 8), 0);
  } else {
    // The upright form runs along the left edge over the full height, without the inset of 4 used
    // above.
    RGBForeColor(&kMenuGrey);
    MoveTo(r->left, r->top);
    Line(0, height);
    RGBForeColor(&kWhite);
    MoveTo(int16_t(r->left + 1), r->top);
    Line(0, height);
  }
}

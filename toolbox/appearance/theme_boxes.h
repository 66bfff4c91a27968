// Theme boxes: every framed rectangle of the interface (window frames,
// edit-text and list frames, focus and group frames, button bodies, tabs)
// drawn from the theme's eight frame pieces of its type and state, or by
// hand in a grey look; the frame widths and margins callers place content
// with; the tab pane and tabs.
#pragma once

#include <cstdint>

#include "toolbox/appearance/theme_buttons.h"
#include "toolbox/appearance/theme_values.h"
#include "toolbox/graphics/quickdraw.h"

// Box types, shared with the theme's MARGIN elements.
enum : int16_t {
  kThemeBoxDocumentWindow = 0,
  kThemeBoxDialogWindow = 1,
  kThemeBoxMovableDialogWindow = 2,
  kThemeBoxAlertWindow = 3,
  kThemeBoxMovableAlertWindow = 4,
  kThemeBoxPlainDialogWindow = 5,
  kThemeBoxShadowDialogWindow = 6,
  kThemeBoxPopupWindow = 7,
  kThemeBoxUtilityWindow = 8,
  kThemeBoxUtilitySideWindow = 9,
  kThemeBoxEditText = 1000,
  kThemeBoxList = 1001,
  kThemeBoxFocus = 1002,
  kThemeBoxGreyFrame = 1003,
  kThemeBoxPushButton = 1004,
  kThemeBoxPopupButton = 1005,
  kThemeBoxButtonBody = 1006,
  kThemeBoxBevelButton = 1007,
  kThemeBoxPlainButtonBody = 1008,
  kThemeBoxTabFront = 1009,
  kThemeBoxTabBack = 1010,
};
// Box flags.
constexpr uint16_t kThemeBoxDefault = 0x01;
constexpr uint16_t kThemeBoxUnderMouse = 0x40;
// Tab style of the front tab.
constexpr int16_t kThemeTabFront = 3;

// originMode: the rectangle is in content coordinates of a window port and
// is drawn over its frame; centre: the theme's centre piece fills the
// inside; withBorder: the system border widens window frames.
void DrawThemeBox(uint8_t originMode, uint8_t centre, const Rect* r, uint8_t withBorder, int16_t type,
                  int16_t state, uint16_t flags);
void DrawThemeBoxStandard(uint8_t originMode, uint8_t centre, const Rect* r, uint8_t withBorder,
                          int16_t type, int16_t state, uint16_t flags);
// One-pixel bevel: top-left colour on the left and top, the other on the
// right and bottom.
void DrawBevelRect(const Rect* r, const RGBColor* topLeft, const RGBColor* bottomRight);
void DrawThemeEditTextFrame(const Rect* r);
void DrawThemeListBoxFrame(const Rect* r, int16_t state);
// Nothing when the rectangle less 2 at the right and bottom is 4 pixels
// wide or high or less.
void DrawThemeTabPane(const Rect* r, int16_t state);
// The title procedure draws a tab's title into the rectangle.
using ThemeTabTitleDrawProc = void (*)(const Rect* r, int16_t style, int16_t direction, int16_t depth,
                                       uint8_t colorDevice, void* userData);
void DrawThemeTab(const Rect* r, int16_t style, int16_t direction, ThemeTabTitleDrawProc title,
                  void* userData);

// The type's insets with its shadow added to the side it falls on.
void GetThemeWindowFrameInsets(int16_t type, ThemeFrameInsets* insets);
// The same from the theme's item or the built-in table, whatever the look.
void GetStandardWindowFrameInsets(int16_t type, ThemeFrameInsets* insets);
// Top, left, bottom, right.
void GetThemeFrameWidthsForType(int16_t type, uint8_t withBorder, int16_t widths[4]);
// How far a button body extends beyond its content: top, left, bottom,
// right; the default button's extra margin when withDefault is nonzero and
// the flags have kThemeBoxDefault.
void GetThemeBoxMargins(int16_t type, int16_t withDefault, uint16_t flags, int16_t margins[4]);
OSErr GetThemeButtonBackgroundBounds(const Rect* content, int16_t kind, const ThemeButtonDrawInfo* info,
                                     Rect* bounds);
// A control's rectangle grown by the theme margins of its kind (edit texts
// 272 and 274; push buttons, check boxes and radio buttons 368 to 370).
void GetThemeControlFrameRect(int16_t procID, const Rect* controlRect, Rect* frame);

// The frame border width of the system, cached until the caches are
// flushed: the profile value less 1, at least 0.
int16_t GetSystemBorderWidth();
// A "BorderWidth" profile value in pixels (negative: twips) as the width
// the frames add.
int16_t BorderWidthFromProfile(int32_t value);

// Theme buttons: push buttons, check boxes, radio buttons, bevel and pop-up
// buttons drawn from a kind and a draw-info record (background, body, label
// through the caller's procedure, focus ring), and the rectangles of their
// label, mark and pop-up arrow.
#pragma once

#include <cstdint>

#include "toolbox/appearance/theme_brushes.h"
#include "toolbox/graphics/quickdraw.h"

struct ThemeButtonDrawInfo {
  int32_t state;      // 0 inactive, 1 active, 2 pressed
  int16_t value;      // 1 on, anything else off
  int16_t adornment;  // 0x01 default button, 0x04 focus ring, 0x40 under the mouse
};

constexpr int16_t kThemeAdornmentDefault = 0x01;
constexpr int16_t kThemeAdornmentFocus = 0x04;
constexpr int16_t kThemeAdornmentUnderMouse = 0x40;

// Button kinds.
enum : int32_t {
  kThemePushButton = 0,
  kThemeCheckBox = 1,
  kThemeRadioButton = 2,
  kThemeBevelButton = 3,
  kThemePopupButton = 5,
  kThemeSmallBevelButton = 8,
  kThemeMediumBevelButton = 9,
  kThemeSmallCheckBox = 13,
  kThemeSmallRadioButton = 14,
  kThemeSmallPopupButton = 17,
  kThemeLargePopupButton = 18,
  kThemeMiniCheckBox = 19,
  kThemeMiniRadioButton = 20,
  kThemePushButtonInset2 = 26,
  kThemePushButtonInset4 = 27,
  kThemeRoundButton = 34,  // Mac look only
};

// The label procedure: (rectangle, kind, draw info, user data, depth,
// colour device).
using ThemeButtonLabelProc = void (*)(const Rect* r, int32_t kind, const ThemeButtonDrawInfo* info, void* userData,
                                      int16_t depth, uint8_t colorDevice);

// The previous draw info is not used. 0.
OSErr DrawThemeButton(const Rect* r, int32_t kind, const ThemeButtonDrawInfo* info,
                      const ThemeButtonDrawInfo* previous, ThemeEraseProc erase, ThemeButtonLabelProc label,
                      void* userData);
void VemoDrawThemeButton(const Rect* r, int32_t kind, const ThemeButtonDrawInfo* info,
                         const ThemeButtonDrawInfo* previous, ThemeEraseProc erase, ThemeButtonLabelProc label,
                         void* userData);
// The rectangle left for the label. 0.
OSErr GetThemeButtonContentBounds(const Rect* r, int32_t kind, const ThemeButtonDrawInfo* info, Rect* content);
void GetCheckMarkSize(int16_t* height, int16_t* width, int32_t kind);
void GetPopupArrowRect(const Rect* button, const ThemeButtonDrawInfo* info, Rect* arrow);
void DrawPopupArrow(const Rect* arrow, int16_t state);

// The push-button label procedure: userData is the control; its title and
// justification come from the Control Manager's hook.
void DrawPushButtonLabel(const Rect* r, int32_t kind, const ThemeButtonDrawInfo* info, void* userData,
                         int16_t depth, uint8_t colorDevice);
// The label of a pressed push button: one pixel right and down, edges at or
// beyond 32000 staying.
void NudgeButtonLabel(Rect* r);
// What the label shows of a title: an "ICON:" title loses everything up to
// its first ",".
const char* PushButtonLabelText(const char* title);
// Installed by the Control Manager: the control's title (UTF-8) and
// justification; false when it has none.
struct ButtonLabelHooks {
  bool (*controlTitle)(void* control, const char** title, int16_t* justification);
};
extern ButtonLabelHooks gButtonLabelHooks;

// Effect text: a title or label drawn once per display of the theme's text
// effect (a shadow, an outline or a glow under the text itself), each in
// its own colour and at its own offset, through the caller's own text
// procedure; and the depth of theme text drawing that the font selection
// reads.
#pragma once

#include <cstdint>

#include "toolbox/appearance/theme_values.h"
#include "toolbox/graphics/quickdraw.h"

// Vector types: the form of the caller's text procedure.
enum : int16_t {
  kEffectTabTitle = 1000,
  kEffectButtonLabel = 1001,
  kEffectWindowTitle = 1002,
  kEffectMenuTitle = 1003,
  kEffectMenuItem = 1004,
  kEffectStaticText = 1005,
};
// Elements of the effects, keyed element * 256 + state.
enum : int16_t {
  kEffectElementPushButton = 0,
  kEffectElementCheckBox = 1,
  kEffectElementRadioButton = 2,
  kEffectElementPopupButton = 5,
  kEffectElementStaticText = 127,
  kEffectElementTab = 1000,
  kEffectElementWindowTitle = 1002,
  kEffectElementMenuTitle = 1003,
  kEffectElementMenuItem = 1004,
};

using EffectTabTitleProc = void (*)(const Rect* r, int32_t argument1, int32_t argument2, int16_t depth,
                                    uint8_t colorDevice, void* userData);
using EffectButtonLabelProc = void (*)(const Rect* r, int32_t argument1, int32_t argument2, void* userData,
                                       int16_t depth, uint8_t colorDevice);
// Window titles, menu titles and menu items.
using EffectTitleProc = void (*)(const Rect* r, int16_t depth, uint8_t colorDevice, void* userData);
using EffectStaticTextProc = void (*)(const Rect* r, int16_t argument1, int16_t depth, uint8_t colorDevice,
                                      void* userData);

// The caller's procedure in the form of its vector type, with the
// arguments that type takes.
struct EffectTextProc {
  EffectTabTitleProc tabTitle = nullptr;        // 1000
  EffectButtonLabelProc buttonLabel = nullptr;  // 1001
  EffectTitleProc title = nullptr;              // 1002 to 1004
  EffectStaticTextProc staticText = nullptr;    // 1005
  int32_t argument1 = 0, argument2 = 0;
  void* userData = nullptr;
};

// The text drawn once per display into the current port, the clip narrowed
// to each offset rectangle and put back afterwards. An unknown vector type
// is reported and draws nothing.
void VemoDrawEffectText(const ThemeTextEffect* effect, int16_t vectorType, const EffectTextProc* proc,
                        const Rect* r);
// The rectangle moved by a display's offset: edges at or beyond 32000
// stay.
Rect OffsetEffectRect(const Rect* r, Point offset);
// The current theme's effect of the element and state; false when it has
// none (or a count outside 1 to 5).
bool GetThemeTextEffect(int32_t element, int16_t state, ThemeTextEffect* effect);

// Raised while a theme title or label is drawn; the font selection applies
// the theme's antialiasing while it is above zero.
extern int16_t gThemeTextDepth;
// The font layer's smoothing hook: while the depth is above zero the
// current theme's 'tval' 4 (0 off, 1 on); -1 outside theme text or when
// the theme has no such value, so that the system's smoothing applies.
int16_t ThemeTextAntialias();

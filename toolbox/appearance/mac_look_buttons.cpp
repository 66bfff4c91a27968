// The Mac look's buttons: push buttons with the pulsing default, radio
// buttons and check boxes with their marks, bevel and pop-up buttons and
// round buttons, each in the body look of its state; and their rectangles.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "toolbox/appearance/mac_look_renderer.h"
#include "toolbox/appearance/smooth_drawing.h"
#include "toolbox/appearance/theme_boxes.h"
#include "toolbox/appearance/theme_drawing_state.h"
#include "toolbox/graphics/colors.h"

namespace {

constexpr int16_t kMarkSide = 12, kMarkSpacing = 4;
constexpr int32_t kPulsePeriod = 40;
// One over kPulsePeriod, so that a phase times this step runs from 0 up to 0.975. The two
// constants must change together.
constexpr float kPulseStep = 0.025f;
// Three colours handed to the gradient, each with its two ends. The order within a pair is free,
// because MixColourChannels goes from the smaller channel to the larger.
constexpr uint32_t kPulseColours[3][2] = {{0xE1F7FF, 0xCBE1F3}, {0x88C6FB, 0x70ADEF}, {0xCEF5FE, 0xBCE0F3}};
constexpr uint32_t kPulseOutline = 0x4D56AC;
constexpr uint16_t kInactiveLabelGrey = 0x9D00;

enum class Mark { None, Dot, Check };

// The pulse of default push buttons.
float gPreviousPulse = 0;
// Turned over whenever the phase drops below that of the previous call. Both pulse variables are
// shared by all default buttons.
bool gPulseFalling = false;

// Sums are made in 32 bits and limited here, so an edge of 32767 moved by 1 stays put instead of
// wrapping to the negative end.
int16_t Clamp16(int32_t v) { return int16_t(std::clamp(v, -32768, 32767)); }

// A negative amount grows the rectangle.
Rect Inset(const Rect& r, int32_t by) {
  return Rect{Clamp16(r.top + by), Clamp16(r.left + by), Clamp16(r.bottom - by), Clamp16(r.right - by)};
}

// The groups of kinds below must not overlap: the drawing and bounds functions test them one after
// another and take the first match.
bool IsPush(int32_t kind) { return kind == 0 || kind == 26 || kind == 27; }
bool IsRadio(int32_t kind) { return kind == 2 || kind == 14 || kind == 20; }
bool IsCheckBox(int32_t kind) { return kind == 1 || kind == 13 || kind == 19; }
bool IsBevel(int32_t kind) { return kind == 3 || kind == 8 || kind == 9; }
bool IsPopup(int32_t kind) { return kind == 5 || kind == 17 || kind == 18; }

// The outline goes over the fill. The on flag reaches only the outline; the fill depends on the
// look alone.
void Look(MacLook look, const Rect& r, float radius, bool on) {
  FillMacLook(look, r, radius);
  OutlineMacLook(look, r, radius, on);
}

// Two strokes meeting at the bottom of the tick. For a 12-pixel box at 0,0 q is 3, giving (3, 5.4)
// to (6, 8.4) to (15, -0.6), so the long arm ends outside the box.
void DrawMacCheckMark(const Rect& r) {
  const float cx = float(int32_t(r.left) + r.right) * 0.5f, q = float(int32_t(r.right) - r.left) * 0.25f;
  const float y = float(int32_t(r.top) + r.bottom) * 0.5f + 0.8f * q;
  SmoothStrokeLine(cx - q, y - q, cx, y, 2, 0, 0, 0);
  SmoothStrokeLine(cx, y, cx + 3 * q, y - 3 * q, 2, 0, 0, 0);
}

// Draws a push button (no mark) or a radio button in image coordinates. State 0 is inactive, 1
// idle, 2 pressed and 4 under the mouse; other states get an outline without a fill. A non-null
// ticks asks for the pulsing body.
void DrawMacButtonBody(Mark mark, int16_t s, bool on, const Rect& r, float radius, const int32_t* ticks) {
  MarkPortRectDirty(r);
  // A default button that is inactive or pressed drops the pulse and shows its state like other
  // buttons.
  if (ticks && s != 0 && s != 2) {
    const float t = MacButtonPulse(*ticks);
    SmoothGradientRoundRect(&r, 3, MixColourChannels(kPulseColours[0][0], kPulseColours[0][1], t),
                            MixColourChannels(kPulseColours[1][0], kPulseColours[1][1], t),
                            MixColourChannels(kPulseColours[2][0], kPulseColours[2][1], t));
    SmoothStrokeRoundRectRGB(&r, kPulseOutline, 0.5f, radius);
  } else {
    switch (s) {
      case 0: Look(MacLook::Inactive, r, radius, on); break;
      case 4:
        if (mark == Mark::None) {
          Look(MacLook::Hover, r, radius, on);
        } else {
          // Under the mouse a marked button keeps its fill, and only the outline turns grey.
          FillMacLook(on ? MacLook::Selected : MacLook::Idle, r, radius);
          OutlineMacGrey(r, radius, 0.6f);
        }
        break;
      case 1: Look(on ? MacLook::Selected : MacLook::Idle, r, radius, on); break;
      // The condition covers both tests: a push button always takes the Pressed fill, a marked one
      // only when on.
      case 2: Look(on || mark == Mark::None ? MacLook::Pressed : MacLook::PressedOff, r, radius, on); break;
      default: OutlineMacOnOff(r, radius, on); break;
    }
  }
  // The mark comes last, or the fill would cover it.
  if (!on) return;
  if (mark == Mark::Dot) {
    const int32_t cx = (int32_t(r.left) + r.right) / 2, cy = (int32_t(r.top) + r.bottom) / 2;
    // A 4 by 4 dot around the centre: a mark from 10 to 22 has its centre at 16 and its dot from
    // 14 to 18.
    const Rect dot{Clamp16(cy - 2), Clamp16(cx - 2), Clamp16(cy + 2), Clamp16(cx + 2)};
    SmoothFillOval(&dot);
  } else if (mark == Mark::Check) {
    DrawMacCheckMark(r);
  }
}

void DrawCheckBox(int16_t s, bool on, const Rect& m) {
  constexpr float kRadius = 2;
  MarkPortRectDirty(m);
  switch (s) {
    case 0: Look(MacLook::Inactive, m, kRadius, on); break;
    case 4:
      FillMacLook(on ? MacLook::Selected : MacLook::Idle, m, kRadius);
      OutlineMacGrey(m, kRadius, 0.6f);
      break;
    case 1: Look(on ? MacLook::Selected : MacLook::Idle, m, kRadius, on); break;
    case 2: Look(on ? MacLook::Pressed : MacLook::PressedOff, m, kRadius, on); break;
    default: OutlineMacOnOff(m, kRadius, on); break;
  }
  if (on) DrawMacCheckMark(m);
}

// Bevel, pop-up and round buttons on the background rectangle.
void DrawPlainBody(int32_t kind, int16_t s, bool on, const Rect& b) {
  const float radius = IsBevel(kind) ? 1 : IsPopup(kind) ? 2 : -1;
  MarkPortRectDirty(b);
  switch (s) {
    case 0: Look(MacLook::Inactive, b, radius, on); return;
    case 2:
      // A pressed bevel button has the same fill for on and off; only the outline tells them
      // apart.
      if (IsBevel(kind)) {
        FillMacLook(MacLook::Pressed, b, radius);
        OutlineMacOnOff(b, radius, on);
      } else {
        Look(on ? MacLook::Pressed : MacLook::PressedOff, b, radius, on);
      }
      return;
    case 1:
    case 4:
      if (IsBevel(kind)) {
        Look(s == 4 ? MacLook::Hover : on ? MacLook::Selected : MacLook::Idle, b, radius, on);
        return;
      }
      // Pop-up buttons never take the Selected fill, whatever their value.
      FillMacLook(IsPopup(kind) || !on ? MacLook::Idle : MacLook::Selected, b, radius);
      if (s == 4) OutlineMacGrey(b, radius, 0.6f);
      else OutlineMacOnOff(b, radius, on);
      return;
    default: OutlineMacOnOff(b, radius, on); return;
  }
}

}  // namespace

// The order of a and b does not matter. 0xE1 and 0xCB give 0xCB at t 0, 0xE1 at t 1 and about 0xD6
// halfway; t outside 0 to 1 can leave that range, hence the clamp.
uint32_t MixColourChannels(uint32_t a, uint32_t b, float t) {
  uint32_t mixed = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    const float ca = float((a >> shift) & 0xFF) / 255.0f, cb = float((b >> shift) & 0xFF) / 255.0f;
    const float c = std::clamp(std::min(ca, cb) + std::fabs(ca - cb) * t, 0.0f, 1.0f);
    mixed |= uint32_t(c * 255.0f) << shift;
  }
  return mixed;
}

float MacButtonPulse(int32_t ticks) {
  // Negative tick counts pulse as their distance into the period.
  const int32_t phase = ((ticks % kPulsePeriod) + kPulsePeriod) % kPulsePeriod;
  const float t = float(phase) * kPulseStep;
  // A lower phase than last time means the period has wrapped. Tick 39 gives 0.975 rising; tick 40
  // gives t 0, turns to falling and returns 1, and tick 50 then returns 0.75. Repeating a tick
  // count changes nothing.
  if (t < gPreviousPulse) gPulseFalling = !gPulseFalling;
  gPreviousPulse = t;
  return gPulseFalling ? 1 - t : t;
}

void ResetMacButtonPulse() {
  gPreviousPulse = 0;
  gPulseFalling = false;
}

// Either pointer may be null.
void GetMacCheckMarkSize(int16_t* height, int16_t* width, int32_t kind) {
  int16_t side = kMarkSide;
  if (kind == 13 || kind == 14) side = 10;
  else if (kind == 19 || kind == 20) side = 8;
  if (height) *height = side;
  if (width) *width = side;
}

OSErr GetMacButtonContentBounds(const Rect* r, int32_t kind, const ThemeButtonDrawInfo*, Rect* content) {
  if (!r || !content) return paramErr;
  *content = *r;
  if (IsPush(kind)) {
    *content = Inset(*r, -4);
  } else if (IsCheckBox(kind) || IsRadio(kind)) {
    int16_t height = 0, width = 0;
    GetMacCheckMarkSize(&height, &width, kind);
    // The label starts after the mark and its gap: 16 pixels in for kind 1, 14 for kind 13.
    content->left = Clamp16(int32_t(r->left) + width + kMarkSpacing);
  } else if (kind == kThemePopupButton) {
    *content = Rect{Clamp16(r->top + 2), Clamp16(r->left + 2), Clamp16(r->bottom - 2), Clamp16(r->right - 19)};
  }
  return noErr;
}

OSErr GetMacButtonBackgroundBounds(const Rect* r, int32_t kind, const ThemeButtonDrawInfo* info, Rect* bounds) {
  if (!r || !bounds) return paramErr;
  *bounds = *r;
  // Moves the rectangle one pixel down and right without resizing it, for active default push
  // buttons only.
  if (IsPush(kind) && info && info->state != 0 && (info->adornment & kThemeAdornmentDefault))
    *bounds = Rect{Clamp16(r->top + 1), Clamp16(r->left + 1), Clamp16(r->bottom + 1), Clamp16(r->right + 1)};
  return noErr;
}

void VemoMacDrawThemeButton(const Rect* r, int32_t kind, const ThemeButtonDrawInfo* info, const ThemeButtonDrawInfo*,
                            ThemeEraseProc erase, ThemeButtonLabelProc label, void* userData) {
  // Leaves before the drawing state is saved; past this point each path, unknown kinds included,
  // reaches the restore at the end.
  if (!r || !info || !GetPort()) return;
  ThemeDrawingState* saved = nullptr;
  GetThemeDrawingState(&saved);
  ThemeButtonDrawInfo withMargins = *info;
  // The background is computed as if the button were default and focused, so the erased ground
  // does not depend on its real adornment.
  withMargins.adornment = kThemeAdornmentDefault | kThemeAdornmentFocus;
  Rect b = *r;
  GetMacButtonBackgroundBounds(r, kind, &withMargins, &b);
  // The erase procedure is only tested, not called: a plain light grey stands in for it.
  if (erase) {
    const Rect ground = OffsetRectByFrameMargins(b);
    SmoothFillRect(&ground, 0.93f, 0.93f, 0.93f);
    MarkPortRectDirty(ground);
  }
  Rect c = *r;
  if (IsMacLookTheme()) GetMacButtonContentBounds(r, kind, info, &c);
  else GetThemeButtonContentBounds(r, kind, info, &c);
  // From here b is in image coordinates, while c stays in port coordinates for the label and the
  // focus box. The ground above made its own moved copy, so b is shifted only once.
  b = OffsetRectByFrameMargins(b);
  int16_t s = int16_t(info->state);
  // Hover exists only in the local s; the label below still looks at info->state for inactive
  // buttons.
  if (s == 1 && (info->adornment & kThemeAdornmentUnderMouse)) s = 4;
  const bool on = info->value == 1;
  if (IsPush(kind)) {
    const Rect body = Inset(OffsetRectByFrameMargins(*r), kind == 26 ? 2 : kind == 27 ? 4 : 0);
    // For push buttons the value carries the tick count of the pulse, not an on or off setting.
    const int32_t ticks = info->value;
    DrawMacButtonBody(Mark::None, s, s == 2, body, 3, (info->adornment & kThemeAdornmentDefault) ? &ticks : nullptr);
  } else if (IsRadio(kind) || IsCheckBox(kind)) {
    // Centres the mark on the height: a background from 40 to 60 gives 44 to 56.
    const int16_t top = Clamp16((int32_t(b.top) + b.bottom) / 2 - kMarkSide / 2);
    const Rect m{top, b.left, Clamp16(int32_t(top) + kMarkSide), Clamp16(int32_t(b.left) + kMarkSide)};
    // m is in image coordinates, so the left margin is taken off again. With a margin of 6 and a
    // mark from 26 to 38, the label starts at 36.
    c.left = Clamp16(int32_t(m.right) - GetPortLeftFrameMargin() + kMarkSpacing);
    if (IsRadio(kind)) DrawMacButtonBody(Mark::Dot, s, on, m, -1, nullptr);
    else DrawCheckBox(s, on, m);
  } else if (IsBevel(kind) || IsPopup(kind) || kind == kThemeRoundButton) {
    DrawPlainBody(kind, s, on, b);
  } else {
    std::printf("VemoMacDrawThemeButton() inKind %d not processed\n", kind);
  }
  if (label) {
    if (info->state == 0) {
      const RGBColor grey{kInactiveLabelGrey, kInactiveLabelGrey, kInactiveLabelGrey};
      RGBForeColor(&grey);
    } else {
      ThemeForeColor(blackColor);
      if (kind == kThemePushButton && s == 2) NudgeButtonLabel(&c);
    }
    label(&c, kind, info, userData, 24, true);
  }
  // c is the label's rectangle, so for radio buttons and check boxes the focus box leaves out the
  // mark.
  if (info->adornment & kThemeAdornmentFocus) VemoMacDrawThemeBox(&c, 0, kThemeBoxFocus, 0, 0);
  SetThemeDrawingState(saved, true);
}

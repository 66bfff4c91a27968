// The Mac look's boxes: window frames by group (title band, plain frame,
// utility bands), edit-text, list, focus and group frames, button bodies and
// tabs; the body looks they share; and the frame insets of the look.
#include <algorithm>
#include <cstdio>

#include "toolbox/appearance/mac_look_renderer.h"
#include "toolbox/appearance/smooth_drawing.h"
#include "toolbox/appearance/theme_boxes.h"

namespace {

constexpr int16_t kFarEdge = 32000;
constexpr uint32_t kOnOutline = 0x4D56AC, kFocusBlue = 0x5C9DDA;
constexpr float kOffOutline = 0.35f, kHoverOutline = 0.6f, kFrameGrey = 0.93f, kWindowOutline = 0.48f;

// The stop count picks the fields that are read: 3 takes the colours, 2 the first two greys, 4 all
// the greys.
struct LookPaint {
  int16_t stops;     // 2 or 4 greys, 3 colours
  float greys[4];
  uint32_t colours[3];
  float outlineGrey;  // negative: the blue outline
};
// Indexed by the value of MacLook, so the rows must keep the order of that enumeration.
constexpr LookPaint kLooks[] = {
    {4, {0.96f, 0.94f, 0.92f, 0.93f}, {0, 0, 0}, 0.8f},                    // inactive
    {2, {0.9f, 0.85f, 0, 0}, {0, 0, 0}, kHoverOutline},                    // hover
    {4, {1.0f, 0.96f, 0.93f, 0.95f}, {0, 0, 0}, kOffOutline},              // idle
    {3, {0, 0, 0, 0}, {0xA3C1EF, 0x4693E9, 0xAAD3EE}, -1},                 // selected
    {3, {0, 0, 0, 0}, {0xB2CAE9, 0x8CBAEF, 0xBCE1F3}, -1},                 // pressed (outline by on)
    {2, {0.8f, 0.7f, 0, 0}, {0, 0, 0}, kOffOutline},                       // pressed-off
};

const LookPaint& PaintOf(MacLook look) { return kLooks[int(look)]; }

// One row serves the types first to last, both included. The single corner value is used for all
// four corners and the shadow value for both shadow fields.
struct MacInsets {
  int16_t first, last;
  int16_t top, left, bottom, right, corner, shadow;
};
constexpr MacInsets kMacInsets[] = {
    {0, 0, 24, 1, 1, 1, 6, 0},      {2, 2, 24, 1, 1, 1, 6, 0},      {4, 4, 24, 1, 1, 1, 6, 0},
    {1, 1, 4, 4, 4, 4, 6, 1},       {3, 3, 4, 4, 4, 4, 6, 1},       {6, 6, 4, 4, 4, 4, 6, 1},
    {5, 5, 1, 1, 1, 1, 6, 0},       {7, 7, 1, 1, 1, 1, 6, 1},       {8, 8, 12, 0, 0, 0, 0, 1},
    {9, 9, 0, 10, 0, 0, 0, 1},      {1000, 1000, 3, 3, 3, 3, 0, 0}, {1001, 1001, 2, 2, 2, 2, 0, 0},
    {1002, 1002, 4, 4, 4, 4, 0, 0},
};

int16_t Clamp16(int32_t v) { return int16_t(std::clamp(v, -32768, 32767)); }

int16_t Shift(int16_t edge, int32_t by) { return edge <= -kFarEdge || edge >= kFarEdge ? edge : Clamp16(edge + by); }

// A negative amount shrinks the rectangle. Unlike Shift, this moves far edges too, and pins the
// result: top 10, bottom 30 grown by 2 gives 8 and 32.
Rect Grown(const Rect& r, int32_t by) {
  return Rect{Clamp16(r.top - by), Clamp16(r.left - by), Clamp16(r.bottom + by), Clamp16(r.right + by)};
}

void StrokeGrey(const Rect& r, float width, float grey) { SmoothStrokeRect(&r, width, grey, grey, grey); }

// The caller supplies the looks for states 1 and 2, which lets buttons and tabs share this
// routine. States other than 0, 1, 2 and 4 get an outline without a filled body.
void DrawBody(const Rect& r, int16_t state, float radius, MacLook active, MacLook pressed, bool on) {
  MarkPortRectDirty(r);
  MacLook look;
  switch (state) {
    case 0: look = MacLook::Inactive; break;
    case 4: look = MacLook::Hover; break;
    case 1: look = active; break;
    case 2: look = pressed; break;
    default: OutlineMacOnOff(r, radius, on); return;
  }
  FillMacLook(look, r, radius);
  OutlineMacLook(look, r, radius, on);
}

// s is the whole window structure with its origin at 0, 0, and widths holds top, left, bottom and
// right in that order. The title and utility bands take their thickness from the port's frame
// margins instead.
void DrawWindowGroup(int16_t type, const Rect& s, const int16_t widths[4], int16_t state) {
  const int16_t topMargin = GetPortTopFrameMargin(), leftMargin = GetPortLeftFrameMargin();
  switch (type) {
    case 0: case 2: case 4: {
      MarkPortRectDirty(s);
      const int32_t sw = widths[3], h = sw / 2;
      // The path is pulled in by half the side width: a width of 4 shrinks the rectangle by 2 and
      // strokes it 5 wide. The title band comes afterwards and covers the upper part of this
      // stroke.
      StrokeGrey(Grown(s, -h), float(sw + 1), kFrameGrey);
      const Rect band{0, 0, topMargin, s.right};
      if (state == 1) SmoothGreyGradientRect(0, &band, 0.9f, 0.7f);
      else SmoothGreyGradientRect(0, &band, 0.97f, 0.99f);
      const float line = state == 1 ? 0.42f : 0.5f;
      SmoothStrokeLine(band.left, float(band.bottom - 1), float(band.right - 1), float(band.bottom - 1), 0.65f, line,
                       line, line);
      const Rect outline{0, 0, Clamp16(s.bottom - 1), Clamp16(s.right - 1)};
      SmoothStrokeRoundRect(&outline, 1, 6, kWindowOutline, kWindowOutline, kWindowOutline);
      break;
    }
    case 1: case 3: case 5: case 6: case 7: {
      MarkPortRectDirty(s);
      // One stroke serves all sides, so the larger of the bottom and right widths decides: with 4
      // the rectangle shrinks by 3 and the stroke is 5 wide.
      const int32_t m = std::max(widths[3], widths[2]);
      StrokeGrey(Grown(s, -(m / 2 + 1)), float(m + 1), kFrameGrey);
      const Rect outline{0, 0, s.bottom, Clamp16(s.right - 1)};
      SmoothStrokeRoundRect(&outline, 1, 6, kWindowOutline, kWindowOutline, kWindowOutline);
      break;
    }
    case 8: {
      const Rect band{0, 0, topMargin, s.right};
      // Utility types mark and paint just their band, whereas the framed types mark the whole
      // structure.
      MarkPortRectDirty(band);
      SmoothGreyGradientRect(1, &band, 0.97f, 0.87f);
      SmoothStrokeLine(band.left, band.bottom, band.right, band.bottom, 1, 0.76f, 0.76f, 0.76f);
      break;
    }
    // Only type 9 arrives here, since the caller admits 0 to 9: the same band as type 8, but down
    // the left side.
    default: {
      const Rect band{0, 0, s.bottom, leftMargin};
      MarkPortRectDirty(band);
      SmoothGreyGradientRect(0, &band, 0.97f, 0.87f);
      SmoothStrokeLine(band.right, band.top, band.right, band.bottom, 1, 0.76f, 0.76f, 0.76f);
      break;
    }
  }
}

}  // namespace

int16_t GetPortTopFrameMargin() {
  GrafPtr port = GetPort();
  return port ? port->frameInsets[0] : 0;
}

int16_t GetPortLeftFrameMargin() {
  GrafPtr port = GetPort();
  return port ? port->frameInsets[1] : 0;
}

// Turns content coordinates into those of the framed port. The size stays the same unless an edge
// is far or gets pinned.
Rect OffsetRectByFrameMargins(const Rect& r) {
  const int16_t top = GetPortTopFrameMargin(), left = GetPortLeftFrameMargin();
  return Rect{Shift(r.top, top), Shift(r.left, left), Shift(r.bottom, top), Shift(r.right, left)};
}

// Frame mode is on just while the rectangle is added and then returns to its former setting, so a
// caller already in that mode stays in it.
void MarkPortRectDirty(const Rect& r) {
  GrafPtr port = GetPort();
  if (!port) return;
  const bool was = port->frameMode != 0;
  SetPortFrameMode(port, true);
  AddDirtyRect(port, &r);
  SetPortFrameMode(port, was);
}

void FillMacLook(MacLook look, const Rect& r, float radius) {
  const LookPaint& p = PaintOf(look);
  // Two-stop looks pass -1 in the place of the third grey; idle, with four stops, passes 1.0,
  // 0.96, 0.93 and 0.95.
  if (p.stops == 3) SmoothGradientRoundRect(&r, radius, p.colours[0], p.colours[1], p.colours[2]);
  else if (p.stops == 2) SmoothGreyGradientRoundRect(&r, radius, p.greys[0], p.greys[1], -1, 0);
  else SmoothGreyGradientRoundRect(&r, radius, p.greys[0], p.greys[1], p.greys[2], p.greys[3]);
}

void OutlineMacLook(MacLook look, const Rect& r, float radius, bool on) {
  const LookPaint& p = PaintOf(look);
  // Tested before the outline grey, because the Pressed row holds -1 and would otherwise get the
  // blue outline even when on is false.
  if (look == MacLook::Pressed) OutlineMacOnOff(r, radius, on);
  else if (p.outlineGrey < 0) SmoothStrokeRoundRectRGB(&r, kOnOutline, 0.5f, radius);
  else OutlineMacGrey(r, radius, p.outlineGrey);
}

void OutlineMacOnOff(const Rect& r, float radius, bool on) {
  if (on) SmoothStrokeRoundRectRGB(&r, kOnOutline, 0.5f, radius);
  else OutlineMacGrey(r, radius, kOffOutline);
}

void OutlineMacGrey(const Rect& r, float radius, float grey) { SmoothStrokeRoundRect(&r, 0.5f, radius, grey, grey, grey); }

void GetMacWindowFrameInsets(int16_t type, ThemeFrameInsets* insets) {
  if (!insets) return;
  *insets = ThemeFrameInsets{};
  // The result was zeroed first, so a type without a row keeps all insets at 0. The ranges don't
  // overlap, hence at most one row is copied: type 8 gets a top of 12 and shadows of 1.
  for (const MacInsets& m : kMacInsets) {
    if (type < m.first || type > m.last) continue;
    *insets = ThemeFrameInsets{m.top, m.left, m.bottom, m.right, m.corner, m.corner, m.corner, m.corner, m.shadow, m.shadow};
  }
}

// The answer tells window types from the rest, not whether something was drawn: 0 to 9 give 1,
// even without a rectangle or port, and other types give 0 even after drawing.
uint8_t VemoMacDrawThemeBox(const Rect* r, uint8_t withBorder, int16_t type, int16_t state, uint16_t flags) {
  if (!r || !GetPort()) return type >= 0 && type <= 9;
  int16_t widths[4];
  GetThemeFrameWidthsForType(type, withBorder, widths);
  // Reaches from the origin to the content's far corner plus the frame on both sides: a bottom of
  // 200 with widths of 24 and 1 gives 225. The sum is made in 32 bits and then pinned.
  const Rect s{0, 0, Clamp16(int32_t(r->bottom) + widths[0] + widths[2]), Clamp16(int32_t(r->right) + widths[1] + widths[3])};
  if (type >= 0 && type <= 9) {
    DrawWindowGroup(type, s, widths, state);
    return 1;
  }
  Rect R = OffsetRectByFrameMargins(*r);
  switch (type) {
    case kThemeBoxEditText: {
      R = Grown(R, 2);
      // A light copy one pixel up and left goes down first, and the darker frame is stroked over
      // it. Its top and left edges lie outside R, so it is marked dirty separately.
      const Rect up{Shift(R.top, -1), Shift(R.left, -1), Shift(R.bottom, -1), Shift(R.right, -1)};
      MarkPortRectDirty(up);
      StrokeGrey(up, 1, 0.96f);
      StrokeGrey(R, 1, 0.61f);
      MarkPortRectDirty(R);
      break;
    }
    case kThemeBoxList:
      StrokeGrey(R, 1, 0);
      MarkPortRectDirty(R);
      break;
    case kThemeBoxFocus:
      R = Grown(R, 2);
      // Flags of exactly 4 give the blue ring; other values stroke a frame-grey ring one pixel
      // further out.
      if (flags == 4) {
        SmoothStrokeRoundRectRGB(&R, kFocusBlue, 4, 2);
      } else {
        const Rect ring = Grown(R, 1);
        SmoothStrokeRoundRect(&ring, 4, 2, kFrameGrey, kFrameGrey, kFrameGrey);
      }
      MarkPortRectDirty(Grown(R, 2));
      break;
    case kThemeBoxGreyFrame: {
      MarkPortRectDirty(R);
      SmoothStrokeRoundRect(&R, 1, 3, 0.78f, 0.78f, 0.78f);
      const Rect inner = Grown(R, -1);
      SmoothStrokeRoundRect(&inner, 1, 3, 0.87f, 0.87f, 0.87f);
      break;
    }
    // Push buttons and tabs have a corner radius of 3, the other button bodies 1.
    case kThemeBoxPushButton: DrawBody(R, state, 3, MacLook::Idle, MacLook::Pressed, false); break;
    case kThemeBoxButtonBody:
    case kThemeBoxBevelButton:
    case kThemeBoxPlainButtonBody: DrawBody(R, state, 1, MacLook::Idle, MacLook::Pressed, false); break;
    // The front tab passes on as true, so it keeps the blue outline while pressed; the back tab
    // uses PressedOff, whose row has a grey outline of its own.
    case kThemeBoxTabFront: DrawBody(R, state, 3, MacLook::Selected, MacLook::Pressed, true); break;
    case kThemeBoxTabBack: DrawBody(R, state, 3, MacLook::Idle, MacLook::PressedOff, false); break;
    default:
      std::printf("VemoMacDrawThemeBox type %d not processed\n", type);
      return 0;
  }
  return 0;
}

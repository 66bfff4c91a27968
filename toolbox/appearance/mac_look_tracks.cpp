// The Mac look's tracks: a light trough with a darker top or left line, a
// narrow rounded thumb for scroll bars, and a round knob over a groove for
// small sliders.
#include <algorithm>
#include <cstdio>

#include "toolbox/appearance/mac_look_renderer.h"
#include "toolbox/appearance/smooth_drawing.h"

namespace {

// kThumbEndLoss is taken off both ends of the thumb.
constexpr int32_t kThumbThickness = 8, kThumbEndLoss = 2, kGrooveHeight = 5;

int16_t Clamp16(int32_t v) { return int16_t(std::clamp(v, -32768, 32767)); }

// The fill leaves one pixel free along both long sides for the lines. A horizontal trough from 100
// to 115 is filled from 101 to 114, with lines at 100 and 114.
void DrawMacTrackTrough(const Rect& bounds, bool horizontal) {
  const Rect b = OffsetRectByFrameMargins(bounds);
  MarkPortRectDirty(b);
  if (horizontal) {
    const Rect inside{Clamp16(b.top + 1), b.left, Clamp16(b.bottom - 1), b.right};
    SmoothGreyGradientRect(1, &inside, 0.95f, 0.97f);
    SmoothStrokeLine(b.left, b.top, b.right, b.top, 1, 0.89f, 0.89f, 0.89f);
    SmoothStrokeLine(b.left, float(b.bottom - 1), b.right, float(b.bottom - 1), 1, 0.94f, 0.94f, 0.94f);
  } else {
    const Rect inside{b.top, Clamp16(b.left + 1), b.bottom, Clamp16(b.right - 1)};
    SmoothGreyGradientRect(0, &inside, 0.95f, 0.97f);
    SmoothStrokeLine(b.left, b.top, b.left, b.bottom, 1, 0.89f, 0.89f, 0.89f);
    SmoothStrokeLine(float(b.right - 1), b.top, float(b.right - 1), b.bottom, 1, 0.94f, 0.94f, 0.94f);
  }
}

void DrawScrollThumb(const ThemeTrackDrawInfo& t, const Rect& thumb, bool horizontal) {
  float grey = 0.8f;
  const uint8_t press = t.trackInfo.scrollbar.pressState;
  // The dark grey needs both press bits; one alone keeps 0.76. Any non-zero enable state stays at
  // 0.8.
  if (t.enableState == 0) grey = (press & 0x08) && (press & 0x80) ? 0.48f : 0.76f;
  Rect r = OffsetRectByFrameMargins(thumb);
  if (horizontal) {
    // Centres the thumb across the track. The halving drops the remainder, so a height of 16 gives
    // 8 pixels but 15 gives 9.
    const int32_t in = (int32_t(r.bottom) - r.top - kThumbThickness) / 2;
    r = Rect{Clamp16(r.top + in), Clamp16(r.left + kThumbEndLoss), Clamp16(r.bottom - in), Clamp16(r.right - kThumbEndLoss)};
  } else {
    const int32_t in = (int32_t(r.right) - r.left - kThumbThickness) / 2;
    r = Rect{Clamp16(r.top + kThumbEndLoss), Clamp16(r.left + in), Clamp16(r.bottom - kThumbEndLoss), Clamp16(r.right - in)};
  }
  SmoothFillRoundRect(&r, grey, grey, grey);
  MarkPortRectDirty(r);
}

// The knob is a square of the thumb's shorter side, moved 1 down and 2 left. A thumb at top 10,
// left 20 with sides of 15 gives a knob from 11 to 26 and 18 to 33, and a groove from 16 to 21.
void DrawSmallSliderKnob(const Rect& bounds, const Rect& thumb) {
  const Rect m = OffsetRectByFrameMargins(thumb);
  const int32_t f = std::min(int32_t(m.right) - m.left, int32_t(m.bottom) - m.top);
  const Rect knob{Clamp16(m.top + 1), Clamp16(m.left - 2), Clamp16(m.top + f + 1), Clamp16(m.left + f - 2)};
  const Rect b = OffsetRectByFrameMargins(bounds);
  const int32_t grooveTop = (int32_t(knob.top) + knob.bottom) / 2 - 2;
  const Rect groove{Clamp16(grooveTop), b.left, Clamp16(grooveTop + kGrooveHeight), b.right};
  SmoothGreyGradientRoundRect(&groove, 3, 0.45f, 0.6f, -1, 0);
  MarkPortRectDirty(groove);
  // Drawn after the groove, which runs the whole width of the bounds and would otherwise cross the
  // knob.
  SmoothGreyGradientRoundRect(&knob, -1, 1.0f, 0.96f, -1, 0);
  SmoothStrokeRoundRect(&knob, 0.5f, -1, 0.35f, 0.35f, 0.35f);
  // Two pixels wider on each side, to take in the outline around the knob.
  MarkPortRectDirty(Rect{Clamp16(knob.top - 2), Clamp16(knob.left - 2), Clamp16(knob.bottom + 2), Clamp16(knob.right + 2)});
}

}  // namespace

void VemoMacDrawThemeTrack(const ThemeTrackDrawInfo* track) {
  if (!track || !GetPort()) return;
  Rect bounds, thumb;
  // Without rectangles nothing is drawn at all. A kind that has rectangles but no case below still
  // gets its trough before the message.
  if (!GetTrackRects(track, &bounds, &thumb, nullptr, nullptr, nullptr, nullptr)) {
    std::printf("VemoMacDrawThemeTrack : theme inconnu : %d\n", track->kind);
    return;
  }
  const bool horizontal = track->attributes & kThemeTrackHorizontal;
  DrawMacTrackTrough(bounds, horizontal);
  switch (track->kind) {
    case kThemeScrollBar:
    case kThemeSmallScrollBar: DrawScrollThumb(*track, thumb, horizontal); break;
    case kThemeSmallSlider: DrawSmallSliderKnob(bounds, thumb); break;
    default: std::printf("VemoMacDrawThemeTrack : theme inconnu : %d\n", track->kind); break;
  }
}

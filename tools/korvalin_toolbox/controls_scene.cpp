#include "tools/korvalin_toolbox/controls_scene.h"

#include <cstdio>
#include <cstring>

#include "toolbox/appearance/theme_brushes.h"
#include "toolbox/appearance/theme_buttons.h"
#include "toolbox/appearance/theme_text_boxes.h"
#include "toolbox/appearance/theme_tracks.h"

namespace {

constexpr int32_t kDocumentWindowKind = 106;
constexpr int16_t kMargin = 8, kBar = 16, kRowStep = 22, kBarLength = 200, kColumnLength = 150;

struct TrackCase {
  uint16_t attributes;  // beyond horizontal
  uint8_t enableState;
  uint8_t pressState;
};
// Plain, reversed, each part pressed, the thumb under the mouse, inactive,
// disabled.
constexpr TrackCase kScrollCases[] = {
    {0, 0, 0},    {kThemeTrackRightToLeft, 0, 0}, {0, 0, 0x01}, {0, 0, 0x04}, {0, 0, 0x08},
    {0, 0, 0x10}, {0, 0, 0x40},                   {0, 0, 0x88}, {0, 1, 0},    {0, 2, 0},
};
struct SliderCase {
  int16_t kind;
  uint16_t attributes;
  uint8_t enableState;
  uint8_t pressState;
};
constexpr SliderCase kSliderCases[] = {
    {kThemeSlider, 0, 0, 0},      {kThemeSmallSlider, 0, 0, 0},    {kThemeSlider, kThemeTrackRightToLeft, 0, 0},
    {kThemeSlider, 0, 0, 0x08},   {kThemeSmallSlider, 0, 0, 0x88}, {kThemeSlider, 0, 1, 0},
};

constexpr int32_t kButtonKinds[] = {0, 26, 27, 1, 13, 19, 2, 14, 20, 3, 8, 9, 5, 17, 18};
struct ButtonState {
  int32_t state;
  int16_t adornment;
};
// Inactive, active, pressed, under the mouse, default.
constexpr ButtonState kButtonStates[] = {{0, 0}, {1, 0}, {2, 0}, {1, kThemeAdornmentUnderMouse},
                                         {1, kThemeAdornmentDefault}};
constexpr int16_t kButtonLeft = 240, kButtonTop = 172, kButtonWidth = 100, kButtonHeight = 26;

ThemeTrackDrawInfo MakeTrack(int16_t kind, const Rect& bounds, bool horizontal, uint16_t attributes,
                             uint8_t enableState, uint8_t pressState) {
  ThemeTrackDrawInfo t{};
  t.kind = kind;
  t.bounds = bounds;
  t.min = 0;
  t.max = 90;
  t.value = 30;
  t.attributes = uint16_t(attributes | kThemeTrackShowThumb | (horizontal ? kThemeTrackHorizontal : 0));
  t.enableState = enableState;
  if (kind == kThemeScrollBar) {
    t.trackInfo.scrollbar.viewsize = 10;
    t.trackInfo.scrollbar.pressState = pressState;
  } else {
    t.trackInfo.slider.pressState = pressState;
  }
  return t;
}

void DrawScrollBar(const Rect& whole, bool horizontal, const TrackCase& c) {
  Rect track;
  DrawThemeScrollBarArrows(&whole, c.enableState, c.pressState, horizontal, &track);
  const ThemeTrackDrawInfo t = MakeTrack(kThemeScrollBar, track, horizontal, c.attributes, c.enableState, c.pressState);
  DrawThemeTrack(&t, nullptr, ThemeEraseCallback);
}

void DrawTracks() {
  int16_t index = 0;
  for (const TrackCase& c : kScrollCases) {
    const int16_t top = int16_t(kMargin + index * kRowStep);
    DrawScrollBar(Rect{top, kMargin, int16_t(top + kBar), int16_t(kMargin + kBarLength)}, true, c);
    const int16_t left = int16_t(kMargin + kBarLength + 12 + index * kRowStep);
    DrawScrollBar(Rect{kMargin, left, int16_t(kMargin + kColumnLength), int16_t(left + kBar)}, false, c);
    ++index;
  }
  index = 0;
  for (const SliderCase& c : kSliderCases) {
    const int16_t top = int16_t(kMargin + 10 * kRowStep + 8 + index * kRowStep);
    const Rect across{top, kMargin, int16_t(top + kBar), int16_t(kMargin + kBarLength)};
    ThemeTrackDrawInfo t = MakeTrack(c.kind, across, true, c.attributes, c.enableState, c.pressState);
    DrawThemeTrack(&t, nullptr, ThemeEraseCallback);
    const int16_t left = int16_t(kMargin + kBarLength + 12 + 10 * kRowStep + index * 24);
    const Rect down{kMargin, left, int16_t(kMargin + kColumnLength), int16_t(left + kBar + 4)};
    t = MakeTrack(c.kind, down, false, c.attributes, c.enableState, c.pressState);
    DrawThemeTrack(&t, nullptr, ThemeEraseCallback);
    ++index;
  }
}

void Label(const Rect* r, int32_t kind, const ThemeButtonDrawInfo*, void*, int16_t, uint8_t) {
  char text[16];
  std::snprintf(text, sizeof text, "K%d", int(kind));
  DrawWrappedText(text, int32_t(std::strlen(text)), r, 1);
}

void DrawButtons() {
  int16_t row = 0;
  for (int32_t kind : kButtonKinds) {
    int16_t column = 0;
    for (const ButtonState& s : kButtonStates) {
      const int16_t top = int16_t(kButtonTop + row * kButtonHeight), left = int16_t(kButtonLeft + column * kButtonWidth);
      const Rect r{int16_t(top + 4), int16_t(left + 6), int16_t(top + kButtonHeight - 4), int16_t(left + kButtonWidth - 10)};
      // Marks alternate on and off; the last row of each kind group is mixed.
      const ThemeButtonDrawInfo info{s.state, int16_t((row + column) % 2 ? 1 : row % 3 == 2 ? 2 : 0), s.adornment};
      DrawThemeButton(&r, kind, &info, nullptr, ThemeEraseCallback, Label, nullptr);
      ++column;
    }
    ++row;
  }
}

}  // namespace

ToolboxWindow* OpenControlsLookWindow(const Rect* structure) {
  ToolboxWindow* window = NewToolboxWindow(structure, "Controls", kDocumentWindowKind);
  if (!window) return nullptr;
  GrafPtr previous = GetPort();
  SetPort(&window->record.port);
  window->backgroundBrush = kThemeBrushDialogBackground;
  SetThemeBackground(kThemeBrushDialogBackground);
  EraseRect(&window->record.port.portRect);
  DrawTracks();
  DrawButtons();
  SetPort(previous);
  ShowToolboxWindow(window, true);
  return window;
}

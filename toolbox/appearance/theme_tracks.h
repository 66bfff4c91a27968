// Theme tracks: scroll bars and sliders described by a small record (kind,
// place, range, value, what is pressed or under the mouse), the geometry of
// their parts, the hit tests, the value a dragged thumb stands for, and
// their drawing from the theme's images or the built-in pictures.
#pragma once

#include <cstdint>

#include "toolbox/appearance/theme_brushes.h"
#include "toolbox/graphics/quickdraw.h"

// Track kinds; 3 to 5 are known but not built.
enum : int16_t {
  kThemeScrollBar = 0,
  kThemeSmallScrollBar = 1,
  kThemeSlider = 2,
  kThemeProgressBar = 3,
  kThemeIndeterminateBar = 4,
  kThemeRelevanceBar = 5,
  kThemeSmallSlider = 6,
};

// Attributes.
constexpr uint16_t kThemeTrackHorizontal = 0x01;
constexpr uint16_t kThemeTrackRightToLeft = 0x02;  // minimum at the right or bottom end
constexpr uint16_t kThemeTrackShowThumb = 0x04;

// Enable states.
enum : uint8_t { kThemeTrackActive = 0, kThemeTrackInactive = 1, kThemeTrackDisabled = 2 };

// Press states; kThemeTrackUnderMouse turns the named part into the part
// under the mouse.
constexpr uint8_t kThemeFirstArrowPressed = 0x01;
constexpr uint8_t kThemeFirstPagePressed = 0x04;
constexpr uint8_t kThemeThumbPressed = 0x08;
constexpr uint8_t kThemeSecondPagePressed = 0x10;
constexpr uint8_t kThemeSecondArrowPressed = 0x40;
constexpr uint8_t kThemeTrackUnderMouse = 0x80;

// Part codes of the hit tests (those of the controls).
enum : int16_t {
  kTrackNoPart = 0,
  kTrackFirstArrowPart = 20,
  kTrackSecondArrowPart = 21,
  kTrackPageUpPart = 22,
  kTrackPageDownPart = 23,
  kTrackThumbPart = 129,
};

#pragma pack(push, 2)
struct ScrollBarTrackInfo {
  int32_t viewsize;
  uint8_t pressState;
  uint8_t filler;
};
struct SliderTrackInfo {
  uint8_t thumbDir;
  uint8_t pressState;
  uint8_t filler[4];
};
struct ThemeTrackDrawInfo {
  int16_t kind;
  Rect bounds;  // scroll bars: the area between the arrows
  int32_t min;
  int32_t max;
  int32_t value;
  uint32_t reserved;
  uint16_t attributes;
  uint8_t enableState;
  uint8_t filler1;
  union {
    ScrollBarTrackInfo scrollbar;
    SliderTrackInfo slider;
  } trackInfo;
};
#pragma pack(pop)
static_assert(sizeof(ThemeTrackDrawInfo) == 36, "shared record");

// What a scroll bar or slider control hands over to build its track.
struct TrackControlFacts {
  int16_t procID;
  int16_t variant;
  Rect rect;
  int32_t minimum, maximum, value;
  uint8_t hilite;      // 255 inactive, 254 disabled, else the pressed part
  int16_t size;        // the control's 'size' data
  int32_t viewSize;    // the control's 'view' data
  uint16_t stateFlags; // hover bits 0x0100 thumb, 0x0200 first arrow, 0x0400 second
};
void GetTrackFromControl(ThemeTrackDrawInfo* track, const TrackControlFacts* control);

// The geometry of every part (outputs may be null). False, with an alert
// once per run, for the kinds that are not built.
bool GetTrackRects(const ThemeTrackDrawInfo* track, Rect* bounds, Rect* thumb, Rect* pageUp, Rect* pageDown,
                   Rect* firstArrow, Rect* secondArrow);
OSErr GetThemeTrackBounds(const ThemeTrackDrawInfo* track, Rect* bounds);
OSErr GetThemeTrackMetrics(const ThemeTrackDrawInfo* track, Rect* r);
OSErr GetThemeTrackThumbRgn(const ThemeTrackDrawInfo* track, RgnHandle region);
// True on the thumb or a page area.
bool HitTestThemeTrack(const ThemeTrackDrawInfo* track, int16_t* part, Point where);
// The thumb position of the value plus the offset along the axis, within
// 0 ... travel - 1.
OSErr GetThemeTrackThumbPosition(const ThemeTrackDrawInfo* track, int32_t* position, Point offset);
// The value for a thumb position, within the range; the minimum when the
// travel is a pixel or less.
OSErr GetTrackValueFromPoint(const ThemeTrackDrawInfo* track, int32_t position, int32_t* value);

// The erase procedure is called once with the track bounds before drawing.
OSErr DrawThemeTrack(const ThemeTrackDrawInfo* track, RgnHandle unused, ThemeEraseProc erase);
void VemoDrawThemeTrack(const ThemeTrackDrawInfo* track, ThemeEraseProc erase);

// Scroll-bar arrows of a whole scroll bar's bounds; trackRect may be null.
OSErr DrawThemeScrollBarArrows(const Rect* bounds, uint8_t enableState, uint8_t pressState, bool horizontal,
                               Rect* trackRect);
OSErr GetThemeScrollBarTrackRect(const Rect* bounds, uint8_t enableState, uint8_t pressState, bool horizontal,
                                 Rect* trackRect);
bool HitTestThemeScrollBarArrows(const Rect* bounds, uint8_t enableState, uint8_t pressState, bool horizontal,
                                 Point where, Rect* trackRect, int16_t* part);

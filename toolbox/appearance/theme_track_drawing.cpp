// Drawing tracks: the trough and thumb of scroll bars and sliders, and the
// two arrows of a scroll bar, from the theme's images or the layer's
// built-in pictures.
#include <algorithm>

#include "toolbox/appearance/mac_look_renderer.h"
#include "toolbox/appearance/theme_drawing_state.h"
#include "toolbox/appearance/theme_images.h"
#include "toolbox/appearance/theme_tracks.h"
#include "toolbox/appearance/theme_values.h"
#include "toolbox/core/log.h"
#include "toolbox/graphics/colors.h"

namespace {

// Image elements ('tico' element * 256 + state).
enum : int32_t {
  kLeftArrow = 0,
  kRightArrow = 1,
  kUpArrow = 2,
  kDownArrow = 3,
  kHorizontalThumb = 4,  // caps and middle 4 to 6, grip 7
  kVerticalThumb = 8,    // 8 to 10, grip 11
  // Troughs and slider tracks each take three consecutive numbers, 12 to 14, 15 to 17, 19 to 21
  // and 23 to 25, because ThreeImages counts up from the first.
  kHorizontalTrough = 12,
  kVerticalTrough = 15,
  kHorizontalSliderThumb = 18,
  kHorizontalSliderTrack = 19,
  kVerticalSliderThumb = 22,
  kVerticalSliderTrack = 23,
};

// Built-in pictures of the layer's resources.
constexpr int16_t kHorizontalThumbPicture = -9006, kVerticalThumbPicture = -9005;
struct ArrowPictures {
  int16_t normal, pressed;
};
// Indexed by element, so the order has to stay that of kLeftArrow to kDownArrow.
constexpr ArrowPictures kArrowPictures[4] = {{-9007, -9008}, {-9009, -9010}, {-9011, -9012}, {-9013, -9014}};

constexpr RGBColor kCream = {0xECEC, 0xE9E9, 0xD8D8};

// The state sits in the low byte: the vertical thumb in state 4 is 8 * 256 + 4 = 2052.
bool Image(int32_t element, int16_t state, ThemeImage* image) {
  return GetThemeImage(kThemeWidgetTag, element * 256 + state, image);
}

// Three images of a row or column of that state; false unless all exist.
bool ThreeImages(int32_t first, int16_t state, ThemeImage images[3]) {
  // Stops at the first missing image, which can leave the array partly filled; callers use it only
  // after true.
  for (int32_t i = 0; i < 3; ++i)
    if (!Image(first + i, state, &images[i])) return false;
  return true;
}

void DrawThree(const ThemeImage images[3], const Rect& r, bool horizontal) {
  if (horizontal) DrawThemeImageRow(&images[0], &images[1], &images[2], &r, nullptr, true);
  else DrawThemeImageColumn(&images[0], &images[1], &images[2], &r);
}

// From the start of the page-up area to the end of the page-down area along the track; across it,
// the full bounds.
Rect Span(const Rect& bounds, const Rect& pageUp, const Rect& pageDown, bool horizontal) {
  Rect r = bounds;
  if (horizontal) r.left = pageUp.left, r.right = pageDown.right;
  else r.top = pageUp.top, r.bottom = pageDown.bottom;
  return r;
}

// Needs both bits, so a part still held down while the mouse is elsewhere does not count.
bool Hovered(uint8_t press, uint8_t part) { return (press & part) && (press & kThemeTrackUnderMouse); }

void DrawScrollBar(const ThemeTrackDrawInfo& t, const Rect& bounds, const Rect& thumb, const Rect& pageUp,
                   const Rect& pageDown) {
  const bool horizontal = t.attributes & kThemeTrackHorizontal;
  int16_t s = t.enableState == kThemeTrackActive ? 1 : 0;
  ThemeImage images[3];
  // The trough is looked up in state 0 or 1 only; the hovered state 4 is set further down and
  // concerns the thumb and its grip.
  if (ThreeImages(horizontal ? kHorizontalTrough : kVerticalTrough, s, images)) {
    DrawThree(images, Span(bounds, pageUp, pageDown, horizontal), horizontal);
  } else {
    PenMode(patCopy);
    ThemeForeColor(blackColor);
    RGBBackColor(&kCream);
    EraseRect(&pageUp);
    EraseRect(&pageDown);
    Rect frame;
    UnionRect(&pageUp, &pageDown, &frame);
    // The thumb lies between the two page areas, so adding it makes one frame around the whole
    // track.
    UnionRect(&frame, &thumb, &frame);
    FrameRect(&frame);
  }
  // A disabled bar shows its trough alone. Any other state that is not active still gets a thumb,
  // in state 0.
  if (EmptyRect(&thumb) || t.enableState == kThemeTrackDisabled) return;
  if (s == 1 && Hovered(t.trackInfo.scrollbar.pressState, kThemeThumbPressed)) s = 4;
  if (!ThreeImages(horizontal ? kHorizontalThumb : kVerticalThumb, s, images)) {
    PlayBuiltInPicture(horizontal ? kHorizontalThumbPicture : kVerticalThumbPicture, thumb);
    // The built-in picture stands for the whole thumb, so no grip is laid over it.
    return;
  }
  DrawThree(images, thumb, horizontal);
  ThemeImage grip;
  if (!Image(horizontal ? kHorizontalThumb + 3 : kVerticalThumb + 3, s, &grip)) return;
  // The grip keeps its own size and is centred: on a thumb from 20 to 60 a grip 8 wide starts at
  // (80 - 8) / 2 = 36.
  const int16_t left = int16_t((int32_t(thumb.left) + thumb.right - grip.width) / 2);
  const int16_t top = int16_t((int32_t(thumb.top) + thumb.bottom - grip.height) / 2);
  Rect r = {top, left, int16_t(top + grip.height), int16_t(left + grip.width)};
  // Cuts the target rectangle to the thumb when the grip is larger, and skips the drawing when
  // nothing is left.
  if (SectRect(&r, &thumb, &r)) DrawThemeImage(&grip, &r);
}

void DrawSlider(const ThemeTrackDrawInfo& t, const Rect& bounds, const Rect& thumb, const Rect& pageUp,
                const Rect& pageDown) {
  const bool horizontal = t.attributes & kThemeTrackHorizontal;
  // Set before the image lookup because the plain bar below is painted with this pen and black
  // foreground.
  PenMode(patCopy);
  ThemeForeColor(blackColor);
  RGBBackColor(&kCream);
  ThemeImage images[3];
  if (ThreeImages(horizontal ? kHorizontalSliderTrack : kVerticalSliderTrack, 1, images)) {
    DrawThree(images, Span(bounds, pageUp, pageDown, horizontal), horizontal);
  } else if (horizontal) {
    const int16_t middle = int16_t((int32_t(bounds.top) + bounds.bottom) / 2);
    // Four pixels thick around the middle: top 10 and bottom 31 give middle 20 and a bar from 18
    // to 22, running the full length of the bounds.
    const Rect bar = {int16_t(middle - 2), bounds.left, int16_t(middle + 2), bounds.right};
    PaintRect(&bar);
  } else {
    const int16_t middle = int16_t((int32_t(bounds.left) + bounds.right) / 2);
    const Rect bar = {bounds.top, int16_t(middle - 2), bounds.bottom, int16_t(middle + 2)};
    PaintRect(&bar);
  }
  // Unlike the scroll bar, a disabled slider does not return early and still gets its thumb.
  int16_t s = t.enableState == kThemeTrackActive ? 1 : 0;
  if (s == 1 && Hovered(t.trackInfo.slider.pressState, kThemeThumbPressed)) s = 4;
  ThemeImage image;
  if (horizontal ? Image(kHorizontalSliderThumb, s, &image) : Image(kVerticalSliderThumb, 1, &image))
    DrawThemeImage(&image, &thumb);
  else
    PlayBuiltInPicture(horizontal ? kHorizontalThumbPicture : kVerticalThumbPicture, thumb);
}

// The scroll-bar track of a whole scroll bar: outside the Mac look the
// arrows are taken off both ends.
ThemeTrackDrawInfo ArrowTrack(const Rect& whole, uint8_t enableState, uint8_t pressState, bool horizontal) {
  // The zeroed record carries no value or range, so callers take only the bounds and the arrow
  // rectangles from it, not a thumb position.
  ThemeTrackDrawInfo t{};
  t.kind = kThemeScrollBar;
  t.bounds = whole;
  t.attributes = horizontal ? kThemeTrackHorizontal : 0;
  t.enableState = enableState;
  t.trackInfo.scrollbar.pressState = pressState;
  if (!IsMacLookTheme()) {
    // Arrows are square, with the bar's shorter side as their size: a horizontal bar of 200 by 16
    // loses 16 at each end and keeps 168 for the track.
    const int16_t a = int16_t(std::min(int32_t(whole.right) - whole.left, int32_t(whole.bottom) - whole.top));
    if (horizontal) t.bounds.left = int16_t(t.bounds.left + a), t.bounds.right = int16_t(t.bounds.right - a);
    else t.bounds.top = int16_t(t.bounds.top + a), t.bounds.bottom = int16_t(t.bounds.bottom - a);
  }
  return t;
}

// The enable state is tested first, so a press on a bar that is not active has no visible effect.
int16_t ArrowState(uint8_t enableState, uint8_t pressState, uint8_t arrow) {
  if (enableState != kThemeTrackActive) return 0;
  if (!(pressState & arrow)) return 1;
  return (pressState & kThemeTrackUnderMouse) ? 4 : 2;
}

void DrawArrow(int32_t element, int16_t state, const Rect& r) {
  ThemeImage image;
  if (Image(element, state, &image)) {
    DrawThemeImage(&image, &r);
    return;
  }
  // Reached when the theme has no image for this element and state; element has to be one of the
  // four arrows, as it indexes the table directly.
  const ArrowPictures& pictures = kArrowPictures[element];
  PlayBuiltInPicture(state == 2 ? pictures.pressed : pictures.normal, r);
}

}  // namespace

// The region is ignored, and the result is noErr whatever the drawing did.
OSErr DrawThemeTrack(const ThemeTrackDrawInfo* track, RgnHandle, ThemeEraseProc erase) {
  if (IsMacLookTheme()) VemoMacDrawThemeTrack(track);
  else VemoDrawThemeTrack(track, erase);
  return noErr;
}

void VemoDrawThemeTrack(const ThemeTrackDrawInfo* track, ThemeEraseProc erase) {
  if (!track || !GetPort()) return;
  ThemeDrawingState* saved = nullptr;
  GetThemeDrawingState(&saved);
  // Called before the state is normalized, so the erase procedure still sees the port as the
  // caller set it up.
  if (erase) erase(&track->bounds, 24, true, nullptr);
  NormalizeThemeDrawingState();
  Rect bounds, thumb, pageUp, pageDown, first, second;
  if (GetTrackRects(track, &bounds, &thumb, &pageUp, &pageDown, &first, &second)) {
    if (track->kind == kThemeScrollBar || track->kind == kThemeSmallScrollBar) {
      DrawScrollBar(*track, bounds, thumb, pageUp, pageDown);
    } else {
      // Every other kind that GetTrackRects accepts is drawn as a slider.
      DrawSlider(*track, bounds, thumb, pageUp, pageDown);
    }
  } else {
    // Static, so the message appears once per run of the program and not at every redraw.
    static bool reported = false;
    if (!reported) AlertPrintf("VemoDrawThemeTrack: seuls les scroll bars sont implementes");
    reported = true;
  }
  SetThemeDrawingState(saved, true);
}

OSErr GetThemeScrollBarTrackRect(const Rect* bounds, uint8_t enableState, uint8_t pressState, bool horizontal,
                                 Rect* trackRect) {
  if (!bounds || !trackRect) return paramErr;
  // The same record serves for measuring, drawing and hit testing, which keeps the three in
  // agreement about where the track and arrows are.
  const ThemeTrackDrawInfo t = ArrowTrack(*bounds, enableState, pressState, horizontal);
  return GetThemeTrackBounds(&t, trackRect);
}

OSErr DrawThemeScrollBarArrows(const Rect* bounds, uint8_t enableState, uint8_t pressState, bool horizontal,
                               Rect* trackRect) {
  if (!bounds) return paramErr;
  const ThemeTrackDrawInfo t = ArrowTrack(*bounds, enableState, pressState, horizontal);
  // Filled before the early returns, so a caller gets the track rectangle even under the Mac look
  // or without a port.
  if (trackRect) GetThemeTrackBounds(&t, trackRect);
  if (IsMacLookTheme() || !GetPort()) return noErr;
  Rect first, second;
  if (!GetTrackRects(&t, nullptr, nullptr, nullptr, nullptr, &first, &second)) return noErr;
  ThemeDrawingScope scope;
  DrawArrow(horizontal ? kLeftArrow : kUpArrow, ArrowState(enableState, pressState, kThemeFirstArrowPressed), first);
  DrawArrow(horizontal ? kRightArrow : kDownArrow, ArrowState(enableState, pressState, kThemeSecondArrowPressed),
            second);
  return noErr;
}

bool HitTestThemeScrollBarArrows(const Rect* bounds, uint8_t enableState, uint8_t pressState, bool horizontal,
                                 Point where, Rect* trackRect, int16_t* part) {
  // Set first, so that the early returns also leave a defined part.
  if (part) *part = kTrackNoPart;
  if (!bounds) return false;
  const ThemeTrackDrawInfo t = ArrowTrack(*bounds, enableState, pressState, horizontal);
  if (trackRect) GetThemeTrackBounds(&t, trackRect);
  Rect first, second;
  if (!GetTrackRects(&t, nullptr, nullptr, nullptr, nullptr, &first, &second)) return false;
  int16_t found = kTrackNoPart;
  // Where the two arrows overlap on a very short bar, the first one wins.
  if (PtInRect(where, &first)) found = kTrackFirstArrowPart;
  else if (PtInRect(where, &second)) found = kTrackSecondArrowPart;
  if (part) *part = found;
  return found != kTrackNoPart;
}

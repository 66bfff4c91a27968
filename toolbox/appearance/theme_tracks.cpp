// The geometry of tracks: where the arrows, page areas and thumb lie, what
// lies under a point, and how thumb positions and values map onto each
// other.
#include "toolbox/appearance/theme_tracks.h"

#include <algorithm>
#include <cmath>

#include "toolbox/appearance/theme_drawing_state.h"
#include "toolbox/appearance/theme_images.h"
#include "toolbox/appearance/theme_values.h"
#include "toolbox/core/log.h"
#include "toolbox/graphics/quickdraw.h"

namespace {

// Image ids of the thumbs; sliders are laid out by these images, while scroll bars use theirs only
// in GetThemeTrackMetrics.
constexpr int32_t kHorizontalSliderThumb = 0x1201, kVerticalSliderThumb = 0x1601;
constexpr int32_t kHorizontalScrollThumb = 0x501, kVerticalScrollThumb = 0x901;
constexpr int32_t kDefaultThumbSide = 16, kSmallSliderThumbHeight = 12, kSmallTrackLoss = 4;

int16_t Clamp16(int64_t v) { return int16_t(std::clamp<int64_t>(v, -32768, 32767)); }

// Float positions truncated toward zero, kept within what a rectangle holds.
int64_t Truncate(double v) {
  // Only a NaN differs from itself. The clamp matters because converting a double outside the
  // integer's range is undefined.
  if (!(v == v)) return 0;
  return int64_t(std::clamp(v, -1e9, 1e9));
}

Rect MakeRect(int64_t top, int64_t left, int64_t bottom, int64_t right) {
  return Rect{Clamp16(top), Clamp16(left), Clamp16(bottom), Clamp16(right)};
}

bool IsScrollBar(int16_t kind) { return kind == kThemeScrollBar || kind == kThemeSmallScrollBar; }
bool IsSlider(int16_t kind) { return kind == kThemeSlider || kind == kThemeSmallSlider; }

// The thumb image's size, 16 x 16 without it.
void ThumbImageSize(int32_t id, int32_t* width, int32_t* height) {
  ThemeImage image;
  *width = *height = kDefaultThumbSide;
  if (GetThemeImage(kThemeWidgetTag, id, &image)) *width = image.width, *height = image.height;
}

// Where the thumb of the value lies along a travel of free pixels.
double ThumbOffset(int64_t free, const ThemeTrackDrawInfo& t) {
  if (t.max <= t.min) return 0;
  // Widening before subtracting keeps a very wide range from overflowing 32 bits. The value is not
  // clamped, so one outside the range gives an offset below 0 or above free. Free 84 and value 25
  // in 0 to 100 give 21.
  return double(float(free) * float(int64_t(t.value) - t.min) / float(int64_t(t.max) - t.min));
}

// firstArrow and pageUp lie toward the left or top end, whichever way the values run; the
// direction moves only the thumb, and HitTestThemeTrack swaps the page codes.
struct Parts {
  Rect bounds, thumb, pageUp, pageDown, firstArrow, secondArrow;
  int64_t thumbLength;  // along the axis, before the thumb is kept within a rectangle's range
};

void ScrollBarParts(const ThemeTrackDrawInfo& t, Parts* p) {
  const Rect& b = t.bounds;
  const bool horizontal = t.attributes & kThemeTrackHorizontal;
  const bool reversed = t.attributes & kThemeTrackRightToLeft;
  const int64_t width = int64_t(b.right) - b.left, height = int64_t(b.bottom) - b.top;
  // The arrows are added outside the record's bounds and are as long as the track's shorter side;
  // in the Mac look they have no length.
  const int64_t a = IsMacLookTheme() ? 0 : std::min(width, height);
  // Along the axis: start, end; across: near and far side.
  const int64_t start = horizontal ? b.left : b.top, end = horizontal ? b.right : b.bottom;
  const int64_t thickness = horizontal ? height : width;
  const int64_t span = end - start;
  const bool ranged = t.max > t.min;
  int64_t length = thickness;
  // The thumb takes the share of the track that the view has of the whole: 200 pixels, view 50 and
  // range 0 to 100 give 200 * 50 / 150 = 66. The thickness is the least length, which also covers
  // a zero or negative view or total.
  if (IsThemeNotClassic() && ranged) {
    const int64_t view = t.trackInfo.scrollbar.viewsize;
    const int64_t total = int64_t(t.max) - t.min + view;
    length = total <= 0 ? 0 : span * view / total;
    length = std::max(length, thickness);
  }
  // With that 66 pixel thumb and value 25 the offset is 134 * 25 / 100 = 33.5, cut to 33: the
  // thumb covers 33 to 99 from the start, or 101 to 167 when reversed.
  const int64_t offset = Truncate(ThumbOffset(span - length, t));
  int64_t from = start + offset, to = start + offset + length;
  if (horizontal) {
    if (ranged && t.enableState == kThemeTrackActive && reversed) from = end - length - offset, to = end - offset;
  } else if (ranged && t.enableState == kThemeTrackActive) {
    if (reversed) from = end - length - offset, to = end - offset;
  } else {
    // A vertical bar that is not active or has no range gets an empty thumb at its start, so
    // pageDown covers the whole span and no point hits the thumb.
    from = to = start;
  }
  p->thumbLength = to - from;
  if (horizontal) {
    p->bounds = MakeRect(b.top, start - a, b.bottom, end + a);
    p->firstArrow = MakeRect(b.top, start - a, b.bottom, start);
    p->secondArrow = MakeRect(b.top, end, b.bottom, end + a);
    p->thumb = MakeRect(b.top, from, b.bottom, to);
    p->pageUp = MakeRect(b.top, start, b.bottom, p->thumb.left);
    p->pageDown = MakeRect(b.top, p->thumb.right, b.bottom, end);
  } else {
    p->bounds = MakeRect(start - a, b.left, end + a, b.right);
    p->firstArrow = MakeRect(start - a, b.left, start, b.right);
    p->secondArrow = MakeRect(end, b.left, end + a, b.right);
    p->thumb = MakeRect(from, b.left, to, b.right);
    p->pageUp = MakeRect(start, b.left, p->thumb.top, b.right);
    p->pageDown = MakeRect(p->thumb.bottom, b.left, end, b.right);
  }
}

// Sliders have no arrows, so both arrow rectangles are empty ones at the track's ends. The thumb's
// length comes from the image, not from a view size, and enableState has no say.
void SliderParts(const ThemeTrackDrawInfo& t, Parts* p) {
  const Rect& b = t.bounds;
  const bool reversed = t.attributes & kThemeTrackRightToLeft;
  int32_t w = 0, h = 0;
  if (t.attributes & kThemeTrackHorizontal) {
    ThumbImageSize(kHorizontalSliderThumb, &w, &h);
    if (t.kind == kThemeSmallSlider) h = kSmallSliderThumbHeight;
    // A horizontal slider uses only a strip of the thumb's height along the bottom of the bounds;
    // the thumb is centred in it.
    const int64_t top = int64_t(b.bottom) - h;
    p->bounds = MakeRect(top, b.left, b.bottom, b.right);
    p->firstArrow = MakeRect(top, b.left, b.bottom, b.left);
    p->secondArrow = MakeRect(top, b.right, b.bottom, b.right);
    const int64_t offset = Truncate(ThumbOffset(int64_t(b.right) - b.left - w, t));
    const int64_t left = reversed ? int64_t(b.right) - w - offset : b.left + offset;
    const int64_t thumbTop = (top + b.bottom) / 2 - h / 2;
    p->thumb = MakeRect(thumbTop, left, thumbTop + h, left + w);
    p->thumbLength = w;
    p->pageUp = MakeRect(p->thumb.top, b.left, p->thumb.bottom, p->thumb.left);
    p->pageDown = MakeRect(p->thumb.top, p->thumb.right, p->thumb.bottom, b.right);
  } else {
    ThumbImageSize(kVerticalSliderThumb, &w, &h);
    p->bounds = b;
    p->firstArrow = MakeRect(b.top, b.left, b.top, b.right);
    p->secondArrow = MakeRect(b.bottom, b.left, b.bottom, b.right);
    const int64_t offset = Truncate(ThumbOffset(int64_t(b.bottom) - b.top - h, t));
    const int64_t top = reversed ? int64_t(b.bottom) - h - offset : b.top + offset;
    // The page areas are only as wide as the centred thumb, so a point beside them hits no part.
    const int64_t left = (int64_t(b.left) + b.right) / 2 - w / 2;
    p->thumb = MakeRect(top, left, top + h, left + w);
    p->thumbLength = h;
    p->pageUp = MakeRect(b.top, p->thumb.left, p->thumb.top, p->thumb.right);
    p->pageDown = MakeRect(p->thumb.bottom, p->thumb.left, b.bottom, p->thumb.right);
  }
}

// The axis span of the track without arrows.
void TrackSpan(const ThemeTrackDrawInfo& t, const Parts& p, int64_t* start, int64_t* end) {
  if (t.attributes & kThemeTrackHorizontal) *start = p.pageUp.left, *end = p.pageDown.right;
  else *start = p.pageUp.top, *end = p.pageDown.bottom;
}

// The right and bottom edges are outside, so adjoining parts share no point and an empty or
// inverted rectangle holds none.
bool Contains(const Rect& r, Point pt) { return pt.h >= r.left && pt.h < r.right && pt.v >= r.top && pt.v < r.bottom; }

// The parts of a built kind; false for the others.
bool PartsOf(const ThemeTrackDrawInfo& t, Parts* p) {
  *p = Parts{};
  if (IsScrollBar(t.kind)) ScrollBarParts(t, p);
  else if (IsSlider(t.kind)) SliderParts(t, p);
  else return false;
  return true;
}

// The travel of the thumb; false for a kind that is not built. A value
// far outside the range moves the thumb off the track, not its length.
bool Travel(const ThemeTrackDrawInfo& t, int64_t* travel) {
  Parts p;
  // The kinds not built are reported by the geometry.
  if (!PartsOf(t, &p)) return GetTrackRects(&t, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  const bool horizontal = t.attributes & kThemeTrackHorizontal;
  // Measured along the record's bounds, which leave out the arrows: 200 pixels with a 66 pixel
  // thumb give a travel of 134. It is zero or negative when the thumb fills or exceeds the track,
  // so callers must test it.
  const int64_t length = horizontal ? int64_t(t.bounds.right) - t.bounds.left : int64_t(t.bounds.bottom) - t.bounds.top;
  *travel = length - p.thumbLength;
  return true;
}

}  // namespace

void GetTrackFromControl(ThemeTrackDrawInfo* track, const TrackControlFacts* c) {
  if (!track || !c) return;
  *track = ThemeTrackDrawInfo{};
  const bool scrollBar = c->procID == 16 || c->procID == 384 || c->procID == 386;
  // Sizes above 3 are not in use; they take the large form.
  const bool small = c->size == 1 || c->size == 3;
  track->kind = scrollBar ? (small ? kThemeSmallScrollBar : kThemeScrollBar) : (small ? kThemeSmallSlider : kThemeSlider);
  track->bounds = c->rect;
  track->min = c->minimum;
  track->max = c->maximum;
  track->value = c->value;
  const bool horizontal = int32_t(c->rect.bottom) - c->rect.top < int32_t(c->rect.right) - c->rect.left;
  track->attributes = kThemeTrackShowThumb;
  if (horizontal) track->attributes |= kThemeTrackHorizontal;
  const bool variantReversed = c->variant & 0x04;
  // The variant bit reverses scroll bars and horizontal sliders but works the other way for
  // vertical sliders, which have their minimum at the bottom unless it is set.
  if (scrollBar ? variantReversed : (horizontal ? variantReversed : !variantReversed))
    track->attributes |= kThemeTrackRightToLeft;
  track->enableState = c->hilite == 255 ? kThemeTrackInactive : c->hilite == 254 ? kThemeTrackDisabled : kThemeTrackActive;
  uint8_t press = 0;
  switch (c->hilite) {
    case 20: press = scrollBar ? kThemeFirstArrowPressed : 0; break;
    case 21: press = scrollBar ? kThemeSecondArrowPressed : 0; break;
    case 22: press = kThemeFirstPagePressed; break;
    case 23: press = kThemeSecondPagePressed; break;
    case 129: press = kThemeThumbPressed; break;
    default: break;
  }
  // A pressed part hides any hover. Of several hover bits the thumb's wins, then the first
  // arrow's.
  if (!press) {
    if (c->stateFlags & 0x0100) press = kThemeTrackUnderMouse | kThemeThumbPressed;
    else if (c->stateFlags & 0x0200) press = kThemeTrackUnderMouse | kThemeFirstArrowPressed;
    else if (c->stateFlags & 0x0400) press = kThemeTrackUnderMouse | kThemeSecondArrowPressed;
  }
  // The two info structs share storage, so only the one for the kind may be written: the slider's
  // pressState lies inside the bytes of viewsize.
  if (scrollBar) {
    track->trackInfo.scrollbar.viewsize = c->viewSize;
    track->trackInfo.scrollbar.pressState = press;
    // The control's rectangle spans the arrows too, but a scroll bar's bounds mean the area
    // between them, so they are replaced here.
    GetThemeScrollBarTrackRect(&c->rect, track->enableState, press, horizontal, &track->bounds);
  } else {
    track->trackInfo.slider.pressState = press;
  }
}

bool GetTrackRects(const ThemeTrackDrawInfo* track, Rect* bounds, Rect* thumb, Rect* pageUp, Rect* pageDown,
                   Rect* firstArrow, Rect* secondArrow) {
  if (!track) return false;
  Parts p{};
  if (!PartsOf(*track, &p)) {
    static bool reported = false;
    if (!reported) AlertPrintf("GetTrackRects : type non implemente");
    reported = true;
    return false;
  }
  if (bounds) *bounds = p.bounds;
  if (thumb) *thumb = p.thumb;
  if (pageUp) *pageUp = p.pageUp;
  if (pageDown) *pageDown = p.pageDown;
  if (firstArrow) *firstArrow = p.firstArrow;
  if (secondArrow) *secondArrow = p.secondArrow;
  return true;
}

OSErr GetThemeTrackBounds(const ThemeTrackDrawInfo* track, Rect* bounds) {
  if (!track || !bounds) return paramErr;
  Parts p{};
  if (!GetTrackRects(track, &p.bounds, &p.thumb, &p.pageUp, &p.pageDown, &p.firstArrow, &p.secondArrow))
    return paramErr;
  *bounds = p.bounds;
  int64_t start = 0, end = 0;
  // p.bounds takes in the arrows, so the edges along the axis are set back to the span between
  // them; across the axis a horizontal slider keeps its strip of thumb height.
  TrackSpan(*track, p, &start, &end);
  if (track->attributes & kThemeTrackHorizontal) bounds->left = Clamp16(start), bounds->right = Clamp16(end);
  else bounds->top = Clamp16(start), bounds->bottom = Clamp16(end);
  return noErr;
}

// Fits the thickness to the theme's thumb image and leaves the length alone. A scroll bar keeps
// its bottom or right edge, a slider is centred, and a kind that is not built gets its bounds back
// with noErr.
OSErr GetThemeTrackMetrics(const ThemeTrackDrawInfo* track, Rect* r) {
  if (!track || !r) return paramErr;
  *r = track->bounds;
  const bool horizontal = track->attributes & kThemeTrackHorizontal;
  const bool small = track->kind == kThemeSmallScrollBar || track->kind == kThemeSmallSlider;
  int32_t w = 0, h = 0;
  if (IsScrollBar(track->kind)) {
    ThumbImageSize(horizontal ? kHorizontalScrollThumb : kVerticalScrollThumb, &w, &h);
    if (horizontal) r->top = Clamp16(int64_t(r->bottom) - h);
    else r->left = Clamp16(int64_t(r->right) - w);
  } else if (IsSlider(track->kind)) {
    ThumbImageSize(horizontal ? kHorizontalSliderThumb : kVerticalSliderThumb, &w, &h);
    if (horizontal) {
      // Bounds 0 to 40 with a 16 pixel image give 12 to 28; the small form then ends at 24.
      const int64_t top = (int64_t(r->top) + r->bottom) / 2 - h / 2;
      r->top = Clamp16(top), r->bottom = Clamp16(top + h);
    } else {
      const int64_t left = (int64_t(r->left) + r->right) / 2 - w / 2;
      r->left = Clamp16(left), r->right = Clamp16(left + w);
    }
  } else {
    return noErr;
  }
  if (small && horizontal) r->bottom = Clamp16(int64_t(r->bottom) - kSmallTrackLoss);
  else if (small) r->right = Clamp16(int64_t(r->right) - kSmallTrackLoss);
  return noErr;
}

OSErr GetThemeTrackThumbRgn(const ThemeTrackDrawInfo* track, RgnHandle region) {
  Rect thumb{};
  if (!region || !GetTrackRects(track, nullptr, &thumb, nullptr, nullptr, nullptr, nullptr)) return noErr;
  RectRgn(region, &thumb);
  return noErr;
}

bool HitTestThemeTrack(const ThemeTrackDrawInfo* track, int16_t* part, Point where) {
  if (part) *part = kTrackNoPart;
  Parts p{};
  if (!GetTrackRects(track, &p.bounds, &p.thumb, &p.pageUp, &p.pageDown, &p.firstArrow, &p.secondArrow))
    return false;
  // Keeps a thumb that an out-of-range value pushed off the track from being hit outside the
  // bounds.
  if (!Contains(p.bounds, where)) return false;
  const bool reversed = track->attributes & kThemeTrackRightToLeft;
  int16_t found = kTrackNoPart;
  // The codes name the direction of the value, the rectangles a place. When reversed, pageUp at
  // the left or top end leads toward the maximum, so the two codes are swapped.
  if (Contains(p.thumb, where)) found = kTrackThumbPart;
  else if (Contains(p.pageUp, where)) found = reversed ? kTrackPageDownPart : kTrackPageUpPart;
  else if (Contains(p.pageDown, where)) found = reversed ? kTrackPageUpPart : kTrackPageDownPart;
  if (part) *part = found;
  return found != kTrackNoPart;
}

OSErr GetThemeTrackThumbPosition(const ThemeTrackDrawInfo* track, int32_t* position, Point offset) {
  if (!track || !position) return paramErr;
  *position = 0;
  int64_t travel = 0;
  if (!Travel(*track, &travel)) return paramErr;
  const bool reversed = track->attributes & kThemeTrackRightToLeft;
  // Position 0 is the left or top end, so a reversed track counts from its maximum.
  const int64_t d = reversed ? int64_t(track->max) - track->value : int64_t(track->value) - track->min;
  const int64_t e = int64_t(track->max) - track->min + 1;
  // An inverted range has no position to give.
  if (e <= 0 || travel <= 0) return noErr;
  const int32_t along = (track->attributes & kThemeTrackHorizontal) ? offset.h : offset.v;
  // Works out d * travel / e with half a pixel added for rounding, then adds the offset. Travel
  // 101, range 0 to 9 and value 3 give (606 + 10) / 20 = 30.8, cut to 30.
  const double p = double(float(2.0 * double(d) * double(travel) + double(e)) / float(2 * e)) + along;
  *position = int32_t(std::clamp<int64_t>(Truncate(p), 0, travel - 1));
  return noErr;
}

OSErr GetTrackValueFromPoint(const ThemeTrackDrawInfo* track, int32_t position, int32_t* value) {
  if (!track || !value) return paramErr;
  *value = track->min;
  int64_t travel = 0;
  if (!Travel(*track, &travel)) return paramErr;
  // Travel 1 would divide by zero below, and an inverted range would hand clamp its limits in the
  // wrong order; both leave the minimum stored above.
  if (travel <= 1 || track->max < track->min) return noErr;
  const int64_t range = int64_t(track->max) - track->min;
  // Wide ranges over long tracks pass 64 bits; the quotient does not.
  const double quotient = std::trunc((double(range + 1) * position + double(travel / 2)) / double(travel - 1));
  // Travel 101, range 0 to 9 and position 30 give (300 + 50) / 100 = 3.5, cut to 3, or 9 - 3 = 6
  // when reversed. The last position, 100, gives 10, so the clamp below is needed even on the
  // track.
  const double v = (track->attributes & kThemeTrackRightToLeft) ? double(track->max) - quotient
                                                                 : double(track->min) + quotient;
  *value = int32_t(std::clamp(v, double(track->min), double(track->max)));
  return noErr;
}

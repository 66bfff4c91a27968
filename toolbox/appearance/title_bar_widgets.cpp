// The widgets of a title bar: their size from the theme's images or from
// the bar's thickness, their places from the bar's end inwards (the window
// icon at its start), and their drawing.
#include <algorithm>

#include "toolbox/appearance/mac_look_renderer.h"
#include "toolbox/appearance/theme_boxes.h"
#include "toolbox/appearance/theme_drawing_state.h"
#include "toolbox/appearance/theme_images.h"
#include "toolbox/appearance/theme_values.h"
#include "toolbox/appearance/theme_window_frames.h"
#include "toolbox/core/resources.h"
#include "toolbox/graphics/colors.h"
#include "toolbox/graphics/pictures.h"

namespace {

constexpr int32_t kCloseElement = 0x1C, kMaximiseElement = 0x1D, kRestoreElement = 0x1E,
                  kMinimiseElement = 0x1F, kIconElement = 0x20;
constexpr int16_t kIconSide = 16;
constexpr int16_t kIconOffset = 2, kIconSpacing = 2;
// Widgets are not shown this close to the port's origin.
constexpr int16_t kNearOrigin = 4;

struct WidgetPicture {
  int16_t widget, normal, pressed;
};
// Zoom and restore share their pictures. The icon widget has no row because
// DrawThemeTitleBarWidget draws it from the window's icon before it reaches this table.
constexpr WidgetPicture kBuiltInPictures[] = {
    {kTitleBarCloseWidget, -9000, -9001},
    {kTitleBarZoomWidget, -9002, -9003},
    {kTitleBarCollapseWidget, -8998, -8999},
    {kTitleBarRestoreWidget, -9002, -9003},
};

int16_t Clamp16(int32_t v) { return int16_t(std::clamp(v, -32768, 32767)); }

// A collapsed window's collapse widget takes the restore element, so its image and its measured
// size both follow the collapsed attribute.
int32_t ElementOf(int16_t widget, uint16_t attributes) {
  switch (widget) {
    case kTitleBarCloseWidget: return kCloseElement;
    case kTitleBarZoomWidget: return kMaximiseElement;
    case kTitleBarCollapseWidget:
      return (attributes & kThemeWindowCollapsed) ? kRestoreElement : kMinimiseElement;
    case kTitleBarIconWidget: return kIconElement;
    default: return kRestoreElement;
  }
}

// Size along and across the bar.
struct Extent {
  int32_t along, across;
};

Extent WidgetExtent(int32_t element, int16_t state, bool horizontal, bool small, int32_t thickness) {
  ThemeImage image;
  if (GetThemeImage(kThemeWidgetTag, element * 256 + state, &image) && image.width > 0 && image.height > 0) {
    const int32_t along = horizontal ? image.width : image.height;
    const int32_t across = horizontal ? image.height : image.width;
    float s = small ? 0.5f : 1.0f;
    s = std::min(s, float(thickness - 1) / float(across));
    // A bar of zero thickness makes the scale negative; the widget then shrinks to nothing rather
    // than getting a reversed rectangle.
    if (s < 0) s = 0;
    return Extent{int32_t(float(along) * s), int32_t(float(across) * s)};
  }
  if (element == kIconElement) return Extent{kIconSide, kIconSide};
  // Without an image the widget keeps a shape of 16 wide by 14 high in either direction. A
  // horizontal bar 18 thick gives c = 14 and a length of 16; a small one gives c = 12 and a length
  // of 13.
  const int32_t c = std::max(thickness - 4 - (small ? 2 : 0), 0);
  return Extent{horizontal ? c * 16 / 14 : c * 14 / 16, c};
}

bool HasAttributeFor(int16_t widget, uint16_t attributes) {
  switch (widget) {
    case kTitleBarCloseWidget: return attributes & kThemeWindowCloseBox;
    case kTitleBarCollapseWidget: return attributes & kThemeWindowCollapseBox;
    default: return attributes & (kThemeWindowZoomHorizontal | kThemeWindowZoomVertical);
  }
}

}  // namespace

bool GetTitleBarWidgetRect(bool horizontal, bool small, uint16_t attributes, const Rect* bar, int16_t widget,
                           int16_t state, Rect* r, int16_t spacing[2]) {
  if (!bar || !r) return false;
  const int32_t barStart = horizontal ? bar->left : bar->top;
  const int32_t barEnd = horizontal ? bar->right : bar->bottom;
  const int32_t thickness = horizontal ? int32_t(bar->bottom) - bar->top : int32_t(bar->right) - bar->left;
  const Extent extent = WidgetExtent(ElementOf(widget, attributes), state, horizontal, small, thickness);
  int32_t start = 0, along = extent.along;
  // Only the icon reports spacing. The widgets at the bar's end leave both values at zero because
  // their gaps are already part of the offset.
  int16_t before = 0, after = 0;
  if (widget == kTitleBarIconWidget) {
    start = barStart + kIconOffset;
    before = after = kIconSpacing;
    // Only the length is dropped, so the title's left edge can still be worked out from a hidden
    // icon.
    if (!(attributes & kThemeWindowCloseBox) || small) along = 0;
  } else {
    // From the bar's end inwards: close, then zoom, then collapse.
    const int32_t gap = small ? 1 : 2;
    const int16_t order[] = {kTitleBarCloseWidget, kTitleBarZoomWidget, kTitleBarCollapseWidget};
    const int16_t placed = widget == kTitleBarRestoreWidget ? int16_t(kTitleBarZoomWidget) : widget;
    // Starts one pixel in from the bar's end. With all three widgets 16 long, a gap of 2 and a bar
    // ending at 400, close starts at 381, zoom at 363 and collapse at 345.
    int32_t offset = -1;
    for (int16_t w : order) {
      const bool present = HasAttributeFor(w, attributes);
      if (present)
        offset -= WidgetExtent(ElementOf(w, attributes), 0, horizontal, small, thickness).along + gap;
      if (w != placed) continue;
      start = barEnd + offset;
      // An absent widget keeps its start and loses its length; GetThemeWindowPartRect relies on
      // that start to end the title text. Close is exempt from the check against the port's
      // origin.
      if (!present || (w != kTitleBarCloseWidget && start < kNearOrigin)) along = 0;
      break;
    }
  }
  const int32_t acrossStart = (horizontal ? bar->top : bar->left) + (thickness - extent.across) / 2;
  if (horizontal)
    *r = Rect{Clamp16(acrossStart), Clamp16(start), Clamp16(acrossStart + extent.across), Clamp16(start + along)};
  else
    *r = Rect{Clamp16(start), Clamp16(acrossStart), Clamp16(start + along), Clamp16(acrossStart + extent.across)};
  if (spacing) {
    spacing[0] = before;
    spacing[1] = after;
  }
  return true;
}

namespace {

// Stays set until the next SetThemeWindowIcon, so a window that does not set its own is drawn with
// the previous one's icon.
int16_t gWindowIconID = 0;

constexpr RGBColor kFace = {0xC000, 0xC000, 0xC000};
constexpr RGBColor kLight = {0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColor kBlack = {0, 0, 0};

// Leaves the port's foreground colour changed, so code that paints after a stroke must set its
// own.
void Stroke(const RGBColor& colour, int32_t h1, int32_t v1, int32_t h2, int32_t v2) {
  RGBForeColor(&colour);
  MoveTo(Clamp16(h1), Clamp16(v1));
  LineTo(Clamp16(h2), Clamp16(v2));
}

// A widget's look when the layer's resources have no picture for it: a
// bevelled square with its sign.
void DrawWidgetByHand(const Rect& r, int16_t widget, bool pressed) {
  RGBForeColor(&kFace);
  PaintRect(&r);
  // Swapping the light and dark edges makes the pressed widget look sunken.
  DrawBevelRect(&r, pressed ? &kBlack : &kLight, pressed ? &kLight : &kBlack);
  const int32_t w = int32_t(r.right) - r.left, h = int32_t(r.bottom) - r.top;
  const int32_t inset = std::max<int32_t>(3, std::min(w, h) / 4);
  const int32_t l = r.left + inset, t = r.top + inset, rr = r.right - 1 - inset, b = r.bottom - 1 - inset;
  // A widget too small for a sign stays a plain bevelled square: at 7 wide the inset of 3 gives l
  // = 3 and rr = 3.
  if (rr <= l || b <= t) return;
  switch (widget) {
    case kTitleBarCloseWidget:
      Stroke(kBlack, l, t, rr, b);
      Stroke(kBlack, l, b, rr, t);
      break;
    case kTitleBarCollapseWidget:
      Stroke(kBlack, l, b, rr, b);
      break;
    case kTitleBarRestoreWidget: {
      const Rect back = {Clamp16(t), Clamp16(l + 2), Clamp16(b - 1), Clamp16(rr + 1)};
      // Painted after the back frame so that its face covers the lines behind it; the other order
      // would show both outlines crossing.
      const Rect front = {Clamp16(t + 2), Clamp16(l), Clamp16(b + 1), Clamp16(rr - 1)};
      RGBForeColor(&kBlack);
      FrameRect(&back);
      RGBForeColor(&kFace);
      PaintRect(&front);
      RGBForeColor(&kBlack);
      FrameRect(&front);
      break;
    }
    default: {
      // A rectangle's right and bottom are exclusive while a line includes its end point, so 1 is
      // added to make the box reach the same pixels as the strokes.
      const Rect box = {Clamp16(t), Clamp16(l), Clamp16(b + 1), Clamp16(rr + 1)};
      RGBForeColor(&kBlack);
      FrameRect(&box);
      Stroke(kBlack, l, t + 1, rr, t + 1);
      break;
    }
  }
}

}  // namespace

void SetThemeWindowIcon(int16_t id) { gWindowIconID = id; }

void DrawWindowIcon(const Rect* r) {
  if (!r || !GetPort()) return;
  CIconHandle icon = GetCIcon(gWindowIconID);
  if (!icon) return;
  constexpr int16_t kSide = 32;
  const Rect at = {r->top, r->left, Clamp16(int32_t(r->top) + kSide), Clamp16(int32_t(r->left) + kSide)};
  PlotCIcon(&at, icon, 0);
}

// Tries three sources in turn: the theme's image, a built-in picture (the window's own icon for
// the icon widget), and last a drawing made by hand. An unknown widget or an empty part draws
// nothing and still gives noErr.
OSErr DrawThemeTitleBarWidget(int16_t type, const Rect* content, int16_t state, uint16_t attributes,
                              int16_t widget) {
  GrafPtr port = GetPort();
  if (!content || !port) return noErr;
  if (IsMacLookTheme()) return VemoMacDrawThemeTitleBarWidget(type, state, nullptr, attributes, widget);
  // Zoom and restore occupy the same box, so both keep this starting value.
  int16_t code = kWindowZoomBoxRgn;
  if (widget == kTitleBarCloseWidget) code = kWindowCloseBoxRgn;
  else if (widget == kTitleBarCollapseWidget) code = kWindowCollapseBoxRgn;
  else if (widget == kTitleBarIconWidget) code = kWindowIconRgn;
  else if (widget != kTitleBarZoomWidget && widget != kTitleBarRestoreWidget) return noErr;
  Rect r;
  if (!GetThemeWindowPartRect(type, content, state, attributes, code, &r) || EmptyRect(&r)) return noErr;
  ThemeDrawingScope scope;
  const bool wasFrameMode = port->frameMode != 0;
  OffsetRect(&r, port->frameInsets[1], port->frameInsets[0]);
  SetPortFrameMode(port, true);
  const int32_t element = ElementOf(widget, attributes);
  ThemeImage image;
  if (GetThemeImage(kThemeWidgetTag, element * 256 + state, &image)) {
    ThemeImage shading;
    // The order makes the layers: the first mask is filled beneath the image and the second over
    // it. Here the + 1 picks the second mask and is not a state, so the same masks serve every
    // state of the widget.
    if (GetThemeMask(element * 256, &shading)) FillThroughMask(&shading, &r, 0);
    DrawThemeImage(&image, &r);
    if (GetThemeMask(element * 256 + 1, &shading)) FillThroughMask(&shading, &r, 255);
  } else if (widget == kTitleBarIconWidget) {
    DrawWindowIcon(&r);
  } else {
    Rect at = r;
    // Hover has no picture of its own; the normal one is drawn a pixel smaller on each side
    // instead.
    if (state == kThemeWidgetHover) at = Rect{Clamp16(r.top + 1), Clamp16(r.left + 1), Clamp16(r.bottom - 1), Clamp16(r.right - 1)};
    int16_t id = 0;
    for (const WidgetPicture& p : kBuiltInPictures)
      if (p.widget == widget) id = state == kThemeWidgetPressed ? p.pressed : p.normal;
    if (!PlayBuiltInPicture(id, at)) DrawWidgetByHand(at, widget, state == kThemeWidgetPressed);
  }
  SetPortFrameMode(port, wasFrameMode);
  return noErr;
}

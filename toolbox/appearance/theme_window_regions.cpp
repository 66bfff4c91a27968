// The parts of a window frame as rectangles: the frame, the drag area and
// title bar, the title text between the widgets, the widgets and the grow
// box; which part a point hits; the resize edges; the native shape.
#include <algorithm>
#include <cstring>

#include "toolbox/appearance/mac_look_renderer.h"
#include "toolbox/appearance/theme_boxes.h"
#include "toolbox/appearance/theme_drawing_state.h"
#include "toolbox/appearance/theme_images.h"
#include "toolbox/appearance/theme_values.h"
#include "toolbox/appearance/theme_window_frames.h"

namespace {

constexpr int32_t kCloseElement = 0x1C, kMaximiseElement = 0x1D, kMinimiseElement = 0x1F;
constexpr int32_t kTitleTopOffsetSetting = 0;
constexpr int16_t kGrowBoxBack = 15, kSmallGrowBoxBack = 12;
// Resize edges stay at least this wide, however thin the theme's frame is.
constexpr int32_t kMinimumEdge = 3;

// Rect fields are 16 bits wide, so sums are made in 32 bits and pinned here: 32760 + 20 gives
// 32767 instead of wrapping to a negative coordinate.
int16_t Clamp16(int32_t v) { return int16_t(std::clamp(v, -32768, 32767)); }

Rect MakeRect(int32_t top, int32_t left, int32_t bottom, int32_t right) {
  return Rect{Clamp16(top), Clamp16(left), Clamp16(bottom), Clamp16(right)};
}

// Left and top belong to the rectangle, right and bottom do not, so two parts that share an edge
// never both claim a point.
bool Contains(const Rect& r, Point p) { return p.h >= r.left && p.h < r.right && p.v >= r.top && p.v < r.bottom; }

bool IsUtility(int16_t type) { return type == 8 || type == 9; }

// Any other type gets an empty drag area, and with it an empty title bar, title text and set of
// widgets.
bool HasDragArea(int16_t type) {
  return type == 0 || type == 2 || type == 4 || type == 5 || type == 6 || type == 8 || type == 9;
}

// The theme's TITLETOPOFFSET setting begins with "N": the bar reaches the
// frame's top.
bool TitleBarAtFrameTop() { return ThemeSettingBeginsWith(kTitleTopOffsetSetting, 'N'); }

// Asks only whether the item exists, with no buffer to receive it. The id packs element and state:
// the close element 0x1C in state 0 is 28 * 256 + 0 = 7168.
bool HasWidgetImage(int32_t element, int16_t state) {
  ThemeValues values = GetCurrentThemeValues();
  Size size = 0;
  return values && GetCollectionItem(values, kThemeWidgetTag, element * 256 + state, &size, nullptr) == noErr;
}

// Widths are in the order top, left, bottom, right. With content top 100, left 50, bottom 300,
// right 400 and widths 22, 4, 4, 4, the frame is 78, 46, 304, 404 and m is 4, so the area is top
// 82, left 50, bottom 100, right 400. When the bar reaches the frame's top it starts at 78
// instead.
Rect DragArea(int16_t type, const Rect& content, uint16_t attributes) {
  if (!HasDragArea(type)) return Rect{0, 0, 0, 0};
  int16_t w[4];
  GetThemeFrameWidthsForType(type, attributes & kThemeWindowResizable, w);
  const Rect f = MakeRect(int32_t(content.top) - w[0], int32_t(content.left) - w[1], int32_t(content.bottom) + w[2],
                          int32_t(content.right) + w[3]);
  const int32_t m = std::min({w[0], w[1], w[2], w[3]});
  // Type 9 carries its bar down the left side, between the outer border and the content's left
  // edge.
  if (type == 9) return MakeRect(f.top + m, f.left + m, f.bottom - m, f.left + w[1]);
  const int32_t top = TitleBarAtFrameTop() ? f.top : f.top + m;
  return MakeRect(top, f.left + m, f.top + w[0], f.right - m);
}

Rect WidgetRect(int16_t type, const Rect& bar, uint16_t attributes, int16_t widget, int16_t state) {
  Rect r{0, 0, 0, 0};
  GetTitleBarWidgetRect(type != 9, IsUtility(type), attributes, &bar, widget, state, &r, nullptr);
  return r;
}

}  // namespace

// content must not be null here; GetThemeFrameRegion and the part functions check it before
// calling.
Rect GetThemeFrameRect(int16_t type, bool withBorder, const Rect* content) {
  int16_t w[4];
  GetThemeFrameWidthsForType(type, withBorder, w);
  return MakeRect(int32_t(content->top) - w[0], int32_t(content->left) - w[1], int32_t(content->bottom) + w[2],
                  int32_t(content->right) + w[3]);
}

void GetThemeFrameRegion(int16_t type, bool withBorder, const Rect* content, RgnHandle region) {
  if (!content || !region) return;
  const Rect frame = GetThemeFrameRect(type, withBorder, content);
  RectRgn(region, &frame);
}

// The Mac look is asked first, and a part it does not answer falls through to the theme's
// geometry. True means only that the code is known: a part the window lacks comes back as an empty
// rectangle, so callers test with EmptyRect before drawing.
bool GetThemeWindowPartRect(int16_t type, const Rect* content, int16_t state, uint16_t attributes, int16_t code,
                            Rect* r) {
  if (!content || !r) return false;
  if (IsMacLookTheme() && GetMacWindowPartRect(type, attributes, code, r)) return true;
  const Rect empty = {0, 0, 0, 0};
  const Rect drag = DragArea(type, *content, attributes);
  // Without a title the bar is empty, and so are the title text and the widgets worked out from
  // it, but the drag area remains.
  const Rect bar = (attributes & kThemeWindowHasTitle) ? drag : empty;
  switch (code) {
    case kWindowStructureRgn:
    case kWindowStructureRgnToo:
      *r = GetThemeFrameRect(type, attributes & kThemeWindowResizable, content);
      return true;
    case kWindowContentRgn:
      *r = *content;
      return true;
    case kWindowDragRgn:
      *r = drag;
      return true;
    case kWindowTitleBarRgn:
      *r = bar;
      return true;
    case kWindowTitleTextRgn: {
      *r = bar;
      if (EmptyRect(&bar)) return true;
      int16_t spacing[2] = {0, 0};
      Rect collapse;
      // Collapse is the innermost widget at the bar's end. Even when absent it is given a start
      // just inside the widgets that are present, so its near edge always bounds the title. With
      // only a close box 16 long in a bar ending at 400, that edge is 400 - 1 - 18 = 381.
      GetTitleBarWidgetRect(type != 9, IsUtility(type), attributes, &bar, kTitleBarCollapseWidget, state, &collapse,
                            spacing);
      if (type == 9) {
        // In the vertical bar the text runs from the top down to the collapse widget, and no room
        // is set aside for an icon.
        r->bottom = Clamp16(int32_t(collapse.top) - spacing[0]);
        return true;
      }
      Rect icon;
      int16_t iconSpacing[2] = {0, 0};
      GetTitleBarWidgetRect(true, IsUtility(type), attributes, &bar, kTitleBarIconWidget, state, &icon, iconSpacing);
      // With a bar starting at 50 and an icon 16 wide, the icon covers 52 to 68 and the text
      // starts at 70. A hidden icon has no length but keeps its offsets, so the text then starts
      // at 54.
      r->left = Clamp16(int32_t(icon.right) + iconSpacing[1]);
      r->right = Clamp16(int32_t(collapse.left) - spacing[0]);
      return true;
    }
    case kWindowCloseBoxRgn:
    case kWindowZoomBoxRgn:
    case kWindowCollapseBoxRgn:
    case kWindowIconRgn: {
      int16_t widget = kTitleBarIconWidget;
      int32_t element = 0;
      if (code == kWindowCloseBoxRgn) widget = kTitleBarCloseWidget, element = kCloseElement;
      if (code == kWindowZoomBoxRgn) widget = kTitleBarZoomWidget, element = kMaximiseElement;
      if (code == kWindowCollapseBoxRgn) widget = kTitleBarCollapseWidget, element = kMinimiseElement;
      // An inactive window shows these widgets only when the theme has
      // their inactive images.
      if (EmptyRect(&bar)) {
        *r = empty;
        return true;
      }
      // The zero-width rectangle at the bar's end counts as empty, so the widget is neither drawn
      // nor hit. The icon has element 0 and skips this test.
      if (element && state == kThemeWindowInactive && !HasWidgetImage(element, 0)) {
        *r = Rect{bar.top, bar.right, bar.bottom, bar.right};
        return true;
      }
      *r = WidgetRect(type, bar, attributes, widget, state);
      return true;
    }
    case kWindowGrowRgn: {
      if (!(attributes & kThemeWindowResizable) || (attributes & kThemeWindowCollapsed)) {
        *r = empty;
        return true;
      }
      const int16_t back = IsUtility(type) ? kSmallGrowBoxBack : kGrowBoxBack;
      // Point takes the vertical coordinate first. Content ending at bottom 300 and right 400 puts
      // a full-size box at 285 down and 385 across.
      const Point origin = {Clamp16(int32_t(content->bottom) - back), Clamp16(int32_t(content->right) - back)};
      GetThemeStandaloneGrowBoxBounds(type == 9, origin, r);
      return true;
    }
    default:
      return false;
  }
}

// An empty part empties the region, while a failed lookup leaves it untouched; the result is noErr
// in both cases.
OSErr GetThemeWindowRegion(int16_t type, const Rect* content, int16_t state, uint16_t attributes, int16_t code,
                           RgnHandle region) {
  Rect r;
  if (region && GetThemeWindowPartRect(type, content, state, attributes, code, &r)) {
    if (EmptyRect(&r)) SetEmptyRgn(region);
    else RectRgn(region, &r);
  }
  return noErr;
}

bool FindThemeWindowPart(int16_t type, const Rect* content, int16_t state, uint16_t attributes, Point where,
                         int16_t* code) {
  if (!content) return false;
  // The first match wins, so the order runs from inner parts to the ones around them: widgets
  // before the title text, the text before the bar, the bar before the drag area. The structure
  // comes last and catches what remains of the frame. Moving a large part up would hide the
  // smaller ones inside it.
  struct Test {
    int16_t code;
    uint16_t needs;  // any of these attributes; 0 always
  } constexpr kOrder[] = {
      {kWindowCloseBoxRgn, kThemeWindowCloseBox},
      {kWindowZoomBoxRgn, kThemeWindowZoomHorizontal | kThemeWindowZoomVertical},
      {kWindowCollapseBoxRgn, kThemeWindowCollapseBox},
      {kWindowIconRgn, 0},
      {kWindowGrowRgn, 0},
      {kWindowTitleTextRgn, 0},
      {kWindowTitleBarRgn, 0},
      {kWindowDragRgn, 0},
      {kWindowContentRgn, 0},
      {kWindowStructureRgn, 0},
  };
  for (const Test& t : kOrder) {
    if (t.needs && !(attributes & t.needs)) continue;
    Rect r;
    if (!GetThemeWindowPartRect(type, content, state, attributes, t.code, &r)) continue;
    // A resizable window can be grown from any edge, not just from its grow box. As this is tested
    // before the title bar and the content, a point on the outermost pixels counts as grow even
    // where those parts overlap it.
    const bool onEdge = t.code == kWindowGrowRgn && GetThemeResizeEdges(type, attributes, where, content) != 0;
    if (Contains(r, where) || onEdge) {
      if (code) *code = t.code;
      return true;
    }
  }
  return false;
}

uint16_t GetThemeResizeEdges(int16_t type, uint16_t attributes, Point where, const Rect* content) {
  if (!content || !(attributes & kThemeWindowResizable) || (attributes & kThemeWindowCollapsed)) return 0;
  int16_t w[4];
  GetThemeFrameWidthsForType(type, true, w);
  // The grip is as thick as the thinnest side of the frame, but not under the minimum: widths 22,
  // 4, 4, 4 give 4, and widths 20, 1, 1, 1 give 3.
  const int32_t t = std::max<int32_t>(kMinimumEdge, std::min({w[0], w[1], w[2], w[3]}));
  const Rect f = GetThemeFrameRect(type, true, content);
  const bool across = where.v >= f.top && where.v < f.bottom;
  const bool along = where.h >= f.left && where.h < f.right;
  // Bits combine at the corners: a point within the grip of both the left and the top edge gives
  // 0x01 | 0x02 = 0x03.
  uint16_t edges = 0;
  if (across && where.h >= f.left && where.h < f.left + t) edges |= 0x01;
  if (along && where.v >= f.top && where.v < f.top + t) edges |= 0x02;
  if (across && where.h < f.right && where.h >= f.right - t) edges |= 0x04;
  if (along && where.v < f.bottom && where.v >= f.bottom - t) edges |= 0x08;
  return edges;
}

// structure and shape must be given; corners, shadowH and shadowV may be null.
void GetThemeWindowShape(int16_t type, const Rect* structure, Rect* shape, int16_t corners[4], int16_t* shadowH,
                         int16_t* shadowV) {
  ThemeFrameInsets insets;
  GetThemeWindowFrameInsets(type, &insets);
  Rect r = MakeRect(0, 0, int32_t(structure->bottom) - structure->top, int32_t(structure->right) - structure->left);
  // The sign tells which side the shadow falls on. In a structure 200 wide, shadowH 5 cuts the
  // right edge to 195, while shadowH -5 moves the left edge in to 5. The vertical shadow works the
  // same way on bottom and top.
  if (insets.shadowH > 0) r.right = Clamp16(int32_t(r.right) - insets.shadowH);
  else r.left = Clamp16(int32_t(r.left) - insets.shadowH);
  if (insets.shadowV > 0) r.bottom = Clamp16(int32_t(r.bottom) - insets.shadowV);
  else r.top = Clamp16(int32_t(r.top) - insets.shadowV);
  *shape = r;
  if (corners) {
    corners[0] = insets.topLeft;
    corners[1] = insets.topRight;
    corners[2] = insets.bottomLeft;
    corners[3] = insets.bottomRight;
  }
  if (shadowH) *shadowH = insets.shadowH;
  if (shadowV) *shadowV = insets.shadowV;
}

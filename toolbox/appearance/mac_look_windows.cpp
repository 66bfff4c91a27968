// The Mac look's windows: the title-bar widgets drawn from the theme's PNG
// files in fixed slots, the frame with its widgets and centred title, the
// widget regions, and the grow boxes.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "toolbox/appearance/mac_look_renderer.h"
#include "toolbox/appearance/smooth_drawing.h"
#include "toolbox/appearance/theme_boxes.h"
#include "toolbox/appearance/theme_window_frames.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/graphics/colors.h"
#include "toolbox/graphics/fonts.h"

namespace {

// Attribute bit that switches the close widget to its other picture.
constexpr uint16_t kWindowModified = 0x400;
constexpr size_t kWidgetPathSize = 512;
constexpr int16_t kTitleSize = 12, kTitleLimitGap = 8, kSmallestTitleBand = 8;
constexpr float kBaselineDrop = 4.8f;
constexpr char kEllipsis[] = "...";
// Edges this far out count as unbounded, and Step leaves them alone.
constexpr int16_t kFarEdge = 32000;

// The row of widget places in a title bar. Exactly one of the steps is non-zero: the side utility
// window stacks its widgets downwards, the others run to the right.
struct WidgetSlots {
  int16_t side;
  int16_t top, left;  // the first slot; left less the left frame width
  int16_t stepH, stepV;
};

int16_t Clamp16(int32_t v) { return int16_t(std::clamp(v, -32768, 32767)); }
// Moves an edge unless it is a far one: 100 by 20 gives 120, but 32000 stays 32000.
int16_t Step(int16_t edge, int32_t by) { return edge <= -kFarEdge || edge >= kFarEdge ? edge : Clamp16(edge + by); }

WidgetSlots SlotsOf(int16_t type) {
  if (type == kThemeBoxUtilityWindow) return WidgetSlots{8, 1, 4, 12, 0};
  if (type == kThemeBoxUtilitySideWindow) return WidgetSlots{8, 2, 0, 0, 12};
  return WidgetSlots{12, 4, 10, 20, 0};
}

// Either zoom direction is enough for the zoom widget, and restore answers the same as zoom.
// Widgets without a case, such as the icon, are never present.
bool HasWidget(int16_t widget, uint16_t attributes) {
  switch (widget) {
    case kTitleBarCloseWidget: return attributes & kThemeWindowCloseBox;
    case kTitleBarZoomWidget:
    case kTitleBarRestoreWidget: return attributes & (kThemeWindowZoomHorizontal | kThemeWindowZoomVertical);
    case kTitleBarCollapseWidget: return attributes & kThemeWindowCollapseBox;
    default: return false;
  }
}

// Places are fixed, so a window without a collapse box keeps a gap there and its zoom widget does
// not move up.
int16_t SlotOf(int16_t widget) {
  if (widget == kTitleBarCloseWidget) return 0;
  if (widget == kTitleBarCollapseWidget) return 1;
  return 2;
}

// The type number in the PNG name. Zoom and restore share number 3 and so the same picture.
int16_t ImageTypeOf(int16_t widget, uint16_t attributes) {
  if (widget == kTitleBarCloseWidget) return (attributes & kWindowModified) ? 0 : 1;
  if (widget == kTitleBarCollapseWidget) return 2;
  return 3;
}

// The activity number in the PNG name. Utility windows use the inactive picture even when active;
// hover has its own, and every remaining state shares 3.
int16_t ActivityOf(int16_t type, int16_t state) {
  if (state == kThemeWindowInactive) return 0;
  if (state == kThemeWindowActive)
    return type == kThemeBoxUtilityWindow || type == kThemeBoxUtilitySideWindow ? 0 : 1;
  if (state == kThemeWidgetHover) return 2;
  return 3;
}

// One title for all windows: DrawMacWindowFrame draws whatever was set last, so it must be set
// before each frame is drawn.
char gWindowTitle[256] = "";

// Measures in the port's current font, so font, size and face must be set first.
float MeasureBytes(const char* text, int32_t length) { return float(TextWidth(text, 0, length, false)); }

}  // namespace

void SetThemeWindowTitle(const char* utf8) {
  // Keeps at most 255 bytes; null clears the title.
  std::snprintf(gWindowTitle, sizeof gWindowTitle, "%s", utf8 ? utf8 : "");
}

bool GetMacTitleBarWidgetRect(int16_t type, uint16_t attributes, int16_t widget, Rect* r) {
  if (!r) return false;
  *r = Rect{0, 0, 0, 0};
  if (!HasWidget(widget, attributes)) return false;
  int16_t widths[4];
  GetThemeFrameWidthsForType(type, true, widths);
  const WidgetSlots slots = SlotsOf(type);
  // With a left frame width of 6, an ordinary window has its close widget at 4, collapse at 24 and
  // zoom at 44. The side utility window's place is not reduced.
  const int16_t left = Clamp16(int32_t(slots.left) - (type == kThemeBoxUtilitySideWindow ? 0 : widths[1]));
  Rect slot{slots.top, left, Clamp16(int32_t(slots.top) + slots.side), Clamp16(int32_t(left) + slots.side)};
  const int16_t n = SlotOf(widget);
  slot = Rect{Step(slot.top, slots.stepV * n), Step(slot.left, slots.stepH * n), Step(slot.bottom, slots.stepV * n),
              Step(slot.right, slots.stepH * n)};
  *r = slot;
  return true;
}

bool GetMacWindowPartRect(int16_t type, uint16_t attributes, int16_t code, Rect* r) {
  int16_t widget;
  switch (code) {
    case kWindowCloseBoxRgn: widget = kTitleBarCloseWidget; break;
    case kWindowZoomBoxRgn: widget = kTitleBarZoomWidget; break;
    case kWindowCollapseBoxRgn: widget = kTitleBarCollapseWidget; break;
    case kWindowIconRgn: widget = kTitleBarIconWidget; break;
    default: return false;
  }
  // True with an empty rectangle means that the window lacks this widget. False would send the
  // caller to the standard computation instead.
  if (!GetMacTitleBarWidgetRect(type, attributes, widget, r)) return true;
  ThemeFrameInsets insets;
  // Taking off the insets turns structure coordinates into content coordinates: a top of 4 under
  // an inset of 22 becomes -18, above the content.
  GetMacWindowFrameInsets(type, &insets);
  *r = Rect{Step(r->top, -insets.top), Step(r->left, -insets.left), Step(r->bottom, -insets.top),
            Step(r->right, -insets.left)};
  return true;
}

OSErr GetMacWindowRegion(int16_t type, const Rect* content, int16_t state, uint16_t attributes, int16_t code,
                         RgnHandle region) {
  Rect r;
  if (!region) return noErr;
  // The content rectangle and state matter only on this standard path.
  if (!GetMacWindowPartRect(type, attributes, code, &r)) return GetThemeWindowRegion(type, content, state, attributes, code, region);
  if (EmptyRect(&r)) SetEmptyRgn(region);
  else RectRgn(region, &r);
  return noErr;
}

bool GetMacWidgetFileName(int16_t type, int16_t state, uint16_t attributes, int16_t widget, char* path, size_t size) {
  // The folder path is joined without adding a separator. An active ordinary window's close widget
  // ends in type1-active1.png, or type0-active1.png with the modified bit.
  const int written = std::snprintf(path, size, "%sBTNx62-type%d-active%d.png", GetCurrentThemeFolderPath(),
                                    ImageTypeOf(widget, attributes), ActivityOf(type, state));
  // snprintf returns the length it needed, so a result equal to size already means that the name
  // was cut.
  return written >= 0 && size_t(written) < size;
}

OSErr VemoMacDrawThemeTitleBarWidget(int16_t type, int16_t state, void*, uint16_t attributes, int16_t widget) {
  Rect r;
  // A widget the window does not have is no error. Failures to name or draw the picture are only
  // printed, and the result is noErr there too.
  if (!GetMacTitleBarWidgetRect(type, attributes, widget, &r)) return noErr;
  char path[kWidgetPathSize];
  // A folder too deep for the buffer would name another file: nothing is drawn.
  const bool named = GetMacWidgetFileName(type, state, attributes, widget, path, sizeof path);
  if (!named || !DrawPNGFileScaled(&r, path)) std::printf("VemoMacDrawThemeTitleBarWidget : err:  %s\n", path);
  return noErr;
}

void DrawMacTitleBarWidget(GrafPtr port, int16_t type, uint16_t attributes, int16_t part, int16_t state) {
  int16_t widget;
  switch (part) {
    case 6: widget = kTitleBarCloseWidget; break;
    case 7:
    case 8: widget = kTitleBarZoomWidget; break;
    case 10: widget = kTitleBarCollapseWidget; break;
    default: return;
  }
  // A null port draws into the current one; either way the previous port is set again afterwards.
  GrafPtr previous = GetPort();
  if (port) SetPort(port);
  VemoMacDrawThemeTitleBarWidget(type, state, nullptr, attributes, widget);
  SetPort(previous);
}

void DrawMacWindowFrame(int16_t type, const Rect* content, int16_t state, uint16_t attributes, EffectTitleProc title,
                        void*) {
  if (!content) return;
  const uint8_t drawn = VemoMacDrawThemeBox(content, attributes & kThemeWindowResizable, type, state, 0);
  if (attributes & kThemeWindowCloseBox) VemoMacDrawThemeTitleBarWidget(type, state, nullptr, attributes, kTitleBarCloseWidget);
  if (attributes & (kThemeWindowZoomHorizontal | kThemeWindowZoomVertical))
    VemoMacDrawThemeTitleBarWidget(type, state, nullptr, attributes,
                                   (attributes & kThemeWindowZoomed) ? kTitleBarRestoreWidget : kTitleBarZoomWidget);
  if (attributes & kThemeWindowCollapseBox)
    VemoMacDrawThemeTitleBarWidget(type, state, nullptr, attributes, kTitleBarCollapseWidget);
  const int16_t topMargin = GetPortTopFrameMargin();
  // The title needs a box drawn as a window, the title attribute, a title procedure and a top
  // margin of more than 8.
  if (drawn != 1 || !(attributes & kThemeWindowHasTitle) || !title || topMargin <= kSmallestTitleBand) return;
  const Rect bar{0, 0, topMargin, Clamp16(int32_t(content->right) - content->left)};
  Rect limit = bar;
  int16_t zoomRight = 0;
  Rect zoom;
  if (GetMacTitleBarWidgetRect(type, attributes, kTitleBarZoomWidget, &zoom)) zoomRight = zoom.right;
  // Keeps the title clear of the zoom widget: one ending at 56 gives a limit of 64. Without a zoom
  // widget the limit is 8.
  limit.left = Clamp16(int32_t(zoomRight) + kTitleLimitGap);
  DrawMacWindowTitle(state == kThemeWindowActive ? 0x000000 : 0x808080, &bar, &limit, gWindowTitle,
                     int32_t(std::strlen(gWindowTitle)));
}

// Centres the title in the bar, else starts it at the limit, else drops bytes from its front. With
// a bar from 0 to 300, a limit from 64 to 300 and dots 10 wide, a width of 200 would centre at 50,
// so it starts at 64 and ends at 264, whole.
MacTitlePlacement PlaceMacWindowTitle(const Rect* bar, const Rect* limit, const char* text, int32_t length,
                                      float (*measure)(const char* text, int32_t length)) {
  MacTitlePlacement p{0, 0, false};
  const float width = measure(text, length);
  p.x = float((int32_t(bar->left) + bar->right) / 2) - width * 0.5f;
  if (p.x >= limit->left) return p;
  p.x = limit->left;
  const float e = measure(kEllipsis, 3);
  // Room for the dots is kept even when none are drawn: in the same bar a width of 230 ends at
  // 294, past 290, and is shortened.
  if (p.x + width <= float(limit->right) - e) return p;
  // Measures the rest again after each dropped byte. The loop also ends when no bytes are left.
  p.shortened = true;
  while (p.dropped < length && p.x + measure(text + p.dropped, length - p.dropped) > float(limit->right) - e) ++p.dropped;
  return p;
}

void DrawMacWindowTitle(uint32_t colour, const Rect* bar, const Rect* limit, const char* text, int32_t length) {
  GrafPtr port = GetPort();
  if (!port || !bar || !limit || !text || length <= 0) return;
  // The old frame mode is put back at the end; the early return above comes before the switch.
  const bool was = port->frameMode != 0;
  SetPortFrameMode(port, true);
  const RGBColor fore{uint16_t(((colour >> 16) & 0xFF) * 128), uint16_t(((colour >> 8) & 0xFF) * 128),
                      uint16_t((colour & 0xFF) * 128)};
  RGBForeColor(&fore);
  int16_t font = 0;
  FontNumFromName("LucidaGrande", &font);
  TextFont(font);
  TextSize(kTitleSize);
  TextFace(0);
  const float baseline = float((int32_t(bar->top) + bar->bottom) / 2) + kBaselineDrop;
  // Must follow the font calls, since MeasureBytes uses the port's font.
  const MacTitlePlacement p = PlaceMacWindowTitle(bar, limit, text, length, MeasureBytes);
  MoveTo(Clamp16(int32_t(p.x)), Clamp16(int32_t(baseline)));
  // The dots move the pen, so the rest of the title follows them directly.
  if (p.shortened) DrawTextRuns(kEllipsis, 0, 3, false);
  std::vector<char16_t> units;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text) + p.dropped;
  for (int32_t at = 0, left = length - p.dropped; left > 0;) {
    char16_t unit = 0;
    const int32_t used = Utf8DecodeChar(bytes + at, &unit, left);
    // A decoder that uses no bytes would keep the loop going for ever; what was decoded so far is
    // still drawn.
    if (used <= 0) break;
    // Control characters become spaces.
    units.push_back(unit < 32 ? u' ' : unit);
    at += used, left -= used;
  }
  if (!units.empty()) DrawTextRuns(units.data(), 0, int16_t(std::min<size_t>(units.size(), 32767)), true);
  SetPortFrameMode(port, was);
}

void DrawMacGrowBox(bool small, Point origin, int16_t state) {
  Rect r;
  GetThemeStandaloneGrowBoxBounds(small, origin, &r);
  if (state == kThemeWindowInactive) {
    // Passes the unmoved rectangle, because DrawMacNoGrowBox adds the frame margins itself.
    DrawMacNoGrowBox(&r);
    return;
  }
  const Rect moved = OffsetRectByFrameMargins(r);
  SmoothFillRect(&moved, 1, 1, 1);
  MarkPortRectDirty(moved);
}

// Fills the place of the grow box with light grey; a null rectangle draws nothing.
void DrawMacNoGrowBox(const Rect* r) {
  if (!r) return;
  const Rect moved = OffsetRectByFrameMargins(*r);
  SmoothFillRect(&moved, 0.95f, 0.95f, 0.95f);
  MarkPortRectDirty(moved);
}

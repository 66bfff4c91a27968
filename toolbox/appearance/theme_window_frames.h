// Theme window frames: everything visible around a window's content (the
// frame, the title bar with its title, the title-bar widgets and the grow
// box), the rectangles of those parts for hit testing and updating, and
// the shape of the native window. Rectangles are in the window's content
// coordinates.
#pragma once

#include <cstdint>

#include "toolbox/appearance/effect_text.h"
#include "toolbox/graphics/quickdraw.h"

// Window attributes.
constexpr uint16_t kThemeWindowResizable = 0x01;
constexpr uint16_t kThemeWindowZoomHorizontal = 0x08;
constexpr uint16_t kThemeWindowZoomVertical = 0x10;
constexpr uint16_t kThemeWindowCloseBox = 0x20;
constexpr uint16_t kThemeWindowCollapseBox = 0x40;
constexpr uint16_t kThemeWindowHasTitle = 0x80;
constexpr uint16_t kThemeWindowCollapsed = 0x100;
constexpr uint16_t kThemeWindowZoomed = 0x200;

// Window states; a widget may also be pressed.
enum : int16_t { kThemeWindowInactive = 0, kThemeWindowActive = 1, kThemeWidgetPressed = 2, kThemeWidgetHover = 4 };

// Region codes.
enum : int16_t {
  kWindowTitleBarRgn = 0,
  kWindowTitleTextRgn = 1,
  kWindowCloseBoxRgn = 2,
  kWindowZoomBoxRgn = 3,
  kWindowNoPartRgn = 4,
  kWindowDragRgn = 5,
  kWindowGrowRgn = 6,
  kWindowCollapseBoxRgn = 7,
  kWindowIconRgn = 8,
  kWindowStructureRgn = 32,
  kWindowContentRgn = 33,
  kWindowStructureRgnToo = 34,
};

// Title-bar widgets.
enum : int16_t {
  kTitleBarCloseWidget = 0,
  kTitleBarZoomWidget = 1,
  kTitleBarCollapseWidget = 2,
  kTitleBarIconWidget = 3,
  kTitleBarRestoreWidget = 4,
};

// The title is drawn by the caller's procedure (the form of effect text
// vector type 1002); userData is handed to it.
OSErr DrawThemeWindowFrame(int16_t type, const Rect* content, int16_t state, uint16_t attributes,
                           EffectTitleProc title, void* userData);
OSErr DrawThemeWindowFrameStandard(int16_t type, const Rect* content, int16_t state, uint16_t attributes,
                                   EffectTitleProc title, void* userData);
OSErr DrawThemeTitleBarWidget(int16_t type, const Rect* content, int16_t state, uint16_t attributes,
                              int16_t widget);
// The region becomes the part's rectangle; an unknown code leaves it as it
// was. 0.
OSErr GetThemeWindowRegion(int16_t type, const Rect* content, int16_t state, uint16_t attributes, int16_t code,
                           RgnHandle region);
// The same as a rectangle; false for an unknown code.
bool GetThemeWindowPartRect(int16_t type, const Rect* content, int16_t state, uint16_t attributes, int16_t code,
                            Rect* r);
// True with the region code of the first part that holds the point.
bool FindThemeWindowPart(int16_t type, const Rect* content, int16_t state, uint16_t attributes, Point where,
                         int16_t* code);
// 0x01 left, 0x02 top, 0x04 right, 0x08 bottom edge under the point.
uint16_t GetThemeResizeEdges(int16_t type, uint16_t attributes, Point where, const Rect* content);
// The widget's rectangle in the bar, horizontal or down the left side,
// small or not; spacing gets the room the widget keeps before and after.
bool GetTitleBarWidgetRect(bool horizontal, bool small, uint16_t attributes, const Rect* bar, int16_t widget,
                           int16_t state, Rect* r, int16_t spacing[2]);
// The content rectangle grown by the frame widths of the type.
void GetThemeFrameRegion(int16_t type, bool withBorder, const Rect* content, RgnHandle region);
Rect GetThemeFrameRect(int16_t type, bool withBorder, const Rect* content);

// The native window's shape of a structure rectangle: moved to the origin
// with the type's shadow cut off; the corner values of the type's insets.
void GetThemeWindowShape(int16_t type, const Rect* structure, Rect* shape, int16_t corners[4],
                         int16_t* shadowH, int16_t* shadowV);

// The title (UTF-8) of the window being drawn, set by the window definition
// before it draws the frame; the Mac look draws it itself.
void SetThemeWindowTitle(const char* utf8);
// The colour icon ('cicn') of the window being drawn, set by the window
// definition before it draws the frame.
void SetThemeWindowIcon(int16_t id);
// The icon, 32 x 32, at the rectangle's top-left.
void DrawWindowIcon(const Rect* r);

// Grow boxes at an origin (their top-left).
void DrawThemeStandaloneGrowBox(bool small, Point origin, int16_t state);
void DrawThemeStandaloneNoGrowBox(bool small, Point origin);
void GetThemeStandaloneGrowBoxBounds(bool small, Point origin, Rect* r);

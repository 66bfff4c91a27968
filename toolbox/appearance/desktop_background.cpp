/*
 * Paints the desktop port with the theme's picture, or with a pattern when no picture can be had.
 * Each drawing call asks for a picture, draws it and disposes of the copy it was given, while the
 * decoded original stays in a cache keyed by the byte sum and size of the theme's item. Drawing
 * does nothing until the desktop port has been set.
 */
#include "toolbox/appearance/desktop_background.h"

#include "toolbox/appearance/theme_pictures.h"
#include "toolbox/appearance/theme_values.h"
#include "toolbox/graphics/colors.h"
#include "toolbox/graphics/offscreen.h"

GrafPtr gDesktopBackgroundPort = nullptr;

namespace {

// The last decoded background and what identifies its bytes.
GWorldPtr gCachedBackground = nullptr;
uint32_t gCachedSum = 0;
Size gCachedSize = -1;

void PaintPattern(GrafPtr port) {
  // Blue and white in alternate pixels: the 50 % grey pattern.
  constexpr Pattern kHalfGrey = {{0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA}};
  ForeColor(blueColor);
  BackColor(whiteColor);
  PenMode(patCopy);
  PenPat(&kHalfGrey);
  PaintRect(&port->portRect);
  PenNormal();
}

}  // namespace

GWorldPtr GetThemeBackgroundPicture() {
  ThemeValues values = GetCurrentThemeValues();
  Size size = 0;
  // Called without a buffer, this only learns the item's size; the second call fills a handle of
  // that size.
  if (!values || GetCollectionItem(values, kThemeBackgroundTag, 0, &size, nullptr) != noErr)
    return nullptr;
  Handle bytes = NewHandle(size);
  if (!bytes) return nullptr;
  GetCollectionItem(values, kThemeBackgroundTag, 0, &size, *bytes);
  uint32_t sum = 0;
  for (Size i = 0; i < size; ++i) sum += uint8_t((*bytes)[i]);
  sum &= 0x7FFFFFFF;
  // Decodes again when the sum or size differs, or when the last decoding left no picture; a
  // failure is therefore retried on the next call.
  if (!gCachedBackground || sum != gCachedSum || size != gCachedSize) {
    if (gCachedBackground) DisposeGWorld(gCachedBackground);
    gCachedBackground = DecodeThemePicture(bytes);
    if (gCachedBackground && gCachedBackground->alphaBuffer) {
      DisposePtr(reinterpret_cast<Ptr>(gCachedBackground->alphaBuffer));
      gCachedBackground->alphaBuffer = nullptr;
    }
    gCachedSum = sum;
    gCachedSize = size;
  }
  DisposeHandle(bytes);
  // The caller disposes of what it gets, so it is handed a duplicate and the cached picture
  // survives.
  return gCachedBackground ? DuplicateGWorld(gCachedBackground) : nullptr;
}

void DrawDesktopBackground() {
  GrafPtr port = gDesktopBackgroundPort;
  if (!port) return;
  GrafPtr previous = GetPort();
  SetPort(port);
  GWorldPtr picture = GetThemeBackgroundPicture();
  if (!picture) {
    PaintPattern(port);
    SetPort(previous);
    return;
  }
  ForeColor(blackColor);
  BackColor(whiteColor);
  const Rect source = picture->portRect;
  const int16_t width = int16_t(source.right - source.left);
  const int16_t height = int16_t(source.bottom - source.top);
  const Rect frame = port->portRect;
  int16_t type = 0;
  if (GetThemeTval(kThemeBackgroundTypeValue, &type) && type == 1) {
    Rect whole = frame;
    // The stretched picture starts above the port by the menu bar's height: with a top of 0 and a
    // bar of 20 it runs from -20.
    if (gThemeHooks.menuBarHeight) whole.top = int16_t(whole.top - gThemeHooks.menuBarHeight());
    DrawGWorld(picture, &source, &whole, 0);
  } else if (width > 0 && height > 0) {
    // Tiles start at the frame's top left and the last ones may pass its edges: a picture 300 wide
    // in a frame 1000 wide is drawn at 0, 300, 600 and 900. The size test above keeps a zero step
    // from looping forever.
    for (int32_t top = 0; top < frame.bottom - frame.top; top += height)
      for (int32_t left = 0; left < frame.right - frame.left; left += width) {
        const Rect tile = {int16_t(frame.top + top), int16_t(frame.left + left),
                           int16_t(frame.top + top + height), int16_t(frame.left + left + width)};
        DrawGWorld(picture, &source, &tile, 0);
      }
  }
  DisposeGWorld(picture);
  SetPort(previous);
}

// The grow box in a window's bottom-right corner, and the empty corner of
// a window that cannot be resized.
#include <algorithm>

#include "toolbox/appearance/mac_look_renderer.h"
#include "toolbox/appearance/theme_drawing_state.h"
#include "toolbox/appearance/theme_images.h"
#include "toolbox/appearance/theme_values.h"
#include "toolbox/appearance/theme_window_frames.h"
#include "toolbox/core/resources.h"
#include "toolbox/graphics/colors.h"
#include "toolbox/graphics/pictures.h"

namespace {

// Images are looked up at base plus a state, masks at base and base + 1. The two kinds live under
// different tags, so equal numbers do not collide.
constexpr int32_t kGrowBoxImage = 0x1A00, kNoGrowBoxImage = 0x1B00;
constexpr int16_t kGrowBoxSide = 15, kSmallGrowBoxSide = 12;
constexpr int16_t kGrowBoxPicture = -9004;

int16_t Clamp16(int32_t v) { return int16_t(std::clamp(v, -32768, 32767)); }

// The order matters: the black shading goes under the image and the white over it. Each mask is
// optional, and a missing one just skips its own pass.
void Shaded(const ThemeImage& image, int32_t maskId, const Rect& r) {
  ThemeImage shading;
  if (GetThemeMask(maskId, &shading)) FillThroughMask(&shading, &r, 0);
  DrawThemeImage(&image, &r);
  if (GetThemeMask(maskId + 1, &shading)) FillThroughMask(&shading, &r, 255);
}

void Stroke(int32_t h1, int32_t v1, int32_t h2, int32_t v2) {
  MoveTo(Clamp16(h1), Clamp16(v1));
  LineTo(Clamp16(h2), Clamp16(v2));
}

// Three ridges across the corner, when the layer's resources have no
// picture of it.
void DrawGrowBoxByHand(const Rect& r) {
  const RGBColor face = {0xC000, 0xC000, 0xC000}, light = {0xFFFF, 0xFFFF, 0xFFFF}, dark = {0x8000, 0x8000, 0x8000};
  RGBForeColor(&face);
  PaintRect(&r);
  const int32_t side = std::min(int32_t(r.right) - r.left, int32_t(r.bottom) - r.top);
  // Ridges are 4 pixels apart, starting 3 from the corner: a side of 15 gives k = 3, 7 and 11.
  // Each dark line lies one pixel nearer the corner than its light one.
  for (int32_t k = 3; k < side; k += 4) {
    RGBForeColor(&light);
    Stroke(r.right - 1 - k, r.bottom - 1, r.right - 1, r.bottom - 1 - k);
    RGBForeColor(&dark);
    Stroke(r.right - k, r.bottom - 1, r.right - 1, r.bottom - k);
  }
}

}  // namespace

// The origin is the top left corner. Both drawing functions take their rectangle from here, so the
// measured and the painted box agree.
void GetThemeStandaloneGrowBoxBounds(bool small, Point origin, Rect* r) {
  if (!r) return;
  int32_t width = kGrowBoxSide, height = kGrowBoxSide;
  ThemeImage image;
  // The small box has a fixed side. The large one takes the size of the image for state 1,
  // whatever state is drawn later, and keeps 15 when the theme has no such image.
  if (small) width = height = kSmallGrowBoxSide;
  else if (GetThemeImage(kThemeWidgetTag, kGrowBoxImage + 1, &image)) width = image.width, height = image.height;
  *r = Rect{origin.v, origin.h, Clamp16(int32_t(origin.v) + height), Clamp16(int32_t(origin.h) + width)};
}

// Falls through from the richest source to the plainest: theme image, then the picture resource,
// then lines drawn by hand. The Mac look and inactive windows leave before that chain.
void DrawThemeStandaloneGrowBox(bool small, Point origin, int16_t state) {
  if (!GetPort()) return;
  if (IsMacLookTheme()) {
    DrawMacGrowBox(small, origin, state);
    return;
  }
  if (state == kThemeWindowInactive) {
    DrawThemeStandaloneNoGrowBox(small, origin);
    return;
  }
  Rect r;
  GetThemeStandaloneGrowBoxBounds(small, origin, &r);
  ThemeDrawingScope scope;
  ThemeImage image;
  if (GetThemeImage(kThemeWidgetTag, kGrowBoxImage + state, &image)) {
    Shaded(image, kGrowBoxImage, r);
    return;
  }
  Handle picture = GetResource(FourCharCode("PICT"), kGrowBoxPicture);
  // The handle and the pointer inside it are both tested, since a purged resource has a handle
  // that points to null.
  if (picture && *picture) DrawPicture(reinterpret_cast<PicHandle>(picture), &r);
  else DrawGrowBoxByHand(r);
}

void DrawThemeStandaloneNoGrowBox(bool small, Point origin) {
  if (!GetPort()) return;
  Rect r;
  GetThemeStandaloneGrowBoxBounds(small, origin, &r);
  if (IsMacLookTheme()) {
    DrawMacNoGrowBox(&r);
    return;
  }
  ThemeDrawingScope scope;
  ThemeImage image;
  // This corner has a single image, so no state enters the id.
  if (GetThemeImage(kThemeWidgetTag, kNoGrowBoxImage + 1, &image)) {
    Shaded(image, kNoGrowBoxImage, r);
    return;
  }
  EraseRect(&r);
  ThemeForeColor(blackColor);
  Stroke(r.right - 16, r.top, r.right - 16, r.bottom - 16);
  Stroke(r.left, r.bottom - 16, r.right - 16, r.bottom - 16);
}

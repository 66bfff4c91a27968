// Theme text drawn enabled or in the disabled grey.
#include "toolbox/appearance/disabled_theme_text.h"

#include "toolbox/appearance/theme_text_boxes.h"
#include "toolbox/graphics/cfstring.h"
#include "toolbox/graphics/colors.h"

namespace {

// Three quarters of full intensity (0xC000 of 0xFFFF) in each component.
constexpr uint16_t kDisabledGrey = 0xC000;
constexpr int16_t kTextThemeFont = 1;

// A null string, rectangle or port draws nothing, so callers may pass on the result of a failed
// conversion. The port's colour is copied before the grey replaces it, since it has to be put back
// after drawing; enabled text never touches it.
void DrawString(CFStringRef s, const Rect* rect, int16_t themeFont, bool enabled) {
  GrafPtr port = GetPort();
  if (!s || !rect || !port) return;
  const RGBColor fore = port->rgbFgColor;
  if (!enabled) {
    const RGBColor grey{kDisabledGrey, kDisabledGrey, kDisabledGrey};
    RGBForeColor(&grey);
  }
  DrawThemeTextBox(s, themeFont, 1, true, rect, kWrapJustifyLeft);
  if (!enabled) RGBForeColor(&fore);
}

}  // namespace

void DrawThemeTextCString(const char* text, const Rect* rect, bool enabled, bool wideText) {
  if (!text) return;
  CFStringRef s = CFStringCreateWithCString(text, wideText ? kCFStringEncodingUTF8 : kCFStringEncodingWindowsLatin1);
  DrawString(s, rect, kTextThemeFont, enabled);
  if (s) CFRelease(s);
}

void DrawThemeTextUnicode(const char* utf8, const Rect* rect, int16_t themeFont, bool enabled) {
  if (!utf8) return;
  CFStringRef s = CFStringCreateWithCString(utf8, kCFStringEncodingUTF8);
  DrawString(s, rect, themeFont, enabled);
  if (s) CFRelease(s);
}

int16_t ThemeTextHeightCString(const char* text, int16_t themeFont, bool wideText) {
  if (!text) return 0;
  CFStringRef s = CFStringCreateWithCString(text, wideText ? kCFStringEncodingUTF8 : kCFStringEncodingWindowsLatin1);
  if (!s) return 0;
  Point bounds{0, 0};
  // Wrapping is off here, while DrawString draws with it on: the height is that of the text
  // without wrapping to a width, and may be less than the text takes up in a narrow rectangle.
  GetThemeTextDimensions(s, themeFont, 1, false, &bounds, nullptr);
  CFRelease(s);
  return bounds.v;
}

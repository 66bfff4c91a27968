// The widths of frames and the margins of button bodies.
#include <cstdlib>
#include <cstring>

#include "toolbox/appearance/mac_look_renderer.h"
#include "toolbox/appearance/theme_boxes.h"
#include "toolbox/appearance/theme_drawing_state.h"
#include "toolbox/core/files.h"
#include "toolbox/core/toolbox_init.h"

namespace {

// Sides are stored without their shadow, which GetStandardWindowFrameInsets adds afterwards: the
// row for type 7 holds 1 on all four sides and a shadow of 1, 1, and ends as top 1, left 1, bottom
// 2, right 2.
struct BuiltInInsets {
  int16_t first, last;  // types
  int16_t top, left, bottom, right, shadowH, shadowV;
};
constexpr BuiltInInsets kBuiltInInsets[] = {
    {0, 0, 24, 4, 4, 4, 0, 0},     {2, 2, 24, 4, 4, 4, 0, 0},     {4, 4, 24, 4, 4, 4, 0, 0},
    {1, 1, 4, 4, 4, 4, 1, 1},      {3, 3, 4, 4, 4, 4, 1, 1},      {6, 6, 4, 4, 4, 4, 1, 1},
    {5, 5, 1, 1, 1, 1, 0, 0},      {7, 7, 1, 1, 1, 1, 1, 1},      {8, 8, 12, 1, 1, 1, 1, 1},
    {9, 9, 1, 10, 1, 1, 1, 1},     {1000, 1000, 3, 3, 3, 3, 0, 0}, {1001, 1001, 2, 2, 2, 2, 0, 0},
    {1002, 1002, 1, 1, 1, 1, 0, 0},
};

// The push-button kinds whose bodies have margins.
bool HasButtonMargins(int16_t type) { return type == 0 || type == 26 || type == 27; }

constexpr int16_t kEditTextProcs[] = {272, 274};
constexpr int16_t kButtonProcs[] = {368, 369, 370};

// Adds in 32 bits and then pins the sum to the 16-bit range, so an edge near the limit stays there
// instead of wrapping to the other side: 32760 + 10 gives 32767.
int16_t Add16(int32_t a, int32_t b) {
  const int32_t v = a + b;
  return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// Margins come in the order top, left, bottom, right, and positive values move each edge outwards.
void Grow(Rect* r, const int16_t margins[4]) {
  r->top = Add16(r->top, -margins[0]);
  r->left = Add16(r->left, -margins[1]);
  r->bottom = Add16(r->bottom, margins[2]);
  r->right = Add16(r->right, margins[3]);
}

}  // namespace

// A theme item wins over the built-in table. A type found in neither keeps the zeros written
// first, so the caller always gets defined insets.
void GetStandardWindowFrameInsets(int16_t type, ThemeFrameInsets* insets) {
  std::memset(insets, 0, sizeof *insets);
  ThemeValues values = GetCurrentThemeValues();
  Size size = sizeof *insets;
  ThemeFrameInsets given{};
  // The collection call reports the item's length through size, and only an exact match is
  // accepted; a shorter or longer item falls back to the table.
  if (values && GetCollectionItem(values, kThemeInsetsTag, type, &size, &given) == noErr &&
      size == Size(sizeof given)) {
    *insets = given;
  } else {
    // The ranges in the table do not overlap, so at most one row matches and the loop needs no
    // early exit.
    for (const BuiltInInsets& b : kBuiltInInsets) {
      if (type < b.first || type > b.last) continue;
      insets->top = b.top;
      insets->left = b.left;
      insets->bottom = b.bottom;
      insets->right = b.right;
      insets->shadowH = b.shadowH;
      insets->shadowV = b.shadowV;
    }
  }
  // The sign of the shadow picks the side it widens, for theme items and built-in rows alike:
  // shadowH 2 adds 2 to the right, -2 adds 2 to the left, and 0 changes nothing.
  if (insets->shadowH > 0) insets->right = Add16(insets->right, insets->shadowH);
  else insets->left = Add16(insets->left, -int32_t(insets->shadowH));
  if (insets->shadowV > 0) insets->bottom = Add16(insets->bottom, insets->shadowV);
  else insets->top = Add16(insets->top, -int32_t(insets->shadowV));
}

void GetThemeWindowFrameInsets(int16_t type, ThemeFrameInsets* insets) {
  if (IsMacLookTheme()) GetMacWindowFrameInsets(type, insets);
  else GetStandardWindowFrameInsets(type, insets);
}

void GetThemeFrameWidthsForType(int16_t type, uint8_t withBorder, int16_t widths[4]) {
  ThemeFrameInsets insets;
  GetThemeWindowFrameInsets(type, &insets);
  widths[0] = insets.top;
  widths[1] = insets.left;
  widths[2] = insets.bottom;
  widths[3] = insets.right;
  // Only types 0 to 2 take the system border, the same amount on all four sides.
  if (withBorder && type >= 0 && type <= 2) {
    const int16_t border = GetSystemBorderWidth();
    for (int i = 0; i < 4; ++i) widths[i] = Add16(widths[i], border);
  }
}

void GetThemeBoxMargins(int16_t type, int16_t withDefault, uint16_t flags, int16_t margins[4]) {
  margins[0] = margins[1] = margins[2] = margins[3] = 0;
  ThemeValues values = GetCurrentThemeValues();
  // All three button kinds read the one item stored under kThemeBoxPushButton. Its shadow fields
  // are not added here, unlike in GetStandardWindowFrameInsets.
  if (HasButtonMargins(type)) {
    ThemeFrameInsets insets{};
    Size size = sizeof insets;
    if (values && GetCollectionItem(values, kThemeInsetsTag, kThemeBoxPushButton, &size, &insets) == noErr &&
        size == Size(sizeof insets)) {
      margins[0] = insets.top;
      margins[1] = insets.left;
      margins[2] = insets.bottom;
      margins[3] = insets.right;
    }
  }
  // The extra margin needs both the caller's consent and the default flag. It applies to any type,
  // on top of whatever was found above, and is 1 on each side unless the theme gives a Rect of its
  // own.
  if (withDefault && (flags & kThemeBoxDefault)) {
    Rect extra = {1, 1, 1, 1};
    Size size = sizeof extra;
    Rect given{};
    if (values && GetCollectionItem(values, kThemeExtraMarginTag, 0, &size, &given) == noErr &&
        size == Size(sizeof given))
      extra = given;
    margins[0] = Add16(margins[0], extra.top);
    margins[1] = Add16(margins[1], extra.left);
    margins[2] = Add16(margins[2], extra.bottom);
    margins[3] = Add16(margins[3], extra.right);
  }
}

OSErr GetThemeButtonBackgroundBounds(const Rect* content, int16_t kind, const ThemeButtonDrawInfo* info,
                                     Rect* bounds) {
  if (!content || !info || !bounds) return paramErr;
  if (IsMacLookTheme()) return GetMacButtonBackgroundBounds(content, kind, info, bounds);
  int16_t margins[4];
  // A state of zero leaves out the default button's extra margin even when the adornment asks for
  // it.
  GetThemeBoxMargins(kind, int16_t(info->state != 0), uint16_t(info->adornment), margins);
  *bounds = *content;
  Grow(bounds, margins);
  return noErr;
}

void GetThemeControlFrameRect(int16_t procID, const Rect* controlRect, Rect* frame) {
  *frame = *controlRect;
  int16_t margins[4];
  bool button = false;
  for (int16_t p : kEditTextProcs) {
    if (p != procID) continue;
    ThemeFrameInsets insets;
    GetThemeWindowFrameInsets(kThemeBoxEditText, &insets);
    const int16_t edit[4] = {insets.top, insets.left, insets.bottom, insets.right};
    Grow(frame, edit);
    // Edit fields go on to take the button margins as well, outside the frame just added.
    button = true;
  }
  for (int16_t p : kButtonProcs) button = button || p == procID;
  // A procID in neither list leaves the frame equal to the control's rectangle.
  if (!button) return;
  GetThemeBoxMargins(0, 1, kThemeBoxDefault, margins);
  Grow(frame, margins);
}

// Negative values are divided by -15 first, then one is taken off and the result kept within 0 to
// 100: -30 becomes 2 and gives 1, 1 gives 0, and 500 gives 100.
int16_t BorderWidthFromProfile(int32_t value) {
  if (value < 0) value /= -15;
  const int32_t width = value - 1;
  return int16_t(width < 0 ? 0 : width > 100 ? 100 : width);
}

// A negative cache means the value has still to be read. Results are never negative, so a filled
// cache is not mistaken for an empty one.
int16_t GetSystemBorderWidth() {
  // Linux has no system profile: the layer's INI file holds the value.
  if (gCachedBorderWidth < 0) {
    char text[16];
    GetIniString("Windows", "BorderWidth", "1", text, int32_t(sizeof text));
    const long value = std::strtol(text, nullptr, 10);
    // The limits are applied while the value is still a long, because narrowing it to 32 bits
    // first could change its sign or size.
    gCachedBorderWidth = BorderWidthFromProfile(int32_t(value < -1000000 ? -1000000 : value > 1000000 ? 1000000 : value));
  }
  return int16_t(gCachedBorderWidth);
}

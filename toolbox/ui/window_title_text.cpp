// The text of a window's title inside its title bar: clipped with "..."
// when too long, centred when the theme asks, turned upwards down the side
// of a side-titled window, and marked when the window is modified.
#include <cstring>

#include "toolbox/appearance/theme_values.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/ui/menu_bar.h"

namespace {

constexpr uint16_t kSideTitleType = 9;
constexpr uint32_t kModifiedAttribute = 0x400;
constexpr char kEllipsis[] = "...";
constexpr char kModifiedMark[] = " \xE2\x80\xA2";
constexpr char kIconTitlePrefix[] = "ICON:";
constexpr int32_t kCenterTitleSetting = 1;

void ClipTo(const Rect& r, RgnHandle saved, RgnHandle clip) {
  // Cutting against saved, not the clip in force, lets a later call widen the clip again, as the
  // "..." needs after the narrowed title.
  RectRgn(clip, &r);
  SectRgn(saved, clip, clip);
  SetClip(clip);
}

// The title upwards along a side bar, from the bottom edge.
void DrawSideTitle(const Rect* r, const char* title, int16_t ascent, int16_t descent, RgnHandle saved,
                   RgnHandle clip) {
  GrafPtr port = GetPort();
  int32_t count = 0;
  char16_t* units = Utf8ToUtf16(title, 0, int32_t(std::strlen(title)), &count);
  if (!units) return;
  BlankControlChars16(units, count);
  const int16_t n = int16_t(count < 0x7FFF ? count : 0x7FFF);
  // The baseline's x for text turned upwards, with its ascent to the left. For a bar from 0 to 20,
  // ascent 9 and descent 3, it is 10 - 6 + 9 - 1 = 12.
  const int32_t across = (int32_t(r->left) + r->right) / 2 - (int32_t(ascent) + descent) / 2 + ascent - 1;
  const int32_t width = TextWidth(units, 0, n, true);
  const int32_t height = int32_t(r->bottom) - r->top;
  if (width > height) {
    const int16_t dots = int16_t(TextWidth(kEllipsis, 0, 3, false) + 2);
    Rect narrowed = *r;
    // Room for the dots is taken from the top, where the upward text ends. If they need 11, the
    // title stops at top + 11 and the dots start at top + 9, leaving a gap of 2.
    narrowed.top = int16_t(narrowed.top + dots);
    ClipTo(narrowed, saved, clip);
    MoveTo(int16_t(across), r->bottom);
    DrawTextGDI(port, units, 0, n, true, 90);
    ClipTo(*r, saved, clip);
    const char16_t dotUnits[] = {'.', '.', '.'};
    MoveTo(int16_t(across), int16_t(narrowed.top - 2));
    DrawTextGDI(port, dotUnits, 0, 3, true, 90);
  } else {
    ClipTo(*r, saved, clip);
    // The spare length is halved: a title of 60 in a bar of 100 starts 20 above the bottom.
    MoveTo(int16_t(across), int16_t(r->bottom - (height - width) / 2));
    DrawTextGDI(port, units, 0, n, true, 90);
  }
  DisposeTempPtr(units);
}

void DrawLevelTitle(const Rect* r, const char* title, int16_t ascent, int16_t descent, RgnHandle saved,
                    RgnHandle clip) {
  const int32_t baseline = (int32_t(r->top) + r->bottom) / 2 - (int32_t(ascent) + descent) / 2 + ascent;
  // Only what follows the first comma is drawn, so "ICON:128,Notes" shows "Notes"; with no comma
  // nothing is shown. The prefix alone, with nothing after it, is drawn as an ordinary title.
  if (std::strlen(title) > 5 && std::strncmp(title, kIconTitlePrefix, 5) == 0) {
    const char* comma = std::strchr(title, ',');
    title = comma ? comma + 1 : title + std::strlen(title);
  }
  const int32_t width = Utf8TextWidth(title, int32_t(std::strlen(title)));
  if (int32_t(r->left) + width > r->right) {
    const int16_t dots = int16_t(Utf8TextWidth(kEllipsis, 3) + 2);
    Rect narrowed = *r;
    narrowed.right = int16_t(narrowed.right - dots);
    // The whole title is drawn and the clip cuts it, so the cut can fall inside a character.
    ClipTo(narrowed, saved, clip);
    MoveTo(r->left, int16_t(baseline));
    DrawUtf8Text(title);
    ClipTo(*r, saved, clip);
    MoveTo(int16_t(narrowed.right + 2), int16_t(baseline));
    DrawUtf8Text(kEllipsis);
  } else {
    ClipTo(*r, saved, clip);
    const bool centred = ThemeSettingBeginsWith(kCenterTitleSetting, 'Y');
    // Centring applies only to a title that fits; a longer one starts at the left edge.
    MoveTo(centred ? int16_t((int32_t(r->left) + r->right - width) / 2) : r->left, int16_t(baseline));
    DrawUtf8Text(title);
  }
}

}  // namespace

void DrawWindowTitleText(const Rect* r, int16_t, uint8_t, void* window) {
  GrafPtr port = GetPort();
  const ToolboxWindow* w = static_cast<const ToolboxWindow*>(window);
  if (!r || !port || !w || !port->clipRgn) return;
  FontInfo info{};
  GetFontInfo(&info);
  RgnHandle saved = NewRgn();
  RgnHandle clip = NewRgn();
  // If either region could not be made, nothing is drawn and the other is still disposed of.
  if (saved && clip) {
    CopyRgn(port->clipRgn, saved);
    if (w->frameType == kSideTitleType) DrawSideTitle(r, w->title, info.ascent, info.descent, saved, clip);
    else DrawLevelTitle(r, w->title, info.ascent, info.descent, saved, clip);
    // The mark has no MoveTo of its own: it goes where the title left the pen, before the caller's
    // clip is put back.
    if (w->attributes & kModifiedAttribute) DrawUtf8Text(kModifiedMark);
    SetClip(saved);
  }
  if (clip) DisposeRgn(clip);
  if (saved) DisposeRgn(saved);
}

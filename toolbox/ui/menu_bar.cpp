#include "toolbox/ui/menu_bar.h"

#include <cstring>

#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/unicode_text.h"

void DrawWindowTitleText(const Rect* r, int16_t, uint8_t, void* window) {
  GrafPtr port = GetPort();
  const ToolboxWindow* w = static_cast<const ToolboxWindow*>(window);
  if (!r || !port || !w || !w->title[0] || !port->clipRgn) return;
  FontInfo info{};
  GetFontInfo(&info);
  const int32_t baseline = (int32_t(r->top) + r->bottom) / 2 - (int32_t(info.ascent) + info.descent) / 2 + info.ascent;
  RgnHandle saved = NewRgn();
  if (!saved) return;
  CopyRgn(port->clipRgn, saved);
  RgnHandle clip = NewRgn();
  if (clip) {
    RectRgn(clip, r);
    SectRgn(saved, clip, clip);
    SetClip(clip);
    MoveTo(r->left, int16_t(baseline));
    DrawTextUnicode(port, w->title, 0, int32_t(std::strlen(w->title)), 0);
    SetClip(saved);
    DisposeRgn(clip);
  }
  DisposeRgn(saved);
}

void DrawMenuTitle(MenuHandle, int16_t) {}
int16_t FindMenuTitleAt(Point) { return -1; }
void ShowMenuShortcutLetters(bool) {}

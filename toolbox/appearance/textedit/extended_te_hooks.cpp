// The extended TextEdit's default hooks (measuring, drawing and erasing in
// the current port), the word test, and the text settings saved around
// measuring.
#include <cmath>
#include <cstring>

#include "toolbox/appearance/textedit/extended_te_internal.h"
#include "toolbox/graphics/colors.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/unicode_text.h"

namespace {

using extended_te::TextBytes;

// Supplies the functions a new record's hook table starts with, so that measuring, drawing and
// erasing go to the current port unless a caller replaces them. InstallDefaultTEHooks fills the
// table; the text state is saved before measuring and put back by RestoreTETextState, through the
// record's own hooks where it can. The drawing and measuring defaults work on the current port, so
// the record's port must be current when they run. The word test answers 1 for a byte that belongs
// to a word and 0 for a break.
int16_t DefaultWordBreak(ExtendedTEHandle te, int32_t offset) {
  const ExtendedTERecord* r = *te;
  const uint8_t* text = TextBytes(r);
  if (r->encoding == kTEEncodingUtf8) {
    if (offset == 0) return 1;
    // Inside a character: part of whatever word holds it.
    if (text && offset > 0 && offset < r->teLength &&
        extended_te::NextUtf8Char(text, PrevUtf8Offset(text, offset, r->teLength), r->teLength) != offset)
      return 1;
  }
  if (!text || offset < 0 || offset >= r->teLength) return 0;
  uint8_t c = text[offset];
  // Bytes of multi-byte UTF-8 characters are above 32, so they count as word bytes.
  return (c <= 32 || c == '-') ? 0 : 1;
}

int16_t NoWordChar(ExtendedTEHandle, int32_t) { return 0; }

// Automatic scrolling while a click is dragged belongs to the display;
// until it is built tracking simply goes on.
uint8_t KeepTracking(ExtendedTEPoint, ExtendedTEHandle) { return 1; }

uint8_t DefaultDrawText(ExtendedTEHandle te, int32_t, const char* text, int32_t count) {
  const ExtendedTERecord* r = *te;
  if (!text || count <= 0) return 1;
  // UTF-8 text is drawn with the record's angle; other text takes a 16-bit count, so a run of
  // 40000 bytes is cut to its first 32767.
  if (r->encoding == kTEEncodingUtf8)
    DrawTextUnicode(GetPort(), text, 0, count, r->angle);
  else
    DrawText(text, 0, int16_t(count > 32767 ? 32767 : count));
  return 1;
}

float DefaultTextWidth(ExtendedTEHandle te, int32_t, const char* text, int32_t offset,
                       int32_t count) {
  if (!text || count <= 0 || offset < 0) return 0.0f;
  if ((*te)->encoding == kTEEncodingUtf8)
    return float(TextWidthUnicode(GetPort(), text + offset, count, kTextUtf8));
  return float(TextWidth(text, offset, count, false));
}

void DefaultSetSize(float size) {
  // A size near zero becomes 12, and fractions are cut: 10.9 sets 10.
  if (size <= 0.1111f) size = 12.0f;
  TextSize(int16_t(int32_t(size)));
}

void DefaultSetSpaceExtra(int16_t extra) { SpaceExtra(extra); }

void DefaultFontMetrics(float* metrics) {
  GrafPtr port = GetPort();
  if (!metrics) return;
  int16_t font = port ? port->txFont : 0;
  int16_t size = port ? port->txSize : 12;
  if (size == 0) {
    size = 12;
    // The port gets the substitute size too, so later drawing matches these metrics.
    if (port) TextSize(size);
  }
  // Ten times the size, then a tenth of each value: metrics finer than a pixel.
  FontInfo info{0, 0, 0, 0};
  // At size 12 the font is asked for at 120; an ascent of 113 there comes out as 11.3.
  FetchFontInfo(font, int16_t(size * 10), &info);
  metrics[0] = info.ascent * 0.1f;
  metrics[1] = info.descent * 0.1f;
  metrics[2] = info.widMax * 0.1f;
  metrics[3] = info.leading * 0.1f;
}

void DefaultMoveTo(float h, float v) { MoveTo(int16_t(h), int16_t(v)); }

void NoAlpha(float) {}

// The erase in a colour with the port's own colours kept.
void EraseRectInColor(void*, const Rect* r, const RGBColor* color) {
  GrafPtr port = GetPort();
  if (!port || !r) return;
  RGBColor saved = port->rgbBkColor;
  // Without a colour the port's current background is used.
  if (color) RGBBackColor(color);
  EraseRect(r);
  RGBBackColor(&saved);
}

void EraseRgnInColor(void*, RgnHandle rgn, const RGBColor* color) {
  GrafPtr port = GetPort();
  if (!port || !rgn) return;
  RGBColor saved = port->rgbBkColor;
  if (color) RGBBackColor(color);
  EraseRgn(rgn);
  RGBBackColor(&saved);
}

}  // namespace

// The whole table is overwritten. The change hook may stay null, as its callers test it; the font,
// face, size and metrics hooks are called without a null test when a style is measured, so a
// replacement must not be null.
void extended_te::InstallDefaultTEHooks(ExtendedTEHooks* hooks) {
  *hooks = ExtendedTEHooks{
      .wordBreakHook = DefaultWordBreak,
      .wordCharHook = NoWordChar,
      .clickLoopHook = KeepTracking,
      .drawTextHook = DefaultDrawText,
      .lineBreakHook = nullptr,
      .textWidthHook = DefaultTextWidth,
      .changeHook = nullptr,
      .linesChangedHook = nullptr,
      .lineIndentHook = nullptr,
      .afterDrawHook = nullptr,
      .setFontHook = TextFont,
      .setFaceHook = TextFace,
      .setModeHook = TextMode,
      .setSizeHook = DefaultSetSize,
      .setSpaceExtraHook = DefaultSetSpaceExtra,
      .setForeColorHook = RGBForeColor,
      .fontMetricsHook = DefaultFontMetrics,
      .moveToHook = DefaultMoveTo,
      .setAlphaHook = NoAlpha,
      .eraseRectHook = EraseRectInColor,
      .eraseRgnHook = EraseRgnInColor,
  };
}

void SaveTETextState(TETextState* state) { SaveTextState(state); }

void RestoreTETextState(TETextState* state, ExtendedTEHandle te) {
  if (!state) return;
  // With a temporary port or no record the plain restore is used; otherwise the record's hooks get
  // the saved values, so replaced setters keep in step with the port.
  if (state->tempPort || !te) {
    RestoreTextState(state);
    return;
  }
  GrafPtr port = GetPort();
  if (!port) return;
  const ExtendedTEHooks& hooks = (*te)->hooks;
  if (hooks.setFontHook) hooks.setFontHook(state->font);
  if (hooks.setSizeHook) hooks.setSizeHook(float(state->size));
  if (hooks.setFaceHook) hooks.setFaceHook(state->face);
  if (hooks.setModeHook) hooks.setModeHook(state->mode);
  if (hooks.setSpaceExtraHook) hooks.setSpaceExtraHook(int16_t(state->spExtra));
  port->picSave = state->picSave;
}

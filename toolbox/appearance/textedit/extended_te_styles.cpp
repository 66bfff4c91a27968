// The styles of an extended TextEdit record. Built: the style record, the
// run search, reading a style and the plain record's text style. Stand-ins
// until the style runs are built: a styled record keeps one style over its
// whole text, the runs only follow the text's length, and scraps and
// typing styles change nothing.
#include <cstring>

#include "toolbox/appearance/extended_te_layout.h"
#include "toolbox/appearance/extended_te_styles.h"
#include "toolbox/appearance/textedit/extended_te_internal.h"

namespace {

// The style changed by the mode's parts.
void ApplyMode(int16_t mode, const TextStyle* style, TextStyle* target) {
  if (mode & kTEStyleFont) target->tsFont = style->tsFont;
  if (mode & kTEStyleToggleFace)
    target->tsFace = uint8_t(target->tsFace ^ style->tsFace);
  else if (mode & kTEStyleFace)
    target->tsFace = style->tsFace;
  if (mode & kTEStyleColor) target->tsColor = style->tsColor;
  if (mode & kTEStyleAddSize)
    target->tsSize = int16_t(target->tsSize + style->tsSize);
  else if (mode & kTEStyleSize)
    target->tsSize = style->tsSize;
}

// Ascent, descent, widMax, leading of a style through the record's hooks,
// with the port's text settings kept.
void MeasureStyle(ExtendedTEHandle te, const TextStyle* style, float* metrics) {
  extended_te::PortScope scope(te);
  TETextState state;
  SaveTETextState(&state);
  const ExtendedTEHooks& hooks = (*te)->hooks;
  hooks.setFontHook(style->tsFont);
  hooks.setFaceHook(style->tsFace);
  hooks.setSizeHook(float(style->tsSize));
  hooks.fontMetricsHook(metrics);
  RestoreTETextState(&state, te);
}

}  // namespace

StyleRecord* NewStyleRecord() {
  auto* styles = reinterpret_cast<StyleRecord*>(NewPtrClear(sizeof(StyleRecord)));
  if (!styles) return nullptr;
  styles->scale = 1.0f;
  styles->lineHeights = NewHandleClear(sizeof(LineHeightEntry));
  if (!styles->lineHeights) {
    DisposePtr(styles);
    return nullptr;
  }
  return styles;
}

int32_t FindStyleRunIndex(int32_t offset, const StyleRecord* styles) {
  if (!styles || !styles->runs || styles->nRuns <= 0) return -1;
  const StyleRun* runs = styles->runs;
  int32_t lo = 0, hi = styles->nRuns;
  while (hi > lo + 1) {
    int32_t mid = (lo + hi) / 2;
    if (offset < runs[mid].start)
      hi = mid;
    else if (offset < runs[mid + 1].start)
      return mid;
    else
      lo = mid;
  }
  if (offset < runs[hi].start) return lo;
  return hi < styles->nRuns ? hi : -1;
}

void AdjustRunsForEdit(int32_t offset, int32_t delta, StyleRecord* styles) {
  if (!styles || !styles->runs) return;
  for (int32_t i = 1; i <= styles->nRuns; ++i) {
    int32_t& start = styles->runs[i].start;
    if (start <= offset) continue;
    start += delta;
    if (start < offset) start = offset;
  }
}

void ApplyStyleScrap(int32_t, int32_t, Handle, StyleRecord*, ExtendedTEHandle) {}

void Extended_TEGetStyle(int32_t offset, TextStyle* style, int16_t* lineHeight, int16_t* ascent,
                         ExtendedTEHandle te) {
  if (!te) return;
  const ExtendedTERecord* r = *te;
  if (style) *style = r->txStyle;
  if (lineHeight) *lineHeight = int16_t(r->lineHeight);
  if (ascent) *ascent = int16_t(r->fontAscent);
  const StyleRecord* styles = r->hStyle;
  int32_t run = FindStyleRunIndex(offset, styles);
  if (run < 0) return;
  int16_t index = styles->runs[run].styleIndex;
  if (index < 0 || index >= styles->nStyles || !styles->styles) return;
  const StyleEntry& entry = styles->styles[index];
  if (style) *style = TextStyle{entry.font, entry.face, int16_t(entry.size), entry.color};
  if (lineHeight) *lineHeight = int16_t(entry.lineHeight);
  if (ascent) *ascent = int16_t(entry.ascent);
}

void Extended_TESetTextStyle(int16_t mode, const TextStyle* style, bool redraw,
                             ExtendedTEHandle te) {
  if (!te || !style) return;
  Extended_TENormalizeSelection(te);
  ExtendedTERecord* r = *te;
  if (r->hStyle) return;  // styled records keep their one style for now
  ApplyMode(mode, style, &r->txStyle);
  extended_te::PortScope scope(te);
  r->hooks.setFontHook(r->txStyle.tsFont);
  r->hooks.setFaceHook(r->txStyle.tsFace);
  r->hooks.setSizeHook(float(r->txStyle.tsSize));
  r->hooks.setForeColorHook(&r->txStyle.tsColor);
  float metrics[4] = {0, 0, 0, 0};
  r->hooks.fontMetricsHook(metrics);
  r->fontAscent = metrics[0];
  r->lineHeight = int32_t(metrics[0] + metrics[1] + metrics[3]);
}

void Extended_TEResetStyles(ExtendedTEHandle te) {
  if (!te || !(*te)->hStyle) return;
  TextStyle style{0, 0, 12, RGBColor{0, 0, 0}};
  {
    extended_te::PortScope scope(te);
    if (GrafPtr port = GetPort()) style = TextStyle{port->txFont, port->txFace, port->txSize, style.tsColor};
  }
  if (style.tsSize <= 0) style.tsSize = 12;
  float metrics[4] = {0, 0, 0, 0};
  MeasureStyle(te, &style, metrics);
  auto* entry = reinterpret_cast<StyleEntry*>(NewPtrClear(sizeof(StyleEntry)));
  auto* runs = reinterpret_cast<StyleRun*>(NewPtrClear(2 * sizeof(StyleRun)));
  Handle heights = NewHandleClear(sizeof(LineHeightEntry));
  if (!entry || !runs || !heights) {
    DisposePtr(entry);
    DisposePtr(runs);
    if (heights) DisposeHandleGuarded(heights);
    return;
  }
  StyleRecord* styles = (*te)->hStyle;
  DisposePtr(styles->styles);
  DisposePtr(styles->runs);
  if (styles->lineHeights) DisposeHandleGuarded(styles->lineHeights);
  *entry = StyleEntry{1, metrics[0] + metrics[1] + metrics[3], metrics[0], style.tsFont,
                      style.tsFace, float(style.tsSize), style.tsColor};
  runs[0] = StyleRun{0, 0};
  runs[1] = StyleRun{(*te)->teLength + 1, -1};
  styles->styles = entry;
  styles->nStyles = 1;
  styles->runs = runs;
  styles->nRuns = 1;
  styles->lineHeights = heights;
  styles->scale = 1.0f;
  float height = 0, ascent = 0;
  Extended_TELineMetrics(1, 0, te, &height, &ascent);
  auto* first = reinterpret_cast<LineHeightEntry*>(*heights);
  first->height = int16_t(height);
  first->ascent = int16_t(ascent);
}

void Extended_TEUpdateTypingStyle(ExtendedTEHandle) {}

// The extended TextEdit record: creation and disposal, setting, inserting
// and deleting text, and the selection bookkeeping that draws nothing.
#include <climits>
#include <cstring>

#include "toolbox/appearance/extended_te_display.h"
#include "toolbox/appearance/extended_te_layout.h"
#include "toolbox/appearance/extended_te_styles.h"
#include "toolbox/appearance/textedit/extended_te_internal.h"
#include "toolbox/core/window_layer.h"

// Creates, edits and disposes of extended records. An ordinary insertion or deletion orders the
// selection, tells the change hook, moves the bytes and the style runs together, then has
// Extended_TECalText redo the layout and hands the affected lines to Extended_TEUpdateLines.
// teLength, the text handle, the runs and the four selection fields must agree before the layout
// starts. Extended_TEInsertAtSelection skips the hook and the layout, and deferUpdate postpones
// the layout of insertions until Extended_TEEndDeferredUpdate.
uint8_t insertMode = 1;

namespace {

using extended_te::Clamp;

// Extended_TENormalizeSelection rebuilds selStart and selEnd from anchor and activeEnd, so a caret
// set in the first pair alone would be lost.
void SetAllSelection(ExtendedTERecord* r, int32_t offset) {
  r->selStart = r->selEnd = r->anchor = r->activeEnd = offset;
}

// The height of the laid-out lines, 0 when there are none.
float LaidOutHeight(ExtendedTEHandle te) {
  int32_t n = (*te)->nLines;
  return n > 0 ? Extended_TEGetHeight(0, n - 1, te) : 0.0f;
}

void UpdateCaretPoint(ExtendedTEHandle te) {
  ExtendedTEPoint point{0, 0};
  Extended_TEGetPoint((*te)->selStart, te, &point);
  (*te)->caretPoint = point;
}

// Typing continues in the style of the character before the caret.
void TakeTypingStyle(ExtendedTEHandle te) {
  const ExtendedTERecord* r = *te;
  // With a range selected, the call would restyle the selected text instead of the typing style.
  if (r->hStyle && r->selStart == r->selEnd) Extended_TEUpdateTypingStyle(te);
}

}  // namespace

ExtendedTEHandle Extended_TENew(const Rect* dest, const Rect* view) {
  auto te = reinterpret_cast<ExtendedTEHandle>(NewHandleClear(ExtendedTERecordSize(0)));
  if (!te) return nullptr;
  Handle text = NewHandleGuarded(0);
  if (!text) {
    DisposeHandleGuarded(reinterpret_cast<Handle>(te));
    return nullptr;
  }
  ExtendedTERecord* r = *te;
  if (dest) r->destRect = ExtendedTERect{dest->left, dest->right, dest->top, dest->bottom};
  if (view) r->viewRect = *view;
  r->encoding = kTEEncodingUtf8;
  r->eraseLines = 1;
  r->backColor = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  r->caretWidth = 1;
  r->inPort = GetPort();
  extended_te::InstallDefaultTEHooks(&r->hooks);

  float metrics[4] = {0, 0, 0, 0};
  TextStyle style{0, 0, 12, RGBColor{0, 0, 0}};
  {
    extended_te::PortScope scope(te);
    r->hooks.fontMetricsHook(metrics);
    if (GrafPtr port = GetPort()) {
      style = TextStyle{port->txFont, port->txFace, port->txSize, port->rgbFgColor};
      r->txMode = port->txMode;
    }
  }
  Extended_TESetTextStyle(kTEStyleAll, &style, false, te);
  r = *te;
  SetAllSelection(r, 0);
  r->fontAscent = metrics[0];
  // Fractions are dropped: 11.3 + 2.9 + 0.4 = 14.6 gives 14.
  r->lineHeight = int32_t(metrics[0] + metrics[1] + metrics[3]);
  r->hText = text;
  r->lineStarts[0] = 0;
  r->deferUpdate = 0;
  Extended_TECalText(-1, -1, 0, te, nullptr, nullptr);
  return te;
}

ExtendedTEHandle Extended_TEStyleNew(const Rect* dest, const Rect* view) {
  ExtendedTEHandle te = Extended_TENew(dest, view);
  if (!te) return nullptr;
  StyleRecord* styles = NewStyleRecord();
  if (!styles) {
    // Short of memory: the record stays a plain one rather than a half-styled one.
    return te;
  }
  ExtendedTERecord* r = *te;
  // The plain font fields are voided with -1; the styled path of Extended_TESetTextStyle does not
  // write them, so they stay that way.
  r->fontAscent = -1.0f;
  r->lineHeight = -1;
  r->txStyle.tsSize = -1;
  DisposeStyleRecord(r->hStyle);
  r->hStyle = styles;
  Extended_TEResetStyles(te);
  Extended_TECalText(-1, -1, 0, te, nullptr, nullptr);
  return te;
}

void Extended_TEDispose(ExtendedTEHandle te) {
  gWindowLayerHooks.SetInputMethodPosition(-1, -1, nullptr);
  if (!te) return;
  ExtendedTERecord* r = *te;
  DisposeStyleRecord(r->hStyle);
  r->hStyle = nullptr;
  if (r->hText) DisposeHandleGuarded(r->hText);
  DisposeHandleGuarded(reinterpret_cast<Handle>(te));
}

void Extended_TESetText(const char* text, int32_t length, ExtendedTEHandle te) {
  if (!te) return;
  if (length < 0 || !text) length = 0;
  // The new block first: when it cannot be had the old text stays usable.
  Handle fresh = NewHandleGuarded(length);
  if (!fresh) return;
  if (length > 0) std::memcpy(*fresh, text, size_t(length));
  ExtendedTERecord* r = *te;
  if (r->hText) DisposeHandleGuarded(r->hText);
  r->hText = fresh;
  // Set before the styles are reset, since the end marker of the runs is placed at teLength + 1.
  r->teLength = length;
  SetAllSelection(r, Clamp(length, 0, r->teLength));
  Extended_TEResetStyles(te);
  Extended_TECalText(-1, -1, 0, te, nullptr, nullptr);
}

void Extended_TEStyleInsert(const char* text, int32_t length, Handle styleScrap,
                            ExtendedTEHandle te) {
  if (!te || !text || length <= 0) return;
  // Clamps the selection into the text, which keeps the insertion point and the tail length below
  // in range.
  Extended_TENormalizeSelection(te);
  ExtendedTERecord* r = *te;
  if (!r->hText || length > INT32_MAX - r->teLength) return;
  if (r->hooks.changeHook) r->hooks.changeHook(te, kTEChangeInsert);
  r = *te;
  int32_t at = r->selStart;
  int32_t oldLength = r->teLength;
  // Grown before the runs or bytes change, so a failure leaves text and styles as they were.
  SetHandleSizeGuarded(r->hText, oldLength + length);
  if (MemError() != noErr) return;
  if (r->hStyle) AdjustRunsForEdit(at, length, r->hStyle);
  char* bytes = *r->hText;
  // The tail moves up to open a gap: with "abef" and "cd" inserted at 2, "ef" moves from 2 to 4.
  std::memmove(bytes + at + length, bytes + at, size_t(oldLength - at));
  std::memcpy(bytes + at, text, size_t(length));
  // The selected text is not replaced: the selection moves past the insertion, so 3..5 becomes
  // 7..9 after 4 bytes.
  r->anchor += length;
  r->activeEnd += length;
  r->selStart += length;
  r->selEnd += length;
  r->teLength += length;
  // A given scrap wins; without one the new text takes the typing style, if there is one.
  if (r->hStyle) ApplyStyleScrap(at, at + length, styleScrap ? styleScrap : r->hStyle->nullStyle ? r->hStyle->nullStyle->nullScrap : nullptr,
                                 r->hStyle, te);
  // Taken before the layout is redone, while the line table still describes the old text.
  float oldHeight = LaidOutHeight(te);
  if (!(*te)->deferUpdate) {
    int32_t first = 0, last = 0;
    Extended_TECalText(at, -1, length, te, &first, &last);
    Extended_TEUpdateLines(te, first, last, oldHeight);
  }
  TakeTypingStyle(te);
}

void Extended_TEInsert(const char* text, int32_t length, ExtendedTEHandle te) {
  Extended_TEStyleInsert(text, length, nullptr, te);
  if (te) UpdateCaretPoint(te);
}

void Extended_TEInsertWithStyles(const char* text, int32_t length, Handle styleScrap,
                                 ExtendedTEHandle te) {
  Extended_TEStyleInsert(text, length, styleScrap, te);
  if (te) UpdateCaretPoint(te);
}

// Appends at the end of the text whatever the selection is, and leaves the caret after it. The
// layout is not redone here, so the caller has to see to that.
void Extended_TEInsertAtSelection(const char* text, int32_t length, ExtendedTEHandle te) {
  if (!te || !text || length <= 0) return;
  ExtendedTERecord* r = *te;
  if (!r->hText || length > INT32_MAX - r->teLength) return;
  int32_t end = r->teLength;
  SetHandleSizeGuarded(r->hText, end + length);
  if (MemError() != noErr) return;
  r->selStart = r->selEnd = end;
  // The end marker lies past teLength, so the lookup finds the last run and the added text joins
  // it.
  if (r->hStyle) AdjustRunsForEdit(end, length, r->hStyle);
  std::memcpy(*r->hText + end, text, size_t(length));
  r->teLength += length;
  SetAllSelection(r, r->teLength);
}

void Extended_TEDelete(ExtendedTEHandle te) {
  if (!te) return;
  Extended_TENormalizeSelection(te);
  ExtendedTERecord* r = *te;
  if (r->selStart == r->selEnd || !r->hText) return;
  TextStyle deleted{0, 0, 0, RGBColor{0, 0, 0}};
  // Read while the text still exists; it becomes the typing style at the end, so typing after a
  // deletion looks like what was removed.
  if (r->hStyle) Extended_TEGetStyle(r->selStart, &deleted, nullptr, nullptr, te);
  if (r->hooks.changeHook) r->hooks.changeHook(te, kTEChangeDelete);
  r = *te;
  int32_t start = r->selStart, end = r->selEnd, removed = end - start;
  if (r->hStyle) AdjustRunsForEdit(start, -removed, r->hStyle);
  char* bytes = *r->hText;
  // Deleting 2..5 of 10 bytes moves the last 5 down to offset 2; the handle shrinks afterwards so
  // that they are not cut off.
  std::memmove(bytes + start, bytes + end, size_t(r->teLength - end));
  r->teLength -= removed;
  SetHandleSizeGuarded(r->hText, r->teLength);
  SetAllSelection(r, start);
  float oldHeight = Extended_TEGetHeight(r->nLines, 0, te);
  int32_t first = 0, last = 0;
  Extended_TECalText(start, -1, -removed, te, &first, &last);
  Extended_TEUpdateLines(te, first, last, oldHeight);
  Extended_TESelView(te);
  if ((*te)->hStyle) Extended_TESetTextStyle(kTEStyleAll, &deleted, false, te);
}

void Extended_TEEndDeferredUpdate(ExtendedTEHandle te) {
  if (!te) return;
  (*te)->deferUpdate = 0;
  Extended_TECalText(-1, -1, 0, te, nullptr, nullptr);
}

void Extended_TENormalizeSelection(ExtendedTEHandle te) {
  if (!te) return;
  ExtendedTERecord* r = *te;
  r->anchor = Clamp(r->anchor, 0, r->teLength);
  r->activeEnd = Clamp(r->activeEnd, 0, r->teLength);
  // anchor and activeEnd keep their direction: 8 and 3 give 3..8 with the anchor still at 8.
  r->selStart = r->anchor < r->activeEnd ? r->anchor : r->activeEnd;
  r->selEnd = r->anchor < r->activeEnd ? r->activeEnd : r->anchor;
}

void Extended_TESetSelectRaw(ExtendedTEHandle te, int32_t start, int32_t end) {
  if (!te) return;
  ExtendedTERecord* r = *te;
  start = Clamp(start, 0, r->teLength);
  end = Clamp(end, 0, r->teLength);
  // The direction is dropped: in a text of 6, a call with 9 and 4 selects 4..6 with the anchor at
  // 4.
  r->selStart = r->anchor = start < end ? start : end;
  r->selEnd = r->activeEnd = start < end ? end : start;
}

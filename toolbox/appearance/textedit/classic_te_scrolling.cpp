// Scrolling a classic TextEdit record: by pixels, pinned to the text's
// edges, to show the selection, and while a click is dragged outside.
#include "toolbox/appearance/classic_textedit.h"
#include "toolbox/appearance/textedit/classic_te_internal.h"
#include "toolbox/appearance/theme_drawing_state.h"

using namespace classic_te;

// Moves the text under a fixed view by shifting destRect, copying the pixels and updating what the
// copy uncovered. The other routines only work out distances and end here: TESelView directly, and
// TEDefaultClickLoop through TEPinScroll, which limits the distance first. Positive amounts move
// the text right and down.
void TEScroll(int16_t dh, int16_t dv, TEHandle te) {
  if (!te || !*te || (dh == 0 && dv == 0)) return;
  PortScope port(te);
  TERecord* r = *te;
  // Shifted before TEUpdate below, so that the uncovered part is drawn at the text's new place.
  OffsetRect(&r->destRect, dh, dv);
  GrafPtr current = GetPort();
  RgnHandle savedClip = current ? NewRgn() : nullptr;
  if (savedClip) {
    CopyRgn(current->clipRgn, savedClip);
    RgnHandle view = NewRgn();
    if (view) {
      RectRgn(view, &(*te)->viewRect);
      // Intersecting with the old clip keeps drawing inside the view without widening what the
      // caller allowed.
      SectRgn(current->clipRgn, view, view);
      SetClip(view);
      DisposeRgn(view);
    }
  }
  // Erased before the pixels move, or ScrollRect would carry the inverted caret along.
  if ((*te)->caretState) {
    // selPoint still holds where it was drawn.
    TEDrawCaret(te);
    (*te)->caretState = 0;
  }
  ThemeBackColor(whiteColor);
  BackPat(&qdWhite);
  ThemeForeColor(blackColor);
  RgnHandle update = NewRgn();
  const Rect view = (*te)->viewRect;
  ScrollRect(&view, dh, dv, update);
  if (update) {
    const Rect box = (**reinterpret_cast<Region**>(update)).rgnBBox;
    TEUpdate(&box, te);
    DisposeRgn(update);
  }
  if (savedClip) {
    SetClip(savedClip);
    DisposeRgn(savedClip);
  }
  // The selection is unchanged, so nothing is inverted, but for a caret this computes selPoint at
  // the new place.
  TESetSelect((*te)->selStart, (*te)->selEnd, te);
}

void TEPinScroll(int16_t dh, int16_t dv, TEHandle te) {
  if (!te || !*te) return;
  const int32_t height = TEGetHeight(0, (*te)->nLines, te);
  const TERecord* r = *te;
  const Rect& dest = r->destRect;
  const Rect& view = r->viewRect;
  int32_t h = dh, v = dv;
  if (h > 0 && dest.left + h > view.left) h = view.left - dest.left;
  if (h < 0 && dest.right + h < view.right) h = view.right - dest.right;
  if (v > 0 && dest.top + v > view.top) v = view.top - dest.top;
  // The lower limit uses the height of the lines, not destRect.bottom. With the top at 0, a height
  // of 300 and a view bottom of 100, a request of -250 becomes -200.
  if (v < 0 && dest.top + height + v < view.bottom) v = view.bottom - dest.top - height;
  // A text already past an edge is not pulled back the other way.
  if ((dh > 0 && h < 0) || (dh < 0 && h > 0)) h = 0;
  // With a height of 50 in that view, a request of -10 would be turned into +50; the changed sign
  // makes it 0.
  if ((dv > 0 && v < 0) || (dv < 0 && v > 0)) v = 0;
  TEScroll(int16_t(h), int16_t(v), te);
}

void TESelView(TEHandle te) {
  if (!te || !*te) return;
  const TERecord* r = *te;
  if (!r->autoView || r->teLength == 0) return;
  const Point p1 = TEGetPoint(r->selStart, te);
  const Point p2 = TEGetPoint((*te)->selEnd, te);
  r = *te;
  const int32_t h1 = LineHeightOf(te, TELineOfOffset(r->selStart, te));
  const Rect& view = r->viewRect;
  int32_t dv = p2.v > view.bottom ? view.bottom - p2.v : 0;
  // The start of the selection wins when both ends can't fit. In a view from 0 to 100, with the
  // start at 20, a line height of 12 and the end at 150, the first step gives -50; the first
  // line's top would then be at -42, so the result becomes -8.
  if (p1.v - h1 + dv < view.top) dv = view.top - p1.v + h1;
  int32_t dh = 0;
  if (p1.h < view.left) {
    dh = view.right - p1.h;
    // Never moves the text's left edge further right than the view's.
    if (r->destRect.left + dh > view.left) dh = view.left - r->destRect.left;
  } else if (p1.h >= view.right) {
    dh = view.right - p1.h - 1;
  }
  TEScroll(int16_t(dh), int16_t(dv), te);
}

uint8_t TEDefaultClickLoop(Point mouse, TEHandle te) {
  if (!te || !*te) return 1;
  TextStyle style{};
  int16_t height = 0, ascent = 0;
  // The line height at the mouse is the step for both directions, sideways too.
  TEGetStyle(TEGetOffset(mouse, te), &style, &height, &ascent, te);
  const Rect view = (*te)->viewRect;
  if (mouse.h < view.left) TEPinScroll(height, 0, te);
  if (mouse.h > view.right) TEPinScroll(int16_t(-height), 0, te);
  if (mouse.v < view.top) TEPinScroll(0, height, te);
  if (mouse.v > view.bottom) TEPinScroll(0, int16_t(-height), te);
  return 1;
}

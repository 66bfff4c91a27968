// Drawing a classic TextEdit record: its lines, redrawing after an update
// or an edit, the selection highlight and the caret, both by exclusive-or.
#include <utility>
#include <vector>

#include "toolbox/appearance/classic_textedit.h"
#include "toolbox/appearance/textedit/classic_te_internal.h"
#include "toolbox/appearance/theme_drawing_state.h"
#include "toolbox/core/log.h"
#include "toolbox/graphics/colors.h"

using namespace classic_te;

namespace {

// The port's clip narrowed to viewRect while one lives.
class ViewClip {
 public:
  // Leaves saved_ null when there is no port, no clip or no memory; the destructor then leaves the
  // clip alone.
  explicit ViewClip(const Rect& view) {
    GrafPtr port = GetPort();
    if (!port || !port->clipRgn) return;
    saved_ = NewRgn();
    if (!saved_) {
      AlertPrintf("%s", "No more mem");
      return;
    }
    CopyRgn(port->clipRgn, saved_);
    // Without this second region the clip stays as wide as it was, but saved_ is still put back
    // and freed at the end.
    RgnHandle narrowed = NewRgn();
    if (!narrowed) return;
    RectRgn(narrowed, &view);
    SectRgn(saved_, narrowed, narrowed);
    SetClip(narrowed);
    // Freed at once, as saved_ is in the destructor: both rely on SetClip copying the region into
    // the port.
    DisposeRgn(narrowed);
  }
  ~ViewClip() {
    if (!saved_) return;
    SetClip(saved_);
    DisposeRgn(saved_);
  }
  // A copy would dispose saved_ a second time.
  ViewClip(const ViewClip&) = delete;
  ViewClip& operator=(const ViewClip&) = delete;

 private:
  RgnHandle saved_ = nullptr;
};

// The theme drawing state of the port kept around a call.
class SavedDrawingState {
 public:
  SavedDrawingState() { GetThemeDrawingState(&state_); }
  // The 1 has the state disposed as it is restored, so state_ is used up here.
  ~SavedDrawingState() { SetThemeDrawingState(state_, 1); }
  SavedDrawingState(const SavedDrawingState&) = delete;
  SavedDrawingState& operator=(const SavedDrawingState&) = delete;

 private:
  ThemeDrawingState* state_ = nullptr;
};

// Compares with the clip's bounding box, not its exact shape, so true means that drawing may show,
// while false means that it cannot. No port or no clip counts as false.
bool ViewMeetsClip(const Rect& view) {
  GrafPtr port = GetPort();
  if (!port || !port->clipRgn || !*port->clipRgn) return false;
  const Rect box = (**reinterpret_cast<Region**>(port->clipRgn)).rgnBBox;
  Rect common;
  return SectRect(&view, &box, &common);
}

// Exclusive-or, whatever the highlight mode, and never into a picture.
void InvertBand(const Rect& band) {
  if (band.left >= band.right || band.top >= band.bottom) return;
  SuspendRecording();
  // With this bit set InvertRect flips the pixels instead of using the highlight colour, so
  // inverting the same band twice brings the old pixels back.
  HiliteMode |= 0x80;
  InvertRect(&band);
  ResumeRecording();
}

}  // namespace

// Redraws whole lines, from the one holding start to the one holding end; the two may come in
// either order. The heights are those of the text before and after an edit, and equal values mean
// that no band below the text is freed.
void TEDrawLines(TEHandle te, int32_t start, int32_t end, int32_t oldHeight, int32_t newHeight) {
  if (!te || !*te) return;
  if (IsStyled(*te)) {
    TEDrawStyledLines(te, start, end, oldHeight, newHeight);
    return;
  }
  PortScope port(te);
  if (!GetPort()) return;
  TextState text;
  SaveTextState(&text);
  const RGBColor fore = GetPort()->rgbFgColor;
  const Rect view = (*te)->viewRect;
  if (ViewMeetsClip(view)) {
    ViewClip clip(view);
    const TERecord* r = *te;
    UseRecordFont(r);
    TextMode(r->txMode);
    // At least 1, because the line height divides below.
    const int32_t lh = r->lineHeight > 0 ? r->lineHeight : 1;
    const Rect dest = r->destRect;
    int32_t f = TELineOfOffset(start, te), l = TELineOfOffset(end, te);
    if (f > l) std::swap(f, l);
    // Lines outside the view are skipped by division, as plain lines are equally high. With
    // dest.top -100, height 20 and a view from 0 to 60, f = 0 becomes 100 / 20 = 5, whose top is
    // 0, and l = 20 becomes 160 / 20 + 1 = 9.
    if (dest.top + (f + 1) * lh < view.top) f = Clamp((view.top - dest.top) / lh, 0, r->nLines);
    if (dest.top + l * lh > view.bottom) l = Clamp((view.bottom - dest.top) / lh + 1, 0, r->nLines);
    if (r->teLength > 0) {
      for (int32_t k = f; k <= l; ++k) {
        const int32_t top = dest.top + k * lh;
        const int32_t lineLeft = dest.left + TEJustifyOffset(te, k);
        // Read again after TEJustifyOffset, which measures text and could let the record's block
        // move.
        r = *te;
        Rect band{int16_t(top), int16_t(lineLeft > view.left ? lineLeft : view.left), int16_t(top + lh),
                  view.right};
        EraseRect(&band);
        // k equal to nLines is the empty line after a closing CR: its band is erased and nothing
        // is drawn.
        if (k < r->nLines) {
          const int32_t from = r->lineStarts[k];
          int32_t to = LineEnd(r, k);
          const uint8_t* bytes = TextBytes(r);
          if (to > from && bytes[to - 1] == '\r') --to;
          MoveTo(int16_t(lineLeft), int16_t(top + r->fontAscent));
          if (to > from) DrawText(bytes, int16_t(from), int16_t(to - from));
        }
      }
    }
    // Outside the length test, so that deleting the whole text still clears its old band. With
    // dest.top 10 and heights 60 before and 40 after, the rows 50 to 70 are erased.
    if (newHeight < oldHeight && dest.top + newHeight < view.bottom) {
      Rect freed{int16_t(dest.top + newHeight), view.left, int16_t(dest.top + oldHeight), view.right};
      EraseRect(&freed);
    }
  }
  RGBForeColor(&fore);
  RestoreTextState(&text);
}

// Narrows the record's own viewRect to the update area for the duration of the calls, since the
// drawing methods clip to viewRect; it has to be put back on the way out.
void TEUpdate(const Rect* rect, TEHandle te) {
  if (!te || !*te || !rect) return;
  const Rect saved = (*te)->viewRect;
  Rect narrowed;
  if (!SectRect(&saved, rect, &narrowed)) narrowed = Rect{0, 0, 0, 0};
  (*te)->viewRect = narrowed;
  if ((*te)->teLength > 0) TEDrawLines(te, 0, (*te)->teLength, 0, 0);
  const TERecord* r = *te;
  // Highlight and caret are exclusive-or, so they follow the lines, whose bands have just been
  // erased; over pixels still showing them they would vanish instead.
  if (r->active) {
    if (r->selStart != r->selEnd) TEHiliteRange(te, r->selStart, r->selEnd);
    else if (r->caretState == 1) TEDrawCaret(te);
  }
  (*te)->viewRect = saved;
}

// Called once the line table is up to date: oldHeight comes from before the edit, while the new
// height is measured here.
void TEUpdateRange(TEHandle te, int32_t start, int32_t end, int32_t oldHeight) {
  if (!te || !*te) return;
  PortScope port(te);
  // Declared after the port scope, so it is destroyed first and restores the colours while the
  // record's port is still current.
  SavedDrawingState state;
  const int32_t length = (*te)->teLength;
  if (length > 0) {
    start = Clamp(start, 0, length - 1);
    end = Clamp(end, 0, length - 1);
  }
  ThemeForeColor(blackColor);
  ThemeBackColor(whiteColor);
  BackPat(&qdWhite);
  // Read before TEDeactivate, so that a record which was inactive on entry is not activated at the
  // end.
  const bool wasActive = (*te)->active != 0;
  TEDeactivate(te);
  const int32_t lines = (*te)->nLines;
  const int32_t newHeight = lines > 0 ? TEGetHeight(0, lines - 1, te) : 0;
  TEDrawLines(te, start, end, oldHeight, newHeight);
  if (wasActive) TEActivate(te);
}

// Inverts the range, so a second call with the same range and layout takes the highlight off
// again. Start and end may be in either order.
void TEHiliteRange(TEHandle te, int32_t start, int32_t end) {
  if (!te || !*te || start == end) return;
  PortScope port(te);
  if (!GetPort()) return;
  SavedDrawingState state;
  ViewClip clip((*te)->viewRect);
  ThemeBackColor(whiteColor);
  if (start > end) std::swap(start, end);
  const Point p1 = TEGetPoint(start, te), p2 = TEGetPoint(end, te);
  const TERecord* r = *te;
  const Rect view = r->viewRect;
  // A selection reaching the end of the text is shown out to the view's right edge.
  const int16_t rightEnd = end >= r->teLength ? view.right : p2.h;
  // The lines from the one whose bottom is p1.v to the one whose bottom is p2.v.
  int32_t line = 0, bottom = r->destRect.top + LineHeightOf(te, 0);
  while (bottom < p1.v && line < r->nLines) bottom += LineHeightOf(te, ++line);
  std::vector<Rect> bands;
  int16_t left = p1.h;
  for (;;) {
    const int32_t top = bottom - LineHeightOf(te, line);
    const bool lastBand = bottom >= p2.v || line >= r->nLines;
    Rect band{int16_t(top), left, int16_t(bottom), lastBand ? rightEnd : view.right};
    if (!bands.empty() && bands.back().left == band.left && bands.back().right == band.right &&
        bands.back().bottom == band.top)
      bands.back().bottom = band.bottom;
    else
      bands.push_back(band);
    if (lastBand) break;
    left = r->destRect.left;
    bottom += LineHeightOf(te, ++line);
  }
  for (const Rect& band : bands) InvertBand(band);
}

// Draws with patXor, so one call shows the caret and the next removes it, provided that position,
// height and TEInsertMode have not changed in between.
void TEDrawCaret(TEHandle te) {
  if (!te || !*te) return;
  PortScope port(te);
  if (!GetPort()) return;
  ViewClip clip((*te)->viewRect);
  PenState pen;
  GetPenState(&pen);
  const RGBColor fore = GetPort()->rgbFgColor;
  PenNormal();
  PenMode(patXor);
  const TERecord* r = *te;
  const Point sel = r->selPoint;
  const int32_t height = LineHeightOf(te, TELineOfOffset(r->selStart, te));
  int16_t width = 1;
  // Outside insert mode the caret is as wide as the character it stands on, or 8 at the end of the
  // text or when the next character's point is not farther right.
  if (!TEInsertMode) {
    const int32_t at = (*te)->selStart;
    width = 8;
    if (at < (*te)->teLength) {
      const int32_t next = TEGetPoint(NextChar(te, at), te).h - TEGetPoint(at, te).h;
      if (next > 0) width = int16_t(next);
    }
  }
  PenSize(width, 1);
  ThemeForeColor(blackColor);
  MoveTo(sel.h, int16_t(sel.v - 1));
  // selPoint.v is the bottom of the line and the pen is one row high: with v = 24 and height 12
  // the line runs from row 23 up to 12, which is 12 rows.
  LineTo(sel.h, int16_t(sel.v - 1 - (height - 1)));
  RGBForeColor(&fore);
  SetPenState(&pen);
}

void TEDrawStyledLines(TEHandle te, int32_t start, int32_t end, int32_t oldHeight, int32_t newHeight) {
  if (!te || !*te || !IsStyled(*te)) return;
  PortScope port(te);
  if (!GetPort()) return;
  const Rect view = (*te)->viewRect;
  if (!ViewMeetsClip(view)) return;
  const RGBColor fore = GetPort()->rgbFgColor;
  TextState text;
  SaveTextState(&text);
  {
    ViewClip clip(view);
    const TERecord* r = *te;
    const Rect dest = r->destRect;
    TEStyleHandle style = r->hStyle;
    int32_t f = TELineOfOffset(start, te), l = TELineOfOffset(end, te);
    if (f > l) std::swap(f, l);
    // Styled lines differ in height, so the top is a sum of heights, and the loop passes through
    // hidden lines too in order to keep it right.
    int32_t top = dest.top + (f > 0 ? TEGetHeight(0, f - 1, te) : 0);
    int16_t run = -1;
    for (int32_t k = f; k <= l; ++k) {
      r = *te;
      const int32_t h = LineHeightOf(te, k);
      if (top + h > view.top && top < view.bottom) {
        Rect band{int16_t(top), view.left, int16_t(top + h), view.right};
        EraseRect(&band);
        if (k < r->nLines) {
          const int32_t from = r->lineStarts[k];
          int32_t to = LineEnd(r, k);
          if (to > from && TextBytes(r)[to - 1] == '\r') --to;
          const LHElement* heights = LineHeightTable(style);
          const int32_t ascent = heights && k < LineHeightEntries(style) ? heights[k].lhAscent : 0;
          MoveTo(int16_t(dest.left + TEJustifyOffset(te, k)), int16_t(top + ascent));
          // Looked up once, for the first line drawn; after that the run index is carried from
          // line to line.
          if (run < 0) run = vemo_NumRun(from, style);
          int32_t at = from;
          while (run >= 0 && at < to && run < (*style)->nRuns) {
            const TEStyleRec* s = *style;
            // Reads the entry after the run, so the last run needs a closing entry behind it.
            const int32_t runEnd = s->runs[run + 1].startChar;
            const int32_t pieceEnd = runEnd < to ? runEnd : to;
            const int16_t index = s->runs[run].styleIndex;
            const STElement* table = StyleTable(style);
            if (pieceEnd > at && table && index >= 0 && index < s->nStyles) {
              UseElementFont(table[index]);
              RGBForeColor(&table[index].stColor);
              DrawText(TextBytes(*te), int16_t(at), int16_t(pieceEnd - at));
            }
            // A run that goes on past this line stays current for the next one.
            if (runEnd > to) break;
            at = pieceEnd;
            ++run;
          }
        }
      }
      top += h;
    }
    r = *te;
    // Once the last line has been drawn, what lies below it in the view is cleared.
    if (l >= r->nLines - 1 && top < view.bottom) {
      Rect rest{int16_t(top), view.left, view.bottom, view.right};
      EraseRect(&rest);
    }
    if (newHeight < oldHeight && dest.top + newHeight < view.bottom) {
      Rect freed{int16_t(dest.top + newHeight), view.left, int16_t(dest.top + oldHeight), view.right};
      EraseRect(&freed);
    }
  }
  RestoreTextState(&text);
  RGBForeColor(&fore);
}

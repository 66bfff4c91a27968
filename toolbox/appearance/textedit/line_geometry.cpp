// The geometry of an extended TextEdit record's lines: which line holds an
// offset, line heights, justification, and the mapping between offsets and
// points that carets, clicks and scrolling use.
#include "toolbox/appearance/extended_te_layout.h"
#include "toolbox/appearance/textedit/extended_te_internal.h"

using extended_te::Clamp;
using extended_te::FindLine;
using extended_te::LineHeightOf;
using extended_te::NextCharOffset;
using extended_te::PrevCharOffset;
using extended_te::TextBytes;

namespace {

// The text must not be empty, since the byte read is the one at teLength - 1. A final LF does not
// count here, only a CR.
bool EndsWithCR(const ExtendedTERecord* r) {
  const uint8_t* text = TextBytes(r);
  return text && text[r->teLength - 1] == '\r';
}

// Line nLines is allowed as well as the real lines: its entry holds the end of the text, so the
// empty line after a final CR starts there.
int32_t LineStart(const ExtendedTERecord* r, int32_t line) {
  return r->lineStarts[Clamp(line, 0, r->nLines)];
}

int32_t NextLineStart(const ExtendedTERecord* r, int32_t line) {
  return line + 1 <= r->nLines ? r->lineStarts[line + 1] : r->teLength;
}

int32_t DestWidth(const ExtendedTERecord* r) { return r->destRect.right - r->destRect.left; }

}  // namespace

// An unstyled record has one height for all lines and ignores the line number. A styled one
// multiplies the table's entry by the scale, so a height of 12 at scale 1.5 gives 18; a line
// outside the table adds 0, which lets callers sum past its end.
float extended_te::LineHeightOf(const ExtendedTERecord* r, int32_t line) {
  if (!r->hStyle) return float(r->lineHeight);
  const StyleRecord* styles = r->hStyle;
  if (!styles->lineHeights) return 0.0f;
  int32_t count = int32_t(GetHandleSize(styles->lineHeights) / Size(sizeof(LineHeightEntry)));
  if (line < 0 || line >= count) return 0.0f;
  const auto* entries = reinterpret_cast<const LineHeightEntry*>(*styles->lineHeights);
  return float(entries[line].height) * styles->scale;
}

// The end of the text counts as part of the last line even after a final CR, so the result always
// names a real line when there is one. Extended_TECaretLine differs there.
int32_t Extended_TELineOfOffset(ExtendedTEHandle te, int32_t offset) {
  const ExtendedTERecord* r = *te;
  if (r->nLines <= 0) return 0;
  if (offset >= r->teLength) return r->nLines - 1;
  return FindLine(r, offset < 0 ? 0 : offset);
}

int32_t Extended_TECaretLine(int32_t offset, ExtendedTEHandle te) {
  const ExtendedTERecord* r = *te;
  if (r->teLength <= 0 || r->nLines <= 0) return 0;
  if (offset >= r->lineStarts[r->nLines]) return EndsWithCR(r) ? r->nLines : r->nLines - 1;
  return FindLine(r, offset < 0 ? 0 : offset);
}

// Both ends are included and may come in either order. Line nLines is a legal end: a styled record
// adds that entry's height as it stands, an unstyled one counts it only after a final CR.
float Extended_TEGetHeight(int32_t a, int32_t b, ExtendedTEHandle te) {
  const ExtendedTERecord* r = *te;
  if (a > b) {
    int32_t swap = a;
    a = b;
    b = swap;
  }
  a = Clamp(a, 0, r->nLines);
  b = Clamp(b, 0, r->nLines);
  if (r->hStyle) {
    const StyleRecord* styles = r->hStyle;
    if (r->nLines == 0)
      return styles->nStyles > 0 && styles->styles ? styles->styles[0].lineHeight : 0.0f;
    float height = 0.0f;
    for (int32_t line = a; line <= b; ++line) height += LineHeightOf(r, line);
    return height;
  }
  if (b == r->nLines && b > 0 && !(r->teLength > 0 && EndsWithCR(r))) --b;
  return float(b - a + 1) * float(r->lineHeight);
}

float Extended_TEHeightToLine(int32_t line, ExtendedTEHandle te) {
  float height = Extended_TEGetHeight(0, line, te);
  const ExtendedTERecord* r = *te;
  if (r->hStyle && r->hStyle->scale != 0.0f)
    height += LineHeightOf(r, Clamp(line, 0, r->nLines)) / r->hStyle->scale;
  return height;
}

// The result is relative to the left of destRect. A `just` of 0 or -2 needs no measuring, -1 sets
// the line against the right edge and other values centre it: text 150 wide in a box of 200 starts
// at 50 or at 25. A line wider than the box starts at 0, so that its beginning stays inside.
int32_t Extended_TELineLeft(ExtendedTEHandle te, int32_t line) {
  const ExtendedTERecord* r = *te;
  if (r->just == 0 || r->just == -2 || r->nLines <= 0) return 0;
  line = Clamp(line, 0, r->nLines - 1);
  int32_t start = r->lineStarts[line];
  int32_t width = Extended_TETextWidth(te, line, start, NextLineStart(r, line) - start, true);
  int32_t room = DestWidth(*te);
  if (width > room) return 0;
  if ((*te)->just == -1) return room - width;
  return (room - width) / 2;
}

// Returns the line's length in bytes, its break included, and puts the offset in `left`, which may
// be null. A line out of range gives 0 for both. Unlike Extended_TELineLeft, it measures through
// the hook directly and lets a line wider than the box have a negative offset.
int32_t Extended_TEPlainLineLeft(ExtendedTEHandle te, int32_t line, int16_t* left) {
  const ExtendedTERecord* r = *te;
  int32_t count = 0;
  if (line >= 0 && line < r->nLines) count = r->lineStarts[line + 1] - r->lineStarts[line];
  int16_t offset = 0;
  if (r->just != 0 && r->just != -2 && count > 0) {
    extended_te::PortScope scope(te);
    TETextState state;
    SaveTETextState(&state);
    r->hooks.setFontHook(r->txStyle.tsFont);
    r->hooks.setSizeHook(float(r->txStyle.tsSize));
    r->hooks.setFaceHook(r->txStyle.tsFace);
    int16_t width = int16_t(r->hooks.textWidthHook(te, line, *r->hText, r->lineStarts[line], count));
    RestoreTETextState(&state, te);
    int16_t room = int16_t(DestWidth(r));
    offset = r->just == -1 ? int16_t(room - width) : int16_t((room - width) / 2);
  }
  if (left) *left = offset;
  return count;
}

// The point is the bottom left of the character at the offset: v takes in the full height of its
// line, which is what Extended_TEGetOffset expects when it maps a point back.
void Extended_TEGetPoint(int32_t offset, ExtendedTEHandle te, ExtendedTEPoint* point) {
  if (!te || !point) return;
  const ExtendedTERecord* r = *te;
  if (r->nLines == 0 && offset > 5000) {
    *point = ExtendedTEPoint{32000, int32_t(Extended_TEGetHeight(0, 0, te))};
    return;
  }
  offset = Clamp(offset, 0, r->teLength);
  int32_t h = 0, v = 0;
  if (r->hStyle) {
    int32_t line = 0;
    float above = 0.0f;
    while (line < r->nLines - 1 && offset > r->lineStarts[line + 1]) above += LineHeightOf(r, line++);
    if (r->nLines > 0 && offset >= r->lineStarts[line + 1] && !(offset == r->teLength && !EndsWithCR(r))) {
      above += LineHeightOf(r, line);
      ++line;
    }
    v = int32_t(above + LineHeightOf(r, line));
    // On the empty line after a final CR there is nothing to measure, and h stays at the left
    // edge.
    if (line < r->nLines) {
      int32_t start = r->lineStarts[line];
      h = Extended_TELineLeft(te, line) + Extended_TETextWidth(te, line, start, offset - start, true);
    }
  } else {
    int32_t line = 0;
    if (r->nLines > 0) {
      line = offset >= r->teLength ? r->nLines - 1 : FindLine(r, offset);
      // The first line whose end is at or after the offset: a line start
      // belongs to the line above unless a CR ends that one.
      if (line > 0 && offset == r->lineStarts[line]) --line;
      if (offset == r->lineStarts[line + 1] && offset > 0 && TextBytes(r)[offset - 1] == '\r') ++line;
    }
    v = (line + 1) * r->lineHeight;
    int16_t left = 0;
    Extended_TEPlainLineLeft(te, line, &left);
    r = *te;
    int32_t start = LineStart(r, line);
    int32_t count = Extended_TETextWidth(te, line, start, offset - start, true);
    h = left + count;
  }
  // Not cut at the box's right edge: the blank a wrap leaves at a line's
  // end and a word too long for the box would share the edge with the
  // offsets before them, and the point would no longer lead back to its offset.
  r = *te;
  *point = ExtendedTEPoint{h + r->destRect.left, v + r->destRect.top};
}

int32_t Extended_TEGetOffset(Point point, ExtendedTEHandle te) {
  if (!te) return 0;
  const ExtendedTERecord* r = *te;
  if (r->teLength <= 0 || r->nLines <= 0 || point.v < r->destRect.top) return 0;
  const float y = float(point.v - r->destRect.top);
  int32_t line = 0;
  float sum = 0.0f;
  for (; line <= r->nLines; ++line) {
    sum += LineHeightOf(r, line);
    if (!(sum < y)) break;
  }
  if (line >= r->nLines) return r->teLength;
  int32_t x = point.h - Extended_TELineLeft(te, line) - (*te)->destRect.left;
  if (x < 0) x = 0;
  r = *te;
  const int32_t lineStart = r->lineStarts[line];
  const int32_t lineEnd = r->lineStarts[line + 1];
  auto widthTo = [&](int32_t offset) { return Extended_TETextWidth(te, line, lineStart, offset - lineStart, true); };
  int32_t lo = lineStart, hi = lineEnd;
  int32_t c = lineStart, w = 0;
  // Halves the line until the bounds are one byte apart. In UTF-8 the probe moves back to a
  // character start, but the bounds still move to mid, so the loop always shrinks. The last probe
  // and its width stay in c and w, on either side of x.
  while (hi - lo > 1) {
    int32_t mid = lo + (hi - lo) / 2;
    c = (*te)->encoding == kTEEncodingUtf8 ? PrevCharOffset(*te, mid + 1) : mid;
    w = widthTo(c);
    if (w > x)
      hi = mid;
    else
      lo = mid;
  }
  // From the last probe, walks by characters to the other side of x, so that c and s end up on
  // both sides of the click.
  int32_t s = c, sw = w;
  if (w > x) {
    while (sw > x && s > lineStart) {
      s = PrevCharOffset(*te, s);
      sw = widthTo(s);
    }
  } else {
    // Right of a line that a CR or LF ends, the caret stays before the break.
    const int32_t limit = lineStart + TrimLineBreaks(lineStart, te, lineEnd - lineStart);
    while (sw < x) {
      int32_t next = NextCharOffset(*te, s);
      if (limit < lineEnd && next > limit) return limit;
      if (next >= lineEnd) return lineEnd;
      s = next;
      sw = widthTo(s);
    }
  }
  // The nearer offset wins and a tie keeps c. If c lies at 30, s at 38 and x is 35, the distances
  // are 5 and 3, so s is returned.
  int32_t dc = w > x ? w - x : x - w;
  int32_t ds = sw > x ? sw - x : x - sw;
  return ds < dc ? s : c;
}

int32_t extended_te::FindLine(const ExtendedTERecord* r, int32_t offset) {
  int32_t lo = 0, hi = r->nLines - 1;
  if (hi < 0) return 0;
  while (lo < hi) {
    // Rounding up is needed for the loop to end: with lo 0 and hi 1, a mid of 0 could set lo to
    // itself forever.
    int32_t mid = lo + (hi - lo + 1) / 2;
    if (r->lineStarts[mid] <= offset)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

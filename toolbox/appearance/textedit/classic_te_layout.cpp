// Line layout of a classic TextEdit record: widths, the line table and its
// reflow after an edit, line metrics and heights, and the conversions
// between offsets and points.
#include <cstring>
#include <utility>

#include "toolbox/appearance/classic_textedit.h"
#include "toolbox/appearance/textedit/classic_te_internal.h"
#include "toolbox/core/log.h"
#include "toolbox/graphics/fonts.h"

using namespace classic_te;

namespace {

// The offset after the first CR at or after pos, or the limit.
int32_t ParagraphEnd(const uint8_t* text, int32_t pos, int32_t limit) {
  for (int32_t i = pos; i < limit; ++i)
    if (text[i] == '\r') return i + 1;
  return limit;
}

// The width of the bytes, exact up to the cap; past it, some width above
// it. Prefixes double in length, so a long paragraph is measured only as
// far as a line can reach.
int32_t WidthUpTo(TEHandle te, int32_t pos, int32_t count, int32_t cap) {
  // A result from inside the loop covers n bytes, not count, so callers may compare it with the
  // cap but not use it as a width.
  for (int32_t n = 64; n < count; n *= 2) {
    const int32_t width = TETextWidth(te, pos, n);
    if (width > cap) return width;
  }
  return TETextWidth(te, pos, count);
}

// Where the line starting at pos and running to e (at most) breaks when
// it is wider than the destination.
int32_t WrapPoint(TEHandle te, const uint8_t* text, int32_t pos, int32_t e, int32_t width) {
  // Takes in one word at a time, with the bytes up to 32 before it, until the width is reached. At
  // 10 per byte, "aa bb cc" in a width of 45 measures 20, then 50: the break falls at 3, before
  // "bb". In a width of 50 "aa bb" fits exactly and the break is at 5.
  int32_t w = pos, wordStart = pos, wordEnd = pos, measured = 0;
  bool wordEndedBefore = false;
  do {
    while (w < e && text[w] <= 32) ++w;
    wordStart = w;
    while (w < e && text[w] > 32) ++w;
    wordEnd = w;
    // The word just measured counts too, so this stays false only when the first word runs right
    // up to e.
    if (wordEnd < e) wordEndedBefore = true;
    measured = WidthUpTo(te, pos, wordEnd - pos, width);
  } while (wordEnd < e && measured < width);
  int32_t end;
  if (measured > width) {
    if (!wordEndedBefore || wordStart == pos) {
      // A word wider than the line is broken inside it.
      // The fewest bytes whose width reaches the line's: doubling, then halving.
      const int32_t most = e - pos;
      // low bytes are narrower than the line, while n bytes reach it or are all there are. At 7
      // per byte and a width of 50, n goes 1, 2, 4, 8 (56) with low = 4; halving tries 6 (42) and
      // 7 (49), leaving low = 7 and n = 8.
      int32_t low = 0, n = 1;
      while (n < most && TETextWidth(te, pos, n) < width) {
        low = n;
        n = n * 2 < most ? n * 2 : most;
      }
      while (low + 1 < n) {
        const int32_t mid = (low + n) / 2;
        if (TETextWidth(te, pos, mid) < width) low = mid;
        else n = mid;
      }
      // One byte fewer than n, so 7 in that example, but at least 1; then moved to a character
      // boundary so that a two-byte character is not split.
      end = AdjustOffsetToCharBoundary(te, pos + (n > 1 ? n - 1 : 1), -1);
    } else {
      end = wordStart;
    }
  } else {
    end = wordEnd;
  }
  // Each line takes at least one character, even in a destination narrower than that, or
  // TEReflowLines would never advance.
  if (end <= pos) end = NextChar(te, pos);
  return end;
}

}  // namespace

// Changes the port and does not restore it; the callers put SaveTextState and RestoreTextState
// around it.
void classic_te::UseRecordFont(const TERecord* r) {
  TextFont(r->txFont);
  TextFace(r->txFace);
  TextSize(r->txSize);
}

// Sets no colour, which measuring does not need; TEDrawStyledLines sets it separately.
void classic_te::UseElementFont(const STElement& element) {
  TextFont(element.stFont);
  TextFace(element.stFace);
  TextSize(element.stSize);
}

int32_t classic_te::LineHeightOf(TEHandle te, int32_t line) {
  const TERecord* r = *te;
  if (IsStyled(r)) {
    const LHElement* heights = LineHeightTable(r->hStyle);
    // The top bit is a flag and not part of the height: 0x8010 is a height of 16. A line without
    // an entry gets the record's own height.
    if (heights && line >= 0 && line < LineHeightEntries(r->hStyle)) return heights[line].lhHeight & 0x7FFF;
  }
  return r->lineHeight;
}

// A count beyond the text is cut to it; bad offsets, an empty text or a missing port measure 0.
// The port's text state is put back afterwards.
int16_t TETextWidth(TEHandle te, int32_t offset, int32_t count) {
  if (!te || !*te) return 0;
  const TERecord* r = *te;
  const uint8_t* text = TextBytes(r);
  if (!text || count <= 0 || offset < 0 || offset >= r->teLength) return 0;
  if (count > r->teLength - offset) count = r->teLength - offset;
  PortScope port(te);
  if (!GetPort()) return 0;
  TextState saved;
  SaveTextState(&saved);
  int32_t width = 0;
  if (!IsStyled(r)) {
    UseRecordFont(r);
    width = TextWidth(text, offset, count, false);
  } else {
    const TEStyleRec* style = *r->hStyle;
    const STElement* table = StyleTable(r->hStyle);
    int32_t at = offset;
    const int32_t end = offset + count;
    // A styled range is measured run by run: with runs from 0, 5 and 12, offset 3 and count 6 give
    // 3-5 in the first style plus 5-9 in the second.
    int16_t run = vemo_NumRun(at, r->hStyle);
    while (at < end && run >= 0 && run < style->nRuns) {
      const int32_t runEnd = style->runs[run + 1].startChar;
      const int32_t pieceEnd = runEnd < end ? runEnd : end;
      const int16_t index = style->runs[run].styleIndex;
      if (table && index >= 0 && index < style->nStyles && pieceEnd > at) {
        UseElementFont(table[index]);
        width += TextWidth(text, at, pieceEnd - at, false);
      }
      // A run that ends at or before the current offset is passed over without moving back.
      if (pieceEnd > at) at = pieceEnd;
      ++run;
    }
  }
  RestoreTextState(&saved);
  // Held at 32767, since a greater sum would turn negative in 16 bits and look like a text that
  // fits.
  return int16_t(width > 32767 ? 32767 : width);
}

// Finds the last line whose start is at or before the offset, so a wrap offset belongs to the line
// it begins. This differs from TEGetPoint, which can place it at the end of the line before.
int32_t TELineOfOffset(int32_t offset, TEHandle te) {
  if (!te || !*te) return 0;
  const TERecord* r = *te;
  if (r->teLength == 0) return 0;
  if (offset >= r->lineStarts[r->nLines]) {
    if (EndsWithCR(r)) return r->nLines;
    return r->nLines > 0 ? r->nLines - 1 : 0;
  }
  int32_t lo = 0, hi = r->nLines - 1;
  while (lo < hi) {
    // Rounded up, because lo = mid would otherwise never move on when hi is lo + 1.
    const int32_t mid = (lo + hi + 1) / 2;
    if (r->lineStarts[mid] <= offset) lo = mid;
    else hi = mid - 1;
  }
  return lo < 0 ? 0 : lo;
}

int32_t TEGetHeight(int32_t lineA, int32_t lineB, TEHandle te) {
  if (!te || !*te) return 0;
  const TERecord* r = *te;
  if (lineA > lineB) std::swap(lineA, lineB);
  lineA = Clamp(lineA, 0, r->nLines);
  lineB = Clamp(lineB, 0, r->nLines);
  if (IsStyled(r) && LineHeightTable(r->hStyle)) {
    const LHElement* heights = LineHeightTable(r->hStyle);
    const int32_t entries = LineHeightEntries(r->hStyle);
    int32_t sum = 0;
    for (int32_t line = lineA; line <= lineB && line < entries; ++line) sum += heights[line].lhHeight & 0x7FFF;
    return sum;
  }
  // In a plain record, line nLines has a height only when the text is empty or ends with CR.
  if (lineB == r->nLines && lineB > 0 && r->teLength > 0 && !EndsWithCR(r)) --lineB;
  return (lineB - lineA + 1) * r->lineHeight;
}

int16_t TEJustifyOffset(TEHandle te, int32_t line) {
  if (!te || !*te) return 0;
  const TERecord* r = *te;
  if (r->just != 1 && r->just != -1) return 0;
  line = Clamp(line, 0, r->nLines);
  const int32_t start = r->lineStarts[line];
  const int32_t width = TETextWidth(te, start, LineEnd(*te, line) - start);
  r = *te;
  const int32_t destWidth = r->destRect.right - r->destRect.left;
  // A styled line too wide to fit starts at the left edge; a plain one gets a negative offset.
  if (IsStyled(r) && width > destWidth) return 0;
  return int16_t(r->just == 1 ? (destWidth - width) / 2 : destWidth - width);
}

// The point is the left edge of the character at the offset, on the bottom of its line, which is
// why callers subtract a line height to find the top.
Point TEGetPoint(int32_t offset, TEHandle te) {
  Point p{0, 0};
  if (!te || !*te) return p;
  const TERecord* r = *te;
  offset = Clamp(offset, 0, r->teLength);
  int32_t line = 0;
  const bool styled = IsStyled(r);
  if (r->teLength > 0 && offset > 0 && r->nLines > 0) {
    line = r->nLines - 1;
    for (int32_t l = 0; l <= r->nLines - 2; ++l) {
      if (r->lineStarts[l + 1] >= offset) {
        line = l;
        break;
      }
    }
    const uint8_t* text = TextBytes(r);
    // After a CR, or at a wrap inside a styled text, the point moves to the start of the next
    // line. In a plain record a wrap offset stays at the end of the upper line.
    if (offset == r->lineStarts[line + 1] &&
        (text[offset - 1] == '\r' || (styled && offset < r->teLength)))
      ++line;
  }
  int32_t v;
  if (styled) v = r->destRect.top + TEGetHeight(0, line, te);
  else v = r->destRect.top + (line + 1) * r->lineHeight;
  const int32_t start = (*te)->lineStarts[line];
  const int32_t width = TEJustifyOffset(te, line) + TETextWidth(te, start, offset - start);
  r = *te;
  const int32_t destWidth = r->destRect.right - r->destRect.left;
  p.v = int16_t(v);
  // Limited to the destination's width, so that blanks running over the edge do not carry the
  // caret outside.
  p.h = int16_t(r->destRect.left + (destWidth < width ? destWidth : width));
  return p;
}

uint16_t TEGetOffset(Point pt, TEHandle te) {
  if (!te || !*te) return 0;
  const TERecord* r = *te;
  if (r->teLength == 0 || pt.v < r->destRect.top) return 0;
  const int32_t dv = pt.v - r->destRect.top;
  int32_t sum = 0, n = 0;
  // Adds line heights until they reach the point; a point on a line's bottom still belongs to that
  // line, which matches what TEGetPoint returns.
  while (sum < dv && n <= r->nLines) {
    const int32_t h = LineHeightOf(te, n);
    ++n;
    // Lines without height never reach the point.
    if (h <= 0) break;
    sum += h;
  }
  // Below the last line, or on the empty line after a closing CR, the answer is the end of the
  // text.
  if (sum < dv || n == r->nLines + 1) return r->teLength;
  if (n == 0) return 0;
  const int32_t line = n - 1;
  const int32_t begin = r->lineStarts[line];
  const int32_t limit = r->lineStarts[n];
  int32_t last = limit;
  if (limit != 0 && (n < r->nLines || EndsWithCR(r))) last = limit - 1;
  int32_t x = pt.h - r->destRect.left - TEJustifyOffset(te, line);
  if (x < 0) x = 0;
  // lo is a boundary not past x, and hi closes in from the right. At 10 per byte, with last 8 and
  // x = 34, the tries are 4 (hi), 2 (lo), 3 (lo), then 3 again, which ends the search at 3.
  int32_t lo = begin, hi = last;
  while (lo < hi) {
    int32_t mid = AdjustOffsetToCharBoundary(te, (lo + hi) / 2, 1);
    if (TETextWidth(te, begin, mid - begin) > x) {
      // Adjusting can push mid up to hi; the boundary before it is tried instead, and the search
      // ends if that gains nothing.
      if (mid == hi && mid != 0) mid = AdjustOffsetToCharBoundary(te, mid - 1, -1);
      if (mid >= hi) break;
      hi = mid;
    } else {
      if (mid == lo) break;
      lo = mid;
    }
  }
  int32_t result = lo;
  if (result < limit) {
    const int32_t next = NextChar(te, result);
    // The following boundary wins when the point lies past the middle.
    if (TETextWidth(te, begin, next - begin) - x < x - TETextWidth(te, begin, result - begin)) result = next;
  }
  return uint16_t(Clamp(result, 0, (*te)->teLength));
}

// Opens (count above 0) or removes (below 0) line entries at index, in the line table and a styled
// record's height table. It resizes the record's own handle, so a TERecord pointer taken before
// the call must be read again. Returns false when the count is out of range or the record cannot
// grow.
bool TEMoveLineStarts(int32_t index, int32_t count, TEHandle te) {
  if (!te || !*te || count == 0) return true;
  const int32_t lines = (*te)->nLines;
  index = Clamp(index, 0, lines);
  // No more entries are removed than there are from index on, the closing one included.
  if (count < 0 && index - count > lines + 1) count = index - (lines + 1);
  const int32_t newLines = lines + count;
  if (newLines < 0 || newLines > kTEMaxLength) return false;
  if (count > 0) {
    SetHandleSizeGuarded(reinterpret_cast<Handle>(te), TERecordSize(newLines));
    if (MemError() != noErr) return false;
    uint16_t* starts = (*te)->lineStarts;
    // Moves the closing entry too. With starts 0, 10, 20, one entry opened at 1 gives 0, 10, 10,
    // 20; the caller then fills in the new one.
    std::memmove(starts + index + count, starts + index, sizeof(uint16_t) * size_t(lines + 1 - index));
  } else {
    uint16_t* starts = (*te)->lineStarts;
    // The entries close up before the handle shrinks, or the last ones would be lost.
    std::memmove(starts + index, starts + index - count, sizeof(uint16_t) * size_t(lines + 1 - index + count));
    SetHandleSizeGuarded(reinterpret_cast<Handle>(te), TERecordSize(newLines));
  }
  TERecord* r = *te;
  if (IsStyled(r) && (*r->hStyle)->lhTab) {
    Handle table = (*r->hStyle)->lhTab;
    const int32_t had = GetHandleSize(table) / int32_t(sizeof(LHElement));
    // One entry more than there are lines, for the empty line a closing CR leaves.
    const int32_t wanted = newLines + 1;
    if (wanted > had) SetHandleSizeGuarded(table, Size(sizeof(LHElement) * size_t(wanted)));
    if (MemError() == noErr) {
      auto* heights = reinterpret_cast<LHElement*>(*table);
      const int32_t valid = had < lines + 1 ? had : lines + 1;
      if (count > 0 && index < valid) {
        std::memmove(heights + index + count, heights + index, sizeof(LHElement) * size_t(valid - index));
        // New entries copy the one that was moved up, so they hold usable heights until the line
        // is measured.
        for (int32_t i = index; i < index + count; ++i) heights[i] = heights[index + count < wanted ? index + count : i];
      } else if (count < 0 && index - count < valid) {
        std::memmove(heights + index, heights + index - count, sizeof(LHElement) * size_t(valid - index + count));
      }
      // The extra entry takes the height of the last real line.
      if (wanted >= 2) heights[wanted - 1] = heights[wanted - 2];
      if (wanted < had) SetHandleSizeGuarded(table, Size(sizeof(LHElement) * size_t(wanted)));
    }
  }
  r = *te;
  r->nLines = newLines;
  // The closing entry equals the text length; TELineOfOffset and the layout rely on it to tell
  // where the last line ends.
  r->lineStarts[newLines] = r->teLength;
  return true;
}

// Height and ascent are each the greatest among the runs the range touches, and may come from
// different runs. An empty range in a styled record gives 0 for both.
void TELineMetrics(TEHandle te, int32_t offset, int32_t count, int16_t* height, int16_t* ascent) {
  int16_t h = 0, a = 0;
  if (te && *te) {
    const TERecord* r = *te;
    if (!IsStyled(r)) {
      h = r->lineHeight;
      a = r->fontAscent;
    } else if (count > 0) {
      const TEStyleRec* style = *r->hStyle;
      const STElement* table = StyleTable(r->hStyle);
      const int32_t end = offset + count;
      int16_t run = vemo_NumRun(offset, r->hStyle);
      for (; run >= 0 && run < style->nRuns && style->runs[run].startChar < end; ++run) {
        const int16_t index = style->runs[run].styleIndex;
        if (!table || index < 0 || index >= style->nStyles) continue;
        if (table[index].stHeight > h) h = table[index].stHeight;
        if (table[index].stAscent > a) a = table[index].stAscent;
      }
    }
  }
  if (height) *height = h;
  if (ascent) *ascent = a;
}

// Breaks the text again from line first up to the start of line stop, whose entry and those after
// it move by change. Returns whether entries were added or removed, which tells TECalText how far
// to redraw.
bool TEReflowLines(int32_t first, int32_t stop, int32_t change, TEHandle te) {
  if (!te || !*te) return false;
  bool changed = false;
  first = Clamp(first, 0, (*te)->nLines);
  stop = Clamp(stop, 0, (*te)->nLines);
  // Steps back one line so that there is a line to fill when the edit is at the end.
  if (first > 0 && first == stop) --first;
  int32_t j = first + 1;
  int32_t pos = (*te)->lineStarts[first];
  // An empty table has just its closing entry, so a first line is opened before text can be laid
  // out.
  if ((*te)->nLines == 0 && (*te)->teLength > 0) {
    if (!TEMoveLineStarts(stop, 1, te)) return false;
    ++stop;
    changed = true;
  }
  TERecord* r = *te;
  // Lines from stop on keep their breaks and merely shift: after 3 bytes are inserted, starts 0,
  // 10, 20 with stop 1 become 0, 13, 23.
  for (int32_t i = stop; i <= r->nLines; ++i) r->lineStarts[i] = uint16_t(Clamp(r->lineStarts[i] + change, 0, r->teLength));
  r->lineStarts[r->nLines] = r->teLength;
  const int32_t limit = r->lineStarts[stop];
  const int32_t width = r->destRect.right - r->destRect.left;
  if (pos > limit) pos = limit;
  while (pos < limit) {
    const uint8_t* text = TextBytes(*te);
    if (!text) break;
    const int32_t e = ParagraphEnd(text, pos, limit);
    int32_t end = e;
    // A CR measures nothing: a line of one CR needs no measuring at all.
    const int32_t visible = e > pos && text[e - 1] == '\r' ? e - 1 - pos : e - pos;
    if (visible > 0 && WidthUpTo(te, pos, visible, width) > width) end = WrapPoint(te, TextBytes(*te), pos, e, width);
    if (end > limit) end = limit;
    if (end < limit || end != (*te)->lineStarts[j]) {
      // All the old entries before stop are used up, so a new one is opened there instead of
      // overwriting the start of the next paragraph.
      if (j >= stop) {
        if (!TEMoveLineStarts(stop, 1, te)) break;
        ++stop;
        changed = true;
      }
      (*te)->lineStarts[j] = uint16_t(end);
    }
    // Read again, as the record may have moved while measuring or adding a line.
    r = *te;
    if (IsStyled(r)) {
      LHElement* heights = LineHeightTable(r->hStyle);
      // An entry with the top bit set keeps its height and is not measured.
      if (heights && j - 1 < LineHeightEntries(r->hStyle) && !(heights[j - 1].lhHeight & 0x8000)) {
        int16_t h = 0, a = 0;
        TELineMetrics(te, pos, end - pos, &h, &a);
        heights = LineHeightTable((*te)->hStyle);
        heights[j - 1].lhHeight = h;
        heights[j - 1].lhAscent = a;
      }
    }
    ++j;
    pos = end;
  }
  // Fewer lines were needed than before, so the unused entries go. Starts 0, 10, 20, 30 refilled
  // with breaks at 15 and 30 leave j = 3 and stop = 3, and removing one entry gives 0, 15, 30.
  if (j <= stop) {
    TEMoveLineStarts(j, -(stop - j + 1), te);
    changed = true;
  }
  return changed;
}

// Called after the bytes have changed but while the line table is still the old one; change is the
// signed number of bytes added. A negative offset lays out the whole text. first and last receive
// the range to redraw.
void TECalText(int32_t offset, int32_t leastEnd, int32_t change, TEHandle te, int32_t* first,
               int32_t* last) {
  if (!te || !*te) return;
  int32_t from = 0, to = 0;
  TERecord* r = *te;
  if (r->teLength == 0 || !TextBytes(r)) {
    if (r->nLines > 0) TEMoveLineStarts(0, -r->nLines, te);
    (*te)->nLines = 0;
    (*te)->lineStarts[0] = 0;
  } else if (offset < 0) {
    if (r->nLines > 0) TEMoveLineStarts(0, -r->nLines, te);
    r = *te;
    r->nLines = 0;
    r->lineStarts[0] = 0;
    TEReflowLines(0, 0, r->teLength, te);
    to = (*te)->teLength - 1;
  } else {
    const uint8_t* text = TextBytes(r);
    const int32_t length = r->teLength;
    offset = Clamp(offset, 0, length);
    const int32_t line = TELineOfOffset(offset, te);
    int32_t paragraph = line;
    // Back to the start of the paragraph, because an edit can let a word move up to the line
    // before.
    while (paragraph > 0 && paragraph <= r->nLines && r->lineStarts[paragraph] > 0 &&
           r->lineStarts[paragraph] <= length &&
           text[r->lineStarts[paragraph] - 1] != '\r')
      --paragraph;
    // From the end of the edit on to the next CR, in offsets of the new text.
    int32_t o = Clamp(change < 0 ? offset : offset + change, 0, length);
    while (o < length && text[o] != '\r') ++o;
    if (o < leastEnd) o = Clamp(leastEnd, 0, length);
    // Subtracting change turns o into an offset of the old table. With 3 bytes inserted and the CR
    // now at 12, 12 - 3 + 1 = 10 is where the next paragraph started before.
    const int32_t stop = o < length - 1 ? TELineOfOffset(o - change + 1, te) : r->nLines;
    const int32_t lineStart = r->lineStarts[Clamp(line, 0, r->nLines)];
    const int32_t next = line + 1 <= r->nLines ? r->lineStarts[line + 1] : length;
    const bool changedCount = TEReflowLines(paragraph, stop, change, te);
    r = *te;
    // A different number of lines moves everything below, so the redraw goes to the end of the
    // text; otherwise it can end with the paragraph.
    if (changedCount) to = r->teLength - 1;
    else to = change != 0 ? o - 1 : next - 1;
    from = r->lineStarts[Clamp(paragraph, 0, r->nLines)];
    // If the edited line still starts where it did, redrawing can begin later: at the line's start
    // when justified, since the whole line shifts, or at the edit itself on the first line of a
    // left-aligned paragraph.
    if (line <= r->nLines && r->lineStarts[line] == lineStart && offset <= next) {
      if (r->just != 0) from = lineStart;
      else if (TELineOfOffset(offset, te) == paragraph) from = offset;
    }
    if (from > to) std::swap(from, to);
    if (to < 0) to = 0;
  }
  r = *te;
  r->lineStarts[r->nLines] = r->teLength;
  if (first) *first = from;
  if (last) *last = to;
}

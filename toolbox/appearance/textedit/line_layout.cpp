// Breaking an extended TextEdit record's text into lines: the whole text,
// or after an edit only the paragraph it touched; hard breaks at CR and LF,
// soft breaks at word boundaries found by proportional guessing; the line
// table kept in the record's own block.
#include <cstring>

#include "toolbox/appearance/extended_te_layout.h"
#include "toolbox/appearance/extended_te_styles.h"
#include "toolbox/appearance/textedit/extended_te_internal.h"

using extended_te::Clamp;
using extended_te::IsBreakByte;
using extended_te::IsWordChar;
using extended_te::NextCharOffset;
using extended_te::PrevCharOffset;
using extended_te::TextBytes;

namespace {

// The offset after the line break at `at`: a CR LF or LF CR pair is one break.
int32_t AfterBreak(const uint8_t* text, int32_t at, int32_t length) {
  int32_t after = at + 1;
  // Only two different break bytes pair up. A CR LF at 4 ends at 6, but of two CRs at 4 the first
  // ends at 5 and the second makes an empty line.
  if (after < length && IsBreakByte(text[after]) && text[after] != text[at]) ++after;
  return after;
}

// The pointer goes into a relocatable block, so it must be fetched again after any call that could
// move memory.
LineHeightEntry* LineHeightTable(const ExtendedTERecord* r) {
  if (!r->hStyle || !r->hStyle->lineHeights) return nullptr;
  return reinterpret_cast<LineHeightEntry*>(*r->hStyle->lineHeights);
}

int32_t LineHeightCount(const ExtendedTERecord* r) {
  if (!r->hStyle || !r->hStyle->lineHeights) return 0;
  return int32_t(GetHandleSize(r->hStyle->lineHeights) / Size(sizeof(LineHeightEntry)));
}

// The styled record's line heights follow its lines: one entry a line and
// one after the last, entries moving with their lines.
void ResizeLineHeights(ExtendedTERecord* r, int32_t line, int32_t count, int32_t oldLines) {
  // Expects r->nLines to hold the new count already, with oldLines passed separately to tell how
  // many entries were there before.
  if (!r->hStyle || !r->hStyle->lineHeights) return;
  Handle table = r->hStyle->lineHeights;
  int32_t have = LineHeightCount(r);
  int32_t want = r->nLines + 1;
  if (count > 0) {
    // Growing resizes before the entries move, so that there is room for them; shrinking below
    // moves them first, so that the tail is not cut off.
    SetHandleSizeGuarded(table, Size(sizeof(LineHeightEntry)) * want);
    if (MemError() != noErr) return;
    auto* entries = reinterpret_cast<LineHeightEntry*>(*table);
    for (int32_t i = Clamp(have, 0, want); i < want; ++i) entries[i] = LineHeightEntry{0, 0};
    // The entry after the last line moves too. Inserting one line at 1 into three lines moves
    // three of the four entries, from 1..3 to 2..4.
    int32_t moved = Clamp(have, 0, oldLines + 1) - line;
    if (moved > 0) std::memmove(entries + line + count, entries + line, sizeof(LineHeightEntry) * size_t(moved));
    for (int32_t i = line; i < line + count; ++i) entries[i] = LineHeightEntry{0, 0};
  } else {
    auto* entries = reinterpret_cast<LineHeightEntry*>(*table);
    // count is negative here, so line - count is the first entry that survives the removal.
    int32_t moved = Clamp(have, 0, oldLines + 1) - (line - count);
    if (moved > 0) std::memmove(entries + line, entries + line - count, sizeof(LineHeightEntry) * size_t(moved));
    SetHandleSizeGuarded(table, Size(sizeof(LineHeightEntry)) * want);
  }
  auto* entries = reinterpret_cast<LineHeightEntry*>(*table);
  // The entry after the last line copies the last line's height, for a caret that stands below a
  // final CR. A negative height is left as it is, here and in Extended_TERecalcLines.
  if (LineHeightCount(r) == want && r->nLines > 0 && entries[r->nLines].height >= 0)
    entries[r->nLines] = entries[r->nLines - 1];
}

// The record's font, size and face through its hooks (an unstyled record).
void SetRecordFont(const ExtendedTERecord* r) {
  r->hooks.setFontHook(r->txStyle.tsFont);
  r->hooks.setSizeHook(float(r->txStyle.tsSize));
  r->hooks.setFaceHook(r->txStyle.tsFace);
}

// A style entry's size in whole points times the record's scale.
float RunSize(const StyleRecord* styles, const StyleEntry& entry) {
  // A size of 0 stands for 12, so at scale 1.5 it measures as 18.
  int32_t size = int32_t(entry.size);
  return float(size == 0 ? 12 : size) * styles->scale;
}

// Measures from p a window that doubles until it is wider than maxWidth or
// reaches end: a long paragraph is not measured whole for each of its lines.
void MeasureWindow(ExtendedTEHandle te, int32_t line, int32_t p, int32_t end, int32_t maxWidth,
                   int32_t* window, int32_t* width) {
  // Spans run 64, 128, 256 and so on. On return either the window reaches end or its width is over
  // maxWidth, which is enough for the caller to know that a wrap lies inside.
  int32_t span = 64;
  for (;;) {
    int32_t q = end - p > span ? p + span : end;
    if (q < end) {
      // On a character start, at least one character on.
      int32_t start = PrevCharOffset(*te, q + 1);
      q = start > p ? start : NextCharOffset(*te, p);
    }
    *window = q;
    *width = Extended_TETextWidth(te, line, p, q - p, false);
    if (q >= end || *width > maxWidth) return;
    // Past 1 << 29 the span jumps to the whole remainder, because further doubling would overflow.
    span = span > (1 << 29) ? end - p : span * 2;
  }
}

}  // namespace

// Returns the offset of the break byte itself, not the one after it. Getting length back means
// that no break was found, which also covers null text and a negative offset.
int32_t FindHardBreak(const char* text, int32_t offset, int32_t length) {
  if (!text || offset < 0) return length;
  for (int32_t p = offset; p < length; ++p)
    if (IsBreakByte(uint8_t(text[p]))) return p;
  return length;
}

// A positive count opens slots at line, and a negative one removes that many from line on. New
// slots keep old values in lineStarts until the caller fills them in. The return value is the text
// length even on failure, so a caller must compare nLines to learn whether the slots were added.
int32_t Extended_TEInsertLineSlots(int32_t line, int32_t count, ExtendedTEHandle te) {
  ExtendedTERecord* r = *te;
  if (count == 0) return r->teLength;
  line = Clamp(line, 0, r->nLines);
  if (count < 0 && line - count > r->nLines) count = line - r->nLines;
  if (r->hooks.linesChangedHook) r->hooks.linesChangedHook(te, line, count);
  r = *te;
  int32_t oldLines = r->nLines;
  // The line table lies in the record's own block, so resizing can move the whole record. Every
  // resize is therefore followed by reading *te again before r is used.
  Handle block = reinterpret_cast<Handle>(te);
  if (count > 0) {
    SetHandleSizeGuarded(block, ExtendedTERecordSize(oldLines + count));
    if (MemError() != noErr) return (*te)->teLength;
    r = *te;
    // The closing entry, which holds the end of the text, moves along with the lines; hence
    // oldLines + 1.
    std::memmove(r->lineStarts + line + count, r->lineStarts + line,
                 sizeof(int32_t) * size_t(oldLines + 1 - line));
  } else {
    // The entries close up before the block shrinks, since the ones at its end would otherwise be
    // lost.
    std::memmove(r->lineStarts + line, r->lineStarts + line - count,
                 sizeof(int32_t) * size_t(oldLines + 1 - (line - count)));
    SetHandleSizeGuarded(block, ExtendedTERecordSize(oldLines + count));
    r = *te;
  }
  r->nLines = oldLines + count;
  r->lineStarts[r->nLines] = r->teLength;
  ResizeLineHeights(r, line, count, oldLines);
  return r->teLength;
}

// The height and the ascent are each the largest among the runs the range touches, and may come
// from different runs. Runs of height 12 and 18 with extraLeading 2 give 20; the leading is not
// added to the ascent. Either output may be null.
void Extended_TELineMetrics(int32_t count, int32_t start, ExtendedTEHandle te, float* height,
                            float* ascent) {
  const ExtendedTERecord* r = *te;
  float h = float(r->lineHeight), a = r->fontAscent;
  const StyleRecord* styles = r->hStyle;
  int32_t run = FindStyleRunIndex(start, styles);
  if (run >= 0 && styles->styles) {
    h = a = 0.0f;
    // An empty range is treated as one byte long, so that the run at start still gives it a
    // height.
    int32_t end = start + (count > 0 ? count : 1);
    for (; run < styles->nRuns; ++run) {
      if (run > 0 && styles->runs[run].start >= end) break;
      int16_t index = styles->runs[run].styleIndex;
      if (index < 0 || index >= styles->nStyles) continue;
      const StyleEntry& entry = styles->styles[index];
      if (entry.lineHeight > h) h = entry.lineHeight;
      if (entry.ascent > a) a = entry.ascent;
    }
  }
  if (height) *height = h + r->extraLeading;
  if (ascent) *ascent = a;
}

// A cheap guess that lets Extended_TERecalcLines skip measuring lines that clearly fit. Styled
// text counts each byte as wide as its point size: 20 bytes at size 12 and scale 1 give 240, so a
// box 300 wide needs no measuring.
float Extended_TEEstimateWidth(ExtendedTEHandle te, int32_t line, int32_t start, int32_t count) {
  const ExtendedTERecord* r = *te;
  if (start < 0 || start >= r->teLength) return 0.0f;
  if (count > r->teLength - start) count = r->teLength - start;
  if (count <= 0) return 0.0f;
  const StyleRecord* styles = r->hStyle;
  if (styles) {
    float width = r->hooks.lineIndentHook ? float(r->hooks.lineIndentHook(te, line, start)) : 0.0f;
    int32_t end = start + count;
    for (int32_t run = FindStyleRunIndex(start, styles); run >= 0 && run < styles->nRuns; ++run) {
      int32_t from = styles->runs[run].start, to = styles->runs[run + 1].start;
      if (from >= end) break;
      int16_t index = styles->runs[run].styleIndex;
      if (index < 0 || index >= styles->nStyles) continue;
      // The part of the run that lies inside the range: a run from 10 to 30 against a range from
      // 20 to 50 gives 10 bytes.
      int32_t bytes = (to < end ? to : end) - (from > start ? from : start);
      if (bytes > 0) width += float(bytes) * RunSize(styles, styles->styles[index]);
    }
    return width;
  }
  extended_te::PortScope scope(te);
  TETextState state;
  SaveTETextState(&state);
  SetRecordFont(r);
  float metrics[4] = {0, 0, 0, 0};
  r->hooks.fontMetricsHook(metrics);
  RestoreTETextState(&state, te);
  return float(count) * metrics[2];
}

// Pass saveState as false only where the caller has saved the text state itself, as
// Extended_TERecalcLines does around its loop; the hooks leave the font, size and face of the last
// run set.
int32_t Extended_TETextWidth(ExtendedTEHandle te, int32_t line, int32_t start, int32_t count,
                             bool saveState) {
  const ExtendedTERecord* r = *te;
  if (start < 0 || start >= r->teLength) return 0;
  // Comparing with the remainder, rather than adding start and count, keeps a huge count from
  // overflowing.
  if (count > r->teLength - start) count = r->teLength - start;
  if (count <= 0) return 0;
  extended_te::PortScope scope(te);
  TETextState state;
  if (saveState) SaveTETextState(&state);
  const char* text = *r->hText;
  int32_t width = 0;
  const StyleRecord* styles = r->hStyle;
  if (styles) {
    if (r->hooks.lineIndentHook) width = r->hooks.lineIndentHook(te, line, start);
    int32_t end = start + count;
    for (int32_t run = FindStyleRunIndex(start, styles); run >= 0 && run < styles->nRuns; ++run) {
      int32_t from = styles->runs[run].start, to = styles->runs[run + 1].start;
      if (from >= end) break;
      int16_t index = styles->runs[run].styleIndex;
      if (index < 0 || index >= styles->nStyles) continue;
      const StyleEntry& entry = styles->styles[index];
      int32_t pieceStart = from > start ? from : start;
      // Break bytes at the end of a piece are trimmed, so a line's CR or LF adds no width.
      int32_t piece = TrimLineBreaks(pieceStart, te, (to < end ? to : end) - pieceStart);
      if (piece <= 0) continue;
      r->hooks.setFontHook(entry.font);
      r->hooks.setSizeHook(RunSize(styles, entry));
      r->hooks.setFaceHook(entry.face);
      // The sum is cut to a whole number after each run: pieces of 10.6 and 5.6 give 10, then 15,
      // not 16. A range split over several runs can thus measure a little less than its exact
      // width.
      width = int32_t(float(width) + r->hooks.textWidthHook(te, line, text, pieceStart, piece));
    }
  } else {
    SetRecordFont(r);
    int32_t piece = TrimLineBreaks(start, te, count);
    if (piece > 0) width = int32_t(r->hooks.textWidthHook(te, line, text, start, piece));
  }
  if (saveState) RestoreTETextState(&state, te);
  return width;
}

// Removes breaks at the end only and leaves those in the middle. A result of 0 means the range
// held nothing but breaks, a test that Extended_TERecalcLines relies on. The range must lie within
// the text.
int32_t TrimLineBreaks(int32_t start, ExtendedTEHandle te, int32_t count) {
  const uint8_t* text = TextBytes(*te);
  if (!text || start < 0) return count;
  while (count > 0 && IsBreakByte(text[start + count - 1])) --count;
  return count;
}

// Moves back at least one character, then on to the first one that IsWordChar refuses, or to 0. In
// "ab cd", offset 5 gives 2, the blank itself and not the start of the word.
int32_t Extended_TEPrevWordBreak(ExtendedTEHandle te, int32_t offset) {
  if (offset <= 0) return offset;
  const ExtendedTERecord* r = *te;
  int32_t p = PrevCharOffset(r, offset);
  while (p > 0 && IsWordChar(te, p)) p = PrevCharOffset(*te, p);
  return p;
}

// The forward counterpart: it moves at least one character, so repeated calls advance until the
// end of the text. In "ab cd", offset 0 gives 2.
int32_t Extended_TENextWordBreak(ExtendedTEHandle te, int32_t offset) {
  const ExtendedTERecord* r = *te;
  if (offset >= r->teLength) return offset;
  int32_t p = NextCharOffset(r, offset);
  while (p < (*te)->teLength && IsWordChar(te, p)) p = NextCharOffset(*te, p);
  return p;
}

// Narrows the range from lo to h, where w is the width of the text between them and m the room
// left from lo. Text up to lo is known to fit. The result lies after s whenever h does, which
// keeps the caller's loop moving. The caller must have saved the text state, since widths are
// measured without saving it.
int32_t Extended_TEFindWrap(ExtendedTEHandle te, int32_t line, int32_t s, int32_t h, int32_t w,
                            int32_t m) {
  const int32_t maxWidth = m;
  int32_t lo = s;
  while (h > lo) {
    int32_t c;
    if (w <= 0) {
      c = Extended_TENextWordBreak(te, lo);
    } else {
      // Guesses the break by proportion: with 64 bytes measuring 400 and room for 200, it tries
      // byte 32. The product is taken in 64 bits because bytes times width can exceed 32.
      int32_t g = w == m ? h : lo + int32_t(int64_t(h - lo) * (m > 0 ? m : 0) / w);
      if (g > h) g = h;
      c = Extended_TEPrevWordBreak(te, g);
      // The guess fell inside the first word after lo, so the end of that word is tried instead.
      if (c <= lo) {
        bool atLo = c == lo;
        c = Extended_TENextWordBreak(te, c);
        if (atLo && c <= lo) c = Extended_TENextWordBreak(te, c);
      }
    }
    if (c > lo && c >= h) c = Extended_TEPrevWordBreak(te, c);
    // With no word break strictly between lo and h, nothing is left to narrow, and lo is the last
    // break that fits.
    if (c <= lo || c >= h) break;
    int32_t piece = Extended_TETextWidth(te, line, lo, c - lo, false);
    // A piece that fits moves lo up and uses part of the room; one that does not becomes the new
    // upper end, with its measured width feeding the next guess.
    if (piece <= m) {
      lo = c;
      m -= piece;
      w -= piece;
    } else {
      h = c;
      w = piece;
    }
  }
  const ExtendedTERecord* r = *te;
  int32_t p = lo;
  // The blank at the break stays at the end of the line.
  if (p < r->teLength && !IsWordChar(te, p)) p = NextCharOffset(*te, p);
  if (p != s) return p;
  r = *te;
  // Here the word is kept whole and runs past the edge of the box.
  if (r->noCharWrap || maxWidth >= 32000) return h;
  // No word fits: break inside it, every line holding at least one character.
  int32_t fitted = s;
  // Only widths strictly below maxWidth fit. If even the first character is too wide, the return
  // below still takes it, as a line of no characters would repeat forever.
  for (int32_t q = NextCharOffset(r, s); q < h; q = NextCharOffset(*te, q)) {
    if (Extended_TETextWidth(te, line, s, q - s, false) >= maxWidth) break;
    fitted = q;
  }
  return fitted > s ? fitted : NextCharOffset(*te, s);
}

// Lays out lines a up to but not including b again, after moving the starts from b on by delta.
// The result is true when lines were added or removed, not when a break merely moved.
bool Extended_TERecalcLines(int32_t a, int32_t b, int32_t delta, ExtendedTEHandle te) {
  bool changed = false;
  // A word may move back to the line before.
  if (a != 0 && a == b) --a;
  if ((*te)->nLines == 0 && (*te)->teLength > 0) {
    Extended_TEInsertLineSlots(b, 1, te);
    if ((*te)->nLines == 0) return false;
    ++b;
    changed = true;
  }
  ExtendedTERecord* r = *te;
  a = Clamp(a, 0, r->nLines);
  b = Clamp(b, a, r->nLines);
  for (int32_t i = b; i <= r->nLines; ++i) r->lineStarts[i] += delta;
  r->lineStarts[0] = 0;
  r->lineStarts[r->nLines] = r->teLength;
  const int32_t rangeEnd = Clamp(r->lineStarts[b], 0, r->teLength);
  // The upper limit of 32000 also tells Extended_TEFindWrap not to break inside words.
  const int32_t maxWidth = Clamp(r->destRect.right - r->destRect.left, 0, 32000);

  extended_te::PortScope scope(te);
  TETextState state;
  SaveTETextState(&state);
  int32_t line = a;
  int32_t p = r->lineStarts[a];
  while (p < rangeEnd) {
    r = *te;
    const uint8_t* text = TextBytes(r);
    int32_t hard = FindHardBreak(reinterpret_cast<const char*>(text), p, rangeEnd);
    int32_t end = hard < rangeEnd ? AfterBreak(text, hard, r->teLength) : rangeEnd;
    if (end > rangeEnd) end = rangeEnd;
    int32_t count = end - p;
    // The tests go from cheap to costly: the estimate first, then a measured window, then the
    // hook, whose 0 forbids the wrap and leaves the line whole.
    if (!r->noWrap && Extended_TEEstimateWidth(te, line, p, count) >= float(maxWidth)) {
      int32_t window = end, width = 0;
      MeasureWindow(te, line, p, end, maxWidth, &window, &width);
      r = *te;
      if (width >= maxWidth && (!r->hooks.lineBreakHook || r->hooks.lineBreakHook(te, p, count) != 0)) {
        // The line cannot reach past the word that holds the window's end.
        int32_t limit = window < end ? Extended_TENextWordBreak(te, window) : end;
        int32_t wrap = Extended_TEFindWrap(te, line, p, limit < end ? limit : end, width, maxWidth);
        // A line's own CR or LF stays with it rather than making an empty line.
        if (TrimLineBreaks(wrap, te, end - wrap) > 0) end = wrap;
      }
    }
    int32_t next = line + 1;
    if (end < rangeEnd || next < b) {
      if (next >= b) {
        int32_t before = (*te)->nLines;
        Extended_TEInsertLineSlots(next, 1, te);
        if ((*te)->nLines == before) {  // short of memory: the rest stays one line
          line = next;
          break;
        }
        ++b;
        changed = true;
      }
      (*te)->lineStarts[next] = end;
    }
    r = *te;
    if (LineHeightEntry* heights = LineHeightTable(r)) {
      // A line with a negative height keeps it.
      if (line < LineHeightCount(r) && heights[line].height >= 0) {
        float height = 0, ascent = 0;
        Extended_TELineMetrics(end - p, p, te, &height, &ascent);
        // Fetched again, as the table may have moved since the pointer was taken.
        heights = LineHeightTable(*te);
        heights[line] = LineHeightEntry{int16_t(height), int16_t(ascent)};
      }
    }
    line = next;
    p = end;
  }
  RestoreTETextState(&state, te);
  // Fewer lines came out than went in. The spare slots go, and the first line after the range
  // slides down into their place.
  if (line < b) {
    Extended_TEInsertLineSlots(line, line - b, te);
    changed = true;
  }
  r = *te;
  r->lineStarts[r->nLines] = r->teLength;
  return changed;
}

// Expects the text and teLength to be already changed, while the line table still holds the old
// offsets. delta is the change in length, and a negative start asks for a full layout. first and
// last, either of which may be null, receive the range of text affected.
void Extended_TECalText(int32_t start, int32_t end, int32_t delta, ExtendedTEHandle te,
                        int32_t* first, int32_t* last) {
  if (!te) return;
  int32_t firstOut = 0, lastOut = 0;
  ExtendedTERecord* r = *te;
  if (start < 0 || !r->hText || r->teLength == 0) {
    // The old table is dropped entirely, and Extended_TERecalcLines then opens the first slot
    // itself when it finds text without lines.
    if (r->nLines > 0) Extended_TEInsertLineSlots(0, -(*te)->nLines, te);
    r = *te;
    r->nLines = 0;
    r->lineStarts[0] = 0;
    if (r->teLength > 0 && r->hText) {
      Extended_TERecalcLines(0, 0, r->teLength, te);
      lastOut = (*te)->teLength - 1;
    } else {
      r->lineStarts[0] = r->teLength;
    }
    if (first) *first = firstOut;
    if (last) *last = lastOut;
    return;
  }
  const uint8_t* text = TextBytes(r);
  const int32_t oldLength = r->teLength - delta;
  // The first line of the paragraph that holds start.
  int32_t L = Clamp(Extended_TECaretLine(start, te), 0, r->nLines);
  auto paragraphStart = [&](int32_t line) {
    int32_t at = r->lineStarts[line];
    return line == 0 || at <= 0 || at > r->teLength || IsBreakByte(text[at - 1]);
  };
  while (L > 0 && !paragraphStart(L)) --L;
  // A CR before the edit and an LF after it (or the reverse) now make one break.
  if (L > 0 && start == r->lineStarts[L] && start < r->teLength && IsBreakByte(text[start])) {
    --L;
    while (L > 0 && !paragraphStart(L)) --L;
  }
  // After an insertion the search starts behind the new text, so that breaks within it do not end
  // the range too early.
  int32_t E = FindHardBreak(reinterpret_cast<const char*>(text), delta < 0 ? start : start + delta,
                            r->teLength);
  if (E < end) E = end;
  if (E > r->teLength) E = r->teLength;
  // The last line to redo: the first one after the paragraph's break in
  // the old table. CR and LF pair from the left, so an edit can pair a
  // whole run of line ends differently: the run is laid out again too.
  int32_t lastLine = r->nLines;
  int32_t after = E;
  while (after < r->teLength && IsBreakByte(text[after])) ++after;
  if (E < r->teLength && after < r->teLength) {
    // The table has not been shifted yet, so the offset is turned back into an old one: 120 after
    // inserting 5 bytes is looked up as 115. If no line starts exactly there, the next one is
    // taken.
    const int32_t old = after - delta;
    lastLine = extended_te::FindLine(r, old);
    if (r->lineStarts[lastLine] < old) ++lastLine;
    if (lastLine > r->nLines) lastLine = r->nLines;
  }
  // Kept now because the layout below overwrites both entries.
  const int32_t oldStartL = r->lineStarts[L];
  const int32_t oldStartNext = L + 1 <= r->nLines ? r->lineStarts[L + 1] : oldLength;
  bool changed = Extended_TERecalcLines(L, lastLine, delta, te);
  r = *te;
  // A different number of lines moves everything below, so the range runs to the end of the text.
  if (changed)
    lastOut = r->teLength > 0 ? r->teLength - 1 : 0;
  else if (delta == 0)
    lastOut = oldStartNext - 1;
  else
    lastOut = E - 1;
  // The range may begin at the edit itself only if the text before it on the line stays put: the
  // line starts where it did, still holds the caret, and `just` is 0. With other values the range
  // begins at the line's start, since a change of width can shift the whole line.
  if (L < r->nLines && r->lineStarts[L] == oldStartL && start <= oldStartNext && r->just == 0 &&
      Extended_TECaretLine(start, te) == L)
    firstOut = start;
  else
    firstOut = r->lineStarts[Clamp(L, 0, r->nLines)];
  if (firstOut > lastOut) {
    int32_t swap = firstOut;
    firstOut = lastOut;
    lastOut = swap;
  }
  if (firstOut < 0) firstOut = 0;
  r->lineStarts[r->nLines] = r->teLength;
  if (first) *first = firstOut;
  if (last) *last = lastOut;
}

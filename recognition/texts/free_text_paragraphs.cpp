// Free texts joined into paragraphs: the words of one line with spaces,
// the lines of one block with carriage returns, the block's alignment
// detected, and style runs where the font changes. Positions in a text
// count bytes of its UTF-16 units.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "recognition/staves/page_geometry.h"
#include "recognition/words/words.h"
#include "recognition/texts/text_geometry.h"
#include "recognition/texts/texts.h"
#include "recognition/tuning_parameters.h"
#include "toolbox/core/memory.h"

namespace {

// Merges the separate text pieces of a page into larger ones in two passes over the page's list:
// the first joins neighbours on one line, the second stacks the resulting lines into blocks. A
// pass builds a new list, offering each piece to the texts already kept and adding a copy when
// none takes it. Stacking records the start and the edges of the lines, which the alignment step
// then reads to choose a justification or to cut and indent the text. Style runs hold byte
// positions, so the order of appending characters and adding runs matters throughout.
float Param(ExpertParameterIndex index) { return gExpertParameters[index]; }

// Positions are 16-bit: a longer text keeps its later positions at the
// largest one rather than wrapping to negative ones.
int16_t Position(long bytes) { return static_cast<int16_t>(std::clamp(bytes, 0L, 32767L)); }

long TextBytes(const RecFreeText& text) { return text.chars ? static_cast<long>(GetHandleSize(text.chars)) : 0; }

long CountLines(const RecFreeText& text) {
  return text.lines ? static_cast<long>(GetHandleSize(text.lines) / static_cast<Size>(sizeof(FreeTextLine))) : 0;
}
// Points into the handle's block without a range check, so the pointer must not be kept across an
// append that may move the block.
FreeTextLine* TextLineAt(const RecFreeText& text, long i) { return reinterpret_cast<FreeTextLine*>(*text.lines) + i; }
TextStyleRun* RunAt(const RecFreeText& text, long i) { return reinterpret_cast<TextStyleRun*>(*text.runs) + i; }

bool AppendUnits(RecFreeText* text, const std::u16string& units) {
  if (units.empty()) return true;
  if (!text->chars && !(text->chars = NewHandleBudget(0))) return false;
  return PtrAndHandBudget(units.data(), text->chars, static_cast<Size>(units.size() * sizeof(char16_t))) == noErr;
}

bool AppendRun(RecFreeText* text, const TextStyleRun& run) {
  if (!text->runs && !(text->runs = NewHandleBudget(0))) return false;
  return PtrAndHandBudget(&run, text->runs, sizeof run) == noErr;
}

bool AppendLine(RecFreeText* text, int16_t position, float left, float right) {
  if (!text->lines && !(text->lines = NewHandleBudget(0))) return false;
  const FreeTextLine line{position, left, right};
  return PtrAndHandBudget(&line, text->lines, sizeof line) == noErr;
}

// The spaces that stand for a gap between two words: one, and one more for
// every further space unit the gap holds.
std::u16string GapSpaces(float gap, float unit) {
  std::u16string spaces = u" ";
  if (!(unit > 0)) return spaces;
  // A gap of 3.5 units gives three spaces: the loop adds one at 3.5 and one at 2.5, then stops at
  // 1.5. An overlap, where the gap is negative, still gives the single space.
  for (float rest = gap; rest - unit >= unit && spaces.size() < 1000; rest -= unit) spaces.push_back(u' ');
  return spaces;
}

void UniteBoxes(RecFreeText* q, const RecFreeText& ft) {
  q->boxLeft = std::min(q->boxLeft, ft.boxLeft);
  q->boxTop = std::min(q->boxTop, ft.boxTop);
  q->boxRight = std::max(q->boxRight, ft.boxRight);
  q->boxBottom = std::max(q->boxBottom, ft.boxBottom);
}

// Side 1 puts ft after q, any other side puts it before. The result always ends up in q; in the
// second case ft is changed too, since the gap's spaces are added to its end.
bool JoinSideBySide(RecFreeText* q, RecFreeText* ft, int16_t side) {
  const float unit = q->firstSize * Param(ParagrapheDistHorizConcatSpace);
  if (side > 0) {
    if (!AppendUnits(q, GapSpaces(ft->x - q->right, unit))) return false;
    // The run starts at q's current end, so it must be added after the spaces and before ft's
    // characters; the spaces keep the style of the text before them.
    AddStyleRun(q, *ft);
    q->right = ft->right;
    if (!AppendUnits(q, HandleUnits(ft->chars))) return false;
  } else {
    if (!AppendUnits(ft, GapSpaces(q->x - ft->right, unit))) return false;
    // The shift is ft's byte length, so the gap's spaces must already be in ft here.
    PrependStyleRuns(q, *ft);
    q->x = ft->x;
    q->y = ft->y;
    q->lastY = ft->lastY;
    if (!SetHandleUnits(&q->chars, HandleUnits(ft->chars) + HandleUnits(q->chars))) return false;
  }
  UniteBoxes(q, *ft);
  return true;
}

// One match among left edges, right edges and centres is enough. The tolerance scales with q's
// size for the left edges and with ft's for the other two.
bool Aligned(PDFDocument* document, long pageIndex, const RecFreeText& q, const RecFreeText& ft) {
  const float reach = Param(ParagrapheDistHorizConcatVert);
  if (std::fabs(ft.boxLeft - q.boxLeft) < q.firstSize * reach && !SeparatedByVerticalLine(document, pageIndex, ft, q))
    return true;
  if (std::fabs(ft.boxRight - q.boxRight) < ft.firstSize * reach && !SeparatedByVerticalLine(document, pageIndex, q, ft))
    return true;
  return std::fabs((ft.boxLeft + ft.boxRight) / 2 - (q.boxLeft + q.boxRight) / 2) < ft.firstSize * reach;
}

bool JoinUnder(RecFreeText* q, const RecFreeText& ft) {
  // A text gets line records only when a second line arrives. The first record must be made before
  // x is lowered below, or it would lose its own left edge.
  if (!q->lines && !AppendLine(q, 0, q->x, q->right)) return false;
  if (!AppendUnits(q, u"\r")) return false;
  // Measured after the carriage return, so it is the byte where the new line starts: 8 units and
  // the return give 18. The runs of ft are moved by the same amount.
  const long length = TextBytes(*q);
  if (!AppendLine(q, Position(length), ft.x, ft.right)) return false;
  q->x = std::min(q->x, ft.x);
  q->lastY = ft.lastY;
  AddStyleRun(q, ft);
  if (ft.runs) {
    const long runs = static_cast<long>(GetHandleSize(ft.runs) / static_cast<Size>(sizeof(TextStyleRun)));
    for (long i = 0; i < runs; ++i) {
      TextStyleRun run = *RunAt(ft, i);
      run.position = Position(run.position + length);
      if (!AppendRun(q, run)) return false;
    }
  }
  if (!AppendUnits(q, HandleUnits(ft.chars))) return false;
  UniteBoxes(q, ft);
  return true;
}

const LineRecord* LinesBegin(Handle lines) { return lines ? LineAt(lines, 0) : nullptr; }

RecPage* PageOf(PDFDocument* document, long pageIndex) {
  if (!document || pageIndex < 0 || pageIndex >= CountPageRecords(document->pages)) return nullptr;
  return PageAt(document->pages, pageIndex);
}

}  // namespace

void BuildFreeTextParagraphs(PDFDocument* document) {
  for (long p = 0; p < CountPageRecords(document->pages); ++p) {
    RecPage* page = PageAt(document->pages, p);
    // Words must be joined into lines before lines are stacked, and the alignment below relies on
    // the line records that stacking leaves.
    JoinPageFreeTexts(document, page, 1);
    JoinPageFreeTexts(document, page, 0);
    for (long i = 0; i < CountFreeTexts(page->freeTexts); ++i) AlignFreeTextLines(FreeTextAt(page->freeTexts, i));
    ConvertMetronomeFreeTexts(document, page);
  }
}

void JoinPageFreeTexts(PDFDocument* document, RecPage* page, int mode) {
  const long count = CountFreeTexts(page->freeTexts);
  if (count == 0) return;
  Handle kept = NewHandleBudget(0);
  if (!kept) return;
  const long pageIndex = page - PageAt(document->pages, 0);
  for (long i = 0; i < count; ++i) {
    RecFreeText* text = FreeTextAt(page->freeTexts, i);
    if (JoinFreeText(document, pageIndex, kept, text, mode)) continue;
    // The old list is disposed after the loop, so an unjoined text goes over as a copy. Once
    // appended, its handles belong to the new list; they are freed here only if the append fails.
    RecFreeText copy;
    if (!CopyFreeText(*text, &copy)) continue;
    if (PtrAndHandBudget(&copy, kept, sizeof copy) != noErr) DisposeFreeTextHandles(&copy);
  }
  DisposeFreeTextList(page->freeTexts);
  page->freeTexts = kept;
}

// The first kept text in list order that fits takes ft, even if a later one is closer. Only texts
// with exactly the same angle are considered.
bool JoinFreeText(PDFDocument* document, long pageIndex, Handle kept, RecFreeText* ft, int mode) {
  for (long i = 0; i < CountFreeTexts(kept); ++i) {
    RecFreeText* q = FreeTextAt(kept, i);
    if (q->angle != ft->angle) continue;
    if (mode == 1) {
      const int16_t side = FindHorizontalNeighbour(document, pageIndex, *q, *ft);
      if (side != 0) return JoinSideBySide(q, ft, side);
      continue;
    }
    if (!Aligned(document, pageIndex, *q, *ft)) continue;
    if (!(std::fabs(ft->boxTop - q->boxBottom) < q->firstSize * Param(ParagrapheDistVertConcatVert))) continue;
    if (SeparatedByHorizontalLine(document, pageIndex, *q, *ft)) continue;
    return JoinUnder(q, *ft);
  }
  return false;
}

// Returns 1 if ft continues q on the right, -1 if it precedes q on the left, 0 if neither. The
// heights may differ by less than half the smaller size, so under 5 for sizes 10 and 12.
int16_t FindHorizontalNeighbour(PDFDocument* document, long pageIndex, const RecFreeText& q, const RecFreeText& ft) {
  if (!(std::fabs(ft.y - q.y) < std::min(q.firstSize, ft.firstSize) / 2.0f)) return 0;
  const float space = Param(ParagrapheDistHorizConcatSpace), reach = Param(ParagrapheDistHorizConcat);
  // Height decides which side is tried: ft is tested on the left only when its y exceeds q's by
  // more than 1, otherwise only on the right.
  if (!(ft.y - q.y > 1)) {
    // A slight overlap is accepted: with size 10 and a space factor of, say, 0.25, ft may start up
    // to 5 before q's right edge.
    if (ft.x > q.right - 2 * q.firstSize * space && ft.x - q.right < q.firstSize * reach &&
        !SeparatedByVerticalLine(document, pageIndex, q, ft))
      return 1;
    return 0;
  }
  if (q.x > ft.right - 2 * q.firstSize * space && q.x - ft.right < std::max(q.firstSize, ft.firstSize) * reach &&
      !SeparatedByVerticalLine(document, pageIndex, ft, q))
    return -1;
  return 0;
}

// The order of the arguments matters: a is taken as the left text and b as the right one. With a
// ending at 100 and b starting at 120, a line from 108 to 109 that crosses a's y separates them.
bool SeparatedByVerticalLine(PDFDocument* document, long pageIndex, const RecFreeText& a, const RecFreeText& b) {
  const RecPage* page = PageOf(document, pageIndex);
  if (!page) return false;
  const LineRecord* lines = LinesBegin(page->verticalLines);
  for (long i = 0; i < CountLineRecords(page->verticalLines); ++i) {
    const LineRecord& l = lines[i];
    if (!l.fromChar && l.top < a.y + 1 && l.bottom > a.y && l.left < b.x && l.right > a.right) return true;
  }
  return false;
}

// Here a is the upper text and b the lower; the line must also overlap a's horizontal extent. An
// invalid page index counts as no separation.
bool SeparatedByHorizontalLine(PDFDocument* document, long pageIndex, const RecFreeText& a, const RecFreeText& b) {
  const RecPage* page = PageOf(document, pageIndex);
  if (!page) return false;
  const LineRecord* lines = LinesBegin(page->horizontalLines);
  for (long i = 0; i < CountLineRecords(page->horizontalLines); ++i) {
    const LineRecord& l = lines[i];
    if (!l.fromChar && l.top < b.y && l.bottom > a.y && l.left < a.right && l.right > a.x) return true;
  }
  return false;
}

void AlignFreeTextLines(RecFreeText* text) {
  text->justify = 0;
  const long count = CountLines(*text);
  if (count < 2) return;
  const float tol = text->firstSize * Param(ParagrapheDistHorizConcatSpace);
  const FreeTextLine first = *TextLineAt(*text, 0);
  bool left = true, right = true, centre = true;
  for (long i = 1; i < count; ++i) {
    const FreeTextLine& line = *TextLineAt(*text, i);
    if (std::fabs(line.left - first.left) > tol) left = false;
    if (std::fabs(line.right - first.right) > tol) right = false;
    if (std::fabs((line.left + line.right) / 2 - (first.left + first.right) / 2) > tol) centre = false;
  }
  if (!left && right) {
    text->justify = -1;
    text->x = first.right;
    return;
  }
  if (!left && centre) {
    text->justify = 1;
    text->x = (first.left + first.right) / 2;
    return;
  }
  // Left-aligned or irregular: the indentation is kept as leading spaces.
  // Past the reach of 16-bit positions the lines cannot be cut again: such
  // a text keeps its characters as they are.
  if (TextBytes(*text) > 32767) return;
  const std::u16string old = HandleUnits(text->chars);
  const long units = static_cast<long>(old.size());
  const float step = (text->firstSize > 0 ? text->firstSize : 8) * Param(ParagrapheDistHorizConcatSpace);
  std::u16string rebuilt;
  for (long i = 0; i < count; ++i) {
    const FreeTextLine line = *TextLineAt(*text, i);
    if (i > 0) rebuilt.push_back(u'\r');
    // One space for each full step between the block's left edge and the line: a room of 10 with a
    // step of 4 gives two. A step of zero or less would never end the loop, hence the test.
    for (float room = line.left - text->x; step > 0 && room >= step && rebuilt.size() < 1000000; room -= step) {
      // The offset is taken in the rebuilt text, where earlier insertions have already moved the
      // runs.
      ShiftStyleRuns(text, static_cast<long>(rebuilt.size() * sizeof(char16_t)));
      rebuilt.push_back(u' ');
    }
    long from = line.position / 2;
    // Byte positions are halved into units, and one more unit is dropped for the carriage return,
    // which the loop adds itself.
    long to = i + 1 < count ? TextLineAt(*text, i + 1)->position / 2 - 1 : units;
    from = std::clamp(from, 0L, units);
    to = std::clamp(to, from, units);
    rebuilt.append(old, static_cast<size_t>(from), static_cast<size_t>(to - from));
  }
  SetHandleUnits(&text->chars, rebuilt);
}

long CountStyleRuns(const RecFreeText& text) {
  return text.runs ? static_cast<long>(GetHandleSize(text.runs) / static_cast<Size>(sizeof(TextStyleRun))) : 0;
}

// Must be called before ft's characters are appended. The run fields of q hold the last style
// added, so a piece in that same style adds no run.
void AddStyleRun(RecFreeText* q, const RecFreeText& ft) {
  if (ft.firstFont == q->runFont && ft.firstStyle == q->runStyle && ft.firstSize == q->runSize) return;
  const TextStyleRun run{Position(TextBytes(*q)), ft.firstFont, ft.firstStyle, ft.firstSize};
  if (!AppendRun(q, run)) return;
  q->runFont = ft.firstFont;
  q->runStyle = ft.firstStyle;
  q->runSize = ft.firstSize;
}

// The first style covers the text from byte 0 without a run. When ft brings another, q's former
// first style becomes a run after ft: with ft 10 bytes long, that run starts at 10 and one at 6
// moves to 16.
void PrependStyleRuns(RecFreeText* q, const RecFreeText& ft) {
  if (ft.firstFont == q->firstFont && ft.firstStyle == q->firstStyle && ft.firstSize == q->firstSize) return;
  const long shift = TextBytes(ft);
  for (long i = 0; i < CountStyleRuns(*q); ++i) RunAt(*q, i)->position = Position(RunAt(*q, i)->position + shift);
  const TextStyleRun former{Position(shift), q->firstFont, q->firstStyle, q->firstSize};
  if (!q->runs && !(q->runs = NewHandleBudget(0))) return;
  if (PtrAndHandBudget(&former, q->runs, sizeof former) != noErr) return;
  const long count = CountStyleRuns(*q);
  // The append only made room; the older runs move up one place over the appended copy, and the
  // former style goes first to keep positions ascending.
  std::memmove(RunAt(*q, 1), RunAt(*q, 0), static_cast<size_t>(count - 1) * sizeof(TextStyleRun));
  *RunAt(*q, 0) = former;
  q->firstFont = ft.firstFont;
  q->firstStyle = ft.firstStyle;
  q->firstSize = ft.firstSize;
}

void ShiftStyleRuns(RecFreeText* text, long position) {
  for (long i = 0; i < CountStyleRuns(*text); ++i) {
    TextStyleRun* run = RunAt(*text, i);
    // Makes way for one inserted unit of 2 bytes. A run starting exactly at the insertion moves
    // too, so it stays on its first character.
    if (run->position >= position) run->position = Position(run->position + 2);
  }
}

// The style runs of a styled classic TextEdit record: the style table and
// its counts, the runs and their boundaries, moving and merging them after
// edits, the style at an offset and applying a style to the selection.
#include <cstring>
#include <utility>

#include "toolbox/appearance/classic_textedit.h"
#include "toolbox/appearance/textedit/classic_te_internal.h"
#include "toolbox/core/log.h"
#include "toolbox/graphics/colors.h"
#include "toolbox/graphics/fonts.h"

using namespace classic_te;

namespace {

// The run holding the offset, or -1 without the alert.
int16_t RunHolding(int32_t offset, TEStyleHandle style) {
  if (!style || !*style) return -1;
  const TEStyleRec* s = *style;
  // The array holds one entry more than nRuns: runs[nRuns] is a closing boundary whose startChar
  // ends the last run. TEStyleReset puts it at teLength + 1, so the offset just after the last
  // character still belongs to a run.
  if (s->nRuns <= 0 || offset < s->runs[0].startChar || offset >= s->runs[s->nRuns].startChar) return -1;
  int32_t lo = 0, hi = s->nRuns - 1;
  while (lo < hi) {
    // Rounded up so that the search ends: with lo 0 and hi 1 the middle is 1, while rounding down
    // would give 0 and lo = mid would make no progress.
    const int32_t mid = (lo + hi + 1) / 2;
    if (s->runs[mid].startChar <= offset) lo = mid;
    else hi = mid - 1;
  }
  return int16_t(lo);
}

// The record may move here, so callers must take *style again after it.
bool ResizeRuns(TEStyleHandle style, int32_t nRuns) {
  SetHandleSizeGuarded(reinterpret_cast<Handle>(style), TEStyleRecSize(nRuns));
  return MemError() == noErr;
}

// A style with S's font, face, colour and size written over it.
TextStyle Overwritten(const TextStyle& base, const TextStyle& s) {
  TextStyle out = base;
  out.tsFont = s.tsFont;
  out.tsFace = s.tsFace;
  out.tsColor = s.tsColor;
  out.tsSize = s.tsSize;
  return out;
}

}  // namespace

// The result points into a handle's block and holds only until that table is resized or disposed.
STElement* classic_te::StyleTable(TEStyleHandle style) {
  if (!style || !*style || !(*style)->styleTab || !*(*style)->styleTab) return nullptr;
  return reinterpret_cast<STElement*>(*(*style)->styleTab);
}

LHElement* classic_te::LineHeightTable(TEStyleHandle style) {
  if (!style || !*style || !(*style)->lhTab || !*(*style)->lhTab) return nullptr;
  return reinterpret_cast<LHElement*>(*(*style)->lhTab);
}

// Counts from the size of the handle, so this is the room in the table, whatever the number of
// lines in use.
int32_t classic_te::LineHeightEntries(TEStyleHandle style) {
  if (!LineHeightTable(style)) return 0;
  return GetHandleSize((*style)->lhTab) / int32_t(sizeof(LHElement));
}

TextStyle classic_te::StyleOfElement(const STElement& element) {
  return TextStyle{element.stFont, element.stFace, element.stSize, element.stColor};
}

bool classic_te::SameStyle(const TextStyle& a, const TextStyle& b) {
  return a.tsFont == b.tsFont && a.tsSize == b.tsSize && a.tsFace == b.tsFace && a.tsColor.red == b.tsColor.red &&
         a.tsColor.green == b.tsColor.green && a.tsColor.blue == b.tsColor.blue;
}

int16_t vemo_NumRun(int32_t offset, TEStyleHandle style) {
  const int16_t run = RunHolding(offset, style);
  if (run < 0) AlertPrintf("%s", "vemo_NumRun");
  return run;
}

int16_t TEStyleIndexAt(int32_t offset, TEStyleHandle style) {
  const int16_t run = vemo_NumRun(offset, style);
  return run < 0 ? -1 : (*style)->runs[run].styleIndex;
}

int16_t TEFindStyle(const TextStyle* ts, TEStyleHandle style) {
  const STElement* table = StyleTable(style);
  if (!ts || !table) return -1;
  for (int16_t i = 0; i < (*style)->nStyles; ++i)
    if (SameStyle(StyleOfElement(table[i]), *ts)) return i;
  return -1;
}

// Equal styles share one entry. A new entry starts with stCount 0, and whoever makes a run point
// to it must raise the count, as TEInsertRunBoundary does. Returns -1 when the table is missing or
// can't grow.
int16_t TEAddStyle(const TextStyle* ts, TEStyleHandle style) {
  if (!ts || !style || !*style) return -1;
  const int16_t found = TEFindStyle(ts, style);
  if (found >= 0) return found;
  Handle table = (*style)->styleTab;
  if (!table) return -1;
  const int16_t index = (*style)->nStyles;
  SetHandleSizeGuarded(table, Size(sizeof(STElement) * size_t(index + 1)));
  if (MemError() != noErr) return -1;
  FontInfo info{0, 0, 0, 0};
  // Measuring needs the font set in a port, so the port's text state is saved and put back around
  // it. Without a port, the height and ascent are stored as zero.
  if (GetPort()) {
    TextState saved;
    SaveTextState(&saved);
    TextFont(ts->tsFont);
    TextFace(ts->tsFace);
    TextSize(ts->tsSize);
    GetFontInfo(&info);
    RestoreTextState(&saved);
  }
  STElement element{0, int16_t(info.ascent + info.descent + info.leading), info.ascent, ts->tsFont, ts->tsFace, 0,
                    ts->tsSize, ts->tsColor};
  reinterpret_cast<STElement*>(*table)[index] = element;
  (*style)->nStyles = int16_t(index + 1);
  return index;
}

// Gives up one use of a style and removes the entry when that was the last one. Removal closes the
// gap in the table, so later styles move down by one: after deleting style 1, runs that used style
// 2 now say 1. Indexes and table pointers taken earlier are then out of date.
void vemo_DelStyle(int16_t index, TEStyleHandle style) {
  STElement* table = StyleTable(style);
  if (!table || index < 0 || index >= (*style)->nStyles) return;
  const int16_t was = table[index].stCount--;
  if (was != 1) return;
  TEStyleRec* s = *style;
  std::memmove(table + index, table + index + 1, sizeof(STElement) * size_t(s->nStyles - index - 1));
  --s->nStyles;
  SetHandleSizeGuarded(s->styleTab, Size(sizeof(STElement) * size_t(s->nStyles)));
  s = *style;
  for (int16_t i = 0; i < s->nRuns; ++i) {
    if (s->runs[i].styleIndex < index) continue;
    // The run giving up the style must already be gone from the array, so a run still naming it
    // means the count was lower than the real number of uses.
    if (s->runs[i].styleIndex == index) AlertPrintf("%s", "vemo_DelStyle : count illegal ");
    --s->runs[i].styleIndex;
  }
}

// Opens a gap at the given place; its content is undefined in meaning until the caller writes it,
// and no style count changes here.
bool TEInsertRunSlot(int16_t run, TEStyleHandle style) {
  if (!style || !*style) return false;
  const int16_t nRuns = (*style)->nRuns;
  if (run < 0 || run > nRuns + 1 || nRuns >= 32767) return false;
  if (!ResizeRuns(style, nRuns + 1)) return false;
  TEStyleRec* s = *style;
  // Grown first, then moved, with the closing boundary included: for two runs and a gap at 1,
  // entries 1 and 2 go to 2 and 3.
  std::memmove(s->runs + run + 1, s->runs + run, sizeof(TEStyleRun) * size_t(nRuns + 1 - run));
  s->nRuns = int16_t(nRuns + 1);
  return true;
}

void TEDeleteRun(int16_t run, TEStyleHandle style) {
  if (!style || !*style) return;
  TEStyleRec* s = *style;
  if (run < 0 || run >= s->nRuns) return;
  const int16_t index = s->runs[run].styleIndex;
  // Moves the closing boundary down too, so the previous run now reaches to where the deleted one
  // ended. The array is shrunk only after this, or the last entry would be lost.
  std::memmove(s->runs + run, s->runs + run + 1, sizeof(TEStyleRun) * size_t(s->nRuns - run));
  --s->nRuns;
  ResizeRuns(style, s->nRuns);
  // Comes last, when the run is out of the array, because the style's removal scans and renumbers
  // the remaining runs.
  vemo_DelStyle(index, style);
}

// Splits the run that holds the offset: with starts 0 and 10 and the closing boundary at 21,
// offset 5 gives 0, 5, 10, 21. When the offset is already a run's start, that run becomes empty
// and stays until TECoalesceRuns removes it.
int16_t TEInsertRunBoundary(int32_t offset, int16_t styleIndex, TEStyleHandle style) {
  const int16_t run = vemo_NumRun(offset, style);
  if (run < 0) return -1;
  if (!TEInsertRunSlot(int16_t(run + 1), style)) return -1;
  TEStyleRec* s = *style;
  s->runs[run + 1] = TEStyleRun{uint16_t(offset), styleIndex};
  STElement* table = StyleTable(style);
  // An index outside the table is stored in the run but not counted.
  if (table && styleIndex >= 0 && styleIndex < s->nStyles) ++table[styleIndex].stCount;
  return int16_t(run + 1);
}

void TECoalesceRuns(TEStyleHandle style) {
  if (!style || !*style) return;
  bool changed = true;
  // After a deletion the inner loop steps past the pair that has just moved together, so passes
  // repeat until one changes nothing.
  while (changed) {
    changed = false;
    for (int16_t i = 1; i < (*style)->nRuns; ++i) {
      const TEStyleRun before = (*style)->runs[i - 1], run = (*style)->runs[i];
      // Two neighbours are merged when they share a style or when the first is empty. The first is
      // deleted and the second takes over its start: with style A at 0 and 5 and style B at 9, A
      // at 0 and B at 9 remain.
      if (run.styleIndex != before.styleIndex && run.startChar != before.startChar) continue;
      TEDeleteRun(int16_t(i - 1), style);
      (*style)->runs[i - 1].startChar = before.startChar;
      changed = true;
    }
  }
  TEStyleRec* s = *style;
  // A last run one position long holds only the place after the text: with 20 characters it starts
  // at 20 and closes at 21. It is dropped if another run exists, which then reaches the closing
  // boundary.
  if (s->nRuns >= 2 && s->runs[s->nRuns].startChar == s->runs[s->nRuns - 1].startChar + 1)
    TEDeleteRun(int16_t(s->nRuns - 1), style);
}

// Moves the boundaries after an edit at the offset, where change is the number of bytes added or,
// if negative, removed. A run starting exactly at the offset stays, so text inserted there falls
// into that run.
void TEShiftRuns(int32_t offset, int32_t change, TEHandle te) {
  if (!te || !*te || !IsStyled(*te)) return;
  TEStyleHandle style = (*te)->hStyle;
  bool moved = false;
  // Runs up to and including nRuns, so the closing boundary follows the length of the text.
  for (int16_t i = 0; i <= (*style)->nRuns; ++i) {
    const int32_t start = (*style)->runs[i].startChar;
    if (start <= offset) continue;
    moved = true;
    int32_t shifted = start + change;
    // A start inside the removed text falls back to the offset: removing 4 bytes at 5 turns starts
    // 0, 7, 12 into 0, 5, 8. If a run already started at 5, all of its text is gone, so it is
    // deleted, and the index steps back because the array has closed up.
    if (change < 0 && shifted < offset) {
      shifted = offset;
      if (i > 0 && (*style)->runs[i - 1].startChar == offset) {
        TEDeleteRun(int16_t(i - 1), style);
        --i;
      }
    }
    (*style)->runs[i].startChar = uint16_t(Clamp(shifted, 0, 65535));
  }
  // The closing boundary lies beyond the text, so at least that one should move for an offset
  // within it.
  if (!moved) AlertPrintf("%s", "vemo_NumRun");
  TECoalesceRuns(style);
}

// Each of the three results may be null if the caller doesn't want it. An offset without a usable
// run gets the record's own font and metrics, with no alert.
void TEGetStyle(int32_t offset, TextStyle* ts, int16_t* lineHeight, int16_t* ascent, TEHandle te) {
  if (!te || !*te) return;
  const TERecord* r = *te;
  if (IsStyled(r)) {
    const int16_t run = RunHolding(offset, r->hStyle);
    const STElement* table = StyleTable(r->hStyle);
    const int16_t index = run >= 0 ? (*r->hStyle)->runs[run].styleIndex : -1;
    if (table && index >= 0 && index < (*r->hStyle)->nStyles) {
      if (ts) *ts = StyleOfElement(table[index]);
      if (lineHeight) *lineHeight = table[index].stHeight;
      if (ascent) *ascent = table[index].stAscent;
      return;
    }
  }
  RGBColor colour{0, 0, 0};
  GrafPtr port = r->inPort ? r->inPort : GetPort();
  int32_t paletteIndex = 0;
  // A plain record stores no colour, so the port's foreground colour is used, or black when there
  // is no port.
  if (port) ClassicColorEntry(port->fgColor, false, &paletteIndex, &colour);
  if (ts) *ts = TextStyle{r->txFont, r->txFace, r->txSize, colour};
  if (lineHeight) *lineHeight = r->lineHeight;
  if (ascent) *ascent = r->fontAscent;
}

void TESetStyle(const TextStyle* ts, TEHandle te) {
  if (!te || !*te || !ts || !IsStyled(*te)) return;
  TEStyleHandle style = (*te)->hStyle;
  const int32_t selStart = (*te)->selStart < (*te)->selEnd ? (*te)->selStart : (*te)->selEnd;
  const int32_t selEnd = (*te)->selStart < (*te)->selEnd ? (*te)->selEnd : (*te)->selStart;
  // With only a caret there is no text to restyle, so the style is kept as the typing style for
  // what is entered next.
  if (selStart == selEnd) {
    STElement typing{};
    TEGetNullStyle(style, &typing);
    typing.stFont = ts->tsFont;
    typing.stFace = ts->tsFace;
    typing.stColor = ts->tsColor;
    typing.stSize = ts->tsSize;
    Handle scrap = NewStyleScrap(1);
    if (scrap) {
      const ScrpSTElement element{0, typing.stHeight, typing.stAscent, typing.stFont, typing.stFace, 0,
                                  typing.stSize, typing.stColor};
      WriteStyleScrapElement(scrap, 0, &element);
      Handle nullStyle = (*style)->nullStyle;
      if (nullStyle && *nullStyle) {
        auto* null = reinterpret_cast<NullStRec*>(*nullStyle);
        // The new scrap takes the old one's place and is owned by the null style from then on; if
        // there is no null style, it is freed at once.
        if (null->nullScrap) DisposeHandleGuarded(null->nullScrap);
        null->nullScrap = scrap;
      } else {
        DisposeHandleGuarded(scrap);
      }
    }
    // A caret inside the text ends here and leaves the runs alone. One at the very end goes on to
    // the recalculation, and the loop below finds no run to change.
    if (selStart < (*te)->teLength) return;
  }
  const int16_t endRun = RunHolding(selEnd, style);
  if (endRun < 0) {
    AlertPrintf("%s", "TESetStyle: run error 1");
    return;
  }
  // Cuts the selection out as runs of its own. The end is cut first, with the style already there,
  // so the text behind keeps its look. For one run from 0 and a selection of 5-9, the starts
  // become 0, 5, 9, and only the run at 5 is restyled.
  TEInsertRunBoundary(selEnd, (*style)->runs[endRun].styleIndex, style);
  const int16_t startRun = RunHolding(selStart, style);
  if (startRun < 0) {
    AlertPrintf("%s", "TESetStyle: run error 2");
    return;
  }
  // The new boundary goes in after an existing run, so this index is at least 1. Run 0 is
  // therefore never deleted in the loop, and a run still holds startChar when the new one is
  // inserted.
  int16_t run = TEInsertRunBoundary(selStart, (*style)->runs[startRun].styleIndex, style);
  while (run >= 0 && run < (*style)->nRuns && (*style)->runs[run].startChar < selEnd) {
    const TEStyleRun current = (*style)->runs[run];
    const STElement* table = StyleTable(style);
    if (!table || current.styleIndex < 0 || current.styleIndex >= (*style)->nStyles) break;
    const TextStyle old = StyleOfElement(table[current.styleIndex]);
    const TextStyle wanted = Overwritten(old, *ts);
    if (!SameStyle(old, wanted)) {
      // Deleted before the new style is looked up, since deleting can remove the old style and
      // renumber the table; an index taken earlier could name the wrong entry.
      TEDeleteRun(run, style);
      const int16_t index = TEAddStyle(&wanted, style);
      const int16_t inserted = TEInsertRunBoundary(current.startChar, index, style);
      if (inserted >= 0) run = inserted;
    }
    ++run;
  }
  // Clears away the cuts that turned out not to separate different styles.
  TECoalesceRuns(style);
  TECalText(selStart, selEnd, 0, te, nullptr, nullptr);
}

void ReapplyLastStyle(TEHandle te) {
  if (!te || !*te || !IsStyled(*te) || (*te)->selStart != (*te)->selEnd) return;
  // The caret takes the style of the byte before it; at the start of the text it takes that of the
  // first one.
  const int32_t before = (*te)->selStart > 0 ? (*te)->selStart - 1 : 0;
  TextStyle ts{};
  int16_t height = 0, ascent = 0;
  TEGetStyle(before, &ts, &height, &ascent, te);
  TESetStyle(&ts, te);
}

bool TEUseStyles(TEHandle te) {
  if (!te || !*te) return false;
  if (IsStyled(*te)) return true;
  auto style = reinterpret_cast<TEStyleHandle>(NewHandleClear(TEStyleRecSize(1)));
  if (!style) return false;
  (*te)->hStyle = style;
  (*te)->txSize = int16_t(-((*te)->txSize > 0 ? (*te)->txSize : 1));
  TEStyleReset(te);
  // A missing style table is taken to mean that the reset failed, and the style record is given up
  // again.
  if (!(*style)->styleTab) {
    TEDisposeStyles(te);
    return false;
  }
  TECalText(-1, 0, 0, te, nullptr, nullptr);
  return true;
}

// Throws away all style data and rebuilds it as one run over the whole text, in the font of the
// port that PortScope sets.
void TEStyleReset(TEHandle te) {
  if (!te || !*te || !IsStyled(*te)) return;
  PortScope port(te);
  TEStyleHandle style = (*te)->hStyle;
  TEStyleRec* s = *style;
  if (s->styleTab) DisposeHandleGuarded(s->styleTab);
  if (s->lhTab) DisposeHandleGuarded(s->lhTab);
  if (s->nullStyle) {
    if (*s->nullStyle) {
      auto* null = reinterpret_cast<NullStRec*>(*s->nullStyle);
      if (null->nullScrap) DisposeHandleGuarded(null->nullScrap);
    }
    DisposeHandleGuarded(s->nullStyle);
  }
  if (!ResizeRuns(style, 1)) return;
  s = *style;
  std::memset(s, 0, size_t(TEStyleRecSize(1)));
  s->styleTab = NewHandleGuarded(0);
  s->lhTab = NewHandleClear(Size(sizeof(LHElement) * size_t((*te)->nLines + 1)));
  s->nullStyle = NewHandleClear(Size(sizeof(NullStRec)));
  // Leaving here keeps nRuns at 0, which RunHolding answers with -1.
  if (!s->styleTab || !s->lhTab || !s->nullStyle) return;
  GrafPtr current = GetPort();
  TextStyle plain{current ? current->txFont : int16_t(0), current ? current->txFace : uint8_t(0),
                  current ? current->txSize : int16_t(12), RGBColor{0, 0, 0}};
  const int16_t index = TEAddStyle(&plain, style);
  if (index < 0) return;
  // The first run is written directly, because TEInsertRunBoundary needs an existing run to split;
  // its use of the style has to be counted by hand.
  StyleTable(style)[index].stCount = 1;
  s = *style;
  s->nRuns = 1;
  s->runs[0] = TEStyleRun{0, index};
  // One past the text, so that even an empty text has a run: with length 0 the boundary is 1, and
  // offset 0 is found in run 0.
  s->runs[1] = TEStyleRun{uint16_t((*te)->teLength + 1), -1};
  int16_t height = 0, ascent = 0;
  // An empty text is measured as if it had one character, so its line still gets a height.
  TELineMetrics(te, 0, (*te)->teLength > 0 ? (*te)->teLength : 1, &height, &ascent);
  LHElement* heights = LineHeightTable(style);
  if (heights) heights[0] = LHElement{height, ascent};
  // Needs the run and the null style in place. With a caret it stores the plain style as the
  // typing style.
  TESetStyle(&plain, te);
}

// Frees from the inside out, as each handle is reached only through its owner: the scrap, the null
// style, then the style record.
void TEDisposeStyles(TEHandle te) {
  if (!te || !*te || !(*te)->hStyle) return;
  TEStyleHandle style = (*te)->hStyle;
  if (*style) {
    TEStyleRec* s = *style;
    if (s->styleTab) DisposeHandleGuarded(s->styleTab);
    if (s->lhTab) DisposeHandleGuarded(s->lhTab);
    if (s->nullStyle) {
      if (*s->nullStyle) {
        auto* null = reinterpret_cast<NullStRec*>(*s->nullStyle);
        if (null->nullScrap) DisposeHandleGuarded(null->nullScrap);
      }
      DisposeHandleGuarded(s->nullStyle);
    }
  }
  DisposeHandleGuarded(reinterpret_cast<Handle>(style));
  // A freed style record is never reached through the record again.
  (*te)->hStyle = nullptr;
}

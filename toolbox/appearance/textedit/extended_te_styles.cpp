// The styles of an extended TextEdit record: the style record, its table
// of styles with use counts, the runs and how they follow the text, and
// the style calls of the editor.
#include "toolbox/appearance/extended_te_styles.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "toolbox/appearance/extended_te_display.h"
#include "toolbox/appearance/extended_te_layout.h"
#include "toolbox/appearance/textedit/extended_te_internal.h"
#include "toolbox/core/log.h"
#include "toolbox/graphics/fonts.h"

// Keeps styles as a table of entries and a sorted list of runs that name entries by index. The
// runs array holds nRuns runs plus an end marker whose start is the text length plus 1, so moves
// and shifts take in one entry more than nRuns. Text edits pass through AdjustRunsForEdit; a style
// change goes from Extended_TESetTextStyle to SetStyleRange, which splits runs at the range's
// ends, restyles what lies between and merges. Use counts must match the runs, because
// Extended_DelStyle removes an entry without uses and moves higher indexes down.
int16_t musicFontNumber = int16_t(kMusicFontId);

namespace {

// The block grown or shrunk to count entries, the first `keep` kept; an
// empty table is null. False (block unchanged) when short of memory.
template <typename T>
bool ResizeTable(T** block, int32_t keep, int32_t count) {
  if (count <= 0) {
    DisposePtr(*block);
    *block = nullptr;
    return true;
  }
  auto* fresh = reinterpret_cast<T*>(NewPtrClear(Size(sizeof(T)) * count));
  // The old block is released once the copy is made, so callers can carry on with it after a
  // failure; extra entries are zero.
  if (!fresh) return false;
  if (*block && keep > 0) std::memcpy(fresh, *block, sizeof(T) * size_t(keep < count ? keep : count));
  DisposePtr(*block);
  *block = fresh;
  return true;
}

bool SameColor(const RGBColor& a, const RGBColor& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

bool ValidStyle(const StyleRecord* styles, int32_t index) {
  return styles->styles && index >= 0 && index < styles->nStyles;
}

// Ascent, descent, widMax, leading of a style: through the record's hooks
// with the port's text settings kept, or the font layer without a record.
void MeasureStyle(ExtendedTEHandle te, const StyleEntry* style, float* metrics) {
  if (!te) {
    FontInfo info{0, 0, 0, 0};
    FetchFontInfo(style->font, int16_t(style->size), &info);
    metrics[0] = info.ascent;
    metrics[1] = info.descent;
    metrics[2] = info.widMax;
    metrics[3] = info.leading;
    return;
  }
  extended_te::PortScope scope(te);
  TETextState state;
  SaveTETextState(&state);
  const ExtendedTEHooks& hooks = (*te)->hooks;
  // These hooks are called without a null test, so a record must have them set. The saved state is
  // put back before the port scope ends.
  hooks.setFontHook(style->font);
  hooks.setFaceHook(style->face);
  hooks.setSizeHook(style->size);
  hooks.fontMetricsHook(metrics);
  RestoreTETextState(&state, te);
}

void NewNullStyle(StyleRecord* styles) {
  styles->nullStyle = reinterpret_cast<NullStyleRecord*>(NewPtrClear(sizeof(NullStyleRecord)));
}

void DisposeNullStyle(StyleRecord* styles) {
  if (!styles->nullStyle) return;
  if (styles->nullStyle->nullScrap) DisposeHandleGuarded(styles->nullStyle->nullScrap);
  DisposePtr(styles->nullStyle);
  styles->nullStyle = nullptr;
}

// The run's style becomes index (used once more), its old one drops a use.
void RestyleRun(int32_t run, int32_t index, StyleRecord* styles) {
  int32_t old = styles->runs[run].styleIndex;
  // The run names the new entry before the old one drops a use, so Extended_DelStyle does not
  // count this run for the old entry. That call may renumber the table, so index can be stale
  // afterwards.
  styles->runs[run].styleIndex = int16_t(index);
  ++styles->styles[index].useCount;
  Extended_DelStyle(old, styles);
}

}  // namespace

StyleRecord* NewStyleRecord() {
  auto* styles = reinterpret_cast<StyleRecord*>(NewPtrClear(sizeof(StyleRecord)));
  if (!styles) return nullptr;
  styles->scale = 1.0f;
  styles->lineHeights = NewHandleClear(sizeof(LineHeightEntry));
  styles->runs = reinterpret_cast<StyleRun*>(NewPtrClear(sizeof(StyleRun)));
  NewNullStyle(styles);
  if (!styles->lineHeights || !styles->runs || !styles->nullStyle) {
    DisposeStyleRecord(styles);
    return nullptr;
  }
  styles->runs[0] = StyleRun{1, -1};
  return styles;
}

void ResetStyleRecord(const TextStyle* style, StyleRecord* styles, int32_t length,
                      ExtendedTEHandle te) {
  if (!styles || !style) return;
  // Both blocks are had before anything is released, so running short leaves the old styles in
  // place.
  StyleRun* runs = reinterpret_cast<StyleRun*>(NewPtrClear(2 * sizeof(StyleRun)));
  Handle heights = NewHandleClear(sizeof(LineHeightEntry));
  if (!runs || !heights) {
    DisposePtr(runs);
    if (heights) DisposeHandleGuarded(heights);
    return;
  }
  DisposePtr(styles->styles);
  styles->styles = nullptr;
  styles->nStyles = 0;
  if (styles->lineHeights) DisposeHandleGuarded(styles->lineHeights);
  styles->lineHeights = heights;
  DisposeNullStyle(styles);
  NewNullStyle(styles);
  DisposePtr(styles->runs);
  runs[0] = StyleRun{0, 0};
  // For 5 bytes the runs are {0, 0} and the marker {6, -1}; offset 5, the caret at the end, still
  // falls in run 0.
  runs[1] = StyleRun{length + 1, -1};
  styles->runs = runs;
  styles->nRuns = 1;
  styles->scale = 1.0f;
  StyleEntry entry = StyleEntryOf(style);
  // The table was emptied, so success means index 0. AddStyle does not count uses, hence the 1 for
  // the single run.
  if (AddStyle(&entry, styles, te) == 0) {
    styles->styles[0].useCount = 1;
  } else {
    // No table could be had: no run names a style that is not there.
    styles->nRuns = 0;
    styles->runs[0] = StyleRun{length + 1, -1};
  }
}

// Binary search with the end marker as upper bound. With runs at 0 and 5 and the marker at 11,
// offsets 5 and 10 give 1 and offset 11 gives -1.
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
  // An offset before the first run's start also ends here with 0, which is why SetRunStyleAt and
  // AdjustRunsForEdit compare the run's start with the offset.
  if (offset < runs[hi].start) return lo;
  return hi < styles->nRuns ? hi : -1;
}

int32_t FindStyle(const StyleEntry* style, const StyleRecord* styles) {
  if (!styles || !styles->styles) return -1;
  for (int32_t i = 0; i < styles->nStyles; ++i) {
    const StyleEntry& e = styles->styles[i];
    if (e.font == style->font && e.face == style->face && SameColor(e.color, style->color) &&
        std::fabs(e.size - style->size) < 0.0001f)
      return i;
  }
  return -1;
}

// Returns the index of an equal entry or appends one with a use count of 0; the caller adds the
// use when a run takes it. Appending reallocates the table, so pointers into it go stale.
int32_t AddStyle(const StyleEntry* style, StyleRecord* styles, ExtendedTEHandle te) {
  if (!styles || !style) return -1;
  int32_t found = FindStyle(style, styles);
  if (found >= 0) return found;
  if (styles->nStyles >= INT16_MAX) return -1;
  float metrics[4] = {0, 0, 0, 0};
  MeasureStyle(te, style, metrics);
  // The music font counts for a quarter of its height: ascent 40, descent 12 and leading 4 become
  // 10, 3 and 1, a line height of 14.
  if (style->font == musicFontNumber) {
    metrics[0] *= 0.25f;
    metrics[1] *= 0.25f;
    metrics[3] *= 0.25f;
  }
  int32_t n = styles->nStyles;
  if (!ResizeTable(&styles->styles, n, n + 1)) return -1;
  styles->styles[n] = StyleEntry{0, metrics[0] + metrics[1] + metrics[3], metrics[0], style->font,
                                 style->face, style->size, style->color};
  styles->nStyles = int16_t(n + 1);
  return n;
}

void Extended_DelStyle(int32_t index, StyleRecord* styles) {
  if (!styles || !ValidStyle(styles, index)) return;
  StyleEntry& entry = styles->styles[index];
  if (--entry.useCount > 0) return;
  int16_t naming = 0;
  for (int32_t i = 0; i < styles->nRuns; ++i)
    if (styles->runs[i].styleIndex == index) ++naming;
  if (naming > 0) {
    // The entry stays with the runs that still name it, so no run
    // points past the table.
    ReportAlert("Extended_DelStyle : count illegal ");
    entry.useCount = naming;
    return;
  }
  int32_t n = styles->nStyles;
  std::memmove(styles->styles + index, styles->styles + index + 1,
               sizeof(StyleEntry) * size_t(n - index - 1));
  ResizeTable(&styles->styles, n - 1, n - 1);  // shrinking keeps the block when memory is short
  styles->nStyles = int16_t(n - 1);
  // The gap is closed, so with entry 1 gone a run that named 2 names 1. Indexes a caller kept from
  // before may be off by one.
  for (int32_t i = 0; i < styles->nRuns; ++i)
    if (styles->runs[i].styleIndex > index) --styles->runs[i].styleIndex;
}

bool InsertRunSlot(int32_t run, StyleRecord* styles) {
  if (!styles || run < 0 || run > styles->nRuns || styles->nRuns >= INT16_MAX - 1) return false;
  int32_t n = styles->nRuns;
  if (!ResizeTable(&styles->runs, n + 1, n + 2)) return false;
  // The marker moves along: with 2 runs and slot 1, the last 2 of 3 entries shift. The slot keeps
  // its old contents until the caller fills it and counts the use.
  std::memmove(styles->runs + run + 1, styles->runs + run, sizeof(StyleRun) * size_t(n + 1 - run));
  styles->nRuns = int16_t(n + 1);
  return true;
}

void RemoveRun(int32_t run, StyleRecord* styles) {
  if (!styles || run < 0 || run >= styles->nRuns) return;
  int32_t n = styles->nRuns;
  int32_t style = styles->runs[run].styleIndex;
  std::memmove(styles->runs + run, styles->runs + run + 1, sizeof(StyleRun) * size_t(n - run));
  ResizeTable(&styles->runs, n, n);
  styles->nRuns = int16_t(n - 1);
  Extended_DelStyle(style, styles);
}

int32_t SetRunStyleAt(int32_t offset, int32_t styleIndex, StyleRecord* styles) {
  if (!styles || !ValidStyle(styles, styleIndex)) return -1;
  int32_t r = FindStyleRunIndex(offset, styles);
  if (r < 0) return -1;
  if (styles->runs[r].start == offset) {
    int32_t old = styles->runs[r].styleIndex;
    // A bare decrement: the entry stays even at 0 uses, so styleIndex keeps its meaning for the
    // lines below.
    if (ValidStyle(styles, old)) --styles->styles[old].useCount;
  } else {
    // Otherwise a run is split: one run from 0 with a new style at 4 becomes runs at 0 and 4, the
    // second reaching to the next start.
    int32_t slot = styles->runs[r].start > offset ? r : r + 1;
    if (!InsertRunSlot(slot, styles)) return -1;
    r = slot;
  }
  styles->runs[r] = StyleRun{offset, int16_t(styleIndex)};
  ++styles->styles[styleIndex].useCount;
  return r;
}

void MergeRuns(StyleRecord* styles, int32_t first, int32_t last) {
  if (!styles || styles->nRuns <= 0) return;
  first = extended_te::Clamp(first, 0, styles->nRuns - 1);
  last = extended_te::Clamp(last, 0, styles->nRuns - 1);
  // Backwards, so a removal does not shift runs still to be compared. The later run survives and
  // takes the earlier start; of two runs with one start, the later style wins.
  for (int32_t i = last; i > first; --i) {
    if (i >= styles->nRuns) continue;
    StyleRun* runs = styles->runs;
    if (runs[i].styleIndex == runs[i - 1].styleIndex || runs[i].start == runs[i - 1].start) {
      int32_t start = runs[i - 1].start;
      RemoveRun(i - 1, styles);
      styles->runs[i - 1].start = start;
    }
  }
  int32_t n = styles->nRuns;
  // A last run that starts at the text length covers no bytes, as at 10 with the marker at 11; it
  // goes unless it is the sole run.
  if (n >= 2 && styles->runs[n - 1].start == styles->runs[n].start - 1) RemoveRun(n - 1, styles);
}

void AdjustRunsForEdit(int32_t offset, int32_t delta, StyleRecord* styles) {
  if (!styles || !styles->runs) return;
  int32_t r = FindStyleRunIndex(offset, styles);
  if (r >= 0) {
    // A run starting right at the offset stays, so inserted text joins it; the loop goes up to and
    // including the end marker.
    int32_t i = styles->runs[r].start > offset ? r : r + 1;
    for (; i <= styles->nRuns; ++i) {
      int32_t start = styles->runs[i].start + delta;
      // Starts inside a deleted range collapse to its beginning, and a run left empty there is
      // removed. Deleting 2..6 with runs at 0, 3 and 5 and the marker at 11 leaves runs at 0 and 2
      // and the marker at 7.
      if (start < offset) {
        start = offset;
        if (i > 0 && i - 1 < styles->nRuns && styles->runs[i - 1].start == offset) {
          RemoveRun(i - 1, styles);
          --i;
        }
      }
      styles->runs[i].start = start;
    }
  }
  MergeRuns(styles, r - 1, styles->nRuns);
}

void ShiftRuns(int32_t offset, int32_t delta, StyleRecord* styles) {
  if (!styles || !styles->runs) return;
  // Unlike in AdjustRunsForEdit, a run starting at the offset moves too, and nothing is merged.
  for (int32_t i = 0; i <= styles->nRuns; ++i)
    if (styles->runs[i].start >= offset) styles->runs[i].start += delta;
}

bool ApplyStyleMode(int16_t mode, const StyleEntry* style, StyleEntry* entry) {
  bool changed = false;
  if ((mode & kTEStyleFont) && entry->font != style->font) {
    entry->font = style->font;
    changed = true;
  }
  // Toggling wins over setting when both bits are given: face 3 toggled by 1 gives 2. It reports a
  // change even for a face of 0.
  if (mode & kTEStyleToggleFace) {
    entry->face = uint8_t(entry->face ^ style->face);
    changed = true;
  } else if ((mode & kTEStyleFace) && entry->face != style->face) {
    entry->face = style->face;
    changed = true;
  }
  if ((mode & kTEStyleColor) && !SameColor(entry->color, style->color)) {
    entry->color = style->color;
    changed = true;
  }
  if (mode & kTEStyleAddSize) {
    // The size given is a difference here, 12 and -2 making 10; the bounds keep the later cast to
    // 16 bits in range.
    entry->size = std::clamp(entry->size + style->size, -32767.0f, 32767.0f);
    changed = true;
  } else if ((mode & kTEStyleSize) && entry->size != style->size) {
    entry->size = style->size;
    changed = true;
  }
  return changed;
}

StyleEntry StyleEntryOf(const TextStyle* style) {
  return StyleEntry{0, 0.0f, 0.0f, style->tsFont, style->tsFace, float(style->tsSize), style->tsColor};
}

void GetStyleRunInfo(int32_t offset, TextStyle* style, int16_t* lineHeight, int16_t* ascent,
                     const StyleRecord* styles) {
  int32_t run = FindStyleRunIndex(offset, styles);
  // The outputs stay untouched when no run or entry is found, so the caller's defaults hold.
  if (run < 0) return;
  int32_t index = styles->runs[run].styleIndex;
  if (!ValidStyle(styles, index)) return;
  const StyleEntry& entry = styles->styles[index];
  if (style) *style = TextStyle{entry.font, entry.face, int16_t(entry.size), entry.color};
  if (lineHeight) *lineHeight = int16_t(entry.lineHeight);
  if (ascent) *ascent = int16_t(entry.ascent);
}

bool SetStyleRange(int16_t mode, const StyleEntry* style, int32_t start, int32_t end,
                   StyleRecord* styles, ExtendedTEHandle te) {
  if (!styles || !style) return false;
  // At a caret the typing style changes, stored as a scrap of one element. Unless the empty text's
  // run changes as well, the result is false and Extended_TESetTextStyle skips the layout.
  if (start == end) {
    StyleEntry typing = StyleEntry{0, 0, 0, 1, 0, 0, RGBColor{0, 0, 0}};
    GetNullStyle(styles, &typing);
    ApplyStyleMode(mode, style, &typing);
    Handle scrap = NewHandleClear(2);
    if (scrap && AppendScrapElement(scrap, 0, &typing) < 0) {
      DisposeHandleGuarded(scrap);
      scrap = nullptr;
    }
    if (scrap && styles->nullStyle) {
      if (styles->nullStyle->nullScrap) DisposeHandleGuarded(styles->nullStyle->nullScrap);
      styles->nullStyle->nullScrap = scrap;
    } else if (scrap) {
      DisposeHandleGuarded(scrap);
    }
    // An empty text: its one run takes the typing style too.
    if (styles->nRuns != 1 || styles->runs[1].start != 1 || !ValidStyle(styles, styles->runs[0].styleIndex))
      return false;
    StyleEntry entry = styles->styles[styles->runs[0].styleIndex];
    if (!ApplyStyleMode(mode, style, &entry)) return false;
    int32_t index = AddStyle(&entry, styles, te);
    if (index < 0) return false;
    RestyleRun(0, index, styles);
    return true;
  }
  if (start > end) std::swap(start, end);
  // Text before the first run gets a run of its own in the record's plain style, so that start
  // falls inside a run.
  if (styles->nRuns > 0 && styles->runs[0].start > start && te) {
    StyleEntry base = StyleEntryOf(&(*te)->txStyle);
    int32_t index = AddStyle(&base, styles, te);
    if (index >= 0 && InsertRunSlot(0, styles)) {
      styles->runs[0] = StyleRun{0, int16_t(index)};
      ++styles->styles[index].useCount;
    }
  }
  if (styles->nRuns <= 0) return false;
  // Both ends become run starts without a visible change: for 3..6 in a single run from 0 the runs
  // start at 0, 3 and 6, and the loop below restyles only the one at 3.
  int32_t atEnd = FindStyleRunIndex(end, styles);
  SetRunStyleAt(end, styles->runs[atEnd >= 0 ? atEnd : styles->nRuns - 1].styleIndex, styles);
  int32_t atStart = FindStyleRunIndex(start, styles);
  if (atStart >= 0) SetRunStyleAt(start, styles->runs[atStart].styleIndex, styles);
  int32_t first = FindStyleRunIndex(start, styles);
  int32_t i = first < 0 ? styles->nRuns : first;
  for (; i < styles->nRuns && styles->runs[i].start < end; ++i) {
    if (!ValidStyle(styles, styles->runs[i].styleIndex)) continue;
    // A copy, because AddStyle can replace the table.
    StyleEntry entry = styles->styles[styles->runs[i].styleIndex];
    if (!ApplyStyleMode(mode, style, &entry)) continue;
    int32_t index = AddStyle(&entry, styles, te);
    if (index >= 0) RestyleRun(i, index, styles);
  }
  // Takes in the run before the range and the run at its end, so that equal neighbours on both
  // sides can join.
  MergeRuns(styles, (first < 0 ? 0 : first) - 1, i);
  return true;
}

void Extended_TEGetStyle(int32_t offset, TextStyle* style, int16_t* lineHeight, int16_t* ascent,
                         ExtendedTEHandle te) {
  if (!te) return;
  const ExtendedTERecord* r = *te;
  if (style) *style = r->txStyle;
  if (lineHeight) *lineHeight = int16_t(r->lineHeight);
  if (ascent) *ascent = int16_t(r->fontAscent);
  if (r->hStyle) GetStyleRunInfo(offset, style, lineHeight, ascent, r->hStyle);
}

void Extended_TESetTextStyle(int16_t mode, const TextStyle* style, bool redraw,
                             ExtendedTEHandle te) {
  if (!te || !style) return;
  Extended_TENormalizeSelection(te);
  ExtendedTERecord* r = *te;
  if (r->hStyle) {
    StyleEntry entry = StyleEntryOf(style);
    if (!SetStyleRange(mode, &entry, r->selStart, r->selEnd, r->hStyle, te)) return;
    r = *te;
    float oldHeight = r->nLines > 0 ? Extended_TEGetHeight(0, r->nLines - 1, te) : 0.0f;
    int32_t first = 0, last = 0;
    Extended_TECalText(r->selStart, r->selEnd, 0, te, &first, &last);
    if (redraw) Extended_TEUpdateLines(te, first, (*te)->teLength, oldHeight);
    return;
  }
  StyleEntry entry = StyleEntryOf(&r->txStyle);
  StyleEntry given = StyleEntryOf(style);
  ApplyStyleMode(mode, &given, &entry);
  r->txStyle = TextStyle{entry.font, entry.face, int16_t(entry.size), entry.color};
  extended_te::PortScope scope(te);
  // The default metrics hook measures the port's font and size, so the setters come first.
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
  StyleRecord* styles = (*te)->hStyle;
  ResetStyleRecord(&style, styles, (*te)->teLength, te);
  if (styles->lineHeights) {
    float height = 0, ascent = 0;
    Extended_TELineMetrics(1, 0, te, &height, &ascent);
    auto* first = reinterpret_cast<LineHeightEntry*>(*styles->lineHeights);
    if (first->height >= 0) *first = LineHeightEntry{int16_t(height), int16_t(ascent)};
  }
  Extended_TESetTextStyle(kTEStyleAll, &style, false, te);
}

void Extended_TEUpdateTypingStyle(ExtendedTEHandle te) {
  if (!te || !(*te)->hStyle) return;
  // The character before the caret decides: selStart 5 reads offset 4, and 0 reads offset 0. A
  // caret is expected, since a range would be restyled.
  int32_t offset = (*te)->selStart - 1;
  TextStyle style = (*te)->txStyle;
  Extended_TEGetStyle(offset < 0 ? 0 : offset, &style, nullptr, nullptr, te);
  Extended_TESetTextStyle(kTEStyleAll, &style, false, te);
}

bool LookupFontNumber(const char* name, int16_t* number) {
  if (number) *number = 0;
  if (!name || !number || std::strlen(name) > 255) return false;
  const FontEntry* entry = GetFontEntryByName(name);
  if (!entry) return false;
  *number = int16_t(entry->id);
  // 0 and -1 count as not found, so an id of 65535, which becomes -1 in 16 bits, gives false
  // though number holds -1.
  return *number != 0 && *number != -1;
}

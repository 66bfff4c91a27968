// Harmony symbols: the chord words written above a staff become symbols of
// its bars, one per chord of the word, each under its own part of the
// word; and a root's accidental, drawn as a music glyph, joins its word.
#include <cmath>
#include <cstring>
#include <string>

#include "recognition/bars/bars.h"
#include "recognition/chords/chords.h"
#include "recognition/records/staff_records.h"
#include "recognition/records/symbol_lists.h"
#include "recognition/staves/page_geometry.h"
#include "toolbox/core/memory.h"

namespace {

// The record is zeroed first, so any field not set here stays 0. Font, style and size come from
// the word, so they overwrite whatever the chord record held.
RecSymbol HarmonySymbol(RecPage* page, long staffIndex, const RecWord& word, const ChordSymbol& chord, float x) {
  RecSymbol symbol;
  std::memset(&symbol, 0, sizeof symbol);
  symbol.kind = kSymbolHarmony;
  symbol.pdfIndex = word.id;
  symbol.page = static_cast<int16_t>(page->pageIndex);
  symbol.StaffLine = static_cast<int16_t>(staffIndex);
  symbol.xPage = x;
  symbol.yPage = word.y;
  symbol.harmony = chord;
  symbol.harmony.fontIndex = word.font;
  symbol.harmony.fontStyle = word.style;
  // Casting a float outside the int16_t range is undefined, so NaN, infinite or huge sizes become
  // 0; others lose their fraction, 11.5 giving 11.
  symbol.harmony.fontSize = std::isfinite(word.size) && std::fabs(word.size) < 32767
                                ? static_cast<int16_t>(word.size)
                                : int16_t{0};
  return symbol;
}

}  // namespace

bool BuildChordSymbols(PDFDocument* document, RecPage* page, std::string_view text, RecWord* word) {
  RecStaff* staff = FindFirstStaffBelowY(page, word->y);
  if (!staff) return false;
  const long staffIndex = staff - StaffAt(page->staves, 0);
  const float s = staff->interline;
  // On a tablature the first four interlines are excluded: with left 50 and interline 5, a word
  // must start at 70 or later.
  const float left = staff->left + (staff->isTablature ? 4 * s : 0);
  if (word->x < left || word->x > staff->right || staff->top - word->y > 8 * s) return false;
  staff->hasChords = 1;
  Handle chords = ParseChordSymbol(text, nullptr);
  const long count = CountHandleRecords(chords, sizeof(ChordSymbol));
  float x = word->x;
  // The text did not parse as chords from end to end: one symbol keeps it whole, with whatever
  // root ParseRoot finds, rootStep -1 if none, and no kind classified.
  if (count == 0) {
    ChordSymbol chord;
    std::memset(&chord, 0, sizeof chord);
    ParseRoot(text, &chord);
    const std::string whole = CutUtf8(std::string(text), sizeof chord.text - 1);
    std::memcpy(chord.text, whole.c_str(), whole.size() + 1);
    chord.xEnd = word->right;
    chord.diagramIndex = -1;
    InsertSymbolInBar(page, staffIndex, HarmonySymbol(page, staffIndex, *word, chord, x));
  } else {
    // Width per byte, not per character, to match the strlen below. A parsed chord means the text
    // is not empty, so the divisor is not 0. "Am7Dm7" from x 100 to 160 gives 10 per byte: the
    // chords span 100 to 130 and 130 to 160.
    const float widthPerChar = (word->right - word->x) / static_cast<float>(text.size());
    for (long i = 0; i < count; ++i) {
      ChordSymbol chord = reinterpret_cast<ChordSymbol*>(*chords)[i];
      chord.xEnd = x + static_cast<float>(std::strlen(chord.text)) * widthPerChar;
      // The diagram is looked up at the middle of this chord's own span, 115 and 145 in that
      // example.
      chord.diagramIndex = static_cast<int32_t>(FindChordDiagramOnPage(page, (x + chord.xEnd) / 2, word->y));
      InsertSymbolInBar(page, staffIndex, HarmonySymbol(page, staffIndex, *word, chord, x));
      x = chord.xEnd;
    }
  }
  if (chords) DisposeHandleBudget(chords);
  return true;
}

void RemoveHarmonySymbols(PDFDocument* document) {
  const long pageCount = CountPageRecords(document->pages);
  for (long p = 0; p < pageCount; ++p) {
    Handle staves = PageAt(document->pages, p)->staves;
    for (long s = 0; s < CountStaves(staves); ++s) {
      Handle bars = StaffAt(staves, s)->bars;
      for (long b = 0; b < CountBarRecords(bars); ++b) {
        RecBar* bar = BarAt(bars, b);
        // Backwards, so that a removal shifts only symbols already visited.
        for (long i = CountSymbols(bar->symbols) - 1; i >= 0; --i) {
          if (SymbolAt(bar->symbols, i)->kind != kSymbolHarmony) continue;
          // Disposed before the removal, while index i still names this symbol.
          DisposeSymbol(SymbolAt(bar->symbols, i));
          RemoveSymbolFromBar(bar, i);
        }
      }
    }
  }
}

// The first word in list order that passes every test is taken, not the nearest.
bool JoinAccidentalToChordWord(Handle pageWords, RecWord* word) {
  const std::string own = NameTextUtf8(word->chars);
  for (long i = 0; i < CountWords(pageWords); ++i) {
    RecWord* other = WordAt(pageWords, i);
    if (other == word || other->category != kWordUntreated || other->id == word->id) continue;
    // Written as negated "less than" tests so that a NaN coordinate also rejects the word. With
    // size 12, the baselines must differ by less than 12 and the gap, or overlap, must stay below
    // 24.
    if (!(std::fabs(word->y - other->y) < other->size) || !(std::fabs(other->x - word->right) < 2 * other->size))
      continue;
    const std::string joined = own + NameTextUtf8(other->chars);
    if (joined.size() >= kMaxChordText || !IsChordSymbolText(joined, true, false)) continue;
    // The handle's size is in bytes, two per UTF-16 unit. A failed append returns before the
    // word's extent and category change.
    if (other->chars && !AppendUnitsToWord(word, reinterpret_cast<const char16_t*>(*other->chars),
                                           static_cast<long>(GetHandleSize(other->chars) / 2)))
      return false;
    word->right = other->right;
    word->box.left = std::fmin(word->box.left, other->box.left);
    word->box.top = std::fmin(word->box.top, other->box.top);
    word->box.right = std::fmax(word->box.right, other->box.right);
    word->box.bottom = std::fmax(word->box.bottom, other->box.bottom);
    word->category = kWordChordSymbol;
    return true;
  }
  return false;
}

// The palettes of words and free texts: the category a word is taken for
// (a tempo word with its tempo asked with the knob), the category of a free
// text, and the removal of an ignored word's correction.
#include <cmath>
#include <cstring>

#include "recognition/corrections/corrections.h"
#include "recognition/palettes/palette_routines.h"
#include "recognition/records/symbol_lists.h"
#include "recognition/records/symbol_records.h"
#include "recognition/records/word_records.h"
#include "recognition/window_hooks.h"
#include "toolbox/core/resources.h"
#include "toolbox/graphics/quickdraw.h"

namespace {

// Stored as the category when None is chosen, so code 4097 never becomes a word's category.
constexpr int16_t kIgnoredWordCode = 21;
// The same for a free text's role; the palette itself offers roles 1 to 3.
constexpr int16_t kIgnoredFreeText = 4;
constexpr int16_t kTempoParameter = 128;
constexpr int16_t kDefaultTempo = 80;
constexpr int16_t kWordCategoryStrings = 133;
constexpr int16_t kFreeTextStrings = 142;

// Visits the selected words of every page with the page's index, which callers need because
// corrections are stored by page. The document must not be null; both callers test it first.
template <typename Visit>
void ForEachSelectedWord(PDFDocument* document, Visit visit) {
  for (long p = 0; p < CountPageRecords(document->pages); ++p) {
    Handle words = PageAt(document->pages, p)->words;
    for (long i = 0; i < CountWords(words); ++i)
      if (WordAt(words, i)->selected) visit(p, WordAt(words, i));
  }
}

// The tempo a tempo word starts from: its stored one, else its mark's,
// else the document's.
int16_t StartingTempo(PDFDocument* document, const RecWord& word) {
  // An extra of 0 means no tempo was stored, as in the corrections recorded for the other
  // categories, so the search goes on.
  if (const CorrectionRecord* stored = FindCorrection(document, word.id, kCorrectionWord))
    if (stored->extra != 0) return static_cast<int16_t>(stored->extra);
  double tempo = 0;
  const RecSymbol* mark = document ? FindSymbolById(document, word.id) : nullptr;
  if (mark && mark->kind == kSymbolDirection) {
    tempo = std::trunc(mark->direction.tempoBpm);
    // Converts the mark's tempo by its beat, dropping fractions at both steps: 90.7 is first cut
    // to 90, and a tempoBeat of 60480 then gives 90 * 60480 / 40320 = 135.
    if (mark->direction.tempoBeat != 0) tempo = std::trunc(tempo * mark->direction.tempoBeat / 40320.0);
  }
  if (tempo == 0 && document) tempo = document->tempoOverride;
  // Catches a tempo still missing as well as one that does not fit the int16_t returned below.
  if (tempo <= 0 || tempo > INT16_MAX) tempo = kDefaultTempo;
  return static_cast<int16_t>(tempo);
}

}  // namespace

void DrawCellText(const char* text, const Rect& cellRect, int16_t above) {
  // Font and size must be set before StringWidth, which measures in the current font. In a cell
  // from 0 to 120 a text 50 wide then starts at 35.
  TextFont(1);
  TextSize(9);
  const int16_t width = StringWidth(text);
  MoveTo(static_cast<int16_t>((cellRect.left + cellRect.right - width) / 2), cellRect.bottom - above);
  DrawText(text, 0, static_cast<int16_t>(std::strlen(text)));
}

void DrawCellString(int16_t list, int16_t index, const Rect& cellRect) {
  char text[256] = "";
  GetIndString(text, list, index);
  DrawCellText(text, cellRect, 6);
}

// ---- Word categories ----

int16_t GetWordCategoryCode(CorrectionPalette*, const PaletteTarget& target) {
  return static_cast<int16_t>(target.word->category);
}

// Takes one of four routes: the whole selection, removal, a tempo word, or a single word. It
// returns false when nothing was recorded or removed, for instance when the tempo dialog is
// refused.
bool ApplyWordCategoryCode(CorrectionPalette*, const PaletteTarget& target, int16_t code, bool thisTargetOnly,
                           bool withUndo) {
  RecWord* word = target.word;
  if (!word) return false;
  const int32_t category = code == kPaletteNone ? kIgnoredWordCode : code;
  // 4104 on a selection removes this word's entries only: it is no
  // category to give the others.
  if (!thisTargetOnly && word->selected && code != kWordTempo && code != kPaletteRemove && target.document) {
    bool applied = false;
    // withUndo is captured by reference, so it goes with the first changed word and is false for
    // the rest.
    ForEachSelectedWord(target.document, [&](long page, RecWord* selected) {
      // Words already in the category get no correction and do not use up the undo flag.
      if (selected->category == category) return;
      // Uses the word's own page; RecordCorrection would file it under the page the palette was
      // opened on.
      AddCorrection(PaletteDocument(), page, selected->id, kCorrectionWord, category, 0, withUndo);
      withUndo = false;
      selected->category = category;
      applied = true;
    });
    return applied;
  }
  if (code == kPaletteRemove) {
    RemoveCorrections(word->id);
    return true;
  }
  if (code == kWordTempo) {
    // The knob opens on this value and writes the chosen one back. It is recorded as the
    // correction's extra, where StartingTempo finds it the next time.
    int16_t tempo = StartingTempo(target.document, *word);
    if (!gRecognitionWindowHooks.GetShortPotard(kTempoParameter, &tempo)) return false;
    RecordCorrection(word->id, kCorrectionWord, kWordTempo, tempo, withUndo);
    return true;
  }
  // Tested only after the tempo branch, so choosing tempo again for a tempo word still asks for a
  // new value.
  if (category == word->category) return false;
  RecordCorrection(word->id, kCorrectionWord, category, 0, withUndo);
  word->category = category;
  return true;
}

void DrawWordCategoryCell(const CorrectionPalette* palette, int16_t cell, const Rect& cellRect) {
  const int16_t code = palette->codes[cell];
  if (code == kPaletteNone || code == kPaletteRemove) {
    DrawIconCentred(code == kPaletteNone ? 201 : 203, cellRect);
    return;
  }
  DrawCellString(kWordCategoryStrings, code, cellRect);
}

// ---- Free texts ----

int16_t GetFreeTextCode(CorrectionPalette*, const PaletteTarget& target) {
  return static_cast<int16_t>(target.freeText->role);
}

// Changes the given text alone: thisTargetOnly is unnamed and there is no walk over a selection.
bool ApplyFreeTextCode(CorrectionPalette*, const PaletteTarget& target, int16_t code, bool, bool withUndo) {
  RecFreeText* text = target.freeText;
  if (!text) return false;
  if (code == kPaletteRemove) {
    RemoveCorrections(text->id);
    return true;
  }
  const int32_t category = code == kPaletteNone ? kIgnoredFreeText : code;
  if (category == text->role) return false;
  RecordCorrection(text->id, kCorrectionFreeText, category, 0, withUndo);
  text->role = category;
  return true;
}

void DrawFreeTextCell(const CorrectionPalette* palette, int16_t cell, const Rect& cellRect) {
  const int16_t code = palette->codes[cell];
  if (code == kPaletteNone || code == kPaletteRemove) {
    DrawIconCentred(code == kPaletteNone ? 201 : 203, cellRect);
    return;
  }
  // The strings of this list lie one entry further on than the codes, so codes 1 to 3 draw entries
  // 2 to 4. The word categories use their code directly.
  DrawCellString(kFreeTextStrings, static_cast<int16_t>(code + 1), cellRect);
}

// ---- Ignored words ----

bool ApplyWordRemovalCode(CorrectionPalette*, const PaletteTarget& target, int16_t code, bool thisTargetOnly, bool) {
  RecWord* word = target.word;
  if (!word || code != kPaletteRemove) return false;
  PDFDocument* document = PaletteDocument();
  // Looks the index up anew for each word, so an earlier removal cannot leave it stale. A negative
  // index means the word has no such correction and nothing is removed.
  auto removeEntry = [&](long page, const RecWord& of) {
    const int16_t index = FindObjectCorrection(document, of.id);
    if (index >= 0) RemoveCorrectionAt(document, page, index);
  };
  if (!thisTargetOnly && word->selected && target.document) {
    ForEachSelectedWord(target.document, [&](long page, RecWord* selected) { removeEntry(page, *selected); });
    // The result is true even when no selected word had an entry to remove.
    return true;
  }
  removeEntry(PalettePage(), *word);
  return true;
}

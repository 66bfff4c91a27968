/*
 * Looks up or removes the stored corrections of selected words page by page, taking a word's id as
 * the IndexInPdf; the document must not be null.
 */
#include "recognition/corrections/standins_word_selection.h"

#include "recognition/corrections/corrections.h"
#include "recognition/records/word_records.h"

void RemoveSelectedWordCorrections(PDFDocument* document) {
  const long pageCount = CountPageRecords(document->pages);
  for (long p = 0; p < pageCount; ++p) {
    Handle words = PageAt(document->pages, p)->words;
    // Each removed entry pushes its own snapshot, so a word with two corrections takes two undo
    // levels.
    for (long i = 0; i < CountWords(words); ++i)
      if (WordAt(words, i)->selected) RemoveCorrectionsOf(document, p, WordAt(words, i)->id);
  }
}

bool SelectedWordHasCorrection(PDFDocument* document) {
  const long pageCount = CountPageRecords(document->pages);
  for (long p = 0; p < pageCount; ++p) {
    Handle words = PageAt(document->pages, p)->words;
    for (long i = 0; i < CountWords(words); ++i)
      if (WordAt(words, i)->selected && FindCorrection(document, WordAt(words, i)->id, 0)) return true;
  }
  return false;
}

// What the page view and the correction tools ask about the words: the
// word under a point, the words in a rectangle, the selection and its
// stored corrections.
#include "recognition/corrections/corrections.h"
#include "recognition/records/system_records.h"
#include "recognition/texts/text_geometry.h"
#include "recognition/texts/texts.h"

namespace {

RecPage* PageOf(PDFDocument* document, long pageIndex) {
  if (!document || pageIndex < 0 || pageIndex >= CountPageRecords(document->pages)) return nullptr;
  return PageAt(document->pages, pageIndex);
}

template <typename Visit>
void ForEveryWord(PDFDocument* document, Visit visit) {
  if (!document) return;
  for (long p = 0; p < CountPageRecords(document->pages); ++p) {
    RecPage* page = PageAt(document->pages, p);
    for (long i = 0; i < CountWords(page->words); ++i) visit(p, WordAt(page->words, i));
  }
}

}  // namespace

RecWord* FindDocumentWordById(PDFDocument* document, int32_t id) {
  if (!document) return nullptr;
  for (long p = 0; p < CountPageRecords(document->pages); ++p) {
    Handle words = PageAt(document->pages, p)->words;
    const long index = FindWordById(words, id);
    if (index >= 0) return WordAt(words, index);
  }
  return nullptr;
}

RecWord* FindWordAtPoint(PDFDocument* document, long pageIndex, float x, float y, FloatRect* boxOut) {
  RecPage* page = PageOf(document, pageIndex);
  if (!page) return nullptr;
  for (long i = 0; i < CountWords(page->words); ++i) {
    RecWord* word = WordAt(page->words, i);
    const FloatRect box = WordBox(*word);
    if (x >= box.left && x < box.right && y >= box.top && y < box.bottom) {
      if (boxOut) *boxOut = box;
      return word;
    }
  }
  return nullptr;
}

uint8_t SelectWordsInRect(PDFDocument* document, long pageIndex, const FloatRect& rect, uint8_t flag) {
  RecPage* page = PageOf(document, pageIndex);
  if (!page) return 0;
  bool touched = false;
  for (long i = 0; i < CountWords(page->words); ++i) {
    RecWord* word = WordAt(page->words, i);
    const FloatRect box = WordBox(*word);
    if (box.left < rect.right && rect.left < box.right && box.top < rect.bottom && rect.top < box.bottom) {
      word->selected = flag;
      touched = true;
    }
  }
  return touched ? flag : 0;
}

void ClearWordSelection(PDFDocument* document) {
  ForEveryWord(document, [](long, RecWord* word) { word->selected = 0; });
}

void RemoveSelectedWordCorrections(PDFDocument* document) {
  if (!document || !document->corrections) return;
  ForEveryWord(document, [document](long page, RecWord* word) {
    if (word->selected) RemoveCorrectionsOf(document, page, word->id);
  });
}

bool SelectedWordHasCorrection(PDFDocument* document) {
  bool found = false;
  if (!document) return false;
  ForEveryWord(document, [&](long, RecWord* word) {
    if (!word->selected || found) return;
    for (long i = 0; i < CountCorrections(document->corrections) && !found; ++i)
      found = CorrectionAt(document->corrections, i)->key == word->id;
  });
  return found;
}

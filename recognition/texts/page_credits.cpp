// The page credits: title, composer and poet chosen among the free texts
// above the first system, or named by the user's corrections, copied into
// the recognised document's three credit slots.
#include <cstring>

#include "recognition/records/system_records.h"
#include "recognition/staves/page_geometry.h"
#include "recognition/texts/texts.h"
#include "toolbox/core/memory.h"

namespace {

constexpr int32_t kFreeTextCorrection = 20;
constexpr int kTitle = 1, kComposer = 2, kPoet = 3;

RecFreeText* SlotOfRole(PDFDocument* document, int32_t role) {
  switch (role) {
    case kTitle: return &document->titleText;
    case kComposer: return &document->composerText;
    case kPoet: return &document->poetText;
  }
  return nullptr;
}

void CopyIntoSlot(RecFreeText* slot, const RecFreeText& text) {
  DisposeFreeTextHandles(slot);
  if (!CopyFreeText(text, slot)) std::memset(slot, 0, sizeof *slot);
}

long TextUnits(const RecFreeText& text) {
  return text.chars ? static_cast<long>(GetHandleSize(text.chars)) / static_cast<long>(sizeof(char16_t)) : 0;
}

bool SlotEmpty(const RecFreeText& slot) { return slot.chars == nullptr; }

}  // namespace

RecFreeText* BetterCreditCandidate(RecPage* page, float stavesTop, RecFreeText* candidate, int kind,
                                   RecFreeText* best) {
  const float middle = page->pageWidth / 2;
  if (!(candidate->y < stavesTop)) return best;
  const bool placed = kind == kTitle      ? candidate->x < middle && candidate->right > middle
                      : kind == kComposer ? candidate->x > middle
                                          : candidate->right < middle;
  if (!placed) return best;
  return !best || TextUnits(*candidate) > TextUnits(*best) ? candidate : best;
}

void ApplyCreditCorrections(PDFDocument* document) {
  Handle corrections = document->corrections;
  bool any = false;
  for (long i = 0; i < CountCorrections(corrections) && !any; ++i)
    any = CorrectionAt(corrections, i)->kind == kFreeTextCorrection;
  if (!any) return;
  for (long p = 0; p < CountPageRecords(document->pages); ++p) {
    Handle texts = PageAt(document->pages, p)->freeTexts;
    for (long i = 0; i < CountFreeTexts(texts); ++i) {
      RecFreeText* text = FreeTextAt(texts, i);
      if (text->role != 0) continue;
      const CorrectionRecord* c = FindCorrection(corrections, text->id, kFreeTextCorrection);
      if (!c) continue;
      text->role = c->value;
      if (RecFreeText* slot = SlotOfRole(document, c->value)) CopyIntoSlot(slot, *text);
    }
  }
}

void FindPageCredits(PDFDocument* document, int32_t pageIndex) {
  if (pageIndex < 0 || pageIndex >= CountPageRecords(document->pages)) return;
  RecPage* page = PageAt(document->pages, pageIndex);
  if (CountFreeTexts(page->freeTexts) == 0) return;
  const float top = GetStavesBounds(page, false).top;
  ApplyCreditCorrections(document);
  Handle texts = page->freeTexts;
  if (SlotEmpty(document->titleText)) {
    RecFreeText* best = nullptr;
    for (long i = 0; i < CountFreeTexts(texts); ++i)
      if (FreeTextAt(texts, i)->role == 0) best = BetterCreditCandidate(page, top, FreeTextAt(texts, i), kTitle, best);
    if (best) {
      best->role = kTitle;
      CopyIntoSlot(&document->titleText, *best);
    }
  }
  RecFreeText *right = nullptr, *left = nullptr;
  for (long i = 0; i < CountFreeTexts(texts); ++i) {
    RecFreeText* text = FreeTextAt(texts, i);
    if (text->role != 0) continue;
    right = BetterCreditCandidate(page, top, text, kComposer, right);
    left = BetterCreditCandidate(page, top, text, kPoet, left);
  }
  if (right && SlotEmpty(document->composerText)) {
    right->role = kComposer;
    CopyIntoSlot(&document->composerText, *right);
  }
  if (left && SlotEmpty(document->poetText)) {
    left->role = kPoet;
    CopyIntoSlot(&document->poetText, *left);
  }
}

void ClearCreditSlots(PDFDocument* document) {
  for (RecFreeText* slot : {&document->titleText, &document->composerText, &document->poetText}) {
    DisposeFreeTextHandles(slot);
    std::memset(slot, 0, sizeof *slot);
  }
}

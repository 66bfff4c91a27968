// The page objects' places on the pages of a layout: each object shown in
// the document's variant and page-object mode becomes a system of kind 8 on
// the pages its rule names, pages being added after the music when a rule
// asks for them.
#include <algorithm>

#include "engine/layout/drawing_scale.h"
#include "engine/layout/layout_units.h"
#include "engine/layout/page_layout.h"
#include "engine/model/document_variants.h"
#include "toolbox/appearance/text_block_measure.h"

namespace {

enum PageRule : int32_t {
  kOnPage = 0,
  kFromTheEnd = 1,
  kEveryPage = 2,
  kOddPages = 3,
  kEvenPages = 4,
  kPagesFrom = 5,
  kPagesUpTo = 6,
  kAfterTheMusic = 7,
};

enum PageObjectMode : int32_t { kAllObjects = 0, kCreditsOnly = 1, kNoCredits = 2, kNoObjects = 3 };

constexpr int32_t kBaseOnly = -1;
constexpr int32_t kVariantsOnly = -3;

bool HasOnePage(int32_t rule) { return rule == kOnPage || rule == kFromTheEnd || rule == kAfterTheMusic; }

bool RuleHoldsPage(const PageObject& object, int page) {
  switch (object.pageRule) {
    case kEveryPage: return true;
    case kOddPages: return page % 2 == 1;
    case kEvenPages: return page % 2 == 0;
    case kPagesFrom: return page >= object.page;
    case kPagesUpTo: return page <= object.page;
    default: return false;
  }
}

bool PassesVariantFilter(MusicDocument* document, int32_t filter) {
  const int shown = document->currentVariant;
  if (filter == 0) return true;
  if (filter == kBaseOnly) return shown < 0;
  if (filter == kVariantsOnly) return shown >= 0;
  return shown >= 0 && FindVariantById(document, filter) == shown;
}

bool PassesMode(int32_t mode, const PageObject& object) {
  switch (mode) {
    case kCreditsOnly: return object.credit != 0;
    case kNoCredits: return object.credit == 0;
    case kNoObjects: return false;
    default: return true;
  }
}

int16_t Clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32767, 32767)); }

// Pages are appended until the page index exists.
void AddPagesUpTo(Partition score, const PageLayoutSettings* settings, Rect* page, int index) {
  while (LayoutPageCount(score) <= index)
    if (NewLayoutPage(score, settings, page) < 0) return;
}

// The object on its one page, or on every page its rule holds.
void PlaceOnItsPages(MusicDocument* document, const PageLayoutSettings* settings, const PrintPageInfo* info,
                     int index, int pageCount, bool last) {
  Partition score = document->currentScore;
  const PageObject& object = PageObjects(score)[index];
  if (HasOnePage(object.pageRule)) {
    PlacePageObject(document, settings, info, index, GetPageObjectPage(score, pageCount, &object), last);
    return;
  }
  for (int p = 0; p < LayoutPageCount(score); ++p)
    if (RuleHoldsPage(PageObjects(score)[index], p)) PlacePageObject(document, settings, info, index, p, last);
}

}  // namespace

int GetPageObjectPage(Partition, int pageCount, const PageObject* object) {
  if (!object) return 0;
  switch (object->pageRule) {
    case kFromTheEnd: return std::max(0, pageCount - object->page - 1);
    case kAfterTheMusic: return std::max(0, pageCount + object->page);
    default: return std::max<int>(0, object->page);
  }
}

int PlacePageObject(MusicDocument* document, const PageLayoutSettings* settings, const PrintPageInfo* info,
                    int index, int page, bool last) {
  if (!document || !document->currentScore || !settings || !info) return 0;
  Partition score = document->currentScore;
  if (index < 0 || index >= PageObjectCount(score)) return LayoutPageCount(score);
  const PageObject& object = PageObjects(score)[index];
  LayoutPage* target = GetLayoutPage(score, page);
  if (!target || !PassesMode(document->pageObjectMode, object)) return LayoutPageCount(score);
  const Rect& area = info->page;
  const Rect& at = object.position;
  auto dots = [settings](int16_t v) { return CentimetreDots(v, settings->scale); };
  int64_t left = int64_t{area.left} + dots(at.left), right = int64_t{area.left} + dots(at.right);
  if (object.anchoring & 2) {
    left = int64_t{area.right} - dots(at.right);
    right = int64_t{area.right} - dots(at.left);
  }
  int64_t top = int64_t{area.top} + dots(at.top), bottom = int64_t{area.top} + dots(at.bottom);
  if (object.anchoring & 1) {
    top = int64_t{area.bottom} - dots(at.bottom);
    bottom = int64_t{area.bottom} - dots(at.top);
  }
  LayoutSystem system{};
  system.kind = kPageObjectSystem;
  system.rect = Rect{Clamp16(top), Clamp16(left), Clamp16(bottom), Clamp16(right)};
  const bool styled = object.kind == kPageObjectText || object.kind == kPageObjectPicture;
  system.style = styled ? object.styleValue : 0;
  system.pageObject = index;
  // An object takes no room from the music: the page's next free place stays.
  const int32_t next = target->nextTop;
  AddSystemToPage(score, page, &system, 0, !last);
  GetLayoutPage(score, page)->nextTop = next;
  return LayoutPageCount(score);
}

void PlacePageObjects(MusicDocument* document, const PageLayoutSettings* settings, const PrintPageInfo* info,
                      Rect* page) {
  if (!document || !document->currentScore || !settings || !info || !page) return;
  Partition score = document->currentScore;
  const int count = PageObjectCount(score);
  const int music = LayoutPageCount(score);
  for (int32_t rule : {kAfterTheMusic, kOnPage})
    for (int i = 0; i < count; ++i) {
      const PageObject& object = PageObjects(score)[i];
      if (object.pageRule == rule && PassesVariantFilter(document, object.variantFilter))
        AddPagesUpTo(score, settings, page, GetPageObjectPage(score, music, &object));
    }
  // Credits go last on their pages, in list order; the others first, so
  // that they too stand in list order.
  for (int i = 0; i < count; ++i) {
    const PageObject& object = PageObjects(score)[i];
    if (object.credit && PassesVariantFilter(document, object.variantFilter))
      PlaceOnItsPages(document, settings, info, i, music, true);
  }
  for (int i = count - 1; i >= 0; --i) {
    const PageObject& object = PageObjects(score)[i];
    if (!object.credit && PassesVariantFilter(document, object.variantFilter))
      PlaceOnItsPages(document, settings, info, i, music, false);
  }
}

int32_t MeasurePageText(bool draw, const Rect* area, int32_t top, const DocumentTitle* text, Rect* out) {
  if (!area || !text || !out) return 0;
  const TextBlockStyle style{text->font.font, text->font.style,
                             static_cast<int16_t>(ScaleByResolution(text->font.size > 0 ? text->font.size : 12))};
  int16_t width = 0, height = 0;
  MeasureStyledTextBlock(text->text, -1, &style, &width, &height, 0);
  int32_t left = area->left, right = int32_t{area->left} + width;
  if (text->justification == 255) {
    left = area->right - width;
    right = area->right;
  } else if (text->justification != 0) {
    left = area->left + (area->right - area->left - width) / 2;
    right = area->right - (left - area->left);
  }
  *out = Rect{Clamp16(top), Clamp16(left), Clamp16(int64_t{top} + height), Clamp16(right)};
  return draw ? 0 : height;
}

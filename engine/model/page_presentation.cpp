/*
 * Fills a document's layout blocks and page texts with their starting values. InitDefaultPageTexts
 * drives the rest: it sets up five blocks through InitLayoutBlock, which fills two text sets per
 * block through InitPageTextDefault, and then the page texts. The functions overwrite chosen
 * fields and do not clear the records first, so fields they skip keep what they held.
 */
#include "engine/model/page_presentation.h"

#include <cstring>

#include "engine/model/model_records.h"
#include "toolbox/graphics/fonts.h"

namespace {

// The id starts at 0 and stays so when the lookup stores nothing.
FontSpec TimesFont(int16_t size, uint8_t style) {
  int16_t id = 0;
  GetIDFontSelonNom("Times", &id, nullptr);
  return FontSpec{id, style, size, {0, 0, 0}};
}

}  // namespace

void InitPageTextDefault(PageTextSet* set, bool flag) {
  set->flag = flag ? 1 : 0;
  set->text1[0] = 0;
  std::strcpy(set->text2, flag ? "\xC2\xA9 $Y <name>" : "");
  std::strcpy(set->text3, flag ? "$Q" : "");
  set->font1 = TimesFont(10, 3);
  set->font2 = TimesFont(12, 0);
  set->font3 = TimesFont(10, 3);
  set->firstSwitch = flag ? 1 : 0;
  for (uint16_t& position : set->positions) position = 60;
  set->lastSwitch = flag ? 0 : 1;
}

void InitLayoutBlock(LayoutBlock* block, int32_t kind) {
  block->kind = kind;
  block->factor = kind == 2 ? 1.0f : 0.7f;
  block->value1 = 100;
  block->value2 = 0;
  block->value3 = 100;
  block->value4 = 0;
  InitPageTextDefault(&block->firstTexts, true);
  // InitPageTextDefault has just set the styles 3, 0 and 3, so these replacements have to follow
  // it.
  block->firstTexts.font1.style = 2;
  block->firstTexts.font2.style = 1;
  block->firstTexts.font3.style = 2;
  InitPageTextDefault(&block->secondTexts, false);
  block->secondTexts.byte2 = 0;
  block->firstPage = 1;
  block->lastPage = 9999;
  block->value5 = 1;
  block->value6 = 0;
  block->value7 = 256;
  block->byte1 = 1;
  const uint8_t a[4] = {2, 0, 0, 1};
  const uint8_t b[4] = {0, 0, 0, 1};
  std::memcpy(block->bytesA, a, 4);
  std::memcpy(block->bytesB, b, 4);
  block->value8 = 0;
}

// Sets font number, size, justification and placement; the text itself and the font's other fields
// are left as they are.
void InitPageTexts(MusicDocument* document) {
  struct Default {
    int16_t size;
    uint8_t justification;
    int16_t placement[4];
  };
  static constexpr Default kDefaults[kPageTextCount] = {
      {24, 1, {0, 80, 0, 80}}, {16, 255, {0, 180, 0, 180}}, {16, 0, {0, 180, 0, 180}}};
  for (int i = 0; i < kPageTextCount; ++i) {
    PageText& text = document->pageTexts[i];
    text.font.font = 20;
    text.font.size = kDefaults[i].size;
    text.justification = kDefaults[i].justification;
    std::memcpy(text.placement, kDefaults[i].placement, sizeof text.placement);
  }
}

void InitDefaultPageTexts(MusicDocument* document) {
  // Blocks in record order hold the kinds 0, 1, 2, 3 and 5.
  InitLayoutBlock(&document->layoutBlocks[0], 0);
  InitLayoutBlock(&document->layoutBlocks[1], 1);
  InitLayoutBlock(&document->layoutBlocks[3], 3);
  InitLayoutBlock(&document->layoutBlocks[2], 2);
  // Record index and kind part here: index 4 holds kind 5, so a kind cannot serve as an index.
  InitLayoutBlock(&document->layoutBlocks[4], 5);
  InitPageTexts(document);
}

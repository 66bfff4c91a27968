// Pages for the text passes made in code: the two staves of BeamPage (tops
// at 100 and 200, spacing 10, bars 100-500 and 500-900) as one system,
// words put on the page with AddWord, and free texts made from them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "recognition/records/word_records.h"
#include "recognition/texts/texts.h"
#include "tests/recognition/beam_page.h"

class TextPage : public BeamPage {
 protected:
  void SetUp() override {
    BeamPage::SetUp();
    SetSystems(0, {{0, 1}});
    page_()->words = NewHandleBudget(0);
    document_->options.multiRest = 1;
    document_->options.fingering = 1;
    document_->options.groupName = 1;
  }
  void TearDown() override {
    ClearCreditSlots(document_);
    BeamPage::TearDown();
  }
  // A word of the page from x to right on the baseline y; its index.
  long Word(const char* text, float x, float y, float size, float right = -1, int32_t font = 1, long page = 0) {
    const int32_t id = ++document_->lastPdfIndex;
    if (!page_(page)->words) page_(page)->words = NewHandleBudget(0);
    if (right < 0) right = x + 0.5f * size * static_cast<float>(std::strlen(text));
    RecWord* w = ::AddWord(id, page_(page)->words, x, y, right - x, font, 0, size, nullptr, 0);
    EXPECT_NE(w, nullptr);
    std::u16string units;
    for (const char* c = text; *c; ++c) units.push_back(static_cast<unsigned char>(*c));
    EXPECT_TRUE(AppendUnitsToWord(w, units.data(), static_cast<long>(units.size())));
    return CountWords(page_(page)->words) - 1;
  }
  RecWord& word(long index, long page = 0) { return *WordAt(page_(page)->words, index); }
  // The word made into a free text of its page.
  void FreeText(const char* text, float x, float y, float size, float right = -1, int32_t font = 1, long page = 0) {
    AddFreeTextFromWord(page_(page), &word(Word(text, x, y, size, right, font, page), page));
  }
  long FreeTextCount(long page = 0) { return CountFreeTexts(page_(page)->freeTexts); }
  RecFreeText& freeText(long index, long page = 0) { return *FreeTextAt(page_(page)->freeTexts, index); }
  static std::string Utf8(Handle chars) {
    std::string text;
    if (!chars) return text;
    const long units = static_cast<long>(GetHandleSize(chars) / 2);
    for (long i = 0; i < units; ++i) {
      char16_t unit;
      std::memcpy(&unit, *chars + 2 * i, 2);
      text.push_back(unit < 128 ? static_cast<char>(unit) : '?');
    }
    return text;
  }
};

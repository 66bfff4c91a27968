// A page of two staves (tops at 300 and 500, spacing 10, from x 100 to
// 900, each cut into bars 100-500 and 500-900) where a test writes text
// character by character, in text fonts 1 and 2 (no records: plain text)
// or in the music font, as word building receives it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdfcapture/capture.h"
#include "recognition/bars/bars.h"
#include "recognition/records/symbol_lists.h"
#include "recognition/words/words.h"
#include "tests/recognition/staff_page.h"
#include "toolbox/core/text_encoding.h"

constexpr int32_t kTextFont = 1, kOtherTextFont = 2;
constexpr float kCharWidth = 6, kTextSize = 10;
constexpr int32_t kQuarterHead = 207, kHalfDiminished = 12288;

class WordPage : public StaffPage {
 protected:
  void SetUp() override {
    StaffPage::SetUp();
    ASSERT_NE(document_, nullptr);
    document_->options.tempi = 1;
    document_->options.dynamics = 1;
    AddPage(0);
    AddStaff(300);
    AddStaff(500);
  }
  RecPage* page() { return page_(0); }
  Handle words() { return page()->words; }
  long WordCount() { return CountWords(page()->words); }
  RecWord* Word(long index) { return WordAt(page()->words, index); }
  std::string Text(long index) { return WordText(*Word(index)); }

  void AddStaff(float top) {
    RecStaff staff;
    std::memset(&staff, 0, sizeof staff);
    staff.staffIndex = static_cast<int16_t>(CountStaves(page()->staves));
    staff.left = kStaffLeft;
    staff.right = kStaffRight;
    staff.top = top;
    staff.bottom = top + 4 * kSpacing;
    staff.interline = kSpacing;
    staff.lineCount = 5;
    ASSERT_TRUE(AppendRecord(&page()->staves, &staff, sizeof staff));
    RecStaff* added = StaffAt(page()->staves, CountStaves(page()->staves) - 1);
    ASSERT_NE(AddStaffBar(0, added, kStaffLeft, 500), nullptr);
    ASSERT_NE(AddStaffBar(0, added, 500, kStaffRight), nullptr);
  }

  // One character at (x, y) as a symbol pass hands it over.
  bool Char(int32_t code, float x, float y, int32_t font = kTextFont, bool recognised = false) {
    CharDescription c = PageCharDescription(page(), ++document_->lastPdfIndex, x, y, kCharWidth, kTextSize, code, font);
    c.recognisedLetter = recognised;
    return AddCharToWord(document_, nullptr, c);
  }
  // The text written from x on, one character every kCharWidth; the x
  // after it.
  float Write(const std::u16string& text, float x, float y, int32_t font = kTextFont) {
    for (char16_t unit : text) {
      Char(unit, x, y, font);
      x += kCharWidth;
    }
    return x;
  }
  // A metronome note of the music font at x; the x after it.
  float Note(float x, float y, int32_t code = kQuarterHead) {
    Char(code, x, y, MusicFontIndex());
    return x + kCharWidth;
  }
  // The index of the word with that text, -1 when none.
  long Find(const std::string& text) {
    for (long i = 0; i < WordCount(); ++i)
      if (Text(i) == text) return i;
    return -1;
  }
  // The directions of the page's bars, staves and bars in order.
  std::vector<RecSymbol*> Directions() {
    std::vector<RecSymbol*> found;
    for (long s = 0; s < CountStaves(page()->staves); ++s) {
      Handle bars = StaffAt(page()->staves, s)->bars;
      for (long b = 0; b < CountBarRecords(bars); ++b) {
        Handle symbols = BarAt(bars, b)->symbols;
        for (long i = 0; i < CountSymbols(symbols); ++i)
          if (SymbolAt(symbols, i)->kind == kSymbolDirection) found.push_back(SymbolAt(symbols, i));
      }
    }
    return found;
  }
  static std::string DirectionText(const RecSymbol& symbol) {
    Handle text = symbol.direction.directionText;
    if (!text) return "";
    char* utf8 = UnicodeHandleToUtf8(text);
    std::string result = utf8 ? utf8 : "";
    if (utf8) DisposePtrBudget(utf8);
    return result;
  }
};

// One staff (top 100, spacing 10) cut into four bars, 100-300, 300-500,
// 500-700 and 700-900, where a test draws the lines of endings and octave
// shifts, writes words and puts clefs and directions into the bars. The
// error lines of the recognition log are kept for the test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pdfcapture/capture.h"
#include "pdfcapture/device/capture_services.h"
#include "recognition/bars/bars.h"
#include "recognition/endings/endings.h"
#include "recognition/records/word_records.h"
#include "tests/recognition/staff_page.h"
#include "tests/support/test_interface.h"

class EndingPage : public StaffPage {
 protected:
  void SetUp() override {
    StaffPage::SetUp();
    ASSERT_NE(document_, nullptr);
    saved_ = gCaptureFolders;
    errors_.clear();
    DiagnosticHooks::OnError() = [](const char* module, long, const char* text) {
      errors_.push_back(std::string(module) + ": " + text);
    };
    AddPage(1);
    float left = kStaffLeft;
    for (float right : {300.0f, 500.0f, 700.0f, 900.0f}) {
      ASSERT_NE(AddStaffBar(0, staff(), left, right), nullptr);
      left = right;
    }
  }
  void TearDown() override {
    gCaptureFolders = saved_;
    StaffPage::TearDown();
  }

  RecStaff* staff() { return StaffAt(page_()->staves, 0); }
  RecBar* bar(int b) { return BarAt(staff()->bars, b); }

  LineRecord* AddHorizontalLine(float left, float right, float y, float thickness = 1) {
    LineRecord line;
    std::memset(&line, 0, sizeof line);
    line.pdfIndex = ++document_->lastPdfIndex;
    line.active = 1;
    line.left = left;
    line.right = right;
    line.top = y;
    line.bottom = y + thickness;
    EXPECT_TRUE(AppendRecord(&page_()->horizontalLines, &line, sizeof line));
    return LineAt(page_()->horizontalLines, CountLineRecords(page_()->horizontalLines) - 1);
  }
  LineRecord* Vertical(long index) { return LineAt(page_()->verticalLines, index); }
  LineRecord* Horizontal(long index) { return LineAt(page_()->horizontalLines, index); }

  // A word with its baseline at y, its box rising `size` above it.
  RecWord* AddWord(const std::u16string& text, float xStart, float y, float size) {
    RecWord word;
    std::memset(&word, 0, sizeof word);
    word.id = ++document_->lastPdfIndex;
    word.x = xStart;
    word.right = xStart + 6 * static_cast<float>(text.size());
    word.y = y;
    word.box = {word.x, y - size * 0.75f, word.right, y};
    word.size = size;
    word.font = -1;
    word.chars = TextHandle(text);
    RefreshWordText(&word);
    EXPECT_TRUE(AppendRecord(&page_()->words, &word, sizeof word));
    return WordAt(page_()->words, CountWords(page_()->words) - 1);
  }

  // A symbol of the bar with its glyph box from x to x + width around y.
  RecSymbol* AddSymbol(int b, int32_t kind, int32_t glyphCode, float x, float y, float width) {
    RecSymbol symbol;
    std::memset(&symbol, 0, sizeof symbol);
    symbol.pdfIndex = ++document_->lastPdfIndex;
    symbol.kind = kind;
    symbol.glyphCode = glyphCode;
    symbol.xPage = x;
    symbol.yPage = y;
    symbol.boxLeft = x;
    symbol.boxRight = x + width;
    symbol.boxTop = y - 10;
    symbol.boxBottom = y + 10;
    symbol.tiedVoice = -1;
    symbol.beamSlope = -9999;
    EXPECT_TRUE(AppendSymbolToBar(bar(b), symbol));
    return SymbolAt(bar(b)->symbols, CountSymbols(bar(b)->symbols) - 1);
  }
  RecSymbol* AddClef(int b, float x) {
    RecSymbol* clef = AddSymbol(b, kSymbolClef, 38, x, 130, 20);
    clef->clef.clefKind = 1;
    return clef;
  }
  RecSymbol* AddOctaveMark(int b, int32_t glyphCode, float x, float y) {
    RecSymbol* mark = AddSymbol(b, kSymbolDirection, glyphCode, x, y, 14);
    mark->direction.directionKind = CvtConvertedGlyphEnOctaveShift(glyphCode);
    return mark;
  }

  // The directions of every bar of the staff with that kind.
  std::vector<RecSymbol> Directions(int32_t directionKind) {
    std::vector<RecSymbol> found;
    for (long b = 0; b < CountBarRecords(staff()->bars); ++b)
      for (long i = 0; i < CountSymbols(bar(b)->symbols); ++i) {
        const RecSymbol* s = SymbolAt(bar(b)->symbols, i);
        if (s->kind == kSymbolDirection && s->direction.directionKind == directionKind) found.push_back(*s);
      }
    return found;
  }

  static inline std::vector<std::string> errors_;
  DiagnosticHooks diagnostics_;
  CaptureFolders saved_{};
};

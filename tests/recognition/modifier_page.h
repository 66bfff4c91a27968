// A page of two staves (tops at 100 and 200, spacing 10) cut into four
// bars each, 100-300, 300-500, 500-700 and 700-900, where a test puts
// notes, rests and left-over glyphs straight into the bars; the error
// lines and document texts of the modifier pass are kept for the test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pdfcapture/capture.h"
#include "recognition/bars/bars.h"
#include "recognition/modifiers/modifiers.h"
#include "recognition/records/document_messages.h"
#include "recognition/records/effect_records.h"
#include "recognition/records/symbol_code_values.h"
#include "tests/recognition/staff_page.h"
#include "tests/support/interface_strings.h"
#include "tests/support/test_interface.h"

class ModifierPage : public StaffPage {
 protected:
  void SetUp() override {
    StaffPage::SetUp();
    ASSERT_NE(document_, nullptr);
    saved_ = gCaptureFolders;
    errors_.clear();
    DiagnosticHooks::OnError() = [](const char* module, long, const char* text) {
      errors_.push_back(std::string(module) + ": " + text);
    };
    AddPage(2);
    for (int s = 0; s < 2; ++s) {
      float left = kStaffLeft;
      for (float right : {300.0f, 500.0f, 700.0f, 900.0f}) {
        ASSERT_NE(AddStaffBar(0, StaffAt(page_()->staves, s), left, right), nullptr);
        left = right;
      }
    }
  }
  void TearDown() override {
    gCaptureFolders = saved_;
    StaffPage::TearDown();
  }

  RecStaff* staff(int s) { return StaffAt(page_()->staves, s); }
  RecBar* bar(int s, int b) { return BarAt(staff(s)->bars, b); }

  // A quarter note with its head centred on (x, y), 12 wide and one
  // spacing high; with a stem of 35 up or down when asked. The record is
  // valid until the next symbol of the bar.
  RecSymbol* AddNote(int s, int b, float x, float y, int stem = 0, int32_t kind = kSymbolNote) {
    RecSymbol symbol;
    std::memset(&symbol, 0, sizeof symbol);
    symbol.kind = kind;
    symbol.pdfIndex = ++document_->lastPdfIndex;
    symbol.xPage = x;
    symbol.yPage = y;
    symbol.boxLeft = x;
    symbol.boxRight = x + 12;
    symbol.boxTop = y - kSpacing / 2;
    symbol.boxBottom = y + kSpacing / 2;
    symbol.displayedDuration = symbol.realDuration = 40320;
    symbol.accidental = -1;
    symbol.tiedVoice = -1;
    symbol.beamSlope = -9999;
    symbol.note.PosVerticale = -9999;
    if (stem != 0) {
      symbol.note.hasStem = 1;
      symbol.note.stemDown = stem > 0;
      symbol.note.stemLength = 35;
      symbol.note.stemTop = stem > 0 ? y : y - 35;
      symbol.note.stemBottom = stem > 0 ? y + 35 : y;
    }
    EXPECT_TRUE(AppendSymbolToBar(bar(s, b), symbol));
    return LastSymbol(s, b);
  }
  RecSymbol* AddRest(int s, int b, float x, float y) { return AddNote(s, b, x, y, 0, kSymbolRest); }
  RecSymbol* LastSymbol(int s, int b) {
    Handle symbols = bar(s, b)->symbols;
    return SymbolAt(symbols, CountSymbols(symbols) - 1);
  }
  RecSymbol* Symbol(int s, int b, long i) { return SymbolAt(bar(s, b)->symbols, i); }

  // A left-over glyph of the bar with that box, anchored at its left and
  // vertical centre.
  void AddGlyph(int s, int b, int32_t code, const FloatRect& box, int16_t textChar = 0) {
    RecGlyph glyph;
    std::memset(&glyph, 0, sizeof glyph);
    glyph.pdfIndex = ++document_->lastPdfIndex;
    glyph.glyphCode = code;
    glyph.textChar = textChar;
    glyph.box = box;
    glyph.width = box.right - box.left;
    glyph.xPage = box.left;
    glyph.yPage = (box.top + box.bottom) / 2;
    glyph.textX = glyph.xPage;
    glyph.textY = box.bottom;
    glyph.XBar = glyph.xPage - bar(s, b)->xLeft;
    glyph.YBar = glyph.yPage - bar(s, b)->yTop;
    ASSERT_TRUE(AppendRecord(&bar(s, b)->characters, &glyph, sizeof glyph));
  }
  RecGlyph* Glyph(int s, int b, long i) { return GlyphAt(bar(s, b)->characters, i); }
  void Run(int s, int b) { ApplyBarModifiers(page_(), document_, staff(s), bar(s, b)); }

  std::vector<int32_t> EffectKinds(RecSymbol* symbol) {
    std::vector<int32_t> kinds;
    Handle* list = EffectListOf(symbol);
    for (long i = 0; list && i < CountEffects(*list); ++i) kinds.push_back(EffectAt(*list, i)->kind);
    return kinds;
  }
  std::vector<std::string> MessageTexts() {
    std::vector<std::string> texts;
    for (long i = 0; i < CountDocumentMessages(document_->messages); ++i)
      texts.push_back(MessageAt(document_->messages, i)->text);
    return texts;
  }

  static inline std::vector<std::string> errors_;
  DiagnosticHooks diagnostics_;
  InterfaceStrings strings_{{{131, 3, "flag alone"}, {131, 4, "mark %s alone"}}};
  CaptureFolders saved_{};
};

// Glyph codes of the music font the tests place.
constexpr int32_t kDotCode = 46, kFermataUpCode = 85, kAccentCode = 62, kArpeggioCode = 103, kTildeCode = 126;

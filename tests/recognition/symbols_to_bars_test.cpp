// Symbols leave their staff for the bar that holds them: dynamics for the
// staff above when they lie in a gap of a system, else for the staff of
// their nearest note, a time signature only in the first bar
// unless changes are asked for, never without numbers, and a symbol beyond
// the last bar line lost (reported only when the preference asks).
#include <gtest/gtest.h>

#include <cstring>

#include "recognition/recognition_options.h"
#include "recognition/records/document_messages.h"
#include "recognition/symbols/symbols.h"
#include "tests/recognition/symbol_page.h"

namespace symbols_to_bars_test {

class SymbolsToBars : public SymbolPage {
 protected:
  void SetUp() override {
    SymbolPage::SetUp();
    AddPage(3);
  }
  void TearDown() override {
    ErrorBarSymbol = 0;
    SymbolPage::TearDown();
  }
  // A symbol of that kind appended to the staff's list as the pass leaves it.
  RecSymbol* Add(int staffIndex, int32_t kind, float x, float y, float width = 10) {
    RecSymbol s;
    std::memset(&s, 0, sizeof s);
    s.pdfIndex = ++document_->lastPdfIndex;
    s.kind = kind;
    s.xPage = x;
    s.yPage = y;
    s.boxLeft = x;
    s.boxRight = x + width;
    s.boxTop = y - 5;
    s.boxBottom = y + 5;
    s.StaffLine = static_cast<int16_t>(staffIndex);
    EXPECT_TRUE(AppendRecord(&staff(staffIndex)->symbols, &s, sizeof s));
    return SymbolAt(symbols(staffIndex), CountSymbols(symbols(staffIndex)) - 1);
  }
  RecSymbol* AddTime(int staffIndex, float x, int16_t numerator, int16_t denominator) {
    RecSymbol* s = Add(staffIndex, kSymbolTimeSignature, x, 120);
    s->timeSignature.numerator = numerator;
    s->timeSignature.denominator = denominator;
    return s;
  }
  void AttachBoth() {
    AttachSymbolsToBars(document_, page_(), 1);
    AttachSymbolsToBars(document_, page_(), 0);
  }
  RecBar* bar(int staffIndex, long index) { return BarAt(staff(staffIndex)->bars, index); }
  long BarCount(int staffIndex, long index) { return CountSymbols(bar(staffIndex, index)->symbols); }
};

TEST_F(SymbolsToBars, SymbolsGoToTheBarHoldingThem) {
  CutBars(0, {300, 600, 900});
  RecSymbol* note = Add(0, kSymbolNote, 350, 120);
  note->effects = NewHandleBudget(8);  // travels with the record
  Add(0, kSymbolRest, 650, 120);
  RecGlyph glyph;
  std::memset(&glyph, 0, sizeof glyph);
  glyph.xPage = 420;
  glyph.yPage = 125;
  glyph.box = {418, 122, 422, 128};
  ASSERT_TRUE(AppendRecord(&staff(0)->modifiers, &glyph, sizeof glyph));
  AttachBoth();
  EXPECT_EQ(staff(0)->symbols, nullptr);
  EXPECT_EQ(staff(0)->modifiers, nullptr);
  EXPECT_EQ(BarCount(0, 0), 0);
  ASSERT_EQ(BarCount(0, 1), 1);
  EXPECT_FLOAT_EQ(SymbolAt(bar(0, 1)->symbols, 0)->XBar, 50);
  EXPECT_FLOAT_EQ(SymbolAt(bar(0, 1)->symbols, 0)->YBar, 20);
  EXPECT_NE(SymbolAt(bar(0, 1)->symbols, 0)->effects, nullptr);
  EXPECT_EQ(BarCount(0, 2), 1);
  ASSERT_EQ(CountGlyphs(bar(0, 1)->characters), 1);
  EXPECT_FLOAT_EQ(GlyphAt(bar(0, 1)->characters, 0)->XBar, 120);
}

TEST_F(SymbolsToBars, ASecondTimeSignatureNeedsTheChangesSwitch) {
  struct Case {
    uint8_t changes;
    long inSecondBar;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 1}}) {
    if (c.changes) {
      TearDown();
      SetUp();
    }
    document_->options.timeSignatureChanges = c.changes;
    CutBars(0, {300, 600});
    AddTime(0, 150, 3, 4);
    AddTime(0, 350, 2, 4);
    AttachBoth();
    EXPECT_EQ(BarCount(0, 0), 1);
    EXPECT_EQ(BarCount(0, 1), c.inSecondBar) << int(c.changes);
    EXPECT_FLOAT_EQ(bar(0, 0)->timeSignatureRight, 160);
  }
}

TEST_F(SymbolsToBars, TimeSignatureWithoutNumbersIsNeverStored) {
  document_->options.timeSignatureChanges = 1;
  CutBars(0, {300});
  AddTime(0, 150, 0, 4);
  AddTime(0, 200, 4, 0);
  AttachBoth();
  EXPECT_EQ(BarCount(0, 0), 0);
}

TEST_F(SymbolsToBars, SymbolBeyondTheLastBarLine) {
  struct Case {
    uint8_t preference;
    long messages;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 1}}) {
    if (c.preference) {
      TearDown();
      SetUp();
    }
    ErrorBarSymbol = c.preference;
    CutBars(0, {300, 600});
    Add(0, kSymbolNote, 700, 120);
    AttachBoth();
    EXPECT_EQ(BarCount(0, 0) + BarCount(0, 1), 0);
    EXPECT_EQ(CountDocumentMessages(document_->messages), c.messages);
    EXPECT_EQ(document_->barNotFoundCount, c.messages);
    if (c.messages) {
      EXPECT_EQ(MessageAt(document_->messages, 0)->kind, kMessageSymbolWithoutBar);
      EXPECT_FLOAT_EQ(MessageAt(document_->messages, 0)->x, 705);
      RemoveDocumentMessages(document_, 0, kMessageSymbolWithoutBar);
      EXPECT_EQ(CountDocumentMessages(document_->messages), 0);
    }
  }
}

TEST_F(SymbolsToBars, DynamicGoesToTheStaffOfItsNearestNote) {
  CutBars(0, {300, 600, 900});
  Add(0, kSymbolNote, 400, 130);
  Add(1, kSymbolNote, 420, 230);
  // Classified on staff 0, but nearer to staff 1's note.
  RecSymbol* dynamic = Add(0, kSymbolDirection, 410, 185);
  dynamic->direction.directionKind = 10;
  dynamic->direction.directionBox = {410, 180, 420, 190};
  ASSERT_TRUE(AppendDirectionText(dynamic, "f"));
  AttachBoth();
  EXPECT_EQ(Kinds(bar(0, 1)->symbols), (std::vector<int32_t>{kSymbolNote}));
  EXPECT_EQ(Kinds(bar(1, 1)->symbols), (std::vector<int32_t>{kSymbolDirection, kSymbolNote}));
}

TEST_F(SymbolsToBars, ADynamicInAGapOfASystemGoesToTheStaffAbove) {
  // Between staff 0 (100-140) and staff 1 (200-240), nearer to staff 1's
  // note: staff 0 when both staves are of one system (printed under it),
  // staff 1 when its middle stands within an interline of staff 1, the
  // nearest note's staff when the staves are of two systems.
  struct Case {
    std::vector<StaffRange> systems;
    float y;
    int staff;
  };
  const Case cases[] = {
      {{{0, 2}}, 185, 0},
      {{{0, 2}}, 193, 1},
      {{{0, 0}, {1, 2}}, 185, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    TearDown();
    SetUp();
    SetSystems(0, c.systems);
    CutBars(0, {300, 600, 900});
    Add(0, kSymbolNote, 400, 130);
    Add(1, kSymbolNote, 420, 230);
    RecSymbol* dynamic = Add(0, kSymbolDirection, 410, c.y);
    dynamic->direction.directionKind = 10;
    dynamic->direction.directionBox = {410, c.y - 5, 420, c.y + 5};
    ASSERT_TRUE(AppendDirectionText(dynamic, "f"));
    AttachBoth();
    const std::vector<int32_t> withDynamic{kSymbolDirection, kSymbolNote}, without{kSymbolNote};
    EXPECT_EQ(Kinds(bar(0, 1)->symbols), c.staff == 0 ? withDynamic : without);
    EXPECT_EQ(Kinds(bar(1, 1)->symbols), c.staff == 1 ? withDynamic : without);
  }
}

TEST_F(SymbolsToBars, ClefsSetTheBarsClefAndContentStart) {
  CutBars(0, {300, 600});
  RecSymbol* clef = Add(0, kSymbolClef, 110, 130, 20);
  clef->clef.clefKind = 2;
  Add(0, kSymbolNote, 200, 120);
  RecSymbol* unknown = Add(0, kSymbolClef, 400, 130, 20);  // a shape not recognised, later on
  unknown->clef.clefKind = 4;
  Add(0, kSymbolNote, 450, 120);
  AttachBoth();
  EXPECT_FLOAT_EQ(bar(0, 0)->contentLeft, 130);
  EXPECT_FLOAT_EQ(bar(0, 0)->clefRight, 130);
  EXPECT_EQ(bar(0, 0)->clefKind, 2);
  EXPECT_EQ(Kinds(bar(0, 1)->symbols), (std::vector<int32_t>{kSymbolNote}));
  EXPECT_EQ(bar(0, 1)->clefKind, 2);  // the staff's clef goes on
}

}  // namespace symbols_to_bars_test

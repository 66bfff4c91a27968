// Pages for the beam, tremolo and tuplet passes made in code: staff 0 of
// StaffPage cut into two bars (100-500, 500-900), notes with their stems
// put straight into the bars, oblique lines and words added to the page.
// The capture services keep the warning and error lines and name the
// interface texts for the time of a test.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "recognition/bars/bars.h"
#include "recognition/beams/beams.h"
#include "recognition/records/document_messages.h"
#include "recognition/records/word_records.h"
#include "recognition/rhythm/rhythm.h"
#include "tests/recognition/staff_page.h"
#include "tests/support/interface_strings.h"
#include "tests/support/test_interface.h"

// Heads stand on the staff's fourth line from the top; an up stem rises
// from the head's right edge 35 units, to y 95.
constexpr float kHeadY = 130, kStemTop = 95, kStemBottomDown = 165;

class BeamPage : public StaffPage {
 protected:
  void SetUp() override {
    StaffPage::SetUp();
    ASSERT_NE(document_, nullptr);
    saved_ = gCaptureFolders;
    lines_.clear();
    DiagnosticHooks::OnError() = [](const char*, long, const char* text) { lines_.push_back(std::string("E ") + text); };
    DiagnosticHooks::OnWarning() = [](const char*, long, const char* text) {
      lines_.push_back(std::string("W ") + text);
    };
    document_->options.tuplets = 1;
    document_->options.thinBeams = 0;
    document_->options.allowGraces = 1;
    AddPage(2);
    for (int s = 0; s < 2; ++s) {
      ASSERT_NE(AddStaffBar(0, StaffAt(page_()->staves, s), kStaffLeft, 500), nullptr);
      ASSERT_NE(AddStaffBar(0, StaffAt(page_()->staves, s), 500, kStaffRight), nullptr);
    }
  }
  void TearDown() override {
    DisposeWordList(page_()->words);
    page_()->words = nullptr;
    gCaptureFolders = saved_;
    StaffPage::TearDown();
  }

  RecBar* bar(long index, int staff = 0) { return BarAt(StaffAt(page_()->staves, staff)->bars, index); }
  RecSymbol& at(long index, long barIndex = 0) { return *SymbolAt(bar(barIndex)->symbols, index); }
  // For the next case of a table: staff 0's first bar empty again, and no
  // word, line or message left on the page.
  void StartAgain() {
    DisposeBarList(StaffAt(page_()->staves, 0)->bars);
    StaffAt(page_()->staves, 0)->bars = nullptr;
    ASSERT_NE(AddStaffBar(0, StaffAt(page_()->staves, 0), kStaffLeft, 500), nullptr);
    DisposeWordList(page_()->words);
    page_()->words = nullptr;
    if (page_()->obliqueLines) SetHandleSize(page_()->obliqueLines, 0);
    if (page_()->verticalLines) SetHandleSize(page_()->verticalLines, 0);
    DisposeDocumentMessages(document_);
  }


 public:
  // A quarter head at x with its stem (up from the head's right edge, or
  // down from its left edge), appended to the bar.
  static RecSymbol Note(float x, bool stemDown = false, int32_t ticks = kQuarterTicks) {
    RecSymbol s;
    std::memset(&s, 0, sizeof s);
    s.pdfIndex = static_cast<int32_t>(x);
    s.kind = kSymbolNote;
    s.glyphCode = 207;
    s.xPage = x;
    s.yPage = kHeadY;
    s.boxLeft = x;
    s.boxRight = x + 12;
    s.boxTop = kHeadY - 5;
    s.boxBottom = kHeadY + 5;
    s.boxHeight = 10;
    s.displayedDuration = s.headDuration = s.realDuration = s.compatibleDuration = ticks;
    s.accidental = -1;
    s.beamSlope = -9999;
    s.note.PosVerticale = -9999;
    s.note.hasStem = 1;
    s.note.stemDown = stemDown;
    s.note.stemX = stemDown ? x : x + 12;
    s.note.stemTop = stemDown ? kHeadY : kStemTop;
    s.note.stemBottom = stemDown ? kStemBottomDown : kHeadY;
    s.note.stemLength = 35;
    return s;
  }
  static RecSymbol Rest(float x, int32_t ticks) {
    RecSymbol s = Note(x, false, ticks);
    s.kind = kSymbolRest;
    s.note.hasStem = 0;
    return s;
  }

 protected:
  RecSymbol* Add(const RecSymbol& s, long barIndex = 0, int staff = 0) {
    EXPECT_TRUE(AppendRecord(&bar(barIndex, staff)->symbols, &s, sizeof s));
    return SymbolAt(bar(barIndex, staff)->symbols, CountSymbols(bar(barIndex, staff)->symbols) - 1);
  }
  // Quarter heads with up stems, apart by the spacing (30 unless given),
  // from x.
  void AddNotes(int count, float x = 200, float spacing = 30) {
    for (int i = 0; i < count; ++i) Add(Note(x + spacing * i));
  }
  long AddLine(float x1, float y1, float x2, float y2, float thickness = 5) {
    ObliqueLine line;
    std::memset(&line, 0, sizeof line);
    line.pdfIndex = ++document_->lastPdfIndex;
    line.obliqueId = ++document_->obliqueLineCounter;
    line.x1 = x1;
    line.y1 = y1;
    line.x2 = x2;
    line.y2 = y2;
    line.thickness = thickness;
    line.slope = (y2 - y1) / (x2 - x1);
    line.objectKind = PDF_LINE;
    EXPECT_TRUE(AppendRecord(&page_()->obliqueLines, &line, sizeof line));
    return CountObliqueLines(page_()->obliqueLines) - 1;
  }
  ObliqueLine& line(long index) { return *ObliqueLineAt(page_()->obliqueLines, index); }
  // A beam over the up stems of the notes from the first stem to the last.
  long AddBeamOver(float firstStem, float lastStem, float y = 97) { return AddLine(firstStem, y, lastStem, y); }
  // A word of the page with that text, its box centred on (x, y), 12 high;
  // its index.
  long AddWord(const char* text, float x, float y) {
    RecWord word;
    std::memset(&word, 0, sizeof word);
    word.id = ++document_->lastPdfIndex;
    word.box = {x - 4, y - 6, x + 4, y + 6};
    word.x = x - 4;
    word.y = y + 6;
    word.right = x + 4;
    word.size = 12;
    std::u16string chars;
    for (const char* c = text; *c; ++c) chars.push_back(static_cast<char16_t>(*c));
    word.chars = TextHandle(chars);
    RefreshWordText(&word);
    EXPECT_TRUE(AppendRecord(&page_()->words, &word, sizeof word));
    return CountWords(page_()->words) - 1;
  }
  RecWord& word(long index) { return *WordAt(page_()->words, index); }
  bool Logged(const std::string& line) const {
    for (const std::string& l : lines_)
      if (l == line) return true;
    return false;
  }

  static inline std::vector<std::string> lines_;
  DiagnosticHooks diagnostics_;
  // The recognition's messages (131) and the word categories (133).
  static std::vector<InterfaceStrings::Entry> Strings() {
    std::vector<InterfaceStrings::Entry> entries = InterfaceStrings::Numbered(131, 10);
    for (const InterfaceStrings::Entry& e : InterfaceStrings::Numbered(133, 40)) entries.push_back(e);
    return entries;
  }
  InterfaceStrings strings_{Strings()};
  CaptureFolders saved_{};
};

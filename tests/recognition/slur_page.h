// Pages for the slur and tablature passes made in code: the staves of
// SymbolPage with bars, notes placed straight into the bars, slur drawings
// as identified paths, and parts made of the staves' bars.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "recognition/records/document_messages.h"
#include "recognition/records/part_records.h"
#include "recognition/records/slur_records.h"
#include "recognition/records/symbol_lists.h"
#include "tests/recognition/symbol_page.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/log.h"

class SlurPage : public SymbolPage {
 protected:
  void SetUp() override {
    SymbolPage::SetUp();
    savedServices_ = gCaptureFolders;
    lines_.clear();
    DiagnosticHooks::OnTrace() = [](int, const char* text) { lines_.push_back(Trimmed(text)); };
    DiagnosticHooks::OnError() = [](const char*, long, const char* text) { lines_.push_back(std::string("E ") + text); };
    DiagnosticHooks::OnWarning() = [](const char*, long, const char* text) {
      lines_.push_back(std::string("W ") + text);
    };
  }
  void TearDown() override {
    gCaptureFolders = savedServices_;
    SymbolPage::TearDown();
  }
  static std::string Trimmed(const char* text) {
    std::string line = text;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    return line;
  }
  static long CountLines(const std::string& line) {
    long n = 0;
    for (const std::string& l : lines_) n += l == line;
    return n;
  }

  // A note head of the music font at (x, staff position) in the staff's
  // bar at x; the stored note.
  RecSymbol* AddNote(int staffIndex, float x, int16_t position, long page = 0, int32_t glyph = 98) {
    RecSymbol note;
    std::memset(&note, 0, sizeof note);
    note.pdfIndex = ++document_->lastPdfIndex;
    note.kind = kSymbolNote;
    note.glyphCode = glyph;
    const float y = PositionY(staffIndex, position);
    note.xPage = x;
    note.yPage = y;
    note.page = static_cast<int16_t>(page);
    const FloatRect box = HeadBox(x, y);
    note.boxLeft = box.left;
    note.boxTop = box.top;
    note.boxRight = box.right;
    note.boxBottom = box.bottom;
    note.tiedVoice = -1;
    note.accidental = -1;
    note.note.PosVerticale = position;
    note.displayedDuration = note.realDuration = note.compatibleDuration = 40320;
    return InsertSymbolInBar(page_(page), staffIndex, note);
  }
  // A slur drawn as a path of the music font's upper slur code.
  PDFObject* AddSlurPath(const FloatRect& box, long page = 0, int32_t code = LIAISON_SEULE_HAUT) {
    return AddPathSymbol(page, code, box);
  }
  // One part holding, in order, the bars of the given staves (taken from
  // them), every note numbered as the part's staff 0.
  RecPart* MakePart(const std::vector<std::pair<long, int>>& pageStaves) {
    RecPart part;
    std::memset(&part, 0, sizeof part);
    part.partIndex = static_cast<int32_t>(CountPartRecords(document_->parts));
    part.linkedPart = -1;
    for (const auto& [page, staffIndex] : pageStaves) {
      RecStaff* s = staff(staffIndex, page);
      for (long b = 0; b < CountBarRecords(s->bars); ++b) {
        RecBar bar = *BarAt(s->bars, b);
        bar.pageIndex = static_cast<int32_t>(page);
        bar.interline = kSpacing;
        EXPECT_TRUE(AppendRecord(&part.bars, &bar, sizeof bar));
      }
      DisposeHandleBudget(s->bars);
      s->bars = nullptr;
    }
    part.barCount = static_cast<int32_t>(CountBarRecords(part.bars));
    EXPECT_TRUE(AppendRecord(&document_->parts, &part, sizeof part));
    return PartAt(document_->parts, CountPartRecords(document_->parts) - 1);
  }
  static std::vector<SlurEnd> Ends(const RecSymbol* note) {
    std::vector<SlurEnd> ends;
    for (long i = 0; i < CountSlurEnds(note->slurs); ++i) ends.push_back(*SlurEndAt(note->slurs, i));
    return ends;
  }

  static inline std::vector<std::string> lines_;
  DiagnosticHooks diagnostics_;
  CaptureFolders savedServices_;
};

// A recognised document built from a short text description, one item a
// line ('#' starts a comment):
//   page [width height interline]      a new page (1000 2000 10)
//   staff top [lines [interline [left right]]]   a staff of the last page
//                                       (5 lines, 10, 100 900)
//   system first last                   a system of staves (bounds computed)
//   brace first last                    a brace over staves of the last system
//   name text                           the last staff's printed name
//   line x top bottom [width [glyph]]   a vertical line record (width 1)
//   bar xLeft xRight [expected=T] [start=S] [end=S] [times=N]
//       [ending=kind:numbers] [endingend=kind:numbers]
//                                       a bar of the last staff, with the
//                                       truth's expectedDuration, its
//                                       bar-line styles, the plays of its
//                                       backward repeat and its endings
//   clef left right [kind]              a clef symbol of the last staff
//   note x y [duration] [key=value ...] a note in the last bar (or staff); keys
//                                       value (displayed and real duration), dots,
//                                       stem (up, down), stemid, stemlen, width
//                                       (of the glyph; 0),
//                                       beam (state:id), tuplet (actual:normal),
//                                       staffline, accidental (its code),
//                                       position (half spaces from the
//                                       bottom line, upward negative), the
//                                       flag grace, and the truth's
//                                       onset (TimeInBar) and at (absoluteTime)
//   rest x y [duration] [key=value ...] a rest, the same way
//   time x numerator denominator        a time signature, the same way
//   symbol kind x y                     any symbol kind, the same way
//   modifier code x y                   a modifier of the last bar (or staff)
// Every id comes from the document's lastPdfIndex, as the capture's do.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "pdfcapture/capture.h"
#include "recognition/bars/bars.h"
#include "recognition/records/staff_records.h"
#include "recognition/records/system_records.h"
#include "toolbox/core/memory.h"
#include "recognition/systems/systems.h"

// Reads the next value into *value when the line holds one; a missing
// optional value keeps its default.
template <typename T>
void ReadOptional(std::istream& in, T* value) {
  T read;
  if (in >> read) *value = read;
}

// The description of a piece kept in the fixtures ("rhythm/<piece>.txt").
inline std::string ReadDescription(const std::string& piece) {
  std::ifstream in(std::string(KORVALIN_FIXTURES) + "/rhythm/" + piece + ".txt");
  EXPECT_TRUE(in) << piece;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class DescribedDocument {
 public:
  explicit DescribedDocument(const std::string& description) {
    document_ = NewRecognisedDocument(nullptr, {"described.pdf"});
    std::istringstream lines(description);
    for (std::string line; std::getline(lines, line);) Read(line);
  }
  ~DescribedDocument() { FreeRecognisedDocument(document_); }
  DescribedDocument(const DescribedDocument&) = delete;
  DescribedDocument& operator=(const DescribedDocument&) = delete;

  PDFDocument* document() { return document_; }
  RecPage* page(long index = 0) { return PageAt(document_->pages, index); }
  RecStaff* staff(long index, long pageIndex = 0) { return StaffAt(page(pageIndex)->staves, index); }
  RecSystem* system(long index, long pageIndex = 0) { return SystemAt(page(pageIndex)->systems, index); }

  // The truth a description gives: per symbol id its onset in the bar and
  // in the score (-1 when not given); per (page staff, bar) the bar's
  // expected duration.
  struct SymbolTruth {
    int32_t onset = -1;
    int32_t at = -1;
  };
  const std::map<int32_t, SymbolTruth>& symbolTruths() const { return symbolTruths_; }
  const std::map<std::pair<long, long>, int32_t>& barTruths() const { return barTruths_; }

 private:
  void Read(const std::string& text) {
    std::istringstream in(text.substr(0, text.find('#')));
    std::string word;
    if (!(in >> word)) return;
    if (word == "page") return AddPage(in);
    ASSERT_GT(CountPageRecords(document_->pages), 0) << "no page before: " << text;
    RecPage* last = page(CountPageRecords(document_->pages) - 1);
    if (word == "staff") return AddStaff(last, in);
    if (word == "system") {
      int32_t first = 0, end = 0;
      in >> first >> end;
      AddSystemRange(&last->systems, first, end);
      ComputeSystemBounds(last, last->systems);
      return;
    }
    if (word == "line") return AddLine(last, in);
    if (word == "brace") {
      ASSERT_GT(CountSystemRecords(last->systems), 0) << "no system before: " << text;
      RecPartGroup group;
      std::memset(&group, 0, sizeof group);
      group.kind = PART_GROUP_BRACE;
      in >> group.firstStaff >> group.lastStaff;
      RecSystem* system = SystemAt(last->systems, CountSystemRecords(last->systems) - 1);
      ASSERT_TRUE(AppendRecord(&system->partGroups, &group, sizeof group));
      return;
    }
    ASSERT_GT(CountStaves(last->staves), 0) << "no staff before: " << text;
    RecStaff* staff = StaffAt(last->staves, CountStaves(last->staves) - 1);
    if (word == "name") {
      std::string name;
      in >> name;
      staff->staffName.nameText = NewHandleBudget(static_cast<Size>(2 * name.size()));
      for (size_t i = 0; i < name.size(); ++i)
        reinterpret_cast<uint16_t*>(*staff->staffName.nameText)[i] = static_cast<unsigned char>(name[i]);
      return;
    }
    if (word == "bar") {
      float left = 0, right = 0;
      in >> left >> right;
      RecBar* bar = AddStaffBar(last->pageIndex, staff, left, right);
      ASSERT_NE(bar, nullptr);
      for (std::string option; in >> option;) {
        const size_t equals = option.find('=');
        const std::string key = option.substr(0, equals);
        const char* value = equals == std::string::npos ? "" : option.c_str() + equals + 1;
        if (key == "expected")
          barTruths_[{staff->staffIndex, CountBarRecords(staff->bars) - 1}] = std::atoi(value);
        else if (key == "start")
          bar->startStyle = std::atoi(value);
        else if (key == "end")
          bar->endStyle = std::atoi(value);
        else if (key == "times")
          bar->repeatCount = static_cast<int16_t>(std::atoi(value) - 1);
        else if (key == "ending")
          std::sscanf(value, "%d:%d", &bar->endingAtStart.kind, &bar->endingAtStart.numbers);
        else if (key == "endingend")
          std::sscanf(value, "%d:%d", &bar->endingAtEnd.kind, &bar->endingAtEnd.numbers);
        else
          ADD_FAILURE() << "unknown bar option: " << option;
      }
      return;
    }
    RecSymbol symbol;
    std::memset(&symbol, 0, sizeof symbol);
    symbol.pdfIndex = ++document_->lastPdfIndex;
    symbol.tiedVoice = -1;
    symbol.accidental = -1;
    if (word == "modifier") return AddModifier(staff, in);
    if (word == "clef") {
      symbol.kind = kSymbolClef;
      in >> symbol.boxLeft >> symbol.boxRight;
      symbol.clef.clefKind = 1;
      ReadOptional(in, &symbol.clef.clefKind);
      symbol.xPage = symbol.boxLeft;
      symbol.yPage = staff->top + 3 * staff->interline;
      symbol.boxTop = staff->top - staff->interline;
      symbol.boxBottom = staff->bottom + staff->interline;
    } else if (word == "time") {
      symbol.kind = kSymbolTimeSignature;
      in >> symbol.xPage >> symbol.timeSignature.numerator >> symbol.timeSignature.denominator;
      symbol.yPage = staff->top + 2 * staff->interline;
      symbol.boxLeft = symbol.xPage;
      symbol.boxRight = symbol.xPage + staff->interline;
      symbol.boxTop = staff->top;
      symbol.boxBottom = staff->bottom;
    } else {
      if (word == "note") symbol.kind = kSymbolNote;
      else if (word == "rest") symbol.kind = kSymbolRest;
      else if (word == "symbol") in >> symbol.kind;
      else FAIL() << "unknown item: " << text;
      in >> symbol.xPage >> symbol.yPage;
      symbol.realDuration = symbol.displayedDuration = 40320;
      for (std::string option; in >> option;) ReadSymbolOption(option, *staff, &symbol);
      symbol.boxLeft = symbol.xPage;
      symbol.boxRight = symbol.xPage + staff->interline;
      symbol.boxTop = symbol.yPage - staff->interline / 2;
      symbol.boxBottom = symbol.yPage + staff->interline / 2;
    }
    const long bars = CountBarRecords(staff->bars);
    if (bars > 0)
      ASSERT_TRUE(AppendSymbolToBar(BarAt(staff->bars, bars - 1), symbol));
    else
      ASSERT_TRUE(AppendRecord(&staff->symbols, &symbol, sizeof symbol));
  }

  // A bare number is the real duration; key=value and flags as listed above.
  void ReadSymbolOption(const std::string& option, const RecStaff& staff, RecSymbol* symbol) {
    const size_t equals = option.find('=');
    const std::string key = option.substr(0, equals);
    const char* value = equals == std::string::npos ? "" : option.c_str() + equals + 1;
    if (equals == std::string::npos && !option.empty() && (std::isdigit(static_cast<unsigned char>(option[0])) != 0))
      symbol->realDuration = std::atoi(option.c_str());
    else if (key == "value")
      symbol->displayedDuration = symbol->realDuration = std::atoi(value);
    else if (key == "dots")
      symbol->dots = static_cast<int16_t>(std::atoi(value));
    else if (key == "stem") {
      symbol->note.hasStem = 1;
      symbol->note.stemDown = std::strcmp(value, "down") == 0;
      if (symbol->note.stemLength == 0) symbol->note.stemLength = 3.5f * staff.interline;
    } else if (key == "stemid")
      symbol->note.stemUniqueId = std::atoi(value);
    else if (key == "stemlen")
      symbol->note.stemLength = static_cast<float>(std::atof(value));
    else if (key == "width")
      symbol->glyphWidth = static_cast<float>(std::atof(value));
    else if (key == "beam")
      std::sscanf(value, "%d:%d", &symbol->beamState, &symbol->beamUniqueId);
    else if (key == "tuplet")
      std::sscanf(value, "%hd:%hd", &symbol->multiplicateur, &symbol->diviseur);
    else if (key == "staffline")
      symbol->StaffLine = static_cast<int16_t>(std::atoi(value));
    else if (key == "grace")
      symbol->isGrace = 1;
    else if (key == "accidental")
      symbol->accidental = std::atoi(value);
    else if (key == "position")
      symbol->note.PosVerticale = static_cast<int16_t>(std::atoi(value));
    else if (key == "onset")
      symbolTruths_[symbol->pdfIndex].onset = std::atoi(value);
    else if (key == "at")
      symbolTruths_[symbol->pdfIndex].at = std::atoi(value);
    else
      ADD_FAILURE() << "unknown option: " << option;
  }

  void AddPage(std::istringstream& in) {
    RecPage page;
    std::memset(&page, 0, sizeof page);
    page.document = document_;
    page.pageIndex = static_cast<int32_t>(CountPageRecords(document_->pages));
    page.pageWidth = 1000;
    page.pageHeight = 2000;
    page.meanInterline = 10;
    ReadOptional(in, &page.pageWidth);
    ReadOptional(in, &page.pageHeight);
    ReadOptional(in, &page.meanInterline);
    ASSERT_TRUE(AppendRecord(&document_->pages, &page, sizeof page));
  }

  void AddStaff(RecPage* page, std::istringstream& in) {
    RecStaff staff;
    std::memset(&staff, 0, sizeof staff);
    staff.staffIndex = static_cast<int32_t>(CountStaves(page->staves));
    staff.partIndex = -1;
    staff.forcedPart = -1;
    staff.lineCount = 5;
    staff.interline = 10;
    staff.left = 100;
    staff.right = 900;
    in >> staff.top;
    ReadOptional(in, &staff.lineCount);
    ReadOptional(in, &staff.interline);
    ReadOptional(in, &staff.left);
    ReadOptional(in, &staff.right);
    staff.bottom = staff.top + (staff.lineCount - 1) * staff.interline;
    for (int i = 0; i < staff.lineCount && i < kMaxStaffLines; ++i) staff.lineY[i] = staff.top + i * staff.interline;
    ASSERT_TRUE(AppendRecord(&page->staves, &staff, sizeof staff));
  }

  void AddLine(RecPage* page, std::istringstream& in) {
    LineRecord line;
    std::memset(&line, 0, sizeof line);
    line.pdfIndex = ++document_->lastPdfIndex;
    line.lineId = line.pdfIndex;
    line.active = 1;
    line.pathIndex = -1;
    float width = 1;
    int glyph = 0;
    in >> line.left >> line.top >> line.bottom;
    ReadOptional(in, &width);
    ReadOptional(in, &glyph);
    line.right = line.left + width;
    line.fromChar = static_cast<uint8_t>(glyph);
    ASSERT_TRUE(AppendRecord(&page->verticalLines, &line, sizeof line));
  }

  void AddModifier(RecStaff* staff, std::istringstream& in) {
    RecGlyph modifier;
    std::memset(&modifier, 0, sizeof modifier);
    modifier.pdfIndex = ++document_->lastPdfIndex;
    in >> modifier.glyphCode >> modifier.xPage >> modifier.yPage;
    modifier.box = {modifier.xPage, modifier.yPage - staff->interline / 2, modifier.xPage + staff->interline / 2,
                    modifier.yPage + staff->interline / 2};
    const long bars = CountBarRecords(staff->bars);
    Handle* list = bars > 0 ? &BarAt(staff->bars, bars - 1)->characters : &staff->modifiers;
    if (bars > 0) {
      modifier.XBar = modifier.xPage - BarAt(staff->bars, bars - 1)->xLeft;
      modifier.YBar = modifier.yPage - BarAt(staff->bars, bars - 1)->yTop;
    }
    ASSERT_TRUE(AppendRecord(list, &modifier, sizeof modifier));
  }

  PDFDocument* document_ = nullptr;
  std::map<int32_t, SymbolTruth> symbolTruths_;
  std::map<std::pair<long, long>, int32_t> barTruths_;
};

// Pages for the symbol pass made in code: the staves of StaffPage (five
// lines at spacing 10, tops at 100, 200, ..., from x 100 to 900), with
// ledger lines, stem lines, bars, and the objects the pass reads (symbol
// paths, rectangles, images), and glyphs placed straight onto a staff.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pdfcapture/capture.h"
#include "recognition/bars/bars.h"
#include "recognition/symbols/symbols.h"
#include "tests/recognition/staff_page.h"

// A head of the music font: 12 wide and one spacing high, centred on y.
inline FloatRect HeadBox(float x, float y, float width = 12) { return {x, y - kSpacing / 2, x + width, y + kSpacing / 2}; }
// The y of a staff position (half spaces from the bottom line, negative up).
inline float PositionY(int staff, float position) { return StaffBottom(staff) + position * kSpacing / 2; }

class SymbolPage : public StaffPage {
 protected:
  void SetUp() override {
    StaffPage::SetUp();
    ASSERT_NE(document_, nullptr);
  }
  RecStaff* staff(int index, long page = 0) { return StaffAt(page_(page)->staves, index); }
  Handle symbols(int index, long page = 0) { return staff(index, page)->symbols; }

  // A short thin horizontal line centred on (x, y).
  void AddLedgerLine(long page, float x, float y, float halfLength = 9) {
    LineRecord line;
    std::memset(&line, 0, sizeof line);
    line.pdfIndex = ++document_->lastPdfIndex;
    line.active = 1;
    line.left = x - halfLength;
    line.right = x + halfLength;
    line.top = y - 0.5f;
    line.bottom = y + 0.5f;
    EXPECT_TRUE(AppendRecord(&page_(page)->horizontalLines, &line, sizeof line));
  }
  // Ledger lines one spacing apart from the staff's edge to position `to`.
  void AddLedgerLines(long page, int staffIndex, float x, int to) {
    const int step = to < 0 ? -2 : 2;
    for (int p = to < 0 ? -10 : 2; to < 0 ? p >= to : p <= to; p += step) AddLedgerLine(page, x, PositionY(staffIndex, p));
  }
  // A stem: a vertical line one unit wide, left edge at x.
  long AddStem(long page, float x, float top, float bottom) {
    const int32_t id = ++document_->lastPdfIndex;
    AddVerticalLine(page, x, top, bottom, id);
    return CountLineRecords(page_(page)->verticalLines) - 1;
  }
  LineRecord* verticalLine(long index, long page = 0) { return LineAt(page_(page)->verticalLines, index); }

  static SymbolGlyph Glyph(int32_t code, const FloatRect& box, int32_t font = 0) {
    SymbolGlyph glyph{};
    glyph.fontIndex = font;
    glyph.code = code;
    glyph.box = box;
    glyph.width = box.right - box.left;
    return glyph;
  }
  // An object of the page, counted as the capture counts them.
  PDFObject* Object(long page, int32_t kind) {
    PDFObject* object = AddObject(page, kind);
    page_(page)->objectCount = static_cast<int32_t>(CountHandleRecords(page_(page)->objects, sizeof(PDFObject)));
    return object;
  }
  // A character object at (x, y) that PlaceSymbol reads its index from.
  PDFObject* CharObject(long page, float x, float y) {
    PDFObject* object = Object(page, PDF_CHAR);
    object->x = x;
    object->y = y;
    object->character.horizontalScale = 1;
    return object;
  }
  // Matches the glyph at its anchor (x, y) and places it; the staff index,
  // -1 when it found none or was dropped.
  long Place(int32_t code, float x, float y, const FloatRect& box, long page = 0) {
    const long staffIndex = MatchSymbolToStaff(document_, x, code, y, box.right - box.left, page_(page));
    if (staffIndex < 0) return -1;
    PDFObject* object = CharObject(page, x, y);
    return PlaceSymbol(document_, object, Glyph(code, box), page_(page), staffIndex, x, y, false) ? staffIndex : -1;
  }
  // Places a symbol on a given staff, without matching.
  bool PlaceOn(int staffIndex, int32_t code, float x, float y, const FloatRect& box, long page = 0) {
    PDFObject* object = CharObject(page, x, y);
    return PlaceSymbol(document_, object, Glyph(code, box), page_(page), staffIndex, x, y, false);
  }

  // A symbol path: the record identified as the music font's code, and
  // its object with that box.
  PDFObject* AddPathSymbol(long page, int32_t code, const FloatRect& box) {
    RecPath path;
    std::memset(&path, 0, sizeof path);
    path.identification.fontIndex = MusicFontIndex();
    path.identification.symbolCode = code;
    path.complexity = 2;
    path.inked = 1;
    const long index = CountHandleRecords(document_->paths, sizeof(RecPath));
    EXPECT_TRUE(AppendRecord(&document_->paths, &path, sizeof path));
    PDFObject* object = Object(page, PDF_PATH);
    object->x = box.left;
    object->y = box.bottom;
    object->path.pathIndex = static_cast<int32_t>(index);
    object->path.box = box;
    return object;
  }
  PDFObject* AddFilledRectangle(long page, const FloatRect& rect) {
    PDFObject* object = Object(page, PDF_FRAME);
    object->x = rect.left;
    object->y = rect.top;
    object->frame.drawMode = FILL;
    object->frame.x1 = rect.left;
    object->frame.y1 = rect.top;
    object->frame.x2 = rect.right;
    object->frame.y2 = rect.bottom;
    return object;
  }
  // Bars of equal width over every staff of the page.
  void CutBars(long page, const std::vector<float>& barLines) {
    for (int s = 0; s < CountStaves(page_(page)->staves); ++s) {
      float left = kStaffLeft;
      for (float right : barLines) {
        ASSERT_NE(AddStaffBar(static_cast<int32_t>(page), staff(s, page), left, right), nullptr);
        left = right;
      }
    }
  }
  std::vector<int32_t> Kinds(Handle list) {
    std::vector<int32_t> kinds;
    for (long i = 0; i < CountSymbols(list); ++i) kinds.push_back(SymbolAt(list, i)->kind);
    return kinds;
  }
};

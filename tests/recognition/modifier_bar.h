// Bars with notes and the glyphs left beside them, made in code: the two
// staves of BeamPage (five lines at spacing 10, tops at 100 and 200) each
// cut into bars 100-500 and 500-900. Notes are quarter heads 12 wide and
// one spacing high centred on their staff position, each on its own stem;
// accidentals are glyphs 8 wide and 24 high centred on theirs.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "pdfcapture/capture.h"
#include "recognition/bars/bars.h"
#include "recognition/records/effect_records.h"
#include "tests/recognition/beam_page.h"

constexpr int32_t kQuarter = kQuarterTicks;

// The y of a staff position: half spaces from the bottom line, up negative.
inline float PositionOnStaff(int staff, int position) { return StaffBottom(staff) + position * kSpacing / 2; }

class ModifierBar : public BeamPage {
 protected:
  void SetUp() override {
    BeamPage::SetUp();
    document_->options.keyChanges = 0;
  }

  RecBar* bar(long index = 0, int staff = 0) { return BeamPage::bar(index, staff); }
  RecSymbol& symbol(long index, long barIndex = 0, int staff = 0) {
    return *SymbolAt(bar(barIndex, staff)->symbols, index);
  }
  RecGlyph& glyph(long index, long barIndex = 0, int staff = 0) {
    return *GlyphAt(bar(barIndex, staff)->characters, index);
  }

  // A quarter note at x on the staff position, its stem up from the head's
  // right edge (or down from its left edge) 35 long; its index in the bar.
  long AddNote(float x, int position, long barIndex = 0, int staff = 0, bool stemDown = false) {
    RecSymbol s = Note(x, stemDown);
    const float dy = PositionOnStaff(staff, position) - s.yPage;
    s.pdfIndex = ++document_->lastPdfIndex;
    s.yPage += dy;
    s.boxTop += dy;
    s.boxBottom += dy;
    s.note.stemTop += dy;
    s.note.stemBottom += dy;
    s.note.PosVerticale = static_cast<int16_t>(position);
    s.note.stemUniqueId = ++document_->lastPdfIndex;
    return Append(s, barIndex, staff);
  }
  long AddRest(float x, const FloatRect& box, long barIndex = 0, int staff = 0) {
    RecSymbol s = Rest(x, kQuarter);
    s.pdfIndex = ++document_->lastPdfIndex;
    s.glyphCode = 206;
    s.yPage = box.bottom;
    s.boxLeft = box.left;
    s.boxTop = box.top;
    s.boxRight = box.right;
    s.boxBottom = box.bottom;
    s.note.PosVerticale = -4;
    return Append(s, barIndex, staff);
  }
  // A clef or a time signature spanning left to right over the staff.
  long AddStaffSymbol(int32_t kind, float left, float right, long barIndex = 0, int staff = 0) {
    RecSymbol s;
    std::memset(&s, 0, sizeof s);
    s.pdfIndex = ++document_->lastPdfIndex;
    s.kind = kind;
    s.xPage = left;
    s.yPage = StaffBottom(staff);
    s.boxLeft = left;
    s.boxRight = right;
    s.boxTop = StaffTop(staff) - 5;
    s.boxBottom = StaffBottom(staff) + 5;
    s.accidental = -1;
    if (kind == kSymbolClef) s.clef.clefKind = 1;
    return Append(s, barIndex, staff);
  }
  long Append(const RecSymbol& s, long barIndex, int staff) {
    EXPECT_TRUE(AppendSymbolToBar(bar(barIndex, staff), s));
    return CountSymbols(bar(barIndex, staff)->symbols) - 1;
  }

  // A glyph of the bar with its anchor at (x, y); its index.
  long AddGlyph(int32_t code, const FloatRect& box, float x, float y, long barIndex = 0, int staff = 0) {
    RecGlyph g;
    std::memset(&g, 0, sizeof g);
    g.pdfIndex = ++document_->lastPdfIndex;
    g.glyphCode = code;
    g.xPage = x;
    g.yPage = y;
    g.box = box;
    g.width = box.right - box.left;
    g.XBar = x - bar(barIndex, staff)->xLeft;
    g.YBar = y - bar(barIndex, staff)->yTop;
    RecBar* b = bar(barIndex, staff);
    g.indexInBar = static_cast<int32_t>(CountGlyphs(b->characters));
    EXPECT_TRUE(AppendRecord(&b->characters, &g, sizeof g));
    return CountGlyphs(b->characters) - 1;
  }
  long AddAccidental(int32_t code, float x, int position, long barIndex = 0, int staff = 0) {
    const float y = PositionOnStaff(staff, position);
    return AddGlyph(code, {x, y - 12, x + 8, y + 12}, x, y, barIndex, staff);
  }
  // A dot 3 wide centred on (x + 1.5, y).
  long AddDot(float x, float y, long barIndex = 0, int staff = 0) {
    return AddGlyph(46, {x, y - 1.5f, x + 3, y + 1.5f}, x, y, barIndex, staff);
  }
};

// Parts and bars built directly for the rhythm tests: a document whose
// parts hold bars of width 400 (interline 10) and the notes, rests and
// time signatures put into them, without pages or staves.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pdfcapture/capture.h"
#include "recognition/bars/bars.h"
#include "recognition/parts/part_table.h"
#include "recognition/rhythm/rhythm.h"

// One symbol as a test describes it; chained setters.
struct Sym {
  RecSymbol s;
  // The head's box is 10 wide from x and runs from 15 to 25, centred on the default y of 20.
  Sym(int32_t kind, float x, int32_t duration) {
    // Clearing comes first, so fields not set below are 0; the -1 and -9999 values must follow it.
    std::memset(&s, 0, sizeof s);
    s.kind = kind;
    s.xPage = x;
    s.yPage = 20;
    s.displayedDuration = s.realDuration = duration;
    s.tiedVoice = -1;
    s.accidental = -1;
    s.beamSlope = -9999;
    s.note.PosVerticale = -9999;
    s.boxLeft = x;
    s.boxRight = x + 10;
    s.boxTop = 15;
    s.boxBottom = 25;
  }
  // The box moves by the difference from the old yPage, which is therefore replaced last: y(30)
  // takes 15 to 25 down to 25 to 35.
  Sym& y(float value) {
    s.boxTop += value - s.yPage;
    s.boxBottom += value - s.yPage;
    s.yPage = value;
    return *this;
  }
  // Heads given the same id share one stem, which is how a test builds a chord.
  Sym& stem(int32_t id, bool down, float length = 35) {
    s.note.hasStem = 1;
    s.note.stemUniqueId = id;
    s.note.stemDown = down;
    s.note.stemLength = length;
    return *this;
  }
  // State 1 begins a beam, 2 continues it and 3 ends it; the id ties the group together.
  Sym& beam(int32_t state, int32_t id) {
    s.beamState = state;
    s.beamUniqueId = id;
    return *this;
  }
  // The durations stay undotted: a dotted quarter is a quarter with dots(1).
  Sym& dots(int16_t n) {
    s.dots = n;
    return *this;
  }
  // With 3 and 2, an eighth of 20160 ticks lasts 13440.
  Sym& tuplet(int16_t actual, int16_t normal) {
    s.multiplicateur = actual;
    s.diviseur = normal;
    return *this;
  }
  Sym& grace() {
    s.isGrace = 1;
    return *this;
  }
  Sym& staff(int16_t n) {
    s.staff = n;
    return *this;
  }
  Sym& glyph(int32_t code) {
    s.glyphCode = code;
    return *this;
  }
};

inline Sym Note(float x, int32_t duration = kQuarterTicks) { return Sym(kSymbolNote, x, duration); }
inline Sym Rest(float x, int32_t duration = kQuarterTicks) { return Sym(kSymbolRest, x, duration); }
inline Sym Time(float x, int16_t numerator, int16_t denominator) {
  Sym t(kSymbolTimeSignature, x, 0);
  t.s.timeSignature.numerator = numerator;
  t.s.timeSignature.denominator = denominator;
  return t;
}

// Owns the recognised document and frees it on destruction, so copying is disabled to prevent a
// second free.
class RhythmDocument {
 public:
  RhythmDocument() { document_ = NewRecognisedDocument(nullptr, {"rhythm.pdf"}); }
  ~RhythmDocument() { FreeRecognisedDocument(document_); }
  RhythmDocument(const RhythmDocument&) = delete;
  RhythmDocument& operator=(const RhythmDocument&) = delete;

  PDFDocument* document() { return document_; }
  long AddPart(int16_t staves = 1) {
    const long p = AddPartRecord(document_);
    EXPECT_GE(p, 0);
    part(p)->staffCount = staves;
    return p;
  }
  RecPart* part(long p) { return PartAt(document_->parts, p); }
  // A bar of the part with its symbols, in the order given.
  RecBar* AddBar(long p, const std::vector<Sym>& symbols) {
    // The leading colons reach the free function, which this method's own name hides.
    RecBar* bar = ::AddBar(&part(p)->bars, 1);
    EXPECT_NE(bar, nullptr);
    bar->xLeft = 0;
    bar->xRight = 400;
    bar->width = 400;
    bar->yTop = 0;
    bar->yBottom = 40;
    bar->interline = 10;
    // Symbols are appended without sorting, so the caller lists them by x. EXPECT is used because
    // ASSERT needs a function returning void.
    for (const Sym& symbol : symbols) EXPECT_TRUE(AppendSymbolToBar(bar, symbol.s));
    return bar;
  }
  RecBar* bar(long p, long b) { return BarAt(part(p)->bars, b); }
  // Gives a reference without a check, so the index must be below count().
  RecSymbol& at(long p, long b, long i) { return *SymbolAt(bar(p, b)->symbols, i); }
  long count(long p, long b) { return CountSymbols(bar(p, b)->symbols); }

 private:
  PDFDocument* document_ = nullptr;
};

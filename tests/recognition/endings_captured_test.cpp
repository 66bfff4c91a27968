// Ending brackets and octave-shift lines drawn in small PDFs and recognised
// whole, as a job does: the strokes and words come through the capture,
// staff, line, bar and word passes before the endings and shifts are read.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "recognition/document_driver.h"
#include "tests/pdfcapture/micro_pdf.h"
#include "tests/recognition/identified_pdf.h"

namespace endings_captured_test {

using namespace identified;

// Page of 600 x 800 points; one staff of spacing 8 points, top line at 650
// points up the page, from 50 to 550, cut into four bars of 125 points.
constexpr double kTop = 650, kSpacing = 8, kLeft = 50, kRight = 550, kBarWidth = 125;

// A filled rectangle, in points (y up the page).
std::string Box(double left, double bottom, double right, double top) {
  char text[120];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f %.2f re f\n", left, bottom, right - left, top - bottom);
  return text;
}

std::string Staff() {
  std::string content = "0 0 0 rg\n";
  for (int line = 0; line < 5; ++line) content += Box(kLeft, kTop - line * kSpacing - 0.4, kRight, kTop - line * kSpacing + 0.4);
  for (int bar = 0; bar <= 4; ++bar) {
    const double x = kLeft + bar * kBarWidth;
    content += Box(x - 0.5, kTop - 4 * kSpacing - 0.4, x + 0.5, kTop + 0.4);
  }
  return content;
}

std::string Text(const char* text, double x, double baseline, double size = 10) {
  char content[160];
  std::snprintf(content, sizeof content, "BT /F1 %.1f Tf %.2f %.2f Td (%s) Tj ET\n", size, x, baseline, text);
  return content;
}

// The bracket over the second bar: a hook down at its left, the line 20
// points over the staff, and (closed) a hook down at its right.
std::string Bracket(bool closed) {
  const double left = kLeft + kBarWidth + 3, right = kLeft + 2 * kBarWidth - 3, line = kTop + 20;
  std::string content = Box(left, line - 10, left + 0.8, line) + Box(left, line - 0.8, right, line);
  if (closed) content += Box(right - 0.8, line - 10, right, line);
  return content;
}

class EndingsCaptured : public RecognisedPdf {
 protected:
  void SetUp() override {
    RecognisedPdf::SetUp();
    if (IsSkipped()) return;
    folder_ = MakeTestFolder("korvalin-endings");
    ASSERT_FALSE(folder_.empty());
  }
  void TearDown() override {
    RecognisedPdf::TearDown();
    if (!folder_.empty()) RemoveTestFolder(folder_);
    folder_.clear();
  }
  // The staff bars of a page of the staff and this drawing, recognised with
  // nothing kept from a page before.
  Handle Recognise(const std::string& drawing) {
    TearDown();
    SetUp();
    MicroPdf pdf;
    pdf.width = 600;
    pdf.height = 800;
    pdf.pages = {Staff() + drawing};
    const std::string path = folder_ + "/endings.pdf";
    EXPECT_TRUE(WriteMicroPdf(path, pdf));
    ProcessPDFDocument(path.c_str(), 1, 9999, nullptr);
    PDFDocument* document = DriverDocument();
    if (!document || CountPageRecords(document->pages) < 1) return nullptr;
    RecPage* page = PageAt(document->pages, 0);
    if (CountStaves(page->staves) != 1) return nullptr;
    return StaffAt(page->staves, 0)->bars;
  }
  std::string folder_;
};

TEST_F(EndingsCaptured, ABracketMarksItsBarsWithTheNumbersWritten) {
  struct Case {
    const char* title;
    std::string drawing;
    uint32_t mask;  // on the second bar's start, and its end when closed
    bool closed;
  };
  const double numberX = kLeft + kBarWidth + 6, baseline = kTop + 11;
  const Case cases[] = {
      {"1. closed", Bracket(true) + Text("1.", numberX, baseline), 1, true},
      {"1.2. closed", Bracket(true) + Text("1.2.", numberX, baseline), 3, true},
      {"no readable number", Bracket(true) + Text("a.", numberX, baseline), 0, false},
      {"a box", Bracket(true) + Box(kLeft + kBarWidth + 3, kTop + 10, kLeft + 2 * kBarWidth - 3, kTop + 10.8) +
                    Text("1.", numberX, baseline),
       0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Handle bars = Recognise(c.drawing);
    ASSERT_NE(bars, nullptr);
    ASSERT_EQ(CountBarRecords(bars), 4);
    const RecBar& second = *BarAt(bars, 1);
    EXPECT_EQ(second.endingAtStart.kind, c.mask ? 1 : 0);
    EXPECT_EQ(second.endingAtStart.numbers, c.mask);
    EXPECT_EQ(second.endingAtEnd.kind, c.closed ? 2 : 0);
    EXPECT_EQ(second.endingAtEnd.numbers, c.closed ? c.mask : 0u);
    for (int b : {0, 2, 3}) {
      EXPECT_EQ(BarAt(bars, b)->endingAtStart.kind, 0) << b;
      EXPECT_EQ(BarAt(bars, b)->endingAtEnd.kind, 0) << b;
    }
  }
}

// "8va" over the third bar: its end mark lies at the last of five dashes,
// or one interline (16 page units) after the mark without them.
TEST_F(EndingsCaptured, AnOctaveShiftTextEndsAtItsLastDash) {
  const double markX = kLeft + 2 * kBarWidth + 5, baseline = kTop + 14;
  std::string dashes;
  for (int d = 0; d < 5; ++d) {
    const double x = markX + 22 + d * 8;
    dashes += Box(x, baseline + 3, x + 4, baseline + 3.8);
  }
  struct Case {
    const char* title;
    std::string drawing;
    float endX;  // page units
  };
  const Case cases[] = {
      {"five dashes", Text("8va", markX, baseline) + dashes, float(2 * (markX + 22 + 4 * 8 + 4))},
      {"no dash", Text("8va", markX, baseline), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Handle bars = Recognise(c.drawing);
    ASSERT_NE(bars, nullptr);
    std::vector<const RecSymbol*> starts, ends;
    for (long b = 0; b < CountBarRecords(bars); ++b)
      for (long i = 0; i < CountSymbols(BarAt(bars, b)->symbols); ++i) {
        const RecSymbol* s = SymbolAt(BarAt(bars, b)->symbols, i);
        if (s->kind != kSymbolDirection) continue;
        if (s->direction.directionKind == kDirection8va) starts.push_back(s);
        if (s->direction.directionKind == kDirection8va + 1) ends.push_back(s);
      }
    ASSERT_EQ(starts.size(), 1u);
    ASSERT_EQ(ends.size(), 1u);
    const float interline = 2 * kSpacing;
    const float endX = c.endX > 0 ? c.endX : starts[0]->xPage + interline;
    // The end mark stands an eighth of an interline short of the line's end.
    EXPECT_NEAR(ends[0]->xPage, endX - interline / 8, 1.0f);
  }
}

}  // namespace endings_captured_test

// Growable text buffers: growth in steps, prepending, the line pieces and
// the compaction of decimal numbers in formatted pieces.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "toolbox/graphics/svg.h"

namespace svg_buffers_test {

std::string Text(const SVGBuffer& b) { return std::string(*b.handle, size_t(b.length)); }

TEST(SVGBuffers, AppendGrowsByTheStepOnlyWhenNeeded) {
  SVGBuffer* b = SVGBufferNew();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->growthStep, 100000);
  SVGBufferAppend("abc", b, 3);
  EXPECT_EQ(b->capacity, 0 + 3 + 100000);
  EXPECT_EQ(GetHandleSize(b->handle), b->capacity);
  // Exactly filling the capacity does not grow it.
  std::string filler(size_t(b->capacity - b->length), 'x');
  SVGBufferAppend(filler.data(), b, int32_t(filler.size()));
  EXPECT_EQ(b->capacity, 100003);
  EXPECT_EQ(b->length, 100003);
  SVGBufferAppend("y", b, 1);
  EXPECT_EQ(b->capacity, 100003 + 1 + 100000);
  EXPECT_EQ(Text(*b).substr(0, 4), "abcx");
  EXPECT_EQ(Text(*b).back(), 'y');
  SVGBufferDispose(b);
}

TEST(SVGBuffers, InitTakesTheHandleAndItsText) {
  Handle h = NewHandleGuarded(5);
  std::memcpy(*h, "hello", 5);
  SVGBuffer b;
  SVGBufferInit(h, &b);
  EXPECT_EQ(b.capacity, 5);
  EXPECT_EQ(b.length, 5);
  SVGBufferPrepend(">> ", &b, 3);
  SVGBufferAppend(" <<", &b, 3);
  EXPECT_EQ(Text(b), ">> hello <<");
  DisposeHandleGuarded(h);
}

struct CompactionCase {
  const char* piece;
  const char* expected;
};

TEST(SVGBuffers, NumberCompactionTable) {
  const CompactionCase cases[] = {
      {"x=\"0.50\" y=\"2.00\"", "x=\"0.5\" y=\"2\""},
      {"M 1.50 2.50", "M 1.5 2.50"},  // the number ending the piece keeps its zeros
      {"width=\"12.50\"", "width=\"12.5\""},
      {"a 3.00 b", "a 3 b"},
      {"opacity:1.000;", "opacity:1;"},
      {"stroke-width:0.25;", "stroke-width:0.25;"},
      {"100;", "100;"},              // integers stay
      {"x=\"10\" y=\"200\"", "x=\"10\" y=\"200\""},
      {"fill:#000000;", "fill:#000000;"},  // colours are not numbers with a point
      {"0.00 ", "0 "},
      {"-4.10,", "-4.1,"},
      {"<?xml version=\"1.0\"?>", "<?xml version=\"1.0\"?>"},
      {"", ""},
      {"7.", "7."},
  };
  for (const CompactionCase& c : cases) {
    char piece[kSVGLineBufferSize];
    std::snprintf(piece, sizeof piece, "%s", c.piece);
    CompactSVGNumberText(piece);
    EXPECT_STREQ(piece, c.expected) << "piece: " << c.piece;
  }
}

TEST(SVGBuffers, PrintfCompactsAndCutsLongPieces) {
  SVGPrintf("<rect x=\"%.2f\" y=\"%.2f\"", 12.5, 3.0);
  EXPECT_STREQ(SVGLineBuffer, "<rect x=\"12.5\" y=\"3\"");
  std::string longText(5000, 'a');
  SVGPrintf("%s", longText.c_str());
  EXPECT_EQ(std::strlen(SVGLineBuffer), size_t(kSVGLineBufferSize - 1));
}

TEST(SVGBuffers, PrependLineToDefsPutsTheHeaderFirst) {
  Handle output = NewHandleGuarded(0);
  BeginSVGOutput(output);
  ASSERT_EQ(std::string(*gSVGState.definitions.handle, 7), "<defs>\r");
  SVGPrintf("<svg width=\"%d\">", 10);
  SVGPrependLineToDefs();
  EXPECT_EQ(Text(gSVGState.definitions), "<svg width=\"10\"><defs>\r\r\n");
  SVGAppendDefsLine("<!-- x -->");
  EXPECT_EQ(Text(gSVGState.definitions), "<svg width=\"10\"><defs>\r\r\n<!-- x -->\r");
  SVGPrintLine("<g id=\"%s\">", "n");
  EXPECT_EQ(Text(gSVGState.output), "<g id=\"n\">\r\n");
  WriteSVGFontDefs();
  DisposeHandleGuarded(output);
}

}  // namespace svg_buffers_test

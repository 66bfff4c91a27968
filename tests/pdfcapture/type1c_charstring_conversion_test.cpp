// Type 2 charstrings become the outline items of the Type 1 layout: width,
// path closing, the line and curve shorthands, hints and masks.
#include <gtest/gtest.h>

#include "type1c_test_font.h"

namespace type1c_charstring_conversion_test {

using namespace type1c_test;
using G = std::vector<OutlineItem>;

// Short names for the items that recur in the table; the values are those of GlyphOp, so
// expectations follow any change there.
constexpr int kHsbw = GlyphOp::HSBW;
constexpr int kClose = GlyphOp::CLOSEPATH;
constexpr int kEnd = GlyphOp::END;
constexpr int kEndChar = GlyphOp::ENDCHAR;
constexpr int kCurve = GlyphOp::RRCURVETO;

// One row of the table. The name appears only in the failure message, and the charstring is text
// for Cs, where #15 stands for a raw hex byte, as needed after hintmask.
struct Case {
  const char* name;
  const char* charstring;
  // The list must match completely and in order, and it ends with the end marker in every row,
  // even when the charstring has no endchar. For "1 2 3 4 5 hvcurveto" the first tangent is (1,
  // 0), then comes (2, 3), and the last two operands are dy 4 and dx 5, so the item reads 1 0 2 3
  // 5 4.
  G expected;  // with defaultWidthX 500, nominalWidthX 600
};

// An extra operand before the first stem, move or endchar is the width, added to nominalWidthX: 50
// gives 650, -20 gives 580. Without one the width is the default 500. Stem operands are steps from
// the previous edge: 10 20 30 -21 gives a stem from 10 to 30, then a start at 60 going back 21,
// which is stored as 39 with width 21. An open path is closed before the next move or endchar, but
// a move with nothing drawn after it gets no CLOSEPATH.
const Case kCases[] = {
    {"width before hmoveto over nominal", "50 100 hmoveto endchar",
     {{kHsbw, {0, 650}}, {GlyphOp::HMOVETO, {100}}, {kEndChar, {}}, {kEnd, {}}}},
    {"no width operand takes default", "100 hmoveto endchar",
     {{kHsbw, {0, 500}}, {GlyphOp::HMOVETO, {100}}, {kEndChar, {}}, {kEnd, {}}}},
    {"width on rmoveto with three operands", "-20 10 20 rmoveto endchar",
     {{kHsbw, {0, 580}}, {GlyphOp::RMOVETO, {10, 20}}, {kEndChar, {}}, {kEnd, {}}}},
    {"width on endchar alone", "7 endchar", {{kHsbw, {0, 607}}, {kEndChar, {}}, {kEnd, {}}}},
    {"close before second move and endchar",
     "10 20 rmoveto 30 0 rlineto 0 40 rlineto 50 60 rmoveto 5 5 rlineto endchar",
     {{kHsbw, {0, 500}},
      {GlyphOp::RMOVETO, {10, 20}},
      {GlyphOp::RLINETO, {30, 0}},
      {GlyphOp::RLINETO, {0, 40}},
      {kClose, {1}},
      {GlyphOp::RMOVETO, {50, 60}},
      {GlyphOp::RLINETO, {5, 5}},
      {kClose, {1}},
      {kEndChar, {}},
      {kEnd, {}}}},
    {"hlineto alternates from horizontal", "0 vmoveto 10 20 30 40 hlineto endchar",
     {{kHsbw, {0, 500}},
      {GlyphOp::VMOVETO, {0}},
      {GlyphOp::HLINETO, {10}},
      {GlyphOp::VLINETO, {20}},
      {GlyphOp::HLINETO, {30}},
      {GlyphOp::VLINETO, {40}},
      {kClose, {1}},
      {kEndChar, {}},
      {kEnd, {}}}},
    {"vlineto alternates from vertical", "0 hmoveto 10 20 30 vlineto endchar",
     {{kHsbw, {0, 500}},
      {GlyphOp::HMOVETO, {0}},
      {GlyphOp::VLINETO, {10}},
      {GlyphOp::HLINETO, {20}},
      {GlyphOp::VLINETO, {30}},
      {kClose, {1}},
      {kEndChar, {}},
      {kEnd, {}}}},
    {"stems are absolute, negative width turned round", "10 20 30 -21 hstem endchar",
     {{kHsbw, {0, 500}}, {GlyphOp::HSTEM, {10, 20, 39, 21}}, {kEndChar, {}}, {kEnd, {}}}},
    {"odd stem count carries the width", "100 5 6 vstem endchar",
     {{kHsbw, {0, 700}}, {GlyphOp::VSTEM, {5, 6}}, {kEndChar, {}}, {kEnd, {}}}},
    // Two hints need one mask byte; 0x15 would read as rmoveto if not skipped.
    {"hint mask bytes are skipped", "1 2 hstemhm 3 4 hintmask #15 9 hmoveto endchar",
     {{kHsbw, {0, 500}}, {GlyphOp::HMOVETO, {9}}, {kEndChar, {}}, {kEnd, {}}}},
    {"vhcurveto alternates, five operands end in rrcurveto",
     "0 0 rmoveto 1 2 3 4 5 6 7 8 vhcurveto 1 2 3 4 5 vhcurveto endchar",
     {{kHsbw, {0, 500}},
      {GlyphOp::RMOVETO, {0, 0}},
      {GlyphOp::VHCURVETO, {1, 2, 3, 4}},
      {GlyphOp::HVCURVETO, {5, 6, 7, 8}},
      {kCurve, {0, 1, 2, 3, 4, 5}},
      {kClose, {1}},
      {kEndChar, {}},
      {kEnd, {}}}},
    {"hvcurveto with five operands", "0 0 rmoveto 1 2 3 4 5 hvcurveto endchar",
     {{kHsbw, {0, 500}},
      {GlyphOp::RMOVETO, {0, 0}},
      {kCurve, {1, 0, 2, 3, 5, 4}},
      {kClose, {1}},
      {kEndChar, {}},
      {kEnd, {}}}},
    {"vvcurveto and hhcurveto with leading operand",
     "0 0 rmoveto 1 2 3 4 5 vvcurveto 1 2 3 4 5 hhcurveto endchar",
     {{kHsbw, {0, 500}},
      {GlyphOp::RMOVETO, {0, 0}},
      {kCurve, {1, 2, 3, 4, 0, 5}},
      {kCurve, {2, 1, 3, 4, 5, 0}},
      {kClose, {1}},
      {kEndChar, {}},
      {kEnd, {}}}},
    {"rcurveline and rlinecurve",
     "0 0 rmoveto 1 2 3 4 5 6 7 8 rcurveline 1 2 3 4 5 6 7 8 rlinecurve endchar",
     {{kHsbw, {0, 500}},
      {GlyphOp::RMOVETO, {0, 0}},
      {kCurve, {1, 2, 3, 4, 5, 6}},
      {GlyphOp::RLINETO, {7, 8}},
      {GlyphOp::RLINETO, {1, 2}},
      {kCurve, {3, 4, 5, 6, 7, 8}},
      {kClose, {1}},
      {kEndChar, {}},
      {kEnd, {}}}},
    {"hflex and flex1",
     "0 0 rmoveto 1 2 3 4 5 6 7 hflex 1 2 3 4 5 6 7 8 9 10 11 flex1 endchar",
     {{kHsbw, {0, 500}},
      {GlyphOp::RMOVETO, {0, 0}},
      {kCurve, {1, 0, 2, 3, 4, 0}},
      {kCurve, {5, 0, 6, -3, 7, 0}},
      {kCurve, {1, 2, 3, 4, 5, 6}},
      // dx 25 against dy 30: the last point keeps x and takes d6 as y
      {kCurve, {7, 8, 9, 10, -25, 11}},
      {kClose, {1}},
      {kEndChar, {}},
      {kEnd, {}}}},
    {"accented character", "0 0 rmoveto 5 5 rlineto 10 20 65 97 endchar",
     {{kHsbw, {0, 500}},
      {GlyphOp::RMOVETO, {0, 0}},
      {GlyphOp::RLINETO, {5, 5}},
      {kClose, {1}},
      {GlyphOp::SEAC, {0, 10, 20, 65, 97}},
      {kEnd, {}}}},
    {"fixed-point operand and arithmetic dropped", "1.5 2 add 0.25 hmoveto endchar",
     {{kHsbw, {0, 500}}, {GlyphOp::HMOVETO, {0.25}}, {kEndChar, {}}, {kEnd, {}}}},
    {"missing endchar still ends the stream", "10 hmoveto 5 hlineto",
     {{kHsbw, {0, 500}}, {GlyphOp::HMOVETO, {10}}, {GlyphOp::HLINETO, {5}}, {kEnd, {}}}},
};

// Carries no state of its own; it only ties the table rows to the test body below.
class CharstringConversion : public ::testing::TestWithParam<Case> {};

TEST_P(CharstringConversion, WritesTheItems) {
  const Case& c = GetParam();
  TestCff cff;
  // The default and nominal widths differ, so the HSBW item shows which of them was used.
  cff.fonts[0].defaultWidthX = 500;
  cff.fonts[0].nominalWidthX = 600;
  // Glyph 0 is a bare endchar in the place of .notdef, so the charstring under test is glyph 1.
  cff.charstrings = {Cs("endchar"), Cs(c.charstring)};
  LoadedFont font(cff.Build());
  // Stops here when the font does not load, since reading a glyph from it would tell nothing about
  // the conversion.
  ASSERT_TRUE(font.ok);
  const G got = font.Glyph(1);
  // Both lists are printed in full, because a row's number alone does not show which item went
  // wrong.
  EXPECT_EQ(got, c.expected) << c.name << "\n got: " << Describe(got)
                             << "\nwant: " << Describe(c.expected);
}

// The prefix makes the suite Type2/CharstringConversion, apart from the plain TEST of the same
// name below. Rows are numbered from 0 in table order, so a row inserted in the middle renumbers
// those after it.
INSTANTIATE_TEST_SUITE_P(Type2, CharstringConversion, ::testing::ValuesIn(kCases));

TEST(CharstringConversion, OperandsBeyondFortyEightAreDropped) {
  std::string text;
  // The 60 operands follow a finished rmoveto, so they all pile up on an empty stack, 12 more than
  // the 48 a Type 2 stack holds.
  for (int i = 0; i < 60; ++i) text += "1 ";
  TestCff cff;
  cff.charstrings = {Cs("0 0 rmoveto " + text + "hlineto endchar")};
  LoadedFont font(cff.Build());
  ASSERT_TRUE(font.ok);
  int lines = 0;
  // The operator hlineto draws one line for each operand and switches direction each time, so both
  // line items have to be counted: 48 operands give 24 horizontal and 24 vertical lines.
  for (const OutlineItem& item : font.Glyph(0))
    lines += item.op == GlyphOp::HLINETO || item.op == GlyphOp::VLINETO;
  EXPECT_EQ(lines, 48);
}

}  // namespace type1c_charstring_conversion_test

// Local and global subroutines: the bias chosen by the INDEX size, calls
// converted in place, out-of-range numbers passed over, and nesting bounded
// so that a circular font ends its glyph instead of the program's stack.
#include <gtest/gtest.h>

#include "type1c_test_font.h"

namespace type1c_subroutine_test {

using namespace type1c_test;

// Fills an INDEX of the wanted size with subroutines that only return, and makes number 0 the
// recognisable one. The count must be at least 1.
std::vector<Bytes> Subrs(size_t count, const std::string& first) {
  std::vector<Bytes> subrs(count, Cs("return"));
  subrs[0] = Cs(first);
  return subrs;
}

// Looks for a horizontal line with exactly this one value. An operand left over from a call would
// change the list and make the match fail.
bool HasLine(const std::vector<OutlineItem>& glyph, double length) {
  for (const OutlineItem& item : glyph)
    if (item.op == GlyphOp::HLINETO && item.values == std::vector<double>{length}) return true;
  return false;
}

struct BiasCase {
  size_t count;
  int bias;
};

class GlobalBias : public ::testing::TestWithParam<BiasCase> {};

// The charstring calls -bias, which becomes 0 after the bias is added, so the line of 11 appears
// only when the reader chose the expected bias. For the largest case the operand is -32768, the
// lowest value the three-byte form can hold.
TEST_P(GlobalBias, FirstSubroutineIsMinusBias) {
  const BiasCase c = GetParam();
  TestCff cff;
  cff.globalSubrs = Subrs(c.count, "11 hlineto return");
  cff.charstrings = {Cs("0 hmoveto " + std::to_string(-c.bias) + " callgsubr endchar")};
  LoadedFont font(cff.Build());
  ASSERT_TRUE(font.ok);
  EXPECT_EQ(font.manager->globalBias, c.bias);
  EXPECT_TRUE(HasLine(font.Glyph(0), 11)) << Describe(font.Glyph(0));
}

// The counts lie on both sides of each change: 1239 and 1240 for 107 to 1131, 33899 and 33900 for
// 1131 to 32768.
INSTANTIATE_TEST_SUITE_P(Type2, GlobalBias,
                         ::testing::Values(BiasCase{1, 107}, BiasCase{1239, 107},
                                           BiasCase{1240, 1131}, BiasCase{33899, 1131},
                                           BiasCase{33900, 32768}));

TEST(LocalSubrs, BiasFollowsTheLocalIndex) {
  TestCff cff;
  cff.fonts[0].localSubrs = Subrs(1240, "12 hlineto return");
  // With 1240 local subroutines the bias is 1131. Thus -1131 reaches number 0, which draws, while
  // -107 reaches -107 + 1131 = 1024, which exists but draws nothing.
  cff.charstrings = {Cs("0 hmoveto -1131 callsubr endchar"), Cs("0 hmoveto -107 callsubr endchar")};
  LoadedFont font(cff.Build());
  ASSERT_TRUE(font.ok);
  EXPECT_EQ(font.manager->privates[0].subrsBias, 1131);
  EXPECT_TRUE(HasLine(font.Glyph(0), 12));
  EXPECT_FALSE(HasLine(font.Glyph(1), 12));  // 1133 is a subroutine that only returns
}

// The subroutine only pushes 30 and 40, and the rmoveto in the caller uses them, so both share one
// operand stack. Item 0 is the width and item 1 the move.
TEST(LocalSubrs, OperandsLeftBySubroutineReachTheCaller) {
  TestCff cff;
  cff.fonts[0].localSubrs = {Cs("30 40 return")};
  cff.charstrings = {Cs("-107 callsubr rmoveto endchar")};
  LoadedFont font(cff.Build());
  ASSERT_TRUE(font.ok);
  const auto glyph = font.Glyph(0);
  ASSERT_GE(glyph.size(), 2u);
  EXPECT_EQ(glyph[1], (OutlineItem{GlyphOp::RMOVETO, {30, 40}}));
}

TEST(LocalSubrs, EndcharInsideSubroutineEndsTheGlyph) {
  TestCff cff;
  cff.fonts[0].localSubrs = {Cs("5 hlineto endchar")};
  // The 99 after the call must not be drawn, since endchar ends the whole glyph and not just the
  // subroutine.
  cff.charstrings = {Cs("0 hmoveto -107 callsubr 99 hlineto endchar")};
  LoadedFont font(cff.Build());
  ASSERT_TRUE(font.ok);
  EXPECT_TRUE(HasLine(font.Glyph(0), 5));
  EXPECT_FALSE(HasLine(font.Glyph(0), 99));
}

TEST(LocalSubrs, NumbersOutsideTheIndexArePassedOver) {
  TestCff cff;
  cff.fonts[0].localSubrs = {Cs("5 hlineto return")};
  // With one subroutine the bias is 107, so -108 and -106 give numbers -1 and 1, one on each side
  // of the only valid number 0. The line of exactly 7 also shows that the unusable numbers do not
  // remain as operands.
  cff.charstrings = {Cs("0 hmoveto -108 callsubr -106 callsubr 7 hlineto endchar"),
                     Cs("0 hmoveto -107 callgsubr 8 hlineto endchar")};  // no global subrs
  LoadedFont font(cff.Build());
  ASSERT_TRUE(font.ok);
  EXPECT_FALSE(HasLine(font.Glyph(0), 5));
  EXPECT_TRUE(HasLine(font.Glyph(0), 7));
  EXPECT_TRUE(HasLine(font.Glyph(1), 8));
}

// Subroutine k calls k + 1; the last one draws.
std::vector<Bytes> Chain(int length) {
  std::vector<Bytes> subrs;
  // Number k + 1 is written with the bias of 107 taken off: subroutine 0 holds -106, which reaches
  // 1. A length of 10 gives nine calls here, and the charstring's own call makes ten.
  for (int k = 0; k + 1 < length; ++k)
    subrs.push_back(Cs(std::to_string(k + 1 - 107) + " callsubr return"));
  subrs.push_back(Cs("3 hlineto return"));
  return subrs;
}

// Ten nested calls are the limit of the Type 2 format, so this chain must still reach its drawing
// subroutine.
TEST(SubroutineNesting, TenLevelsAreFollowed) {
  TestCff cff;
  cff.fonts[0].localSubrs = Chain(10);
  cff.charstrings = {Cs("0 hmoveto -107 callsubr endchar")};
  LoadedFont font(cff.Build());
  ASSERT_TRUE(font.ok);
  EXPECT_TRUE(HasLine(font.Glyph(0), 3));
}

// The chain of 11 is one level too deep, and the circular font calls subroutine 0 from itself. The
// global subroutine is circular in both rounds, so glyph 1 fails each time.
TEST(SubroutineNesting, DeeperOrCircularCallsEndTheGlyphWithAnError) {
  for (const bool circular : {false, true}) {
    // Created anew in each round, which clears the lines, so an error from the first round cannot
    // satisfy the second.
    ErrorLines errors;
    TestCff cff;
    cff.fonts[0].localSubrs = circular ? std::vector<Bytes>{Cs("-107 callsubr return")} : Chain(11);
    cff.globalSubrs = {Cs("-107 callgsubr return")};
    cff.charstrings = {Cs("0 hmoveto -107 callsubr endchar"), Cs("0 hmoveto -107 callgsubr endchar"),
                       Cs("0 hmoveto 4 hlineto endchar")};
    LoadedFont font(cff.Build());
    ASSERT_TRUE(font.ok);
    ASSERT_EQ(CountType1CGlyphs(font.manager), 3);
    EXPECT_EQ(font.manager->glyphs[0].outline, nullptr);
    EXPECT_EQ(font.manager->glyphs[1].outline, nullptr);
    // The glyph after them keeps its number.
    EXPECT_TRUE(HasLine(font.Glyph(2), 4));
    EXPECT_TRUE(errors.Contains("glyph 0 cannot be read"));
  }
}

}  // namespace type1c_subroutine_test

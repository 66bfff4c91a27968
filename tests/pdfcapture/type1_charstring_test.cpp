// Converting Type 1 charstring text into outline items: the operators, the
// subroutine calls and their nesting bound, other-subroutine idioms (flex,
// hint replacement) and the stack's error cases.
#include <gtest/gtest.h>

#include <functional>

#include "pdfcapture/fonts/type1_font.h"
#include "tests/pdfcapture/type1_test_support.h"

namespace type1_charstring_test {

using type1test::ErrorLines;
using type1test::HandleBytes;
using type1test::Outline;

// A font text holding the subroutines and one glyph, as the listing writes them.
struct Program {
  std::string text;
  // Offsets into `text`, one per subroutine and in order of number, each at the start of its body.
  std::vector<size_t> subroutines;
  size_t glyph = 0;
};

Program MakeProgram(const std::vector<std::string>& subroutines, const std::string& glyph) {
  Program p;
  p.text = "/Subrs " + std::to_string(subroutines.size()) + " array\n";
  for (size_t i = 0; i < subroutines.size(); ++i) {
    p.text += "dup " + std::to_string(i) + " {\n";
    // Taken after the opening brace line and before the body is added, so the offset points at the
    // body's leading tab. With a single subroutine the text before it is 15 + 8 characters long,
    // and the offset is 23.
    p.subroutines.push_back(p.text.size());
    p.text += "\t" + subroutines[i] + "\n\t} NP\n";
  }
  p.text += "/CharStrings 1 dict dup begin\n/g {\n";
  // Measured in the same way: the converter starts reading inside the braces.
  p.glyph = p.text.size();
  p.text += "\t" + glyph + "\n\t} ND\nend\n";
  return p;
}

struct Case {
  const char* what;
  std::vector<std::string> subroutines;
  std::string glyph;
  std::function<void(Outline&)> expected;  // null: the glyph cannot be read
  // Null is a demand too: the case then fails if any error line was written.
  const char* errorLine;                   // expected error text, or null
};

// Hex text, so that a failed comparison shows both outlines in readable form.
std::string Describe(const std::vector<uint8_t>& bytes) {
  std::string s;
  char b[8];
  for (uint8_t v : bytes) {
    std::snprintf(b, sizeof b, "%02x ", v);
    s += b;
  }
  return s;
}

TEST(Type1Charstring, ConvertsOperatorsSubroutinesAndErrorsAsTabled) {
  using namespace GlyphOp;
  const std::vector<Case> cases = {
      {"square stroke",
       {},
       "0 500 hsbw 100 0 rmoveto 0 200 rlineto closepath endchar",
       [](Outline& o) {
         // Op, Stem, Close and End each return the outline, so the expected items are chained in
         // the order in which they must be written.
         o.Op(HSBW, {0, 500}).Op(RMOVETO, {100, 0}).Op(RLINETO, {0, 200}).Close().End();
       },
       nullptr},
      {"div keeps the fraction",
       {},
       "0 500 hsbw 1 3 div hmoveto endchar",
       [](Outline& o) { o.Op(HSBW, {0, 500}).Op(HMOVETO, {1.0f / 3}).End(); },
       nullptr},
      {"single-value moves and lines, curves in their order",
       {},
       "0 0 hsbw 5 vmoveto 6 hlineto 7 vlineto 1 2 3 4 vhcurveto 4 3 2 1 hvcurveto "
       "1 2 3 4 5 6 rrcurveto",
       [](Outline& o) {
         o.Op(HSBW, {0, 0}).Op(VMOVETO, {5}).Op(HLINETO, {6}).Op(VLINETO, {7});
         o.Op(VHCURVETO, {1, 2, 3, 4}).Op(HVCURVETO, {4, 3, 2, 1});
         o.Op(RRCURVETO, {1, 2, 3, 4, 5, 6}).End();  // END appended without endchar
       },
       nullptr},
      {"sbw writes its values reversed",
       {},
       "10 20 500 0 sbw endchar",
       [](Outline& o) { o.Op(SBW, {0, 500, 20, 10}).End(); },
       nullptr},
      {"stems carry their count",
       {},
       "0 0 hsbw 10 20 hstem 30 40 vstem 1 2 3 4 5 6 hstem3 6 5 4 3 2 1 vstem3 endchar",
       [](Outline& o) {
         // The three-stem operators have no item of their own: hstem3 becomes an HSTEM with six
         // values, which is why stems need a count.
         o.Op(HSBW, {0, 0}).Stem(HSTEM, {10, 20}).Stem(VSTEM, {30, 40});
         o.Stem(HSTEM, {1, 2, 3, 4, 5, 6}).Stem(VSTEM, {6, 5, 4, 3, 2, 1}).End();
       },
       nullptr},
      {"seac ends the glyph",
       {},
       "0 600 hsbw 0 50 20 65 194 seac 10 10 rlineto",
       [](Outline& o) { o.Op(HSBW, {0, 600}).Op(SEAC, {0, 50, 20, 65, 194}).End(); },
       nullptr},
      {"return resumes the caller after its callsubr",
       {"100 0 rmoveto return 5 5 rlineto"},
       "0 500 hsbw 0 callsubr 0 200 rlineto endchar",
       [](Outline& o) {
         // The subroutine's 5 5 rlineto stands after its return and must not appear.
         o.Op(HSBW, {0, 500}).Op(RMOVETO, {100, 0}).Op(RLINETO, {0, 200}).End();
       },
       nullptr},
      {"endchar inside a subroutine ends the glyph",
       {"100 0 rmoveto endchar"},
       "0 500 hsbw 0 callsubr 0 200 rlineto endchar",
       [](Outline& o) { o.Op(HSBW, {0, 500}).Op(RMOVETO, {100, 0}).End(); },
       nullptr},
      {"the subroutine count itself is rejected",
       {"return", "return"},
       "0 500 hsbw 2 callsubr 10 0 rlineto endchar",
       [](Outline& o) { o.Op(HSBW, {0, 500}).Op(RLINETO, {10, 0}).End(); },
       "Sous routine '2' inconnue"},
      {"a negative subroutine is rejected",
       {"return"},
       "0 500 hsbw -1 callsubr endchar",
       [](Outline& o) { o.Op(HSBW, {0, 500}).End(); },
       "Sous routine '-1' inconnue"},
      {"hint replacement calls the hint subroutine",
       {"return", "10 20 hstem 30 40 vstem return"},
       "0 500 hsbw 1 1 3 callothersubr pop callsubr 0 100 rlineto endchar",
       [](Outline& o) {
         // Other-subroutine 3 takes one argument, the subroutine number 1. The pop puts that
         // number back and callsubr runs it, so the stems of subroutine 1 come out before the
         // line.
         o.Op(HSBW, {0, 500}).Stem(HSTEM, {10, 20}).Stem(VSTEM, {30, 40});
         o.Op(RLINETO, {0, 100}).End();
       },
       nullptr},
      {"flex becomes a chain of moves",
       {"3 0 callothersubr pop pop setcurrentpoint return", "0 1 callothersubr return",
        "0 2 callothersubr return"},
       "0 500 hsbw 1 callsubr 10 0 rmoveto 2 callsubr 1 1 rmoveto 2 callsubr "
       "2 2 rmoveto 2 callsubr 3 3 rmoveto 2 callsubr 4 4 rmoveto 2 callsubr "
       "5 5 rmoveto 2 callsubr 6 6 rmoveto 2 callsubr 50 300 0 0 callsubr 0 9 rlineto endchar",
       [](Outline& o) {
         // All seven moves between the flex start and end stay plain moves, the first (10, 0)
         // included. The closing call with 50 300 0 adds no item, and the line after it follows
         // directly.
         o.Op(HSBW, {0, 500}).Op(RMOVETO, {10, 0});
         for (float d = 1; d <= 6; ++d) o.Op(RMOVETO, {d, d});
         o.Op(RLINETO, {0, 9}).End();
       },
       nullptr},
      {"an unknown operator leaves the stack as it is",
       {},
       "0 500 hsbw 7 callgsubr hmoveto endchar",
       [](Outline& o) { o.Op(HSBW, {0, 500}).Op(HMOVETO, {7}).End(); },
       "Commande postscript 'callgsubr' inconnue"},
      {"an empty stack gives zeros",
       {},
       "rlineto endchar",
       [](Outline& o) { o.Op(RLINETO, {0, 0}).End(); },
       "postscriptstack underflow"},
      {"a subroutine calling itself ends the glyph",
       {"0 callsubr return"},
       "0 500 hsbw 0 callsubr endchar",
       nullptr,
       "subroutine calls nested deeper than 10"},
      {"two subroutines calling each other end the glyph",
       {"1 callsubr return", "0 callsubr return"},
       "0 500 hsbw 0 callsubr endchar",
       nullptr,
       "subroutine calls nested deeper than 10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new collector for each case, so the lines checked below come from this conversion alone.
    ErrorLines errors;
    const Program p = MakeProgram(c.subroutines, c.glyph);
    Handle outline = ConvertType1Charstring(p.text, p.glyph, p.subroutines);
    // The same null that leaves out the expected outline also demands that the conversion return
    // none.
    if (c.expected) {
      ASSERT_NE(outline, nullptr) << errors.All();
      Outline expected;
      c.expected(expected);
      EXPECT_EQ(Describe(HandleBytes(outline)), Describe(expected.Bytes()));
    } else {
      EXPECT_EQ(outline, nullptr);
    }
    if (c.errorLine) {
      EXPECT_TRUE(errors.Contains(c.errorLine)) << errors.All();
      // The error has to name its source as well as its cause.
      EXPECT_TRUE(errors.Contains("managetype1fontfile")) << errors.All();
    } else {
      EXPECT_EQ(errors.All(), "");
    }
    if (outline) DisposeHandle(outline);
  }
}

TEST(Type1Charstring, OneThirdIsWrittenAs333) {
  const Program p = MakeProgram({}, "1 3 div hmoveto endchar");
  Handle outline = ConvertType1Charstring(p.text, p.glyph, p.subroutines);
  ASSERT_NE(outline, nullptr);
  const std::vector<uint8_t> bytes = HandleBytes(outline);
  // One operator byte and one 4-byte value; checked first so that the reads below stay inside the
  // vector.
  ASSERT_GE(bytes.size(), 5u);
  EXPECT_EQ(bytes[0], GlyphOp::HMOVETO);
  // Values are stored in thousandths as whole numbers: 333.33 becomes 333.
  EXPECT_EQ(LoadOutlineValue(bytes.data() + 1), 333);
  DisposeHandle(outline);
}

// Subroutine i calls i + 1; the last one draws. The glyph's own call is the
// first level.
Program NestedCalls(int levels) {
  std::vector<std::string> subroutines;
  // All but the last subroutine only call on. For three levels, 0 calls 1, 1 calls 2, and 2 draws.
  for (int i = 0; i + 1 < levels; ++i) subroutines.push_back(std::to_string(i + 1) + " callsubr return");
  subroutines.push_back("10 10 rlineto return");
  return MakeProgram(subroutines, "0 500 hsbw 0 callsubr endchar");
}

TEST(Type1Charstring, SubroutinesNestTenDeepAndNoDeeper) {
  {
    ErrorLines errors;
    // Exactly at the bound the innermost line must still be drawn; the block below goes one level
    // further.
    const Program p = NestedCalls(kType1MaxSubroutineDepth);
    Handle outline = ConvertType1Charstring(p.text, p.glyph, p.subroutines);
    ASSERT_NE(outline, nullptr) << errors.All();
    Outline expected;
    expected.Op(GlyphOp::HSBW, {0, 500}).Op(GlyphOp::RLINETO, {10, 10}).End();
    EXPECT_EQ(HandleBytes(outline), expected.Bytes());
    DisposeHandle(outline);
  }
  {
    ErrorLines errors;
    const Program p = NestedCalls(kType1MaxSubroutineDepth + 1);
    // Too deep a call discards the whole glyph, including the hsbw already read before it.
    EXPECT_EQ(ConvertType1Charstring(p.text, p.glyph, p.subroutines), nullptr);
    EXPECT_TRUE(errors.Contains("nested deeper")) << errors.All();
  }
}

TEST(Type1Charstring, ManyCallsWithinTheBoundStopInsteadOfRunningForAges) {
  // Each level calls the next 20 times: 20^10 calls if followed.
  std::vector<std::string> subroutines;
  // Nine calling subroutines and the drawing one make ten levels, which the depth bound allows.
  // Only a limit on the work done can stop this glyph.
  for (int i = 0; i < 9; ++i) {
    std::string body;
    for (int k = 0; k < 20; ++k) body += std::to_string(i + 1) + " callsubr ";
    subroutines.push_back(body + "return");
  }
  subroutines.push_back("1 0 rlineto return");
  const Program p = MakeProgram(subroutines, "0 500 hsbw 0 callsubr endchar");
  ErrorLines errors;
  EXPECT_EQ(ConvertType1Charstring(p.text, p.glyph, p.subroutines), nullptr);
  EXPECT_TRUE(errors.Contains("too many steps")) << errors.All();
}

TEST(Type1Charstring, StackOverflowDropsValues) {
  std::string glyph;
  // One value more than the stack holds, so the last 1 is already dropped, and the 2 and 3 after
  // it find the stack still full.
  for (int i = 0; i < kType1StackSize + 1; ++i) glyph += "1 ";
  glyph += "2 3 rlineto endchar";
  const Program p = MakeProgram({}, glyph);
  ErrorLines errors;
  Handle outline = ConvertType1Charstring(p.text, p.glyph, p.subroutines);
  ASSERT_NE(outline, nullptr);
  EXPECT_TRUE(errors.Contains("postscriptstack overflow"));
  // The values pushed onto the full stack were dropped.
  Outline expected;
  // rlineto therefore takes the two topmost values that did fit, both 1, and not 2 and 3.
  expected.Op(GlyphOp::RLINETO, {1, 1}).End();
  EXPECT_EQ(HandleBytes(outline), expected.Bytes());
  DisposeHandle(outline);
}

}  // namespace type1_charstring_test

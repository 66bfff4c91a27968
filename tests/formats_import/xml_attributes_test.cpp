// Attribute and text readers: strings as written, numbers read from their
// start, the missing values, and the attributes the import adds.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "tests/formats_import/xml_test_support.h"

namespace xml_attributes_test {

// Parses one-line documents and checks what the attribute and text readers return, then changes
// attributes and reads them back. Integers are held to 32 bits, and the largest one doubles as the
// mark of a missing value; for floats that mark is 1e30. A setter replaces the value of an
// attribute the document wrote, or else adds to the element's computed list, and the same getters
// read both. Elements are picked by sequence number, which counts from 0 in document order.
struct IntCase {
  const char* value;  // nullptr: the attribute is missing
  int32_t number;
};

// Adds nothing to the base class; it only gives the value table a suite to attach to.
class AttributeIntegers : public ::testing::TestWithParam<IntCase> {};

// Reading starts at the first character and ends at the first one that does not fit: "12abc" gives
// 12, but " 5" gives the missing value because blanks are not skipped. A number too large ends at
// 2147483647 and so looks the same as a missing one; one too small ends at -2147483648, which
// stays distinct.
TEST_P(AttributeIntegers, ReadTheLeadingNumberSaturated) {
  const IntCase& c = GetParam();
  // A null value leaves the attribute out, so a missing attribute and an empty one are separate
  // cases, though both read as missing.
  const std::string document = c.value ? std::string("<a n='") + c.value + "'/>" : "<a/>";
  Tree tree = ParseText(document);
  ASSERT_TRUE(tree);
  EXPECT_EQ(GetXMLAttrInt(Node(tree, 0), "n"), c.number) << (c.value ? c.value : "missing");
}

INSTANTIATE_TEST_SUITE_P(Values, AttributeIntegers,
                         ::testing::Values(IntCase{"12abc", 12}, IntCase{"abc", 2147483647},
                                           IntCase{"-7", -7}, IntCase{"+3", 3}, IntCase{"", 2147483647},
                                           IntCase{"-", 2147483647}, IntCase{" 5", 2147483647},
                                           IntCase{"99999999999", 2147483647},
                                           IntCase{"-99999999999", -2147483647 - 1},
                                           IntCase{"-2147483648", -2147483647 - 1}, IntCase{nullptr, 2147483647}));

struct FloatCase {
  const char* value;
  // 1e30 is expected wherever the value does not begin with a number.
  float number;
};

class AttributeFloats : public ::testing::TestWithParam<FloatCase> {};

// An exponent without digits is dropped, so "3e" is 3, and hexadecimal is not read, so "0x10"
// stops after its 0. The word "nan" counts as no number.
TEST_P(AttributeFloats, ReadADecimalNumber) {
  const FloatCase& c = GetParam();
  const std::string document = c.value ? std::string("<a x='") + c.value + "'/>" : "<a/>";
  Tree tree = ParseText(document);
  ASSERT_TRUE(tree);
  EXPECT_FLOAT_EQ(GetXMLAttrFloat(Node(tree, 0), "x"), c.number) << (c.value ? c.value : "missing");
}

INSTANTIATE_TEST_SUITE_P(Values, AttributeFloats,
                         ::testing::Values(FloatCase{"1.5", 1.5f}, FloatCase{"-2e3", -2000.f},
                                           FloatCase{".5", 0.5f}, FloatCase{"5.", 5.f},
                                           FloatCase{"12.25mm", 12.25f}, FloatCase{"3e", 3.f},
                                           FloatCase{"0x10", 0.f}, FloatCase{"abc", 1e30f},
                                           FloatCase{"nan", 1e30f}, FloatCase{".", 1e30f},
                                           FloatCase{"", 1e30f}, FloatCase{nullptr, 1e30f}));

// Unlike attribute values, text may have blanks before its number: " 42 " reads as 42. An empty
// element, a text without a number and a null node all give the missing value.
TEST(TextIntegers, ReadTheTextsNumberOrTheMissingValue) {
  Tree tree = ParseText("<a><b> 42 </b><b>abc</b><b/><b>3000000000</b><b>-12x</b></a>");
  ASSERT_TRUE(tree);
  EXPECT_EQ(GetXMLTextInt(Node(tree, 1)), 42);
  EXPECT_EQ(GetXMLTextInt(Node(tree, 2)), kXMLMissingInt);
  EXPECT_EQ(GetXMLTextInt(Node(tree, 3)), kXMLMissingInt);
  EXPECT_EQ(GetXMLTextInt(Node(tree, 4)), kXMLMissingInt);  // saturated
  EXPECT_EQ(GetXMLTextInt(Node(tree, 5)), -12);
  EXPECT_EQ(GetXMLTextInt(nullptr), kXMLMissingInt);
}

// The two attributes differ only in case, so a lookup that ignored case would return the first,
// "x", for both.
TEST(Attributes, NamesCompareExactlyAndOwnAttributesComeFirst) {
  Tree tree = ParseText("<a Type='x' type='y'/>");
  ASSERT_TRUE(tree);
  MusicXMLNode* a = Node(tree, 0);
  EXPECT_STREQ(GetXMLAttr(a, "type"), "y");
  EXPECT_STREQ(GetXMLAttr(a, "Type"), "x");
  EXPECT_EQ(GetXMLAttr(a, "TYPE"), nullptr);
  EXPECT_EQ(GetXMLAttr(nullptr, "type"), nullptr);
}

TEST(SetXMLAttr, ReplacesAnOwnAttributeAndAddsAComputedOne) {
  Tree tree = ParseText("<note default-x='12'/>");
  ASSERT_TRUE(tree);
  MusicXMLNode* note = Node(tree, 0);
  SetXMLAttr(note, "default-x", "13");
  // The counts tell the two kinds apart: attrCount covers what the document wrote, computedCount
  // what was added later.
  EXPECT_EQ(note->attrCount, 1);
  EXPECT_EQ(note->computedCount, 0);
  EXPECT_EQ(GetXMLAttrInt(note, "default-x"), 13);

  SetXMLAttrInt(note, "hadur", 40320);
  SetXMLAttrInt(note, "hapos", -5);
  ASSERT_EQ(note->computedCount, 2);
  // Computed attributes keep the order in which they were first set.
  EXPECT_STREQ(note->computed[0].name, "hadur");
  EXPECT_STREQ(GetXMLAttr(note, "hadur"), "40320");
  EXPECT_EQ(GetXMLAttrInt(note, "hapos"), -5);

  // Set again, a computed attribute reads back its new value.
  SetXMLAttrInt(note, "hadur", 20160);
  EXPECT_EQ(note->computedCount, 2);
  EXPECT_EQ(GetXMLAttrInt(note, "hadur"), 20160);
}

// Values set again, longer and shorter, on own and computed attributes
// alike, and a computed list moved as it grows: every value reads back and
// the tree is released whole, without any value freed on its own.
TEST(SetXMLAttr, SetAgainLongerOrShorterEveryValueReadsBackUntilTheTreeIsReleased) {
  Tree tree = ParseText("<measure><note default-x='12' id='n1'/><rest/></measure>");
  ASSERT_TRUE(tree);
  MusicXMLNode* note = Node(tree, 1);
  struct SetCase {
    const char* name;
    const char* value;
  };
  // Each attribute changes length in both directions: default-x goes from 2 characters to 15 and
  // then 1. An id set to an empty string must read back as empty, not as missing.
  const SetCase sets[] = {
      {"default-x", "123456789012345"}, {"default-x", "7"},     {"hadur", "40320"},
      {"hadur", "-1"},                  {"hadur", "123456789"}, {"id", ""},
      {"id", "a longer identifier than any before it"},
  };
  for (const SetCase& c : sets) {
    SetXMLAttr(note, c.name, c.value);
    EXPECT_STREQ(GetXMLAttr(note, c.name), c.value) << c.name;
  }
  // Seven calls add a single entry: default-x and id were already in the document, and hadur is
  // added once and then replaced twice.
  EXPECT_EQ(note->attrCount, 2);
  EXPECT_EQ(note->computedCount, 1);

  // Seventeen computed attributes: the list moves at five, nine and
  // seventeen, with the values set before each move.
  MusicXMLNode* rest = Node(tree, 2);
  // The name comes from a temporary string that is gone after the call, so the setter has to keep
  // a copy of its own.
  for (int i = 0; i < 17; ++i) SetXMLAttrInt(rest, ("c" + std::to_string(i)).c_str(), i * 1000);
  ASSERT_EQ(rest->computedCount, 17);
  // Reading waits until all seventeen are set, so it also finds values lost in a later move of the
  // list.
  for (int i = 0; i < 17; ++i) EXPECT_EQ(GetXMLAttrInt(rest, ("c" + std::to_string(i)).c_str()), i * 1000);
  EXPECT_STREQ(GetXMLAttr(note, "default-x"), "7");
  EXPECT_STREQ(GetXMLAttr(note, "hadur"), "123456789");
}

// Compares the text itself, since reading the numbers back as integers would cut the widest ones
// to 32 bits.
TEST(SetXMLAttrInt, WritesTheNumberAsPrintfWould) {
  Tree tree = ParseText("<note/>");
  ASSERT_TRUE(tree);
  MusicXMLNode* note = Node(tree, 0);
  // LONG_MIN is the hard one: its positive counterpart does not fit in a long, so simply negating
  // it before writing the digits would overflow.
  const long numbers[] = {0, 7, -7, 10, -10, 40320, 2147483647, -2147483648L, LONG_MAX, LONG_MIN};
  for (long number : numbers) {
    char expected[32];
    std::snprintf(expected, sizeof expected, "%ld", number);
    SetXMLAttrInt(note, "hapos", number);
    EXPECT_STREQ(GetXMLAttr(note, "hapos"), expected);
  }
}

}  // namespace xml_attributes_test

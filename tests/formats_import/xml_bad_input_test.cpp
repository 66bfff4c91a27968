// Hostile documents: nesting deep enough to overflow a recursive walk, a
// text of many megabytes, entities that expand without bound and entities
// that point outside. Each ends with a bounded tree or a message.
#include <gtest/gtest.h>

#include <string>

#include "tests/formats_import/xml_test_support.h"

namespace xml_bad_input_test {

// Builds very deep, very long or entity-laden documents in memory, parses them, and checks either
// the resulting tree or the error text. Each tree is released when its test ends, so a release
// that recursed once per level would fail here too, not only a recursive parse or search.
TEST(BadInput, NestingAHundredThousandDeepIsBuiltQueriedAndReleasedWithoutRecursion) {
  constexpr int kDepth = 100000;
  std::string document;
  // Each level takes 7 characters, 3 to open and 4 to close.
  document.reserve(kDepth * 7);
  for (int i = 0; i < kDepth; ++i) document += "<a>";
  for (int i = 0; i < kDepth; ++i) document += "</a>";
  std::string error;
  Tree tree = ParseText(document, &error);
  ASSERT_TRUE(tree) << error;
  ASSERT_EQ(tree->nodeCount, kDepth);
  EXPECT_EQ(Node(tree, kDepth - 1)->parent, Node(tree, kDepth - 2));
  // The marked third step needs two ancestors and one child. That rules out elements 0, 1 and the
  // deepest, leaving kDepth - 3.
  EXPECT_EQ(Query(tree, "a/a/@a/a").size(), size_t(kDepth - 3));

  // The collector appends to what it is given, so the array starts as null and the count as 0.
  MusicXMLNode** found = nullptr;
  int32_t count = 0;
  CollectXMLDescendants(Node(tree, 0), "a<x>", &found, &count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(MemError(), noErr);
  // The negated step holds for an element without a child of that name, which is true only of the
  // deepest one.
  CollectXMLDescendants(Node(tree, 0), "@a/!a", &found, &count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(found[0]->seq, kDepth - 1);
  DisposePtr(found);
}

TEST(BadInput, AFiftyMegabyteTextIsReadInLinearTime) {
  // The ampersand is escaped twice and must come out as a single character, and the character
  // reference becomes two bytes of UTF-8. The line feed is expected back as a carriage return.
  const std::string line = "a line of text, with &amp;amp; and &#233; in it\n";
  std::string document = "<score><words>";
  while (document.size() < (50u << 20)) document += line;
  document += "</words></score>";
  std::string error;
  Tree tree = ParseText(document, &error);
  ASSERT_TRUE(tree) << error;
  const char* text = Node(tree, 1)->text;
  ASSERT_NE(text, nullptr);
  const std::string expected = "a line of text, with & and \xC3\xA9 in it\r";
  EXPECT_EQ(std::string(text, expected.size()), expected);
  // The tags around the lines take 30 characters, 14 before and 16 after; the rest is whole lines.
  const size_t lines = (document.size() - 30) / line.size();
  EXPECT_EQ(std::strlen(text), lines * expected.size());
}

// The parent's text arrives in 200000 pieces, one before each child, and must end up joined in
// order without the children's own text.
TEST(BadInput, TextBetweenTwoHundredThousandChildrenIsReadInLinearTime) {
  constexpr int kChildren = 200000;
  std::string document = "<a>";
  for (int i = 0; i < kChildren; ++i) document += "x<b>t</b>";
  document += "</a>";
  std::string error;
  Tree tree = ParseText(document, &error);
  ASSERT_TRUE(tree) << error;
  EXPECT_EQ(std::string(Node(tree, 0)->text), std::string(kChildren, 'x'));
  EXPECT_EQ(Node(tree, 0)->childCount, kChildren);
}

TEST(BadInput, EntitiesExpandingWithoutBoundStopTheParse) {
  std::string document = "<?xml version='1.0'?>\n<!DOCTYPE lolz [\n<!ENTITY lol 'lololololololololol'>\n";
  std::string previous = "lol";
  // Every level refers ten times to the one before, so the ninth would stand for 10^9 copies of
  // the first text, from a document of a few hundred characters.
  for (int level = 1; level <= 9; ++level) {
    const std::string name = "lol" + std::to_string(level);
    document += "<!ENTITY " + name + " '";
    for (int i = 0; i < 10; ++i) document += "&" + previous + ";";
    document += "'>\n";
    previous = name;
  }
  document += "]>\n<lolz>&" + previous + ";</lolz>\n";
  std::string error;
  Tree tree = ParseText(document, &error);
  EXPECT_FALSE(tree);
  EXPECT_NE(error.find("amplification"), std::string::npos) << error;
}

// The reference to the outside entity expands to nothing: the brackets around it stay, and no
// element is added to the single one of the document.
TEST(BadInput, ExternalEntitiesAndDocumentTypesAreNotLoaded) {
  const std::string fixtures = KORVALIN_FIXTURES;
  Tree tree = ParseText("<!DOCTYPE a SYSTEM '" + fixtures + "/musicxml/missing.dtd' [\n"
                        "<!ENTITY outside SYSTEM '" + fixtures + "/musicxml/MozartPianoSonata.xml'>\n]>\n"
                        "<a>[&outside;]</a>");
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->nodeCount, 1);
  EXPECT_EQ(TextOf(Node(tree, 0)), "[]");
}

}  // namespace xml_bad_input_test

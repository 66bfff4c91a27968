// Building the element tree: texts as the import reads them, elements of
// private instructions merged in place, document order, and parse errors
// reported as Expat reports them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/formats_import/xml_test_support.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/log.h"

namespace xml_tree_building_test {

// Parses small documents, two fixtures and some damaged inputs into element trees and checks the
// result by sequence number, name, parent and text. Most tests go through ParseText, which
// disposes the source handle before returning, so the tree must hold its own strings. Two
// parameterised suites run tables, one of texts that must come out converted and one of documents
// that must fail with a given message. Tests that expect alerts or log lines hook the test
// interface before parsing, because the messages arrive during the parse.
struct TextCase {
  const char* document;
  const char* element;  // the first element of that name
  const char* text;     // "<none>" when it has none
};

class TreeText : public ::testing::TestWithParam<TextCase> {};

// The count starts at 0, so a query that finds nothing stops at the assertion before found[0] is
// read. The array belongs to the caller and is disposed here, while the nodes it points to stay
// with the tree.
TEST_P(TreeText, ReachesTheTreeDecodedAndFolded) {
  const TextCase& c = GetParam();
  std::string error;
  Tree tree = ParseText(c.document, &error);
  ASSERT_TRUE(tree) << error;
  int32_t count = 0;
  MusicXMLNode** found = QueryXMLTree(tree.get(), c.element, &count);
  ASSERT_GE(count, 1);
  EXPECT_EQ(TextOf(found[0]), c.text);
  DisposePtr(found);
}

// XML parsing already turns a raw CR LF into LF, so the cases that need a CR to reach the
// conversion write it as &#13;. Pairs are taken from the left: CR LF CR LF gives two CRs, not
// three. For &amp;#233; the parser yields &#233; and the conversion then yields the bytes C3 A9.
// The literal before "B" is split because B is a hex digit and would otherwise extend the escape.
INSTANTIATE_TEST_SUITE_P(
    Texts, TreeText,
    ::testing::Values(
        // Blank runs between children vanish; an element's own blanks stay.
        TextCase{"<a>\n  <b>x</b>\n  <c/>\n</a>", "a", "<none>"},
        TextCase{"<a>\n  <b>  x \t</b>\n</a>", "b", "  x \t"},
        TextCase{"<a>   </a>", "a", "   "},
        TextCase{"<a> <b/>y</a>", "a", "y"},
        TextCase{"<a>x<b/> </a>", "a", "x"},
        TextCase{"<a>x<b/>y</a>", "a", "xy"},
        // Line ends: each of CR LF, LF CR and a lone LF becomes one CR.
        TextCase{"<a>1\r\n2</a>", "a", "1\r2"},
        TextCase{"<a>1&#13;&#10;2</a>", "a", "1\r2"},
        TextCase{"<a>1&#10;&#13;2</a>", "a", "1\r2"},
        TextCase{"<a>1\n2\n</a>", "a", "1\r2\r"},
        TextCase{"<a>1&#13;2</a>", "a", "1\r2"},
        TextCase{"<a>1&#13;&#10;&#13;&#10;2</a>", "a", "1\r\r2"},
        // The parser decodes one level of entities, the text conversion the next.
        TextCase{"<a>A&amp;eacute;B</a>", "a", "A\xC3\xA9" "B"},
        TextCase{"<a>&amp;#233;</a>", "a", "\xC3\xA9"},
        TextCase{"<a>&lt;BR&gt;</a>", "a", "\r"},
        TextCase{"<a>x&lt;bR&gt;y</a>", "a", "x\ry"},
        TextCase{"<a>a&amp;nothing;b</a>", "a", "a&nothing;b"},
        TextCase{"<a>x &lt; y</a>", "a", "x < y"},
        TextCase{"<a>\xC3\x9C\xE2\x99\xAF\xF0\x9D\x84\x9E</a>", "a", "\xC3\x9C\xE2\x99\xAF\xF0\x9D\x84\x9E"}));

// A node's seq is its index in nodes, and a parent comes before its children: measure is 2, ahead
// of the second part at 3. The attributes b and a stand in reverse alphabetical order, so sorting
// them would fail the test.
TEST(TreeBuilding, ListsEveryElementInDocumentOrderWithItsAttributesInTagOrder) {
  Tree tree = ParseText("<score v='3'><part id='P1' b='2' a='1'><measure/></part><part id='P2'/></score>");
  ASSERT_TRUE(tree);
  ASSERT_EQ(tree->nodeCount, 4);
  const char* names[] = {"score", "part", "measure", "part"};
  for (int32_t i = 0; i < tree->nodeCount; ++i) {
    EXPECT_EQ(Node(tree, i)->seq, i);
    EXPECT_STREQ(Node(tree, i)->name, names[i]);
  }
  // The tree's own node is a nameless parent above the document element. It is not counted in
  // nodeCount, which is why score has seq 0.
  EXPECT_EQ(tree->node.childCount, 1);
  EXPECT_EQ(tree->node.children[0], Node(tree, 0));
  EXPECT_EQ(Node(tree, 0)->parent, &tree->node);
  EXPECT_EQ(Node(tree, 2)->parent, Node(tree, 1));
  ASSERT_EQ(Node(tree, 0)->childCount, 2);
  EXPECT_EQ(Node(tree, 0)->children[1], Node(tree, 3));
  const MusicXMLNode* part = Node(tree, 1);
  ASSERT_EQ(part->attrCount, 3);
  EXPECT_STREQ(part->attrs[0].name, "id");
  EXPECT_STREQ(part->attrs[1].name, "b");
  EXPECT_STREQ(part->attrs[2].value, "1");
  EXPECT_EQ(tree->node.name, nullptr);
}

// Alerts of the private instructions, recorded.
struct AlertRecorder {
  // The recorded list outlives each recorder, so it is cleared here to start a test empty. The
  // handler captures nothing and therefore reaches the list through the static function.
  AlertRecorder() {
    texts().clear();
    ui.ops.ShowAlert = [](const char* text) { texts().push_back(text); };
  }
  static std::vector<std::string>& texts() {
    static std::vector<std::string> recorded;
    return recorded;
  }
  TestInterface ui;
};

// Counting in document order gives part 0, measure 1, note 2, played-measures 3, ambitus 4, low 5
// and the last note 6. The line ends around the instruction are blank runs between children, so
// measure ends up without text.
TEST(PrivateInstructions, MergeTheirElementsWhereTheyStandInDocumentOrder) {
  AlertRecorder alerts;
  Tree tree = ParseText(
      "<part><measure><note/>\r\n<?Talvex\r\n<played-measures>1,2</played-measures>\r\n"
      "<ambitus><low>C</low></ambitus>\r\n?><note/></measure></part>");
  ASSERT_TRUE(tree);
  EXPECT_TRUE(alerts.texts().empty());
  const MusicXMLNode* measure = Node(tree, 1);
  ASSERT_EQ(measure->childCount, 4);
  EXPECT_STREQ(measure->children[1]->name, "played-measures");
  EXPECT_STREQ(measure->children[2]->name, "ambitus");
  EXPECT_EQ(measure->children[1]->seq, 3);
  EXPECT_EQ(measure->children[2]->seq, 4);
  EXPECT_EQ(measure->children[3]->seq, 6);  // after ambitus's own child
  EXPECT_EQ(TextOf(measure->children[1]), "1,2");
  EXPECT_EQ(measure->children[2]->children[0]->parent, measure->children[2]);
  EXPECT_EQ(TextOf(measure), "<none>");
}

// The target has to match exactly: a longer name, a different case and an unrelated name are each
// skipped, leaving measure alone in the tree.
TEST(PrivateInstructions, OfAnotherTargetAddNothing) {
  Tree tree = ParseText("<measure><?Talvex2 <a/><b/>?><?talvex <a/>?><?other <a/>?></measure>");
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->nodeCount, 1);
  EXPECT_EQ(Node(tree, 0)->childCount, 0);
}

// The tree's node can thus have more than one child, so code must not assume that its first child,
// or seq 0, is the document element.
TEST(PrivateInstructions, OutsideTheDocumentElementAddTopLevelElements) {
  Tree tree = ParseText("<?Talvex <credit>x</credit>?><score/>");
  ASSERT_TRUE(tree);
  ASSERT_EQ(tree->node.childCount, 2);
  EXPECT_STREQ(tree->node.children[0]->name, "credit");
  EXPECT_EQ(tree->node.children[0]->parent, &tree->node);
  EXPECT_STREQ(Node(tree, 1)->name, "score");
}

// A failing instruction raises an alert but does not fail the document. The elements it opened
// stay in the tree, giving measure 0, a 1, b 2 and note 3.
TEST(PrivateInstructions, ThatDoNotParseAlertAndLeaveTheirOpenElementsOpen) {
  AlertRecorder alerts;
  Tree tree = ParseText("<measure><?Talvex <a>\n<b>?><note/></measure>");
  ASSERT_TRUE(tree);
  ASSERT_EQ(alerts.texts().size(), 1u);
  EXPECT_EQ(alerts.texts()[0], "mismatched tag at line 2 in private tag");
  ASSERT_EQ(tree->nodeCount, 4);
  const MusicXMLNode* b = Node(tree, 2);
  const MusicXMLNode* note = Node(tree, 3);
  // In the text note follows the instruction inside measure, but b is still the innermost open
  // element when note starts.
  EXPECT_EQ(note->parent, b);
  // The measure's end tag closed b, the innermost open element.
  EXPECT_STREQ(b->name, "*");
  EXPECT_STREQ(Node(tree, 1)->name, "a");
  // Still open at the document's end, a and the measure keep their children.
  const MusicXMLNode* measure = Node(tree, 0);
  ASSERT_EQ(b->childCount, 1);
  EXPECT_EQ(b->children[0], note);
  ASSERT_EQ(Node(tree, 1)->childCount, 1);
  EXPECT_EQ(Node(tree, 1)->children[0], b);
  ASSERT_EQ(measure->childCount, 1);
  EXPECT_EQ(measure->children[0], Node(tree, 1));
  ASSERT_EQ(tree->node.childCount, 1);
  EXPECT_EQ(tree->node.children[0], measure);
}

// Strings of every size around the tree's storage steps, each between small
// elements: each reads back whole, and no element's name, attribute or text
// runs into the next.
TEST(TreeBuilding, KeepsTextsAndValuesOfAnySizeWholeAmongSmallElements) {
  const size_t sizes[] = {0,    1,     15,    4095,  4096,   4097,    8191,
                          8192, 8193,  16383, 16384, 70000, 300000, 1 << 20, (1 << 20) + 1};
  std::string document = "<score>";
  std::vector<std::string> strings;
  for (size_t i = 0; i < sizeof sizes / sizeof *sizes; ++i) {
    // Text and value of one round share a letter in different case, and each round has its own
    // letter, so characters from a neighbour show up. Size 15 at index 2 gives fifteen c and
    // fifteen C.
    std::string text(sizes[i], char('a' + i % 26));
    std::string value(sizes[i], char('A' + i % 26));
    // Each round adds the siblings n, t and m in that order, which lets the checks below reach n
    // at t's seq minus 1 and m at plus 1.
    document += "<n i='" + std::to_string(i) + "'/><t v='" + value + "'>" + text + "</t><m/>";
    strings.push_back(text);
  }
  document += "</score>";
  std::string error;
  Tree tree = ParseText(document, &error);
  ASSERT_TRUE(tree) << error;
  const std::vector<int32_t> texts = Query(tree, "@t");
  ASSERT_EQ(texts.size(), strings.size());
  for (size_t i = 0; i < strings.size(); ++i) {
    const MusicXMLNode* t = Node(tree, texts[i]);
    // At size 0 the element has no text at all, whereas its attribute v is still expected to read
    // back as an empty string.
    EXPECT_EQ(TextOf(t), strings[i].empty() ? "<none>" : strings[i]) << sizes[i];
    std::string value = strings[i];
    for (char& c : value) c = char(c - 'a' + 'A');
    EXPECT_EQ(GetXMLAttr(t, "v"), value) << sizes[i];
    EXPECT_EQ(GetXMLAttrInt(Node(tree, texts[i] - 1), "i"), int32_t(i));
    EXPECT_STREQ(Node(tree, texts[i] + 1)->name, "m");
  }
}

// The name becomes the test's suffix, so it must be unique and made of letters and digits.
struct ErrorCase {
  const char* name;
  std::string document;
  const char* error;  // as Python's expat module reports the same bytes
};

std::string CorpusFile() { return ReadFixture("MozartPianoSonata.xml"); }

std::string WithMismatchedTag() {
  std::string bytes = CorpusFile();
  const size_t at = bytes.find("</pitch>", 20000);
  return bytes.replace(at, 8, "</pitcj>");
}

class ParseErrors : public ::testing::TestWithParam<ErrorCase> {};

// ParseHandle presets the message to "unset", so a failure that writes no message is caught too.
TEST_P(ParseErrors, GiveTheParsersMessageAndLineAndNoTree) {
  std::string error;
  Tree tree = ParseText(GetParam().document, &error);
  EXPECT_FALSE(tree);
  EXPECT_EQ(error, GetParam().error);
}

// A second document element in the text is an error, although a private instruction may add
// elements at that level.
INSTANTIATE_TEST_SUITE_P(
    Documents, ParseErrors,
    ::testing::Values(ErrorCase{"Truncated", CorpusFile().substr(0, 20000), "no element found at line 680"},
                      ErrorCase{"MismatchedEndTag", WithMismatchedTag(), "mismatched tag at line 691"},
                      ErrorCase{"Empty", "", "no element found at line 1"},
                      ErrorCase{"TwoDocumentElements", "<a/>\n<b/>", "junk after document element at line 2"},
                      ErrorCase{"UndefinedEntity", "<a>\n&nope;</a>", "undefined entity at line 2"},
                      ErrorCase{"Utf16DeclaredWithoutMark", "<?xml version='1.0' encoding='UTF-16'?><a/>",
                                "encoding specified in XML declaration is incorrect at line 1"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

// The declared encoding is contradicted by the mark, yet the parse succeeds and the complaint goes
// to the log as a single line. The tree is declared outside the inner block so that it outlives
// the interface.
TEST(TreeBuilding, ReadsAUtf8FileDeclaredAsAnotherEncodingByItsByteOrderMark) {
  static std::vector<std::string> lines;
  lines.clear();
  std::string error;
  Tree tree;
  {
    TestInterface ui;
    ui.ops.LogWindowLine = [](int level, const char* line) {
      std::string text;
      if (LogLineText(level, line, &text)) lines.push_back(text);
    };
    tree = ParseText(ReadFixture("MozaChloSample.xml"), &error);
  }
  ASSERT_TRUE(tree) << error;
  EXPECT_EQ(Query(tree, "@measure").size(), 36u);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("encoding specified in XML declaration is incorrect"), std::string::npos);
}

// The file is handed over positioned at byte 100, so the parser has to rewind it to match the tree
// read from memory. Closing it remains the caller's job.
TEST(TreeBuilding, ReadsAFileWholeFromItsStart) {
  FILE* file = std::fopen(FixturePath("MozartPianoSonata.xml").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::fseek(file, 100, SEEK_SET);
  char error[kXMLErrorTextSize];
  Tree tree(ParseMusicXMLTree(nullptr, file, error));
  std::fclose(file);
  ASSERT_TRUE(tree) << error;
  Tree same = ParseText(CorpusFile());
  EXPECT_EQ(tree->nodeCount, same->nodeCount);
}

// The stale handle gives the same message as the empty document, and only MemError tells the two
// apart.
TEST(TreeBuilding, TakesAFreedHandleAsAnEmptyDocument) {
  Handle h = NewHandleGuarded(4);
  std::memcpy(*h, "<a/>", 4);
  DisposeHandleGuarded(h);
  char error[kXMLErrorTextSize];
  EXPECT_EQ(ParseMusicXMLTree(h, nullptr, error), nullptr);
  EXPECT_EQ(MemError(), memWZErr);
  EXPECT_STREQ(error, "no element found at line 1");
}

}  // namespace xml_tree_building_test

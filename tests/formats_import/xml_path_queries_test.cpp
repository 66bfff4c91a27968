// The path language: which elements a path selects, in document order,
// through its steps, its predicates and the direction of each step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/formats_import/xml_test_support.h"

namespace xml_path_queries_test {

// Sequence numbers in comments.
const char kScore[] =
    "<score>\n"                                                   // 0
    "  <part id='P1'>\n"                                          // 1
    "    <measure number='1'>\n"                                  // 2
    "      <note><pitch><step>C</step></pitch><staff>1</staff>"   // 3 4 5 6
    "<lyric><text>la</text></lyric></note>\n"                     // 7 8
    "      <note><rest/><staff>2</staff></note>\n"                // 9 10 11
    "    </measure>\n"
    "    <measure number='2'>\n"                                  // 12
    "      <note/>\n"                                             // 13
    "      <note a='1'>x</note>\n"                                // 14
    "      <note a='2'>x</note>\n"                                // 15
    "    </measure>\n"
    "  </part>\n"
    "  <part id='P2'>\n"                                          // 16
    "    <measure number='1'><note><staff>2</staff><lyric/><lyric/></note></measure>\n"  // 17-21
    "  </part>\n"
    "</score>\n";

// The expected numbers are those in the comments of kScore, always in document order.
struct PathCase {
  const char* path;
  std::vector<int32_t> seqs;
};

class PathQueries : public ::testing::TestWithParam<PathCase> {};

// The step marked with @ is the one selected, or the last step if none is marked. Steps before it
// must match the parent, then the grandparent; steps after it must match a child. Hence part/@note
// finds nothing, since a measure stands between the two, while measure/@note/!staff finds the
// notes 13, 14 and 15, which have no staff child.
TEST_P(PathQueries, SelectInDocumentOrder) {
  Tree tree = ParseText(kScore);
  ASSERT_TRUE(tree);
  // Guards the numbering: an element added to kScore shifts the numbers after it, and every
  // expected list would need to follow.
  ASSERT_EQ(tree->nodeCount, 22);
  EXPECT_EQ(Query(tree, GetParam().path), GetParam().seqs) << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PathQueries,
    ::testing::Values(
        PathCase{"@measure", {2, 12, 17}},
        PathCase{"measure", {2, 12, 17}},
        PathCase{"part<id=P1>/@measure", {2, 12}},
        PathCase{"part<id=P3>/@measure", {}},
        PathCase{"part/@note", {}},
        PathCase{"score/part/measure/@note", {3, 9, 13, 14, 15, 18}},
        PathCase{"measure/@note/!staff", {13, 14, 15}},
        PathCase{"part<id=P1>/measure/@note/staff[2]", {9}},
        PathCase{"part<id=P2>/measure/@note/staff[2]", {18}},
        PathCase{"note/@lyric", {7, 20, 21}},
        PathCase{"@note/lyric/text[la]", {3}},
        PathCase{"@note/pitch/step[C]", {3}},
        PathCase{"@note/pitch/step[D]", {}},
        PathCase{"measure<number=1>/@note", {3, 9, 18}},
        PathCase{"measure<!number=1>/@note", {13, 14, 15}},
        PathCase{"note<a=1>[x]", {14}},
        PathCase{"note<a=1>[y]", {}},
        PathCase{"note<a=2>[x]", {15}},
        PathCase{"note<a>", {14, 15}},
        PathCase{"note<!a>", {3, 9, 13, 18}},
        PathCase{"note[!x]", {3, 9, 13, 18}},
        PathCase{"@step/!x", {5}},
        PathCase{"!note<number>", {2, 12, 17}},
        PathCase{"Note", {}},
        PathCase{"meas", {}},
        PathCase{"measures", {}},
        PathCase{"@lyric", {7, 20, 21}},
        PathCase{"!staff", {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 12, 13, 14, 15, 16, 17, 18, 20, 21}},
        PathCase{"", {}}));

struct TextPredicateCase {
  // Appended to the element name t to form one step.
  const char* predicate;
  const char* text;  // nullptr: the element has no text
  bool holds;
};

class TextPredicates : public ::testing::TestWithParam<TextPredicateCase> {};

// The star marks the open side: in front it compares the end of the text, behind it the beginning,
// on both sides any part, and without one the whole text must match. An exclamation mark turns the
// result round, so an element without text fails every plain predicate and passes the negated one.
TEST_P(TextPredicates, CompareTheWholeTextItsEndsOrAnyPart) {
  const TextPredicateCase& c = GetParam();
  const std::string document = c.text ? std::string("<t>") + c.text + "</t>" : "<t/>";
  Tree tree = ParseText(document);
  ASSERT_TRUE(tree);
  // The step is passed with its length, as a matcher working on part of a longer path would need.
  const std::string step = std::string("t") + c.predicate;
  EXPECT_EQ(MatchXMLStep(Node(tree, 0), step.c_str(), int32_t(step.size())), c.holds)
      << c.predicate << " on " << (c.text ? c.text : "no text");
}

INSTANTIATE_TEST_SUITE_P(
    Predicates, TextPredicates,
    ::testing::Values(TextPredicateCase{"[*ab*]", "ab", true}, TextPredicateCase{"[*ab*]", "cab", true},
                      TextPredicateCase{"[*ab*]", "acb", false}, TextPredicateCase{"[ab*]", "abc", true},
                      TextPredicateCase{"[ab*]", "cab", false}, TextPredicateCase{"[*bc]", "abc", true},
                      TextPredicateCase{"[*bc]", "bcd", false}, TextPredicateCase{"[abc]", "abc", true},
                      TextPredicateCase{"[ab]", "abc", false}, TextPredicateCase{"[abcd*]", "abc", false},
                      TextPredicateCase{"[!ab]", "abc", true}, TextPredicateCase{"[!*bc]", "abc", false},
                      TextPredicateCase{"[ab]", nullptr, false}, TextPredicateCase{"[!ab]", nullptr, true},
                      TextPredicateCase{"[*ab*]", nullptr, false}));

// Element 15 wrote its own attribute, so setting it changes the value from 2 to 3 and it answers
// only to the new one. Element 13 had none, so its value is computed, yet it matches like a
// written one and comes before 14 in document order.
TEST(PathQueries, ReadComputedAttributesOnlyWhenNoOwnAttributeHolds) {
  Tree tree = ParseText(kScore);
  ASSERT_TRUE(tree);
  SetXMLAttr(Node(tree, 14), "hapos", "10");
  SetXMLAttr(Node(tree, 15), "a", "3");  // replaces the own attribute
  SetXMLAttrInt(Node(tree, 13), "a", 1);
  EXPECT_EQ(Query(tree, "note<hapos=10>"), (std::vector<int32_t>{14}));
  EXPECT_EQ(Query(tree, "note<a=1>"), (std::vector<int32_t>{13, 14}));
  EXPECT_EQ(Query(tree, "note<a=3>"), (std::vector<int32_t>{15}));
  EXPECT_EQ(Node(tree, 15)->computedCount, 0);
}

// The slash and the at sign belong to the value while the bracket is open. The second part, whose
// id is only the beginning of the first one's, must not match.
TEST(PathQueries, KeepSlashesAndAtSignsInsideBrackets) {
  Tree tree = ParseText("<s><part id='a/b@c'><measure/></part><part id='a'><measure/></part></s>");
  ASSERT_TRUE(tree);
  EXPECT_EQ(Query(tree, "part<id=a/b@c>/@measure"), (std::vector<int32_t>{2}));
}

TEST(PathQueries, CountNothingWithoutATreeAndLeaveTheCountAloneWithoutItsPointer) {
  // Starts at 7 so that the 0 checked below can only have been written by the call.
  int32_t count = 7;
  EXPECT_EQ(QueryXMLTree(nullptr, "@a", &count), nullptr);
  EXPECT_EQ(count, 0);
  Tree tree = ParseText("<a/>");
  // A null count pointer is allowed; the array is still returned, and the caller has to dispose of
  // it.
  MusicXMLNode** found = QueryXMLTree(tree.get(), "@a", nullptr);
  ASSERT_NE(found, nullptr);
  DisposePtr(found);
}

// The index counts only children that match, so the type element between the two durations does
// not take a number. An index past the last match or below 0 finds nothing.
TEST(FindXMLChild, CountsDownOverTheMatchingChildren) {
  Tree tree = ParseText("<note><duration>1</duration><type/><duration>2</duration></note>");
  ASSERT_TRUE(tree);
  const MusicXMLNode* note = Node(tree, 0);
  EXPECT_EQ(TextOf(FindXMLChild(note, "duration", 0)), "1");
  EXPECT_EQ(TextOf(FindXMLChild(note, "duration", 1)), "2");
  EXPECT_EQ(FindXMLChild(note, "duration", 2), nullptr);
  EXPECT_EQ(FindXMLChild(note, "duration", -1), nullptr);
  EXPECT_EQ(FindXMLChild(note, "pitch", 0), nullptr);
  EXPECT_EQ(FindXMLChild(nullptr, "duration", 0), nullptr);
}

// A bare name is looked up as it is; it finds what the same name as the
// selected step of a path through the parent finds.
TEST(FindXMLChild, ABareNameFindsWhatItsPathFinds) {
  // The names asked for below include the beginning of another name, a longer one that is absent,
  // an empty one and the parent's own, where a careless comparison would go wrong. Three durations
  // leave index 3 without a match.
  Tree tree = ParseText("<note><duration>1</duration><a/><d/><duration>2</duration><dur/><duration/></note>");
  ASSERT_TRUE(tree);
  const MusicXMLNode* note = Node(tree, 0);
  for (const char* name : {"duration", "dur", "durations", "a", "d", "", "note"})
    for (int32_t n = 0; n < 4; ++n) {
      // Written as a path, the same name goes through the general matching, which serves as the
      // reference for the direct lookup.
      const std::string path = std::string("note/@") + name;
      EXPECT_EQ(FindXMLChild(note, name, n), FindXMLChild(note, path.c_str(), n)) << name << " " << n;
    }
  // Agreement alone would also hold if both lookups found nothing, so one result is checked by its
  // text.
  EXPECT_EQ(TextOf(FindXMLChild(note, "duration", 1)), "2");
}

// A path mark anywhere in what is asked for makes it a path, not a name;
// names outside ASCII are names.
TEST(FindXMLChild, AMarkAnywhereMakesAPath) {
  Tree tree = ParseText("<note><a>1</a><b/><a>2</a><d\xC3\xBCr>3</d\xC3\xBCr></note>");
  ASSERT_TRUE(tree);
  const MusicXMLNode* note = Node(tree, 0);
  // A text predicate narrows the children before the index counts them: the second a is index 1 by
  // name alone, but index 0 once its text is asked for. The child found by !a is b, which has no
  // text. The last name is cut off before its final letter and must not match the longer one.
  const struct {
    const char* path;
    int32_t n;
    const char* text;  // of the child found; nullptr: none
  } cases[] = {
      {"a", 1, "2"},        {"a[2]", 0, "2"},       {"a[3]", 0, nullptr},   {"!a", 0, "<none>"},
      {"@a", 1, "2"},       {"a<x>", 0, nullptr},   {"a<!x>", 1, "2"},      {"a/b", 0, nullptr},
      {"d\xC3\xBCr", 0, "3"}, {"d\xC3\xBCr[3]", 0, "3"}, {"d\xC3\xBC", 0, nullptr},
  };
  for (const auto& c : cases) {
    const MusicXMLNode* found = FindXMLChild(note, c.path, c.n);
    if (!c.text) {
      EXPECT_EQ(found, nullptr) << c.path;
      // Nothing was expected, so there is no child whose text could be compared.
      continue;
    }
    ASSERT_NE(found, nullptr) << c.path;
    EXPECT_EQ(TextOf(found), c.text) << c.path;
  }
}

// Element 2 lies inside element 1, which already matched, so it is not reported; element 4 is
// found because its parent c does not match.
TEST(CollectXMLDescendants, AppendsMatchesWithoutSearchingInsideThem) {
  Tree tree = ParseText("<a><b><b/></b><c><b/></c><b/></a>");
  ASSERT_TRUE(tree);
  MusicXMLNode** array = nullptr;
  int32_t count = 0;
  CollectXMLDescendants(Node(tree, 0), "b", &array, &count);
  EXPECT_EQ(Seqs(array, count), (std::vector<int32_t>{1, 4, 5}));
  // A second call appends to the same array.
  CollectXMLDescendants(Node(tree, 3), "b", &array, &count);
  // The second search starts at c and finds element 4 again, so matches are appended without
  // removing duplicates.
  EXPECT_EQ(Seqs(array, count), (std::vector<int32_t>{1, 4, 5, 4}));
  DisposePtr(array);
}

TEST(CollectNoteLyrics, GivesTheLyricsNoteByNoteInDocumentOrder) {
  Tree tree = ParseText(kScore);
  ASSERT_TRUE(tree);
  // Given in reverse, to show that the result follows the order of this array: 20 and 21 from note
  // 18 come before 7 from note 3. Note 9 has no lyrics and adds nothing.
  MusicXMLNode* notes[] = {Node(tree, 18), Node(tree, 9), Node(tree, 3)};
  int32_t count = 0;
  MusicXMLNode** lyrics = CollectNoteLyrics(notes, 3, &count);
  EXPECT_EQ(Seqs(lyrics, count), (std::vector<int32_t>{20, 21, 7}));
  DisposePtr(lyrics);
  // Only note 9 is passed here, so there is nothing to collect: the result is null, with nothing
  // to dispose of, and the count goes back to 0.
  EXPECT_EQ(CollectNoteLyrics(notes + 1, 1, &count), nullptr);
  EXPECT_EQ(count, 0);
}

TEST(MatchXMLPath, MatchesThePathBetweenTwoOffsets) {
  Tree tree = ParseText(kScore);
  ASSERT_TRUE(tree);
  // The path proper starts at offset 3 and is 20 characters long, so it ends before offset 23; the
  // letters around it must not be read.
  const char path[] = "xx part<id=P1>/@measure yy";
  EXPECT_TRUE(MatchXMLPath(Node(tree, 2), path, 3, 23));
  // Element 17 is also a measure, but its part is P2, so the step before it fails.
  EXPECT_FALSE(MatchXMLPath(Node(tree, 17), path, 3, 23));
  // The tree's own node is not the root element, which is number 0, and does not match the root's
  // name.
  EXPECT_FALSE(MatchXMLPath(&tree->node, "@score", 0, 6));
}

}  // namespace xml_path_queries_test

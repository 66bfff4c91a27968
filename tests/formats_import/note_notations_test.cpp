// Note notations into symbols: each MusicXML name gives its symbol kind,
// placed as the file places it, and the technical marks that write into
// the note instead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/formats_import/note_pass_support.h"

namespace note_notations_test {

using NoteNotations = ImportedNotes;

TEST_F(NoteNotations, EachNotationGivesItsSymbolKind) {
  // An accidental changes the trills around it: flat turns both 31s into 32, natural gives 34. A
  // tremolo is 50 plus its strokes, and an empty one counts as one stroke. Fingering 0 and the
  // open string share kind 22, while finger 6 and the wavy line give no symbol.
  const struct {
    const char* notations;
    std::vector<int> kinds;
  } kCases[] = {
      {"<ornaments><trill-mark/><accidental-mark>flat</accidental-mark><trill-mark/></ornaments>", {32, 32}},
      {"<ornaments><trill-mark/><accidental-mark>natural</accidental-mark></ornaments>", {34}},
      {"<ornaments><trill-mark/></ornaments>", {31}},
      {"<ornaments><tremolo>3</tremolo></ornaments>", {53}},
      {"<ornaments><tremolo/></ornaments>", {51}},
      {"<ornaments><mordent long='YES'/><inverted-mordent/><turn/><wavy-line/></ornaments>", {39, 36, 29}},
      {"<technical><fingering>0</fingering><fingering>6</fingering><open-string/></technical>", {22, 22}},
      {"<technical><string>2</string><up-bow/></technical>", {89, 15}},
      {"<articulations><strong-accent type='down'/><staccatissimo/><breath-mark/></articulations>", {56, 101, 95}},
      {"<fermata/>", {49}},
      {"<arpeggiate/>", {98}},
      {"<other-notation type='single'>x</other-notation>", {99}},
      {"<accidental-mark>sharp</accidental-mark>", {99}},
  };
  for (const auto& c : kCases) {
    ASSERT_TRUE(Import(PartScore({NoteText("C", 5, 16, std::string("<notations>") + c.notations + "</notations>")})))
        << c.notations;
    // Compares whole lists, so the order and any extra symbol count as well.
    EXPECT_EQ(SymbolKinds(0), c.kinds) << c.notations;
  }
}

TEST_F(NoteNotations, PlacementAndOffsetsFollowTheStem) {
  // relative-y is scaled by 0.6, so -10 becomes -6. An inverted fermata goes below unless the file
  // places it above, as the third row does.
  const struct {
    const char* notation;
    const char* stem;
    int placement;
    int yOffset;
  } kCases[] = {
      {"<articulations><accent placement='below' relative-y='-10'/></articulations>", "up", kSymbolBelow, -6},
      {"<articulations><accent placement='above' relative-y='10'/></articulations>", "down", 0, 6},
      {"<fermata type='inverted' placement='above'/>", "up", 0, 0},
      {"<fermata type='inverted'/>", "up", kSymbolBelow, 0},
  };
  for (const auto& c : kCases) {
    const std::string inside =
        std::string("<stem>") + c.stem + "</stem><notations>" + c.notation + "</notations>";
    ASSERT_TRUE(Import(PartScore({NoteText("C", 5, 16, inside)})));
    const ParamEffet* r = Effect(0);
    ASSERT_NE(r, nullptr) << c.notation;
    ASSERT_EQ(CountParamEffetSymbolsOf(r), 1) << c.notation;
    EXPECT_EQ(ObjetSymbolAt(r, 0)->placement, c.placement) << c.notation;
    EXPECT_EQ(ObjetSymbolAt(r, 0)->yOffset, c.yOffset) << c.notation;
  }
  // Without stem or placement the inverted form still has a kind of its own, 50 where the upright
  // fermata has 49.
  ASSERT_TRUE(Import(PartScore({NoteText("C", 5, 16, "<notations><fermata type='inverted'/></notations>")})));
  EXPECT_EQ(SymbolKinds(0), std::vector<int>{50});
}

TEST_F(NoteNotations, AnArpeggioDownSpreadsTheChordFromTheTop) {
  const std::string chord = NoteText("C", 4, 16, "<notations><arpeggiate direction='down'/></notations>") +
                            "<note><chord/><pitch><step>E</step><octave>4</octave></pitch><duration>16</duration>"
                            "<notations><arpeggiate direction='down'/></notations></note>";
  ASSERT_TRUE(Import(PartScore({chord})));
  const ParamEffet* r = Effect(0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->spreadDownward, 1);
  EXPECT_EQ(r->spreadDirectionGiven, 1);
  // The upper note starts first.
  const int c4 = NoteAt(0).pitch == 60 ? 0 : 1;
  // A larger offset means a later start.
  EXPECT_GT(NoteAt(c4).startOffset, NoteAt(1 - c4).startOffset);
}

TEST_F(NoteNotations, StringAndFretOnATablatureStaffWriteIntoTheNote) {
  // The note is imported on a normal staff, which is then made a tablature for a direct call of
  // ReadTechnical and set back at the end.
  ASSERT_TRUE(Import(PartScore({NoteText("E", 4, 16)})));
  Portee staff = Staff(0);
  (*staff)->kind = kPorteeTablature;
  Tree tree = ParseText("<technical><string>2</string><fret>5</fret><fingering>1</fingering></technical>");
  ASSERT_TRUE(tree);
  const int i = Notes().at(0);
  ReadTechnical(tree->nodes[0], staff, i);
  // Strings count from 0 in the note, so the second string is stored as 1, while the fret number
  // is kept as it is.
  EXPECT_EQ(ObjetString(Objets(staff)[i]), 1);
  EXPECT_EQ(ObjetFret(Objets(staff)[i]), 5);
  // The string gives no symbol 89 here, as it does on a normal staff. Just the fingering remains:
  // 22 + 1 = 23.
  EXPECT_EQ(SymbolKinds(0), std::vector<int>{23});
  (*staff)->kind = kPorteeNormal;
}

TEST_F(NoteNotations, AccidentalCodesAreExactNames) {
  // Upper and lower case matter, so Sharp is unknown. Code 2 is the answer for every name that is
  // not recognised, for an empty text and for null. Two spellings of the double sharp share code
  // 4.
  const struct {
    const char* text;
    int code;
  } kCases[] = {{"sharp", 1}, {"natural", 0}, {"flat", 3},     {"double-sharp", 4}, {"sharp-sharp", 4},
                {"flat-flat", 5}, {"Sharp", 2}, {"quarter-flat", 2}, {"", 2}};
  for (const auto& c : kCases) EXPECT_EQ(AccidentalCode(c.text), c.code) << c.text;
  EXPECT_EQ(AccidentalCode(nullptr), 2);
}

}  // namespace note_notations_test

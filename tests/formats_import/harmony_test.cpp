// Harmony: the chord names built from root, kind, degrees and bass, the
// chord diagrams of frames, and chord names placed in a staff's chord line
// or, when that cannot take them, as staff texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/model/chord_diagrams.h"
#include "engine/model/chord_symbols.h"
#include "engine/model/score_model.h"
#include "formats/import/musicxml/musicxml_texts.h"
#include "tests/formats_import/measure_pass_support.h"
#include "toolbox/core/text_charsets.h"

namespace harmony_test {

// A value-returning helper cannot use ASSERT, so a failed parse is recorded by EXPECT and the
// empty string keeps the null tree from being read. The harmony element is the document's root,
// hence node 0.
std::string NameOf(const std::string& harmony) {
  Tree tree = ParseText(harmony);
  EXPECT_TRUE(tree);
  return tree ? HarmonyChordName(tree->nodes[0], nullptr) : "";
}

// An alter of 0 leaves the root-alter element out instead of writing a zero.
std::string Root(const char* step, int alter = 0) {
  return std::string("<root><root-step>") + step + "</root-step>" +
         (alter ? "<root-alter>" + std::to_string(alter) + "</root-alter>" : "") + "</root>";
}

std::string Degree(int value, int alter, const char* type) {
  return "<degree><degree-value>" + std::to_string(value) + "</degree-value><degree-alter>" + std::to_string(alter) +
         "</degree-alter><degree-type>" + type + "</degree-type></degree>";
}

struct NameCase {
  std::string harmony;
  const char* name;
};

TEST(HarmonyNames, RootKindDegreesAndBassGiveTheEngineName) {
  // Whether an added degree merges depends on the kind: 9 gives C9 on a dominant, C6Add9 on a
  // major sixth and CAdd9 on a plain major. An altered degree is written with its sign, so 5
  // lowered on a dominant is C7-5. Without a root the name starts from C.
  const NameCase cases[] = {
      {Root("D", -1) + "<kind>minor-seventh</kind>", "Dbm7"},
      {Root("C") + "<kind>dominant</kind>" + Degree(9, 0, "add"), "C9"},
      {Root("C") + "<kind>major-sixth</kind>" + Degree(9, 0, "add"), "C6Add9"},
      {Root("C") + "<kind>suspended-fourth</kind>", "CSus4"},
      {Root("C") + "<kind>suspended-second</kind>", "CSus2"},
      // A kind's own text stands as given: no suffix and no bass are built.
      {Root("F") + "<kind text='maj7'>major-seventh</kind><bass><bass-step>A</bass-step></bass>", "Fmaj7"},
      {Root("C") + "<kind>major</kind><bass><bass-step>E</bass-step><bass-alter>-1</bass-alter></bass>", "C/Eb"},
      {Root("G", 1) + "<kind>major</kind>", "G#"},
      {Root("B") + "<kind>diminished-seventh</kind>", "Bdim7"},
      {Root("B") + "<kind>diminished</kind>", "Bdim"},
      {Root("E") + "<kind>major-seventh</kind>", "EM7"},
      {Root("E") + "<kind>major-ninth</kind>", "EM7/9"},
      {Root("A") + "<kind>minor-sixth</kind>", "Am6"},
      {Root("A") + "<kind>dominant-13th</kind>", "A13"},
      {Root("A") + "<kind>dominant-11th</kind>", "A11"},
      {Root("C") + "<kind>augmented</kind>", "C+5"},
      {Root("C") + "<kind>dominant</kind>" + Degree(5, -1, "alter"), "C7-5"},
      {Root("C") + "<kind>dominant</kind>" + Degree(9, -1, "add"), "C7-9"},
      {Root("C") + "<kind>major</kind>" + Degree(5, 0, "subtract"), "COmit5"},
      {Root("C") + "<kind>major</kind>" + Degree(11, 1, "add"), "CAdd+11"},
      {Root("C") + "<kind>major</kind>" + Degree(9, 0, "add"), "CAdd9"},
      // Kinds are compared without case; an unknown or missing kind is major.
      {Root("C") + "<kind>MINOR</kind>", "Cm"},
      {Root("C") + "<kind>power</kind>", "C"},
      {Root("D"), "D"},
      {"<kind>minor</kind>", "Cm"},
      // The root's text attribute is what the symbol shows.
      {"<root><root-step text='H'>B</root-step></root><kind>major</kind>", "H"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.harmony);
    EXPECT_EQ(NameOf("<harmony>" + c.harmony + "</harmony>"), c.name);
  }
}

TEST(HarmonyNames, LongTextsAreCutBetweenCharacters) {
  // 49 bytes, then a two-byte character that would end at byte 51, then
  // thousands more: the name keeps 50 bytes and stays valid UTF-8.
  const std::string text = std::string(49, 'x') + "\xC3\xA9" + std::string(5000, 'y');
  const std::string name = NameOf("<harmony>" + Root("C") + "<kind text='" + text + "'>major</kind></harmony>");
  // The two-byte character does not fit whole, so neither of its bytes is kept and the x's end the
  // name.
  EXPECT_EQ(name, "C" + std::string(49, 'x'));
  const std::string longRoot = NameOf("<harmony>" + Root(std::string(5000, 'G').c_str()) + "</harmony>");
  // One-byte letters can be cut anywhere, so here the name fills the limit exactly.
  EXPECT_EQ(longRoot.size(), kChordNameLimit);
}

TEST(HarmonyNames, TheUsersNoteNamesReplaceTheRootLetter) {
  // The setting is global, so it is on just around each call and off again before the checks;
  // otherwise later tests would get syllables for letters.
  SetSyllableNoteNames(true);
  const std::string name = NameOf("<harmony>" + Root("D", -1) + "<kind>minor-seventh</kind></harmony>");
  SetSyllableNoteNames(false);
  char re[16];
  SetSyllableNoteNames(true);
  FormatNoteName(62, -3, re);
  SetSyllableNoteNames(false);
  EXPECT_EQ(name, std::string(re) + "bm7");
  // Had the setting no effect, both sides of the check above would still agree on the letter form;
  // this one rules that out.
  EXPECT_NE(name, "Dbm7");
  EXPECT_EQ(gSyllableNoteNames, 0);
}

struct ChordLineCase {
  const char* line;
  int slot;
  const char* name;
  const char* result;
};

TEST(ChordLine, TheNameTakesItsSlotsSyllable) {
  // A slot is a zero-based syllable, and a space, hyphen or underscore ends a syllable. The
  // replaced syllable loses its separator too: in "Am-Dm_E " slot 1 covers "Dm_" and becomes "G ".
  // Slots missing before the target are filled with empty syllables, so slot 3 after "Am " needs
  // two more spaces. A name that brings its own separator, such as "G-", gets no space.
  const ChordLineCase cases[] = {
      {"", 2, "G7", "  G7 "},
      {"", 0, "G7", "G7 "},
      {"Am ", 0, "G", "G "},
      {"Am Dm ", 1, "G", "Am G "},
      {"Am-Dm_E ", 1, "G", "Am-G E "},
      // Two separators in a row enclose an empty syllable.
      {"Am  E ", 1, "G", "Am G E "},
      {"Am ", 3, "G", "Am   G "},
      {"Am ", 0, "G-", "G-"},
  };
  for (const ChordLineCase& c : cases) {
    SCOPED_TRACE(std::string("'") + c.line + "' slot " + std::to_string(c.slot));
    EXPECT_EQ(PlaceChordInLine(c.line, c.slot, c.name), c.result);
  }
}

// Harmony read by the measure pass of a one-part score.
struct HarmonyScore : MeasurePass {
  Portee Staff() { return (*Score())->portees[0]; }
  // Returns copies, which stay usable after the score is torn down. A staff without diagrams gives
  // an empty vector, so the callers' size check fails before a null pointer could be read.
  std::vector<ChordDiagramRecord> Diagrams() {
    Portee staff = Staff();
    const ChordDiagramRecord* d = ChordDiagrams(staff);
    return d ? std::vector<ChordDiagramRecord>(d, d + (*staff)->chordDiagramCount) : std::vector<ChordDiagramRecord>{};
  }
  std::string Frame(const std::string& inside) {
    return "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time></attributes>"
           "<harmony>" +
           Root("G") + "<kind>major</kind><frame>" + inside + "</frame></harmony>";
  }
};

// The extra markup goes inside the note, where a barre or fingering belongs.
std::string FrameNote(int string, int fret, const std::string& more = "") {
  return "<frame-note><string>" + std::to_string(string) + "</string><fret>" + std::to_string(fret) + "</fret>" +
         more + "</frame-note>";
}

// A string's index is the string count minus its number: string 6 is 0, string 3 is 3 and string 1
// is 5. A dot's first value is the fret less the first fret, so fret 5 gives 2. The barre's stop
// adds no dot of its own, which is why three notes leave two dots; it sets the third value of the
// start's dot to 5.
TEST_F(HarmonyScore, ABarreStopExtendsItsStartsDotAcrossTheStrings) {
  ASSERT_TRUE(Run(OnePart({Frame("<frame-strings>6</frame-strings><frame-frets>4</frame-frets>"
                                 "<first-fret>3</first-fret>" +
                                 FrameNote(6, 3, "<barre type='start'/>") + FrameNote(1, 3, "<barre type='stop'/>") +
                                 FrameNote(3, 5, "<fingering>3</fingering>"))})));
  const std::vector<ChordDiagramRecord> d = Diagrams();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(std::string(d[0].chord.text), "G");
  EXPECT_EQ(d[0].firstFret, 3);
  ASSERT_EQ(d[0].dotCount, 2);
  EXPECT_EQ(d[0].dots[0][0], 0);
  EXPECT_EQ(d[0].dots[0][1], 0);
  EXPECT_EQ(d[0].dots[0][2], 5);
  EXPECT_EQ(d[0].dots[1][0], 2);
  EXPECT_EQ(d[0].dots[1][1], 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d[0].fingers), 6), " xx3xx");
  // Its shape is in the library under the key the record carries.
  ASSERT_GE(d[0].defIndex, 0);
  EXPECT_EQ(reinterpret_cast<const ChordDiagramDef*>(*gChordDiagramDefs)[d[0].defIndex].id, d[0].id);
  // The key can be computed again from the record's contents, so a change to the hash or to the
  // fields it reads must keep both sides equal.
  EXPECT_EQ(d[0].id, HashChordDiagram(&d[0]));
}

struct FrameSizeCase {
  const char* frame;
  int32_t width;
  int32_t height;
  int16_t value;
};

TEST_F(HarmonyScore, FrameSizesComeFromStringsFretsAndFirstFret) {
  // Width is 7 * 32 per string: six strings, also the default, give 42 * 32 = 1344. First fret 12
  // adds 160 to that, while 9 adds nothing. A fifth fret raises both the height and word3 by 100.
  const FrameSizeCase cases[] = {
      {"<first-fret>12</first-fret>", 1504, 600, 0},
      {"", 42 * 32, 600, 0},
      {"<frame-strings>5</frame-strings><frame-frets>5</frame-frets>", 35 * 32, 700, 100},
      {"<frame-strings>4</frame-strings><first-fret>9</first-fret>", 28 * 32, 600, 0},
  };
  for (const FrameSizeCase& c : cases) {
    SCOPED_TRACE(c.frame);
    // Each round needs a fresh score. The first round calls this before anything has run, so it
    // must tolerate having nothing to release.
    TearDown();
    ASSERT_TRUE(Run(OnePart({Frame(c.frame)})));
    const std::vector<ChordDiagramRecord> d = Diagrams();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].extent, c.width);
    EXPECT_EQ(d[0].height, c.height);
    EXPECT_EQ(d[0].word3, c.value);
  }
}

TEST_F(HarmonyScore, FrameAttributesReplaceTheComputedSize) {
  ASSERT_TRUE(Run(OnePart({"<harmony>" + Root("A") + "<kind>minor</kind><frame width='10.5' height='3'/></harmony>"})));
  const std::vector<ChordDiagramRecord> d = Diagrams();
  ASSERT_EQ(d.size(), 1u);
  // The two attributes scale differently: 10.5 * 32 = 336 for the width, 3 * 10 = 30 for the
  // height.
  EXPECT_EQ(d[0].extent, 336);
  EXPECT_EQ(d[0].height, 30);
}

TEST_F(HarmonyScore, NotesOutsideTheSixStringSlotsAreSkipped) {
  std::string notes;
  // Strings 40 to 320 in steps of 40 give indexes 215 down to -65, passing from 15 to -25, so none
  // lands in 0 to 5 and both ends of the range check are tried.
  for (int s = 1; s <= 8; ++s) notes += FrameNote(s * 40, 1);
  ASSERT_TRUE(Run(OnePart({Frame("<frame-strings>255</frame-strings>" + notes + FrameNote(250, 2) +
                                 FrameNote(200, 1, "<barre type='stop'/>") + FrameNote(255, 0))})));
  const std::vector<ChordDiagramRecord> d = Diagrams();
  ASSERT_EQ(d.size(), 1u);
  // Strings 250 and 255 of 255 are indexes 5 and 0; the rest fall outside.
  ASSERT_EQ(d[0].dotCount, 2);
  EXPECT_EQ(d[0].dots[0][1], 5);
  EXPECT_EQ(d[0].dots[1][1], 0);
  // Huge or unreadable sizes stay inside 32 bits.
  TearDown();
  ASSERT_TRUE(Run(OnePart({Frame("<frame-strings>2000000000</frame-strings><frame-frets>x</frame-frets>"
                                 "<first-fret>y</first-fret>")})));
  ASSERT_EQ(Diagrams().size(), 1u);
  // At 7 * 32 per string the width would be 448000000000, so it is held at the largest 32-bit
  // value.
  EXPECT_EQ(Diagrams()[0].extent, INT32_MAX);
  EXPECT_EQ(Diagrams()[0].height, 100);
  EXPECT_EQ(Diagrams()[0].firstFret, 255);
}

TEST_F(HarmonyScore, AtMostFiveDotsAreKept) {
  std::string notes;
  // All six strings have valid indexes, so nothing but the limit of five can drop a dot.
  for (int s = 1; s <= 6; ++s) notes += FrameNote(s, s);
  ASSERT_TRUE(Run(OnePart({Frame(notes)})));
  ASSERT_EQ(Diagrams().size(), 1u);
  EXPECT_EQ(Diagrams()[0].dotCount, 5);
}

}  // namespace harmony_test

namespace harmony_test {

std::string Chord(const char* step, const char* kind) {
  return "<harmony>" + Root(step) + "<kind>" + kind + "</kind></harmony>";
}
const char kFourFour[] =
    "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time></attributes>";

TEST_F(HarmonyScore, ChordsFillTheChordLineSlotByBeat) {
  // With one division to the quarter this moves on two beats and adds no note, so the chord after
  // it falls in slot 2. The second measure relies on the first one's divisions and time.
  const std::string rest = "<forward><duration>2</duration></forward>";
  ASSERT_TRUE(Run(OnePart({std::string(kFourFour) + Chord("C", "major") + Chord("A", "minor") + rest +
                               Chord("G", "dominant") + rest,
                           rest + Chord("D", "minor-seventh") + rest})));
  Portee staff = Staff();
  EXPECT_EQ((*staff)->lyricLines2, 1);
  // The second chord at a tick replaces the first; the third beat's slot
  // follows an empty one.
  EXPECT_EQ(GetLyricLine2Text(staff, 0), "Am  G7 ");
  EXPECT_EQ(GetLyricLine2Text(staff, 1), "  Dm7 ");
  // No chord fell back to a staff text.
  for (int i = 0; i < TexteCount(staff); ++i) EXPECT_EQ(Textes(staff)[i].lineKind, kTexteLyric2);
}

TEST_F(HarmonyScore, AChordTheLineCannotHoldBecomesAStaffText) {
  // Eleven chords of 50 bytes would fill an 11/4 bar's line past its limit.
  std::string bar =
      "<attributes><divisions>1</divisions><time><beats>11</beats><beat-type>4</beat-type></time></attributes>";
  // With the root letter and the number, ten names take 49 bytes and the last 50. Counting a
  // separator after each, ten fill 500 bytes and the eleventh would bring the line to 551.
  std::string longKind(47, 'q');
  for (int i = 0; i < 11; ++i) bar += "<harmony>" + Root("C") + "<kind text='" + longKind + std::to_string(i) +
                                      "'>major</kind></harmony><forward><duration>1</duration></forward>";
  ASSERT_TRUE(Run(OnePart({bar})));
  Portee staff = Staff();
  int plain = 0;
  // Texts of the chord line have another kind, so this counts just the chords that were moved out
  // of it.
  for (int i = 0; i < TexteCount(staff); ++i) plain += Textes(staff)[i].lineKind == kTextePlain;
  EXPECT_GT(plain, 0);
  EXPECT_LT(GetLyricLine2Text(staff, 0).size(), 511u);
}

}  // namespace harmony_test

// What a part's first staff details give its staves: the lines they draw,
// the strings of a tuned tablature, the hidden-details flag; and the range
// of notes a part's ambitus gives the last staff of each voice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/layout/objet_display.h"
#include "engine/model/score_model.h"
#include "engine/model/staff_header.h"
#include "formats/import/musicxml/layout_tables.h"
#include "formats/import/musicxml/musicxml_import.h"
#include "tests/formats_import/measure_pass_support.h"

namespace staff_details_test {

// Imports small MusicXML parts through the fixture's Run and compares the staff headers of the
// resulting score with expected values. The markup is put together by Tuning and TabPart; Header
// and Strings read the result back through the score's handles. Table-driven tests call TearDown
// before each Run, so every case starts from a fresh score, and whatever Header returned is used
// before the next TearDown. The closing test imports a whole container into a document of its own
// and releases that document itself.
const PorteeHeader& Header(Partition score, int staff) { return *GetPorteeHeader((*score)->portees[staff]); }

// The open pitches of a staff's strings, top string first; empty without a family.
std::vector<int> Strings(Partition score, int staff) {
  // The list stays empty when the staff has no family, which is how a staff without strings
  // differs from one whose strings have pitch -1.
  std::vector<int> pitches;
  Handle family = Header(score, staff).family;
  if (!family) return pitches;
  const FamilyRecord* f = reinterpret_cast<const FamilyRecord*>(*family);
  const FamilyString* s = reinterpret_cast<const FamilyString*>(*f->strings);
  // The string count comes from the size of the block: six records in the handle give six passes.
  for (Size i = 0; i < GetHandleSize(f->strings) / static_cast<Size>(sizeof(FamilyString)); ++i)
    pitches.push_back(s[i].field1);
  return pitches;
}

// The line number is written unchecked, so tests can pass 0 or 17 to try lines outside the range;
// an empty inside gives a tuning without step or octave.
std::string Tuning(int line, const std::string& inside) {
  return "<staff-tuning line='" + std::to_string(line) + "'>" + inside + "</staff-tuning>";
}

// Clef and details share the first measure's attributes, because a tuning only yields strings when
// the part has a TAB clef and the details stand in its first measure. The notes follow in the same
// measure.
std::string TabPart(const std::string& details, const std::string& notes = "") {
  return OnePart({"<attributes><clef><sign>TAB</sign><line>5</line></clef><staff-details>" + details +
                  "</staff-details></attributes>" + notes});
}

TEST_F(MeasurePass, ATabPartsTuningGivesEveryStaffItsStringsLineOneLast) {
  std::string six;
  const char* steps[] = {"E", "A", "D", "G", "B", "E"};
  const int octaves[] = {2, 2, 3, 3, 3, 4};
  for (int line = 1; line <= 6; ++line)
    six += Tuning(line, std::string("<tuning-step>") + steps[line - 1] + "</tuning-step><tuning-octave>" +
                            std::to_string(octaves[line - 1]) + "</tuning-octave>");
  // The rest in voice 2 gives the part a second staff, so the loop below can check that both
  // staves receive the tuning.
  const std::string twoVoices = "<note><rest/><duration>1</duration><voice>2</voice></note>";
  ASSERT_TRUE(Run(TabPart("<staff-lines>6</staff-lines>" + six, twoVoices)));
  ASSERT_EQ((*Score())->porteeCount, 2);
  const std::vector<int> expected = {64, 59, 55, 50, 45, 40};
  for (int staff = 0; staff < 2; ++staff) {
    SCOPED_TRACE(staff);
    EXPECT_EQ((*(*Score())->portees[staff])->kind, kPorteeTablature);
    EXPECT_EQ(Strings(Score(), staff), expected);
    const FamilyRecord* f = reinterpret_cast<const FamilyRecord*>(*Header(Score(), staff).family);
    EXPECT_EQ(f->code, kFamilyImportedTuning);
    EXPECT_EQ(f->byte1, 0);
    EXPECT_EQ(reinterpret_cast<const FamilyString*>(*f->strings)[0].field2, 21) << "frets of a string";
  }
}

TEST_F(MeasurePass, TuningPitchesAndTheLinesThatCount) {
  const struct {
    std::string tunings;
    std::vector<int> strings;  // top string first
  } cases[] = {
      {Tuning(1, "<tuning-step>C</tuning-step>"), {48}},  // octave 3 when absent
      {Tuning(1, "<tuning-step>F</tuning-step><tuning-alter>1</tuning-alter><tuning-octave>2</tuning-octave>"),
       {42}},
      {Tuning(1, "<tuning-step>X</tuning-step><tuning-octave>0</tuning-octave>"), {12}},
      // A line not given keeps pitch -1; the highest line sets the count.
      {Tuning(3, "<tuning-step>G</tuning-step>"), {55, -1, -1}},
      {Tuning(16, "<tuning-step>C</tuning-step>") + Tuning(1, "<tuning-step>D</tuning-step>"),
       {48, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 50}},
      // Lines outside 1 to 16, or that do not read as numbers, are left out.
      {Tuning(17, "") + Tuning(0, "") + "<staff-tuning line='x'/>" + Tuning(2, "<tuning-step>B</tuning-step>"),
       {59, -1}},
      {"<staff-tuning line='x'/>", {-1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tunings);
    // Drops the previous case's score. On the first pass nothing has been imported yet, and the
    // framework calls TearDown once more after the test, so it has to cope with both.
    TearDown();
    ASSERT_TRUE(Run(TabPart(c.tunings)));
    EXPECT_EQ(Strings(Score(), 0), c.strings);
  }
}

// Takes away one condition at a time: the TAB clef, then the tuning, then its place in the first
// measure. Each alone is enough to leave the staff without a family.
TEST_F(MeasurePass, OnlyATabPartWithATuningGetsStrings) {
  const std::string tuning = Tuning(1, "<tuning-step>E</tuning-step>");
  ASSERT_TRUE(Run(OnePart({"<attributes><clef><sign>G</sign></clef><staff-details>" + tuning +
                           "</staff-details></attributes>"})));
  EXPECT_EQ(Header(Score(), 0).family, nullptr);
  TearDown();
  // A line count by itself gives no strings, even under a TAB clef.
  ASSERT_TRUE(Run(TabPart("<staff-lines>6</staff-lines>")));
  EXPECT_EQ(Header(Score(), 0).family, nullptr);
  TearDown();
  // Details of a later measure do not count.
  ASSERT_TRUE(Run(OnePart({"<attributes><clef><sign>TAB</sign></clef></attributes>",
                           "<attributes><staff-details>" + tuning + "</staff-details></attributes>"})));
  EXPECT_EQ(Header(Score(), 0).family, nullptr);
}

// For a count n the range runs from 0 to n - 1, so 3 gives 0 to 2 and 0 gives the empty range 0 to
// -1. A single line is the exception: it is drawn at 2, the middle of the usual five. Text that is
// no number keeps the five lines, while an empty element shows none and ends at -2.
TEST_F(MeasurePass, StaffLinesSetTheLinesAStaffDraws) {
  const struct {
    const char* details;
    std::vector<int> shown;  // lines from -5
    int first, last;
  } cases[] = {
      {"", {0, 1, 2, 3, 4}, 0, 4},
      {"<staff-lines>1</staff-lines>", {2}, 2, 2},
      {"<staff-lines>3</staff-lines>", {0, 1, 2}, 0, 2},
      {"<staff-lines>0</staff-lines>", {}, 0, -1},
      {"<staff-lines/>", {}, 0, -2},
      {"<staff-lines>many</staff-lines>", {0, 1, 2, 3, 4}, 0, 4},
      {"<staff-lines>16</staff-lines>", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.details);
    TearDown();
    ASSERT_TRUE(Run(OnePart({"<attributes><staff-details>" + std::string(c.details) +
                             "</staff-details></attributes>" +
                             "<note><rest/><duration>1</duration><voice>2</voice></note>"})));
    for (int staff = 0; staff < 2; ++staff) {
      const PorteeHeader& h = Header(Score(), staff);
      std::vector<int> shown;
      for (int i = 0; i < 16; ++i)
        if (h.linesShown[i]) shown.push_back(i - 5);
      EXPECT_EQ(shown, c.shown) << staff;
      EXPECT_EQ(h.firstLine, c.first) << staff;
      EXPECT_EQ(h.lastLine, c.last) << staff;
    }
  }
}

// The flag belongs to the document, not to a staff, and only the first measure's details can set
// it: the same print-object='no' in the second measure leaves it 0.
TEST_F(MeasurePass, UnprintedFirstDetailsSetTheDocumentsFlag) {
  const struct {
    std::vector<std::string> measures;
    int hidden;
  } cases[] = {
      {{"<attributes><staff-details print-object='no'/></attributes>"}, 1},
      {{"<attributes><staff-details print-object='yes'/></attributes>"}, 0},
      {{"", "<attributes><staff-details print-object='no'/></attributes>"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.measures.back());
    TearDown();
    ASSERT_TRUE(Run(OnePart(c.measures)));
    EXPECT_EQ(document.hiddenStaffDetails, c.hidden);
  }
}

TEST_F(MeasurePass, AmbitusGoesToTheLastStaffOfEachVoice) {
  // B in octave 3 is 12 * 4 + 11 = 59, and G in octave 5 is 12 * 6 + 7 = 79, the two pitches
  // expected below.
  const std::string ambitus =
      "<ambitus><lowpitch><step>B</step><octave>3</octave></lowpitch>"
      "<highpitch><step>G</step><octave>5</octave></highpitch></ambitus>";
  const std::string instruments = "<score-instrument id='I1'/><score-instrument id='I2'/>";
  ASSERT_TRUE(Run(OnePart({"<note><rest/><duration>1</duration><voice>2</voice></note>"}, instruments + ambitus)));
  ASSERT_EQ((*Score())->porteeCount, 4);  // two voices, two instruments each
  EXPECT_EQ((*Score())->hasAmbitus, 1);
  for (int staff = 0; staff < 4; ++staff) {
    const PorteeHeader& h = Header(Score(), staff);
    // Staves 0 and 1 belong to the first voice, 2 and 3 to the second. The last staff of each pair
    // is the odd one, so staff % 2 is the expected flag.
    EXPECT_EQ(h.ambitusShown, staff % 2) << staff;
    if (h.ambitusShown) {
      EXPECT_EQ(h.ambitusLow, 59);
      EXPECT_EQ(h.ambitusHigh, 79);
    }
  }
}

// Both ends are needed, and neither may fall below 0: C in octave -2 would be 12 * -1 = -12, so no
// range is shown. An unknown step counts here as 9 semitones, so Q in octave -1 gives 12 * 0 + 9 =
// 9.
TEST_F(MeasurePass, AmbitusPitches) {
  const struct {
    const char* low;
    const char* high;
    int shown, lowPitch, highPitch;
  } cases[] = {
      {"<step>C</step><octave>4</octave>", "<step>A</step><octave>4</octave>", 1, 60, 69},
      {"<step>E</step>", "<step>Q</step><octave>-1</octave>", 1, 52, 9},  // octave 3 when absent
      {"<step>C</step><octave>-2</octave>", "<step>C</step><octave>4</octave>", 0, 0, 0},
      {nullptr, "<step>C</step><octave>4</octave>", 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.high);
    TearDown();
    std::string ambitus = "<ambitus>";
    // A null low leaves the element out altogether, which tests a range with only its upper end.
    if (c.low) ambitus += std::string("<lowpitch>") + c.low + "</lowpitch>";
    ambitus += std::string("<highpitch>") + c.high + "</highpitch></ambitus>";
    ASSERT_TRUE(Run(OnePart({""}, ambitus)));
    const PorteeHeader& h = Header(Score(), 0);
    EXPECT_EQ(h.ambitusShown, c.shown);
    EXPECT_EQ((*Score())->hasAmbitus, c.shown);
    // Without a shown range the pitches in the table are mere fillers and are not compared.
    if (c.shown) {
      EXPECT_EQ(h.ambitusLow, c.lowPitch);
      EXPECT_EQ(h.ambitusHigh, c.highPitch);
    }
  }
}

// A published song with a guitar tablature in drop-D tuning on 6 lines,
// whose voice part hides its first staff details.
TEST(StaffDetailsOfARealScore, TheGuitarTablatureGetsItsTuningAndLines) {
  Handle text = OpenMXLContainer(FixturePath("BrookeWestSample.mxl").c_str());
  ASSERT_NE(text, nullptr);
  MusicDocument document{};
  ASSERT_EQ(ImportMusicXML(&document, text, 0, 0), 1);
  // The text is released before the score is read, so nothing checked below may depend on it.
  DisposeHandle(text);
  Partition score = document.currentScore;
  EXPECT_EQ(document.hiddenStaffDetails, 1);
  int tablatures = 0;
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    SCOPED_TRACE(s);
    Portee staff = (*score)->portees[s];
    const PorteeHeader& h = Header(score, s);
    // The other staves show that a tuning stays with its own part: they have no family and keep
    // the usual five lines, 0 to 4.
    if ((*staff)->kind != kPorteeTablature) {
      EXPECT_EQ(h.family, nullptr);
      EXPECT_EQ(h.lastLine, 4);
      continue;
    }
    ++tablatures;
    // Both outer strings lie two semitones below the 64 and 40 of the usual tuning; the four
    // between are the same.
    EXPECT_EQ(Strings(score, s), (std::vector<int>{62, 59, 55, 50, 45, 38}));
    EXPECT_EQ(h.firstLine, 0);
    EXPECT_EQ(h.lastLine, 5);
    // Every note's string, stopped at its fret above the capo, sounds its pitch.
    const FamilyRecord* family = GetPorteeFamilyHandlers(staff);
    ASSERT_NE(family, nullptr);
    EXPECT_EQ(family->code, kFamilyImportedTuning);
    EXPECT_EQ(family->capo, 4);
    int notes = 0;
    for (int i = 0; i < (*staff)->objectCount; ++i) {
      PorteeObjet& o = Objets(staff)[i];
      // Objects with a negative pitch sound no note and have no string or fret to check.
      if (o.pitch < 0) continue;
      ++notes;
      // Read as a signed byte, an unset or bad string number shows up as negative and fails the
      // range check instead of passing as a large index.
      const int string = static_cast<int8_t>(ObjetString(o));
      // This has to stop the test, since the number indexes the strings in the next statement.
      ASSERT_TRUE(string >= 0 && string < 6) << i;
      // Frets count from the capo: with capo 4, fret 2 on the lowest string sounds 38 + 4 + 2 =
      // 44.
      EXPECT_EQ(Strings(score, s)[string] + family->capo + static_cast<int8_t>(ObjetFret(o)), o.pitch) << i;
    }
    EXPECT_EQ(notes, 258);
  }
  // Without at least one tablature the checks in the loop would pass without having compared
  // anything.
  EXPECT_GE(tablatures, 1);
  FreeMusicDocument(&document);
}

}  // namespace staff_details_test

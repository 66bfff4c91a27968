// The measures of a part: numbers, multiple rests and measure repeats,
// keys at and inside systems, divisions once a part, barlines with endings
// and repeats, clefs and time signatures, and staff order.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/recognised/score_document.h"

namespace musicxml_measures_test {

// The number's closing quote keeps "1" from matching measure 10, while the tag is left open so
// that further attributes may follow. The tests read an empty result as a measure that was not
// written.
std::string MeasureText(const std::string& text, const std::string& number) {
  return Between(text, "<measure number=\"" + number + "\"", "</measure>");
}

TEST(MusicXMLMeasures, AMultipleRestOfThreeWritesThreeMeasures) {
  ScoreDocument score;
  const long p = score.AddPart();
  score.Add(score.AddBar(p), {Clef(kClefG), Time(4, 4), Note(0, kWhole, 0)});
  RecBar* rest = score.AddBar(p);
  rest->multiRestCount = 3;
  rest->endStyle = 2;
  score.Add(score.AddBar(p), {Note(0, kWhole, 0)});
  const std::string text = score.Write(true);
  // The one rest bar is numbered 2, 3 and 4, each with a full bar of 4 * 6720 = 26880 ticks.
  for (const char* number : {"2", "3", "4"}) {
    const std::string measure = MeasureText(text, number);
    ASSERT_NE(measure, "") << number;
    EXPECT_NE(measure.find("<rest/>\r\n\t\t\t\t<duration>26880</duration>"), std::string::npos) << number;
    // The bar's end style is expected on the first and last of the three measures and not on the
    // middle one.
    const bool barline = std::string(number) != "3";
    EXPECT_EQ(measure.find("<bar-style>light-light</bar-style>") != std::string::npos, barline) << number;
  }
  EXPECT_NE(MeasureText(text, "2").find("<multiple-rest>3</multiple-rest>"), std::string::npos);
  EXPECT_NE(MeasureText(text, "5"), "");
  EXPECT_EQ(MeasureText(text, "6"), "");
}

// A part whose staff a system leaves out (Finale hides an empty staff)
// has padding bars there: they rest through a bar as long as the time
// signature gives; a bar of another length (its length in doubt) and a bar
// read from a printed staff write only what was read on them.
TEST(MusicXMLMeasures, ABarOfAPartLeftOutOfTheSystemIsAWholeBarRest) {
  // Each row after the first breaks one condition for the rest: a quarter and a zero length are
  // not the 26880 ticks of a 4/4 bar, and the last row is detected.
  const struct {
    const char* name;
    uint8_t detected;
    int32_t ticks;
    const char* rest;  // the rest written, or null for none
  } cases[] = {
      {"padding bar of a whole", 0, kWhole, "<rest/>\r\n\t\t\t\t<duration>26880</duration>"},
      {"padding bar of a quarter in 4/4", 0, kWhole / 4, nullptr},
      {"padding bar of no length", 0, 0, nullptr},
      {"bar read from the page", 1, kWhole, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScoreDocument score;
    const long p = score.AddPart();
    score.Add(score.AddBar(p), {Clef(kClefG), Time(4, 4), Note(0, kWhole, 0)});
    RecBar* bar = score.AddBar(p, c.ticks);
    bar->detected = c.detected;
    const std::string measure = MeasureText(score.Write(true), "2");
    // Without this check a measure that was never written would pass the test for no notes.
    ASSERT_NE(measure, "");
    if (c.rest)
      EXPECT_NE(measure.find(c.rest), std::string::npos);
    else
      EXPECT_EQ(measure.find("<note>"), std::string::npos);
  }
}

TEST(MusicXMLMeasures, AMeasureRepeatAndAMultipleRestGetAMeasureStyleEach) {
  ScoreDocument score;
  const long p = score.AddPart();
  score.Add(score.AddBar(p), {Clef(kClefG), Note(0, kWhole, 0)});
  RecBar* bar = score.AddBar(p);
  bar->measureRepeat = 1;
  bar->multiRestCount = 1;
  score.Add(score.AddBar(p), {Note(0, kWhole, 0)});
  const std::string text = score.Write(true);
  const std::string second = MeasureText(text, "2");
  EXPECT_EQ(Occurrences(second, "<measure-style>"), 2);
  EXPECT_NE(second.find("<measure-repeat type=\"start\">1</measure-repeat>"), std::string::npos);
  // The stop stands in the bar after the repeat, though nothing is set on that bar's record.
  EXPECT_NE(MeasureText(text, "3").find("<measure-repeat type=\"stop\"/>"), std::string::npos);
}

TEST(MusicXMLMeasures, AKeyIsRestatedInsideASystemButNotAtItsStart) {
  // Printed music repeats the key at the start of each system as a matter of layout, so the same
  // key there is no change and is left out. Printed in the middle of a system it is deliberate and
  // is written even when equal. A different key is written at a new system too.
  struct Case {
    const char* name;
    int16_t sharps;
    uint8_t newSystem;
    bool written;
  } cases[] = {{"same key at a new system", 2, 1, false},
               {"same key inside a system", 2, 0, true},
               {"new key at a new system", 3, 1, true}};
  for (const Case& c : cases) {
    ScoreDocument score;
    const long p = score.AddPart();
    RecBar* first = score.AddBar(p);
    first->keyAtStart.keyPresent = 1;
    first->keyAtStart.keySharps = 2;
    first->newSystem = 0;  // a key that differs from none is written anyway
    score.Add(first, {Clef(kClefG), Note(0, kWhole, 0)});
    RecBar* second = score.AddBar(p);
    second->keyAtStart.keyPresent = 1;
    second->keyAtStart.keySharps = c.sharps;
    second->newSystem = c.newSystem;
    score.Add(second, {Note(0, kWhole, 0)});
    const std::string text = score.Write(true);
    EXPECT_NE(MeasureText(text, "1").find("<fifths>2</fifths>"), std::string::npos) << c.name;
    EXPECT_EQ(MeasureText(text, "2").find("<key>") != std::string::npos, c.written) << c.name;
  }
}

TEST(MusicXMLMeasures, FlatsAndCancelledSharpsMakeTheKey) {
  ScoreDocument score;
  const long p = score.AddPart();
  RecBar* bar = score.AddBar(p);
  bar->keyAtStart = KeyRecord{};
  bar->keyAtStart.keyPresent = 1;
  bar->keyAtStart.keyFlats = 3;
  bar->keyAtStart.keyNaturals = 2;
  score.Add(bar, {Note(0, kWhole, 0)});
  EXPECT_NE(score.Write(true).find("<key>\r\n\t\t\t\t\t<cancel>-2</cancel>\r\n\t\t\t\t\t<fifths>-3</fifths>\r\n\t\t\t\t\t"
                                   "<mode>major</mode>"),
            std::string::npos);
}

// A key of flats and sharps together is written step by step, as the notes
// were read: a flat on a step a sharp took is not written.
TEST(MusicXMLMeasures, AKeyMixingFlatsAndSharpsIsWrittenStepByStep) {
  struct Case {
    const char* name;
    // Flats come first in the order B E A D G C F, then sharps in the order F C G. With seven
    // flats and two sharps, F and C belong to the sharps, so the flats stop after G and F1 C1
    // follow.
    int16_t sharps, flats, naturals;
    const char* steps;  // step and alteration, in written order; empty: fifths
    const char* fifths;
    // Steps count from C = 0, so {3, 1} {0, 1} {5, 1} reads F1 C1 A1. When steps are given they
    // win over the counts: three sharps alone would have meant F C G.
    std::vector<std::pair<int8_t, int8_t>> printed;  // steps kept as printed
  } cases[] = {{"two flats and a sharp", 1, 2, 0, "B-1 E-1 F1", nullptr, {}},
               {"seven flats under two sharps", 2, 7, 0, "B-1 E-1 A-1 D-1 G-1 F1 C1", nullptr, {}},
               {"cancelled naturals cannot go with steps", 1, 2, 3, "B-1 E-1 F1", nullptr, {}},
               {"sharps only", 3, 0, 0, "", "<fifths>3</fifths>", {}},
               {"flats only", 0, 4, 0, "", "<fifths>-4</fifths>", {}},
               {"three sharps kept as printed", 3, 0, 0, "F1 C1 A1", nullptr, {{3, 1}, {0, 1}, {5, 1}}},
               {"a flat kept as printed", 0, 1, 0, "D-1", nullptr, {{1, -1}}}};
  for (const Case& c : cases) {
    ScoreDocument score;
    RecBar* bar = score.AddBar(score.AddPart());
    bar->keyAtStart.keyPresent = 1;
    bar->keyAtStart.keySharps = c.sharps;
    bar->keyAtStart.keyFlats = c.flats;
    bar->keyAtStart.keyNaturals = c.naturals;
    bar->keyAtStart.keyStepCount = static_cast<int8_t>(c.printed.size());
    for (size_t n = 0; n < c.printed.size(); ++n) {
      bar->keyAtStart.keySteps[n] = c.printed[n].first;
      bar->keyAtStart.keyStepAlters[n] = c.printed[n].second;
    }
    score.Add(bar, {Note(0, kWhole, 0)});
    const std::string key = Between(score.Write(true), "<key>", "</key>");
    std::string steps;
    // Rebuilds the steps as text such as "B-1 E-1 F1": 10 and 11 are the lengths of the two
    // opening tags, so one letter is taken after the first and the digits up to the next '<' after
    // the second.
    for (size_t at = key.find("<key-step>"); at != std::string::npos; at = key.find("<key-step>", at + 1)) {
      const size_t alter = key.find("<key-alter>", at) + 11;
      steps += (steps.empty() ? "" : " ") + key.substr(at + 10, 1) + key.substr(alter, key.find('<', alter) - alter);
    }
    EXPECT_EQ(steps, c.steps) << c.name;
    // A key is given either by fifths or by steps, never by both, so the step cases also demand
    // that no fifths, cancel or mode is left.
    if (c.fifths)
      EXPECT_NE(key.find(c.fifths), std::string::npos) << c.name;
    else
      for (const char* traditional : {"<fifths>", "<cancel>", "<mode>"})
        EXPECT_EQ(key.find(traditional), std::string::npos) << c.name << " " << traditional;
  }
}

TEST(MusicXMLMeasures, DivisionsAndStavesAreWrittenOnceAPart) {
  ScoreDocument score;
  for (int i = 0; i < 2; ++i) {
    const long p = score.AddPart(2);
    // Six measures come out of two parts, so a count of 2 below means once a part; a value written
    // in each measure would be counted 6 times.
    for (int b = 0; b < 3; ++b) score.Add(score.AddBar(p), {Note(0, kWhole, 0), Note(0, kWhole, 0, 1)});
  }
  const std::string text = score.Write(true);
  EXPECT_EQ(Occurrences(text, "<divisions>6720</divisions>"), 2);
  EXPECT_EQ(Occurrences(text, "<staves>2</staves>"), 2);
  // The text ends at the first closing measure tag, so the divisions are shown to stand in the
  // second part's own first measure.
  const std::string part2 = Between(text, "<part id=\"P2\">", "</measure>");
  EXPECT_NE(part2.find("<divisions>6720</divisions>"), std::string::npos);
}

TEST(MusicXMLMeasures, BarNumbersNeverGoBack) {
  struct Case {
    const char* name;
    int32_t printed[3];
    // A printed number is taken when it is above the number the count has reached; 0 leaves the
    // count to run. With {0, 10, 0} the bars are 1, 10 and 11. With {0, 1, 2} the count has
    // reached 2 and 3 when 1 and 2 are printed, so both are passed over.
    const char* numbers[3];
  } cases[] = {{"no printed numbers", {0, 0, 0}, {"1", "2", "3"}},
               {"a number below the running one", {0, 1, 0}, {"1", "2", "3"}},
               {"a jump forward", {0, 10, 0}, {"1", "10", "11"}},
               {"a pick-up numbered 0", {0, 1, 2}, {"1", "2", "3"}}};
  for (const Case& c : cases) {
    ScoreDocument score;
    const long p = score.AddPart();
    for (int b = 0; b < 3; ++b) {
      RecBar* bar = score.AddBar(p);
      bar->printedNumber = c.printed[b];
      score.Add(bar, {Note(0, kWhole, 0)});
    }
    const std::string text = score.Write(false);
    size_t at = 0;
    for (const char* number : c.numbers) {
      // Each search starts from the last match, so the numbers must also come in this order. After
      // a miss the position is npos and the later searches miss too.
      at = text.find("<measure number=\"" + std::string(number) + "\">", at);
      EXPECT_NE(at, std::string::npos) << c.name << " " << number;
    }
  }
}

TEST(MusicXMLMeasures, BarlinesCarryEndingsAndRepeats) {
  ScoreDocument score;
  const long p = score.AddPart();
  RecBar* bar = score.AddBar(p);
  bar->startStyle = 5;
  // The first value gives the kind of ending and the second is a bit set of its numbers: 0b11
  // makes "1,2" and 0b100 makes "3". Kind 1 is written as start and kind 3 as discontinue.
  bar->endingAtStart = {1, 0b11};
  bar->endStyle = 7;
  // One repeat means the passage is played twice, hence times="2".
  bar->repeatCount = 1;
  bar->endingAtEnd = {3, 0b100};
  score.Add(bar, {Note(0, kWhole, 0)});
  bar = score.AddBar(p);
  bar->startStyle = 6;  // a right-side style on the left is no barline
  bar->endStyle = 4;
  score.Add(bar, {Note(0, kWhole, 0)});
  const std::string text = score.Write(true);
  EXPECT_NE(text.find("<barline location=\"left\">\r\n\t\t\t\t<ending type=\"start\" number=\"1,2\"/>\r\n\t\t\t\t"
                      "<repeat direction=\"forward\"/>"),
            std::string::npos);
  EXPECT_NE(text.find("<barline location=\"right\">\r\n\t\t\t\t<ending type=\"discontinue\" number=\"3\"/>\r\n\t\t\t\t"
                      "<repeat direction=\"backward\" times=\"2\"/>"),
            std::string::npos);
  EXPECT_EQ(MeasureText(text, "2").find("<barline"), std::string::npos);
}

TEST(MusicXMLMeasures, ClefsTakeTheirSignLineAndOctave) {
  struct Case {
    int32_t kind;
    int8_t lineShift, octave;
    int16_t lines;
    // A tablature part gets the TAB sign for an unknown kind and for kind 5. Otherwise an unknown
    // kind gives none on five lines and percussion on a single line, and a kind outside the known
    // ones, 99, gives none.
    uint8_t tablature;
    const char* clef;
  } cases[] = {
      {kClefG, 0, 0, 5, 0, "<sign>G</sign>\r\n\t\t\t\t\t<line>2</line>\r\n"},
      {kClefF, 0, -1, 5, 0, "<sign>F</sign>\r\n\t\t\t\t\t<line>4</line>\r\n\t\t\t\t\t<clef-octave-change>-1"},
      {kClefC, 1, 0, 5, 0, "<sign>C</sign>\r\n\t\t\t\t\t<line>4</line>\r\n"},
      {kClefUnknown, 0, 0, 5, 0, "<sign>none</sign>"},
      {kClefUnknown, 0, 0, 1, 0, "<sign>percussion</sign>"},
      {kClefUnknown, 0, 0, 6, 1, "<sign>TAB</sign>"},
      {5, 0, 0, 6, 1, "<sign>TAB</sign>"},
      {99, 0, 0, 5, 0, "<sign>none</sign>"},
  };
  for (const Case& c : cases) {
    ScoreDocument score;
    const long p = score.AddPart(1, c.lines);
    score.part(p)->isTablature = c.tablature;
    score.Add(score.AddBar(p), {Clef(c.kind, 0, c.lineShift, c.octave), Note(0, kWhole, 0)});
    EXPECT_NE(score.Write(true).find(c.clef), std::string::npos) << c.kind << " " << c.lines;
  }
}

// Line 1 is the lowest string; its open pitch is read on the G clef's
// scale of the tuning's positions (8: the D an octave and a step below
// the bottom line).
TEST(MusicXMLMeasures, ATablaturePartWritesTheTuningOfEveryLineAfterItsLineCount) {
  ScoreDocument score;
  const long notation = score.AddPart();
  const long tab = score.AddPart(1, 6);
  score.part(tab)->isTablature = 1;
  // Positions count downwards from E4, the bottom line of the G clef: 8 down is D3, 4 down is A3,
  // and 7 up is E5. The second value is the alteration, so 3 up with 1 is A sharp 4.
  const StringTuning tuning[6] = {{8, 0}, {4, 0}, {1, 0}, {-2, 0}, {-3, 1}, {-7, 0}};
  for (int i = 0; i < 6; ++i) score.part(tab)->tuning[i] = tuning[i];
  score.Add(score.AddBar(notation), {Clef(kClefG), Note(0, kWhole, 0)});
  score.Add(score.AddBar(tab), {Clef(kClefTablature), Note(0, kWhole, 0)});
  // This second bar shows that the tunings are not repeated: the count stays 6 for six lines.
  score.Add(score.AddBar(tab), {Note(0, kWhole, 0)});
  const std::string text = score.Write(true);
  EXPECT_EQ(Occurrences(text, "<staff-tuning"), 6);
  const std::string details = Between(Between(text, "<part id=\"P2\">", "</part>"), "<staff-details", "</staff-details>");
  const std::string expected[] = {
      "<staff-lines>6</staff-lines>",
      "<staff-tuning line=\"1\">\r\n\t\t\t\t\t\t<tuning-step>D</tuning-step>\r\n\t\t\t\t\t\t<tuning-octave>3</tuning-octave>",
      "<staff-tuning line=\"2\">\r\n\t\t\t\t\t\t<tuning-step>A</tuning-step>\r\n\t\t\t\t\t\t<tuning-octave>3</tuning-octave>",
      "<staff-tuning line=\"5\">\r\n\t\t\t\t\t\t<tuning-step>A</tuning-step>\r\n\t\t\t\t\t\t<tuning-alter>1</tuning-alter>"
      "\r\n\t\t\t\t\t\t<tuning-octave>4</tuning-octave>",
      "<staff-tuning line=\"6\">\r\n\t\t\t\t\t\t<tuning-step>E</tuning-step>\r\n\t\t\t\t\t\t<tuning-octave>5</tuning-octave>",
      "<staff-size>",
  };
  size_t at = 0;
  for (const std::string& line : expected) {
    // Searching from the last match checks the order: line count, tunings by rising line, staff
    // size. A miss leaves the position where it was, so the remaining entries are still tested.
    const size_t found = details.find(line, at);
    EXPECT_NE(found, std::string::npos) << line;
    if (found != std::string::npos) at = found;
  }
}

TEST(MusicXMLMeasures, AClefInsideABarMovesTheCursorAndWritesNoKey) {
  ScoreDocument score;
  const long p = score.AddPart();
  RecBar* bar = score.AddBar(p);
  bar->keyAtStart.keyPresent = 1;
  bar->keyAtStart.keySharps = 1;
  RecSymbol change = Clef(kClefF);
  // The change falls halfway through the bar, between two half notes at the same staff position,
  // so a difference in their pitches comes from the clef.
  change.TimeInBar = 2 * kQuarter;
  score.Add(bar, {Clef(kClefG), Time(4, 4), Note(0, 2 * kQuarter, 0), change, Note(2 * kQuarter, 2 * kQuarter, 0)});
  const std::string text = score.Write(true);
  EXPECT_EQ(Occurrences(text, "<key>"), 1);
  // Runs from the end of the first note to the end of the second, which takes in the clef change
  // and the note under it. The clef has to follow the attributes tag directly, with no key between
  // them.
  const std::string second = Between(text, "</note>", "</note>");
  EXPECT_NE(second.find("<attributes>\r\n\t\t\t\t<clef number=\"1\">\r\n\t\t\t\t\t<sign>F</sign>"), std::string::npos);
  // G clef E4 on the bottom line, F clef G2.
  EXPECT_NE(Between(text, "<pitch>", "</pitch>").find("<step>E</step>"), std::string::npos);
  EXPECT_NE(Between(second, "<pitch>", "</pitch>").find("<step>G</step>\r\n\t\t\t\t\t<octave>2</octave>"),
            std::string::npos);
}

// Both hands change clef at one x inside the bar: each staff's note before
// the change keeps its staff's old clef, whatever staff is written first.
TEST(MusicXMLMeasures, AClefChangeOfOneStaffLeavesTheOtherStaffsEarlierNotes) {
  ScoreDocument score;
  const long p = score.AddPart(2);
  RecBar* bar = score.AddBar(p);
  RecSymbol upperChange = Clef(kClefF, 0), lowerChange = Clef(kClefF, 1);
  upperChange.TimeInBar = lowerChange.TimeInBar = 2 * kQuarter;
  // Both staves hold a half note before the change. When the upper staff is written first, its F
  // clef is passed before the lower staff's first note is written; one clef shared by the part
  // would turn that E4 into G2.
  score.Add(bar, {Clef(kClefG, 0), Clef(kClefG, 1), Time(4, 4), Note(0, 2 * kQuarter, 0, 0),
                  Note(0, 2 * kQuarter, 0, 1, 3), upperChange, lowerChange, Note(2 * kQuarter, 2 * kQuarter, 0, 0),
                  Rest(2 * kQuarter, 2 * kQuarter, 1, 3)});
  const std::string text = score.Write(true);
  // Bottom line: E4 under the G clef, G2 under the F clef.
  std::vector<std::string> pitches;
  for (size_t at = text.find("<pitch>"); at != std::string::npos; at = text.find("<pitch>", at + 1))
    pitches.push_back(Between(text.substr(at), "<step>", "</octave>"));
  ASSERT_EQ(pitches.size(), 3u);
  EXPECT_NE(pitches[0].find("E</step>"), std::string::npos);
  EXPECT_NE(pitches[0].find("<octave>4"), std::string::npos);
  EXPECT_NE(pitches[1].find("G</step>"), std::string::npos);
  EXPECT_NE(pitches[1].find("<octave>2"), std::string::npos);
  EXPECT_NE(pitches[2].find("E</step>"), std::string::npos) << "the lower staff's first note took the later F clef";
  EXPECT_NE(pitches[2].find("<octave>4"), std::string::npos);
  // Each staff's change is written once, in its own staff's stream.
  EXPECT_EQ(Occurrences(text, "<clef number=\"2\">"), 2);
  EXPECT_LT(text.find("<staff>2</staff>"), text.rfind("<clef number=\"2\">"));
}

// A beam group is written whole when its first note is met. A clef printed
// between two of its notes changes the notes after it; one printed after
// the group's last note, where it ends, leaves the notes another voice
// prints before the clef under the old clef.
TEST(MusicXMLMeasures, AClefWhereABeamGroupEndsChangesOnlyTheNotesAfterIt) {
  auto beamed = [](RecSymbol note, int16_t state) {
    note.beamUniqueId = 5;
    note.beamState = state;
    return note;
  };
  const RecSymbol first = beamed(Note(0, kQuarter / 2, 0), 1), last = beamed(Note(kQuarter / 2, kQuarter / 2, 0), 3);
  const RecSymbol otherVoice = Note(0, kQuarter, 0, 0, 1);
  RecSymbol change = Clef(kClefF);
  const RecSymbol after = Note(kQuarter, 3 * kQuarter, 0);
  // Written order of the notes' pitches, bottom line: E4 under the G clef, G2 under the F clef.
  const struct {
    const char* placement;
    int32_t clefTime;
    std::vector<RecSymbol> middle;
    std::vector<const char*> pitches;
  } cases[] = {
      {"after the group, past another voice's note", kQuarter, {first, otherVoice, last, change, after},
       {"E4", "E4", "E4", "G2"}},
      {"between the group's notes", kQuarter / 2, {first, change, last, otherVoice, after},
       {"E4", "G2", "G2", "G2"}},
  };
  for (const auto& c : cases) {
    ScoreDocument score;
    const long p = score.AddPart();
    RecBar* bar = score.AddBar(p);
    score.Add(bar, {Clef(kClefG), Time(4, 4)});
    for (RecSymbol s : c.middle) {
      if (s.kind == kSymbolClef) s.TimeInBar = c.clefTime;
      score.Add(bar, {s});
    }
    const std::string text = score.Write(true);
    std::vector<std::string> pitches;
    for (size_t at = text.find("<pitch>"); at != std::string::npos; at = text.find("<pitch>", at + 1)) {
      const size_t step = text.find("<step>", at) + 6, octave = text.find("<octave>", at) + 8;
      pitches.push_back(text.substr(step, 1) + text.substr(octave, 1));
    }
    ASSERT_EQ(pitches.size(), c.pitches.size()) << c.placement;
    for (size_t i = 0; i < pitches.size(); ++i) EXPECT_EQ(pitches[i], c.pitches[i]) << c.placement << ", note " << i;
  }
}

TEST(MusicXMLMeasures, StavesFollowTheOrderTheirNotesFirstOccur) {
  ScoreDocument score;
  const long p = score.AddPart(2);
  // Both notes start at 0, but the lower staff's is added first, so that staff is written first.
  score.Add(score.AddBar(p), {Note(0, kWhole, 4, 1), Note(0, kWhole, 0, 0)});
  score.Add(score.AddBar(p), {Note(0, kWhole, 4, 1)});
  const std::string text = score.Write(true);
  const std::string first = MeasureText(text, "1");
  EXPECT_LT(first.find("<staff>2</staff>"), first.find("<staff>1</staff>"));
  // When a staff holds nothing the staves go in their own order.
  const std::string second = MeasureText(text, "2");
  EXPECT_NE(second.find("<staff>2</staff>"), std::string::npos);
  // One staff alone fills the bar, so the time does not have to go back.
  EXPECT_EQ(second.find("<backup>"), std::string::npos);
}

}  // namespace musicxml_measures_test

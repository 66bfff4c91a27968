// Tablature staves found from their numbers, fret numbers made notes with
// a string, and the tuning, pitches and rhythm taken from the notation part
// above.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <tuple>
#include <utility>
#include <vector>

#include "recognition/records/clef_pitch.h"
#include "recognition/records/word_records.h"
#include "recognition/tablature/tablature.h"
#include "tests/recognition/slur_page.h"
#include "toolbox/graphics/fonts.h"

namespace tablature_test {

class Tablature : public SlurPage {
 protected:
  void SetUp() override {
    SlurPage::SetUp();
    AddPage(2);
    CutBars(0, {500, 900});
    page_()->words = NewHandleBudget(0);
  }
  // Staff 1 becomes a tablature of n lines one spacing apart.
  void MakeLines(int staffIndex, int n) {
    RecStaff* s = staff(staffIndex);
    s->lineCount = static_cast<int16_t>(n);
    for (int k = 0; k < n; ++k) s->lineY[k] = s->top + k * kSpacing;
    s->bottom = s->top + (n - 1) * kSpacing;
  }
  // A word of a text font whose baseline is y.
  RecWord* AddNumber(const char* text, float x, float y) {
    RecWord* word = AddWord(++document_->lastPdfIndex, page_()->words, x, y, 6, -1, 0, 8, nullptr, 0);
    AppendTextToWord(word, text);
    return word;
  }
  std::vector<RecSymbol*> Notes(int staffIndex) {
    std::vector<RecSymbol*> notes;
    Handle bars = staff(staffIndex)->bars;
    for (long b = 0; b < CountBarRecords(bars); ++b)
      for (long i = 0; i < CountSymbols(BarAt(bars, b)->symbols); ++i)
        if (SymbolAt(BarAt(bars, b)->symbols, i)->kind == kSymbolNote) notes.push_back(SymbolAt(BarAt(bars, b)->symbols, i));
    return notes;
  }
};

TEST_F(Tablature, AStaffIsATablatureWhenNumbersStandOnItAndNoHeadButWholeNotes) {
  struct Case {
    const char* name;
    int lines;
    int32_t head;  // 0 none
    bool number;
    bool tablature;
    int32_t clef = 0;  // 0 none
  } cases[] = {
      {"four lines, text numbers", 4, 0, true, true},
      {"five lines, a quarter head", 5, 98, true, false},
      {"five lines, a whole note", 5, 119, true, true},
      {"four lines, no number", 4, 0, false, false},
      {"three lines", 3, 0, true, false},
      {"five lines, a clef of unknown shape (the tablature's own)", 5, 0, true, true, kClefUnknown},
      {"five lines under a G clef: the number is a printed time signature", 5, 0, true, false, kClefG},
      {"five lines under an F clef", 5, 0, true, false, kClefF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    MakeLines(1, c.lines);
    if (c.head) AddNote(1, 300, -2, 0, c.head);
    if (c.clef) {
      RecSymbol* clef = AddNote(1, 120, -2);
      clef->kind = kSymbolClef;
      clef->clef.clefKind = c.clef;
    }
    if (c.number) AddNumber("12", 200, StaffTop(1) + 13);
    bool musicFont = true;
    EXPECT_EQ(IsTablatureStaff(document_, page_(), *staff(1), &musicFont), c.tablature);
    EXPECT_FALSE(musicFont);
  }
}

TEST_F(Tablature, NumbersBecomeNotesWithFretAndTheNearestLineUpperOnTies) {
  MakeLines(1, 6);
  AddNumber("3", 200, StaffTop(1) + 20);  // on the third line
  AddNumber("12", 300, StaffTop(1) + 15);  // between the second and third
  AddNumber("007", 400, StaffTop(1) + 51);  // below the last line
  ReadTablature(document_, page_());
  EXPECT_TRUE(staff(1)->isTablature);
  const auto notes = Notes(1);
  ASSERT_EQ(notes.size(), 3u);
  const int32_t expected[][2] = {{2, 3}, {1, 12}, {5, 7}};
  for (size_t i = 0; i < notes.size(); ++i) {
    int32_t string, fret;
    EXPECT_TRUE(GetStringAndFret(notes[i], &string, &fret));
    EXPECT_EQ(string, expected[i][0]) << i;
    EXPECT_EQ(fret, expected[i][1]) << i;
    EXPECT_EQ(notes[i]->realDuration, 40320);
  }
  EXPECT_EQ(WordAt(page_()->words, 0)->category, kWordTablatureNumber);
  // The staff opens with the tablature clef.
  const RecSymbol* clef = SymbolAt(BarAt(staff(1)->bars, 0)->symbols, 0);
  EXPECT_EQ(clef->kind, kSymbolClef);
  EXPECT_EQ(clef->clef.clefKind, 5);
}

// A tablature may print its rhythm on its numbers: a stem leaving a column
// of numbers, beams across the stems' far ends (each halves the column), a
// dot beside the number. Three columns on the top line; what each case
// draws, and every column's duration and dots after the page pass.
TEST_F(Tablature, StemsBeamsAndDotsOnTheNumbersGiveTheirValues) {
  const float kBase = StaffTop(1) + 3;  // a number's baseline, its box 8 high, on the top line
  const float kTop = kBase - 8;
  enum Mark { kUpStems, kDownStems, kBeam, kTwoBeams, kBeamBelow, kDot, kEndingLabel, kBarLine };
  struct Case {
    const char* name;
    std::vector<Mark> marks;
    std::vector<std::pair<int32_t, int16_t>> expected;  // per column: duration, dots
  } cases[] = {
      {"numbers alone", {}, {{40320, 0}, {40320, 0}, {40320, 0}}},
      {"stems alone", {kUpStems}, {{40320, 0}, {40320, 0}, {40320, 0}}},
      {"a beam over the first two stems", {kUpStems, kBeam}, {{20160, 0}, {20160, 0}, {40320, 0}}},
      {"two beams", {kUpStems, kBeam, kTwoBeams}, {{10080, 0}, {10080, 0}, {40320, 0}}},
      {"stems down to a beam", {kDownStems, kBeamBelow}, {{20160, 0}, {20160, 0}, {40320, 0}}},
      {"a dot beside the last number", {kUpStems, kDot}, {{40320, 0}, {40320, 0}, {60480, 1}}},
      // The ending's "2." printed over the column is no dot of its.
      {"an ending's 2. beside the last number", {kUpStems, kEndingLabel}, {{40320, 0}, {40320, 0}, {40320, 0}}},
      // A line through the numbers (a bar line) leaves none of them.
      {"a bar line through the numbers", {kBarLine, kBeam}, {{40320, 0}, {40320, 0}, {40320, 0}}},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    MakeLines(1, 6);
    for (float x : {200.f, 300.f, 400.f}) AddNumber("3", x, kBase);
    const auto has = [&](Mark m) { return std::find(c.marks.begin(), c.marks.end(), m) != c.marks.end(); };
    for (float x : {203.f, 303.f, 403.f}) {
      if (has(kUpStems)) AddVerticalLine(0, x, kTop - 32, kTop - 2);
      if (has(kDownStems)) AddVerticalLine(0, x, kBase + 2, kBase + 32);
      if (has(kBarLine)) AddVerticalLine(0, x, StaffTop(1) - 30, StaffTop(1) + 50);
    }
    const auto beam = [&](float y) {
      ObliqueLine line;
      std::memset(&line, 0, sizeof line);
      line.x1 = 203;
      line.x2 = 304;
      line.y1 = line.y2 = y;
      line.thickness = 4;
      EXPECT_TRUE(AppendRecord(&page_()->obliqueLines, &line, sizeof line));
    };
    if (has(kBeam)) beam(kTop - 30);
    if (has(kTwoBeams)) beam(kTop - 24);
    if (has(kBeamBelow)) beam(kBase + 30);
    if (has(kDot)) AddNumber(".", 409, kBase - 4);
    if (has(kEndingLabel)) {
      AddNumber("2", 402, kTop - 3);
      AddNumber(".", 408.5, kTop - 3);
    }
    ReadTablature(document_, page_());
    std::vector<RecSymbol*> notes = Notes(1);
    std::stable_sort(notes.begin(), notes.end(),
                     [](const RecSymbol* a, const RecSymbol* b) { return a->boxLeft < b->boxLeft; });
    std::vector<std::pair<int32_t, int16_t>> found;
    for (const RecSymbol* note : notes) found.emplace_back(note->realDuration, note->dots);
    EXPECT_EQ(found, c.expected) << c.name;
  }
}

TEST_F(Tablature, AZeroDrawnAsAWholeNoteBecomesFretZero) {
  MakeLines(1, 6);
  AddNote(1, 300, -4, 0, 119);  // a whole-note head on the third line from the bottom
  AddNumber("5", 200, StaffTop(1) + 10);
  ReadTablature(document_, page_());
  const auto notes = Notes(1);
  ASSERT_EQ(notes.size(), 2u);
  int32_t string, fret;
  ASSERT_TRUE(GetStringAndFret(notes[1], &string, &fret));
  EXPECT_EQ(fret, 0);
}

// A digit of the music font that no symbol took reaches the words without
// a font: the tablature's time signature (drawn for the notation's spacing,
// too small for the tablature's) when the frets are text, a fret when every
// number of the staff is drawn in the music font.
TEST_F(Tablature, NumbersDrawnInTheMusicFontAreFretsOnlyWhenTheFretsAreToo) {
  struct Case {
    const char* name;
    bool textFrets;
    size_t notes;
    bool musicFont;
  } cases[] = {
      {"text frets beside a 2/4 of the music font", true, 2, false},
      {"every number in the music font", false, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    MakeLines(1, 6);
    for (const auto& [text, x, y] : {std::tuple{"2", 150.f, 15.f}, std::tuple{"4", 150.f, 35.f}}) {
      PDFObject* glyph = CharObject(0, x, StaffTop(1) + y);
      glyph->character.fontIndex = static_cast<int16_t>(kMusicFontId);
      RecWord* word = AddWord(glyph->pdfIndex, page_()->words, x, StaffTop(1) + y, 9, -1, 0, 14, nullptr, 0);
      AppendTextToWord(word, text);
    }
    if (c.textFrets) {
      AddNumber("3", 200, StaffTop(1) + 20);
      AddNumber("5", 300, StaffTop(1) + 10);
    }
    ReadTablature(document_, page_());
    EXPECT_EQ(staff(1)->fretDigitsInMusicFont, c.musicFont);
    EXPECT_EQ(Notes(1).size(), c.notes);
    const int32_t digitCategory = c.textFrets ? kWordUntreated : kWordTablatureNumber;
    EXPECT_EQ(WordAt(page_()->words, 0)->category, digitCategory);
    EXPECT_EQ(WordAt(page_()->words, 1)->category, digitCategory);
  }
}

TEST_F(Tablature, AnUnknownClefAtTheStaffStartGivesWayToTheTablatureClef) {
  MakeLines(1, 6);
  RecSymbol clef;
  std::memset(&clef, 0, sizeof clef);
  clef.kind = kSymbolClef;
  clef.clef.clefKind = 4;
  clef.xPage = 110;
  clef.yPage = StaffTop(1);
  ASSERT_NE(InsertSymbolInBar(page_(), 1, clef), nullptr);
  AddNumber("1", 200, StaffTop(1) + 10);
  ReadTablature(document_, page_());
  long clefs = 0;
  Handle symbols = BarAt(staff(1)->bars, 0)->symbols;
  for (long i = 0; i < CountSymbols(symbols); ++i)
    if (SymbolAt(symbols, i)->kind == kSymbolClef) {
      ++clefs;
      EXPECT_EQ(SymbolAt(symbols, i)->clef.clefKind, 5);
    }
  EXPECT_EQ(clefs, 1);
}

TEST_F(Tablature, AFretNumberTooLargeIsReportedAndMakesNoNote) {
  document_->captureSettings.errorTab = 1;
  MakeLines(1, 6);
  const std::string digits(40, '9');
  AddNumber(digits.c_str(), 200, StaffTop(1) + 10);
  ReadTablature(document_, page_());
  EXPECT_TRUE(Notes(1).empty());
  EXPECT_EQ(CountLines("E Illegal fret number : '" + digits + "'"), 1);
}

TEST(TablaturePitch, APitchTurnsIntoAPositionAndAnAlterationEvenBelowZero) {
  struct Case {
    int32_t pitch;
    int16_t position, alteration;
  } cases[] = {{60, 2, 0}, {64, 0, 0}, {61, 2, 1}, {52, 7, 0}, {-1, 38, 0}, {-11, 44, 1}};
  for (const Case& c : cases) {
    const StringTuning t = PositionOfPitch(c.pitch);
    EXPECT_EQ(t.position, c.position) << c.pitch;
    EXPECT_EQ(t.alteration, c.alteration) << c.pitch;
  }
}

// A notation part over a six-string tablature part, one bar each.
class TablatureTuning : public Tablature {
 protected:
  void SetUp() override {
    Tablature::SetUp();
    MakeLines(1, 6);
    staff(1)->isTablature = 1;
  }
  RecSymbol* TabNote(float x, int32_t string, int32_t fret) {
    return AddTabNote(page_(), 1, x, fret, staff(1)->lineY[string], HeadBox(x, staff(1)->lineY[string], 6),
                      ++document_->lastPdfIndex);
  }
  void MakeParts() {
    MakePart({{0, 0}});
    RecPart* tab = MakePart({{0, 1}});
    tab->isTablature = 1;
    tab->lineCount = 6;
  }
  RecPart* part(long p) { return PartAt(document_->parts, p); }
  // A clef at the notation staff's start: the guitar's own is a G clef
  // with an 8 below, written an octave above its sound.
  void AddClef(int32_t kind, int8_t octave) {
    RecSymbol clef;
    std::memset(&clef, 0, sizeof clef);
    clef.pdfIndex = ++document_->lastPdfIndex;
    clef.kind = kSymbolClef;
    clef.xPage = 110;
    clef.yPage = staff(0)->top;
    clef.boxLeft = 105;
    clef.boxRight = 115;
    clef.boxTop = staff(0)->top;
    clef.boxBottom = staff(0)->bottom;
    clef.clef.clefKind = kind;
    clef.clef.offsetOctave = octave;
    InsertSymbolInBar(page_(), 0, clef);
  }
  void AddGuitarClef() { AddClef(kClefG, -1); }
  // Position and alteration of every note of the part's first bar.
  std::vector<std::pair<int16_t, int16_t>> Pitches(long p) {
    Handle symbols = BarAt(part(p)->bars, 0)->symbols;
    std::vector<std::pair<int16_t, int16_t>> pitches;
    for (long i = 0; i < CountSymbols(symbols); ++i) {
      const RecSymbol* t = SymbolAt(symbols, i);
      if (t->kind == kSymbolNote) pitches.emplace_back(t->note.PosVerticale, t->accidentalShift);
    }
    return pitches;
  }
};

// Positions of the tablature are read on the G clef's scale at the pitch
// the strings sound: E2 for the low string.
TEST_F(TablatureTuning, NotesThatMatchTheDefaultTuningLogTuningIsStandard) {
  AddGuitarClef();
  AddNote(0, 200, 7)->TimeInBar = 0;  // E2 under the octave clef: the low string open
  RecSymbol* notation = AddNote(0, 300, 2);  // C3: the fifth string, fret 3
  notation->TimeInBar = 40320;
  notation->realDuration = notation->displayedDuration = 80640;
  TabNote(200, 5, 0);
  TabNote(300, 4, 3);
  MakeParts();
  BuildTablatureNotes(document_);
  EXPECT_EQ(CountLines("Tuning is standard"), 1);
  const StringTuning expected[] = {{14, 0}, {11, 0}, {8, 0}, {5, 0}, {3, 0}, {0, 0}};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(part(1)->tuning[i].position, expected[i].position) << i;
  Handle tab = BarAt(part(1)->bars, 0)->symbols;
  long n = 0;
  for (long i = 0; i < CountSymbols(tab); ++i) {
    const RecSymbol* t = SymbolAt(tab, i);
    if (t->kind != kSymbolNote) continue;
    EXPECT_FALSE(t->voiceError);
    EXPECT_EQ(t->note.PosVerticale, n == 0 ? 14 : 9);
    EXPECT_EQ(t->realDuration, n == 0 ? 40320 : 80640);
    EXPECT_EQ(t->TimeInBar, n == 0 ? 0 : 40320);
    ++n;
  }
  EXPECT_EQ(n, 2);
}

// The tuning gives a sharp; the notation above writes the same pitch as a
// flat, and the tablature note is spelt as the notation is.
TEST_F(TablatureTuning, ATablatureNoteIsSpeltAsTheNotationNoteItMatches) {
  AddGuitarClef();
  RecSymbol* flat = AddNote(0, 300, 3);  // B flat 2 under the octave clef
  flat->accidentalShift = -1;
  flat->accidental = 3;
  RecSymbol* tab = TabNote(300, 4, 1);  // the A string, fret 1: A sharp by the tuning
  const int32_t tabIndex = tab->pdfIndex;
  MakeParts();
  BuildTablatureNotes(document_);
  Handle symbols = BarAt(part(1)->bars, 0)->symbols;
  const RecSymbol* t = nullptr;
  for (long i = 0; i < CountSymbols(symbols); ++i)
    if (SymbolAt(symbols, i)->pdfIndex == tabIndex) t = SymbolAt(symbols, i);
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(t->voiceError);
  EXPECT_EQ(t->note.PosVerticale, 10);  // B flat 2 on the G clef's scale
  EXPECT_EQ(t->accidentalShift, -1);
  EXPECT_EQ(t->accidental, -1);  // a tablature shows no accidental
}

TEST_F(TablatureTuning, TwoNotesOnOneStringWithOtherOpenPitchesKeepTheFirst) {
  AddGuitarClef();
  AddNote(0, 200, 7);   // E2 on the low string open
  AddNote(0, 300, 6);   // F2 on the low string open: another tuning
  TabNote(200, 5, 0);
  RecSymbol* second = TabNote(300, 5, 0);
  const int32_t secondId = second->pdfIndex;
  MakeParts();
  BuildTablatureNotes(document_);
  long problems = 0;
  for (const std::string& line : lines_) problems += line.rfind("E Problem in tuning string 6 reference note id #", 0) == 0;
  EXPECT_EQ(problems, 1);
  EXPECT_EQ(part(1)->tuning[0].position, 14);
  Handle tab = BarAt(part(1)->bars, 0)->symbols;
  for (long i = 0; i < CountSymbols(tab); ++i)
    if (SymbolAt(tab, i)->pdfIndex == secondId) {
      EXPECT_TRUE(SymbolAt(tab, i)->voiceError);
    }
}

// A singer's line over the guitar's tablature: its notes give the low
// string a new open pitch at every number. It is not the tablature's
// notation: the default tuning stays, no note is left in error, and the
// numbers keep their own order.
TEST_F(TablatureTuning, ANotationPartOfOtherMusicLeavesTheDefaultTuning) {
  AddGuitarClef();
  const int16_t sung[] = {5, 7, 4, 3};  // G2, E2, A2, B2 over four open low strings
  for (int k = 0; k < 4; ++k) {
    AddNote(0, 200 + 60 * k, sung[k]);
    TabNote(200 + 60 * k, 5, 0);
  }
  MakeParts();
  BuildTablatureNotes(document_);
  EXPECT_EQ(part(1)->tuning[0].position, 14);
  EXPECT_EQ(CountLines("Tuning is standard"), 0);
  const std::vector<std::pair<int16_t, int16_t>> expected(4, {14, 0});
  EXPECT_EQ(Pitches(1), expected);
  Handle symbols = BarAt(part(1)->bars, 0)->symbols;
  std::vector<int32_t> times;
  for (long i = 0; i < CountSymbols(symbols); ++i) {
    EXPECT_FALSE(SymbolAt(symbols, i)->voiceError);
    if (SymbolAt(symbols, i)->kind == kSymbolNote) times.push_back(SymbolAt(symbols, i)->TimeInBar);
  }
  EXPECT_EQ(times, (std::vector<int32_t>{0, 40320, 80640, 120960}));
}

// A tablature prints no rests: the notation's rest that no tablature
// number fills is copied into the tablature's bar at its time, so that the
// bar lasts as long as the notation's; a rest whose time a number fills is
// not, nor one of a staff that holds none of the tablature's twins.
TEST_F(TablatureTuning, TheNotationsRestsFillTheTablaturesBar) {
  struct Case {
    const char* name;
    bool numberOverRest;  // a tablature number where the notation rests
    int16_t restStaff;    // the notes are on staff 0
    long rests;           // rests in the tablature's bar afterwards
  } cases[] = {{"nothing under the rest", false, 0, 1},
               {"a number under the rest", true, 0, 0},
               {"a rest of another staff", false, 1, 0}};
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    AddGuitarClef();
    AddNote(0, 200, 7)->TimeInBar = 0;
    RecSymbol* rest = AddNote(0, 300, 4);
    rest->kind = kSymbolRest;
    rest->TimeInBar = 40320;
    rest->staff = c.restStaff;
    TabNote(200, 5, 0);
    if (c.numberOverRest) TabNote(300, 5, 0)->TimeInBar = 40320;  // no twin: keeps its own time
    MakeParts();
    BuildTablatureNotes(document_);
    Handle symbols = BarAt(part(1)->bars, 0)->symbols;
    std::vector<std::pair<int32_t, int32_t>> rests;
    for (long i = 0; i < CountSymbols(symbols); ++i) {
      const RecSymbol* s = SymbolAt(symbols, i);
      if (s->kind == kSymbolRest) rests.emplace_back(s->TimeInBar, s->staff);
    }
    ASSERT_EQ(long(rests.size()), c.rests) << c.name;
    if (c.rests) {
      EXPECT_EQ(rests[0], std::make_pair(40320, 0)) << c.name;
      // After the note it follows.
      EXPECT_EQ(SymbolAt(symbols, CountSymbols(symbols) - 1)->kind, kSymbolRest) << c.name;
    }
  }
}

// Under a notation chord a string is fixed only when the other strings
// explain every chord note but one.
TEST_F(TablatureTuning, AChordFixesAStringWhenAllButOneNoteAreExplained) {
  // E2 alone sets the low string; then a chord E2 + B2 over strings 6 and 5.
  AddGuitarClef();
  AddNote(0, 200, 7);
  AddNote(0, 300, 7);
  AddNote(0, 300, 3);  // B2: the fifth string (A2) at fret 2
  TabNote(200, 5, 0);
  TabNote(300, 5, 0);
  TabNote(300, 4, 2);
  MakeParts();
  BuildTablatureNotes(document_);
  EXPECT_EQ(part(1)->tuning[1].position, 11);  // A2
  EXPECT_EQ(CountLines("Recovered : string 5 = 11, 0"), 1);
}

TEST_F(TablatureTuning, ATablatureWithAnotherBarCountKeepsItsDefaultTuning) {
  AddNote(0, 200, 6);
  TabNote(200, 5, 0);
  MakePart({{0, 0}});
  RecPart* tab = MakePart({{0, 1}});
  tab->isTablature = 1;
  tab->lineCount = 6;
  RecBar extra = *BarAt(tab->bars, 1);
  extra.symbols = nullptr;
  extra.characters = nullptr;
  ASSERT_TRUE(AppendRecord(&tab->bars, &extra, sizeof extra));
  BuildTablatureNotes(document_);
  EXPECT_EQ(part(1)->tuning[0].position, 14);
  EXPECT_EQ(CountLines("Tuning is standard"), 0);
  // The note still sounds, on the default tuning: E2 on the low string.
  Handle symbols = BarAt(part(1)->bars, 0)->symbols;
  for (long i = 0; i < CountSymbols(symbols); ++i)
    if (SymbolAt(symbols, i)->kind == kSymbolNote) {
      EXPECT_EQ(SymbolAt(symbols, i)->note.PosVerticale, 14);
    }
}

// A tablature with no notation part before it (a score of tablature only)
// takes its pitches from the default tuning.
TEST_F(TablatureTuning, ATablatureOnItsOwnSoundsOnTheDefaultTuning) {
  TabNote(200, 5, 0);  // E2: the low string open
  TabNote(300, 4, 3);  // C3: the fifth string, fret 3
  TabNote(400, 0, 1);  // F4: the top string, fret 1
  RecPart* tab = MakePart({{0, 1}});
  tab->isTablature = 1;
  tab->lineCount = 6;
  BuildTablatureNotes(document_);
  const std::vector<std::pair<int16_t, int16_t>> expected = {{14, 0}, {9, 0}, {-1, 0}};
  EXPECT_EQ(Pitches(0), expected);
  Handle symbols = BarAt(part(0)->bars, 0)->symbols;
  for (long i = 0; i < CountSymbols(symbols); ++i) EXPECT_FALSE(SymbolAt(symbols, i)->voiceError);
  EXPECT_EQ(CountLines("Tuning is standard"), 0);
}

// With no notation to take a rhythm from, the numbers follow one another
// at their default quarter; numbers stacked in one column sound together.
TEST_F(TablatureTuning, ATablatureOnItsOwnPlaysItsColumnsOneAfterAnother) {
  TabNote(200, 5, 0);
  TabNote(200, 3, 2);  // over the first: one chord
  TabNote(300, 4, 3);
  TabNote(400, 0, 1);
  RecPart* tab = MakePart({{0, 1}});
  tab->isTablature = 1;
  tab->lineCount = 6;
  BuildTablatureNotes(document_);
  Handle symbols = BarAt(part(0)->bars, 0)->symbols;
  std::vector<std::pair<float, int32_t>> times;
  for (long i = 0; i < CountSymbols(symbols); ++i) {
    const RecSymbol* t = SymbolAt(symbols, i);
    if (t->kind == kSymbolNote) times.emplace_back(t->xPage, t->TimeInBar);
  }
  std::sort(times.begin(), times.end());
  const std::vector<std::pair<float, int32_t>> expected = {{200, 0}, {200, 0}, {300, 40320}, {400, 80640}};
  EXPECT_EQ(times, expected);
}

// The notation's clef decides the pitch a note gives its string: under a
// plain G clef the same heads sound an octave higher than under the
// guitar's octave clef, and the tuning found says so.
TEST_F(TablatureTuning, TheNotationClefSetsThePitchesTheTuningIsFoundFrom) {
  struct Case {
    const char* name;
    int32_t clef;  // 0: none
    int8_t octave;
    int16_t lowString;  // position found for the low string
    long standard;      // "Tuning is standard" lines
  } cases[] = {
      {"octave clef", kClefG, -1, 14, 1},
      {"no clef: a G clef", 0, 0, 7, 0},
      {"G clef", kClefG, 0, 7, 0},
      {"F clef", kClefF, 0, 19, 0},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    if (c.clef) AddClef(c.clef, c.octave);
    AddNote(0, 200, 7);
    const int32_t tabIndex = TabNote(200, 5, 0)->pdfIndex;
    MakeParts();
    BuildTablatureNotes(document_);
    EXPECT_EQ(part(1)->tuning[0].position, c.lowString) << c.name;
    EXPECT_EQ(CountLines("Tuning is standard"), c.standard) << c.name;
    Handle symbols = BarAt(part(1)->bars, 0)->symbols;
    for (long i = 0; i < CountSymbols(symbols); ++i) {
      if (SymbolAt(symbols, i)->pdfIndex == tabIndex) {
        EXPECT_EQ(SymbolAt(symbols, i)->note.PosVerticale, c.lowString) << c.name;
      }
    }
  }
}

TEST_F(TablatureTuning, AStringOutsideTheStaffCountsAsMissing) {
  document_->captureSettings.errorTab = 1;
  AddGuitarClef();
  AddNote(0, 200, 7);
  RecSymbol* note = TabNote(200, 5, 0);
  FindEffect(note, TECHNICAL_STRING)->value = 9;
  MakeParts();
  BuildTablatureNotes(document_);
  EXPECT_EQ(CountLines("E Can't extract string-fret for note part 2 bar 1"), 1);
  EXPECT_EQ(CountDocumentMessages(document_->messages), 2);  // and no notation twin
}

// What a print states about its strings in words, for six strings and four.
TEST(PrintedTuning, TheWordsOfATuningAndACapoAreRead) {
  constexpr int8_t kUnset = -1;
  struct Case {
    const char* text;
    int strings;
    bool found;
    std::vector<int8_t> tuning;  // lowest string first; empty when none is stated
    int16_t capo;
  } cases[] = {
      {"Tuning D-A-D-G-B-D, Capo 4th fret", 6, true, {2, 9, 2, 7, 11, 2}, 4},
      {"DADGAD", 6, true, {2, 9, 2, 7, 9, 2}, 0},
      {"Eb-Ab-Db-Gb-Bb-Eb", 6, true, {3, 8, 1, 6, 10, 3}, 0},
      {"E\u266D A\u266D D\u266D G\u266D B\u266D E\u266D", 6, false, {}, 0},  // apart, not said to be a tuning
      {"Tuning: D A D G A D", 6, true, {2, 9, 2, 7, 9, 2}, 0},
      {"E\u266DA\u266DD\u266DG\u266DB\u266DE\u266D", 6, true, {3, 8, 1, 6, 10, 3}, 0},
      {"6 = D  5 = G", 6, true, {2, 7, kUnset, kUnset, kUnset, kUnset}, 0},
      {"(6)=D", 6, true, {2, kUnset, kUnset, kUnset, kUnset, kUnset}, 0},
      {"\u2465 = C", 6, true, {0, kUnset, kUnset, kUnset, kUnset, kUnset}, 0},
      {"7 = D", 6, false, {}, 0},
      {"Capo II", 6, true, {}, 2},
      {"capo at the 3rd fret", 6, true, {}, 3},
      {"Capo: 5", 6, true, {}, 5},
      {"D.C. al Fine (da capo 2 volte)", 6, false, {}, 0},
      {"Capodastro", 6, false, {}, 0},
      {"D-A-D-G-B", 6, false, {}, 0},
      {"DADGBDE", 6, false, {}, 0},
      {"BEAD", 4, false, {}, 0},
      {"Bass tuning BEAD", 4, true, {11, 4, 9, 2}, 0},
      {"D-A-D-G", 4, true, {2, 9, 2, 7}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PrintedTuning tuning;
    std::fill(tuning.strings, tuning.strings + kMaxTablatureStrings, kUnset);
    tuning.capo = 0;
    EXPECT_EQ(ReadPrintedTuning(c.text, c.strings, &tuning), c.found);
    std::vector<int8_t> expected = c.tuning;
    if (expected.empty()) expected.assign(static_cast<size_t>(c.strings), kUnset);
    EXPECT_EQ(std::vector<int8_t>(tuning.strings, tuning.strings + c.strings), expected);
    EXPECT_EQ(tuning.capo, c.capo);
  }
}

// A tablature on its own under a printed tuning: each named string takes
// the pitch nearest its standard one, and a capo raises them all unless
// the frets fit the key of the music counted from the nut.
TEST_F(TablatureTuning, APrintedTuningAndCapoSetTheStrings) {
  struct Case {
    const char* name;
    const char* words;
    int16_t keySharps;
    std::vector<std::pair<int16_t, int16_t>> pitches;  // fret 1 on the low, G and top strings
  } cases[] = {
      {"no words: standard", nullptr, 0, {{13, 0}, {5, 1}, {-1, 0}}},
      {"DADGBD: the outer strings a tone down", "Tuning D-A-D-G-B-D", 0, {{15, 1}, {5, 1}, {1, 1}}},
      {"capo 2 in C: F is in the key, D# and G# are not", "Tuning D-A-D-G-B-D, Capo 2", 0,
       {{13, 0}, {4, 1}, {-1, 0}}},
      {"capo 2 in B: D# and G# are in the key, F is not", "Tuning D-A-D-G-B-D, Capo 2", 5,
       {{15, 1}, {5, 1}, {1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    TabNote(200, 5, 1);
    TabNote(300, 2, 1);
    TabNote(400, 0, 1);
    if (c.words) AddNumber(c.words, 100, staff(0)->top - 20);
    BarAt(staff(0)->bars, 0)->keyAtStart.keyPresent = 1;
    BarAt(staff(0)->bars, 0)->keyAtStart.keySharps = c.keySharps;
    RecPart* tab = MakePart({{0, 1}});
    tab->isTablature = 1;
    tab->lineCount = 6;
    MakePart({{0, 0}});  // the music in its key, after the tablature
    BuildTablatureNotes(document_);
    EXPECT_EQ(Pitches(0), c.pitches);
  }
}

// A tablature without stems under a part of other music (a singer's line):
// its columns take the onsets of the notes they stand under, columns
// between two onsets a time in proportion to x (on a sixteenth), and each
// lasts until the next column or the bar's end.
struct ColumnTime {
  int32_t time, duration;
};
bool operator==(const ColumnTime& a, const ColumnTime& b) { return a.time == b.time && a.duration == b.duration; }
std::ostream& operator<<(std::ostream& out, const ColumnTime& c) {
  return out << "(" << double(c.time) / 40320 << " +" << double(c.duration) / 40320 << ")";
}

class TablatureSystemRhythm : public TablatureTuning {
 protected:
  static constexpr int32_t kQ = 40320;
  using Column = ColumnTime;
  // The notation's notes of the singer's line: (x, position, onset,
  // duration); their heads are 12 wide, the numbers 6.
  void AddSung(float x, int16_t position, int32_t time, int32_t duration, int32_t kind = kSymbolNote) {
    RecSymbol* note = AddNote(0, x, position);
    note->kind = kind;
    note->TimeInBar = time;
    note->displayedDuration = note->realDuration = note->compatibleDuration = duration;
  }
  // A column of numbers whose middle is x, on the low string (and a
  // second string for a chord).
  void AddColumn(float centre, bool chord = false) {
    TabNote(centre - 3, 5, 0);
    if (chord) TabNote(centre - 3, 3, 2);
  }
  void SetBar(long p, long b, int32_t expected, int32_t physical, bool measureRest = false) {
    RecBar* bar = BarAt(part(p)->bars, b);
    bar->expectedDuration = expected;
    bar->physicalDuration = physical;
    bar->hasMeasureRest = measureRest;
  }
  // Onset and duration of every column of the tablature's bar, left to
  // right; the numbers of one column must agree.
  std::vector<Column> Columns(long b) {
    Handle symbols = BarAt(part(1)->bars, b)->symbols;
    std::vector<std::pair<float, Column>> notes;
    for (long i = 0; i < CountSymbols(symbols); ++i) {
      const RecSymbol* t = SymbolAt(symbols, i);
      if (t->kind == kSymbolNote) notes.push_back({t->boxLeft, {t->TimeInBar, t->compatibleDuration}});
    }
    std::stable_sort(notes.begin(), notes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Column> columns;
    float lastX = -1;
    for (const auto& [x, column] : notes) {
      if (x == lastX) {
        EXPECT_EQ(column.time, columns.back().time);
        EXPECT_EQ(column.duration, columns.back().duration);
        continue;
      }
      columns.push_back(column);
      lastX = x;
    }
    return columns;
  }
  static std::vector<Column> Expected(const std::vector<std::pair<double, double>>& quarters) {
    std::vector<Column> columns;
    for (const auto& [time, duration] : quarters)
      columns.push_back({int32_t(time * kQ), int32_t(duration * kQ)});
    return columns;
  }
};

// The singer's quarter, two eighths and half in 4/4 (bar x 100 to 500);
// the numbers under the first, second and fourth notes take their onsets,
// the one midway between the eighths a sixteenth after the first, the one
// midway between the half and the bar line the third beat. The song's
// notes give the low string other open pitches than its own: the tuning
// stays the default one and no number is taken for the song's twin.
TEST_F(TablatureSystemRhythm, ColumnsTakeTheOnsetsOfTheNotesTheyStandUnder) {
  AddSung(200, 5, 0, kQ);
  AddSung(260, 7, kQ, kQ / 2);
  AddSung(290, 4, kQ * 3 / 2, kQ / 2);
  AddSung(320, 3, 2 * kQ, 2 * kQ);
  for (float centre : {206.f, 266.f, 281.f, 326.f, 413.f}) AddColumn(centre, centre == 206.f);
  MakeParts();
  SetBar(0, 0, 4 * kQ, 4 * kQ);
  SetBar(1, 0, 7 * kQ, 5 * kQ);  // the correction's sum of the numbers as quarters
  BuildTablatureNotes(document_);
  EXPECT_EQ(Columns(0), Expected({{0, 1}, {1, 0.25}, {1.25, 0.75}, {2, 1}, {3, 1}}));
  Handle symbols = BarAt(part(1)->bars, 0)->symbols;
  for (long i = 0; i < CountSymbols(symbols); ++i) {
    const RecSymbol* t = SymbolAt(symbols, i);
    if (t->kind != kSymbolNote) continue;
    EXPECT_FALSE(t->voiceError);
    if (t->compatibleDuration == 3 * kQ / 4) {  // a dotted eighth
      EXPECT_EQ(t->displayedDuration, kQ / 2);
      EXPECT_EQ(t->dots, 1);
    }
  }
}

// What gives the bar's onsets and its length when the notes above do not:
// a whole-bar rest stands in the bar's middle and gives no onset, a bar of
// the notation that does not add up gives none either, a time signature
// printed in a later bar gives the length of the bars before it (a
// tablature printed alone before the notation's first system); with no
// length known at all, the columns follow one another. The second bar
// holds the song over three numbers, other music than the tablature's.
TEST_F(TablatureSystemRhythm, WithoutNotesAboveTheColumnsShareTheBarByX) {
  enum Above { kWholeRest, kBrokenBar, kLaterSignature, kNothing };
  struct Case {
    const char* name;
    Above above;
    std::vector<float> centres;
    std::vector<std::pair<double, double>> expected;
  } cases[] = {
      {"a whole-bar rest above", kWholeRest, {206, 279.5, 353, 426.5}, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
      {"a bar that does not add up", kBrokenBar, {206, 279.5, 353, 426.5}, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
      {"a time signature further on", kLaterSignature, {206, 304, 402}, {{0, 1}, {1, 1}, {2, 1}}},
      {"no length known", kNothing, {206, 236, 266}, {{0, 1}, {1, 1}, {2, 1}}},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    if (c.above == kWholeRest) AddSung(290, 4, 0, 4 * kQ, kSymbolRest);
    if (c.above == kBrokenBar) {
      // Near the columns but not under them: counted, they would pull
      // the second column to the eighth after the first.
      AddSung(210, 5, 0, kQ / 2);
      AddSung(283.5, 7, kQ / 2, kQ / 2);
      AddSung(357, 4, kQ, kQ);
    }
    if (c.above == kLaterSignature) {
      RecSymbol signature;
      std::memset(&signature, 0, sizeof signature);
      signature.kind = kSymbolTimeSignature;
      signature.xPage = signature.boxLeft = 510;
      signature.boxRight = 520;
      signature.timeSignature.numerator = 3;
      signature.timeSignature.denominator = 4;
      InsertSymbolInBar(page_(), 0, signature);
    }
    const int16_t sung[] = {5, 7, 4};
    for (int k = 0; k < 3; ++k) {
      AddSung(600 + 100 * k, sung[k], k * kQ, kQ);
      AddColumn(606 + 100 * k);
    }
    for (float centre : c.centres) AddColumn(centre);
    MakeParts();
    SetBar(0, 0, kQ, 0);  // the correction's guess where nothing fills the bar
    if (c.above == kWholeRest) SetBar(0, 0, 4 * kQ, 4 * kQ, true);
    if (c.above == kBrokenBar) SetBar(0, 0, 4 * kQ, 2 * kQ);
    SetBar(0, 1, 3 * kQ, c.above == kLaterSignature ? 3 * kQ : 0);
    SetBar(1, 0, c.above == kLaterSignature ? kQ : c.above == kNothing ? 0 : 4 * kQ, 0);
    BuildTablatureNotes(document_);
    EXPECT_EQ(part(1)->tuning[0].position, 14) << c.name;  // the song is not the tablature's notation
    EXPECT_EQ(Columns(0), Expected(c.expected)) << c.name;
  }
}

// An engraver gives notes of one value one room within a bar, and a longer
// note more room, but less than in proportion; the room before the bar
// line is not a note's. Bars of musescore-BrookeWestSample (x scaled to
// this bar, 100 to 500, its line spacing 14.94) under a whole-bar rest or
// the singer's line, against the truth's onsets; a proportional spacing
// still times its columns in proportion.
TEST_F(TablatureSystemRhythm, ColumnsOfOneWidthShareAValueAndWiderOnesAreLonger) {
  struct Number {
    float left, width;
    int32_t fret;
  };
  struct Sung {
    float x;
    int16_t position;
    int32_t time, duration, kind;
  };
  struct Case {
    const char* name;
    std::vector<Number> numbers;
    std::vector<Sung> sung;  // else a whole-bar rest
    std::vector<std::pair<double, double>> expected;
  } cases[] = {
      // The numbers' ink is as wide as their digits ("1" narrower than
      // "4", "3" and "0"): their middles were a sixteenth's room apart where
      // the print's were equal, and the last two columns, a sixteenth and
      // a dotted eighth before the bar line, became two eighths.
      {"sixteenths, eighths and a dotted eighth in digits of other widths",
       {{203.0, 10.6, 4},
        {226.7, 6.5, 1},
        {264.5, 10.5, 3},
        {302.4, 9.0, 0},
        {326.2, 6.5, 1},
        {372.3, 10.5, 3},
        {410.3, 8.8, 0},
        {434.0, 6.5, 1},
        {457.6, 10.5, 4}},
       {},
       {{0, 0.25}, {0.25, 0.5}, {0.75, 0.5}, {1.25, 0.25}, {1.5, 0.75}, {2.25, 0.5}, {2.75, 0.25}, {3, 0.25},
        {3.25, 0.75}}},
      // In proportion to x, the sixteenth's room (0.57 of a dotted
      // eighth's) makes it an eighth.
      {"four dotted eighths, a sixteenth and a dotted eighth",
       {{203, 6, 0}, {257.3, 6, 0}, {311.7, 6, 0}, {365.9, 6, 0}, {420.2, 6, 0}, {451, 6, 0}},
       {},
       {{0, 0.75}, {0.75, 0.75}, {1.5, 0.75}, {2.25, 0.75}, {3, 0.25}, {3.25, 0.75}}},
      // The singer's quarter rest on the third beat stands a sixteenth's
      // room before the chord that sounds a sixteenth after it: in
      // proportion that chord came an eighth after the rest.
      {"a chord a sixteenth after the rest above",
       {{267.7, 10.4, 0}, {303.4, 10.4, 0}, {339.2, 10.4, 0}, {388.3, 10.4, 0}, {424, 10.4, 0}, {446.2, 10.4, 0}},
       {{267.5, 4, 0, 2 * kQ, kSymbolRest},
        {364.7, 4, 2 * kQ, kQ, kSymbolRest},
        {422.6, 5, 3 * kQ, kQ / 2, kSymbolNote},
        {464.4, 7, 7 * kQ / 2, kQ / 2, kSymbolNote}},
       {{0, 0.75}, {0.75, 0.75}, {1.5, 0.75}, {2.25, 0.75}, {3, 0.25}, {3.25, 0.75}}},
      {"an eighth, a quarter, an eighth and a half in proportion",
       {{203, 6, 0}, {239.75, 6, 0}, {313.25, 6, 0}, {350, 6, 0}},
       {},
       {{0, 0.5}, {0.5, 1}, {1.5, 0.5}, {2, 2}}},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    for (const Sung& sung : c.sung) AddSung(sung.x, sung.position, sung.time, sung.duration, sung.kind);
    if (c.sung.empty()) AddSung(290, 4, 0, 4 * kQ, kSymbolRest);
    for (const Number& number : c.numbers)
      AddTabNote(page_(), 1, number.left, number.fret, staff(1)->lineY[5],
                 HeadBox(number.left, staff(1)->lineY[5], number.width), ++document_->lastPdfIndex);
    // The second bar: the song over numbers of other music (the song is
    // not the tablature's notation).
    const int16_t other[] = {5, 7, 4};
    for (int k = 0; k < 3; ++k) {
      AddSung(600 + 100 * k, other[k], k * kQ, kQ);
      AddColumn(606 + 100 * k);
    }
    MakeParts();
    SetBar(0, 0, 4 * kQ, 4 * kQ, c.sung.empty());
    SetBar(0, 1, 3 * kQ, 0);
    SetBar(1, 0, 4 * kQ, 0);
    BuildTablatureNotes(document_);
    EXPECT_EQ(Columns(0), Expected(c.expected)) << c.name;
  }
}

}  // namespace tablature_test

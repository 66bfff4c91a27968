// Part assembly: the staves of every system matched into parts, one bar
// list per part through the score, and the part-level rules on those bars.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "recognition/bars/bars.h"
#include "recognition/parts/part_assembly.h"
#include "recognition/parts/part_table.h"
#include "recognition/parts/staff_matching.h"
#include "tests/recognition/described_document.h"

namespace part_assembly_test {

class PartAssembly : public testing::Test {
 protected:
  void TearDown() override { ResetStaffMatching(); }
  static long Parts(DescribedDocument& d) { return CountPartRecords(d.document()->parts); }
  static Handle Bars(DescribedDocument& d, long part) { return PartAt(d.document()->parts, part)->bars; }
  static std::vector<long> SymbolsPerBar(DescribedDocument& d, long part) {
    std::vector<long> counts;
    for (long b = 0; b < CountBarRecords(Bars(d, part)); ++b)
      counts.push_back(CountSymbols(BarAt(Bars(d, part), b)->symbols));
    return counts;
  }
};

// Flute and oboe in the first system, the flute alone in the second.
const char* kAbsentPart =
    "page\n"
    "staff 100\nname Flute\nbar 100 500\nnote 200 120\nbar 500 900\nnote 600 120\n"
    "staff 200\nname Oboe\nbar 100 500\nnote 200 220\nbar 500 900\nnote 600 220\n"
    "system 0 1\n"
    "staff 400\nname Flute\nbar 100 300\nnote 200 420\nbar 300 600\nnote 400 420\nbar 600 900\nnote 700 420\n"
    "system 2 2\n";

TEST_F(PartAssembly, AnAbsentPartIsPaddedFromTheSystemStart) {
  DescribedDocument d(kAbsentPart);
  AssembleParts(d.document());
  ASSERT_EQ(Parts(d), 2);
  ASSERT_EQ(CountBarRecords(Bars(d, 0)), 5);
  ASSERT_EQ(CountBarRecords(Bars(d, 1)), 5);
  const RecBar* padding = BarAt(Bars(d, 1), 2);
  EXPECT_EQ(padding->detected, 0);
  EXPECT_EQ(padding->newSystem, 1);
  EXPECT_EQ(padding->repeatCount, 1);
  EXPECT_EQ(padding->barIndex, 2);
  EXPECT_EQ(BarAt(Bars(d, 1), 3)->newSystem, 0);
  EXPECT_EQ(BarAt(Bars(d, 0), 2)->newSystem, 1);
  EXPECT_EQ(d.system(0)->firstBar, 0);
  EXPECT_EQ(d.system(0)->endBar, 2);
  EXPECT_EQ(d.system(1)->firstBar, 2);
  EXPECT_EQ(d.system(1)->endBar, 5);
  // The second system lies 160 below the first one's last staff.
  EXPECT_FLOAT_EQ(BarAt(Bars(d, 0), 2)->systemDistance, 160);
  EXPECT_FLOAT_EQ(BarAt(Bars(d, 1), 0)->staffDistance[0], 60);
}

// A piano: two staves under a brace in each of two systems.
const char* kPiano =
    "page\n"
    "staff 100\nbar 100 500\nnote 300 120\nbar 500 900\nnote 600 120\n"
    "staff 200\nbar 100 500\nnote 200 220\nbar 500 900\nnote 700 220\n"
    "system 0 1\nbrace 0 1\n"
    "staff 400\nbar 100 900\nnote 300 420\n"
    "staff 500\nbar 100 900\nnote 300 520\n"
    "system 2 3\nbrace 2 3\n";

TEST_F(PartAssembly, ATwoStaffPartMergesItsStaves) {
  DescribedDocument d(kPiano);
  AssembleParts(d.document());
  ASSERT_EQ(Parts(d), 1);
  const RecPart& part = *PartAt(d.document()->parts, 0);
  EXPECT_EQ(part.staffCount, 2);
  ASSERT_EQ(CountBarRecords(part.bars), 3);
  const RecBar* bar = BarAt(part.bars, 0);
  ASSERT_EQ(CountSymbols(bar->symbols), 2);
  EXPECT_FLOAT_EQ(SymbolAt(bar->symbols, 0)->xPage, 200);  // the lower staff's note comes first by x
  EXPECT_EQ(SymbolAt(bar->symbols, 0)->staff, 1);
  EXPECT_EQ(SymbolAt(bar->symbols, 1)->staff, 0);
  EXPECT_FLOAT_EQ(bar->yTop, 100);
  EXPECT_FLOAT_EQ(bar->yBottom, 240);
  EXPECT_FLOAT_EQ(bar->staffDistance[1], 60);
}

TEST_F(PartAssembly, BuildPartsRebuildsFromTheStaffBarsAgain) {
  DescribedDocument d(kPiano);
  ASSERT_TRUE(BuildParts(d.document()));
  ASSERT_TRUE(BuildParts(d.document()));
  ASSERT_EQ(Parts(d), 1);
  EXPECT_EQ(CountBarRecords(Bars(d, 0)), 3);
  EXPECT_EQ(CountSymbols(BarAt(Bars(d, 0), 0)->symbols), 2);
  EXPECT_EQ(d.document()->scoreFirstPage, 0);
}

TEST_F(PartAssembly, AnEmptyBarHandsItsMarksOn) {
  // Bars 1 and 3 are empty in the only part.
  DescribedDocument d(
      "page\nstaff 100\nname Solo\n"
      "bar 100 300\nnote 200 120\nbar 300 500\nbar 500 700\nnote 600 120\nbar 700 900\nsystem 0 0\n");
  Handle staffBars = d.staff(0)->bars;
  BarAt(staffBars, 1)->startStyle = kBarForwardRepeat;
  BarAt(staffBars, 1)->newPage = 1;
  BarAt(staffBars, 3)->endStyle = kBarLightHeavy;
  AssembleParts(d.document());
  Handle bars = Bars(d, 0);
  ASSERT_EQ(CountBarRecords(bars), 2);
  EXPECT_EQ(BarAt(bars, 1)->startStyle, kBarForwardRepeat);
  EXPECT_EQ(BarAt(bars, 1)->newPage, 1);
  EXPECT_EQ(BarAt(bars, 1)->barIndex, 1);
  EXPECT_EQ(BarAt(bars, 1)->endStyle, kBarLightHeavy);
  // The removed bar's right edge went to the bar before it.
  EXPECT_FLOAT_EQ(BarAt(bars, 0)->xRight, 500);
}

TEST_F(PartAssembly, AnEmptyFirstBarOfASystemGivesTheNextItsStart) {
  DescribedDocument d(
      "page\nstaff 100\nname Solo\nbar 100 300\nsymbol 6 150 90\nbar 300 900\nnote 400 120\nsystem 0 0\n");
  // The harmony symbol keeps bar 0; make a copy without it empty instead.
  DescribedDocument e("page\nstaff 100\nname Solo\nbar 100 300\nbar 300 900\nnote 400 120\nsymbol 5 350 90\nsystem 0 0\n");
  AssembleParts(d.document());
  EXPECT_EQ(CountBarRecords(Bars(d, 0)), 2);
  AssembleParts(e.document());
  Handle bars = Bars(e, 0);
  ASSERT_EQ(CountBarRecords(bars), 1);
  EXPECT_EQ(BarAt(bars, 0)->newSystem, 1);
  EXPECT_FLOAT_EQ(BarAt(bars, 0)->xLeft, 100);
  EXPECT_FLOAT_EQ(BarAt(bars, 0)->width, 200);
  // The direction keeps its page position: its x in the bar grows by the removed width.
  EXPECT_FLOAT_EQ(SymbolAt(BarAt(bars, 0)->symbols, 1)->XBar, 250);
}

// A system opening on a start repeat after its clef and key leaves room
// there that the bar-line search reads as a bar of its own (start=5 is the
// forward repeat). A later system's room is no bar even with a word or a
// chord name over it; the score's first may be an opening bar of no notes.
struct RoomCase {
  const char* name;
  std::string description;
  std::vector<long> barsPerPart;
};

class RoomBeforeAStartRepeat : public PartAssembly, public testing::WithParamInterface<RoomCase> {};

TEST_P(RoomBeforeAStartRepeat, IsABarOnlyWhereItMayBeOne) {
  DescribedDocument d(GetParam().description);
  AssembleParts(d.document());
  std::vector<long> bars;
  for (long p = 0; p < Parts(d); ++p) bars.push_back(CountBarRecords(Bars(d, p)));
  EXPECT_EQ(bars, GetParam().barsPerPart);
}

// Two staves in 4/4; the upper one ends with the first system, the lower
// one runs on alone over a system of its own, one bar from edge to edge (no
// bar line printed where no note starts on the bar's time). `lower` fills
// that bar; `upper`, when given, is a bar of the upper staff beside it.
std::string RunOn(const std::string& lower, const std::string& upper = "") {
  std::string text =
      "page\nstaff 100\nname Upper\nbar 100 900\ntime 110 4 4\nnote 300 120 value=161280\n"
      "staff 200\nname Lower\nbar 100 900\ntime 110 4 4\nnote 300 220 value=161280\nsystem 0 1\n";
  if (!upper.empty()) text += "staff 400\nname Upper\nbar 100 900\n" + upper;
  text += "staff 500\nname Lower\nbar 100 900\n" + lower;
  return text + (upper.empty() ? "system 2 2\n" : "system 2 3\n");
}

struct RunOnCase {
  const char* name;
  std::string description;
  std::vector<long> lowerSymbolsPerBar;
};

class StaffRunOnAlone : public PartAssembly, public testing::WithParamInterface<RunOnCase> {};

TEST_P(StaffRunOnAlone, HoldsAsManyBarsAsItsMetre) {
  DescribedDocument d(GetParam().description);
  AssembleParts(d.document());
  ASSERT_EQ(Parts(d), 2);
  EXPECT_EQ(SymbolsPerBar(d, 1), GetParam().lowerSymbolsPerBar);
  // Every part keeps the score's bars, and the system its share of them.
  EXPECT_EQ(CountBarRecords(Bars(d, 0)), CountBarRecords(Bars(d, 1)));
  const RecSystem& last = *d.system(CountSystemRecords(d.page()->systems) - 1);
  EXPECT_EQ(last.endBar, CountBarRecords(Bars(d, 1)));
}

const char* const kWholeAt300 = "note 300 520 value=161280\n";
const char* const kWholeAt600 = "note 600 520 value=161280\n";

const RunOnCase kRunOns[] = {
    {"TwoWholeNotesAreTwoBars", RunOn(std::string(kWholeAt300) + kWholeAt600), {2, 1, 1}},
    {"ThreeWholeNotesAreThreeBars", RunOn(std::string(kWholeAt300) + "note 450 520 value=161280\n" + kWholeAt600),
     {2, 1, 1, 1}},
    {"TwoVoicesAreCutTogether",
     RunOn("note 200 520 value=80640 stem=up stemid=901 width=12\n"
           "note 200 530 value=80640 stem=down stemid=902 width=12\n"
           "note 300 520 value=80640 stem=up stemid=903 width=12\n"
           "note 300 530 value=80640 stem=down stemid=904 width=12\n"
           "note 600 520 value=161280 stem=up stemid=905 width=12\n"
           "note 600 530 value=161280 stem=down stemid=906 width=12\n"),
     {2, 4, 2}},
    // A note held over the bar's time leaves no column to cut at.
    {"ANoteHeldOverTheMetreKeepsOneBar", RunOn("note 300 520 value=161280 dots=1\nnote 600 520 value=80640\n"),
     {2, 2}},
    {"ABeamOverTheMetreKeepsOneBar",
     RunOn("note 200 520 value=80640 stem=up stemid=901\nnote 300 520 value=40320 stem=up stemid=902\n"
           "note 350 520 value=20160 stem=up stemid=903\nnote 400 520 value=20160 stem=up stemid=904 beam=1:7\n"
           "note 450 520 value=20160 stem=up stemid=905 beam=3:7\nnote 500 520 value=20160 stem=up stemid=906\n"
           "note 550 520 value=40320 stem=up stemid=907\nnote 600 520 value=80640 stem=up stemid=908\n"),
     {2, 8}},
    {"NotesShortOfTwiceTheMetreKeepOneBar", RunOn(std::string(kWholeAt300) + "note 600 520 value=80640\n"), {2, 2}},
    // The other staff goes on beside it: a bar line missed, no staff run on.
    {"AStaffNotAloneKeepsItsBar",
     RunOn(std::string(kWholeAt300) + kWholeAt600, "note 300 420 value=161280\nnote 600 420 value=161280\n"), {2, 2}},
};

INSTANTIATE_TEST_SUITE_P(Systems, StaffRunOnAlone, testing::ValuesIn(kRunOns),
                         [](const testing::TestParamInfo<RunOnCase>& info) { return std::string(info.param.name); });

// The lower staff runs on a quarter past the upper one's final bar line and
// the system ends there, open; the next system holds two whole notes, no
// bar line between them. The quarter is a short bar of its own: the whole
// notes count their bars from it.
TEST_F(PartAssembly, ASystemEndBeforeWholeBarsOfAStaffRunOnJoinsNothing) {
  DescribedDocument d(
      "page\nstaff 100\nname Upper\nbar 100 500\ntime 110 4 4\nnote 300 120 value=161280\n"
      "staff 200\nname Lower\nbar 100 500\ntime 110 4 4\nnote 300 220 value=161280\nbar 500 900\n"
      "note 600 220 value=40320\nsystem 0 1\n"
      "staff 500\nname Lower\nbar 100 900\n" + std::string(kWholeAt300) + kWholeAt600 + "system 2 2\n");
  d.system(0)->openEnd = 1;
  AssembleParts(d.document());
  EXPECT_EQ(SymbolsPerBar(d, 1), (std::vector<long>{2, 1, 1, 1}));
}

// A solo staff in 3/4 of one system and one bar (an invisible bar line
// between two of its bars prints nothing but its room); `notes` fill it,
// each quarter a head 12 wide.
std::string OneBarInThreeFour(const std::string& notes) {
  return "page\nstaff 100\nname Solo\nbar 100 900\ntime 110 3 4\n" + notes + "system 0 0\n";
}

// A quarter at x, its head at y, stemmed `stem` on stem `id`.
std::string Quarter(int x, int y, const char* stem, int id) {
  return "note " + std::to_string(x) + " " + std::to_string(y) + " value=40320 stem=" + stem +
         " stemid=" + std::to_string(id) + " width=12\n";
}

// `count` quarters from x = 150, 80 apart but for `room` more before every
// third (the room of a bar line not printed), on stems from `id`; stems
// turn down above the staff's middle line.
std::string Quarters(int count, int id, int y = 0, const char* stem = nullptr, int room = 20) {
  std::string notes;
  const int heights[] = {130, 110, 100, 110, 125, 135, 110, 115, 120};
  for (int i = 0; i < count; ++i) {
    const int head = y != 0 ? y : heights[i % 9];
    notes += Quarter(150 + 80 * i + room * (i / 3), head, stem != nullptr ? stem : (head < 120 ? "down" : "up"),
                     id + i);
  }
  return notes;
}

// The note line with one more option.
std::string With(std::string note, const std::string& option) { return note.insert(note.size() - 1, " " + option); }

// Five quarters as above, then a quarter rest.
std::string FiveQuartersAndARest(int id, int y = 0, const char* stem = nullptr) {
  return Quarters(5, id, y, stem) + "rest 570 " + std::to_string(y != 0 ? y : 120) + " value=40320 width=12\n";
}

class BarOfSeveralMetres : public PartAssembly, public testing::WithParamInterface<RunOnCase> {};

TEST_P(BarOfSeveralMetres, IsAsManyBars) {
  DescribedDocument d(GetParam().description);
  AssembleParts(d.document());
  ASSERT_EQ(Parts(d), 1);
  EXPECT_EQ(SymbolsPerBar(d, 0), GetParam().lowerSymbolsPerBar);
  EXPECT_EQ(d.system(0)->endBar, CountBarRecords(Bars(d, 0)));
}

const RunOnCase kSeveralMetres[] = {
    // The time signature stays in the first bar.
    {"OneVoiceStemmedBothWaysIsCut", OneBarInThreeFour(Quarters(6, 901)), {4, 3}},
    {"EachUnprintedLineCutsItsMetre", OneBarInThreeFour(Quarters(9, 901)), {4, 3, 3}},
    {"TwoVoicesSharingColumnsAreCutTogether",
     OneBarInThreeFour(Quarters(6, 901, 110, "up") + Quarters(6, 911, 130, "down")), {7, 6}},
    // Evenly spaced, the bar is written longer than its metre.
    {"ABarWithoutTheRoomOfALineStaysWhole", OneBarInThreeFour(Quarters(6, 901, 0, nullptr, 0)), {7}},
    {"AStepWiderByAHairStaysWhole", OneBarInThreeFour(Quarters(6, 901, 0, nullptr, 2)), {7}},
    // The step after a quarter is a quarter's, whatever follows it: the
    // room before a half shows, and evenly spaced it does not.
    {"TheRoomBeforeANoteOfAnotherLengthCuts",
     OneBarInThreeFour(Quarters(3, 901) + "note 410 110 value=80640 stem=down stemid=904 width=12\n" +
                       Quarter(530, 120, "up", 905)),
     {4, 2}},
    {"EvenStepsBeforeANoteOfAnotherLengthStayWhole",
     OneBarInThreeFour(Quarters(3, 901) + "note 390 110 value=80640 stem=down stemid=904 width=12\n" +
                       Quarter(510, 120, "up", 905)),
     {6}},
    // A step onto an accidental is wide by itself: it is no measure. Nor
    // does a step onto a ledger line the note before has not prove a cut.
    {"AStepOntoAnAccidentalIsNoMeasure",
     OneBarInThreeFour(Quarter(150, 130, "up", 901) + With(Quarter(250, 110, "down", 902), "accidental=1") +
                       Quarter(330, 100, "down", 903) + Quarter(430, 110, "down", 904) +
                       Quarter(510, 125, "up", 905) + Quarter(590, 135, "up", 906)),
     {4, 3}},
    {"ACutOntoALedgerLineIsUnproven",
     OneBarInThreeFour(Quarters(3, 901) + With(Quarter(410, 80, "down", 904), "position=-10") +
                       With(Quarter(490, 80, "down", 905), "position=-10") +
                       With(Quarter(570, 80, "down", 906), "position=-10")),
     {7}},
    {"ABarOfOneMetreStays", OneBarInThreeFour(Quarters(3, 901)), {4}},
    // A rest of a staff's one voice counts in it; beside another voice its
    // voice is not known yet.
    {"ARestOfTheOneVoiceCounts", OneBarInThreeFour(FiveQuartersAndARest(901)), {4, 3}},
    {"ARestBesideAnotherVoiceKeepsTheBar",
     OneBarInThreeFour(Quarters(6, 901, 110, "up") + FiveQuartersAndARest(911, 130, "down")), {13}},
    // Heads a second apart, the lower voice's pushed aside by a head's
    // width and a little: two voices holding the metre once each, no voice
    // of six.
    {"AHeadPushedAsideIsAnotherVoice",
     OneBarInThreeFour(Quarter(200, 110, "up", 901) + Quarter(214, 115, "down", 902) + Quarter(300, 110, "up", 903) +
                       Quarter(314, 115, "down", 904) + Quarter(420, 110, "up", 905) +
                       Quarter(434, 115, "down", 906)),
     {7}},
};

INSTANTIATE_TEST_SUITE_P(Systems, BarOfSeveralMetres, testing::ValuesIn(kSeveralMetres),
                         [](const testing::TestParamInfo<RunOnCase>& info) { return std::string(info.param.name); });

// A solo's first system of two bars; the second opens with `room` before
// a start repeat, then a bar of two notes.
std::string LaterRoom(const std::string& room, const std::string& start = "start=5") {
  return "page\nstaff 100\nname Solo\nbar 100 500\nnote 200 120\nbar 500 900\nnote 600 120\nsystem 0 0\n"
         "staff 400\nname Solo\nbar 100 200\n" + room + "bar 200 900 " + start +
         "\nnote 400 420\nnote 600 420\nsystem 1 1\n";
}

const RoomCase kRooms[] = {
    {"AWordOverALaterRoomGoesOn", LaterRoom("symbol 5 150 390\n"), {3}},
    {"AChordNameOverALaterRoomGoesOn", LaterRoom("symbol 6 150 390\n"), {3}},
    {"ANoteInTheRoomKeepsItABar", LaterRoom("note 150 420\n"), {4}},
    {"AWordBeforeNoRepeatKeepsItsBar", LaterRoom("symbol 5 150 390\n", ""), {4}},
    {"TheScoresFirstRoomStaysABar",
     "page\nstaff 100\nname Solo\nbar 100 200\nsymbol 5 150 90\nbar 200 900 start=5\nnote 400 120\n"
     "system 0 0\n",
     {2}},
    // The oboe rests through the second system, which leaves its staff out.
    {"APartLeftOutHasNoSay",
     "page\nstaff 100\nname Flute\nbar 100 900\nnote 200 120\n"
     "staff 200\nname Oboe\nbar 100 900\nnote 200 220\nsystem 0 1\n"
     "staff 400\nname Flute\nbar 100 200\nsymbol 5 150 390\nbar 200 900 start=5\nnote 400 420\nsystem 2 2\n",
     {2, 2}},
};

INSTANTIATE_TEST_SUITE_P(Systems, RoomBeforeAStartRepeat, testing::ValuesIn(kRooms),
                         [](const testing::TestParamInfo<RoomCase>& info) { return std::string(info.param.name); });

// A solo staff whose first system breaks its second bar off after two
// notes (or, with `first`, ends on the bar line); the next system goes on
// with that bar's last note, then a bar of its own. The lines of `second`
// fill the broken-off bar's end, `third` the system's own bar.
std::string BrokenBar(const std::string& first, const std::string& second, const std::string& third) {
  return "page\nstaff 100\nname Solo\nbar 100 500\nnote 200 120\nbar 500 900\n" + first +
         "system 0 0\n"
         "staff 400\nname Solo\nbar 100 300\n" + second + "bar 300 900\n" + third + "system 1 1\n";
}

struct BrokenBarCase {
  const char* name;
  std::string description;
  uint8_t openEnd;
  std::vector<long> symbolsPerBar;
  std::vector<int> newSystems;
  float openingLineRight;  // of a bar line the second system opens on, 0 none
};

class BarsOverSystemEnds : public PartAssembly, public testing::WithParamInterface<BrokenBarCase> {};

TEST_P(BarsOverSystemEnds, JoinTheBarBrokenOffWithItsEnd) {
  DescribedDocument d(GetParam().description);
  d.system(0)->openEnd = GetParam().openEnd;
  BarAt(d.staff(1)->bars, 0)->startLineRight = GetParam().openingLineRight;
  AssembleParts(d.document());
  Handle bars = Bars(d, 0);
  std::vector<long> counts;
  std::vector<int> starts;
  for (long b = 0; b < CountBarRecords(bars); ++b) {
    counts.push_back(CountSymbols(BarAt(bars, b)->symbols));
    starts.push_back(BarAt(bars, b)->newSystem);
  }
  EXPECT_EQ(counts, GetParam().symbolsPerBar);
  EXPECT_EQ(starts, GetParam().newSystems);
}

const char* const kTwoNotes = "note 600 120\nnote 800 120\n";
const char* const kWholeRest = "rest 700 120 value=161280\n";
const char* const kUpQuarter = "note 600 120 value=40320 stem=up stemid=901\n";
const char* const kFullTwoFour =
    "time 510 2 4\nnote 600 120 value=40320 stem=up stemid=901\nnote 800 120 value=40320 stem=up stemid=902\n";

const BrokenBarCase kBrokenBars[] = {
    {"JoinedWhereTheStavesEndWithoutBarLine", BrokenBar(kTwoNotes, "note 200 420\n", "note 400 420\n"), 1,
     {1, 3, 1}, {1, 0, 0}, 0},
    {"KeptApartAtABarLine", BrokenBar(kTwoNotes, "note 200 420\n", "note 400 420\n"), 0, {1, 2, 1, 1},
     {1, 0, 1, 0}, 0},
    // A bar rest printed on both sides of the break is the one rest.
    {"ARestOnBothSidesIsOneRest", BrokenBar(kWholeRest, "rest 200 420 value=161280\n", "note 400 420\n"), 1,
     {1, 1, 1}, {1, 0, 0}, 0},
    {"ARestBeforeNotesStays", BrokenBar(kWholeRest, "note 200 420\n", "note 400 420\n"), 1, {1, 2, 1},
     {1, 0, 0}, 0},
    // Courtesy signatures after the last bar line make an empty bar: the
    // next system's first bar is a bar of its own.
    {"AnEmptyBarJoinsNothing", BrokenBar("", "note 200 420\n", "note 400 420\n"), 1, {1, 1, 1}, {1, 1, 0}, 0},
    // The next system's clef and key stand before a repeat sign that closes
    // the bar: a bar of their own, which is no end of the broken one.
    {"AnEmptyFirstBarIsNoEnd", BrokenBar(kTwoNotes, "", "note 400 420\n"), 1, {1, 2, 1}, {1, 0, 1}, 0},
    // The next system opens on a double bar after its key: the bar closes
    // there, not inside that system.
    {"ASystemOpeningOnABarLineStartsABar", BrokenBar(kTwoNotes, "note 200 420\n", "note 400 420\n"), 1,
     {1, 2, 1, 1}, {1, 0, 1, 0}, 150},
    // Where the staves end without a bar line, a bar whose notes already
    // fill its metre ends there (a staff run on past the others' final bar
    // line prints no bar line of its own); one short of it goes on.
    {"AFullBarEndsWithItsSystem", BrokenBar(kFullTwoFour, "note 200 420\n", "note 400 420\n"), 1,
     {1, 3, 1, 1}, {1, 0, 1, 0}, 0},
    // A bar rest fills a bar of a whole or less: a system ending without
    // bar line after bar rests in every staff ends that bar. In a longer
    // metre the whole rest may be half of a bar broken off.
    {"ABarRestEndsItsBarWithItsSystem", BrokenBar(std::string("time 510 4 4\n") + kWholeRest, "note 200 420\n",
                                                  "note 400 420\n"),
     1, {1, 2, 1, 1}, {1, 0, 1, 0}, 0},
    {"AWholeRestInALongerMetreGoesOn", BrokenBar(std::string("time 510 3 2\n") + kWholeRest, "note 200 420\n",
                                                  "note 400 420\n"),
     1, {1, 3, 1}, {1, 0, 0}, 0},
    {"ABarShortOfItsMetreGoesOn",
     BrokenBar(std::string("time 510 3 4\n") + kUpQuarter + "note 800 120 value=40320 stem=up stemid=902\n",
               "note 200 420\n", "note 400 420\n"),
     1, {1, 4, 1}, {1, 0, 0}, 0},
    // Two voices stemmed one way add up past the metre.
    {"TwoVoicesStemmedOneWayGoOn",
     BrokenBar(std::string(kFullTwoFour) + "note 700 100 value=40320 stem=up stemid=903\n", "note 200 420\n",
               "note 400 420\n"),
     1, {1, 5, 1}, {1, 0, 0}, 0},
    // A whole bar's note beside a voice the break cuts short.
    {"AVoiceCutShortGoesOn",
     BrokenBar(std::string("time 510 2 4\nnote 600 130 value=80640\n") + kUpQuarter, "note 200 420\n",
               "note 400 420\n"),
     1, {1, 4, 1}, {1, 0, 0}, 0},
    // A rest's voice is not known: it may go on after the break.
    {"ARestInTheBarGoesOn",
     BrokenBar(std::string("time 510 2 4\nnote 600 120 value=80640 stem=up stemid=901\nrest 800 130 value=40320\n"),
               "note 200 420\n", "note 400 420\n"),
     1, {1, 4, 1}, {1, 0, 0}, 0},
};

INSTANTIATE_TEST_SUITE_P(Systems, BarsOverSystemEnds, testing::ValuesIn(kBrokenBars),
                         [](const testing::TestParamInfo<BrokenBarCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(PartAssembly, AJoinedBarReadsOnPastItsBreak) {
  DescribedDocument d(BrokenBar(kTwoNotes, "note 200 420\n", "note 400 420\n"));
  d.system(0)->openEnd = 1;
  BarAt(d.staff(1)->bars, 0)->endStyle = kBarLightLight;
  AssembleParts(d.document());
  Handle bars = Bars(d, 0);
  ASSERT_EQ(CountBarRecords(bars), 3);
  const RecBar& joined = *BarAt(bars, 1);
  // The note after the break comes after the two before it, by the width
  // of the part before the break.
  ASSERT_EQ(CountSymbols(joined.symbols), 3);
  EXPECT_FLOAT_EQ(SymbolAt(joined.symbols, 2)->XBar, 400 + 100);
  EXPECT_FLOAT_EQ(joined.xRight - joined.xLeft, 400 + 200);
  EXPECT_EQ(joined.endStyle, kBarLightLight);
  EXPECT_EQ(d.system(1)->firstBar, 2);
  EXPECT_EQ(d.system(1)->endBar, 3);
}

TEST_F(PartAssembly, RemovingABarOutOfRangeDoesNothing) {
  DescribedDocument d(kPiano);
  AssembleParts(d.document());
  RemoveEmptyBar(d.document(), -1);
  RemoveEmptyBar(d.document(), 3);
  EXPECT_EQ(CountBarRecords(Bars(d, 0)), 3);
  EXPECT_TRUE(IsBarEmptyInAllParts(d.document(), 7));
}

// One part with bars set by hand, for the part-level rules.
// A symbol of the given kind at x, a note or rest at the given position.
RecSymbol PlainSymbol(int32_t kind, float x, int16_t position = 0, int32_t duration = 40320, int32_t code = 0) {
  RecSymbol s;
  std::memset(&s, 0, sizeof s);
  s.kind = kind;
  s.xPage = x;
  s.realDuration = duration;
  s.glyphCode = code;
  if (kind == kSymbolNote || kind == kSymbolRest) s.note.PosVerticale = position;
  return s;
}

class PartRules : public testing::Test {
 protected:
  PartRules() : d_("page\n") {}
  RecBar* AddBars(int count) {
    const long index = AddPartRecord(d_.document());
    RecPart* part = PartAt(d_.document()->parts, index);
    for (int i = 0; i < count; ++i) AddBar(&part->bars, 1);
    part->barCount = count;
    part->staffCount = 1;
    return BarAt(part->bars, 0);
  }
  RecBar* Bar(long i, long part = 0) { return BarAt(PartAt(d_.document()->parts, part)->bars, i); }
  void AddSymbol(long bar, int32_t kind, float x, int16_t position = 0, int32_t duration = 40320,
                 int32_t code = 0) {
    ASSERT_TRUE(AppendSymbolToBar(Bar(bar), PlainSymbol(kind, x, position, duration, code)));
  }
  DescribedDocument d_;
};

TEST_F(PartRules, BarLineStylesSettle) {
  AddBars(4);
  Bar(0)->startStyle = kBarHeavyLight;
  Bar(2)->startStyle = kBarHeavyLight;
  Bar(1)->endStyle = kBarLightHeavy;
  Bar(3)->endStyle = kBarHeavy;
  Bar(0)->xRight = 40;
  FixBarLineStyles(d_.document());
  EXPECT_EQ(Bar(0)->startStyle, kBarHeavyLight);
  EXPECT_EQ(Bar(2)->startStyle, kBarForwardRepeat);
  EXPECT_EQ(Bar(1)->endStyle, kBarLightLight);
  EXPECT_EQ(Bar(3)->endStyle, kBarLightHeavy);
  EXPECT_FLOAT_EQ(Bar(0)->width, 40);
}

TEST_F(PartRules, AKeyEndsAtASystemBreakWithoutKey) {
  AddBars(3);
  Bar(0)->keyAtStart.keyPresent = 1;
  Bar(0)->keyAtStart.keySharps = 2;
  Bar(2)->newSystem = 1;
  AddSymbol(2, kSymbolClef, 10);
  ContinueKeySignatures(d_.document());
  EXPECT_EQ(Bar(2)->keyAtStart.keyPresent, 1);
  EXPECT_EQ(Bar(2)->keyAtStart.keySharps, 0);
  EXPECT_EQ(Bar(1)->keyAtStart.keyPresent, 0);
}

TEST_F(PartRules, ACourtesyKeyCarriesIntoTheNextBar) {
  AddBars(2);
  Bar(0)->keyAtEnd.keyPresent = 1;
  Bar(0)->keyAtEnd.keyFlats = 3;
  ContinueKeySignatures(d_.document());
  EXPECT_EQ(Bar(1)->keyAtStart.keyFlats, 3);
  EXPECT_EQ(Bar(1)->keyAtStart.keyInherited, 1);
}

TEST_F(PartRules, AMeasureRepeatWithNotesKeepsOneCopyAndLosesTheMark) {
  AddBars(2);
  Bar(0)->measureRepeat = 1;
  Bar(1)->measureRepeat = 1;
  AddSymbol(0, kSymbolNote, 20);
  ClearFilledMeasureRepeats(d_.document());
  EXPECT_EQ(Bar(0)->measureRepeat, 0);
  EXPECT_EQ(CountSymbols(Bar(0)->symbols), 1);
  EXPECT_EQ(Bar(1)->measureRepeat, 1);
}

// Each bar of a run of measure repeats takes the notes of the bar it
// repeats: a one-bar sign the bar before the run, a two-bar sign in turn
// the two bars before it. A bar of notes holds one at its own position.
TEST_F(PartRules, MeasureRepeatsCopyTheBarsTheyRepeat) {
  struct Case {
    const char* name;
    std::vector<uint8_t> marks;
    std::vector<int16_t> positions;  // of each bar's first note afterwards
  } cases[] = {
      {"one-bar repeats", {0, 1, 1, 0}, {1, 1, 1, 4}},
      {"a two-bar repeat", {0, 0, 2, 2, 0}, {1, 2, 1, 2, 5}},
      {"a two-bar repeat played twice", {0, 0, 2, 2, 2, 2}, {1, 2, 1, 2, 1, 2}},
      {"a one-bar repeat after a two-bar one", {0, 0, 2, 2, 1}, {1, 2, 1, 2, 2}},
  };
  // One part a case.
  for (long p = 0; p < long(std::size(cases)); ++p) {
    const Case& c = cases[p];
    AddBars(int(c.marks.size()));
    for (size_t b = 0; b < c.marks.size(); ++b) {
      RecBar* bar = Bar(long(b), p);
      bar->measureRepeat = c.marks[b];
      if (c.marks[b]) continue;
      RecSymbol note;
      std::memset(&note, 0, sizeof note);
      note.kind = kSymbolNote;
      note.xPage = 10;
      note.note.PosVerticale = int16_t(b + 1);
      ASSERT_TRUE(AppendSymbolToBar(bar, note));
    }
  }
  FillMeasureRepeats(d_.document());
  for (long p = 0; p < long(std::size(cases)); ++p) {
    SCOPED_TRACE(cases[p].name);
    std::vector<int16_t> found;
    for (size_t b = 0; b < cases[p].marks.size(); ++b) {
      const RecBar* bar = Bar(long(b), p);
      found.push_back(CountSymbols(bar->symbols) ? SymbolAt(bar->symbols, 0)->note.PosVerticale : int16_t(-1));
    }
    EXPECT_EQ(found, cases[p].positions);
  }
}

// Slashes after a bar's notes (a sequence repeat) repeat those notes, one
// copy under each slash timed after them, when that fills the bar. A
// first bar as short as its notes, taken for a pickup, is filled to its
// metre; slashes that would overfill the bar or stand among its notes copy
// nothing.
TEST_F(PartRules, SlashesAfterABarsNotesRepeatThem) {
  constexpr int32_t kWhole = 161280, kQuarter = 40320;
  struct Case {
    const char* name;
    long bar;  // the bar of the part that holds the notes
    int32_t expected;  // that bar's length before the fill
    std::vector<int32_t> values;  // the notes, one after the other from x 100
    std::vector<float> slashes;   // their left edges
    std::vector<int32_t> onsets;  // of every note afterwards, in x order
  } cases[] = {
      {"a beat of sixteenths three times more", 1, kWhole, {10080, 10080, 10080, 10080}, {200, 240, 280},
       {0, 10080, 20160, 30240, 40320, 50400, 60480, 70560, 80640, 90720, 100800, 110880, 120960, 131040, 141120,
        151200}},
      {"two beats of eighths once more", 1, kWhole, {20160, 20160, 20160, 20160}, {200},
       {0, 20160, 40320, 60480, 80640, 100800, 120960, 141120}},
      {"a first bar read as a pickup", 0, 2 * kQuarter, {20160, 20160, 20160, 20160}, {200},
       {0, 20160, 40320, 60480, 80640, 100800, 120960, 141120}},
      {"slashes that overfill the bar", 1, kWhole, {kQuarter}, {200, 240}, {0}},
      {"a slash among the notes", 1, kWhole, {kQuarter, kQuarter}, {105}, {0, kQuarter}},
  };
  for (long p = 0; p < long(std::size(cases)); ++p) {
    const Case& c = cases[p];
    AddBars(2);
    RecSymbol metre;
    std::memset(&metre, 0, sizeof metre);
    metre.kind = kSymbolTimeSignature;
    metre.xPage = 50;
    metre.timeSignature.numerator = metre.timeSignature.denominator = 4;
    ASSERT_TRUE(AppendSymbolToBar(Bar(0, p), metre));
    RecBar* bar = Bar(c.bar, p);
    bar->expectedDuration = bar->physicalDuration = c.expected;
    int32_t onset = 0;
    for (size_t i = 0; i < c.values.size(); ++i) {
      RecSymbol note;
      std::memset(&note, 0, sizeof note);
      note.kind = kSymbolNote;
      note.xPage = note.XBar = 100 + 10 * float(i);
      note.realDuration = note.compatibleDuration = c.values[i];
      note.TimeInBar = onset;
      onset += c.values[i];
      ASSERT_TRUE(AppendSymbolToBar(bar, note));
    }
    for (float left : c.slashes) {
      RecGlyph slash;
      std::memset(&slash, 0, sizeof slash);
      slash.glyphCode = 212;  // REPETE_DERNIERE_MESURE
      slash.box = FloatRect{left, 10, left + 20, 30};
      ASSERT_TRUE(AppendRecord(&bar->characters, &slash, sizeof slash));
    }
  }
  FillBeatRepeats(d_.document());
  for (long p = 0; p < long(std::size(cases)); ++p) {
    SCOPED_TRACE(cases[p].name);
    const RecBar* bar = Bar(cases[p].bar, p);
    std::vector<int32_t> onsets;
    float x = 0;
    for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
      const RecSymbol& s = *SymbolAt(bar->symbols, i);
      if (s.kind != kSymbolNote) continue;
      EXPECT_GE(s.xPage, x);
      x = s.xPage;
      onsets.push_back(s.TimeInBar);
    }
    EXPECT_EQ(onsets, cases[p].onsets);
    if (onsets.size() > cases[p].values.size()) {
      EXPECT_EQ(bar->expectedDuration, kWhole);
    }
  }
}

TEST_F(PartRules, AmbitusOnlyWhenEveryFirstBarHasNotesThenAClef) {
  AddBars(1);
  AddSymbol(0, kSymbolNote, 10, -3);
  AddSymbol(0, kSymbolNote, 12, 4);
  AddSymbol(0, kSymbolClef, 20);
  AddSymbol(0, kSymbolNote, 30, 1);
  DetectAmbitus(d_.document());
  const RecPart& part = *PartAt(d_.document()->parts, 0);
  EXPECT_EQ(part.ambitus[0], 4);
  EXPECT_EQ(part.ambitus[1], -3);
  EXPECT_EQ(SymbolAt(Bar(0)->symbols, 0)->kind, kSymbolUnidentified);
  EXPECT_EQ(SymbolAt(Bar(0)->symbols, 3)->kind, kSymbolNote);
}

TEST_F(PartRules, NoAmbitusWhenAPartLacksIt) {
  AddBars(1);
  AddSymbol(0, kSymbolNote, 10, -3);
  AddSymbol(0, kSymbolClef, 20);
  const long second = AddPartRecord(d_.document());
  AddBar(&PartAt(d_.document()->parts, second)->bars, 1);
  DetectAmbitus(d_.document());
  EXPECT_EQ(SymbolAt(Bar(0)->symbols, 0)->kind, kSymbolNote);
  EXPECT_EQ(PartAt(d_.document()->parts, 0)->ambitus[0], -9999);
}

// A part opening with an ambitus beside parts that open without one: only
// black heads without stems, one over the other, before the clef are its
// ambitus; anything else there is played.
TEST_F(PartRules, APartsOwnAmbitusIsStemlessBlackHeadsInOneColumn) {
  const struct {
    const char* what;
    bool stemless;
    int32_t headDuration;
    float secondLeft;
    bool ambitus;
  } cases[] = {
      {"stemless black heads stacked", true, 40320, 10, true},
      {"stemmed heads stacked", false, 40320, 10, false},
      {"stemless half heads stacked", true, 80640, 10, false},
      {"stemless black heads side by side", true, 40320, 22, false},
  };
  for (const auto& c : cases) {
    DescribedDocument d("page\nstaff 100\n");
    RecPart* part = PartAt(d.document()->parts, AddPartRecord(d.document()));
    RecBar* bar = AddBar(&part->bars, 1);
    for (const float left : {10.0f, c.secondLeft}) {
      const bool lower = CountSymbols(bar->symbols) == 0;
      RecSymbol s = PlainSymbol(kSymbolNote, left, static_cast<int16_t>(lower ? -3 : 4));
      s.boxLeft = left;
      s.boxRight = left + 10;
      s.headDuration = c.headDuration;
      s.note.stemNotFound = c.stemless;
      ASSERT_TRUE(AppendSymbolToBar(bar, s));
    }
    ASSERT_TRUE(AppendSymbolToBar(bar, PlainSymbol(kSymbolClef, 40)));
    AddBar(&PartAt(d.document()->parts, AddPartRecord(d.document()))->bars, 1);  // opens with no ambitus
    DetectAmbitus(d.document());
    part = PartAt(d.document()->parts, 0);
    bar = BarAt(part->bars, 0);
    EXPECT_EQ(SymbolAt(bar->symbols, 0)->kind, c.ambitus ? kSymbolUnidentified : kSymbolNote) << c.what;
    EXPECT_EQ(SymbolAt(bar->symbols, 1)->kind, c.ambitus ? kSymbolUnidentified : kSymbolNote) << c.what;
    EXPECT_EQ(part->ambitus[0], c.ambitus ? 4 : -9999) << c.what;
  }
}

TEST_F(PartRules, StemlessSlashesMarkASlashBarAndStayNotes) {
  AddBars(2);
  AddSymbol(0, kSymbolNote, 10, 4, 40320, 159);
  AddSymbol(0, kSymbolNote, 20, 4, 40320, 159);
  AddSymbol(1, kSymbolNote, 10, 4, 40320, 159);
  AddSymbol(1, kSymbolNote, 20, 0, 40320, 207);
  for (long b = 0; b < 2; ++b)
    for (long i = 0; i < 2; ++i) SymbolAt(Bar(b)->symbols, i)->note.stemNotFound = 1;
  DetectSlashBars(d_.document());
  EXPECT_EQ(Bar(0)->slashStaff[0], 1);
  EXPECT_EQ(SymbolAt(Bar(0)->symbols, 1)->kind, kSymbolNote);
  EXPECT_EQ(SymbolAt(Bar(0)->symbols, 1)->note.PosVerticale, 4);
  EXPECT_EQ(Bar(1)->slashStaff[0], 0);
  EXPECT_EQ(SymbolAt(Bar(1)->symbols, 0)->kind, kSymbolNote);
}

TEST_F(PartRules, CourtesyClefsAtTheEndOfALineGo) {
  AddBars(2);
  Bar(1)->newSystem = 1;
  AddSymbol(0, kSymbolClef, 5);
  AddSymbol(0, kSymbolNote, 10);
  AddSymbol(0, kSymbolClef, 30);
  AddSymbol(0, kSymbolTimeSignature, 35);
  RemoveTrailingClefs(d_.document());
  ASSERT_EQ(CountSymbols(Bar(0)->symbols), 2);
  EXPECT_EQ(SymbolAt(Bar(0)->symbols, 0)->kind, kSymbolClef);
  EXPECT_EQ(SymbolAt(Bar(0)->symbols, 1)->kind, kSymbolNote);
}

TEST_F(PartRules, MultiRestsAgreeAcrossParts) {
  AddBars(2);
  const long second = AddPartRecord(d_.document());
  AddBar(&PartAt(d_.document()->parts, second)->bars, 1);
  AddBar(&PartAt(d_.document()->parts, second)->bars, 1);
  Bar(1, 1)->multiRestCount = 6;
  SyncMultiRests(d_.document());
  EXPECT_EQ(Bar(1, 0)->multiRestCount, 6);
  EXPECT_EQ(Bar(0, 0)->multiRestCount, 0);
}

}  // namespace part_assembly_test

// Slur drawings collected, attached to the notes at their ends, broken
// halves joined across systems, and slurs between equal notes made ties.
#include <gtest/gtest.h>

#include "recognition/records/system_records.h"
#include "recognition/slurs/slurs.h"
#include "recognition/tuning_parameters.h"
#include "tests/recognition/slur_page.h"

namespace slurs_test {

class Slurs : public SlurPage {
 protected:
  void SetUp() override {
    SlurPage::SetUp();
    AddPage(2);
    CutBars(0, {500, 900});
    document_->documentMeanInterline = kSpacing;
  }

  // Slurs and ties built over two systems of one part, the second system's
  // bar starting where the first ends.
  RecPart* BuildAcrossTheBreak() {
    CollectSlurCandidates(document_);
    AttachSlurCandidates(document_, page_());
    RecPart* part = MakePart({{0, 0}, {0, 1}});
    BarAt(part->bars, 2)->startTime = 40320;
    BuildSlurs(document_);
    BuildTies(document_);
    return part;
  }

  // Slurs and ties built over one system of one part.
  RecPart* BuildInOneSystem() {
    CollectSlurCandidates(document_);
    AttachSlurCandidates(document_, page_());
    RecPart* part = MakePart({{0, 0}});
    BuildSlurs(document_);
    BuildTies(document_);
    return part;
  }
};

// Pieces of one slur that touch are one candidate when most slurs come in
// pieces; pieces apart stay two, and so do two whole ties a head apart.
TEST_F(Slurs, PiecesThatTouchMergeWhenTheDocumentDrawsSlursInPieces) {
  struct Case {
    const char* name;
    std::vector<FloatRect> pieces;
    bool merged;
    long candidates;
    int32_t code = LIAISON_SEULE_HAUT;
  } cases[] = {
      {"two overlapping pieces", {{200, 120, 240, 128}, {239, 121, 280, 129}}, true, 1},
      {"two slurs apart", {{200, 120, 240, 128}, {300, 120, 340, 128}}, false, 2},
      {"one piece twice, the larger kept", {{200, 120, 240, 128}, {200, 119.5f, 240.5f, 128}}, false, 1},
      // A note tied on both sides: two whole ties, a head's width between.
      {"two ties at one head", {{200, 120, 240, 128}, {248, 120, 288, 128}}, false, 2, LIAISON_SEULE_BAS},
      {"two ties touching", {{200, 120, 240, 128}, {241, 120, 281, 128}}, true, 1, LIAISON_SEULE_BAS},
      {"two pieces of a slur a head apart", {{200, 120, 240, 128}, {248, 120, 288, 128}}, true, 1, SLUR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreeObjectList(page_()->objects);
    page_()->objects = nullptr;
    for (const FloatRect& box : c.pieces) AddSlurPath(box, 0, c.code);
    CollectSlurCandidates(document_);
    EXPECT_EQ(bool(document_->slursMerged), c.merged);
    EXPECT_EQ(CountHandleRecords(page_()->slurCandidates, sizeof(PDFObject)), c.candidates);
    EXPECT_EQ(page_()->mergedSlurCandidates, nullptr);
  }
}

TEST_F(Slurs, OnlySlurCodesWideEnoughAreCandidates) {
  FloatRect box;
  PDFObject* slur = AddSlurPath({200, 120, 240, 128});
  EXPECT_TRUE(IsSlurCandidate(document_, slur, kSpacing, &box));
  EXPECT_FLOAT_EQ(box.right, 240);
  PDFObject* head = AddPathSymbol(0, 98, {300, 120, 312, 130});
  EXPECT_FALSE(IsSlurCandidate(document_, head, kSpacing, &box));
  PDFObject* thin = AddSlurPath({200, 120, 200.005f, 128});
  EXPECT_FALSE(IsSlurCandidate(document_, thin, kSpacing, &box));
}

TEST_F(Slurs, ASlurBetweenTwoNotesGivesAStartAndAnEnd) {
  RecSymbol* first = AddNote(0, 200, 0);
  const int32_t firstId = first->pdfIndex;
  RecSymbol* second = AddNote(0, 300, -2);
  const int32_t secondId = second->pdfIndex;
  PDFObject* slur = AddSlurPath({214, 118, 298, 128});
  const int32_t slurId = slur->pdfIndex;
  CollectSlurCandidates(document_);
  AttachSlurCandidates(document_, page_());
  EXPECT_EQ(page_()->slurCandidates, nullptr);
  Handle bar = BarAt(staff(0)->bars, 0)->symbols;
  ASSERT_EQ(SymbolAt(bar, 0)->pdfIndex, firstId);
  ASSERT_EQ(SymbolAt(bar, 1)->pdfIndex, secondId);
  const auto starts = Ends(SymbolAt(bar, 0)), ends = Ends(SymbolAt(bar, 1));
  ASSERT_EQ(starts.size(), 1u);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(starts[0].slurId, slurId);
  EXPECT_EQ(ends[0].slurId, slurId);
  EXPECT_TRUE(starts[0].isStart);
  EXPECT_FALSE(ends[0].isStart);
  EXPECT_TRUE(starts[0].placeAbove);
  EXPECT_FALSE(starts[0].broken || ends[0].broken);
  // The same drawing again does not add a second slur.
  EXPECT_TRUE(AttachSlur(document_, page_(), {214, 128, 298, 128}, slurId, {214, 118, 298, 128}, 0));
  EXPECT_EQ(CountSlurEnds(SymbolAt(bar, 0)->slurs), 1);
}

// The last note of one system slurred to the first of the next: a broken
// start and a broken end, joined under the start's id.
TEST_F(Slurs, HalvesAcrossASystemBreakJoinUnderOneId) {
  AddNote(0, 850, -2);
  AddSlurPath({864, 118, 905, 126});
  // The second system: the half drawn from the staff's start.
  AddNote(1, 200, -2);
  AddPathSymbol(0, LIAISON_SEULE_HAUT, {120, 218, 198, 226});
  CollectSlurCandidates(document_);
  AttachSlurCandidates(document_, page_());
  EXPECT_EQ(staff(0)->brokenSlurCount, 1);
  EXPECT_EQ(staff(1)->brokenSlurCount, 1);
  RecPart* part = MakePart({{0, 0}, {0, 1}});
  BuildSlurs(document_);
  long barIndex = -1;
  Handle lastBar = BarAt(part->bars, 1)->symbols;
  const SlurEnd start = *SlurEndAt(SymbolAt(lastBar, 0)->slurs, 0);
  EXPECT_TRUE(start.isStart);
  EXPECT_FALSE(start.broken);
  EXPECT_TRUE(start.joined);
  RecSymbol* end = FindNoteWithSlurEnd(part, start.slurId, &barIndex);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(barIndex, 2);
  EXPECT_FALSE(SlurEndAt(end->slurs, 0)->broken);
  EXPECT_FLOAT_EQ(start.partnerBox.left, 120);
  EXPECT_TRUE(lines_.empty() || CountLines("E 1 slur(s) lost") == 0);
}

TEST_F(Slurs, ARightEndWithoutNoteAtTheStaffEndIsABrokenStart) {
  AddNote(0, 850, -2);
  AddSlurPath({864, 118, 905, 126});
  // Not reaching the staff's last bar: nothing is attached.
  AddNote(0, 200, -2);
  AddSlurPath({214, 118, 260, 126});
  CollectSlurCandidates(document_);
  AttachSlurCandidates(document_, page_());
  const RecSymbol* last = SymbolAt(BarAt(staff(0)->bars, 1)->symbols, 0);
  ASSERT_EQ(CountSlurEnds(last->slurs), 1);
  EXPECT_TRUE(SlurEndAt(last->slurs, 0)->isStart);
  EXPECT_TRUE(SlurEndAt(last->slurs, 0)->broken);
  EXPECT_FLOAT_EQ(SlurEndAt(last->slurs, 0)->offset, 118 - StaffTop(0));
  EXPECT_EQ(CountSlurEnds(SymbolAt(BarAt(staff(0)->bars, 0)->symbols, 0)->slurs), 0);
  EXPECT_EQ(staff(0)->brokenSlurCount, 1);
}

TEST_F(Slurs, LostHalvesAreReportedOncePerPartWithTheirCountWhenAsked) {
  for (bool asked : {false, true}) {
    SCOPED_TRACE(asked);
    TearDown();
    SetUp();
    document_->captureSettings.errorSlur = asked;
    AddNote(0, 850, -2);
    AddNote(1, 850, -2);
    AddSlurPath({864, 118, 905, 126});
    AddSlurPath({864, 218, 905, 226});
    CollectSlurCandidates(document_);
    AttachSlurCandidates(document_, page_());
    MakePart({{0, 0}, {0, 1}});
    BuildSlurs(document_);
    EXPECT_EQ(CountLines("E 2 slur(s) lost"), asked ? 1 : 0);
    EXPECT_EQ(CountDocumentMessages(document_->messages), asked ? 2 : 0);
  }
}

// Two equal notes slurred, the second starting where the first ends: a
// tie, and the second takes the first's alteration. The voices need not
// agree (a head standing in the other voice's chord).
TEST_F(Slurs, ASlurBetweenEqualNotesThatFollowEachOtherIsATie) {
  struct Case {
    const char* name;
    int16_t secondPosition;
    int32_t secondOnset;
    int16_t secondVoice;
    bool tie;
  } cases[] = {
      {"tie", 0, 40320, 0, true},
      {"other pitch", -1, 40320, 0, false},
      {"a gap between them", 0, 80640, 0, false},
      {"another voice", 0, 40320, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    AddNote(0, 200, 0)->accidentalShift = 1;
    RecSymbol* second = AddNote(0, 240, c.secondPosition);
    second->TimeInBar = c.secondOnset;
    second->voice = c.secondVoice;
    AddSlurPath({214, 141, 238, 148}, 0, LIAISON_SEULE_BAS);
    RecPart* part = BuildInOneSystem();
    Handle bar = BarAt(part->bars, 0)->symbols;
    ASSERT_EQ(CountSlurEnds(SymbolAt(bar, 1)->slurs), 1);
    EXPECT_EQ(bool(SlurEndAt(SymbolAt(bar, 0)->slurs, 0)->isTie), c.tie);
    EXPECT_EQ(bool(SlurEndAt(SymbolAt(bar, 1)->slurs, 0)->isTie), c.tie);
    EXPECT_EQ(SymbolAt(bar, 1)->accidentalShift, c.tie ? 1 : 0);
  }
}

// Voices are chosen bar by bar before the ties are read. Where a tie's
// second note landed in the other voice, the two voices trade their notes
// and rests from that note to the bar's end, when neither holds anything
// over its time and no other tie of the bar comes apart by the trade. The
// bar holds voice 0's quarter tied to the quarter after it, and the other
// voice's two quarters on another step, tied to each other or not; a rest
// follows the tied quarter in its voice.
TEST_F(Slurs, ATieThatLandedInTheOtherVoiceTakesItsVoiceOnWithIt) {
  struct Case {
    const char* name;
    int16_t secondVoice;     // of the tied quarter and the rest after it
    int16_t lowerVoice;      // of the other step's second quarter
    bool lowerTied;          // the other step's quarters tied together
    int32_t heldUnderFirst;  // a note of voice 0 beside the first quarter, its length (0 none)
    int16_t expected[3];     // the voices of the tied quarter, the other step's second quarter, the rest
  } cases[] = {
      {"voices trade from the tied note", 1, 0, false, 0, {0, 1, 0}},
      {"both ties cross: both mended", 1, 0, true, 0, {0, 1, 0}},
      {"the tie already in one voice", 0, 1, false, 0, {0, 1, 0}},
      {"a trade would untie the other step's tie", 1, 1, true, 0, {1, 1, 1}},
      {"a note held over the tied note's time", 1, 0, false, 80640, {1, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    AddNote(0, 200, 0);
    AddNote(0, 204, -4)->voice = 1;
    if (c.heldUnderFirst) {
      RecSymbol* held = AddNote(0, 206, 4);
      held->realDuration = c.heldUnderFirst;
    }
    RecSymbol* second = AddNote(0, 240, 0);
    second->TimeInBar = 40320;
    second->voice = c.secondVoice;
    RecSymbol* lower = AddNote(0, 244, -4);
    lower->TimeInBar = 40320;
    lower->voice = c.lowerVoice;
    RecSymbol* rest = AddNote(0, 280, 2);
    rest->kind = kSymbolRest;
    rest->TimeInBar = 80640;
    rest->voice = static_cast<int16_t>(c.secondVoice);
    AddSlurPath({214, 141, 238, 148}, 0, LIAISON_SEULE_BAS);
    if (c.lowerTied) AddSlurPath({218, 111, 242, 118});
    RecPart* part = BuildInOneSystem();
    Handle bar = BarAt(part->bars, 0)->symbols;
    const long count = CountSymbols(bar);
    ASSERT_EQ(count, c.heldUnderFirst ? 6 : 5);
    ASSERT_EQ(CountSlurEnds(SymbolAt(bar, count - 3)->slurs), 1);
    EXPECT_TRUE(SlurEndAt(SymbolAt(bar, count - 3)->slurs, 0)->isTie);
    if (c.lowerTied) {
      ASSERT_EQ(CountSlurEnds(SymbolAt(bar, count - 2)->slurs), 1);
      EXPECT_TRUE(SlurEndAt(SymbolAt(bar, count - 2)->slurs, 0)->isTie);
    }
    EXPECT_EQ(SymbolAt(bar, 0)->voice, 0);
    EXPECT_EQ(SymbolAt(bar, 1)->voice, 1);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(SymbolAt(bar, count - 3 + k)->voice, c.expected[k]) << "symbol " << k;
  }
}

// The last note of a system tied to the first of the next: each half
// lies by its own note. When that note is tied on again to the next one, the
// slur starting on the system's first note is a tie of its own, not the
// stand-in for the previous system's half: the flat carries through both.
TEST_F(Slurs, ATieAcrossASystemBreakIsATie) {
  for (const bool tiedOnAgain : {false, true}) {
    SCOPED_TRACE(tiedOnAgain ? "tied on again" : "one tie");
    TearDown();
    SetUp();
    AddNote(0, 850, 0)->accidentalShift = -1;
    AddSlurPath({864, 141, 905, 148}, 0, LIAISON_SEULE_BAS);
    AddNote(1, 200, 0);
    // Drawn first, so the note lists the slur it starts before the half
    // that ends on it.
    if (tiedOnAgain) {
      AddNote(1, 240, 0)->TimeInBar = 40320;
      AddSlurPath({214, 241, 238, 248}, 0, LIAISON_SEULE_BAS);
    }
    AddSlurPath({120, 241, 198, 248}, 0, LIAISON_SEULE_BAS);
    RecPart* part = BuildAcrossTheBreak();
    Handle bar = BarAt(part->bars, 2)->symbols;
    const RecSymbol* second = SymbolAt(bar, 0);
    ASSERT_EQ(CountSlurEnds(second->slurs), tiedOnAgain ? 2 : 1);
    for (const SlurEnd& end : Ends(second)) EXPECT_TRUE(end.isTie);
    EXPECT_EQ(second->accidentalShift, -1);
    if (tiedOnAgain) {
      EXPECT_EQ(SymbolAt(bar, 1)->accidentalShift, -1);
    }
  }
}

// A chord tied over a system break: each head's half-tie is lower than
// its head by more than half the gap to the next head, so the half nearest
// in height is often the neighbour's; every head still ties to its own
// head in the next system, whichever head is read first.
TEST_F(Slurs, AChordTiedAcrossASystemBreakTiesEveryHeadToItsOwn) {
  for (const bool topFirst : {true, false}) {
    SCOPED_TRACE(topFirst ? "top head read first" : "bottom head read first");
    TearDown();
    SetUp();
    const std::vector<int16_t> positions = topFirst ? std::vector<int16_t>{-4, -2, 0} : std::vector<int16_t>{0, -2, -4};
    for (int16_t position : positions) {
      AddNote(0, 850, position);
      const float y = PositionY(0, position);
      AddSlurPath({864, y + 1, 905, y + 8}, 0, LIAISON_SEULE_BAS);
    }
    for (int16_t position : positions) {
      AddNote(1, 200, position);
      const float y = PositionY(1, position);
      AddSlurPath({120, y + 1, 198, y + 8}, 0, LIAISON_SEULE_BAS);
    }
    RecPart* part = BuildAcrossTheBreak();
    Handle first = BarAt(part->bars, 1)->symbols, second = BarAt(part->bars, 2)->symbols;
    ASSERT_EQ(CountSymbols(second), 3);
    for (long n = 0; n < CountSymbols(second); ++n) {
      const RecSymbol* end = SymbolAt(second, n);
      ASSERT_EQ(CountSlurEnds(end->slurs), 1);
      const SlurEnd& tieEnd = *SlurEndAt(end->slurs, 0);
      EXPECT_TRUE(tieEnd.isTie) << "position " << end->note.PosVerticale;
      long barIndex = -1;
      for (long k = 0; k < CountSymbols(first); ++k) {
        RecSymbol* start = SymbolAt(first, k);
        if (start->note.PosVerticale != end->note.PosVerticale) continue;
        ASSERT_EQ(CountSlurEnds(start->slurs), 1);
        EXPECT_EQ(SlurEndAt(start->slurs, 0)->slurId, tieEnd.slurId) << "position " << end->note.PosVerticale;
        EXPECT_EQ(FindNoteWithSlurEnd(part, tieEnd.slurId, &barIndex), end);
      }
    }
  }
}

// A half left open at a system's end whose other half was never drawn (a
// tie into another pitch) stays alone: the half opening the system after
// next belongs to the slur broken just before it, even when the older half
// lies nearer its height.
TEST_F(Slurs, ABrokenHalfJoinsOnlyTheHalfOfThePreviousSystem) {
  for (const bool previousHalf : {true, false}) {
    SCOPED_TRACE(previousHalf ? "the previous system's half" : "no half at the previous system's end");
    TearDown();
    SetUp();
    RecPart part;
    std::memset(&part, 0, sizeof part);
    part.linkedPart = -1;
    // Bars: system 0 | system 1, two bars | system 2.
    const bool opensSystem[] = {true, true, false, true};
    std::vector<RecSymbol> notes(4);
    for (int b = 0; b < 4; ++b) {
      RecBar* bar = AddBar(&part.bars, 1);
      ASSERT_NE(bar, nullptr);
      bar->newSystem = opensSystem[b];
      RecSymbol& note = notes[b];
      std::memset(&note, 0, sizeof note);
      note.kind = kSymbolNote;
      note.pdfIndex = 100 + b;
      note.tiedVoice = -1;
      note.accidental = -1;
    }
    ASSERT_TRUE(AddSlurEnd(&notes[0], false, false, true, true, 30, 500, {0, 0, 1, 1}, 0));
    if (previousHalf) { ASSERT_TRUE(AddSlurEnd(&notes[2], false, false, true, true, 25, 600, {0, 0, 1, 1}, 0)); }
    ASSERT_TRUE(AddSlurEnd(&notes[3], false, false, false, true, 31, 700, {0, 0, 1, 1}, 0));
    for (int b = 0; b < 4; ++b) ASSERT_TRUE(AppendSymbolToBar(BarAt(part.bars, b), notes[b]));
    part.barCount = 4;
    ASSERT_TRUE(AppendRecord(&document_->parts, &part, sizeof part));
    BuildSlurs(document_);
    RecPart* built = PartAt(document_->parts, CountPartRecords(document_->parts) - 1);
    const auto end = [built](int b) { return *SlurEndAt(SymbolAt(BarAt(built->bars, b)->symbols, 0)->slurs, 0); };
    EXPECT_TRUE(end(0).broken);
    EXPECT_FALSE(end(0).joined);
    EXPECT_EQ(end(3).broken, !previousHalf);
    if (previousHalf) {
      EXPECT_TRUE(end(2).joined);
      EXPECT_EQ(end(3).slurId, end(2).slurId);
    }
  }
}

// Many broken halves on one staff: each stays one end, none is joined to
// its own note, and the walk ends.
TEST_F(Slurs, ManyBrokenHalvesDoNotJoinTheirOwnNotes) {
  RecSymbol note;
  std::memset(&note, 0, sizeof note);
  note.kind = kSymbolNote;
  for (int i = 0; i < 10000; ++i)
    ASSERT_TRUE(AddSlurEnd(&note, true, true, i % 2 == 0, true, 0, i, {0, 0, 1, 1}, 0));
  ASSERT_TRUE(AppendRecord(&BarAt(staff(0)->bars, 0)->symbols, &note, sizeof note));
  document_->captureSettings.errorSlur = 1;
  MakePart({{0, 0}});
  BuildSlurs(document_);
  BuildTies(document_);
  EXPECT_EQ(CountLines("E 10000 slur(s) lost"), 1);
}


// The notes of every bar of the staff, by object index.
RecSymbol* NoteById(RecStaff* staff, int32_t id) {
  for (long b = 0; b < CountBarRecords(staff->bars); ++b)
    for (long i = 0; i < CountSymbols(BarAt(staff->bars, b)->symbols); ++i)
      if (SymbolAt(BarAt(staff->bars, b)->symbols, i)->pdfIndex == id) return SymbolAt(BarAt(staff->bars, b)->symbols, i);
  return nullptr;
}

// Gives the stored note a stem; its object index.
int32_t WithStem(RecSymbol* note, bool down) {
  note->note.hasStem = 1;
  note->note.stemDown = down;
  note->note.stemTop = down ? note->yPage : note->yPage - 35;
  note->note.stemBottom = down ? note->yPage + 35 : note->yPage;
  return note->pdfIndex;
}

// The end of a slur lies within several interlines of notes of the
// neighbouring staff (their heads or stem ends); these must not take it.
TEST_F(Slurs, AnEndStaysOffTheNotesOfAnotherStaff) {
  struct Case {
    const char* name;
    float leftX, rightX;  // the slur's ends, just under the heads of staff 0
    float otherX;         // a stem-down note of staff 1 whose head is within reach of the right end
    int16_t otherStep;
    bool tie;  // a stem-up note on the left note's step ends it; else a broken start
  };
  const Case cases[] = {
      {"a tie between notes of opposite stems", 210, 258, 262, -11, true},
      {"a slur running to the staff's end", 864, 899, 880, -12, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    const int32_t left = WithStem(AddNote(0, c.leftX - 14, -3), true);
    const int32_t partner = c.tie ? WithStem(AddNote(0, c.rightX + 2, -3), false) : 0;
    const int32_t other = WithStem(AddNote(1, c.otherX, c.otherStep), true);
    const float y = PositionY(0, -3) + 7;
    ASSERT_TRUE(AttachSlur(document_, page_(), {c.leftX, y, c.rightX, y}, 77, {c.leftX, y - 4, c.rightX, y}, 0));
    const auto starts = Ends(NoteById(staff(0), left));
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_TRUE(starts[0].isStart);
    EXPECT_EQ(bool(starts[0].broken), !c.tie);
    EXPECT_EQ(CountSlurEnds(NoteById(staff(1), other)->slurs), 0);
    if (c.tie) {
      const auto ends = Ends(NoteById(staff(0), partner));
      ASSERT_EQ(ends.size(), 1u);
      EXPECT_FALSE(ends[0].isStart);
    }
  }
}

// A slur stopping short of the staff's end, under a stem-up note of the
// staff below: within one system the two notes may be the slur's ends (a
// slur between the staves of a piano); when that staff opens the next
// system, it is not, and the slur is a broken start.
TEST_F(Slurs, ASlurEndsOnANoteOfItsOwnSystemOnly) {
  for (const bool oneSystem : {true, false}) {
    SCOPED_TRACE(oneSystem ? "one system" : "two systems");
    TearDown();
    SetUp();
    const auto addSystem = [this](int32_t first, int32_t last) {
      RecSystem system;
      std::memset(&system, 0, sizeof system);
      system.firstStaff = first;
      system.lastStaff = last;
      ASSERT_TRUE(AppendRecord(&page_()->systems, &system, sizeof system));
    };
    if (oneSystem) {
      addSystem(0, 1);
    } else {
      addSystem(0, 0);
      addSystem(1, 1);
    }
    const int32_t left = AddNote(0, 820, -3)->pdfIndex;
    // Its stem reaches up towards the slur's right end.
    const int32_t below = WithStem(AddNote(1, 874, -7), false);
    const float y = PositionY(0, -3) + 7;
    ASSERT_TRUE(AttachSlur(document_, page_(), {836, y, 880, y}, 77, {836, y - 4, 880, y}, 0));
    const auto starts = Ends(NoteById(staff(0), left));
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(bool(starts[0].broken), !oneSystem);
    EXPECT_EQ(CountSlurEnds(NoteById(staff(1), below)->slurs), oneSystem ? 1 : 0);
  }
}

}  // namespace slurs_test

namespace slurs_test {

// Two voices stemmed up share a column: the lower voice's stem runs up
// past the upper voice's head and ends nearer a tie's right end than the
// head the tie reaches. A level arc is a tie and ends on its own step; a
// slur whose ends stand at different heights takes the nearest end.
TEST_F(Slurs, ALevelArcEndsOnTheHeadOfItsStepPastAnotherVoicesStem) {
  struct Case {
    const char* name;
    float leftRise;  // how far the left end stands above the right one
    bool onOwnStep;
  };
  const Case cases[] = {
      {"a level arc, a tie", 0, true},
      {"a slur rising to its end", 12, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    const int32_t left = WithStem(AddNote(0, 200, -12), false);
    const int32_t own = WithStem(AddNote(0, 300, -12), false);
    const int32_t other = WithStem(AddNote(0, 300, -7), false);
    const float y = PositionY(0, -12) - 7;
    const FloatRect box{214, y - 8 - c.leftRise, 298, y};
    ASSERT_TRUE(AttachSlur(document_, page_(), {214, y - c.leftRise, 298, y}, 77, box, 0));
    ASSERT_EQ(Ends(NoteById(staff(0), left)).size(), 1u);
    EXPECT_EQ(CountSlurEnds(NoteById(staff(0), own)->slurs), c.onOwnStep ? 1 : 0);
    EXPECT_EQ(CountSlurEnds(NoteById(staff(0), other)->slurs), c.onOwnStep ? 0 : 1);
  }
}

}  // namespace slurs_test

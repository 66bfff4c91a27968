// What playback derives before it plays: grace notes and ornament notes,
// trill neighbours, the score's delay in ticks, the lead-in of anticipated
// notes and the export resolutions.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/model/score_model.h"
#include "tests/engine_model/model_fixture.h"

namespace playback_preparation_test {

// Divides evenly by 3, 5 and 7, so triplets, quintuplets and septuplets start on whole ticks:
// 13440, 8064 and 5760.
constexpr int32_t kQuarter = 40320;

ParamEffet Record() {
  ParamEffet r;
  std::memset(&r, 0, sizeof r);
  // 127 marks an unused place. Zero cannot, because an offset of 0 is the main note itself.
  for (int16_t& o : r.ornamentOffsets) o = 127;
  return r;
}

// Offsets are semitones from the main note. Each step of shift halves the mark's length, and
// together makes it sound at the same time as the following mark.
void Mark(ParamEffet* r, int slot, bool after, int offset, int shift = 0, bool together = false) {
  ObjetMark& m = r->marks[slot];
  m.used = 1;
  m.after = after;
  m.pitchOffset = static_cast<int8_t>(offset);
  m.durationShift = static_cast<uint8_t>(shift);
  m.velocity = 255;
  m.chordWithNext = together;
}

struct Played {
  int pitch;
  int32_t duration;
  int chord;
};

std::vector<Played> List(const PorteeObjet* objects, int count) {
  std::vector<Played> v;
  // Keeps only the chord bit, so other flags on the produced objects do not enter the comparison.
  for (int i = 0; i < count; ++i) v.push_back({objects[i].pitch, objects[i].duration, objects[i].flags & kChordNext});
  return v;
}

bool operator==(const Played& a, const Played& b) {
  return a.pitch == b.pitch && a.duration == b.duration && a.chord == b.chord;
}

struct GraceCase {
  const char* what;
  void (*setUp)(ParamEffet* r);
  int32_t playedLength;
  std::vector<Played> before;
  std::vector<Played> after;
};

TEST(GraceNotes, MarksAndOrnamentNotesAroundTheNote) {
  // A mark's length is the quarter times graceShare over 256: 32 gives 5040 and 64 gives 10080.
  // When the marks together would take more than half the played length, all are halved until they
  // fit.
  const GraceCase cases[] = {
      {"two marks before",
       [](ParamEffet* r) {
         r->graceShare = 32;
         Mark(r, 0, false, -2);
         Mark(r, 1, false, -1);
       },
       40320,
       {{58, 5040, 0}, {59, 5040, 0}},
       {}},
      {"a halved mark and one sounding with the next",
       [](ParamEffet* r) {
         // A share of 64 gives 10080; the second mark's shift of 1 halves it to 5040.
         r->graceShare = 64;
         Mark(r, 0, false, 4, 0, true);
         Mark(r, 1, false, 7, 1);
       },
       40320,
       {{64, 10080, 1}, {67, 5040, 0}},
       {}},
      {"marks that would take the whole note leave it half",
       [](ParamEffet* r) {
         // Each mark would take 20160. Half of 30000 is 15000: two marks of 10080 are still too
         // long, two of 5040 fit.
         r->graceShare = 128;
         Mark(r, 0, false, 1);
         Mark(r, 1, false, 2);
       },
       30000,
       {{61, 5040, 0}, {62, 5040, 0}},
       {}},
      {"a grace chord takes its time once, before and after marks shortened together",
       [](ParamEffet* r) {
         // The chord counts as one 5040 and the mark after as another, 10080 together. Half the
         // played length is 5040, so one halving to 2520 is enough; counting the chord's notes
         // singly would force a second.
         r->graceShare = 32;
         Mark(r, 0, false, 4, 0, true);
         Mark(r, 1, false, 7);
         Mark(r, 2, true, -1);
       },
       10080,
       {{64, 2520, 1}, {67, 2520, 0}},
       {{59, 2520, 0}}},
      {"marks past the played length stop where they cannot be shortened",
       [](ParamEffet* r) {
         // The length starts at 315 and is halved down to 1, the least there is. The first mark
         // then fills the played length of 1 and the second is dropped.
         r->graceShare = 2;
         Mark(r, 0, false, 1);
         Mark(r, 1, false, 2);
       },
       1,
       {{61, 1, 0}},
       {}},
      {"marks after the note, in slot order",
       [](ParamEffet* r) {
         // Slot 3 is filled first, yet slot 1 is played first, and the empty slots between them
         // are passed over.
         r->graceShare = 32;
         Mark(r, 3, true, 5);
         Mark(r, 1, true, 3);
       },
       40320,
       {},
       {{63, 5040, 0}, {65, 5040, 0}}},
      {"ornament notes fill what the marks leave",
       [](ParamEffet* r) {
         // The mark takes 5040 and leaves 35280, in which three ornament notes of 10080 fit. A
         // note value of 64 gives a length by the same rule as graceShare.
         r->graceShare = 32;
         Mark(r, 0, false, 2);
         r->ornamentOn = 1;
         r->ornamentNoteValue = 64;
         r->ornamentOffsets[0] = 0;
         r->ornamentOffsets[1] = -2;
         r->ornamentOffsets[2] = 0;
       },
       40320,
       {{62, 5040, 0}, {60, 10080, 0}, {58, 10080, 0}, {60, 10080, 0}},
       {}},
  };
  for (const GraceCase& c : cases) {
    ParamEffet r = Record();
    c.setUp(&r);
    PorteeObjet a[kMaxGraceObjets], b[kMaxGraceObjets];
    int na = -1, nb = -1;
    // The main pitch is 60, and notes played before and after it go to separate arrays, each with
    // its own count.
    ExpandGraceNotes(&r, c.playedLength, kQuarter, 60, &na, a, &nb, b);
    EXPECT_EQ(List(a, na), c.before) << c.what;
    EXPECT_EQ(List(b, nb), c.after) << c.what;
  }
}

// The semitone offsets expected in the first four places, where 127 means that the place is not
// used.
struct OrnamentCase {
  int kind;
  int16_t offsets[4];
};

TEST(Ornaments, OffsetsFollowTheStepsOfTheKey) {
  // On E in C major: the step above is F (+1), below D (-2).
  const OrnamentCase cases[] = {
      {37, {0, -2, 127, 127}}, {36, {0, 1, 127, 127}},   {29, {1, 0, -2, 127}},
      {30, {1, 0, -2, 127}},   {38, {1, 0, 1, 127}},     {39, {-2, 0, -2, 127}},
      {12, {127, 127, 127, 127}},
  };
  for (const OrnamentCase& c : cases) {
    ModelFixture f;
    f.Bars({{4, 4}});
    Portee staff = f.Staff();
    PorteeObjet e = ModelFixture::Note(64, kQuarter);
    ASSERT_EQ(AddObjet(staff, &e, 0), 0);
    ParamEffet* r = PorteeParamEffet(staff, GetOrAddObjetParamEffet(staff, 0));
    ASSERT_NE(r, nullptr);
    r->ornamentOn = 1;
    r->ornamentKind = static_cast<int16_t>(c.kind);
    PrepareScoreOrnaments(f.score);
    // Looked up again after the preparation instead of reusing the earlier pointer.
    r = GetObjetParamEffet(staff, 0);
    // Kind 12 gives no offsets at all, so its four places must all read 127.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(r->ornamentOffsets[k], c.offsets[k]) << c.kind << " " << k;
  }
}

TEST(Ornaments, TrillNeighbourTakesTheAccidentalOfItsKind) {
  const struct {
    int kind;
    int neighbour;
  } cases[] = {{31, 1}, {32, 0}, {33, 2}, {34, 1}};
  // The neighbour of E is F. As the key has it and as a natural it lies 1 semitone above, as F
  // flat 0 and as F sharp 2, so 0 is a valid distance here.
  for (const auto& c : cases) {
    ModelFixture f;
    f.Bars({{4, 4}});
    Portee staff = f.Staff();
    PorteeObjet e = ModelFixture::Note(64, kQuarter);
    ASSERT_EQ(AddObjet(staff, &e, 0), 0);
    ParamEffet* r = PorteeParamEffet(staff, GetOrAddObjetParamEffet(staff, 0));
    r->trillOn = 1;
    r->trillKind = static_cast<int16_t>(c.kind);
    PrepareScoreOrnaments(f.score);
    EXPECT_EQ(GetObjetParamEffet(staff, 0)->trillNeighbour, c.neighbour) << c.kind;
  }
}

TEST(Ornaments, SlurredPartnerGivesItsPitchDifference) {
  ModelFixture f;
  f.Bars({{4, 4}});
  Portee staff = f.Staff();
  for (int i = 0; i < 3; ++i) {
    PorteeObjet o = ModelFixture::Note(i == 2 ? -1 : 60 + 7 * i, kQuarter);
    ASSERT_GE(AddObjet(staff, &o, i * kQuarter), 0);
  }
  ASSERT_TRUE(LinkObjets(staff, 0, staff, 1, kSlurSlot));
  // Linking the notes has already given the first one its parameter record, so nothing needs to be
  // added here.
  ParamEffet* r = GetObjetParamEffet(staff, 0);
  r->slur.style = 1;
  r->slur.linkValue = 9;
  PrepareScoreOrnaments(f.score);
  r = GetObjetParamEffet(staff, 0);
  // The partner's pitch less the note's own: 67 - 60.
  EXPECT_EQ(r->partnerPitchDifference, 7);
  EXPECT_EQ(r->linkValue, 9);
  EXPECT_EQ(r->linkKindCopy, 1);
  // The linked notes start at 0 and 40320, so they do not share a start.
  EXPECT_EQ(r->linkSameStart, 0);
}

struct DivisionCase {
  const char* what;
  std::vector<int32_t> durations;
  int32_t midi;
  int32_t second;
};

TEST(TimeDivision, ResolutionsExpressEveryStart) {
  // The MIDI resolution is the number of steps in a quarter. With 192 a step is 210 ticks, which
  // divides 10080 and 13440 but not 8064; 960 makes it 42 ticks and 1344 makes it 30, which
  // divides 5760.
  const DivisionCase cases[] = {
      {"quarters", {kQuarter, kQuarter, kQuarter}, 192, 420},
      {"multiples of 10080", {10080, 10080, 20160, 10080}, 192, 420},
      {"triplet eighths (13440)", {13440, 13440, 13440}, 192, 420},
      {"a fifth of a quarter", {8064, 32256}, 960, 105},
      {"a seventh of a quarter", {5760, 34560}, 1344, 105},
      // 40320 itself would pass the largest MIDI resolution.
      {"an odd start", {1, 40319}, 5760, 105},
  };
  for (const DivisionCase& c : cases) {
    ModelFixture f;
    f.Bars({{4, 4}, {4, 4}});
    Portee staff = f.Staff();
    int32_t t = 0;
    for (int32_t d : c.durations) {
      PorteeObjet o = ModelFixture::Note(60, d);
      ASSERT_GE(AddObjet(staff, &o, t), 0) << c.what;
      // Each note starts where the one before ended, so the durations set the starts the
      // resolution has to express; the odd case puts its second note at tick 1.
      t += d;
    }
    ComputeTimeDivision(f.score);
    EXPECT_EQ((*f.score)->midiResolution, c.midi) << c.what;
    EXPECT_EQ((*f.score)->secondResolution, c.second) << c.what;
  }
}

TEST(LeadIn, AnticipatedNotesGiveTheLongestLead) {
  ModelFixture f;
  f.Bars({{4, 4}, {4, 4}});
  (*f.score)->tempo = 120;
  Portee staff = f.Staff();
  PorteeObjet a = ModelFixture::Note(60, 4 * kQuarter);
  ASSERT_EQ(AddObjet(staff, &a, 0), 0);
  PorteeObjet b = ModelFixture::Note(62, 4 * kQuarter);
  ASSERT_EQ(AddObjet(staff, &b, 4 * kQuarter), 1);
  EXPECT_EQ(GetLeadInDelay(f.score, 0), 0);
  // A sixteenth early at 120 per minute: 125 ms, 25 units of 5 ms.
  Objets(staff)[1].startOffset = -64;
  // At 256 units to a quarter, this lead is a sixteenth of 500 ms, about 31 ms. The later note's
  // 125 ms is longer and decides the result.
  Objets(staff)[0].startOffset = -16;
  EXPECT_EQ(GetLeadInDelay(f.score, 0), 25);
  // Starting one tick after the second note leaves no note ahead, so its lead no longer counts.
  EXPECT_EQ(GetLeadInDelay(f.score, 4 * kQuarter + 1), 0);
}

TEST(LeadIn, DelayInTicksAtOneTempoAndTheLargestLeadSetting) {
  ModelFixture f;
  f.Bars({{4, 4}, {4, 4}});
  (*f.score)->tempo = 120;
  (*f.score)->delay = 200;  // one second
  // The delay is kept in units of 5 ms, so 200 is 1000 ms, and at 120 per minute that is two
  // quarters, 80640 ticks.
  EXPECT_DOUBLE_EQ(ConvertDelayToTicks(f.score, 0, true), 2.0 * kQuarter);
  // At a constant tempo neither the position nor the last argument changes the result.
  EXPECT_DOUBLE_EQ(ConvertDelayToTicks(f.score, 4 * kQuarter, false), 2.0 * kQuarter);
  (*f.score)->leadTimes[0] = 100;
  (*f.score)->leadTimes[1] = 505;
  (*f.score)->leadTimes[2] = -40;
  // The largest setting is 505, and in steps of 5 that gives 101; the negative one does not win.
  EXPECT_EQ(GetMaxLeadSteps(f.score), 101);
}

}  // namespace playback_preparation_test

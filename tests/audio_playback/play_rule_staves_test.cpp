// Play rules split a staff into hidden staves before it plays: the notes a
// rule takes sound on its instrument, the others on the standard staff, the
// source falls silent.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "audio/playback/player/play_rule_staves.h"
#include "engine/layout/objet_display.h"
#include "engine/model/attached_items.h"
#include "engine/model/play_rules.h"
#include "engine/model/staves.h"
#include "tests/audio_playback/play_fixture.h"

namespace play_rule_staves_test {

// Checks how play rules share out a staff's notes among generated staves, and how a single rule
// changes a single note. Tests of the first kind build a score with PlayFixture, add rules and run
// PrepareStaffChannels or StartPlayback, then look the new staves up by name or count. Tests of
// the second kind play nothing: they hand ApplyPlayRule a rule, a note, its copy and an effect
// record set up by InitParamEffet, and compare what comes back. AddRule starts both kinds from a
// neutral rule, so a test writes just the fields it is about.
constexpr int kArticulation = 60;  // a symbol kind that shortens the note

// A rule taking every note to the instrument; callers narrow it.
PorteeSoundRecord& AddRule(Portee staff, const char* name, int instrument) {
  const int i = NewPorteeSoundRecord(staff);
  EXPECT_GE(i, 0);
  PorteeSoundRecord& r = PorteeSoundRecords(staff)[i];
  // Cuts a name that is too long for the field and still terminates it.
  std::snprintf(r.name, sizeof r.name, "%s", name);
  r.instrument = static_cast<int16_t>(instrument);
  r.flag = 1;
  r.pitch = -1;
  r.symbolTest = 0;
  r.continueMatching = 0;
  r.flags = 0;
  // These three values mean that the rule leaves the note's velocity, played length and start
  // offset alone. A test that wants a change writes a real value over them, such as the 50 and -12
  // further down.
  r.object.velocity = kNoFixedVelocity;
  r.object.playedLength = kNoPlayedLength;
  r.object.startOffset = kNoStartOffset;
  return r;
}

// Lists the pitches in staff order and leaves out objects with a negative pitch, so an empty
// result means that the staff received no notes.
std::vector<int> PitchesOf(Portee staff) {
  std::vector<int> pitches;
  for (int i = 0; i < (*staff)->objectCount; ++i)
    if (Objets(staff)[i].pitch >= 0) pitches.push_back(Objets(staff)[i].pitch);
  return pitches;
}

// Returns the first staff with exactly this name, or nullptr. The null result matters: it is how a
// test sees that a rule got no staff.
Portee StaffNamed(Partition score, const std::string& name) {
  for (int i = 0; i < (*score)->porteeCount; ++i) {
    char text[256];
    GetPorteeName((*score)->portees[i], text);
    if (name == text) return (*score)->portees[i];
  }
  return nullptr;
}

// Played keys per staff index, from a whole play.
std::vector<std::pair<int, int>> HeardByStaff() {
  std::vector<std::pair<int, int>> heard;
  for (const Heard& h : HeardNotes())
    if (h.on) heard.push_back({h.staff, h.key});
  return heard;
}

// The four cases differ in who may take the marked note 62. In the second case nothing is left
// over for the standard staff, yet that staff must still exist, which is why it is asserted in
// each case while the rule staves are conditional.
TEST(PlayRuleStaves, RuleTakesMatchingNotesAndTheStandardStaffTheRest) {
  struct Case {
    const char* what;
    bool secondRule;     // a second rule taking every note
    bool continueFirst;  // the first rule lets later rules take its notes
    bool instrument;     // the first rule has an instrument
    std::vector<int> first, second, standard;
  } cases[] = {
      {"one rule for the marked notes", false, false, true, {62}, {}, {60, 64}},
      {"a later rule takes the rest", true, false, true, {62}, {60, 64}, {}},
      {"continue: the marked note sounds on both", true, true, true, {62}, {60, 62, 64}, {}},
      {"a rule without instrument takes nothing", false, false, false, {}, {}, {60, 62, 64}},
  };
  for (const Case& c : cases) {
    PlayFixture f;
    Portee source = f.NoteStaff({{60, kQuarter}, {62, kQuarter}, {64, kQuarter}});
    SetPorteeName(source, "Flute");
    // The symbol goes on object 1, the note 62, so this is the one note that passes the first
    // rule's symbol test.
    ASSERT_GE(AddObjetSymbol(source, 1, kArticulation, 0, 0, 0), 0);
    PorteeSoundRecord& first = AddRule(source, "Short", c.instrument ? f.Instrument() : -1);
    first.symbolTest = 1;
    first.symbolKind = kArticulation;
    first.continueMatching = c.continueFirst;
    // The first rule is complete before the second is added, so the reference first is not used
    // after the rule table has grown.
    if (c.secondRule) AddRule(source, "All", f.Instrument());
    // Preparing without starting is enough here: the staves are already there to be inspected and
    // no clock has to run.
    ASSERT_TRUE(PrepareStaffChannels(f.score)) << c.what;
    Portee standard = StaffNamed(f.score, "Flute-StdInstr");
    ASSERT_NE(standard, nullptr) << c.what;
    EXPECT_EQ((*standard)->owner, kOwnerPlayRuleCopy) << c.what;
    EXPECT_EQ((*standard)->ruleIndex, kStandardInstrumentRule) << c.what;
    EXPECT_EQ((*standard)->shown, 0) << c.what;
    EXPECT_EQ((*standard)->linkIndex, (*source)->index) << c.what;
    EXPECT_EQ(PitchesOf(standard), c.standard) << c.what;
    Portee short_ = StaffNamed(f.score, "Flute-Short");
    // A rule without an instrument must not even leave an empty staff behind.
    EXPECT_EQ(short_ != nullptr, c.instrument) << c.what;
    if (short_) {
      EXPECT_EQ(PitchesOf(short_), c.first) << c.what;
    }
    Portee all = StaffNamed(f.score, "Flute-All");
    if (c.secondRule) {
      ASSERT_NE(all, nullptr) << c.what;
      EXPECT_EQ(PitchesOf(all), c.second) << c.what;
    }
  }
}

// Comparing the whole list of staff and key pairs proves both halves at once: each note sounds one
// time on its generated staff, and a sound from the source would appear as an extra pair.
TEST(PlayRuleStaves, TheSourceFallsSilentAndItsCopiesSound) {
  PlayFixture f;
  Portee source = f.NoteStaff({{60, kQuarter}, {62, kQuarter}});
  SetPorteeName(source, "Oboe");
  ASSERT_GE(AddObjetSymbol(source, 1, kArticulation, 0, 0, 0), 0);
  PorteeSoundRecord& rule = AddRule(source, "Short", f.Instrument());
  rule.symbolTest = 1;
  rule.symbolKind = kArticulation;
  ASSERT_TRUE(StartPlayback(f.score, 1));
  f.RunToEnd();
  // The indices must be read before StopPlayback, because the generated staves are gone
  // afterwards.
  const int standard = (*StaffNamed(f.score, "Oboe-StdInstr"))->index;
  const int copy = (*StaffNamed(f.score, "Oboe-Short"))->index;
  const auto heard = HeardByStaff();
  EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{standard, 60}, {copy, 62}}));
  StopPlayback(true);
  EXPECT_EQ((*f.score)->porteeCount, 1);  // the generated staves go with the play
}

TEST(PlayRuleStaves, RuleChangesVelocityLengthAndOffset) {
  struct Case {
    const char* what;
    bool map;
    int inLow, inHigh, outLow, outHigh;
    int fixed;
    int velocity;  // of the note
    int heard;
  } cases[] = {
      {"0..127 to 40..100", true, 0, 127, 40, 100, 255, 64, 70},
      {"0..127 to 40..100, loudest", true, 0, 127, 40, 100, 255, 127, 100},
      {"one input value: the middle of the output", true, 64, 64, 40, 100, 255, 10, 70},
      {"mapped below the range is clamped", true, 100, 127, 0, 127, 255, 10, 0},
      {"a fixed velocity", false, 0, 127, 0, 127, 90, 64, 90},
      {"neither: as written", false, 0, 127, 0, 127, 255, 33, 33},
  };
  for (const Case& c : cases) {
    ModelFixture f;
    Portee staff = f.Staff();
    PorteeSoundRecord& r = AddRule(staff, "r", 0);
    r.flags = c.map ? kRuleVelocityMap : 0;
    r.velocityMinimum = static_cast<int16_t>(c.inLow);
    r.velocityMaximum = static_cast<int16_t>(c.inHigh);
    // The output range sits in two fields whose names don't say so: word14 is its low end and
    // secondMaximum its high end.
    r.word14 = static_cast<int16_t>(c.outLow);
    r.secondMaximum = static_cast<int16_t>(c.outHigh);
    r.object.velocity = static_cast<uint8_t>(c.fixed);
    PorteeObjet note = ModelFixture::Note(60, kQuarter);
    note.velocity = static_cast<uint8_t>(c.velocity);
    PorteeObjet copy = note;
    ParamEffet effect;
    InitParamEffet(staff, &effect);
    // The result reports changes to the effect record, not to the note. It is false here even
    // where the copy's velocity changes, and true below, once the rule's effect owner is 0.
    EXPECT_FALSE(ApplyPlayRule(&r, &effect, &note, &copy)) << c.what;  // no effect changes
    EXPECT_EQ(copy.velocity, c.heard) << c.what;
    EXPECT_EQ(copy.playedLength, note.playedLength) << c.what;
  }
  ModelFixture f;
  Portee staff = f.Staff();
  PorteeSoundRecord& r = AddRule(staff, "r", 0);
  r.object.playedLength = 50;
  r.object.startOffset = -12;
  r.effect.owner = 0;  // effect changes on
  r.effect.modulationAOn = 1;
  r.effect.modulationA[0] = 7;
  PorteeObjet note = ModelFixture::Note(60, kQuarter);
  // The copy starts equal to the note, so a field that the rule doesn't touch keeps the written
  // value.
  PorteeObjet copy = note;
  ParamEffet effect;
  InitParamEffet(staff, &effect);
  EXPECT_TRUE(ApplyPlayRule(&r, &effect, &note, &copy));
  EXPECT_EQ(copy.playedLength, 50);
  EXPECT_EQ(copy.startOffset, -12);
  EXPECT_EQ(effect.modulationAOn, 1);
  EXPECT_EQ(effect.modulationA[0], 7);
}

// One rule group switched on, with values unlike a new record's; each
// must reach the note's working copy.
TEST(PlayRuleStaves, EveryEffectGroupOfTheRuleReachesTheNote) {
  // Each case pairs a writer for the rule's effect with a reader for the note's. The lambdas
  // capture nothing, so they convert to plain function pointers. The last case writes values
  // without their switches, and the note must keep the 100 and 0 that InitParamEffet gave it.
  struct Case {
    const char* what;
    void (*set)(ParamEffet* rule);
    bool (*heard)(const ParamEffet& note);
  } cases[] = {
      {"bend", [](ParamEffet* r) { r->bendOn = 1, r->bend[4] = 50; },
       [](const ParamEffet& e) { return e.bendOn && e.bend[4] == 50; }},
      {"vibrato", [](ParamEffet* r) { r->modulationAOn = 1, r->modulationA[3] = 9; },
       [](const ParamEffet& e) { return e.modulationAOn && e.modulationA[3] == 9; }},
      {"tremolo", [](ParamEffet* r) { r->modulationBOn = 1, r->modulationB[2] = 11; },
       [](const ParamEffet& e) { return e.modulationBOn && e.modulationB[2] == 11; }},
      {"trill", [](ParamEffet* r) { r->trillOn = 1, r->trillKind = 32, r->trillNoteValue = 16, r->trillValue = 80; },
       [](const ParamEffet& e) { return e.trillOn && e.trillKind == 32 && e.trillNoteValue == 16 && e.trillValue == 80; }},
      {"turn", [](ParamEffet* r) { r->ornamentOn = 1, r->ornamentKind = 29, r->ornamentNoteValue = 64, r->ornamentOffsets[3] = 2; },
       [](const ParamEffet& e) {
         return e.ornamentOn && e.ornamentKind == 29 && e.ornamentNoteValue == 64 && e.ornamentOffsets[3] == 2;
       }},
      {"repeated notes", [](ParamEffet* r) { r->tremoloOn = 1, r->tremoloNoteValue = 64; },
       [](const ParamEffet& e) { return e.tremoloOn && e.tremoloNoteValue == 64; }},
      {"hammer-on", [](ParamEffet* r) { r->legatoTechniqueOn = 1; }, [](const ParamEffet& e) { return e.legatoTechniqueOn != 0; }},
      {"accents", [](ParamEffet* r) { r->accentCombinationOn = 1; },
       [](const ParamEffet& e) { return e.accentCombinationOn != 0; }},
      {"timing", [](ParamEffet* r) { r->timingMarkOn = 1, r->firstTiming = 3, r->secondTiming = -5; },
       [](const ParamEffet& e) { return e.timingMarkOn && e.firstTiming == 3 && e.secondTiming == -5; }},
      {"a switched-off group leaves the note's", [](ParamEffet* r) { r->trillValue = 5, r->tremoloNoteValue = 7; },
       [](const ParamEffet& e) { return !e.trillOn && e.trillValue == 100 && e.tremoloNoteValue == 0; }},
  };
  for (const Case& c : cases) {
    ModelFixture f;
    Portee staff = f.Staff();
    PorteeSoundRecord& r = AddRule(staff, "r", 0);
    // Owner 0 lets the rule's effect take part. Without it the groups set below would not be
    // considered.
    r.effect.owner = 0;
    c.set(&r.effect);
    PorteeObjet note = ModelFixture::Note(60, kQuarter);
    PorteeObjet copy = note;
    ParamEffet effect;
    InitParamEffet(staff, &effect);
    // True is expected even for the case with no group switched on, so the result follows the
    // rule's owner field and not the number of groups copied.
    EXPECT_TRUE(ApplyPlayRule(&r, &effect, &note, &copy)) << c.what;
    EXPECT_TRUE(c.heard(effect)) << c.what;
  }
}

TEST(PlayRuleStaves, RuleMarksFillTheNotesFreeSlots) {
  ModelFixture f;
  Portee staff = f.Staff();
  PorteeSoundRecord& r = AddRule(staff, "r", 0);
  r.effect.owner = 0;
  r.effect.graceShare = 64;
  // The rule's marks lie in slots 0 and 4 with a gap between them, and the note already uses its
  // own slot 0 with offset 5. The note's mark must stay, and the rule's marks close up behind it:
  // -2 goes to slot 1, 3 to slot 2, and slot 3 remains unused.
  r.effect.marks[0] = ObjetMark{1, 0, -2, 2, 0, 255, 0, 0};
  r.effect.marks[4] = ObjetMark{1, 1, 3, 2, 0, 255, 0, 0};
  PorteeObjet note = ModelFixture::Note(60, kQuarter);
  PorteeObjet copy = note;
  ParamEffet effect;
  InitParamEffet(staff, &effect);
  effect.marks[0] = ObjetMark{1, 0, 5, 2, 0, 255, 0, 0};
  ASSERT_TRUE(ApplyPlayRule(&r, &effect, &note, &copy));
  EXPECT_EQ(effect.graceShare, 64);
  const std::vector<int> offsets = {effect.marks[0].pitchOffset, effect.marks[1].pitchOffset, effect.marks[2].pitchOffset};
  EXPECT_EQ(offsets, (std::vector<int>{5, -2, 3}));
  EXPECT_EQ(effect.marks[3].used, 0);
}

// The rule's microtone symbols bring their value only to a note that had no
// active one of its own.
TEST(PlayRuleStaves, MicrotoneValueComesWithTheFirstMicrotoneSymbol) {
  struct Case {
    const char* what;
    int noteKind;  // 0 none
    uint8_t noteActive;
    int heard;
  } cases[] = {
      {"a plain note takes the rule's value", 0, 0, 25},
      {"a note with its own keeps it", 77, 1, 10},
      {"an inactive one does not count", 79, 0, 25},
      {"another kind does not count", 60, 1, 25},
  };
  for (const Case& c : cases) {
    ModelFixture f;
    Portee staff = f.Staff();
    PorteeSoundRecord& r = AddRule(staff, "r", 0);
    r.effect.owner = 0;
    r.effect.alteration = 25;
    const int slot = NewObjetSymbolSlot(&r.effect);
    ASSERT_GE(slot, 0);
    // Kind 80 counts as a microtone, as do the note's kinds 77 and 79 in the cases, while 60 does
    // not.
    ObjetSymbolAt(&r.effect, slot)->kind = 80;
    ObjetSymbolAt(&r.effect, slot)->active = 1;
    PorteeObjet note = ModelFixture::Note(60, kQuarter);
    PorteeObjet copy = note;
    ParamEffet effect;
    InitParamEffet(staff, &effect);
    // The note's value differs from the rule's 25, so the result shows whose value won. With an
    // active symbol of kind 77 it stays 10; in the other three cases it becomes 25.
    effect.alteration = 10;
    if (c.noteKind) {
      const int own = NewObjetSymbolSlot(&effect);
      ASSERT_GE(own, 0);
      ObjetSymbolAt(&effect, own)->kind = static_cast<uint8_t>(c.noteKind);
      ObjetSymbolAt(&effect, own)->active = c.noteActive;
    }
    EXPECT_TRUE(ApplyPlayRule(&r, &effect, &note, &copy)) << c.what;
    EXPECT_EQ(effect.alteration, c.heard) << c.what;
    // The effect is a local record outside the score, so the symbols allocated for it are released
    // here by hand.
    FreeParamEffetSymbols(&effect);
  }
}

// The rule's byte and value go to the note together, and only when the byte
// is set and the value positive.
TEST(PlayRuleStaves, RuleByteAndValueReachTheNoteTogether) {
  struct Case {
    uint8_t byte;
    int16_t value;
    bool copied;
  } cases[] = {{7, 12, true}, {0, 12, false}, {7, 0, false}, {7, -1, false}};
  for (const Case& c : cases) {
    ModelFixture f;
    Portee staff = f.Staff();
    PorteeSoundRecord& r = AddRule(staff, "r", 0);
    r.object.display[objet_display::kDisplayByte] = c.byte;
    r.object.link = c.value;
    PorteeObjet note = ModelFixture::Note(60, kQuarter);
    PorteeObjet copy = note;
    ParamEffet effect;
    InitParamEffet(staff, &effect);
    // The result is ignored because the rule's effect is not switched on here; the byte and the
    // value belong to the note record.
    ApplyPlayRule(&r, &effect, &note, &copy);
    const auto heard = std::make_pair(int{copy.display[objet_display::kDisplayByte]}, int{copy.link});
    // When one of the two fails its condition, both must keep the note's original values. The pair
    // (7, 0) must not bring the 7 across alone.
    const auto wanted = c.copied ? std::make_pair(int{c.byte}, int{c.value})
                                 : std::make_pair(int{note.display[objet_display::kDisplayByte]}, int{note.link});
    // Widened to int because a uint8_t would be printed as a character.
    EXPECT_EQ(heard, wanted) << int{c.byte} << " " << c.value;
  }
}

TEST(PlayRuleStaves, LinksFollowAMovedStaff) {
  struct Case {
    int owner;
    int link;
    int after;
  } cases[] = {
      {4, 2, 5}, {4, 3, 2}, {4, 6, 6}, {5, 2, 5}, {6, 3, 2}, {6, 1, 1}, {0, 2, 2},  // a user's staff keeps its value
  };
  ModelFixture f;
  for (size_t i = 0; i < std::size(cases); ++i) {
    Portee s = f.Staff();
    (*s)->owner = cases[i].owner;
    (*s)->linkIndex = static_cast<int16_t>(cases[i].link);
  }
  // Staff 2 moves to place 5, so a link to 2 becomes 5 and the staves in between move down one: a
  // link to 3 becomes 2. Links to 1 and 6 lie outside the moved stretch and stay. Owners 4, 5 and
  // 6 follow the move.
  RenumberLinkedStaves(f.score, 2, 5);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ((*f.score)->portees[i][0]->linkIndex, cases[i].after) << "staff " << i;
  // Makes them all users' staves again before the fixture is destroyed, since their links were
  // made up for this test.
  for (size_t i = 0; i < std::size(cases); ++i) (*f.score)->portees[i][0]->owner = 0;
}

// With staff 3 remapped to 9, the slur's partner 3 becomes 9 and its key 11 survives. The tie's
// partner 4 is a different staff, so that link is dropped as a whole: key 0 and partner -1.
TEST(PlayRuleStaves, RemappedLinksStayInTheStaffOthersAreCleared) {
  ParamEffet r;
  InitParamEffet(nullptr, &r);
  r.slur.startKey = 11;
  r.slur.startPartner = 3;
  r.tie.endKey = 12;
  r.tie.endPartner = 4;
  ParamEffet out;
  RemapLinkedStaff(&r, 3, 9, &out);
  EXPECT_EQ(std::make_tuple(out.slur.startKey, out.slur.startPartner), std::make_tuple(11, int16_t{9}));
  EXPECT_EQ(std::make_tuple(out.tie.endKey, out.tie.endPartner), std::make_tuple(0, int16_t{-1}));
}

TEST(PlayRuleStaves, ThousandRulesMakeStavesForTheFirst64Only) {
  PlayFixture f;
  Portee source = f.NoteStaff({{60, kQuarter}, {62, kQuarter}});
  const int instrument = f.Instrument();
  for (int i = 0; i < 1000; ++i) {
    PorteeSoundRecord& r = AddRule(source, std::to_string(i).c_str(), instrument);
    // Each rule passes the notes on. Otherwise the first rule would take both, and the last staff
    // could not show that rule 64 still received them.
    r.continueMatching = 1;
  }
  ASSERT_TRUE(PrepareStaffChannels(f.score));
  // The source, the standard staff and one staff per rule of the first 64.
  EXPECT_EQ((*f.score)->porteeCount, 2 + kMaxRuleStaves);
  // Staves 0 and 1 are the source and the standard staff, so with 64 rule staves the last one has
  // index 65.
  EXPECT_EQ(PitchesOf((*f.score)->portees[2 + kMaxRuleStaves - 1]), (std::vector<int>{60, 62}));
}

}  // namespace play_rule_staves_test

// A staff's play rules: which notes each rule takes (pitch, pitch class,
// key- and root-relative pitch, written accidental, velocity, attached
// symbol) and the record list's own copies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/model/score_model.h"
#include "tests/engine_model/model_fixture.h"

namespace play_rules_test {

constexpr int32_t kQuarter = 40320;
// A 4/4 bar, 161280 ticks.
constexpr int32_t kBar = 4 * kQuarter;

// A staff with one quarter note per pitch, one after the other.
Portee Notes(ModelFixture& f, std::initializer_list<int> pitches) {
  Portee staff = f.Staff();
  int32_t t = 0;
  for (int p : pitches) {
    PorteeObjet o = ModelFixture::Note(p, kQuarter);
    // AddObjet gives the new object's index, and a negative value means that it was not added.
    EXPECT_GE(AddObjet(staff, &o, t), 0);
    t += kQuarter;
  }
  return staff;
}

// Looks the table up on every call, so no pointer is held while records are being added.
PorteeSoundRecord* Rule(Portee staff, int i) { return PorteeSoundRecords(staff) + i; }

// Which of the staff's first n objects rule 0 takes, as a string of 0/1.
std::string Taken(Portee staff, int n) {
  std::string s;
  // Each object is tested at its own start time, since the key and the chord root a rule refers to
  // depend on the position.
  for (int i = 0; i < n; ++i) s += MatchPlayRule(Rule(staff, 0), GetObjetTime(staff, i), staff, i) ? '1' : '0';
  return s;
}

// The accidentals are indexed by step from C, so entry 0 is C and entry 3 is F, with 1 for a
// sharp. The tonic step 1 is D by the same count.
KeySignature DMajor() {
  KeySignature key{};
  for (uint8_t& a : key.accidentals) a = 0;
  key.accidentals[0] = 1;  // C sharp
  key.accidentals[3] = 1;  // F sharp
  key.tonicStep = 1;
  key.tonicAccidental = 2;
  key.mode = 1;
  return key;
}

TEST(PlayRuleRecords, FirstRecordTakesEveryNoteAndLaterOnesCopyTheLast) {
  ModelFixture f;
  f.Bars({{4, 4}});
  Portee staff = Notes(f, {60, 61});
  ASSERT_EQ(NewPorteeSoundRecord(staff), 0);
  // A first record left unedited sets no condition, so both pitches pass.
  EXPECT_EQ(Taken(staff, 2), "11");
  EXPECT_EQ(Rule(staff, 0)->velocityMaximum, 127);
  std::strcpy(Rule(staff, 0)->name, "pizz");
  Rule(staff, 0)->pitch = 61;
  ASSERT_EQ(NewPorteeSoundRecord(staff), 1);
  EXPECT_EQ(Rule(staff, 1)->pitch, 61);
  // The pitch 61 is carried over from the record before, but the name is cleared, so "pizz" stays
  // with the first rule only.
  EXPECT_EQ(Rule(staff, 1)->name[0], 0);
  EXPECT_EQ(PorteeSoundRecordCount(staff), 2);
}

struct PitchCase {
  const char* what;
  int rulePitch;
  bool pitchClass;
  bool keyRelative;
  bool inD;
  const char* taken;  // over 48, 60, 62, 72
};

TEST(PlayRuleMatching, PitchPitchClassAndKeyRelative) {
  // As a pitch class, 60 takes 48, 60 and 72, which all leave 0 when divided by 12. Relative to D
  // a rule moves up two semitones: 60 becomes 62, and class 0 becomes class 2, which among these
  // notes is 62 alone. In C the shift is zero, so 60 stays 60.
  const PitchCase cases[] = {
      {"exact pitch", 60, false, false, false, "0100"},
      {"pitch class of 60", 60, true, false, false, "1101"},
      {"60 relative to the key of D", 60, false, true, true, "0010"},
      {"60 relative to C keeps 60", 60, false, true, false, "0100"},
      {"pitch class relative to D", 48, true, true, true, "0010"},
  };
  for (const PitchCase& c : cases) {
    ModelFixture f;
    f.Bars({{4, 4}});
    Portee staff = Notes(f, {48, 60, 62, 72});
    if (c.inD) {
      KeySignature key = DMajor();
      // Without this call the score stays in C, which is what the case with keyRelative set and
      // inD unset relies on.
      SetKeyOfAllPortees(f.score, &key);
    }
    ASSERT_EQ(NewPorteeSoundRecord(staff), 0);
    Rule(staff, 0)->pitch = c.rulePitch;
    Rule(staff, 0)->pitchClass = c.pitchClass;
    Rule(staff, 0)->keyRelative = c.keyRelative;
    EXPECT_EQ(Taken(staff, 4), c.taken) << c.what;
  }
}

TEST(PlayRuleMatching, RootRelativeRuleFollowsTheChordRootFoundOnAnotherStaff) {
  ModelFixture f;
  f.Bars({{4, 4}, {4, 4}});
  // The bass sounds from bar 1 on: no root in bar 0.
  Portee bass = f.Staff();
  PorteeObjet c = ModelFixture::Note(48, kBar);
  ASSERT_GE(AddObjet(bass, &c, kBar), 0);
  ASSERT_EQ(NewPorteeSoundRecord(bass), 0);
  // Marks the rule whose notes give the chord root. Being a first record it takes any pitch, so
  // the bass's 48 becomes the root.
  Rule(bass, 0)->chordRootRule = 1;

  Portee melody = f.Staff();
  int32_t t = 0;
  // Four quarters fall in bar 0 and four in bar 1, so 64 is tried both without a root and with
  // one.
  for (int p : {64, 64, 64, 62, 64, 52, 67, 76}) {
    PorteeObjet o = ModelFixture::Note(p, kQuarter);
    ASSERT_GE(AddObjet(melody, &o, t), 0);
    t += kQuarter;
  }
  ASSERT_EQ(NewPorteeSoundRecord(melody), 0);
  Rule(melody, 0)->rootRelative = 1;
  Rule(melody, 0)->pitch = 64;
  EXPECT_LT(FindChordRootPitch(f.score, 0), 0);
  // A quarter into the bar the bass note is still sounding; the root is looked for among sounding
  // notes, not just those starting there.
  EXPECT_EQ(FindChordRootPitch(f.score, kBar + kQuarter), 48);
  // Bar 0 has no root, so even 64 fails there. Over root 48 the rule asks for four semitones above
  // the root in any octave: 64, 52 and 76 fit, while 67 lies seven above.
  EXPECT_EQ(Taken(melody, 8), "00001101");
}

TEST(PlayRuleMatching, RuleWithARootRelativeRootRuleEnds) {
  ModelFixture f;
  f.Bars({{4, 4}});
  Portee staff = Notes(f, {60});
  ASSERT_EQ(NewPorteeSoundRecord(staff), 0);
  Rule(staff, 0)->chordRootRule = 1;
  // Finding the root means matching this rule, and matching this rule needs the root, so the
  // search would call itself without end unless it is cut off. The cut gives no match.
  Rule(staff, 0)->rootRelative = 1;
  Rule(staff, 0)->pitch = 60;
  EXPECT_FALSE(MatchPlayRule(Rule(staff, 0), 0, staff, 0));
}

TEST(PlayRuleMatching, SymbolVelocityAndVariantTests) {
  ModelFixture f;
  f.Bars({{4, 4}});
  Portee staff = Notes(f, {60, 60, 60, 60});
  ASSERT_EQ(AddObjetSymbol(staff, 1, 60, 0, 0, 0), 0);  // staccato
  ASSERT_EQ(AddObjetSymbol(staff, 2, 61, 0, 0, 0), 0);
  ASSERT_EQ(NewPorteeSoundRecord(staff), 0);
  Rule(staff, 0)->symbolTest = 1;
  Rule(staff, 0)->symbolKind = 60;
  // Object 2 carries a symbol as well, but of kind 61, so the kind is compared and not just the
  // presence of a symbol.
  EXPECT_EQ(Taken(staff, 4), "0100");

  Rule(staff, 0)->symbolTest = 0;
  Rule(staff, 0)->flags |= kRuleVelocityTest;
  Rule(staff, 0)->velocityMinimum = 70;
  Rule(staff, 0)->velocityMaximum = 90;
  Objets(staff)[3].velocity = 80;
  Objets(staff)[0].velocity = 64;
  // Only objects 0 and 3 were given a velocity here: 64 lies below the range from 70 to 90 and 80
  // lies inside it.
  EXPECT_EQ(Taken(staff, 4)[0], '0');
  EXPECT_EQ(Taken(staff, 4)[3], '1');

  // The limits 70 and 90 stay in the record but no longer count, so object 0 with velocity 64 can
  // pass below.
  Rule(staff, 0)->flags = 0;
  Rule(staff, 0)->soundVariant = 3;
  Objets(staff)[0].soundVariant = 3;
  Objets(staff)[1].soundVariant = 2;
  Objets(staff)[2].soundVariant = -1;
  // A variant of -1 on the note agrees with any variant the rule asks for, while 2 against 3
  // fails.
  EXPECT_EQ(Taken(staff, 3), "101");
}

TEST(PlayRuleMatching, WrittenAccidentalAgainstTheKey) {
  ModelFixture f;
  f.Bars({{4, 4}});
  // F sharp written with its sharp, and F natural written with its natural, in D.
  Portee staff = Notes(f, {66, 65});
  KeySignature key = DMajor();
  SetKeyOfAllPortees(f.score, &key);
  ObjetAccidental(Objets(staff)[0]) = kNoAccidental;
  ObjetAccidental(Objets(staff)[1]) = kNatural;
  ASSERT_EQ(NewPorteeSoundRecord(staff), 0);
  Rule(staff, 0)->pitch = 65;
  Rule(staff, 0)->pitchClass = 1;
  Rule(staff, 0)->accidentalTest = 1;
  Rule(staff, 0)->accidental = kNoAccidental;  // as the key has it: F sharp
  // The pitch test still applies beside the accidental. The first note has class 6 and the rule
  // asks for class 5; the second has class 5 but is not as the key has it.
  EXPECT_EQ(Taken(staff, 2), "00");
  // The rule's accidental is counted from the key, so a note written with a natural answers to a
  // flat here.
  Rule(staff, 0)->accidental = kFlat;  // a step lower than the key's F sharp
  EXPECT_EQ(Taken(staff, 2), "01");
}

TEST(PlayRuleUse, ARuleReachedOnlyThroughContinueCountsAsUsed) {
  ModelFixture f;
  f.Bars({{4, 4}});
  Portee staff = Notes(f, {60, 62});
  ASSERT_EQ(NewPorteeSoundRecord(staff), 0);
  Rule(staff, 0)->pitch = 60;
  ASSERT_EQ(NewPorteeSoundRecord(staff), 1);
  Rule(staff, 1)->pitch = 60;
  ASSERT_EQ(NewPorteeSoundRecord(staff), 2);
  Rule(staff, 2)->pitch = 70;
  EXPECT_TRUE(IsPlayRuleUsed(staff, 0));
  // Both rules ask for 60, but the search stops at the first that matches, so the second is never
  // reached.
  EXPECT_FALSE(IsPlayRuleUsed(staff, 1));
  EXPECT_FALSE(IsPlayRuleUsed(staff, 2));
  // Lets the search go on past rule 0, which makes rule 1 reachable. Rule 2 stays unused because
  // no note has pitch 70.
  Rule(staff, 0)->continueMatching = 1;
  EXPECT_TRUE(IsPlayRuleUsed(staff, 1));
  // The search starts at rule 1 for object 0. The next call starts at rule 0 for object 1, whose
  // pitch 62 no rule takes, and gives -1.
  EXPECT_EQ(FindPlayRuleForObjet(staff, 1, 0, 0), 1);
  EXPECT_EQ(FindPlayRuleForObjet(staff, 0, 1, kQuarter), -1);
}

TEST(PlayRuleRecords, CopiesOwnTheirSymbolLists) {
  ModelFixture f;
  f.Bars({{4, 4}});
  Portee staff = Notes(f, {60});
  ASSERT_EQ(NewPorteeSoundRecord(staff), 0);
  ASSERT_EQ(AddObjetSymbol(staff, 0, 60, 0, 0, 0), 0);
  ParamEffet copy;
  ASSERT_TRUE(GetParamEffet(staff, Objets(staff)[0].paramIndex, &copy));
  Rule(staff, 0)->effect.symbols = copy.symbols;
  ASSERT_EQ(NewPorteeSoundRecord(staff), 1);
  // A new record is a copy of the last one, so its symbol list has to be duplicated; a shared
  // handle would be released once for each record.
  EXPECT_NE(Rule(staff, 1)->effect.symbols, Rule(staff, 0)->effect.symbols);
  Handle list = CopyPorteeSoundRecords(staff);
  ASSERT_NE(list, nullptr);
  // The same holds for a copy of the whole list: the records' nested handles are duplicated, not
  // just the block that contains them.
  EXPECT_NE(reinterpret_cast<PorteeSoundRecord*>(*list)[0].effect.symbols, Rule(staff, 0)->effect.symbols);
  FreeSoundRecords(list, 2);  // the staff's own lists stay; ASan sees a double free
}

}  // namespace play_rules_test

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/model/chord_buttons.h"
#include "engine/model/score_model.h"
#include "tests/engine_model/model_fixture.h"

namespace chord_buttons_test {

struct ButtonSpec {
  const char* name;
  const char* notes;
};

// Gives the staff a family table whose rows hold the buttons in order,
// `columns` entries of two buttons per row.
FamilyRecord* GiveButtons(Portee staff, int columns, const std::vector<ButtonSpec>& buttons, bool shared = false) {
  PorteeHeader* h = GetPorteeHeader(staff);
  h->family = NewHandleClear(static_cast<Size>(sizeof(FamilyRecord)));
  FamilyRecord* family = reinterpret_cast<FamilyRecord*>(*h->family);
  family->shared = shared ? 1 : 0;
  family->buttonColumns = static_cast<int16_t>(columns);
  family->buttons = NewHandleClear(static_cast<Size>(sizeof(FamilyButtonEntry) * kButtonRows * columns));
  FamilyButtonEntry* entries = reinterpret_cast<FamilyButtonEntry*>(*family->buttons);
  for (size_t i = 0; i < buttons.size(); ++i) {
    FamilyButton& b = entries[i / 2].buttons[i % 2];
    std::strncpy(b.name, buttons[i].name, kButtonNameSize - 1);
    std::strncpy(b.notes, buttons[i].notes, kButtonNotesSize - 1);
  }
  return family;
}

std::string Chosen(ModelFixture& f, Portee staff, int32_t t, std::vector<int> notes) {
  notes.push_back(-1);
  char name[kButtonNameSize];
  ChooseButtonChordName(f.score, staff, t, notes.data(), name);
  return name;
}

const std::vector<ButtonSpec> kAccordion = {
    {"C", "C E G"}, {"c", "C"}, {"G7", "G B D F"}, {"g", "G"}, {"Am", "A C E"}, {"a", "A"}};

// Bars of 4/4 (beats 0 and 2 strong) and 3/4 (only its first beat).
TEST(ButtonChordNames, TheBestMatchingButtonNamesTheChord) {
  ModelFixture f;
  f.Bars({{4, 4}, {3, 4}});
  Portee staff = f.Staff();
  GiveButtons(staff, 2, kAccordion);
  constexpr int32_t q = 40320;
  const struct {
    int32_t t;
    std::vector<int> notes;
    const char* name;
  } cases[] = {
      {0, {60, 64, 67}, ""},          // a chord on a strong beat: only single notes count there
      {q, {60, 64, 67}, "C"},         // weak beat: the full triad
      {q, {67, 71, 65}, "G7"},        // 110 + 100 + 100 + 5 + 3000 beats C E G's 1108
      {q, {69, 72, 76}, "Am"},        // A C E holds every note; C E G only two
      {q, {55, 71}, "G7"},            // two of G7's notes against one of C E G
      {0, {43}, "G7"},                // a list led by the note scores 5 more; G7 comes before g
      {0, {64}, "C"},                 // E lies only in C E G and A C E: the first wins
      {2 * q, {45}, "Am"},            // beat 2 of 4/4 is strong
      {3 * q, {45}, ""},              // beat 3 is not
      {4 * q, {45}, "Am"},            // the first beat of the 3/4 bar
      {6 * q, {45}, ""},              // its third beat is weak (bars of three beats: only the first)
      {q, {61, 66}, ""},              // nothing matches: every score is below 1
      {q, {}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Chosen(f, staff, c.t, c.notes), c.name) << c.t << " " << c.notes.size();
}

// The note that opens the scoring counts 110, later ones 100: between two
// one-note buttons the note heard first decides.
TEST(ButtonChordNames, TheFirstMatchedNoteCountsMore) {
  ModelFixture f;
  f.Bars({{4, 4}});
  Portee staff = f.Staff();
  GiveButtons(staff, 1, {{"C", "C"}, {"Db", "C#"}});
  EXPECT_EQ(Chosen(f, staff, 40320, {61, 60}), "Db");  // 110 - 1 + 5 + 1000 against -1 + 100 + 5 + 1000
  EXPECT_EQ(Chosen(f, staff, 40320, {60, 61}), "C");
}

TEST(ButtonChordNames, AStaffFindsItsGroupsSharedTable) {
  ModelFixture f;
  f.Bars({{4, 4}});
  Portee upper = f.Staff();
  Portee lower = f.Staff();
  Portee apart = f.Staff();
  (*upper)->groupRole = 1;
  (*upper)->joinWithNext = 1;
  (*lower)->groupRole = 2;
  GiveButtons(lower, 1, kAccordion, true);
  EXPECT_EQ(Chosen(f, upper, 40320, {60, 64, 67}), "C");
  EXPECT_EQ(Chosen(f, lower, 40320, {60, 64, 67}), "C");
  EXPECT_EQ(Chosen(f, apart, 40320, {60, 64, 67}), "");  // not joined: no table
  // Unshared, the table serves only its own staff.
  reinterpret_cast<FamilyRecord*>(*GetPorteeHeader(lower)->family)->shared = 0;
  EXPECT_EQ(Chosen(f, upper, 40320, {60, 64, 67}), "");
  EXPECT_EQ(Chosen(f, lower, 40320, {60, 64, 67}), "C");
}

TEST(ButtonChordNames, ButtonNotesByName) {
  ModelFixture f;
  f.Bars({{4, 4}});
  Portee staff = f.Staff();
  GiveButtons(staff, 2, {{"C", "C E G"}, {"c", "C3"}, {"Fa", "FA LA DO"}, {"C", "D"}});
  const struct {
    const char* name;
    std::vector<int> values;
  } cases[] = {
      {"C", {60, 64, 67}},  // the first of two buttons named C
      {"c", {48}},
      {"Fa", {65, 69, 60}},  // syllables read whatever the naming in use
      {"D", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    int values[kMaxNoteList + 1];
    const int n = GetButtonNotes(staff, c.name, values);
    ASSERT_EQ(n, static_cast<int>(c.values.size())) << c.name;
    for (int i = 0; i < n; ++i) EXPECT_EQ(values[i], c.values[i]) << c.name;
    EXPECT_EQ(values[n], -1) << c.name;
  }
  EXPECT_FALSE(gSyllableNoteNames);
}

// Names and note texts that fill their fields to the last byte, a column
// count larger than the table and a staff without a table: no overrun.
TEST(ButtonChordNames, FullFieldsAndShortTables) {
  ModelFixture f;
  f.Bars({{4, 4}});
  Portee staff = f.Staff();
  FamilyRecord* family = GiveButtons(staff, 1, {{"C", "C E G"}});
  FamilyButton& b = reinterpret_cast<FamilyButtonEntry*>(*family->buttons)[0].buttons[0];
  std::memset(b.name, 'X', sizeof b.name);
  std::memset(b.notes, 'C', sizeof b.notes);
  family->buttonColumns = 1000;
  EXPECT_EQ(Chosen(f, staff, 40320, {60, 72}), std::string(kButtonNameSize - 1, 'X'));
  int values[kMaxNoteList + 1];
  // The notes field read to its last kept byte: one token, "CCC...", read as C.
  ASSERT_EQ(GetButtonNotes(staff, std::string(kButtonNameSize - 1, 'X').c_str(), values), 1);
  EXPECT_EQ(values[0], 60);
  Portee bare = f.Staff();
  EXPECT_EQ(Chosen(f, bare, 40320, {60, 64}), "");
  EXPECT_EQ(GetButtonNotes(bare, "C", values), 0);
  EXPECT_EQ(values[0], -1);
}

}  // namespace chord_buttons_test

// The part list's brackets and braces, the notes moved under octave lines,
// and the dynamics that reach the other staves of their group.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/layout/objet_display.h"
#include "engine/model/dynamics_records.h"
#include "engine/model/part_groups.h"
#include "engine/model/score_model.h"
#include "formats/import/musicxml/directions.h"
#include "tests/formats_import/note_pass_support.h"

namespace part_groups_and_octave_shifts_test {

// Builds small MusicXML scores as strings, imports them and checks the engine records that result:
// part groups, the flag on dynamics shared within a group, and notes shifted under octave lines.
// GroupedScore and Group write the part list, and the fixtures read the imported score back
// through helpers such as Staff, Dynamics and NoteAt. Import has to succeed before any of those
// reads, so it is asserted and not merely expected. The last test calls ShiftStaffOctaves itself
// on an imported staff, which lets it choose stems and line ends freely. Durations are in
// divisions of a quarter note, so 16 fills a 4/4 measure at 4 divisions.
const std::string kWhole = NoteText("C", 5, 16);

// Parts P1.. with one 4/4 measure each; `staves[i]` staves for part i, and
// `list` the part list's children as written ("P" for the next score-part).
std::string GroupedScore(const std::vector<std::string>& list, const std::vector<int>& staves) {
  // Part ids are numbered twice, once from the "P" items in the list and once from the staves
  // vector, so both need the same count or a part lacks its counterpart. For {"P", "P"} and {1, 2}
  // both passes write P1 and P2.
  std::string xml = "<score-partwise version='3.0'><part-list>";
  size_t part = 0;
  for (const std::string& item : list) {
    if (item != "P") {
      xml += item;
      continue;
    }
    ++part;
    xml += "<score-part id='P" + std::to_string(part) + "'><part-name>Part " + std::to_string(part) +
           "</part-name></score-part>";
  }
  xml += "</part-list>";
  for (size_t p = 0; p < staves.size(); ++p) {
    xml += "<part id='P" + std::to_string(p + 1) + "'><measure number='1'><attributes><divisions>4</divisions>"
           "<time><beats>4</beats><beat-type>4</beat-type></time><staves>" +
           std::to_string(staves[p]) + "</staves></attributes>";
    for (int s = 1; s <= staves[p]; ++s) {
      // A MusicXML measure has one running time position, so each staff after the first must back
      // up the full 16 divisions; without this its note would start after the measure's end.
      if (s > 1) xml += "<backup><duration>16</duration></backup>";
      xml += NoteText("C", 5, 16, "<staff>" + std::to_string(s) + "</staff>");
    }
    xml += "</measure></part>";
  }
  return xml + "</score-partwise>";
}

std::string Group(const char* type, int number, const std::string& inside = "") {
  return "<part-group type='" + std::string(type) + "' number='" + std::to_string(number) + "'>" + inside +
         "</part-group>";
}

struct Groups : ImportedNotes {
  // The groups that are not a multi-staff part's own brace.
  std::vector<PartGroupRecord> All() {
    Handle table = (*Score())->partGroups;
    // The records are copied out of the handle's table, so callers hold plain values and no
    // pointer into it.
    return std::vector<PartGroupRecord>(PartGroupsOf(table), PartGroupsOf(table) + PartGroupCount(table));
  }
  // Finds the engine staff that carries the first voice of the part's first staff by asking each
  // staff for its route. Parts, staves and voices count from 0 here, and -1 means that no staff
  // has that route.
  int StaffOfPart(int part) {
    for (int s = 0; s < StaffCount(); ++s) {
      int32_t p = 0, staff = 0, voice = 0;
      if (GetStaffRouteItems(Staff(s), &p, &staff, &voice) && p == part && staff == 0 && voice == 0) return s;
    }
    return -1;
  }
};

TEST_F(Groups, AGroupRunsFromItsFirstPartToTheLastStaffOfItsLastPart) {
  ASSERT_TRUE(Import(GroupedScore({Group("start", 1, "<group-name>Winds</group-name><group-symbol>bracket</group-symbol>"
                                                     "<group-barline>yes</group-barline>"),
                                   "P", "P", "P", Group("stop", 1)},
                                  {1, 1, 2})));
  const auto groups = All();
  ASSERT_EQ(groups.size(), 2u);  // the piano's brace came first
  const PartGroupRecord g = groups[1];
  EXPECT_EQ(g.kind, kPartGroupBracket);
  EXPECT_EQ(g.barLineMode, kGroupBarLinesThrough);
  EXPECT_EQ(g.firstStaff, StaffOfPart(0));
  // Staves {1, 1, 2} make four engine staves, so the bracket must end at index 3; ending at the
  // first staff of part 3 would give 2.
  EXPECT_EQ(g.lastStaff, StaffCount() - 1);  // part 3's second staff
  EXPECT_EQ(g.pendingNumber, 0);
  EXPECT_STREQ(g.name, "Winds");
  // The brace inside the bracket moves right of it.
  EXPECT_EQ(groups[0].kind, kPartGroupBrace);
  // The piano's brace spans only staves 2 and 3, inside the bracket's 0 to 3, and its indent is
  // checked relative to the bracket's, so the bracket's own indent may change without breaking
  // this.
  EXPECT_EQ(groups[0].indent, g.indent + 6);
}

// Symbol and bar line words match whatever their case, as "Brace" and "Mensurstrich" show. A
// missing group-barline counts as apart, and both "none" and an empty group-symbol element still
// make a group, one without a symbol. A default-x on the symbol replaces the computed indent.
TEST_F(Groups, SymbolsBarLinesAndIndentsAreRead) {
  const struct {
    const char* inside;
    int32_t kind;
    int32_t barLine;
    int indent;  // -1: the indent brackets need
  } cases[] = {
      {"<group-symbol>Brace</group-symbol>", kPartGroupBrace, kGroupBarLinesApart, -1},
      {"<group-symbol>line</group-symbol><group-barline>Mensurstrich</group-barline>", kPartGroupLine,
       kGroupBarLinesBetween, -1},
      {"<group-symbol>none</group-symbol><group-barline>no</group-barline>", kPartGroupNoSymbol,
       kGroupBarLinesApart, -1},
      {"<group-symbol/>", kPartGroupNoSymbol, kGroupBarLinesApart, -1},
      {"<group-symbol default-x='-20'>bracket</group-symbol>", kPartGroupBracket, kGroupBarLinesApart, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inside);
    ASSERT_TRUE(Import(GroupedScore({Group("start", 1, c.inside), "P", "P", Group("stop", 1)}, {1, 1})));
    const auto groups = All();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].kind, c.kind);
    EXPECT_EQ(groups[0].barLineMode, c.barLine);
    EXPECT_EQ(groups[0].firstStaff, 0);
    EXPECT_EQ(groups[0].lastStaff, 1);
    if (c.indent >= 0) { EXPECT_EQ(groups[0].indent, c.indent); }
  }
}

// The group-symbol element decides whether a record is made at all, so its absence differs from an
// empty one. The stop with the same number then finds no open group and must be harmless.
TEST_F(Groups, AStartWithoutSymbolMakesNothingToClose) {
  ASSERT_TRUE(Import(GroupedScore({Group("start", 1), "P", "P", Group("stop", 1)}, {1, 1})));
  EXPECT_TRUE(All().empty());
}

// Both groups use number 3 and the second opens while the first is still pending. The single stop
// has to end both at staff 1 and reset their pendingNumber to 0, which marks a group as closed.
TEST_F(Groups, OneStopClosesEveryOpenGroupOfItsNumber) {
  ASSERT_TRUE(Import(GroupedScore({Group("start", 3, "<group-symbol>bracket</group-symbol>"), "P",
                                   Group("start", 3, "<group-symbol>line</group-symbol>"), "P", Group("stop", 3)},
                                  {1, 1})));
  const auto groups = All();
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].firstStaff, 0);
  EXPECT_EQ(groups[1].firstStaff, 1);
  for (const auto& g : groups) {
    EXPECT_EQ(g.lastStaff, 1);
    EXPECT_EQ(g.pendingNumber, 0);
  }
}

TEST_F(Groups, DynamicsBetweenAGroupsStavesReachTheWholeGroup) {
  // Each staff has one dynamic above and one below, and every mark is different, so the record's
  // kind alone tells which of the four it is: p is 5, mf is 7, f is 8 and ff is 9.
  const std::string piano =
      "<score-partwise version='3.0'><part-list><score-part id='P1'><part-name>Piano</part-name></score-part>"
      "</part-list><part id='P1'><measure number='1'><attributes><divisions>4</divisions><time><beats>4</beats>"
      "<beat-type>4</beat-type></time><staves>2</staves></attributes>"
      "<direction placement='below'><direction-type><dynamics><p/></dynamics></direction-type><staff>1</staff></direction>"
      "<direction placement='above'><direction-type><dynamics><f/></dynamics></direction-type><staff>1</staff></direction>"
      "<direction placement='above'><direction-type><dynamics><mf/></dynamics></direction-type><staff>2</staff></direction>"
      "<direction placement='below'><direction-type><dynamics><ff/></dynamics></direction-type><staff>2</staff></direction>" +
      NoteText("C", 5, 16, "<staff>1</staff>") + "<backup><duration>16</duration></backup>" +
      NoteText("C", 3, 16, "<staff>2</staff>") + "</measure></part></score-partwise>";
  ASSERT_TRUE(Import(piano));
  ASSERT_EQ(StaffCount(), 2);
  // Returns the braceFlag of the first dynamic of this kind, or -1 if the staff has none, so a
  // lost dynamic fails the checks for 0 as well as those for 1.
  auto shared = [&](int staff, int32_t kind) {
    for (int i = 0; i < DynamicCount(Staff(staff)); ++i)
      if (Dynamics(Staff(staff))[i].kind == kind) return static_cast<int>(Dynamics(Staff(staff))[i].braceFlag);
    return -1;
  };
  EXPECT_EQ(shared(0, 5), 1);  // below the upper staff
  EXPECT_EQ(shared(0, 8), 0);  // above it
  EXPECT_EQ(shared(1, 7), 1);  // above the lower staff
  EXPECT_EQ(shared(1, 9), 0);  // below it
}

TEST_F(Groups, LongNamesAreCutBetweenCharacters) {
  std::string accented;
  for (int i = 0; i < 5000; ++i) accented += "\xC3\xA9";  // é
  ASSERT_TRUE(Import(GroupedScore({Group("start", 1, "<group-name>" + accented + "</group-name><group-abbreviation>" +
                                                         accented + "</group-abbreviation><group-symbol>bracket</group-symbol>"),
                                   "P", "P", Group("stop", 1)},
                                  {1, 1})));
  ASSERT_EQ(All().size(), 1u);
  // The name is 5000 two-byte characters, so 254 bytes hold exactly 127 of them; an odd length
  // would end in half a character.
  EXPECT_EQ(std::strlen(All()[0].name), 254u);
  EXPECT_EQ(std::strlen(All()[0].abbreviation), 254u);
}

struct OctaveShifts : ImportedNotes {};

// The sounding C5 is 72 and the stored pitch is the written one: "down" subtracts 12 for size 8
// and 24 for size 15, and "up" adds the same, which gives 60, 84, 48 and 96. Type and size
// together choose the kind, 18 to 21.
TEST_F(OctaveShifts, NotesUnderALineAreWrittenAnOctaveOrTwoAway) {
  const struct {
    const char* type;
    int size;
    int32_t kind;
    int pitch;
  } cases[] = {{"down", 8, 18, 60}, {"up", 8, 19, 84}, {"down", 15, 20, 48}, {"up", 15, 21, 96}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string start = "<direction><direction-type><octave-shift type='" + std::string(c.type) + "' size='" +
                              std::to_string(c.size) + "'/></direction-type></direction>";
    const std::string stop = "<direction><direction-type><octave-shift type='stop' size='" + std::to_string(c.size) +
                             "'/></direction-type></direction>";
    ASSERT_TRUE(Import(PartScore({start + kWhole, stop + kWhole})));
    ASSERT_EQ(DynamicCount(Staff(0)), 1);
    const DynamicRecord r = Dynamics(Staff(0))[0];
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.start, 0);
    // The stop stands at the start of measure 2, at 161280, and the line ends 2 units before it,
    // so it does not reach the next measure's note.
    EXPECT_EQ(r.end, 161280 - 2);
    EXPECT_EQ(r.bottom - r.top, 10);
    EXPECT_EQ(NoteAt(0).pitch, c.pitch);  // C5 is 72
    EXPECT_EQ(NoteAt(1).pitch, 72);       // after the stop
  }
}

// The two voices land on separate engine staves, yet the line is written only once, before voice
// 1. The shift must reach voice 2 as well, so its E4 goes from 64 to 52.
TEST_F(OctaveShifts, ALineMovesEveryVoiceOfItsStaff) {
  const std::string start = "<direction><direction-type><octave-shift type='down' size='8'/></direction-type></direction>";
  const std::string stop = "<direction><direction-type><octave-shift type='stop' size='8'/></direction-type></direction>";
  ASSERT_TRUE(Import(PartScore({start + NoteText("C", 5, 16, "<voice>1</voice>") + "<backup><duration>16</duration></backup>" +
                                    NoteText("E", 4, 16, "<voice>2</voice>"),
                                stop + kWhole})));
  ASSERT_EQ(StaffCount(), 2);
  EXPECT_EQ(NoteAt(0, 0).pitch, 60);
  EXPECT_EQ(NoteAt(0, 1).pitch, 52);
}

// One octave changes a stem by 21: with octaves at 1 an up stem of 30 becomes 51 and a down stem
// of 30 becomes 9, and at -1 the up stem shrinks to 9. The lengths 21 and 0 are neutral and must
// come out unchanged.
TEST_F(OctaveShifts, StemsGrowWithTheShiftUnlessNeutral) {
  ASSERT_TRUE(Import(PartScore({NoteText("C", 5, 4) + NoteText("C", 5, 4) + NoteText("C", 5, 4) + NoteText("G", 9, 4)})));
  const struct {
    int stem;
    bool down;
    int32_t kind;
    int octaves;
    int expected;
  } cases[] = {{30, false, 18, 1, 51}, {21, false, 18, 1, 21}, {30, true, 18, 1, 9}, {0, false, 18, 1, 0},
               {30, false, 19, -1, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stem);
    PorteeObjet& o = NoteAt(0);
    // Every case works on the same note, so the pitch, stem and direction left by the previous
    // shift have to be reset first.
    o.pitch = 72;
    ObjetStemLength(o) = static_cast<int8_t>(c.stem);
    o.flags = c.down ? (o.flags | kStemDown) : (o.flags & ~kStemDown);
    DynamicRecord line{};
    line.kind = c.kind;
    line.start = 0;
    // A quarter lasts 40320, so the line ends exactly where the second note starts, and that note
    // must stay out of it.
    line.end = 40320;
    ShiftStaffOctaves(Score(), Staff(0), line, c.octaves);
    EXPECT_EQ(ObjetStemLength(NoteAt(0)), c.expected);
    EXPECT_EQ(NoteAt(1).pitch, 72);  // past the line's end
  }
  // A pitch that would leave the byte's notes stays.
  DynamicRecord high{};
  high.start = 120960;
  high.end = 161280;
  // A negative count raises the pitch. The fourth quarter, starting at 120960, is G9 at 127, and
  // two octaves up would be 151, beyond the highest MIDI note, so it is left alone.
  ShiftStaffOctaves(Score(), Staff(0), high, -2);
  EXPECT_EQ(NoteAt(3).pitch, 127);
}

}  // namespace part_groups_and_octave_shifts_test

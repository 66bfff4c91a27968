// The staves of every system matched to the lines of the score opened by
// earlier systems, then numbered into parts: dropped silent staves, staves
// of another kind, the reuse of an earlier layout by match level, grand
// staves and their halves printed alone, and the time limit on a score too
// large to search.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/device/pdf_document.h"
#include "platform/clock_table.h"
#include "recognition/parts/staff_matching.h"
#include "toolbox/core/debug_switches.h"

namespace staff_matching_test {

uint64_t gFakeMilliseconds = 0;
uint64_t gMillisecondsPerRead = 0;
uint64_t FakeMilliseconds() {
  gFakeMilliseconds += gMillisecondsPerRead;
  return gFakeMilliseconds;
}

struct Staff {
  const char* label;
  uint8_t bracedAbove = 0;
  uint8_t bracedBelow = 0;
  int16_t isTablature = 0;
  int16_t lineCount = 5;
  uint8_t hasLyrics = 0;
  int32_t firstClef = 0;
  int32_t lastClef = 0;
  uint8_t hasNotes = 1;
};
using System = std::vector<Staff>;

struct MatchingCase {
  const char* name;
  int16_t matchLevel;
  std::vector<System> systems;
  std::vector<std::vector<int32_t>> expectedParts;  // per system, per staff
  int32_t expectedPartCount;
};

class StaffMatching : public ::testing::Test {
 protected:
  void SetUp() override {
    fakeClock_ = *PlatformClock();
    fakeClock_.Milliseconds = FakeMilliseconds;
    previous_ = SetPlatformClock(&fakeClock_);
    gMillisecondsPerRead = 0;
    document_.reset(new PDFDocument());
  }
  void TearDown() override {
    ResetStaffMatching();
    SetPlatformClock(previous_);
  }

  // Every system on its own page, as part assembly feeds them; returns the
  // number of parts.
  int32_t Match(int16_t matchLevel, const std::vector<System>& systems) {
    document_->options.matchLevel = matchLevel;
    ResetStaffMatching();
    for (size_t s = 0; s < systems.size(); ++s) {
      if (s > 0) { EXPECT_TRUE(MatchCurrentSystem(document_.get())); }
      for (size_t k = 0; k < systems[s].size(); ++k) {
        const Staff& staff = systems[s][k];
        StaffDescription description;
        description.label = staff.label;
        description.pageIndex = int16_t(s);
        description.staffIndex = int16_t(k);
        description.bracedAbove = staff.bracedAbove;
        description.bracedBelow = staff.bracedBelow;
        description.isTablature = staff.isTablature;
        description.lineCount = staff.lineCount;
        description.hasLyrics = staff.hasLyrics;
        description.firstClef = staff.firstClef;
        description.lastClef = staff.lastClef;
        description.hasNotes = staff.hasNotes;
        AddStaffDescription(description);
      }
    }
    return AssignPartNumbers(document_.get());
  }

  std::vector<std::vector<int32_t>> PartsOf(const std::vector<System>& systems) {
    std::vector<std::vector<int32_t>> parts(systems.size());
    for (size_t s = 0; s < systems.size(); ++s)
      for (size_t k = 0; k < systems[s].size(); ++k)
        parts[s].push_back(LookupStaffPart(int16_t(s), 0, int16_t(k), nullptr));
    return parts;
  }

  PlatformClockOps fakeClock_{};
  const PlatformClockOps* previous_ = nullptr;
  std::unique_ptr<PDFDocument> document_;
};

const System kWoodwinds = {{"Flute"}, {"Oboe"}, {"Clarinet"}};
const System kFluteOboe = {{"Flute"}, {"Oboe"}};
const System kOboeFlute = {{"Oboe"}, {"Flute"}};
const System kFluteOboeBraced = {{"Flute", 1, 0}, {"Oboe", 0, 1}};

// Clefs as the assembly numbers them: treble and bass.
constexpr int32_t kG = 1, kF = 2;
Staff Clefs(int32_t first, int32_t last) { return {"", 0, 0, 0, 5, 0, first, last}; }
// Flute (treble), cello (bass), violin (treble), named in the first system
// only; a later system leaves out the staff that rests.
const System kTrio = {{"Flute", 0, 0, 0, 5, 0, kG, kG}, {"Cello", 0, 0, 0, 5, 0, kF, kF},
                      {"Violin", 0, 0, 0, 5, 0, kG, kG}};

// Flute and oboe (treble) over a cello; the flute rests through the first
// system, where every staff is printed.
const System kFluteResting = {{"Flute", 0, 0, 0, 5, 0, kG, kG, 0}, {"Oboe", 0, 0, 0, 5, 0, kG, kG},
                              {"Cello", 0, 0, 0, 5, 0, kF, kF}};
Staff Resting(int32_t clef) { return {"", 0, 0, 0, 5, 0, clef, clef, 0}; }

const MatchingCase kCases[] = {
    {"a treble staff that plays goes on the treble line that played, not the one that rested", 0,
     {kFluteResting, {Clefs(kG, kG), Clefs(kF, kF)}}, {{0, 1, 2}, {1, 2}}, 3},
    {"a line that rested takes a staff no other line can", 0,
     {{{"Flute", 0, 0, 0, 5, 0, kG, kG, 0}, {"Cello", 0, 0, 0, 5, 0, kF, kF}}, {Clefs(kG, kG), Clefs(kF, kF)}},
     {{0, 1}, {0, 1}}, 2},
    {"a staff that rests itself goes by its place", 0,
     {kFluteResting, {Resting(kG), Clefs(kF, kF)}}, {{0, 1, 2}, {0, 2}}, 3},
    // Oboe over flute now: the line that played last is the one that
    // played in the last system it printed.
    {"a line's last system tells whether it played", 0,
     {{{"Oboe", 0, 0, 0, 5, 0, kG, kG}, {"Flute", 0, 0, 0, 5, 0, kG, kG, 0}, {"Cello", 0, 0, 0, 5, 0, kF, kF}},
      {Resting(kG), Clefs(kG, kG), Clefs(kF, kF)},
      {Clefs(kG, kG), Clefs(kF, kF)}},
     {{0, 1, 2}, {0, 1, 2}, {1, 2}}, 3},
    {"a resting first staff: the bass staff goes to the cello", 0,
     {kTrio, {Clefs(kF, kF), Clefs(kG, kG)}}, {{0, 1, 2}, {1, 2}}, 3},
    {"a resting middle staff: the treble staff goes to the violin", 0,
     {kTrio, {Clefs(kG, kG), Clefs(kG, kG)}}, {{0, 1, 2}, {0, 2}}, 3},
    {"the clef a line changed to last is the one it goes on with", 0,
     {{{"Flute", 0, 0, 0, 5, 0, kG, kG}, {"Bassoon", 0, 0, 0, 5, 0, kF, kG}, {"Violin", 0, 0, 0, 5, 0, kG, kG}},
      {Clefs(kG, kG), Clefs(kG, kG)}}, {{0, 1, 2}, {0, 1}}, 3},
    {"a layout with other clefs is not reused", 2,
     {kTrio, {Clefs(kG, kG), Clefs(kF, kF)}, {Clefs(kF, kF), Clefs(kG, kG)}}, {{0, 1, 2}, {0, 1}, {1, 2}}, 3},
    {"a dropped silent staff leaves its slot", 0,
     {kWoodwinds, {{"Fl."}, {"Cl."}}, kWoodwinds},
     {{0, 1, 2}, {0, 2}, {0, 1, 2}}, 3},
    {"abbreviated string names", 0,
     {{{"VIOLIN 1"}, {"VIOLIN 2"}, {"Violoncello"}}, {{"Vl. I"}, {"Vl. II"}, {"Cello"}}},
     {{0, 1, 2}, {0, 1, 2}}, 3},
    {"a tablature staff opens a new slot", 0,
     {{{""}, {""}}, {{""}, {"", 0, 0, 1}}},
     {{0, 1}, {0, 2}}, 3},
    {"another line count opens a new slot", 0,
     {{{""}, {""}}, {{""}, {"", 0, 0, 0, 1}}},
     {{0, 1}, {0, 2}}, 3},
    {"a brace position opens new slots", 0,
     {{{"Flute"}, {"Oboe"}, {"Horn"}}, {{"Flute"}, {"Oboe", 1, 0}, {"Horn", 0, 1}}},
     {{0, 1, 2}, {0, 3, 3}}, 4},
    {"a grand staff is one part of two staves", 0,
     {{{"Violin"}, {"Piano", 1, 0}, {"", 0, 1}}, {{"Vl."}, {"Pno.", 1, 0}, {"", 0, 1}}},
     {{0, 1, 1}, {0, 1, 1}}, 2},
    // A system that leaves out a resting hand prints the other without its
    // brace.
    {"a grand staff's half printed alone goes on in its part", 0,
     {{{"Violin", 0, 0, 0, 5, 0, kG, kG}, {"Piano", 1, 0, 0, 5, 0, kG, kG}, {"", 0, 1, 0, 5, 0, kF, kF}},
      {Clefs(kG, kG), Clefs(kG, kG)},
      {Clefs(kG, kG), Clefs(kF, kF)}},
     {{0, 1, 1}, {0, 1}, {0, 1}}, 2},
    {"a staff of no brace takes a line of no brace before half a grand staff", 0,
     {{{"", 1, 0, 0, 5, 0, kG, kG}, {"", 0, 1, 0, 5, 0, kF, kF}, {"", 0, 0, 0, 5, 0, kG, kG}},
      {Clefs(kG, kG)}},
     {{0, 0, 1}, {1}}, 2},
    {"a different lyrics flag keeps the slot", 0,
     {{{""}, {"", 0, 0, 0, 5, 1}}, {{""}, {""}}},
     {{0, 1}, {0, 1}}, 2},
    // Swapped names: only level 3 takes the earlier layout regardless.
    {"level 0 searches", 0, {kFluteOboe, kOboeFlute}, {{0, 1}, {1, 2}}, 3},
    {"level 1 refuses other names", 1, {kFluteOboe, kOboeFlute}, {{0, 1}, {1, 2}}, 3},
    {"level 2 refuses other names", 2, {kFluteOboe, kOboeFlute}, {{0, 1}, {1, 2}}, 3},
    {"level 3 reuses any system of the same size", 3, {kFluteOboe, kOboeFlute}, {{0, 1}, {0, 1}}, 2},
    {"level 3 reuses no system of another size", 3,
     {kFluteOboe, {{"Oboe"}}}, {{0, 1}, {1}}, 2},
    {"level 4 searches", 4, {kFluteOboe, kOboeFlute}, {{0, 1}, {1, 2}}, 3},
    // Braces differing on both staves: a penalty of one half.
    {"level 1 refuses braces that differ", 1, {kFluteOboe, kFluteOboeBraced}, {{0, 1}, {2, 2}}, 3},
    {"level 2 accepts braces that differ", 2, {kFluteOboe, kFluteOboeBraced}, {{0, 1}, {0, 1}}, 2},
    {"an earlier system than the last one is reused", 1,
     {kFluteOboe, {{"Horn"}}, kFluteOboe}, {{0, 1}, {2}, {0, 1}}, 3},
};

TEST_F(StaffMatching, StavesGoToTheExpectedParts) {
  for (const MatchingCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Match(c.matchLevel, c.systems), c.expectedPartCount);
    EXPECT_EQ(PartsOf(c.systems), c.expectedParts);
  }
}

TEST_F(StaffMatching, GrandStaffStavesAreNumberedWithinTheirPart) {
  const std::vector<System> systems = {{{"Piano", 1, 0}, {"", 0, 1}, {"Bass"}}};
  ASSERT_EQ(Match(0, systems), 2);
  int32_t staffInPart = -1;
  EXPECT_EQ(LookupStaffPart(0, 0, 0, &staffInPart), 0);
  EXPECT_EQ(staffInPart, 0);
  EXPECT_EQ(LookupStaffPart(0, 0, 1, &staffInPart), 0);
  EXPECT_EQ(staffInPart, 1);
  EXPECT_EQ(LookupStaffPart(0, 0, 2, &staffInPart), 1);
  EXPECT_EQ(staffInPart, 0);
}

TEST_F(StaffMatching, AnUpperGrandStaffAloneIsStillCounted) {
  EXPECT_EQ(Match(0, {{{"Flute"}, {"Piano", 1, 0}}}), 2);
  EXPECT_EQ(LookupStaffPart(0, 0, 1, nullptr), 1);
}

TEST_F(StaffMatching, UnmatchedStavesHaveNoPart) {
  EXPECT_EQ(LookupStaffPart(0, 0, 0, nullptr), -1);
  Match(0, {kFluteOboe});
  EXPECT_EQ(LookupStaffPart(0, 0, 2, nullptr), -1);
  EXPECT_EQ(LookupStaffPart(1, 0, 0, nullptr), -1);
}

// Lyrics on the first system only: no pair is perfect, so the search would
// run for ages over 60 staves; past the limit every system keeps the first
// complete assignment found, staff by staff down the slots.
TEST_F(StaffMatching, ALargeScoreEndsAtTheTimeLimitWithEveryStaffAssigned) {
  constexpr int kStaves = 60;
  constexpr int kSystems = 30;
  std::vector<System> systems(kSystems, System(kStaves, Staff{""}));
  for (Staff& staff : systems[0]) staff.hasLyrics = 1;
  gMillisecondsPerRead = 1000;
  EXPECT_EQ(Match(0, systems), kStaves);
  EXPECT_TRUE(StaffMatchingTimedOut());
  std::vector<int32_t> diagonal(kStaves);
  for (int k = 0; k < kStaves; ++k) diagonal[k] = k;
  EXPECT_EQ(PartsOf(systems), std::vector<std::vector<int32_t>>(kSystems, diagonal));
}

TEST_F(StaffMatching, ASmallScoreFinishesWithinTheLimit) {
  gMillisecondsPerRead = 1000;
  Match(0, {kWoodwinds, kWoodwinds});
  EXPECT_FALSE(StaffMatchingTimedOut());
}

// In debug mode the differences from the last system go to the
// document's debug text, named after the document.
class StaffMismatchLines : public StaffMatching {
 protected:
  void SetUp() override {
    StaffMatching::SetUp();
    previousServices_ = gCaptureFolders;
    SetDebugSwitch(kDebugMode, true);
    gFolder = testing::TempDir();
    std::remove(DebugText().c_str());
    // The document names the PDF it came from; the PDF itself is never opened.
    const std::string pdf = gFolder + "score.pdf";
    document_->pdfPath = NewPtr(static_cast<Size>(pdf.size()) + 1);
    std::memcpy(document_->pdfPath, pdf.c_str(), pdf.size() + 1);
  }
  void TearDown() override {
    gCaptureFolders = previousServices_;
    DisposePtr(document_->pdfPath);
    document_->pdfPath = nullptr;
    ClearDebugSwitches();
    std::remove(DebugText().c_str());
    StaffMatching::TearDown();
  }
  static std::string DebugText() { return gFolder + "score.pdf.txt"; }
  static std::string Lines() {
    std::string text;
    if (FILE* file = std::fopen(DebugText().c_str(), "rb")) {
      for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(char(c));
      std::fclose(file);
    }
    return text;
  }

  static inline std::string gFolder;
  CaptureFolders previousServices_;
};

TEST_F(StaffMismatchLines, EveryDifferenceFromTheLastSystemIsWritten) {
  SetDebugSwitch(kDebugMode, true);
  Match(1, {{{"Violin"}, {"Cello"}}, {{"Violin", 0, 0, 0, 5, 1}, {"Flute"}}, {{"Violin"}}});
  EXPECT_EQ(Lines(),
            "Page 1 System 0 Staff 0 does not match previous system. Previous value of Lyrics: 0 does not match "
            "new value 1\n"
            "Page 1 System 0 Staff 1 does not match previous system. Previous value of Name: Cello does not match "
            "new value Flute\n"
            "Page 2 System 0 Staff 0 does not match previous system. Previous value of Nb Staves: 2 does not match "
            "new value 1\n");
}

TEST_F(StaffMismatchLines, NothingIsWrittenOutOfDebugModeOrWhenNoLayoutIsTried) {
  SetDebugSwitch(kDebugMode, false);
  Match(1, {{{"Violin"}, {"Cello"}}, {{"Violin"}, {"Flute"}}});
  SetDebugSwitch(kDebugMode, true);
  Match(0, {{{"Violin"}, {"Cello"}}, {{"Violin"}, {"Flute"}}});
  EXPECT_EQ(Lines(), "");
}

}  // namespace staff_matching_test

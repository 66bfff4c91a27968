// A part's time signature is the score's: whichever part sets it, every
// staff of the score carries the time change at that bar, also when later
// parts repeat it and when their keys and clefs are set around it.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/model/clef_key_changes.h"
#include "tests/formats_import/measure_pass_support.h"

namespace {

const std::string kDivisions = "<attributes><divisions>1</divisions></attributes>";
const std::string kTwoFour = "<attributes><time><beats>2</beats><beat-type>4</beat-type></time></attributes>";
const std::string kThreeFour = "<attributes><time><beats>3</beats><beat-type>4</beat-type></time></attributes>";
const std::string kKeyD = "<attributes><key><fifths>2</fifths></key></attributes>";
const std::string kBassClef = "<attributes><clef><sign>F</sign><line>4</line></clef></attributes>";

// Parts P1, P2, ... whose measures are the given texts, each measure a
// whole bar of quarter notes after its attributes.
std::string Parts(const std::vector<std::vector<std::string>>& parts) {
  std::string list = "<part-list>", body;
  for (size_t p = 0; p < parts.size(); ++p) {
    const std::string id = "P" + std::to_string(p + 1);
    list += "<score-part id='" + id + "'><part-name>" + id + "</part-name></score-part>";
    body += "<part id='" + id + "'>";
    for (size_t m = 0; m < parts[p].size(); ++m)
      body += "<measure number='" + std::to_string(m + 1) + "'>" + parts[p][m] + "</measure>";
    body += "</part>";
  }
  return list + "</part-list>" + body;
}

// The change and shown flags of the staff's change record at the bar.
std::pair<int32_t, int32_t> RecordFlags(Portee staff, int bar) {
  const int i = FindPorteeChangeExact(staff, bar);
  if (i < 0) return {0, 0};
  return {PorteeChanges(staff)[i].changeFlags, PorteeChanges(staff)[i].shownFlags};
}

// Every staff records the time change at each bar and shows it.
void ExpectTimeOnEveryStaff(Partition score, const std::vector<int>& bars) {
  for (int s = 0; s < (*score)->porteeCount; ++s)
    for (int bar : bars) {
      const auto [change, shown] = RecordFlags((*score)->portees[s], bar);
      EXPECT_TRUE(change & kChangeTime) << "staff " << s << ", bar " << bar;
      EXPECT_TRUE(shown & kChangeTime) << "staff " << s << ", bar " << bar;
    }
}

struct TimeCase {
  const char* what;
  std::vector<std::vector<std::string>> parts;
  std::vector<int> timeBars;  // the bars whose time every staff marks
};

TEST_F(MeasurePass, EveryStaffMarksTheTimeChangeOfAnyPart) {
  const std::vector<TimeCase> cases = {
      {"each part repeats both signatures",
       {{kDivisions, kThreeFour, kTwoFour}, {kDivisions, kThreeFour, kTwoFour}, {kDivisions, kThreeFour, kTwoFour}},
       {1, 2}},
      {"only the first part sets the second signature",
       {{kDivisions, kThreeFour, kTwoFour}, {kDivisions, kThreeFour, ""}, {kDivisions, kThreeFour, ""}},
       {1, 2}},
      // The later part's key in the bar before rewrites its staff's later
      // change records: the repeated signature has to mark that staff again.
      {"a key before the repeated signature",
       {{kDivisions, kTwoFour}, {kDivisions + kKeyD, kTwoFour}, {kDivisions + kKeyD, kTwoFour}},
       {1}},
      {"a clef before the repeated signature",
       {{kDivisions, kTwoFour}, {kDivisions + kBassClef, kTwoFour}},
       {1}},
      {"keys and clefs at the signature's own bar",
       {{kDivisions, kThreeFour + kKeyD, kTwoFour + kBassClef}, {kDivisions, kThreeFour + kKeyD, kTwoFour + kBassClef}},
       {1, 2}},
  };
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::vector<std::string>> parts = c.parts;
    for (auto& part : parts)
      for (auto& measure : part) measure += "<note><rest/><duration>2</duration></note>";
    ASSERT_TRUE(Run(Parts(parts)));
    ASSERT_EQ((*Score())->porteeCount, static_cast<int>(parts.size()));
    ExpectTimeOnEveryStaff(Score(), c.timeBars);
    TearDown();
  }
}

}  // namespace

// Applied out of the measures' order: a key set before the bar rewrites the
// change records after it, so the signature set again marks every staff anew.
TEST_F(MeasurePass, ASignatureSetAgainAfterAnEarlierKeyMarksEveryStaff) {
  ASSERT_TRUE(Run(Parts({{kDivisions, "", ""}, {kDivisions, "", ""}})));
  TimeSignature sig{};
  sig.numerator = sig.shownNumerator = 3;
  sig.denominator = sig.shownDenominator = 4;
  SetImportedTimeSignature(Score(), 2, sig);
  KeySignature key{};
  key.mode = 1;
  key.tonicStep = 1;
  key.tonicAccidental = 2;
  BuildKeyAccidentals(&key);
  ApplyPartKey(Score(), 0, 1, key);
  SetImportedTimeSignature(Score(), 2, sig);
  ExpectTimeOnEveryStaff(Score(), {2});
}

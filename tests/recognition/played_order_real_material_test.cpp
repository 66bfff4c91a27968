// The played order of real engravings with repeats and endings, against
// the order that the truth's own repeat bar lines and endings give: the
// truth described with its bar lines (tools/truth_description.py) and
// built into parts, and each PDF recognised whole, as a job does.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "recognition/document_driver.h"
#include "recognition/parts/part_assembly.h"
#include "recognition/records/part_records.h"
#include "recognition/repeats/repeats.h"
#include "recognition/repeats/standins_played_order.h"
#include "tests/recognition/described_document.h"
#include "tests/recognition/identified_pdf.h"

namespace played_order_real_material_test {

using namespace identified;

// The played order as bar ranges counted from 1, from repeats and endings
// (the pieces' jump words are not read here).
struct Truth {
  const char* piece;
  long bars;
  const char* played;
};

const Truth kSaltarello = {"Saltarello", 22, "1-8,1-6,9-20,11-18,21-22"};
const Truth kUnclaimedGift = {"Unclaimed_Gift", 40, "1-9,2-6,10-40"};

std::vector<int> Unranged(const std::string& ranges) {
  std::vector<int> bars;
  for (size_t at = 0; at < ranges.size();) {
    size_t end = ranges.find(',', at);
    if (end == std::string::npos) end = ranges.size();
    int first = 0, last = 0;
    const int read = std::sscanf(ranges.substr(at, end - at).c_str(), "%d-%d", &first, &last);
    for (int b = first; b <= (read == 2 ? last : first); ++b) bars.push_back(b);
    at = end + 1;
  }
  return bars;
}

// How many entries from the start agree with the truth's order.
size_t Agreement(const std::string& played, const std::string& truth) {
  const std::vector<int> a = Unranged(played), b = Unranged(truth);
  size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}

class PlayedOrderOfTruths : public testing::TestWithParam<Truth> {};

TEST_P(PlayedOrderOfTruths, RepeatsAndEndingsOfTheTruthPlayInItsOrder) {
  const Truth& t = GetParam();
  DescribedDocument d(ReadDescription(t.piece));
  ASSERT_TRUE(BuildParts(d.document()));
  ASSERT_GT(CountPartRecords(d.document()->parts), 0);
  EXPECT_EQ(CountBarRecords(PartAt(d.document()->parts, 0)->bars), t.bars);
  Handle ranges = XMLGetMesureListe(d.document());
  ASSERT_NE(ranges, nullptr);
  const std::string played = *ranges;
  DisposeHandleBudget(ranges);
  std::printf("%s described: played %s, truth %s, agreement %zu/%zu\n", t.piece, played.c_str(), t.played,
              Agreement(played, t.played), Unranged(t.played).size());
  EXPECT_EQ(played, t.played);
}

INSTANTIATE_TEST_SUITE_P(Truths, PlayedOrderOfTruths, testing::Values(kSaltarello, kUnclaimedGift),
                         [](const testing::TestParamInfo<Truth>& info) { return std::string(info.param.piece); });

struct Engraving {
  const char* file;
  Truth truth;
  // Entries from the start that agree with the truth's order at least.
  size_t floor;
};

class PlayedOrderRealMaterial : public RecognisedPdf, public testing::WithParamInterface<Engraving> {};

TEST_P(PlayedOrderRealMaterial, PlaysTheBarsInTheEngravingsOrder) {
  const Engraving& e = GetParam();
  const std::string path = std::string(KORVALIN_FIXTURES) + "/pdf/" + e.file;
  ProcessPDFDocument(path.c_str(), 1, 9999, nullptr);
  PDFDocument* document = DriverDocument();
  ASSERT_NE(document, nullptr);
  ASSERT_GT(CountPartRecords(document->parts), 0);
  EXPECT_EQ(CountBarRecords(PartAt(document->parts, 0)->bars), e.truth.bars);
  Handle ranges = XMLGetMesureListe(document);
  ASSERT_NE(ranges, nullptr);
  const std::string played = *ranges;
  DisposeHandleBudget(ranges);
  const size_t agreement = Agreement(played, e.truth.played);
  std::printf("%s: played %s, truth %s, agreement %zu/%zu\n", e.file, played.c_str(), e.truth.played, agreement,
              Unranged(e.truth.played).size());
  EXPECT_GE(agreement, e.floor);
  // The list the exports read is the same order.
  ASSERT_EQ(EnsureMeasureList(document), 1);
  EXPECT_EQ(PlayedRangesText(UnrollRecognisedBars(document)), played);
}

// Unclaimed Gift's repeat signs and endings play as printed; the chord
// names under bars 31 to 35 and the licence lines under bars 38 and 39 are
// still read as a second lyric verse, which repeats those bars: the order
// agrees up to bar 35.
const Engraving kEngravings[] = {
    {"musescore-Saltarello.pdf", kSaltarello, 36},
    {"musescore-Unclaimed_Gift.pdf", kUnclaimedGift, 40},
};

INSTANTIATE_TEST_SUITE_P(Engravings, PlayedOrderRealMaterial, testing::ValuesIn(kEngravings),
                         [](const testing::TestParamInfo<Engraving>& info) {
                           return FixtureTestName(info.param.file);
                         });

}  // namespace played_order_real_material_test

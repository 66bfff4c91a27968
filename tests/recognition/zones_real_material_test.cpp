// Page zones on a LilyPond print of BWV 773: an exclusion zone over one
// system takes exactly its staves and symbols out of the recognition, an
// inclusion zone over it keeps only them on its page.
#include <algorithm>
#include <iterator>
#include <cmath>
#include <tuple>
#include <vector>

#include "recognition/zones/page_zones.h"
#include "tests/recognition/identified_pdf.h"

namespace zones_real_material_test {

using namespace identified;

PageZone gZone;
void AddTheZone(PDFDocument* document) {
  AddPageZone(document, &gZone);
  SortPageZones(document);
}

// Boxes in tenths of a point, so that one recognition compares with another.
using Key = std::tuple<long, long, long, long, long, long>;
Key KeyOf(long page, int32_t kind, const FloatRect& r) {
  auto tenth = [](float v) { return std::lround(v * 10); };
  return {page, kind, tenth(r.left), tenth(r.top), tenth(r.right), tenth(r.bottom)};
}

class ZonesRealMaterial : public IdentifiedPdf {};

TEST_F(ZonesRealMaterial, AZoneOverOneSystemRemovesItOrKeepsOnlyIt) {
  const char* file = "lilypond-BWV_0773.pdf";
  CaptureRun plainRun;
  const Counts plain = Recognise(file, true, &plainRun);
  ASSERT_FALSE(plain.systems.empty());
  ASSERT_GE(plain.systems[0].size(), 3u);
  // The band of the second system of the first page, halfway to its
  // neighbours, across the whole page.
  const FloatRect above = plain.systems[0][0], system = plain.systems[0][1], below = plain.systems[0][2];
  const FloatRect band = {0, (above.bottom + system.top) / 2, 2000, (system.bottom + below.top) / 2};
  auto inBand = [&](long page, const FloatRect& r) {
    const float y = (r.top + r.bottom) / 2;
    return page == 0 && band.top <= y && y < band.bottom;
  };

  for (int32_t mode : {kZoneExclusion, kZoneInclusion}) {
    SCOPED_TRACE(mode == kZoneExclusion ? "exclusion" : "inclusion");
    const bool keepBand = mode == kZoneInclusion;
    gZone = {kZoneMadeWithMouse, mode, 0, 0, band};
    CaptureRun run;
    const Counts zoned = Recognise(file, true, &run, AddTheZone);

    std::vector<Key> expected, found;
    for (size_t p = 0; p < plain.staves.size(); ++p)
      for (const FloatRect& staff : plain.staves[p])
        if (p != 0 || inBand(0, staff) == keepBand) expected.push_back(KeyOf(static_cast<long>(p), -1, staff));
    for (size_t p = 0; p < zoned.staves.size(); ++p)
      for (const FloatRect& staff : zoned.staves[p]) found.push_back(KeyOf(static_cast<long>(p), -1, staff));
    EXPECT_EQ(found, expected) << "staves";

    expected.clear();
    found.clear();
    // On the other pages the unidentified glyphs of the footer follow the
    // document's text statistics, which lose the first page's text with
    // an inclusion zone: only what was identified is compared there.
    auto compared = [](const FoundSymbol& s) { return s.page == 0 || s.kind != kSymbolUnidentified; };
    for (const FoundSymbol& s : plain.symbols)
      if (compared(s) && (s.page != 0 || inBand(s.page, s.box) == keepBand))
        expected.push_back(KeyOf(s.page, s.kind, s.box));
    for (const FoundSymbol& s : zoned.symbols)
      if (compared(s)) found.push_back(KeyOf(s.page, s.kind, s.box));
    std::sort(expected.begin(), expected.end());
    std::sort(found.begin(), found.end());
    std::vector<Key> missing, extra;
    std::set_difference(expected.begin(), expected.end(), found.begin(), found.end(), std::back_inserter(missing));
    std::set_difference(found.begin(), found.end(), expected.begin(), expected.end(), std::back_inserter(extra));
    EXPECT_EQ(missing, std::vector<Key>()) << "symbols lost";
    EXPECT_EQ(extra, std::vector<Key>()) << "symbols found that the plain recognition does not find";
  }
}

}  // namespace zones_real_material_test

// Marks of notes on real engravings: each PDF recognised whole, as a job
// does, and the articulations, fermatas and arpeggios its parts carry
// counted the way MusicXML would write them, against the counts of the
// engraving's own MusicXML.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "recognition/document_driver.h"
#include "recognition/parts/part_table.h"
#include "recognition/records/effect_records.h"
#include "tests/recognition/identified_pdf.h"

namespace effects_real_material_test {

using namespace identified;

enum Mark { kStaccato, kAccent, kStrongAccent, kTenuto, kFermata, kArpeggiate, kMarkCount };
using MarkCounts = std::array<long, kMarkCount>;
const char* const kMarkNames[kMarkCount] = {"staccato", "accent", "strong-accent", "tenuto", "fermata", "arpeggiate"};

// The MusicXML elements an effect kind is written as.
void CountEffect(int32_t kind, MarkCounts* counts) {
  switch (kind) {
    case ARTICULATION_STACCATO: ++(*counts)[kStaccato]; break;
    case ARTICULATION_MARCATO: ++(*counts)[kAccent]; break;
    case ARTICULATION_SFORZANDO:
    case ARTICULATION_SFORZANDO_INVERTED: ++(*counts)[kStrongAccent]; break;
    case ARTICULATION_TENUTO: ++(*counts)[kTenuto]; break;
    case FERMATA_UP:
    case FERMATA_DOWN: ++(*counts)[kFermata]; break;
    case 13:  // accent and staccato
      ++(*counts)[kAccent];
      ++(*counts)[kStaccato];
      break;
    case 17:  // strong accent and staccato
    case 18:
      ++(*counts)[kStrongAccent];
      ++(*counts)[kStaccato];
      break;
    default: break;
  }
}

MarkCounts PartMarks(const RecPart& part) {
  MarkCounts counts{};
  for (long b = 0; b < CountBarRecords(part.bars); ++b) {
    Handle symbols = BarAt(part.bars, b)->symbols;
    for (long i = 0; i < CountSymbols(symbols); ++i) {
      RecSymbol* s = SymbolAt(symbols, i);
      if (s->kind == kSymbolNote && s->arpeggiate) ++counts[kArpeggiate];
      Handle* effects = EffectListOf(s);
      for (long e = 0; effects && e < CountEffects(*effects); ++e) CountEffect(EffectAt(*effects, e)->kind, &counts);
    }
  }
  return counts;
}

struct Engraving {
  const char* file;
  // Per part, the marks of the engraving's MusicXML (xmllint counts of
  // each element) and the least the recognition finds of each.
  std::vector<MarkCounts> truth;
  std::vector<MarkCounts> floor;
  // Augmentation dots that no note takes yet count as staccatos.
  long staccatosFromDots;
};

// Reunion's arpeggios are drawn as trill-wave segments, identified as
// such, not as arpeggio glyphs.
const Engraving kEngravings[] = {
    {"musescore-Reunion.pdf", {{0, 1, 0, 24, 3, 29}}, {{0, 1, 0, 24, 3, 0}}, 5},
    {"musescore-Brassed_Up.pdf",
     {{17, 6, 2, 7, 0, 0}, {13, 7, 2, 6, 0, 0}, {22, 3, 2, 6, 0, 0}, {0, 3, 2, 0, 0, 0}},
     {{17, 6, 2, 7, 0, 0}, {13, 7, 2, 6, 0, 0}, {22, 3, 2, 6, 0, 0}, {0, 3, 2, 0, 0, 0}},
     0},
};

class EffectsRealMaterial : public RecognisedPdf, public testing::WithParamInterface<Engraving> {};

TEST_P(EffectsRealMaterial, PartsCarryTheMarksOfTheEngraving) {
  const Engraving& e = GetParam();
  const std::string path = std::string(KORVALIN_FIXTURES) + "/pdf/" + e.file;
  ProcessPDFDocument(path.c_str(), 1, 9999, nullptr);
  PDFDocument* document = DriverDocument();
  ASSERT_NE(document, nullptr);
  ASSERT_EQ(CountPartRecords(document->parts), static_cast<long>(e.truth.size()));
  for (size_t p = 0; p < e.truth.size(); ++p) {
    const MarkCounts found = PartMarks(*PartAt(document->parts, p));
    std::string line = std::string(e.file) + " part " + std::to_string(p + 1) + ":";
    for (int m = 0; m < kMarkCount; ++m) {
      line += std::string(" ") + kMarkNames[m] + " " + std::to_string(found[m]) + "/" + std::to_string(e.truth[p][m]);
      EXPECT_GE(found[m], e.floor[p][m]) << kMarkNames[m] << " of part " << p + 1;
      EXPECT_LE(found[m], e.truth[p][m] + (m == kStaccato ? e.staccatosFromDots : 0))
          << kMarkNames[m] << " of part " << p + 1;
    }
    std::printf("%s\n", line.c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(Engravings, EffectsRealMaterial, testing::ValuesIn(kEngravings),
                         [](const testing::TestParamInfo<Engraving>& info) {
                           return FixtureTestName(info.param.file);
                         });

}  // namespace effects_real_material_test

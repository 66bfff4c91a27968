// Accidentals on PDFs printed by MuseScore: recognised up to their bars,
// every staff's first bar of the first system holds the piece's key, and the
// accidentals given to notes are as many as the printed ones of the
// piece's ground truth (its <accidental> elements).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "recognition/accidentals/accidentals.h"
#include "tests/recognition/identified_pdf.h"

namespace accidentals_real_material_test {

using namespace identified;

struct Printed {
  const char* file;
  int sharps, flats;  // the opening key
  long accidentals;   // printed in the ground truth
};

const Printed kPrinted[] = {
    {"musescore-Reunion.pdf", 0, 1, 47},
    {"musescore-Unclaimed_Gift.pdf", 0, 3, 32},
    {"musescore-Fugue_1.pdf", 0, 1, 105},
    {"musescore-MozartPianoSonata.pdf", 3, 0, 0},
};

class AccidentalsRealMaterial : public IdentifiedPdf, public testing::WithParamInterface<Printed> {};

TEST_P(AccidentalsRealMaterial, KeysAndNoteAccidentalsAsPrinted) {
  CaptureRun run;
  Recognise(GetParam().file, true, &run);
  PDFDocument* document = run.document;
  ASSERT_NE(document, nullptr);
  ASSERT_GT(CountPageRecords(document->pages), 0);
  long accidentals = 0;
  for (long p = 0; p < CountPageRecords(document->pages); ++p) {
    RecPage* page = PageAt(document->pages, p);
    for (long s = 0; s < CountStaves(page->staves); ++s) {
      Handle bars = StaffAt(page->staves, s)->bars;
      for (long b = 0; b < CountBarRecords(bars); ++b) {
        RecBar* bar = BarAt(bars, b);
        ApplyBarAccidentals(document, page, bar);
        for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
          const RecSymbol& note = *SymbolAt(bar->symbols, i);
          accidentals += note.kind == kSymbolNote && note.accidental >= 0 && !note.accidentalIsMark;
        }
      }
    }
  }
  std::printf("%s: %ld accidentals of %ld\n", GetParam().file, accidentals, GetParam().accidentals);
  EXPECT_EQ(accidentals, GetParam().accidentals);
  RecPage* first = PageAt(document->pages, 0);
  ASSERT_GT(CountSystemRecords(first->systems), 0);
  const RecSystem& opening = *SystemAt(first->systems, 0);
  for (long s = opening.firstStaff; s <= opening.lastStaff; ++s) {
    SCOPED_TRACE(s);
    ASSERT_GT(CountBarRecords(StaffAt(first->staves, s)->bars), 0);
    const KeyRecord& key = BarAt(StaffAt(first->staves, s)->bars, 0)->keyAtStart;
    EXPECT_EQ(key.keySharps, GetParam().sharps);
    EXPECT_EQ(key.keyFlats, GetParam().flats);
  }
}

std::string TestName(std::string file) {
  file = file.substr(0, file.find('.'));
  for (char& c : file)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return file;
}

INSTANTIATE_TEST_SUITE_P(Engravings, AccidentalsRealMaterial, testing::ValuesIn(kPrinted),
                         [](const testing::TestParamInfo<Printed>& info) { return TestName(info.param.file); });

}  // namespace accidentals_real_material_test

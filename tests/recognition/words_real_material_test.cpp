// Words built from the first pages of MuseScore renderings: the metronome
// mark over the first system reads as the ground truth's beat unit and
// tempo, and a title set with the "fi" ligature reads "fi".
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "recognition/modifiers/modifiers.h"
#include "recognition/records/symbol_lists.h"
#include "recognition/words/words.h"
#include "tests/recognition/identified_pdf.h"

namespace words_real_material_test {

using namespace identified;

// The tempo counts beats of the given length, so 84 with a beat of 40320 ticks means 84 quarters a
// minute.
struct Metronome {
  const char* file;
  float bpm;
  float beat;  // ticks
};

// Their truth: quarter = 84, 120 and 90.
const Metronome kMetronomes[] = {
    {"musescore-Fugue_1.pdf", 84, 40320},
    {"musescore-Reunion.pdf", 120, 40320},
    {"musescore-04-ClairDeLaLune.pdf", 90, 40320},
};

// Handed to Recognise to switch these options on for the document. The metronome test depends on
// it; the title test runs without it.
void AllowTempi(PDFDocument* document) {
  document->options.tempi = 1;
  document->options.dynamics = 1;
}

class WordsRealMaterial : public IdentifiedPdf {};
// IdentifiedPdf already brings the test base class, so the parameter comes in through the separate
// interface that TEST_P needs.
class MetronomeRealMaterial : public IdentifiedPdf, public testing::WithParamInterface<Metronome> {};

// The brackets mark where each word begins and ends, so a search for "[Magnificat]" matches a
// whole word and not a part of a longer one.
std::string PageWords(RecPage* page) {
  std::string all;
  for (long i = 0; i < CountWords(page->words); ++i) all += std::string("[") + WordText(*WordAt(page->words, i)) + "]";
  return all;
}

TEST_P(MetronomeRealMaterial, FirstPageMarkReadsAsTheTruth) {
  CaptureRun run;
  Recognise(GetParam().file, true, &run, AllowTempi);
  ASSERT_NE(run.document, nullptr);
  RecPage* page = PageAt(run.document->pages, 0);
  // The glyphs kept in the bars reach the words as the page passes give
  // them.
  ApplyModifiersPass(run.document, page);
  std::printf("%s words: %s\n", GetParam().file, PageWords(page).c_str());
  std::vector<RecSymbol> tempi;
  for (long i = 0; i < CountWords(page->words); ++i) {
    RecWord* word = WordAt(page->words, i);
    // Words that already have a category are passed over, so a mark claimed earlier isn't read
    // again.
    if (word->category != kWordUntreated) continue;
    FloatRect box{word->x, word->y - word->size, word->right, word->y};
    if (!RecogniseMetronomeMark(run.document, page, word, &box)) continue;
    // The recogniser only reports that it claimed the word, so the symbol it made is searched for
    // in the bars of all staves. The match on the word's id keeps out tempo directions that came
    // from other words.
    for (long s = 0; s < CountStaves(page->staves); ++s) {
      Handle bars = StaffAt(page->staves, s)->bars;
      for (long b = 0; b < CountBarRecords(bars); ++b)
        for (long k = 0; k < CountSymbols(BarAt(bars, b)->symbols); ++k) {
          const RecSymbol& symbol = *SymbolAt(BarAt(bars, b)->symbols, k);
          if (symbol.kind == kSymbolDirection && symbol.direction.directionKind == kDirectionTempo &&
              symbol.pdfIndex == word->id)
            tempi.push_back(symbol);
        }
    }
  }
  // Exactly one mark is expected, and the test must stop here otherwise, because the first entry
  // is read next.
  ASSERT_EQ(tempi.size(), 1u);
  std::printf("%s: tempo %.1f, beat %.0f\n", GetParam().file, tempi[0].direction.tempoBpm,
              tempi[0].direction.tempoBeat);
  EXPECT_FLOAT_EQ(tempi[0].direction.tempoBpm, GetParam().bpm);
  EXPECT_FLOAT_EQ(tempi[0].direction.tempoBeat, GetParam().beat);
}

INSTANTIATE_TEST_SUITE_P(MuseScore, MetronomeRealMaterial, testing::ValuesIn(kMetronomes),
                         [](const testing::TestParamInfo<Metronome>& info) {
                           // This relies on each file in the table starting with the same ten
                           // characters.
                           std::string name = info.param.file + 10;  // after "musescore-"
                           name = name.substr(0, name.find('.'));
                           // Test names take only letters, digits and underscores:
                           // "04-ClairDeLaLune" becomes "04_ClairDeLaLune".
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

TEST_F(WordsRealMaterial, LigatureOfTheTitleReadsAsTwoLetters) {
  CaptureRun run;
  Recognise("musescore-Binchois.pdf", true, &run);
  ASSERT_NE(run.document, nullptr);
  const std::string words = PageWords(PageAt(run.document->pages, 0));
  std::printf("Binchois words: %s\n", words.c_str());
  // The word is found only if the ligature was spelled out as "f" and "i"; left as a single
  // character it would not match.
  EXPECT_NE(words.find("[Magnificat]"), std::string::npos);
}

}  // namespace words_real_material_test

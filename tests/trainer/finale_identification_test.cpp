// Finale's music fonts and the music filter: the Finale PDFs of
// tools/sheets/finale are read back through the program's TrueType manager
// with their glyphs labelled by character code; they identify to their
// labels through the shipped filter and with the seed base on (which holds
// none of their outlines); the whole and half rests, one bar placed apart
// against the origin, are told apart even by a filter that never saw the
// font. The accuracies and the confusion lists are printed.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "pdfcapture/identification/filter_files.h"
#include "pdfcapture/identification/glyph_base.h"
#include "pdfcapture/identification/glyph_identification.h"
#include "pdfcapture/identification/symbol_codes.h"
#include "tests/trainer/trainer_test_support.h"
#include "tools/trainer/filter_trainer.h"
#include "tools/trainer/pdf_sources.h"
#include "tools/trainer/trainer_sources.h"

namespace finale_identification_test {

using namespace trainer_test;
namespace fs = std::filesystem;

const std::string kSheets = std::string(KORVALIN_FIXTURES) + "/../../tools/sheets/finale/";
const std::string kOcrData = KORVALIN_OCR_DATA;
const std::string kLabels = KORVALIN_LABELS;
const std::string kFinaleLabels = kLabels + "finale.txt";

constexpr int32_t kHalfHead = 250;  // CORPS_BLANCHE
constexpr int32_t kWholeRest = 183;
constexpr int32_t kHalfRest = 238;

std::vector<std::string> FinalePdfs() { return Glob(kSheets + "finale-*.pdf"); }

// One labelled glyph, met once per font and code.
struct Sample {
  std::string key;  // "font code"
  std::string pdf;
  int code;         // the character code
  int32_t label;
  Handle outline;
};

// Read once for every test: the PDFs own the outlines.
struct FinaleSamples {
  std::vector<std::unique_ptr<trainer::PdfCodePointFonts>> documents;
  std::vector<Sample> list;
  std::map<std::string, std::set<int>> codesOfPdf;
  std::string error;
};

const FinaleSamples& Samples() {
  static const FinaleSamples* samples = [] {
    auto* read = new FinaleSamples;
    trainer::CharacterCodeLabels labels;
    if (!trainer::ReadCharacterCodeLabels(kFinaleLabels, &labels, &read->error)) return read;
    std::set<std::string> keys;
    for (const std::string& path : FinalePdfs()) {
      auto fonts = std::make_unique<trainer::PdfCodePointFonts>();
      if (!fonts->Read(path, &read->error)) return read;
      for (const trainer::PdfCodePointGlyph& glyph : fonts->glyphs()) {
        const int32_t label = trainer::LabelByCharacterCode(labels, glyph);
        if (label < 0) continue;
        const int code = trainer::MacRomanCode(glyph.codePoint);
        read->codesOfPdf[path].insert(code);
        const std::string key = glyph.font + " " + std::to_string(code);
        if (keys.insert(key).second) read->list.push_back({key, path, code, label, glyph.outline});
      }
      read->documents.push_back(std::move(fonts));
    }
    return read;
  }();
  return *samples;
}

using Result = trainer_test::Accuracy;

template <typename Identify>
Result Measure(const std::vector<Sample>& samples, Identify identify) {
  Result result;
  for (const Sample& sample : samples) result.Count(sample.key, sample.label, identify(sample.outline));
  return result;
}

// As the program identifies a glyph of a music font, without learning.
int32_t IdentifyAsTheProgram(Handle outline) {
  GlyphInfo info{};
  IdentifyGlyph(7, true, false, false, nullptr, outline, &info, nullptr);
  return info.symbolCode;
}

// ---- The label table and its reader ----

TEST(FinaleLabels, CodesAreReadAsMacRomanTextOfTheToUnicodeMap) {
  const struct {
    uint32_t point;
    int code;
  } cases[] = {
      {'&', 38}, {0x2211, 183}, {0x02D9, 250}, {0x0153, 207}, {0x00D3, 238}, {0xFB02, 223},
      {0x00B0, 161}, {0x20AC, 219},  // the euro sign took the place of the currency sign
      {0x00A4, -1}, {0x1D11E, -1}, {0x0100, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(trainer::MacRomanCode(c.point), c.code) << std::hex << c.point;
}

TEST(FinaleLabels, BadTablesAreRefusedWithTheirLine) {
  char pattern[] = "/tmp/korvalin-finale-labels-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"font Maestro\n0 CORPS_NOIRE\n", ":2: bad character code 0"},
      {"font Maestro\n256 CORPS_NOIRE\n", ":2: bad character code 256"},
      {"font Maestro\n2x CORPS_NOIRE\n", ":2: bad character code 2x"},
      {"font Maestro\n207 NO_SUCH_SYMBOL\n", ":2: unknown symbol name NO_SUCH_SYMBOL"},
      {"font Maestro\n207 CORPS_NOIRE\n207 CORPS_BLANCHE\n", ":3: code 207 labelled twice"},
      {"font Maestro\n207\n", ":2: expected two fields"},
      {"207 CORPS_NOIRE\n", "no \"font\" line names a font to label"},
  };
  for (const auto& c : cases) {
    const std::string path = dir + "/labels.txt";
    std::ofstream(path) << c.text;
    trainer::CharacterCodeLabels labels;
    std::string error;
    EXPECT_FALSE(trainer::ReadCharacterCodeLabels(path, &labels, &error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << ": " << error;
  }
  // A table naming no font of the PDF labels nothing in it.
  const std::string other = dir + "/other.txt";
  std::ofstream(other) << "font Petrucci\n207 CORPS_NOIRE\n";
  trainer::FilterTrainer trainer{trainer::TrainerOptions()};
  std::string error;
  const std::vector<std::string> pdfs = FinalePdfs();
  ASSERT_FALSE(pdfs.empty());
  EXPECT_FALSE(trainer::AddPdfCharacterCodeSources(trainer, other, {pdfs[0]}, &error));
  EXPECT_NE(error.find("no glyph of its fonts is labelled"), std::string::npos) << error;
  fs::remove_all(dir);
}

TEST(FinaleSheets, EveryPdfGivesItsHalfHeadsAndEveryLabelIsMet) {
  const FinaleSamples& samples = Samples();
  ASSERT_TRUE(samples.error.empty()) << samples.error;
  ASSERT_EQ(samples.codesOfPdf.size(), 8u) << "the eight Finale PDFs";
  trainer::CharacterCodeLabels labels;
  std::string error;
  ASSERT_TRUE(trainer::ReadCharacterCodeLabels(kFinaleLabels, &labels, &error)) << error;
  std::set<int> met;
  for (const auto& [pdf, codes] : samples.codesOfPdf) {
    met.insert(codes.begin(), codes.end());
    // Every piece but Schubert's (sixteenths throughout) prints half notes.
    if (pdf.find("SchbAvMa") == std::string::npos) { EXPECT_TRUE(codes.count(kHalfHead)) << pdf; }
  }
  for (const auto& [code, symbol] : labels.codes) EXPECT_TRUE(met.count(code)) << "code " << code << " unused";
}

// ---- Identification ----

class FinaleIdentification : public trainer_test::MusicIdentificationTest {};

TEST_F(FinaleIdentification, FinaleGlyphsIdentifyThroughTheShippedFilter) {
  const FinaleSamples& samples = Samples();
  ASSERT_TRUE(samples.error.empty()) << samples.error;
  ASSERT_GT(samples.list.size(), 40u);
  ASSERT_NE(LoadMusicSymbolsFilter(), nullptr);
  const Result result = Measure(samples.list, IdentifyAsTheProgram);
  result.Print("Finale PDFs (Maestro, Jazz), shipped filter, glyph base off");
  EXPECT_GE(result.Share(), 0.97);
  for (const Sample& sample : samples.list) {
    if (sample.code == kHalfHead || sample.code == kWholeRest || sample.code == kHalfRest) {
      EXPECT_EQ(IdentifyAsTheProgram(sample.outline), sample.label) << sample.key;
    }
  }
}

// The seed base ships none of Finale's outlines: the filter answers them,
// and a base that learns them answers them the same the next time.
TEST_F(FinaleIdentification, TheSeedBaseHoldsNoFinaleGlyphAndTheyStillIdentify) {
  const std::string seed = kOcrData + kGlyphBaseFileName;
  if (!Exists(seed)) GTEST_SKIP() << "the seed glyph base " << seed << " is not made";
  const FinaleSamples& samples = Samples();
  ASSERT_TRUE(samples.error.empty()) << samples.error;
  fs::copy_file(seed, scope_.glyphFolder() + "/" + kGlyphBaseFileName);
  SetGlyphBaseKept(true);
  for (const Sample& sample : samples.list) {
    GlyphInfo info{};
    EXPECT_FALSE(FindInGlyphBase(sample.outline, &info)) << sample.key << " is in the seed base";
  }
  ASSERT_NE(LoadMusicSymbolsFilter(), nullptr);
  const Result result = Measure(samples.list, [](Handle outline) {
    GlyphInfo info{};
    IdentifyGlyph(7, true, false, true, nullptr, outline, &info, nullptr);
    return info.symbolCode;
  });
  result.Print("Finale PDFs, seed glyph base on, learning");
  EXPECT_GE(result.Share(), 0.99);
  const Result again = Measure(samples.list, IdentifyAsTheProgram);
  EXPECT_EQ(again.right, result.right) << "the learned entries answer as the filter did";
}

// Finale's whole and half rests are the same bar, hung below the origin or
// stood on it, and give the filter the same input. A filter that never saw
// Maestro (Emmentaler alone) answers one code for both; identification
// tells them apart by their place.
TEST_F(FinaleIdentification, WholeAndHalfRestsOfAnUnseenFontAreToldApartByTheirPlace) {
  const FinaleSamples& samples = Samples();
  ASSERT_TRUE(samples.error.empty()) << samples.error;
  trainer::FilterTrainer trainer{trainer::TrainerOptions()};
  std::string error;
  ASSERT_TRUE(trainer::AddGlyphNameSources(trainer, kLabels + "emmentaler.txt", EmmentalerFonts(), &error)) << error;
  std::unique_ptr<OCRFilter, void (*)(OCRFilter*)> filter(trainer.MakeFilter(), FreeOCRFilter);
  ASSERT_TRUE(filter);
  ASSERT_TRUE(scope_.OpenWithMusicFilter(*filter, &error)) << error;

  int rests = 0, filterRight = 0;
  for (const Sample& sample : samples.list) {
    if (sample.code != kWholeRest && sample.code != kHalfRest) continue;
    ++rests;
    const int32_t filterAlone = trainer_test::RunFilter(filter.get(), sample.outline);
    if (filterAlone == sample.label) ++filterRight;
    std::printf("%s (%s): filter alone %s\n", sample.key.c_str(), CodeText(sample.label).c_str(),
                CodeText(filterAlone).c_str());
    EXPECT_EQ(IdentifyAsTheProgram(sample.outline), sample.label) << sample.key;
  }
  EXPECT_GE(rests, 3) << "Maestro's two rests and Jazz's half rest";
  EXPECT_LT(filterRight, rests) << "the filter alone cannot tell them apart";
  scope_.Close();
}

}  // namespace finale_identification_test

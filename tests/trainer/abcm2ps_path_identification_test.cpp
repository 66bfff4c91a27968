// Path identification on real abcm2ps PDFs (every symbol a filled path, no
// music font) with the filter the build made: each PDF is captured as the
// driver's second run captures it, and every path record whose class the
// shipped label table trains (note heads, clefs, accidentals, rests, flags,
// see tools/labels/abcm2ps_paths.txt) is identified as IdentifyPaths
// identifies it. The labels come from the
// tune's source (tools/sheets/abcm2ps/make_sheets.py --label-only). The
// accuracy per class and overall and the confusion list are printed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/identification/glyph_base.h"
#include "pdfcapture/identification/glyph_identification.h"
#include "pdfcapture/pages/graphic_objects.h"
#include "pdfcapture/identification/symbol_codes.h"
#include "toolbox/core/folders.h"
#include "tests/trainer/trainer_test_support.h"
#include "tools/trainer/filter_trainer.h"
#include "tools/trainer/path_sheets.h"
#include "tools/trainer/trainer_sources.h"

namespace abcm2ps_path_identification_test {

namespace fs = std::filesystem;

const std::string kOcrData = KORVALIN_OCR_DATA;
const std::string kLabels = KORVALIN_LABELS;
const std::string kFixtures = std::string(KORVALIN_FIXTURES) + "/pdf/";

const char* const kPdfs[] = {"abcm2ps-twinkle.pdf", "abcm2ps-fellow.pdf",  "abcm2ps-demo-x11.pdf", "abcm2ps-voices-x1.pdf",
                             "abcm2ps-demo-x1.pdf", "abcm2ps-daramud.pdf", "abcm2ps-sample3.pdf"};

using trainer_test::CodeText;
using trainer_test::Exists;

struct ClassScore {
  int right = 0, total = 0;
};

class Abcm2psPathIdentification : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Exists(kOcrData + "MusicSymbols.flt")) GTEST_SKIP() << "MusicSymbols.flt not made (lilypond-fonts missing)";
    ASSERT_TRUE(scope_.Open(kOcrData));
  }
  void TearDown() override { scope_.Close(); }

  trainer_test::IdentificationScope scope_;
};

TEST_F(Abcm2psPathIdentification, PathDrawnSymbolsIdentifyToTheirClasses) {
  trainer::LabelTable table;
  std::string error;
  ASSERT_TRUE(trainer::ReadSymbolLabels(kLabels + "abcm2ps_paths.txt", &table, &error)) << error;
  ASSERT_NE(LoadMusicSymbolsFilter(), nullptr);

  std::map<std::string, ClassScore> scores;
  std::map<std::string, int32_t> drawn;  // symbols of each class in the sources
  std::map<std::string, int> leftOut;  // why a path was not measured
  std::vector<std::string> confusions;
  for (const char* name : kPdfs) {
    const std::string pdf = kFixtures + name;
    ASSERT_TRUE(trainer::ForEachSheetPath(
        pdf,
        [&](const trainer::SheetPath& path) {
          const int32_t label = path.symbolClass.empty() ? -1 : trainer::LookUpLabel(table, path.symbolClass);
          if (label < 0) {
            ++leftOut[path.symbolClass.empty() ? path.why : "class not trained: " + path.symbolClass];
            return;
          }
          GlyphInfo info{};
          IdentifyOutlineAsSymbol(nullptr, kPathGlyphFontId, path.outline, nullptr, &info);
          ClassScore& score = scores[path.symbolClass];
          ++score.total;
          if (info.symbolCode == label) {
            ++score.right;
          } else {
            char where[64];
            std::snprintf(where, sizeof where, " page %d at %.0f,%.0f", path.page, path.box.left, path.box.top);
            confusions.push_back(std::string(name) + where + ": " + path.symbolClass + " (" + CodeText(label) +
                                 ") -> " + CodeText(info.symbolCode));
          }
        },
        &error, &drawn))
        << error;
  }

  int right = 0, total = 0;
  std::printf("abcm2ps path classes:\n");
  for (const auto& [symbolClass, score] : scores) {
    std::printf("  %-24s %3d of %3d right (%6.2f %%)\n", symbolClass.c_str(), score.right, score.total,
                score.total ? 100.0 * score.right / score.total : 0.0);
    right += score.right;
    total += score.total;
  }
  const double share = total ? double(right) / total : 0;
  std::printf("overall: %d of %d path-drawn symbols right (%.2f %%)\n", right, total, 100 * share);
  for (const std::string& confusion : confusions) std::printf("  confused: %s\n", confusion.c_str());
  for (const auto& [why, count] : leftOut) std::printf("  paths not measured, %s: %d\n", why.c_str(), count);
  std::printf("symbols drawn in the sources:");
  for (const auto& [symbolClass, count] : drawn) std::printf(" %s %d", symbolClass.c_str(), count);
  std::printf("\n");

  // Heads, clefs, accidentals, rests and flags are all measured, the hooks
  // of a rest and the flags of a grace note each fused into one path.
  // Sharps are not among them: their four strokes are paths of their own,
  // which the program reads as lines.
  for (const char* symbolClass : {"head_black", "head_half", "head_whole", "clef_g", "clef_f/part1", "clef_c/part1",
                                  "natural", "double_sharp", "flat/part2", "rest_4", "rest_8", "flag_up.1",
                                  "flag_down.2", "flag_down.1+head_black", "rest_16", "grace_flag_up.1",
                                  "grace_flag_up.2", "grace_flag_up.3"})
    EXPECT_GT(scores[symbolClass].total, 0) << symbolClass << " not measured";
  EXPECT_GE(total, 500);
  // Every measured path was right when this was written (548 of 548); the
  // margin is for the rendering of a later FreeType or Poppler.
  EXPECT_GE(share, 0.97);
}

// The trainer's reader refuses what it cannot label.
TEST(PathSheetSources, RefusesUnreadableSheetsAndMissingLabelFiles) {
  // A folder of its own: test runs of several build trees may overlap.
  std::string pattern = (fs::temp_directory_path() / "korvalin-pathsheet-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string scratch = pattern;
  const std::string notPdf = scratch + "/not-a-pdf.pdf";
  std::ofstream(notPdf) << "no PDF here\n";
  const std::string unlabelled = scratch + "/unlabelled.pdf";
  fs::copy_file(kFixtures + "abcm2ps-twinkle.pdf", unlabelled, fs::copy_options::overwrite_existing);
  const std::string badLabels = scratch + "/bad-labels.pdf";
  fs::copy_file(kFixtures + "abcm2ps-twinkle.pdf", badLabels, fs::copy_options::overwrite_existing);
  std::ofstream(scratch + "/bad-labels.labels.txt") << "1 head_black 3 fill 10 20\n";
  const std::string otherSheet = scratch + "/other-sheet.pdf";
  fs::copy_file(kFixtures + "abcm2ps-twinkle.pdf", otherSheet, fs::copy_options::overwrite_existing);
  std::ofstream(scratch + "/other-sheet.labels.txt") << "2 head_black 3 ufill 10 20 18 28\n";
  const std::string nothingLabelled = scratch + "/nothing-labelled.pdf";
  fs::copy_file(kFixtures + "abcm2ps-twinkle.pdf", nothingLabelled, fs::copy_options::overwrite_existing);
  std::ofstream(scratch + "/nothing-labelled.labels.txt") << "# only unlabelled ink\n1 - 0 fill 0 0 612 792\n";

  const struct {
    std::string file;
    const char* message;
  } cases[] = {
      {scratch + "/missing.pdf", "cannot be read"},
      {notPdf, "not a readable PDF"},
      {unlabelled, "label file cannot be read"},
      {badLabels, "expected"},
      {otherSheet, "not this sheet's label file"},
      {nothingLabelled, "no path matched"},
  };
  for (const auto& c : cases) {
    trainer::TrainerOptions options;
    trainer::FilterTrainer trainer(options);
    std::string error;
    EXPECT_FALSE(trainer::AddPathSheetSources(trainer, kLabels + "abcm2ps_paths.txt", {c.file}, &error)) << c.file;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.file << ": " << error;
    EXPECT_EQ(trainer.referenceCount(), 0u);
  }
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
}

}  // namespace abcm2ps_path_identification_test

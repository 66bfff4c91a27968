// Glyph identification on real engraved PDFs with the filters the build
// made: every glyph of every Emmentaler font that LilyPond embedded is read
// back through the program's Type 1C manager, labelled by its CFF glyph name
// and identified as the program identifies a music font's glyphs: through
// the filter alone (glyph base off), with a base learned from the
// documents, and with the seed base the build ships. The accuracy over
// distinct glyphs and the confusion list are printed. The shipped text-font
// database answers the glyphs of the text fonts it was made from. Skips
// with a message when the data or the fonts are missing.
#include <gtest/gtest.h>

#include <poppler/GfxFont.h>
#include <poppler/GlobalParams.h>
#include <poppler/PDFDoc.h>
#include <poppler/XRef.h>

#include <glob.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/identification/filter_files.h"
#include "pdfcapture/identification/glyph_base.h"
#include "pdfcapture/identification/glyph_identification.h"
#include "pdfcapture/device/pdf_adapter.h"
#include "pdfcapture/identification/symbol_codes.h"
#include "pdfcapture/fonts/text_font_database.h"
#include "pdfcapture/fonts/type1c_font.h"
#include "toolbox/core/folders.h"
#include "tests/trainer/trainer_test_support.h"
#include "tools/trainer/filter_trainer.h"

namespace corpus_identification_test {

using trainer_test::CodeText;
using trainer_test::EmmentalerFonts;
using trainer_test::Exists;
using trainer_test::IdentificationScope;

namespace fs = std::filesystem;

const std::string kOcrData = KORVALIN_OCR_DATA;
const std::string kLabels = KORVALIN_LABELS;
const std::string kFixtures = std::string(KORVALIN_FIXTURES) + "/pdf/";

// The fixtures, and every LilyPond PDF of the corpus when KORVALIN_CORPUS
// names it.
const std::vector<std::string>& LilyPondPdfs() {
  static const std::vector<std::string> paths = [] {
    std::vector<std::string> list = {
        kFixtures + "lilypond-gtablature.pdf",
        kFixtures + "lilypond-repeats-headword.pdf",
        kFixtures + "lilypond-BWV_0773.pdf",
        kFixtures + "lilypond-morgenlied.pdf",
        std::string(KORVALIN_FIXTURES) + "/../../examples/sample.pdf",
    };
    for (const std::string& pdf : trainer_test::CorpusPdfs("lilypond")) list.push_back(pdf);
    return list;
  }();
  return paths;
}


// ---- The embedded Emmentaler fonts of a document ----

struct EmbeddedFont {
  std::string name;  // without the subset tag
  Type1CGlyphManager* manager = nullptr;
};

struct ManagerDeleter {
  void operator()(Type1CGlyphManager* manager) const { FreeType1CManager(manager); }
};

// Reads every font dictionary of the file whose base font is an Emmentaler
// face and keeps its Type 1C manager; `other` counts Emmentaler fonts of
// another kind, which this test cannot read.
std::vector<EmbeddedFont> ReadEmmentalerFonts(const std::string& path, int* other) {
  std::vector<EmbeddedFont> fonts;
  PDFDoc doc(std::make_unique<GooString>(path.c_str()));
  if (!doc.isOk()) return fonts;
  XRef* xref = doc.getXRef();
  for (int number = 1; number < xref->getNumObjects(); ++number) {
    Object dict = xref->fetch(Ref{number, 0});
    if (!dict.isDict() || !dict.dictIs("Font")) continue;
    Object base = dict.dictLookup("BaseFont");
    if (!base.isName()) continue;
    std::string name = base.getName();
    if (name.find("Emmentaler") == std::string::npos) continue;
    if (name.size() > 7 && name[6] == '+') name = name.substr(7);
    std::unique_ptr<GfxFont> font = GfxFont::makeFont(xref, "F", Ref{number, 0}, dict.getDict());
    if (!font || !font->isOk() || font->getType() != fontType1C) {
      ++*other;
      continue;
    }
    auto bytes = font->readEmbFontFile(xref);
    if (!bytes) {
      ++*other;
      continue;
    }
    Type1CGlyphManager* manager = NewType1CManager();
    if (manager == nullptr) continue;
    if (!InitType1CManager(manager, bytes->data(), bytes->size(), font.get(), name.c_str())) {
      FreeType1CManager(manager);
      ++*other;
      continue;
    }
    fonts.push_back({name, manager});
  }
  return fonts;
}

// ---- Identification as the program runs it on a music font ----

struct Identification {
  bool learn;
};

void IdentifyMusicGlyph(void* context, Handle outline, GlyphInfo* info) {
  const auto* c = static_cast<const Identification*>(context);
  IdentifyGlyph(7, true, false, c->learn, nullptr, outline, info, nullptr);
}


// One labelled glyph of a document, met once per font name and glyph name.
struct Sample {
  std::string key;  // "font glyph"
  int32_t label;
  Type1CGlyphManager* manager;
  int32_t glyph;
};

struct Result {
  int right = 0, total = 0, fromBase = 0;
  std::vector<std::string> confusions;
  std::vector<std::string> leftOut;  // what the glyphs left out became
  trainer_test::ConfusionCounts counts;
  double Share() const { return total ? double(right) / total : 0; }
};

class CorpusIdentification : public trainer_test::MusicIdentificationTest {
 protected:
  void TearDown() override {
    for (EmbeddedFont& font : fonts_) FreeType1CManager(font.manager);
    MusicIdentificationTest::TearDown();
  }

  // The labelled glyphs of every document, each font and glyph name once.
  void CollectSamples(const trainer::LabelTable& labels) {
    std::set<std::string> keys;
    for (const std::string& path : LilyPondPdfs()) {
      ASSERT_TRUE(Exists(path)) << path;
      int other = 0;
      std::vector<EmbeddedFont> fonts = ReadEmmentalerFonts(path, &other);
      EXPECT_EQ(other, 0) << path << ": Emmentaler fonts that are not readable Type 1C";
      EXPECT_FALSE(fonts.empty()) << path << ": no Emmentaler font";
      const size_t before = samples_.size();
      for (EmbeddedFont& font : fonts) {
        fonts_.push_back(font);
        for (int32_t glyph = 0; glyph < CountType1CGlyphs(font.manager); ++glyph) {
          const Type1CGlyphEntry& entry = font.manager->glyphs[glyph];
          if (entry.outline == nullptr) continue;
          const int32_t label = trainer::LookUpLabel(labels, entry.name);
          const std::string key = font.name + " " + entry.name;
          if (!keys.insert(key).second) continue;
          if (label < 0) {
            if (std::string(entry.name) != ".notdef") unlabelled_.push_back(key);
            continue;
          }
          samples_.push_back({key, label, font.manager, glyph});
        }
      }
      std::printf("%s: %zu new labelled glyphs\n", path.c_str(), samples_.size() - before);
    }
  }

  // Inputs of the installed Emmentaler glyphs that two labels share: a glyph
  // with such an input (whole and half shape-note heads) cannot be told
  // apart by any filter and is left out; whole and half rests are counted,
  // as identification tells them apart by their place.
  void FindSharedInputs(const trainer::LabelTable& labels, OCRFilter* filter) {
    trainer::TrainerOptions options;
    options.windowWidth = filter->windowWidth;
    options.windowHeight = filter->windowHeight;
    options.scalingType = filter->ScalingType;
    trainer::FilterTrainer probe(options);
    std::map<std::vector<uint8_t>, std::set<int32_t>> labelsOfInput;
    std::string error;
    for (const std::string& font : EmmentalerFonts())
      ASSERT_TRUE(trainer::ForEachFontGlyph(
          font,
          [&](const std::string& name, Handle outline) {
            const int32_t label = trainer::LookUpLabel(labels, name);
            if (label >= 0) labelsOfInput[probe.ReferenceBytes(outline)].insert(label);
          },
          &error))
          << error;
    std::map<std::vector<uint8_t>, std::set<int32_t>> documentInputs;
    std::vector<std::vector<uint8_t>> inputs;
    for (const Sample& sample : samples_) {
      inputs.push_back(probe.ReferenceBytes(sample.manager->glyphs[sample.glyph].outline));
      documentInputs[inputs.back()].insert(sample.label);
    }
    for (size_t i = 0; i < samples_.size(); ++i) {
      std::set<int32_t> all = documentInputs[inputs[i]];
      auto installed = labelsOfInput.find(inputs[i]);
      if (installed != labelsOfInput.end()) all.insert(installed->second.begin(), installed->second.end());
      if (all.size() > 1 && !trainer_test::ToldApartByPlace(all)) shared_.insert(samples_[i].key);
    }
  }

  // One identification of every document glyph; `countBase` counts the
  // labelled glyphs the glyph base answers before identification.
  Result Run(bool learn, bool countBase) {
    Result result;
    if (countBase) {
      for (const Sample& sample : samples_) {
        GlyphInfo probe{};
        if (!shared_.count(sample.key) && FindInGlyphBase(sample.manager->glyphs[sample.glyph].outline, &probe))
          ++result.fromBase;
      }
    }
    Identification context{learn};
    for (EmbeddedFont& font : fonts_) {
      ResetType1CGlyphInfo(font.manager);
      EXPECT_TRUE(DetermineType1CGlyphs(font.manager, IdentifyMusicGlyph, &context));
    }
    for (const Sample& sample : samples_) {
      const GlyphInfo& info = sample.manager->glyphs[sample.glyph].info;
      if (shared_.count(sample.key)) {
        result.leftOut.push_back(sample.key + " (" + CodeText(sample.label) + ") -> " + CodeText(info.symbolCode));
        continue;
      }
      ++result.total;
      if (info.symbolCode == sample.label) {
        ++result.right;
      } else {
        result.confusions.push_back(sample.key + " (" + CodeText(sample.label) + ") -> " +
                                    CodeText(info.symbolCode));
        result.counts.Add(sample.label, info.symbolCode);
      }
    }
    return result;
  }

  void Print(const char* what, const Result& result) const {
    std::printf("%s: %d of %d distinct Emmentaler glyphs right (%.2f %%)\n", what, result.right, result.total,
                100 * result.Share());
    for (const std::string& confusion : result.confusions) std::printf("  confused: %s\n", confusion.c_str());
    result.counts.Print();
    for (const std::string& left : result.leftOut)
      std::printf("  left out (input shared by two labels): %s\n", left.c_str());
  }

  std::vector<EmbeddedFont> fonts_;
  std::vector<Sample> samples_;
  std::vector<std::string> unlabelled_;
  std::set<std::string> shared_;
};

TEST_F(CorpusIdentification, EmmentalerGlyphsOfLilyPondPdfsIdentifyToTheirLabels) {
  trainer::LabelTable labels;
  std::string error;
  ASSERT_TRUE(trainer::ReadSymbolLabels(kLabels + "emmentaler.txt", &labels, &error)) << error;
  ASSERT_NO_FATAL_FAILURE(CollectSamples(labels));
  std::printf("%zu distinct labelled Emmentaler glyphs in %zu fonts\n", samples_.size(), fonts_.size());
  ASSERT_GT(samples_.size(), 50u);

  OCRFilter* filter = LoadMusicSymbolsFilter();
  ASSERT_NE(filter, nullptr);
  ASSERT_NO_FATAL_FAILURE(FindSharedInputs(labels, filter));
  for (const std::string& key : unlabelled_) std::printf("  not labelled: %s\n", key.c_str());

  // Through the filter alone.
  SetGlyphBaseKept(false);
  const Result filterOnly = Run(true, false);
  Print("glyph base off", filterOnly);
  EXPECT_EQ(CountGlyphBaseEntries(), 0) << "nothing is learned while the base is off";
  EXPECT_GE(filterOnly.Share(), 0.99);

  // With the glyph base on: the first pass learns into an empty base, which
  // is written, read back, and answers the second pass.
  SetGlyphBaseKept(true);
  const Result learning = Run(true, false);
  Print("glyph base on, learning", learning);
  EXPECT_GT(CountGlyphBaseEntries(), 0);
  EXPECT_TRUE(WriteGlyphBase());
  ForgetGlyphBase();
  const Result fromBase = Run(true, true);
  Print("glyph base on, from the base", fromBase);
  std::printf("glyph base: %d entries, %d of %d labelled document glyphs answered by it\n",
              CountGlyphBaseEntries(), fromBase.fromBase, fromBase.total);
  EXPECT_GT(CountGlyphBaseEntries(), 0);
  EXPECT_GT(fromBase.fromBase, 0);
  EXPECT_GE(learning.Share(), 0.99);
  EXPECT_GE(fromBase.Share(), 0.99);
  EXPECT_EQ(fromBase.right, filterOnly.right) << "the base answers what the filter found";
}

// A new user's glyph folder holds the seed base the build made from the
// trained fonts: it answers most glyphs of the documents at once, with the
// glyph's own label, also where the filter's input is shared by two labels.
TEST_F(CorpusIdentification, EmmentalerGlyphsIdentifyWithTheSeedBaseOn) {
  const std::string seed = kOcrData + kGlyphBaseFileName;
  if (!Exists(seed)) GTEST_SKIP() << "the seed glyph base " << seed << " is not made";
  trainer::LabelTable labels;
  std::string error;
  ASSERT_TRUE(trainer::ReadSymbolLabels(kLabels + "emmentaler.txt", &labels, &error)) << error;
  ASSERT_NO_FATAL_FAILURE(CollectSamples(labels));
  ASSERT_GT(samples_.size(), 50u);
  fs::copy_file(seed, scope_.glyphFolder() + "/" + kGlyphBaseFileName);

  SetGlyphBaseKept(true);
  const Result withSeed = Run(true, true);
  Print("seed glyph base on", withSeed);
  std::printf("seed glyph base: %d of %d distinct labelled glyphs answered by it\n", withSeed.fromBase,
              withSeed.total);
  EXPECT_GE(withSeed.Share(), 0.99);
  EXPECT_GT(2 * withSeed.fromBase, withSeed.total) << "most answers come from the base";
}

// ---- The shipped text-font database ----

// Glyphs of URW faces, looked up as identification looks up a text glyph
// before it asks the filter: the database gives each its character.
TEST(ShippedTextFontDatabase, AnswersTheCharacterOfUrwGlyphs) {
  const std::string data = fs::path(kOcrData).parent_path().parent_path().string() + "/";
  const std::string database = data + "DataBaseTextFontsSystem.txt";
  std::error_code ignored;
  if (!Exists(database) || fs::file_size(database, ignored) == 0)
    GTEST_SKIP() << "the text-font database is not made (fonts-urw-base35 missing)";
  struct Case {
    const char* face;
    const char* glyph;
    uint16_t character;
  };
  const Case cases[] = {
      {"NimbusRoman-Regular", "A", 'A'},   {"NimbusSans-Bold", "g", 'g'},
      {"URWGothic-Book", "seven", '7'},    {"C059-Italic", "ampersand", '&'},
      {"NimbusMonoPS-Regular", "braceleft", '{'},
  };
  const std::string urw = "/usr/share/fonts/type1/urw-base35/";

  // The build's Data folder, and an empty user folder: no user table.
  struct Services {
    CaptureFolders saved = gCaptureFolders;
    std::string correction;
    Services() {
      gCaptureFolders = CaptureFolders{};
      ForgetTextFontDatabases();
    }
    ~Services() {
      ForgetTextFontDatabases();
      gCaptureFolders = saved;
      std::error_code ignored;
      if (!correction.empty()) fs::remove_all(correction, ignored);
    }
  } services;
  char pattern[] = "/tmp/korvalin-textdb-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  services.correction = pattern;
  gCaptureFolders.data = FolderIDFromPath(data.c_str());
  gCaptureFolders.ocrCorrection = FolderIDFromPath(services.correction.c_str());
  ASSERT_NE(gCaptureFolders.data, 0);
  std::string error;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.face) + " " + c.glyph);
    const std::string font = urw + c.face + ".t1";
    if (!Exists(font)) {
      std::printf("%s not installed\n", font.c_str());
      continue;
    }
    int found = 0;
    ASSERT_TRUE(trainer::ForEachFontGlyph(
        font,
        [&](const std::string& name, Handle outline) {
          if (name != c.glyph) return;
          ++found;
          GlyphInfo info{};
          EXPECT_TRUE(LookUpTextGlyph(outline, &info));
          EXPECT_EQ(info.textChar, c.character);
        },
        &error))
        << error;
    EXPECT_EQ(found, 1);
  }
}

}  // namespace corpus_identification_test

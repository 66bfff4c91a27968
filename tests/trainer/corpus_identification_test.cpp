// Glyph identification on real engraved PDFs with the filters the build
// made: every glyph of every Emmentaler font that LilyPond embedded is read
// back through the program's Type 1C manager, labelled by its CFF glyph name
// and identified as the program identifies a music font's glyphs; once
// through the filter alone (glyph base off), once with the glyph base on.
// The accuracy over distinct glyphs and the confusion list are printed.
// MuseScore's music font, labelled through the PDF's ToUnicode map, is
// measured too, without a threshold. Skips with a message when the filter
// or the fonts are missing.
#include <gtest/gtest.h>

#include <poppler/CharCodeToUnicode.h>
#include <poppler/GfxFont.h>
#include <poppler/GlobalParams.h>
#include <poppler/PDFDoc.h>
#include <poppler/XRef.h>
#include <poppler/fofi/FoFiTrueType.h>

#include <glob.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pdfcapture/capture_services.h"
#include "pdfcapture/filter_files.h"
#include "pdfcapture/glyph_base.h"
#include "pdfcapture/glyph_identification.h"
#include "pdfcapture/pdf_adapter.h"
#include "pdfcapture/symbol_codes.h"
#include "pdfcapture/truetype_font.h"
#include "pdfcapture/type1c_font.h"
#include "toolbox/core/folders.h"
#include "tools/trainer/filter_trainer.h"

namespace {

namespace fs = std::filesystem;

const std::string kOcrData = KORVALIN_OCR_DATA;
const std::string kLabels = KORVALIN_LABELS;
const std::string kFixtures = std::string(KORVALIN_FIXTURES) + "/pdf/";

const std::vector<std::string>& LilyPondPdfs() {
  static const std::vector<std::string> paths = {
      kFixtures + "lilypond-gtablature.pdf",
      kFixtures + "lilypond-repeats-headword.pdf",
      kFixtures + "lilypond-BWV_0773.pdf",
      kFixtures + "lilypond-morgenlied.pdf",
      std::string(KORVALIN_FIXTURES) + "/../../examples/sample.pdf",
  };
  return paths;
}

std::vector<std::string> Glob(const std::string& pattern) {
  glob_t found{};
  std::vector<std::string> paths;
  if (glob(pattern.c_str(), 0, nullptr, &found) == 0)
    for (size_t i = 0; i < found.gl_pathc; ++i) paths.push_back(found.gl_pathv[i]);
  globfree(&found);
  return paths;
}

// Every Emmentaler file of the last LilyPond installation.
std::vector<std::string> EmmentalerFonts() {
  const std::vector<std::string> sizes = Glob("/usr/share/lilypond/*/fonts/otf/emmentaler-20.otf");
  if (sizes.empty()) return {};
  const std::string folder = sizes.back().substr(0, sizes.back().rfind('/') + 1);
  return Glob(folder + "emmentaler-*.otf");
}

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

std::string CodeText(int32_t code) { return code <= 0 ? "(none)" : GetSymbolCodeName(code); }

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

struct Settings {
  int32_t ocrData = 0;
  int32_t glyphes = 0;
  bool cache = false;
};
Settings gSettings;

int32_t FolderId(CaptureFolder which) {
  if (which == kCaptureOcrDataFolder) return gSettings.ocrData;
  if (which == kCaptureGlyphesFolder) return gSettings.glyphes;
  return 0;
}
bool SelectFolder(const char*, int32_t baseFolder) { return baseFolder != 0 && SetCurrentFolderID(baseFolder) == 0; }
uint8_t CachePreference() { return gSettings.cache ? 1 : 0; }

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
  double Share() const { return total ? double(right) / total : 0; }
};

class CorpusIdentification : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Exists(kOcrData + "MusicSymbols.flt")) GTEST_SKIP() << "MusicSymbols.flt not made (lilypond-fonts missing)";
    if (EmmentalerFonts().empty()) GTEST_SKIP() << "Emmentaler fonts not installed (lilypond-fonts)";
    CreatePDFGlobalParams();
    params_ = true;
    saved_ = gCaptureServices;
    gCaptureServices = HeadlessCaptureServices();
    gCaptureServices.GetFolderId = FolderId;
    gCaptureServices.SelectDataFileFolder = SelectFolder;
    gCaptureServices.GetPreferenceCacheGlyphes = CachePreference;
    char pattern[] = "/tmp/korvalin-corpusid-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    glyphes_ = pattern;
    gSettings = Settings();
    gSettings.ocrData = FolderIDFromPath(kOcrData.c_str());
    gSettings.glyphes = FolderIDFromPath(glyphes_.c_str());
    ASSERT_NE(gSettings.ocrData, 0);
    ASSERT_NE(gSettings.glyphes, 0);
    FreeOCRFilters();
    ForgetGlyphBase();
    PushPath();
    pushed_ = true;
  }
  void TearDown() override {
    if (pushed_) PopPath();
    FreeOCRFilters();
    ForgetGlyphBase();
    for (EmbeddedFont& font : fonts_) FreeType1CManager(font.manager);
    if (params_) {
      gCaptureServices = saved_;
      DeletePDFGlobalParams();
    }
    gSettings = Settings();
    std::error_code ignored;
    if (!glyphes_.empty()) fs::remove_all(glyphes_, ignored);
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
  // with such an input (whole and half rests, whole and half shape-note
  // heads) cannot be told apart by any filter and is left out.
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
      if (all.size() > 1) shared_.insert(samples_[i].key);
    }
  }

  // One identification of every document glyph; `countBase` counts the
  // glyphs the glyph base answers before identification.
  Result Run(bool learn, bool countBase) {
    Result result;
    Identification context{learn};
    for (EmbeddedFont& font : fonts_) {
      ResetType1CGlyphInfo(font.manager);
      if (countBase) {
        for (const Type1CGlyphEntry& entry : font.manager->glyphs) {
          GlyphInfo probe{};
          if (entry.outline && FindInGlyphBase(entry.outline, &probe)) ++result.fromBase;
        }
      }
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
      }
    }
    return result;
  }

  void Print(const char* what, const Result& result) const {
    std::printf("%s: %d of %d distinct Emmentaler glyphs right (%.2f %%)\n", what, result.right, result.total,
                100 * result.Share());
    for (const std::string& confusion : result.confusions) std::printf("  confused: %s\n", confusion.c_str());
    for (const std::string& left : result.leftOut)
      std::printf("  left out (input shared by two labels): %s\n", left.c_str());
  }

  CaptureServices saved_{};
  bool params_ = false, pushed_ = false;
  std::string glyphes_;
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
  gSettings.cache = false;
  const Result filterOnly = Run(true, false);
  Print("glyph base off", filterOnly);
  EXPECT_EQ(CountGlyphBaseEntries(), 0) << "nothing is learned while the base is off";
  EXPECT_GE(filterOnly.Share(), 0.99);

  // With the glyph base on: the first pass learns into an empty base, which
  // is written, read back, and answers the second pass.
  gSettings.cache = true;
  const Result learning = Run(true, false);
  Print("glyph base on, learning", learning);
  EXPECT_GT(CountGlyphBaseEntries(), 0);
  EXPECT_TRUE(WriteGlyphBase());
  ForgetGlyphBase();
  const Result fromBase = Run(true, true);
  Print("glyph base on, from the base", fromBase);
  std::printf("glyph base: %d entries, %d document glyphs answered by it\n", CountGlyphBaseEntries(),
              fromBase.fromBase);
  EXPECT_GT(CountGlyphBaseEntries(), 0);
  EXPECT_GT(fromBase.fromBase, 0);
  EXPECT_GE(learning.Share(), 0.99);
  EXPECT_GE(fromBase.Share(), 0.99);
  EXPECT_EQ(fromBase.right, filterOnly.right) << "the base answers what the filter found";
}

// SMuFL code point -> symbol code, from the "name U+XXXX SYMBOL" lines.
std::map<uint32_t, int32_t> ReadSmuflLabels(const std::string& path) {
  std::map<uint32_t, int32_t> labels;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, point, symbol;
    if (!(fields >> name >> point >> symbol) || point.compare(0, 2, "U+") != 0) continue;
    const int32_t code = GetSymbolCodeByName(symbol.c_str());
    if (code > 0) labels[uint32_t(std::stoul(point.substr(2), nullptr, 16))] = code;
  }
  return labels;
}

// MuseScore's own music font, labelled through the PDF's ToUnicode map. The
// filter is trained on Emmentaler only: the accuracy is printed, not held
// to a threshold.
TEST_F(CorpusIdentification, MuseScoreMusicFontIdentifiesThroughItsCodePoints) {
  const std::map<uint32_t, int32_t> labels = ReadSmuflLabels(kLabels + "smufl.txt");
  ASSERT_GT(labels.size(), 100u);
  const std::string path = kFixtures + "musescore-MozartPianoSonata.pdf";
  PDFDoc doc(std::make_unique<GooString>(path.c_str()));
  ASSERT_TRUE(doc.isOk());
  XRef* xref = doc.getXRef();
  gSettings.cache = false;
  int fonts = 0;
  Result result, whole;
  for (int number = 1; number < xref->getNumObjects(); ++number) {
    Object dict = xref->fetch(Ref{number, 0});
    if (!dict.isDict() || !dict.dictIs("Font")) continue;
    Object base = dict.dictLookup("BaseFont");
    if (!base.isName() || std::string(base.getName()).find("MScore") == std::string::npos) continue;
    if (!dict.dictLookup("Subtype").isName("Type0")) continue;  // its descendant is read through it
    std::unique_ptr<GfxFont> font = GfxFont::makeFont(xref, "F", Ref{number, 0}, dict.getDict());
    ASSERT_TRUE(font && font->isOk() && font->getType() == fontCIDType2) << base.getName();
    auto bytes = font->readEmbFontFile(xref);
    ASSERT_TRUE(bytes && !bytes->empty());
    std::unique_ptr<TrueTypeGlyphManager, void (*)(TrueTypeGlyphManager*)> manager(NewTrueTypeManager(),
                                                                                   FreeTrueTypeManager);
    ASSERT_TRUE(manager);
    SetCurrentFontFile(bytes->data(), int32_t(bytes->size()));
    const bool loaded = LoadTrueTypeFont(manager.get(), base.getName());
    SetCurrentFontFile(nullptr, 0);
    ASSERT_TRUE(loaded);
    auto* cid = static_cast<GfxCIDFont*>(font.get());
    const CharCodeToUnicode* toUnicode = cid->getToUnicode();
    ASSERT_NE(toUnicode, nullptr);
    ++fonts;
    const auto measure = [&](int32_t glyph, uint32_t codePoint, int32_t label, std::set<int32_t>* seen,
                             Result* into) {
      TrueTypeGlyph* entry = GetTrueTypeGlyph(manager.get(), glyph);
      if (entry == nullptr || entry->outline == nullptr || !seen->insert(glyph).second) return;
      GlyphInfo info{};
      IdentifyGlyph(7, true, false, false, nullptr, entry->outline, &info, nullptr);
      ++into->total;
      char point[16];
      std::snprintf(point, sizeof point, "U+%04X", unsigned(codePoint));
      if (info.symbolCode == label)
        ++into->right;
      else
        into->confusions.push_back(std::string(point) + " (" + CodeText(label) + ") -> " + CodeText(info.symbolCode));
    };
    std::set<int32_t> seen;
    for (CharCode code = 0; code < toUnicode->getLength() && code < 0x10000; ++code) {
      // Identity-H: two bytes per code, read as the page's text would be.
      const char bytes2[2] = {char(code >> 8), char(code & 0xFF)};
      CharCode read = 0;
      const Unicode* text = nullptr;
      int length = 0;
      double dx, dy, ox, oy;
      cid->getNextChar(bytes2, 2, &read, &text, &length, &dx, &dy, &ox, &oy);
      if (read != code || length != 1 || text == nullptr) continue;
      const auto label = labels.find(text[0]);
      if (label == labels.end()) continue;
      int32_t glyph = int32_t(code);
      if (cid->getCIDToGID() && code < cid->getCIDToGIDLen()) glyph = cid->getCIDToGID()[code];
      measure(glyph, text[0], label->second, &seen, &result);
    }
    // The font is embedded whole: every labelled code point of its own
    // character map, shown on the page or not.
    std::unique_ptr<FoFiTrueType> file = FoFiTrueType::make(bytes->data(), int(bytes->size()));
    ASSERT_TRUE(file);
    int cmap = file->findCmap(3, 10);
    if (cmap < 0) cmap = file->findCmap(3, 1);
    if (cmap < 0) std::printf("MScore as embedded has no Unicode character map: only the shown glyphs count\n");
    std::set<int32_t> seenWhole;
    for (const auto& label : labels) {
      if (cmap < 0) break;
      const int glyph = file->mapCodeToGID(cmap, label.first);
      if (glyph > 0) measure(glyph, label.first, label.second, &seenWhole, &whole);
    }
  }
  if (fonts == 0) GTEST_SKIP() << "no MScore font in " << path;
  std::printf("MuseScore MScore glyphs, glyph base off: %d of %d distinct glyphs right (%.2f %%)\n", result.right,
              result.total, 100 * result.Share());
  for (const std::string& confusion : result.confusions) std::printf("  confused: %s\n", confusion.c_str());
  if (whole.total > 0)
    std::printf("MuseScore MScore, every labelled code point of the font: %d of %d distinct glyphs right (%.2f %%)\n",
              whole.right, whole.total, 100 * whole.Share());
  for (const std::string& confusion : whole.confusions) std::printf("  confused: %s\n", confusion.c_str());
  EXPECT_GT(result.total, 0);
}

}  // namespace

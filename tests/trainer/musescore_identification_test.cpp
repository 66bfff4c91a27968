// MuseScore's music fonts and the music filter: the glyph sheets MuseScore
// printed (tools/sheets/musescore) are read back through their ToUnicode
// maps with every labelled glyph found; the glyphs of MuseScore documents
// identify to their labels through the shipped filter (glyph base off), and
// a filter trained without the Gonville sheet identifies that sheet. The
// accuracies over distinct glyphs and the confusion lists are printed.
// Skips with a message when the filter or the Emmentaler fonts are missing.
#include <gtest/gtest.h>

#include <glob.h>
#include <unistd.h>

#include <cctype>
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
#include "toolbox/core/folders.h"
#include "toolbox/graphics/quickdraw.h"
#include "tests/trainer/trainer_test_support.h"
#include "tools/trainer/filter_trainer.h"
#include "tools/trainer/pdf_sources.h"
#include "tools/trainer/trainer_sources.h"

namespace musescore_identification_test {

using trainer_test::CodeText;
using trainer_test::EmmentalerFonts;
using trainer_test::Exists;
using trainer_test::Glob;
using trainer_test::IdentificationScope;

namespace fs = std::filesystem;

const std::string kOcrData = KORVALIN_OCR_DATA;
const std::string kLabels = KORVALIN_LABELS;
const std::string kSmufl = kLabels + "smufl.txt";
const std::string kFixtures = std::string(KORVALIN_FIXTURES) + "/pdf/";
const std::string kSheets = std::string(KORVALIN_FIXTURES) + "/../../tools/sheets/musescore/";

std::string Sheet(const std::string& font) { return kSheets + "sheet-" + font + ".pdf"; }

// The fixtures, and every MuseScore PDF of the corpus when KORVALIN_CORPUS
// names it.
const std::vector<std::string>& MuseScorePdfs() {
  static const std::vector<std::string> paths = [] {
    std::vector<std::string> list = {
        kFixtures + "musescore-MozartPianoSonata.pdf",
        kFixtures + "musescore-Saltarello.pdf",
        kFixtures + "musescore-Reunion.pdf",
        kFixtures + "musescore-Unclaimed_Gift.pdf",
    };
    for (const std::string& pdf : trainer_test::CorpusPdfs("musescore")) list.push_back(pdf);
    return list;
  }();
  return paths;
}


std::string PointText(uint32_t point) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", unsigned(point));
  return text;
}

std::map<uint32_t, trainer::CodePointLabel> SmuflLabels() {
  std::map<uint32_t, trainer::CodePointLabel> labels;
  std::string error;
  EXPECT_TRUE(trainer::ReadCodePointLabels(kSmufl, &labels, &error)) << error;
  return labels;
}

// ---- Labelled glyphs of PDFs ----

// One labelled glyph, met once per font name and code point.
struct Sample {
  std::string key;  // "font U+XXXX name"
  int32_t label;
  Handle outline;
};

struct Samples {
  std::vector<std::unique_ptr<trainer::PdfCodePointFonts>> documents;  // own the outlines
  std::vector<Sample> list;
  std::set<std::string> fonts;
};

// The labelled glyphs of `paths` whose font `take` accepts.
void CollectSamples(const std::vector<std::string>& paths, const std::map<uint32_t, trainer::CodePointLabel>& labels,
                    bool (*take)(const std::string& font), Samples* samples) {
  std::set<std::string> keys;
  for (const std::string& path : paths) {
    auto fonts = std::make_unique<trainer::PdfCodePointFonts>();
    std::string error;
    ASSERT_TRUE(fonts->Read(path, &error)) << error;
    for (const std::string& skipped : fonts->skippedFonts()) std::printf("%s: font %s not read\n", path.c_str(), skipped.c_str());
    for (const trainer::PdfCodePointGlyph& glyph : fonts->glyphs()) {
      const auto label = labels.find(glyph.codePoint);
      if (label == labels.end() || !take(glyph.font)) continue;
      const std::string key = glyph.font + " " + PointText(glyph.codePoint) + " " + label->second.glyphName;
      if (!keys.insert(key).second) continue;
      samples->list.push_back({key, label->second.code, glyph.outline});
      samples->fonts.insert(glyph.font);
    }
    samples->documents.push_back(std::move(fonts));
  }
}

// Keys of the samples whose filter input is also the input of a glyph of
// another label, among the samples and the glyphs of `references`: no
// filter tells such glyphs apart, so they are left out of the count (but
// for a font's whole and half rests, which identification places).
// The value names the other labels.
std::map<std::string, std::string> SharedInputs(const std::vector<Sample>& samples,
                                                const std::vector<Sample>& references) {
  trainer::FilterTrainer probe{trainer::TrainerOptions()};
  std::map<std::vector<uint8_t>, std::set<int32_t>> labelsOfInput;
  std::vector<std::vector<uint8_t>> inputs;
  for (const Sample& sample : samples) {
    inputs.push_back(probe.ReferenceBytes(sample.outline));
    labelsOfInput[inputs.back()].insert(sample.label);
  }
  for (const Sample& reference : references) labelsOfInput[probe.ReferenceBytes(reference.outline)].insert(reference.label);
  std::map<std::string, std::string> shared;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (trainer_test::ToldApartByPlace(labelsOfInput[inputs[i]])) continue;
    std::string others;
    for (int32_t label : labelsOfInput[inputs[i]])
      if (label != samples[i].label) others += (others.empty() ? "" : ", ") + CodeText(label);
    if (!others.empty()) shared.emplace(samples[i].key, others);
  }
  return shared;
}

using Result = trainer_test::Accuracy;

Result Measure(const std::vector<Sample>& samples, const std::map<std::string, std::string>& shared,
               int32_t (*identify)(void* context, Handle outline), void* context) {
  Result result;
  for (const Sample& sample : samples) {
    const int32_t code = identify(context, sample.outline);
    const auto other = shared.find(sample.key);
    if (other != shared.end()) {
      result.LeaveOut(sample.key, sample.label, code, "input also labelled " + other->second);
    } else {
      result.Count(sample.key, sample.label, code);
    }
  }
  return result;
}

bool AnyFont(const std::string&) { return true; }
// The Gonville sheet's own fonts, without MuseScore's Bravura fallback.
bool GonvilleFont(const std::string& font) { return font.compare(0, 9, "Gootville") == 0; }

// ---- The sheets and their reader ----

TEST(MuseScoreSheets, EveryLabelledGlyphIsReadFromEverySheet) {
  const std::map<uint32_t, trainer::CodePointLabel> labels = SmuflLabels();
  std::set<std::string> names;
  for (const auto& label : labels) names.insert(label.second.glyphName);
  ASSERT_GT(names.size(), 200u);
  for (const char* font : {"emmentaler", "bravura", "gonville", "musejazz"}) {
    Samples samples;
    ASSERT_NO_FATAL_FAILURE(CollectSamples({Sheet(font)}, labels, AnyFont, &samples));
    std::set<std::string> found;
    for (const Sample& sample : samples.list) found.insert(sample.key.substr(sample.key.rfind(' ') + 1));
    std::vector<std::string> missing;
    for (const std::string& name : names)
      if (!found.count(name)) missing.push_back(name);
    EXPECT_TRUE(missing.empty()) << font << ": " << missing.size() << " labelled glyphs not read, first "
                                 << missing.front() << " (new labels? run tools/sheets/musescore/make_sheets.py)";
    std::string fonts;
    for (const std::string& name : samples.fonts) fonts += " " + name;
    std::printf("sheet-%s: %zu labelled glyphs in%s\n", font, samples.list.size(), fonts.c_str());
  }
}

TEST(MuseScoreSheets, TheSheetsOwnMusicFontsAreTheOnesAsked) {
  const std::map<uint32_t, trainer::CodePointLabel> labels = SmuflLabels();
  const struct {
    const char* sheet;
    std::set<std::string> fonts;  // besides the Bravura fallback
  } cases[] = {
      {"emmentaler", {"MScore", "MScoreText"}},
      {"bravura", {"Bravura", "BravuraText"}},
      {"gonville", {"Gootville", "GootvilleText"}},
      {"musejazz", {"MuseJazz", "MuseJazzText"}},
  };
  for (const auto& c : cases) {
    Samples samples;
    ASSERT_NO_FATAL_FAILURE(CollectSamples({Sheet(c.sheet)}, labels, AnyFont, &samples));
    for (const std::string& font : c.fonts) EXPECT_TRUE(samples.fonts.count(font)) << c.sheet << ": no " << font;
    for (const std::string& font : samples.fonts)
      EXPECT_TRUE(c.fonts.count(font) || font == "Bravura" || font == "BravuraText") << c.sheet << ": " << font;
  }
}

std::vector<uint8_t> OutlineBytes(Handle outline) {
  const auto* start = reinterpret_cast<const uint8_t*>(*outline);
  return std::vector<uint8_t>(start, start + GetHandleSize(outline));
}

// The same page re-embedded by cairo, whose subsets renumber the glyphs and
// whose FreeSerif texts become simple TrueType fonts: every glyph must be
// the one the original gives the same code point.
TEST(PdfCodePointFonts, SimpleAndCidTrueTypeFontsReachTheGlyphsTheirCodePointsName) {
  trainer::PdfCodePointFonts original, cairo;
  std::string error;
  ASSERT_TRUE(original.Read(kFixtures + "musescore-Saltarello.pdf", &error)) << error;
  ASSERT_TRUE(cairo.Read(kFixtures + "cairo-musescore-Saltarello.pdf", &error)) << error;
  EXPECT_TRUE(cairo.skippedFonts().empty()) << cairo.skippedFonts().front();
  std::map<std::pair<std::string, uint32_t>, std::vector<uint8_t>> outlines;
  for (const trainer::PdfCodePointGlyph& glyph : original.glyphs())
    outlines.emplace(std::make_pair(glyph.font, glyph.codePoint), OutlineBytes(glyph.outline));
  std::map<std::string, int> compared;
  for (const trainer::PdfCodePointGlyph& glyph : cairo.glyphs()) {
    const auto found = outlines.find({glyph.font, glyph.codePoint});
    ASSERT_NE(found, outlines.end()) << glyph.font << " " << PointText(glyph.codePoint);
    EXPECT_EQ(OutlineBytes(glyph.outline), found->second) << glyph.font << " " << PointText(glyph.codePoint);
    ++compared[glyph.font];
  }
  for (const char* font : {"FreeSerif", "FreeSerifBold", "MScore", "BravuraText"})
    EXPECT_GT(compared[font], 0) << font;
}

// Simple Type 1C fonts reach their glyphs through the encoding's names: the
// letters of C059 re-embedded by cairo give the filter the inputs of the
// installed C059's glyphs of those names. CID Type 0C fonts are not read.
TEST(PdfCodePointFonts, SimpleType1CFontsReachTheGlyphsTheirCodePointsName) {
  const std::string installed = "/usr/share/fonts/opentype/urw-base35/C059-Roman.otf";
  if (!Exists(installed)) GTEST_SKIP() << "URW base 35 OpenType fonts not installed (fonts-urw-base35)";
  trainer::PdfCodePointFonts fonts;
  std::string error;
  ASSERT_TRUE(fonts.Read(kFixtures + "cairo-lilypond-BWV_0773.pdf", &error)) << error;
  const std::set<std::string> skipped(fonts.skippedFonts().begin(), fonts.skippedFonts().end());
  EXPECT_EQ(skipped, (std::set<std::string>{"Emmentaler-18", "Emmentaler-Brace"}));

  trainer::FilterTrainer probe{trainer::TrainerOptions()};
  std::map<std::string, std::vector<uint8_t>> inputs;
  ASSERT_TRUE(trainer::ForEachFontGlyph(
      installed, [&](const std::string& name, Handle outline) { inputs[name] = probe.ReferenceBytes(outline); },
      &error))
      << error;
  int letters = 0;
  for (const trainer::PdfCodePointGlyph& glyph : fonts.glyphs()) {
    if (glyph.font != "C059-Roman" || glyph.codePoint > 0x7F || !std::isalpha(int(glyph.codePoint))) continue;
    const std::string name(1, char(glyph.codePoint));
    ASSERT_TRUE(inputs.count(name)) << name;
    EXPECT_EQ(probe.ReferenceBytes(glyph.outline), inputs[name]) << name;
    ++letters;
  }
  EXPECT_GE(letters, 15);  // "Invention", "Johann Sebastian Bach"
}

// Refusals of the reader and of the trainer group, each with the file named.
TEST(PdfCodePointSources, RefusesWhatItCannotRead) {
  char folder[] = "/tmp/korvalin-pdfcodepoints-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string dir = folder;
  const auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir + "/" + name) << text;
    return dir + "/" + name;
  };
  const std::string notPdf = write("notes.pdf", "not a PDF at all\n");
  const std::string cutPdf = write("cut.pdf", "%PDF-1.4\n1 0 obj\n<< /Type /Catalog");
  const std::string badSymbol = write("bad-symbol.txt", "gClef U+E050 CLE_SOL\nsegno U+E047 NO_SUCH_SYMBOL\n");
  const std::string badPoint = write("bad-point.txt", "gClef E050 CLE_SOL\n");
  const std::string twoFields = write("two-fields.txt", "gClef U+E050\n");
  const std::string textOnly = kFixtures + "ghostscript-type1.pdf";  // Type 1 text fonts, no SMuFL glyph
  const struct {
    const char* what;
    std::string labels, pdf, message;
  } cases[] = {
      {"no PDF", kSmufl, notPdf, notPdf + ": not a readable PDF"},
      {"cut PDF", kSmufl, cutPdf, cutPdf + ": not a readable PDF"},
      {"missing PDF", kSmufl, dir + "/none.pdf", dir + "/none.pdf: not a readable PDF"},
      {"nothing labelled", kSmufl, textOnly, textOnly + ": no glyph of its fonts is labelled"},
      {"unknown symbol", badSymbol, Sheet("emmentaler"), badSymbol + ":2: unknown symbol name NO_SUCH_SYMBOL"},
      {"bad code point", badPoint, Sheet("emmentaler"), badPoint + ":1: bad code point E050"},
      {"two fields", twoFields, Sheet("emmentaler"), twoFields + ":1: bad code point gClef"},
      {"missing labels", dir + "/none.txt", Sheet("emmentaler"), dir + "/none.txt: cannot be opened"},
  };
  for (const auto& c : cases) {
    trainer::FilterTrainer trainer{trainer::TrainerOptions()};
    std::string error;
    EXPECT_FALSE(trainer::AddPdfCodePointSources(trainer, c.labels, {c.pdf}, &error)) << c.what;
    EXPECT_EQ(error.compare(0, c.message.size(), c.message), 0) << c.what << ": " << error;
  }
  fs::remove_all(dir);
}

// ---- Identification ----


// As the program identifies a glyph of a music font, without learning.
int32_t IdentifyAsTheProgram(void*, Handle outline) {
  GlyphInfo info{};
  IdentifyGlyph(7, true, false, false, nullptr, outline, &info, nullptr);
  return info.symbolCode;
}

class MuseScoreIdentification : public trainer_test::MusicIdentificationTest {};

TEST_F(MuseScoreIdentification, MusicGlyphsOfMuseScorePdfsIdentifyThroughTheShippedFilter) {
  const std::map<uint32_t, trainer::CodePointLabel> labels = SmuflLabels();
  Samples documents, sheets;
  ASSERT_NO_FATAL_FAILURE(CollectSamples(MuseScorePdfs(), labels, AnyFont, &documents));
  ASSERT_NO_FATAL_FAILURE(CollectSamples({Sheet("emmentaler"), Sheet("bravura"), Sheet("gonville"), Sheet("musejazz")},
                                         labels, AnyFont, &sheets));
  std::string fonts;
  for (const std::string& name : documents.fonts) fonts += " " + name;
  std::printf("%zu distinct labelled glyphs in the fonts%s\n", documents.list.size(), fonts.c_str());
  ASSERT_GT(documents.list.size(), 40u);
  for (const char* font : {"MScore", "BravuraText", "MuseJazz"}) EXPECT_TRUE(documents.fonts.count(font)) << font;

  ASSERT_NE(LoadMusicSymbolsFilter(), nullptr);
  const Result result =
      Measure(documents.list, SharedInputs(documents.list, sheets.list), IdentifyAsTheProgram, nullptr);
  result.Print("MuseScore documents, shipped filter, glyph base off");
  EXPECT_EQ(CountGlyphBaseEntries(), 0) << "nothing is learned while the base is off";
  EXPECT_GE(result.Share(), 0.99);
}

// A new user's glyph folder holds the seed base the build made from the
// same sheets: the documents' glyphs are answered by it.
TEST_F(MuseScoreIdentification, MusicGlyphsOfMuseScorePdfsIdentifyWithTheSeedBaseOn) {
  const std::string seed = kOcrData + kGlyphBaseFileName;
  if (!Exists(seed)) GTEST_SKIP() << "the seed glyph base " << seed << " is not made";
  const std::map<uint32_t, trainer::CodePointLabel> labels = SmuflLabels();
  Samples documents, sheets;
  ASSERT_NO_FATAL_FAILURE(CollectSamples(MuseScorePdfs(), labels, AnyFont, &documents));
  ASSERT_NO_FATAL_FAILURE(CollectSamples({Sheet("emmentaler"), Sheet("bravura"), Sheet("gonville"), Sheet("musejazz")},
                                         labels, AnyFont, &sheets));
  fs::copy_file(seed, scope_.glyphFolder() + "/" + kGlyphBaseFileName);
  SetGlyphBaseKept(true);
  int answered = 0;
  for (const Sample& sample : documents.list) {
    GlyphInfo info{};
    if (FindInGlyphBase(sample.outline, &info)) ++answered;
  }
  ASSERT_NE(LoadMusicSymbolsFilter(), nullptr);
  const Result result =
      Measure(documents.list, SharedInputs(documents.list, sheets.list), IdentifyAsTheProgram, nullptr);
  result.Print("MuseScore documents, seed glyph base on");
  std::printf("seed glyph base: %d of %zu distinct labelled glyphs answered by it\n", answered,
              documents.list.size());
  EXPECT_GE(result.Share(), 0.99);
  EXPECT_GT(2 * answered, int(documents.list.size())) << "most answers come from the base";
}

struct FilterDeleter {
  void operator()(OCRFilter* filter) const { FreeOCRFilter(filter); }
};

TEST_F(MuseScoreIdentification, GonvilleSheetIdentifiesThroughAFilterTrainedWithoutIt) {
  const std::map<uint32_t, trainer::CodePointLabel> labels = SmuflLabels();
  trainer::FilterTrainer trainer{trainer::TrainerOptions()};
  std::string error;
  ASSERT_TRUE(trainer::AddGlyphNameSources(trainer, kLabels + "emmentaler.txt", EmmentalerFonts(), &error)) << error;
  ASSERT_TRUE(trainer::AddPdfCodePointSources(trainer, kSmufl,
                                              {Sheet("emmentaler"), Sheet("bravura"), Sheet("musejazz")}, &error))
      << error;
  std::unique_ptr<OCRFilter, FilterDeleter> filter(trainer.MakeFilter());
  ASSERT_TRUE(filter);

  Samples gonville;
  ASSERT_NO_FATAL_FAILURE(CollectSamples({Sheet("gonville")}, labels, GonvilleFont, &gonville));
  ASSERT_GT(gonville.list.size(), 200u);
  // Identified as the program identifies them, with this filter in place of
  // the shipped one.
  ASSERT_TRUE(scope_.OpenWithMusicFilter(*filter, &error)) << error;
  // Inputs the Gonville glyphs share across labels among themselves.
  const Result result = Measure(gonville.list, SharedInputs(gonville.list, {}), IdentifyAsTheProgram, nullptr);
  scope_.Close();
  result.Print("Gonville sheet held out (trained on Emmentaler and the other MuseScore sheets)");
  EXPECT_GE(result.Share(), 0.75) << "well above chance among " << filter->outputs.size() << " outputs";
}

}  // namespace musescore_identification_test

// The trained filters the build makes, read and run as the program does:
// "MusicSymbols.flt" loads and identifies Emmentaler glyphs and the Unicode
// music characters of FreeSerif and DejaVu to their labels, a filter
// trained without one optical size still identifies that size,
// "Alphanum.flt" identifies every trained character of the URW, DejaVu,
// FreeSerif and Liberation faces (faces held out too); fonts read through
// their character map give the glyphs their names give; the trainer gives
// the same bytes from the same sources and refuses bad labels and bad
// fonts with a message. Tests of installed fonts
// skip with a message when the fonts (and so the filters) are absent.
#include <gtest/gtest.h>

#include <glob.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/identification/filter_files.h"
#include "pdfcapture/identification/glyph_identification.h"
#include "pdfcapture/identification/symbol_codes.h"
#include "toolbox/core/folders.h"
#include "toolbox/graphics/quickdraw.h"
#include "tests/trainer/trainer_test_support.h"
#include "tools/trainer/codepoint_fonts.h"
#include "tools/trainer/filter_trainer.h"
#include "tools/trainer/trainer_sources.h"

namespace trainer_filters_test {

// Each of these paths is joined to a file name by plain concatenation, so each must end in a
// slash. The first two come from macros that the build has to define.
const std::string kOcrData = KORVALIN_OCR_DATA;
const std::string kLabels = KORVALIN_LABELS;
const std::string kUrw = "/usr/share/fonts/type1/urw-base35/";
const std::string kFreeFont = "/usr/share/fonts/truetype/freefont/";
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";

using trainer_test::EmmentalerFonts;
using trainer_test::Exists;
using trainer_test::Glob;

// Finds the installed Emmentaler file whose name, less a four-character extension, ends in `size`;
// an empty result means there is none. For "/f/emmentaler-20.otf" (20 characters) and
// "emmentaler-20" (13) the comparison starts at 20 - 13 - 4 = 3. The length test comes first
// because that subtraction is unsigned and would wrap on a shorter path.
std::string EmmentalerSize(const std::string& size) {
  for (const std::string& path : EmmentalerFonts())
    if (path.size() > size.size() + 4 && path.compare(path.size() - size.size() - 4, size.size(), size) == 0)
      return path;
  return {};
}

// Lets a unique_ptr own filters from both LoadOCRFilter and the trainer's MakeFilter, so a test
// that stops at a failed ASSERT still releases them.
struct FilterDeleter {
  void operator()(OCRFilter* filter) const { FreeOCRFilter(filter); }
};
using FilterPtr = std::unique_ptr<OCRFilter, FilterDeleter>;

// Loads a filter file as the program does: by name, in the current folder.
FilterPtr LoadFromFolder(const std::string& folder, const char* name) {
  // The current folder is shared state, so it is changed only between this push and the pop below.
  // A return added in between would leave later loads looking in the wrong folder.
  PushPath();
  SetCurrentFolderPath(0, folder.c_str());
  FilterPtr filter(LoadOCRFilter(name));
  PopPath();
  return filter;
}

// The reference answer for one outline: IdentifyGlyph's result is compared with what this direct
// run of the filter gives.
int32_t Identify(OCRFilter* filter, Handle outline) { return trainer_test::RunFilter(filter, outline); }

// Makes a code readable in the printed confusions. With `characters` set, 65 prints as A, while
// codes outside 0x21 to 0x7E print as numbers, so a space shows as 32 and no answer as -1.
// Otherwise the code is taken as a symbol code and a negative one prints as (none).
std::string CodeText(int32_t code, bool characters) {
  if (characters) return code > 0x20 && code < 0x7F ? std::string(1, char(code)) : std::to_string(code);
  return code < 0 ? "(none)" : GetSymbolCodeName(code);
}

// The tally of one font. `total` equals `right` plus the number of confusions; `sizeOnly` counts a
// part of those confusions, not a further group, and the glyphs in `sameInput` are outside
// `total`.
struct Accuracy {
  int right = 0, total = 0;
  int sizeOnly = 0;  // confusions of two letters that differ only in size
  std::vector<std::string> confusions;
  // Glyphs whose filter input equals that of a glyph of another label in
  // the same font: no filter can tell them apart, they are left out.
  std::vector<std::string> sameInput;
  // An empty tally gives 0 and not a division by zero, so a font from which nothing was judged
  // fails a minimum share instead of passing it.
  double Share() const { return total ? double(right) / total : 0; }
  // The share when size-only confusions are forgiven: 50 right and 7 size-only out of 62 give 57 /
  // 62, about 0.92, where Share gives about 0.81.
  double ShapeShare() const { return total ? double(right + sizeOnly) / total : 0; }
};

// Letters whose small and capital forms are the same shape: the window
// keeps the aspect but not the size, so only context tells them apart.
bool SizeOnlyPair(int32_t a, int32_t b) {
  // Read two characters at a time, so a new pair must be added as two neighbours at an even
  // position. The last pair is small l and capital I, which are different letters but look alike
  // in sans faces.
  const std::string pairs = "cCoOsSvVwWxXzZlI";
  for (size_t i = 0; i < pairs.size(); i += 2)
    if ((a == pairs[i] && b == pairs[i + 1]) || (a == pairs[i + 1] && b == pairs[i])) return true;
  return false;
}

// A font and how its glyphs are labelled: by glyph name, or by code point
// through its character map.
struct GlyphSource {
  // One of the two tables has to be set. `points` is used when both are, and `names` is
  // dereferenced without a check when `points` is null. The tables are borrowed, so they must
  // outlive the source.
  std::string font;
  const trainer::LabelTable* names = nullptr;
  const std::vector<trainer::CodePointLabel>* points = nullptr;
};

using LabelledVisitor = std::function<void(const std::string& name, int32_t label, Handle outline)>;

// Every labelled glyph of the source, each glyph once.
bool ForEachLabelledGlyph(const GlyphSource& source, const LabelledVisitor& visit, std::string* error) {
  // Both branches end in the same visitor call, so callers need not know how the font is labelled.
  // On failure the result is false with the reason in `error`, and the visitor may already have
  // seen some glyphs.
  if (source.points != nullptr) {
    return trainer::ForEachCodePointGlyph(
        source.font, *source.points,
        [&](const trainer::CodePointLabel& label, Handle outline) {
          char point[16];
          std::snprintf(point, sizeof point, "U+%04X", unsigned(label.point));
          // Codes from 0x21 to 0x7E are reported by their glyph name, others by code point with at
          // least four hexadecimal digits, such as U+266F or U+1D11E. The local buffer is copied
          // into a string for the call, so the visitor never holds a pointer to it.
          visit(label.code > 0x20 && label.code < 0x7F ? label.glyphName : point, label.code, outline);
        },
        error);
  }
  return trainer::ForEachFontGlyph(
      source.font,
      [&](const std::string& name, Handle outline) {
        // A negative label means that the table has no row for this glyph; such glyphs are passed
        // over without an error.
        const int32_t label = trainer::LookUpLabel(*source.names, name);
        if (label >= 0) visit(name, label, outline);
      },
      error);
}

// Filter input -> the labels of the glyphs that give it.
using InputLabels = std::map<std::vector<uint8_t>, std::set<int32_t>>;

// Makes an untrained trainer that serves only to turn glyphs into input bytes. Window size and
// scaling type are copied from the filter, because inputs made with other values could not be
// compared with what the filter sees. The caller owns the result.
trainer::FilterTrainer* NewProbe(const OCRFilter& filter) {
  trainer::TrainerOptions options;
  options.windowWidth = filter.windowWidth;
  options.windowHeight = filter.windowHeight;
  options.scalingType = filter.ScalingType;
  return new trainer::FilterTrainer(options);
}

// One labelled glyph as the filter sees it: its input and the code the
// program's filter run gives it, both from one bitmap.
struct Sample {
  // The name is only for messages. `label` is the expected code, `found` the code the filter
  // answered, and `input` the key by which Judge detects glyphs that cannot be told apart.
  std::string name;
  int32_t label;
  std::vector<uint8_t> input;
  int32_t found;
};

// Every labelled glyph of a font (each glyph once) that has ink; `keep`
// selects the codes that count.
std::vector<Sample> ReadSamples(OCRFilter* filter, const GlyphSource& source, bool (*keep)(int32_t) = nullptr) {
  std::vector<Sample> samples;
  std::unique_ptr<trainer::FilterTrainer> probe(NewProbe(*filter));
  std::string error;
  // A font that cannot be read is recorded as a failure but does not stop the function: the
  // samples gathered so far are still returned.
  EXPECT_TRUE(ForEachLabelledGlyph(
      source,
      [&](const std::string& name, int32_t label, Handle outline) {
        // The selection works on the expected label, not on the answer, so a letter mistaken for a
        // sign still counts as a wrong letter.
        if (keep && !keep(label)) return;
        GWorldPtr bitmap = MakeGlyphBitmap(nullptr, outline, nullptr);
        Sample sample{name, label, probe->BitmapBytes(bitmap), trainer_test::RunFilter(filter, bitmap)};
        // The bitmap is released before the early return below, so glyphs that are dropped do not
        // leak theirs. Both uses of it lie in the line above.
        if (bitmap != nullptr) DisposeGWorld(bitmap);
        // Dropped samples appear neither in the total nor among the confusions. Only the checks
        // that tests make on the number of glyphs can notice that some are gone.
        if (sample.found == -1) return;  // no ink: never identified
        samples.push_back(std::move(sample));
      },
      &error))
      << error;
  return samples;
}

void AddInputs(const std::vector<Sample>& samples, InputLabels* inputs) {
  // The labels form a set, so the same character drawn alike in several fonts adds nothing new. An
  // input has more than one entry only when glyphs of different labels share it.
  for (const Sample& sample : samples) (*inputs)[sample.input].insert(sample.label);
}

// The samples judged against their labels. A glyph whose input is that of
// a glyph of another label, in the same font or among the `trained` ones,
// is left out.
Accuracy Judge(const std::vector<Sample>& samples, bool characters, const InputLabels* trained = nullptr) {
  // All samples are entered before the first one is judged. Otherwise the first glyph of an
  // indistinguishable pair would be judged and only the second left out.
  InputLabels labelsOfInput;
  AddInputs(samples, &labelsOfInput);
  Accuracy result;
  for (const Sample& sample : samples) {
    const std::string text = sample.name + " (" + CodeText(sample.label, characters) + ") -> " +
                             CodeText(sample.found, characters);
    // A copy, since the labels from the trained fonts are merged into it below and must not change
    // this font's own map. The entry is sure to exist, as every sample was added above.
    std::set<int32_t> labels = labelsOfInput[sample.input];
    if (trained != nullptr) {
      const auto other = trained->find(sample.input);
      if (other != trained->end()) labels.insert(other->second.begin(), other->second.end());
    }
    // If l (108) and I (73) give the same bytes, the set is {73, 108} and both glyphs are left
    // out, even the one whose answer happens to be right.
    if (labels.size() > 1) {
      result.sameInput.push_back(text);
      continue;
    }
    ++result.total;
    if (sample.found == sample.label) {
      ++result.right;
    } else {
      // A size-only mix-up is still listed as a confusion and still lowers Share; only ShapeShare
      // forgives it.
      if (SizeOnlyPair(sample.label, sample.found)) ++result.sizeOnly;
      result.confusions.push_back(text);
    }
  }
  return result;
}

// Reads and judges one font in a single step. Without `trained`, a glyph is left out only when
// another glyph of the same font shares its input.
Accuracy Measure(OCRFilter* filter, const GlyphSource& source, bool characters, bool (*keep)(int32_t) = nullptr,
                 const InputLabels* trained = nullptr) {
  return Judge(ReadSamples(filter, source, keep), characters, trained);
}

// Shorthand for a font labelled by glyph names. The source made here only borrows `labels`, which
// is enough because it is used up within the call.
Accuracy Measure(OCRFilter* filter, const std::string& font, const trainer::LabelTable& labels, bool characters,
                 bool (*keep)(int32_t) = nullptr) {
  return Measure(filter, GlyphSource{font, &labels, nullptr}, characters, keep);
}

// The inputs of every labelled glyph of the sources, with their labels.
InputLabels TrainedInputs(const OCRFilter& filter, const std::vector<GlyphSource>& sources) {
  // Runs no filter: it only collects what the given fonts would teach. The keys come from
  // ReferenceBytes on the outline, while ReadSamples takes BitmapBytes of a bitmap. Judge looks up
  // one among the other, so both ways must give the same bytes for the same glyph.
  InputLabels inputs;
  std::unique_ptr<trainer::FilterTrainer> probe(NewProbe(filter));
  for (const GlyphSource& source : sources) {
    std::string error;
    EXPECT_TRUE(ForEachLabelledGlyph(
        source,
        [&](const std::string&, int32_t label, Handle outline) {
          inputs[probe->ReferenceBytes(outline)].insert(label);
        },
        &error))
        << error;
  }
  return inputs;
}

void Print(const char* what, const Accuracy& accuracy) {
  std::printf("%s: %d of %d distinct glyphs right (%.2f %%", what, accuracy.right, accuracy.total,
              100 * accuracy.Share());
  // Shown only when there is such a confusion, as the two percentages are equal otherwise.
  if (accuracy.sizeOnly) std::printf(", %.2f %% counting size-only letter pairs", 100 * accuracy.ShapeShare());
  std::printf(")\n");
  for (const std::string& confusion : accuracy.confusions) std::printf("  confused: %s\n", confusion.c_str());
  for (const std::string& same : accuracy.sameInput)
    std::printf("  same input as a glyph of another label: %s\n", same.c_str());
}

// Accepts 10 digits and twice 26 letters, 62 codes in all, which is the total that the tests using
// this selection expect.
bool IsLetterOrDigit(int32_t code) {
  return (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z');
}

trainer::LabelTable SymbolLabels() {
  trainer::LabelTable labels;
  std::string error;
  // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot stand
  // in a function that returns one. After a failed read the caller goes on with whatever the table
  // holds.
  EXPECT_TRUE(trainer::ReadSymbolLabels(kLabels + "emmentaler.txt", &labels, &error)) << error;
  return labels;
}

trainer::LabelTable CharacterLabels() {
  trainer::LabelTable labels;
  std::string error;
  EXPECT_TRUE(trainer::ReadCharacterLabels(kLabels + "text_glyphs.txt", &labels, &error)) << error;
  return labels;
}

// `table` is a file name within the labels folder. `text` selects the form of its lines: a glyph
// name and a code point for text, a code point and a symbol name for music.
std::vector<trainer::CodePointLabel> CodePointLabels(const char* table, bool text) {
  std::vector<trainer::CodePointLabel> labels;
  std::string error;
  EXPECT_TRUE(trainer::ReadCodePointLabels(kLabels + table, text, &labels, &error)) << error;
  return labels;
}

// Faces that are not installed are left out silently, and the others keep the order of `faces`.
// That order carries through to the training sources, where one test relies on it.
std::vector<std::string> Installed(const std::string& folder, const std::vector<std::string>& faces,
                                   const char* extension) {
  std::vector<std::string> paths;
  for (const std::string& face : faces)
    if (Exists(folder + face + extension)) paths.push_back(folder + face + extension);
  return paths;
}

// The fonts the build trains the filters with, as far as they are installed
// (cmake/data_tree.cmake and cmake/filters/fonts.cmake).
std::vector<std::string> UrwTextFaces() {
  // A face listed here but not used by the build can fail the test that wants every trained
  // character right, since the filter never learned its shapes. A trained face missing here is
  // merely not tested.
  return Installed(kUrw,
                   {"C059-Roman", "C059-Italic", "C059-Bold", "C059-BdIta", "NimbusRoman-Regular",
                    "NimbusRoman-Italic", "NimbusRoman-Bold", "NimbusRoman-BoldItalic", "NimbusSans-Regular",
                    "NimbusSans-Italic", "NimbusSans-Bold", "NimbusSans-BoldItalic", "NimbusSansNarrow-Regular",
                    "NimbusSansNarrow-Oblique", "NimbusSansNarrow-Bold", "NimbusSansNarrow-BoldOblique",
                    "NimbusMonoPS-Regular", "NimbusMonoPS-Italic", "NimbusMonoPS-Bold", "NimbusMonoPS-BoldItalic",
                    "P052-Roman", "P052-Italic", "P052-Bold", "P052-BoldItalic", "URWBookman-Light",
                    "URWBookman-LightItalic", "URWBookman-Demi", "URWBookman-DemiItalic", "URWGothic-Book",
                    "URWGothic-BookOblique", "URWGothic-Demi", "URWGothic-DemiOblique"},
                   ".t1");
}

std::vector<std::string> UnicodeMusicFonts() {
  // FreeSerif first, then DejaVu. The text sources use the same list as their first TrueType
  // fonts, so a font added here is also expected to be in the trained text filter.
  std::vector<std::string> fonts =
      Installed(kFreeFont, {"FreeSerif", "FreeSerifBold", "FreeSerifItalic", "FreeSerifBoldItalic"}, ".ttf");
  for (const std::string& font : Installed(kDejaVu,
                                           {"DejaVuSans", "DejaVuSans-Bold", "DejaVuSerif", "DejaVuSerif-Bold",
                                            "DejaVuSansMono", "DejaVuSansMono-Bold"},
                                           ".ttf"))
    fonts.push_back(font);
  return fonts;
}

std::string LiberationFolder() {
  // The first folder that holds the regular sans face wins, so fonts are never mixed from both. An
  // empty result means that neither has it.
  for (const char* folder : {"/usr/share/fonts/truetype/liberation2/", "/usr/share/fonts/truetype/liberation/"})
    if (Exists(std::string(folder) + "LiberationSans-Regular.ttf")) return folder;
  return {};
}

std::vector<std::string> TrueTypeTextFonts() {
  std::vector<std::string> fonts = UnicodeMusicFonts();
  const std::string liberation = LiberationFolder();
  // Stops here because an empty folder would turn the face names below into paths relative to the
  // current folder.
  if (liberation.empty()) return fonts;
  std::vector<std::string> faces;
  // Three families by four styles give 12 names, such as LiberationSans-BoldItalic. Installed then
  // drops those that have no file.
  for (const char* family : {"LiberationSans", "LiberationSerif", "LiberationMono"})
    for (const char* style : {"Regular", "Bold", "Italic", "BoldItalic"})
      faces.push_back(std::string(family) + "-" + style);
  for (const std::string& font : Installed(liberation, faces, ".ttf")) fonts.push_back(font);
  return fonts;
}

// The Alphanum sources: URW faces by glyph name, then the TrueType faces by
// code point, less the fonts `without`.
std::vector<GlyphSource> TextSources(const trainer::LabelTable& names,
                                     const std::vector<trainer::CodePointLabel>& points,
                                     const std::set<std::string>& without = {}) {
  // `without` is compared with full paths, so a bare face name would exclude nothing. The URW
  // faces must stay in front: a test trains on them first and then continues with the remainder of
  // this list. The sources keep pointers to both tables, which the caller has to keep alive.
  std::vector<GlyphSource> sources;
  for (const std::string& font : UrwTextFaces())
    if (!without.count(font)) sources.push_back({font, &names, nullptr});
  for (const std::string& font : TrueTypeTextFonts())
    if (!without.count(font)) sources.push_back({font, nullptr, &points});
  return sources;
}

// Feeds the labelled glyphs to the trainer in source order. The first unreadable font ends the run
// with a recorded failure; glyphs added before it stay in the trainer.
bool Train(trainer::FilterTrainer* training, const std::vector<GlyphSource>& sources) {
  for (const GlyphSource& source : sources) {
    std::string error;
    const bool read = ForEachLabelledGlyph(
        source,
        [&](const std::string& name, int32_t label, Handle outline) { training->AddGlyph(label, name, outline); },
        &error);
    if (!read) {
      ADD_FAILURE() << error;
      return false;
    }
  }
  return true;
}

// The short form for runs over many faces: glyphs left out are only counted here, where Print
// lists each one.
void PrintSummary(const std::string& what, const Accuracy& accuracy) {
  std::printf("%s: %d of %d right, %zu left out (same input as a glyph of another label)\n", what.c_str(),
              accuracy.right, accuracy.total, accuracy.sameInput.size());
  for (const std::string& confusion : accuracy.confusions) std::printf("  confused: %s\n", confusion.c_str());
}

// A path without a slash comes back whole, because rfind then gives npos and npos + 1 wraps to 0.
std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

class TemporaryFolder {
 public:
  TemporaryFolder() {
    // mkdtemp writes the chosen name over the six X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/korvalin-trainer-XXXXXX";
    const char* made = mkdtemp(pattern);
    // The slash is stored with the path so that tests can append a file name directly. When the
    // folder cannot be made the path is empty, which a test can check before it writes.
    path_ = made ? std::string(made) + "/" : std::string();
  }
  ~TemporaryFolder() {
    for (const std::string& file : Glob(path_ + "*")) std::remove(file.c_str());
    if (!path_.empty()) rmdir(path_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Reads the bytes unchanged. A file that cannot be opened gives an empty string and no error, so
// callers must tell that case apart themselves.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// ---- The filters the build made ----

TEST(TrainedFilters, MusicSymbolsLoadsAsTheProgramReadsIt) {
  if (!Exists(kOcrData + "MusicSymbols.flt")) GTEST_SKIP() << "MusicSymbols.flt not made (lilypond-fonts missing)";
  FilterPtr filter = LoadFromFolder(kOcrData, "MusicSymbols.flt");
  // Fatal, as everything below reads through the pointer.
  ASSERT_TRUE(filter);
  EXPECT_EQ(filter->FilterName, "MusicSymbols");
  EXPECT_EQ(filter->FilterVersion, "1.0");
  EXPECT_EQ(filter->FilterBuild, "1");
  EXPECT_EQ(filter->FilterDate, "2026-12-13");
  EXPECT_EQ(filter->windowWidth, 20);
  EXPECT_EQ(filter->windowHeight, 24);
  EXPECT_EQ(filter->ScalingType, 1);
  ASSERT_TRUE(filter->dfilter && filter->dfilter->meanSquare);
  const DFilter& d = *filter->dfilter;
  EXPECT_EQ(d.type, kMeanSquareFilter);
  // One input for each cell of the window: 20 * 24 = 480. The next line ties the filter's input
  // count to the same number.
  EXPECT_EQ(d.meanSquare->refSize, 20 * 24);
  EXPECT_EQ(d.inputCount, d.meanSquare->refSize);
  EXPECT_EQ(size_t(d.outputCount), filter->outputs.size());
  EXPECT_GT(d.meanSquare->references.size(), 200u);
  // Holds the distinct output rows that references point to. Each index is checked against the
  // number of rows before it goes in, so equal sizes below prove that no row is without a
  // reference.
  std::set<int32_t> used;
  for (const MeanSquareReference& reference : d.meanSquare->references) {
    ASSERT_GE(reference.output, 0);
    ASSERT_LT(size_t(reference.output), filter->outputs.size());
    ASSERT_NE(reference.pixels, nullptr);
    used.insert(reference.output);
  }
  EXPECT_EQ(used.size(), filter->outputs.size()) << "every output has a reference";
  for (size_t i = 0; i < filter->outputs.size(); ++i) {
    const FilterOutputRow& row = filter->outputs[i];
    // The name stored in the file must still be the one the program gives this code, so a renamed
    // symbol shows up here until the filter is made again.
    EXPECT_EQ(row.name, GetSymbolCodeName(row.code));
    if (i == 0) continue;
    // The comparison is strict, so it also rules out two rows with the same code.
    EXPECT_LT(filter->outputs[i - 1].code, row.code) << "outputs in ascending code order";
  }
}

TEST(TrainedFilters, MusicSymbolsIdentifiesEmmentalerGlyphs) {
  if (!Exists(kOcrData + "MusicSymbols.flt")) GTEST_SKIP() << "MusicSymbols.flt not made (lilypond-fonts missing)";
  FilterPtr filter = LoadFromFolder(kOcrData, "MusicSymbols.flt");
  ASSERT_TRUE(filter);
  const trainer::LabelTable labels = SymbolLabels();
  for (const char* size : {"emmentaler-20", "emmentaler-11"}) {
    const std::string font = EmmentalerSize(size);
    ASSERT_FALSE(font.empty());
    const Accuracy accuracy = Measure(filter.get(), font, labels, false);
    Print(size, accuracy);
    // Keeps a high share from resting on a handful of glyphs, for instance when most names no
    // longer match the label table.
    EXPECT_GT(accuracy.total, 150);
    // With 151 glyphs judged, one wrong answer gives 0.993 and passes, while two give 0.987 and
    // fail.
    EXPECT_GE(accuracy.Share(), 0.99) << size;
  }
}

TEST(TrainedFilters, AlphanumIdentifiesLettersAndDigits) {
  if (!Exists(kOcrData + "Alphanum.flt")) GTEST_SKIP() << "Alphanum.flt not made (fonts-urw-base35 missing)";
  FilterPtr filter = LoadFromFolder(kOcrData, "Alphanum.flt");
  ASSERT_TRUE(filter);
  EXPECT_EQ(filter->FilterName, "Alphanum");
  const trainer::LabelTable labels = CharacterLabels();
  for (const char* face : {"NimbusRoman-Regular", "NimbusSans-Bold"}) {
    const Accuracy accuracy = Measure(filter.get(), kUrw + face + ".t1", labels, true, IsLetterOrDigit);
    Print(face, accuracy);
    // An exact count: no letter or digit of these faces may be missing, without ink, or left out
    // because another one gives the same input.
    EXPECT_EQ(accuracy.total, 62);
    // Out of 62 a single error already gives 61 / 62 = 0.984, so in effect all of them have to be
    // right.
    EXPECT_GE(accuracy.Share(), 0.99) << face;
  }
}

// Every Unicode music character of FreeSerif and DejaVu that was trained
// identifies to its label. One whose input Emmentaler (trained first) or
// another trained glyph gives under another label cannot, and is counted.
TEST(TrainedFilters, MusicSymbolsIdentifiesUnicodeMusicCharacters) {
  if (!Exists(kOcrData + "MusicSymbols.flt")) GTEST_SKIP() << "MusicSymbols.flt not made (lilypond-fonts missing)";
  const std::vector<std::string> fonts = UnicodeMusicFonts();
  if (fonts.empty()) GTEST_SKIP() << "no Unicode music font installed (fonts-freefont-ttf, fonts-dejavu-core)";
  FilterPtr filter = LoadFromFolder(kOcrData, "MusicSymbols.flt");
  ASSERT_TRUE(filter);
  const trainer::LabelTable names = SymbolLabels();
  const std::vector<trainer::CodePointLabel> points = CodePointLabels("unicode_music.txt", false);
  std::vector<GlyphSource> emmentaler;
  for (const std::string& font : EmmentalerFonts()) emmentaler.push_back({font, &names, nullptr});
  // Starts with the Emmentaler inputs alone; the loop below adds those of the Unicode fonts. Judge
  // needs the whole trained set, as a clash may come from any font in it.
  InputLabels inputs = TrainedInputs(*filter, emmentaler);
  // Each Unicode font is read once: it is also in the trained set.
  std::vector<std::vector<Sample>> samples;
  // Reading and judging are separate loops on purpose: the first font may clash with a glyph of
  // the last, which is known only once all have been read.
  for (const std::string& font : fonts) {
    samples.push_back(ReadSamples(filter.get(), GlyphSource{font, nullptr, &points}));
    AddInputs(samples.back(), &inputs);
  }
  int right = 0, total = 0, sameInput = 0;
  for (size_t f = 0; f < fonts.size(); ++f) {
    const std::string& font = fonts[f];
    const Accuracy accuracy = Judge(samples[f], false, &inputs);
    Print(BaseName(font).c_str(), accuracy);
    // No tolerance here. Inputs with two labels are already taken out, so each glyph that remains
    // was trained under one label only and has to come back with it.
    EXPECT_EQ(accuracy.right, accuracy.total) << font;
    right += accuracy.right;
    total += accuracy.total;
    sameInput += int(accuracy.sameInput.size());
  }
  std::printf("Unicode music characters: %d of %d right, %d with the input of another label\n", right, total,
              sameInput);
  // The count is demanded only when FreeSerif is there, since the DejaVu fonts alone may hold
  // fewer of these characters. A character present in several fonts counts once for each.
  if (Exists(kFreeFont + "FreeSerif.ttf")) {
    EXPECT_GT(total, 80) << "FreeSerif's Musical Symbols block";
  }
}

// Every letter, digit and sign of every trained text face (URW by glyph
// name, DejaVu, FreeSerif and Liberation by code point) identifies to its
// character, but those whose input another character shares (l and I of a
// sans face, o and O ...).
TEST(TrainedFilters, AlphanumIdentifiesEveryTrainedCharacter) {
  if (!Exists(kOcrData + "Alphanum.flt")) GTEST_SKIP() << "Alphanum.flt not made (fonts-urw-base35 missing)";
  FilterPtr filter = LoadFromFolder(kOcrData, "Alphanum.flt");
  ASSERT_TRUE(filter);
  const trainer::LabelTable names = CharacterLabels();
  const std::vector<trainer::CodePointLabel> points = CodePointLabels("text_glyphs.txt", true);
  const std::vector<GlyphSource> sources = TextSources(names, points);
  // Each glyph is read once: the sources are also the trained set.
  std::vector<std::vector<Sample>> samples;
  InputLabels inputs;
  // As in the music test, all faces are read before any is judged, so that an input shared between
  // two faces under different labels is known in time.
  for (const GlyphSource& source : sources) {
    samples.push_back(ReadSamples(filter.get(), source));
    AddInputs(samples.back(), &inputs);
  }
  int right = 0, total = 0, sameInput = 0;
  for (size_t s = 0; s < sources.size(); ++s) {
    const GlyphSource& source = sources[s];
    const Accuracy accuracy = Judge(samples[s], true, &inputs);
    PrintSummary(BaseName(source.font), accuracy);
    EXPECT_EQ(accuracy.right, accuracy.total) << source.font;
    // Guards against a face losing most of its glyphs as ambiguous. The table has 94 characters;
    // if all 16 letters of the size-only pairs were left out, 78 would still be judged.
    EXPECT_GT(accuracy.total, 60) << source.font;
    right += accuracy.right;
    total += accuracy.total;
    sameInput += int(accuracy.sameInput.size());
  }
  std::printf("Alphanum, every trained face: %d of %d characters right, %d left out\n", right, total, sameInput);
}

// The program's own identification finds the built filters in its OCR data
// folder by their names, shows the music filter's version, and answers as
// the filter run does.
TEST(TrainedFilters, IdentifyGlyphUsesTheBuiltFilters) {
  if (!Exists(kOcrData + "MusicSymbols.flt") || !Exists(kOcrData + "Alphanum.flt"))
    GTEST_SKIP() << "trained filters not made (lilypond-fonts or fonts-urw-base35 missing)";
  // Opened on the built data folder, and kept to the end of the test because the version text and
  // each IdentifyGlyph call below depend on it.
  trainer_test::IdentificationScope scope;
  ASSERT_TRUE(scope.Open(kOcrData));

  // Room for three filter strings of the greatest length, plus 16 bytes for the fixed parts: the
  // word between the first two, the comma and space, and the final zero need 10.
  char version[kFilterStringMax * 3 + 16];
  GetMusicFilterVersionText(version, sizeof version);
  EXPECT_STREQ(version, "1.0 Build 1, 2026-12-13");

  // One font for each kind of identification. `file` names the filter that IdentifyGlyph is
  // expected to pick for that kind, so it can be loaded again on its own for comparison.
  struct Case {
    std::string font;
    bool musical;
    trainer::LabelTable labels;
    const char* file;
  } cases[] = {
      {EmmentalerSize("emmentaler-16"), true, SymbolLabels(), "MusicSymbols.flt"},
      {kUrw + "NimbusRoman-Italic.t1", false, CharacterLabels(), "Alphanum.flt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    // A second copy of the filter, loaded apart from the one the program uses, supplies the
    // expected answers.
    FilterPtr filter = LoadFromFolder(kOcrData, c.file);
    ASSERT_TRUE(filter);
    int identified = 0, labelled = 0;
    std::string error;
    ASSERT_TRUE(trainer::ForEachFontGlyph(
        c.font,
        [&](const std::string& name, Handle outline) {
          const int32_t label = trainer::LookUpLabel(c.labels, name);
          if (label < 0) return;
          GlyphInfo info{};
          // Preset to the index that is passed to IdentifyGlyph, so the check further down sees
          // whether a musical glyph was moved to the music font.
          info.fontIndex = 7;
          IdentifyGlyph(7, c.musical, false, false, nullptr, outline, &info, nullptr);
          const int32_t expected = Identify(filter.get(), outline);
          // Compared with the direct filter run and not with the label. This test asks whether
          // both paths agree; how many answers are correct is only counted and printed.
          EXPECT_EQ(c.musical ? info.symbolCode : int32_t(info.textChar), expected) << name;
          if (c.musical) {
            EXPECT_EQ(info.fontIndex, MusicFontIndex()) << name;
          }
          ++identified;
          if (expected == label) ++labelled;
        },
        &error))
        << error;
    std::printf("%s through IdentifyGlyph: %d of %d glyphs give their label\n", c.font.c_str(), labelled,
                identified);
    // Without this the test would pass on a font in which no glyph has a label, as the checks in
    // the visitor would never run.
    EXPECT_GT(identified, 60);
  }

}

// ---- Fonts the filter never saw ----

TEST(HeldOutFonts, OpticalSizeLeftOutOfTrainingIdentifies) {
  if (EmmentalerFonts().empty()) GTEST_SKIP() << "Emmentaler fonts not installed (lilypond-fonts)";
  const trainer::LabelTable labels = SymbolLabels();
  // Each size's glyphs are drawn once and trained from their bytes, in the
  // order AddFont gives them.
  trainer::TrainerOptions options;
  options.filterName = "MusicSymbols";
  struct Glyph {
    int32_t label;
    std::string name;
    std::vector<uint8_t> bytes;
  };
  // Keyed by font path. Drawing the glyphs once and keeping their bytes spares the three trainings
  // below from reading every font again.
  std::map<std::string, std::vector<Glyph>> glyphs;
  {
    // Built from the same options as the trainers below, so that its bytes fit their window when
    // they are handed over as references.
    trainer::FilterTrainer probe(options);
    for (const std::string& font : EmmentalerFonts()) {
      std::string error;
      ASSERT_TRUE(trainer::ForEachFontGlyph(
          font,
          [&](const std::string& name, Handle outline) {
            const int32_t label = trainer::LookUpLabel(labels, name);
            if (label >= 0) glyphs[font].push_back({label, name, probe.ReferenceBytes(outline)});
          },
          &error))
          << error;
    }
  }
  // The smallest and the largest size differ most from the others.
  for (const char* size : {"emmentaler-11", "emmentaler-20", "emmentaler-26"}) {
    const std::string heldOut = EmmentalerSize(size);
    ASSERT_FALSE(heldOut.empty()) << size;
    trainer::FilterTrainer training(options);
    // Walks the list of fonts and not the map, so the references go in following the order of the
    // list and not the order of the map's keys.
    for (const std::string& font : EmmentalerFonts()) {
      if (font == heldOut) continue;
      for (const Glyph& glyph : glyphs[font]) training.AddReference(glyph.label, glyph.name, glyph.bytes);
    }
    // The result belongs to the caller, hence the owning pointer.
    FilterPtr filter(training.MakeFilter());
    const Accuracy accuracy = Measure(filter.get(), heldOut, labels, false);
    Print((std::string(size) + " held out").c_str(), accuracy);
    // Looser than the 0.99 asked of trained sizes, because the shapes of this size are new to the
    // filter: of 200 glyphs up to 6 may be wrong.
    EXPECT_GE(accuracy.Share(), 0.97) << size;
  }
}

TEST(HeldOutFonts, TextFaceLeftOutOfTrainingIdentifiesLettersAndDigits) {
  const std::string heldOut = kUrw + "NimbusSans-Regular.t1";
  if (!Exists(heldOut)) GTEST_SKIP() << "URW base 35 fonts not installed (fonts-urw-base35)";
  const trainer::LabelTable labels = CharacterLabels();
  trainer::TrainerOptions options;
  options.filterName = "Alphanum";
  options.textOutputs = true;
  trainer::FilterTrainer training(options);
  std::string error;
  // The training includes the bold and the narrow cut of the held-out family, so its general
  // shapes are known even though the face itself is not.
  for (const char* face : {"NimbusRoman-Regular", "NimbusRoman-Bold", "C059-Roman", "P052-Roman",
                           "URWGothic-Book", "NimbusSansNarrow-Regular", "NimbusSans-Bold", "URWBookman-Light"})
    ASSERT_TRUE(training.AddFont(kUrw + face + ".t1", labels, &error)) << error;
  FilterPtr filter(training.MakeFilter());
  const Accuracy accuracy = Measure(filter.get(), heldOut, labels, true, IsLetterOrDigit);
  Print("NimbusSans-Regular held out", accuracy);
  // Letters that only their size tells apart (o O, s S, l I ...) are lost
  // to the aspect-keeping window.
  EXPECT_GE(accuracy.ShapeShare(), 0.9);
}

// A sans face of URW and one of Liberation left out of the shipped text
// sources: their letters and digits, identified by a filter trained on the
// rest, once from URW alone and once with the TrueType faces added.
TEST(HeldOutFonts, TextFacesLeftOutOfTheShippedSourcesIdentifyLettersAndDigits) {
  const std::string urwHeldOut = kUrw + "NimbusSans-Regular.t1";
  const std::string liberation = LiberationFolder();
  if (!Exists(urwHeldOut) || liberation.empty())
    GTEST_SKIP() << "URW base 35 or Liberation not installed (fonts-urw-base35, fonts-liberation2)";
  const std::string liberationHeldOut = liberation + "LiberationSans-Regular.ttf";
  const trainer::LabelTable names = CharacterLabels();
  const std::vector<trainer::CodePointLabel> points = CodePointLabels("text_glyphs.txt", true);
  // Each face is labelled in the way it would be as a training source: the URW one by glyph name,
  // the Liberation one through its character map.
  const std::vector<GlyphSource> heldOut = {{urwHeldOut, &names, nullptr}, {liberationHeldOut, nullptr, &points}};

  std::vector<GlyphSource> urwOnly;
  for (const std::string& font : UrwTextFaces())
    if (font != urwHeldOut) urwOnly.push_back({font, &names, nullptr});
  const struct {
    const char* what;
    std::vector<GlyphSource> sources;
  } trainings[] = {
      {"URW faces only", urwOnly},
      {"URW and TrueType faces", TextSources(names, points, {urwHeldOut, liberationHeldOut})},
  };
  // First index the training, second the held-out face, so that one face can be compared across
  // both trainings at the end.
  double share[2][2] = {};
  // The second training's sources begin with the first's: one trainer
  // takes the URW faces, gives the first filter, then takes the rest.
  trainer::TrainerOptions options;
  options.filterName = "Alphanum";
  options.textOutputs = true;
  trainer::FilterTrainer training(options);
  // How many sources the trainer has already taken. With all 32 URW faces installed the first
  // round takes 31, and the second goes on from index 31.
  size_t trained = 0;
  for (size_t t = 0; t < 2; ++t) {
    const std::vector<GlyphSource>& sources = trainings[t].sources;
    // Checked before the loop below, which would otherwise read past the end of a shorter list.
    ASSERT_LE(trained, sources.size());
    // Proves that the second list begins with the first. Were the order different, the offset
    // below would skip fonts that were never trained and train others twice. In the first round
    // there is nothing to compare.
    for (size_t i = 0; i < trained; ++i) ASSERT_EQ(sources[i].font, trainings[0].sources[i].font);
    ASSERT_TRUE(Train(&training, std::vector<GlyphSource>(sources.begin() + long(trained), sources.end())));
    trained = sources.size();
    // Called twice on one trainer, so making a filter must leave the trainer able to take more
    // glyphs.
    FilterPtr filter(training.MakeFilter());
    for (size_t h = 0; h < heldOut.size(); ++h) {
      const Accuracy accuracy = Measure(filter.get(), heldOut[h], true, IsLetterOrDigit);
      Print((BaseName(heldOut[h].font) + " held out, trained on " + trainings[t].what).c_str(), accuracy);
      // Judged and left-out glyphs together must be the 62 letters and digits, so none was lost
      // through a missing label or an empty drawing.
      EXPECT_EQ(accuracy.total + int(accuracy.sameInput.size()), 62) << heldOut[h].font;
      share[t][h] = accuracy.ShapeShare();
    }
  }
  // Letters that only their size tells apart (o O, s S, l I ...) are lost
  // to the aspect-keeping window; the TrueType faces add shapes, never
  // lose the URW face's own.
  for (size_t h = 0; h < heldOut.size(); ++h) {
    EXPECT_GE(share[1][h], 0.9) << heldOut[h].font;
    // The two shares can be compared because they have the same denominator: which glyphs are left
    // out depends only on the held-out face's own inputs, not on the training.
    EXPECT_GE(share[1][h], share[0][h]) << heldOut[h].font;
  }
}

// ---- The trainer ----

TEST(FilterTrainer, SameSourcesGiveSameBytesAndTheReaderGetsTheSameFilter) {
  const std::string font = EmmentalerSize("emmentaler-11");
  if (font.empty()) GTEST_SKIP() << "Emmentaler fonts not installed (lilypond-fonts)";
  TemporaryFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const trainer::LabelTable labels = SymbolLabels();
  std::string error;
  FilterPtr made[2];
  // Each run starts with a new trainer, so equal files cannot come from state that the first run
  // left behind.
  for (int run = 0; run < 2; ++run) {
    trainer::TrainerOptions options;
    options.filterName = "MusicSymbols";
    trainer::FilterTrainer training(options);
    ASSERT_TRUE(training.AddFont(font, labels, &error)) << error;
    made[run].reset(training.MakeFilter());
    ASSERT_TRUE(trainer::WriteFilterFile(*made[run], folder.path() + "run" + std::to_string(run) + ".flt", &error))
        << error;
  }
  const std::string first = ReadAll(folder.path() + "run0.flt");
  // Needed because ReadAll gives an empty string for a missing file, and two missing files would
  // compare equal.
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(first, ReadAll(folder.path() + "run1.flt"));

  // The second half of the test: the file is read back by the program's loader and compared with
  // the filter in memory, first the references and then the output rows.
  FilterPtr read = LoadFromFolder(folder.path(), "run0.flt");
  ASSERT_TRUE(read && read->dfilter && read->dfilter->meanSquare);
  const MeanSquareFilter& written = *made[0]->dfilter->meanSquare;
  const MeanSquareFilter& back = *read->dfilter->meanSquare;
  // Fatal, because the loop below indexes both lists with the same i.
  ASSERT_EQ(back.references.size(), written.references.size());
  for (size_t i = 0; i < back.references.size(); ++i) {
    EXPECT_EQ(back.references[i].output, written.references[i].output);
    const uint8_t* pixels = written.references[i].pixels;
    EXPECT_TRUE(std::equal(pixels, pixels + written.refSize, back.references[i].pixels)) << "reference " << i;
  }
  ASSERT_EQ(read->outputs.size(), made[0]->outputs.size());
  for (size_t i = 0; i < read->outputs.size(); ++i) {
    EXPECT_EQ(read->outputs[i].code, made[0]->outputs[i].code);
    EXPECT_EQ(read->outputs[i].name, made[0]->outputs[i].name);
    EXPECT_EQ(read->outputs[i].kind, 0);
    EXPECT_EQ(read->outputs[i].group, 0);
  }
}

// "pedal.*" is the literal name of one Emmentaler glyph: read as a pattern it
// turned the letters and the period of "Ped." into pedal releases.
TEST(FilterTrainer, LabelNamesAreLiteralAndOnlyFamiliesMatchPrefixes) {
  TemporaryFolder folder;
  const std::string path = folder.path() + "labels.txt";
  // The stream is a temporary that is closed at the end of this statement, so the text is on disk
  // before the reader opens the file.
  std::ofstream(path) << "# comment\npedal.Ped PEDAL_ON\npedal.* PEDAL_OFF\npedal.. POINTE\n\n"
                         "brace1 CLE_SOL\nbrace* Accolade family  # trailing\n";
  trainer::LabelTable labels;
  std::string error;
  ASSERT_TRUE(trainer::ReadSymbolLabels(path, &labels, &error)) << error;
  // Only a row marked as a family matches by prefix, and what follows the prefix may be empty:
  // brace* takes both brace575 and brace. pedal.M finds no literal row and no family, so it gives
  // -1.
  const struct {
    const char* glyph;
    int32_t code;
  } cases[] = {
      {"pedal.Ped", GetSymbolCodeByName("PEDAL_ON")},
      {"pedal.*", GetSymbolCodeByName("PEDAL_OFF")},
      {"pedal..", GetSymbolCodeByName("POINTE")},
      {"pedal.M", -1},
      {"pedal.", -1},
      {"brace575", GetSymbolCodeByName("Accolade")},
      {"brace", GetSymbolCodeByName("Accolade")},
      {"brace1", GetSymbolCodeByName("CLE_SOL")},  // a literal row wins over its family
      {"clefs.G", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(trainer::LookUpLabel(labels, c.glyph), c.code) << c.glyph;
}

TEST(FilterTrainer, CharacterLabelsKeepPrintableAscii) {
  TemporaryFolder folder;
  const std::string path = folder.path() + "labels.txt";
  // Only U+0021 to U+007E are kept. Space lies just below that range and the tilde is its last
  // character. Lines outside it are dropped without an error, so the read still succeeds.
  std::ofstream(path) << "A U+0041\nspace U+0020\nEuro U+20AC\nAgrave U+00C0\nasciitilde U+007E\n";
  trainer::LabelTable labels;
  std::string error;
  ASSERT_TRUE(trainer::ReadCharacterLabels(path, &labels, &error)) << error;
  EXPECT_EQ(trainer::LookUpLabel(labels, "A"), 'A');
  EXPECT_EQ(trainer::LookUpLabel(labels, "asciitilde"), '~');
  EXPECT_EQ(trainer::LookUpLabel(labels, "space"), -1);
  EXPECT_EQ(trainer::LookUpLabel(labels, "Euro"), -1);
  EXPECT_EQ(trainer::LookUpLabel(labels, "Agrave"), -1);
}

TEST(FilterTrainer, BadLabelLinesAreRefusedWithTheirLine) {
  struct Case {
    bool characters;
    const char* text;
    const char* message;
  } cases[] = {
      {false, "clefs.G CLE_SOL\nclefs.F NO_SUCH_SYMBOL\n", ":2: unknown symbol name NO_SUCH_SYMBOL"},
      {false, "clefs.G\n", ":1: expected two fields"},
      {false, "clefs.G CLE_SOL extra\n", ":1: third field extra is not \"family\""},
      {false, "clefs.G CLE_SOL family x\n", ":1: expected two fields"},
      {false, "brace Accolade family\n", ":1: family brace does not end in '*'"},
      {true, "A 0041\n", ":1: bad code point 0041"},
      {true, "A U+12G\n", ":1: bad code point U+12G"},
      {true, "A U+7FFFFFFF\n", ":1: bad code point U+7FFFFFFF"},
  };
  TemporaryFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string path = folder.path() + "labels.txt";
    // The same file is used for each case; opening it for output empties it, so nothing of the
    // previous text remains.
    std::ofstream(path) << c.text;
    trainer::LabelTable labels;
    std::string error;
    const bool read = c.characters ? trainer::ReadCharacterLabels(path, &labels, &error)
                                   : trainer::ReadSymbolLabels(path, &labels, &error);
    EXPECT_FALSE(read);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  trainer::LabelTable labels;
  std::string error;
  // This name is never written in the folder, so the reader fails on opening and not on a line.
  EXPECT_FALSE(trainer::ReadSymbolLabels(folder.path() + "absent.txt", &labels, &error));
  EXPECT_NE(error.find("cannot be opened"), std::string::npos) << error;
}

TEST(FilterTrainer, FilesThatAreNoReadableFontAreRefused) {
  // Contents with zero bytes are built with an explicit length, since a string made from a plain
  // literal would end at the first zero. The length must be corrected along with the bytes.
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"text.otf", "hello, world", "neither an OpenType/CFF nor a Type 1 font"},
      {"empty.otf", "", "empty or too large"},
      {"short.otf", std::string("OTTO\0\0", 6), "too short"},
      // 4096 tables announced in a 12-byte file.
      {"directory.otf", std::string("OTTO\x10\0\0\0\0\0\0\0", 12), "table directory beyond the end"},
      // One CFF table whose length runs past the end.
      {"table.otf",
       std::string("OTTO\0\1\0\0\0\0\0\0", 12) + std::string("CFF \0\0\0\0\0\0\0\x1c\x7f\xff\xff\xff", 16),
       "CFF table beyond the end"},
      {"truetype.ttf", std::string("\0\1\0\0\0\0\0\0\0\0\0\0", 12), "no CFF table"},
  };
  TemporaryFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.path() + c.name;
    std::ofstream(path, std::ios::binary) << c.bytes;
    std::string error;
    int visited = 0;
    EXPECT_FALSE(trainer::ForEachFontGlyph(path, [&](const std::string&, Handle) { ++visited; }, &error));
    // A refused file must be turned down before the visitor gets a glyph, so that nothing of it
    // can reach a filter.
    EXPECT_EQ(visited, 0);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

// The character map of an OpenType/CFF face leads to the very glyphs its
// glyph names give: the same outline bytes for every printable character.
TEST(CodePointFonts, CharacterMapOfACffFontFindsTheNamedGlyphs) {
  const std::string font = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
  if (!Exists(font)) GTEST_SKIP() << "URW base 35 OpenType fonts not installed (fonts-urw-base35)";
  const trainer::LabelTable names = CharacterLabels();
  const std::vector<trainer::CodePointLabel> points = CodePointLabels("text_glyphs.txt", true);
  trainer::TrainerOptions options;
  // One probe serves both passes. The bytes are comparable only because window and scaling are the
  // same for each.
  trainer::FilterTrainer probe(options);
  std::map<int32_t, std::vector<uint8_t>> byName, byPoint;
  std::string error;
  ASSERT_TRUE(trainer::ForEachFontGlyph(
      font,
      [&](const std::string& name, Handle outline) {
        const int32_t code = trainer::LookUpLabel(names, name);
        if (code >= 0) byName[code] = probe.ReferenceBytes(outline);
      },
      &error))
      << error;
  std::set<std::string> glyphNames;
  ASSERT_TRUE(trainer::ForEachCodePointGlyph(
      font, points,
      [&](const trainer::CodePointLabel& label, Handle outline) {
        // For text labels the code is the code point itself, which is what lets both maps use it
        // as their key.
        EXPECT_EQ(label.point, uint32_t(label.code));
        glyphNames.insert(label.glyphName);
        byPoint[label.code] = probe.ReferenceBytes(outline);
      },
      &error))
      << error;
  // From 0x21 to 0x7E there are 126 - 33 + 1 = 94 characters. The exact count keeps the comparison
  // below from passing on two maps that are both incomplete.
  EXPECT_EQ(byPoint.size(), 94u) << "every printable ASCII character";
  // Compares keys and outline bytes at once, so a character missing on one side fails just as a
  // different shape does.
  EXPECT_EQ(byPoint, byName);
  EXPECT_TRUE(glyphNames.count("A") && glyphNames.count("zero") && glyphNames.count("asciitilde"));
}

// A TrueType face: the Musical Symbols block lies beyond 16 bits, in the
// 32-bit subtable of the character map.
TEST(CodePointFonts, MusicCharactersBeyondSixteenBitsAreFound) {
  const std::string font = kFreeFont + "FreeSerif.ttf";
  if (!Exists(font)) GTEST_SKIP() << "FreeSerif not installed (fonts-freefont-ttf)";
  const std::vector<trainer::CodePointLabel> points = CodePointLabels("unicode_music.txt", false);
  // Keyed by code point in 32 bits, because 0x1D11E does not fit in 16.
  std::map<uint32_t, int32_t> found;
  std::string error;
  ASSERT_TRUE(trainer::ForEachCodePointGlyph(
      font, points, [&](const trainer::CodePointLabel& label, Handle) { found[label.point] = label.code; }, &error))
      << error;
  EXPECT_EQ(found[0x1D11E], GetSymbolCodeByName("CLE_SOL"));
  EXPECT_EQ(found[0x1D122], GetSymbolCodeByName("CLE_FA"));
  EXPECT_EQ(found[0x266F], GetSymbolCodeByName("DIESE"));
  EXPECT_GT(found.size(), 80u);
}

// Accepted lines show the leniency of the reader: a comment, a blank line, a glyph name in front
// and a symbol name in lower case are all taken. For a repeated code point and for text outside
// printable ASCII the read succeeds, but the line adds no label.
TEST(CodePointFonts, LabelLinesAreReadOrRefusedWithTheirLine) {
  struct Case {
    bool text;
    const char* table;
    const char* message;  // null: read
    // The number of labels expected after a successful read; it is not looked at when a message is
    // expected.
    size_t labels;
  } cases[] = {
      {false, "U+1D11E CLE_SOL # g clef\n\ngClef U+E050 cle_sol\n", nullptr, 2},
      {false, "U+1D11E CLE_SOL\nU+1D11E CLE_FA\n", nullptr, 1},  // the first label wins
      {true, "A U+0041\nspace U+0020\nEuro U+20AC\n", nullptr, 1},
      {false, "U+1D11E\n", ":1: expected a code point and a symbol name", 0},
      {false, "a b U+1D11E CLE_SOL\n", ":1: expected a code point and a symbol name", 0},
      {false, "U+1D11E CLE_SOL\n1D122 CLE_FA\n", ":2: bad code point 1D122", 0},
      {false, "U+1D11EG CLE_SOL\n", ":1: bad code point U+1D11EG", 0},
      {false, "U+110000 CLE_SOL\n", ":1: bad code point U+110000", 0},
      {false, "U+0x41 CLE_SOL\n", ":1: bad code point U+0x41", 0},
      {false, "U+1D11E NO_SUCH_SYMBOL\n", ":1: unknown symbol name NO_SUCH_SYMBOL", 0},
      {true, "A U+12G\n", ":1: bad code point U+12G", 0},
  };
  TemporaryFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    const std::string path = folder.path() + "labels.txt";
    std::ofstream(path) << c.table;
    std::vector<trainer::CodePointLabel> labels;
    std::string error;
    const bool read = trainer::ReadCodePointLabels(path, c.text, &labels, &error);
    if (c.message == nullptr) {
      EXPECT_TRUE(read) << error;
      EXPECT_EQ(labels.size(), c.labels);
    } else {
      EXPECT_FALSE(read);
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
  }
  std::vector<trainer::CodePointLabel> labels;
  // The tables in the repository are read as well, so a bad line in one of them fails here and not
  // only when the filters are built.
  ASSERT_TRUE(CodePointLabels("unicode_music.txt", false).size() > 100);
  std::string error;
  ASSERT_TRUE(trainer::ReadCodePointLabels(kLabels + "text_glyphs.txt", true, &labels, &error)) << error;
  EXPECT_EQ(labels.size(), 94u);
}

TEST(CodePointFonts, FilesThatAreNoFontAreRefused) {
  // Empty when DejaVu is not installed. Taking the first 600 characters of an empty string is
  // still valid, so the table of cases can be built either way.
  const std::string real = ReadAll(kDejaVu + "DejaVuSans.ttf");
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"text.ttf", "hello, world, this is no font", "not a TrueType or OpenType font"},
      {"empty.ttf", "", "empty or too large"},
      {"type1.pfa", "%!PS-AdobeFont-1.0: Nothing", "not a TrueType or OpenType font"},
      // 4096 tables announced in a 12-byte file.
      {"directory.ttf", std::string("\0\1\0\0\x10\0\0\0\0\0\0\0", 12), "cannot be read"},
      {"cut.ttf", real.substr(0, 600), "cannot be read"},
  };
  TemporaryFolder folder;
  const std::vector<trainer::CodePointLabel> points = CodePointLabels("text_glyphs.txt", true);
  for (const Case& c : cases) {
    // An empty file would be refused with the message for empty files and not the one expected for
    // a cut font, so the case is dropped when there is no real font to cut.
    if (c.bytes.empty() && std::string(c.name) == "cut.ttf") continue;  // DejaVu not installed
    SCOPED_TRACE(c.name);
    const std::string path = folder.path() + c.name;
    std::ofstream(path, std::ios::binary) << c.bytes;
    std::string error;
    int visited = 0;
    EXPECT_FALSE(trainer::ForEachCodePointGlyph(
        path, points, [&](const trainer::CodePointLabel&, Handle) { ++visited; }, &error));
    EXPECT_EQ(visited, 0);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    // The message must also name the file, since a training run reads many fonts and the reason
    // alone would not tell which one failed.
    EXPECT_NE(error.find(path), std::string::npos) << error;
  }
  std::string error;
  // A file that does not exist has its own message, distinct from that of an empty or damaged one.
  EXPECT_FALSE(trainer::ForEachCodePointGlyph(folder.path() + "absent.ttf", points,
                                              [](const trainer::CodePointLabel&, Handle) {}, &error));
  EXPECT_NE(error.find("cannot be opened"), std::string::npos) << error;
}

}  // namespace trainer_filters_test

// The trained filters the build makes, read and run as the program does:
// "MusicSymbols.flt" loads and identifies Emmentaler glyphs to their labels,
// a filter trained without one optical size still identifies that size,
// "Alphanum.flt" identifies letters and digits of URW faces (one face held
// out too); the trainer gives the same bytes from the same sources and
// refuses bad labels and bad fonts with a message. Tests of installed fonts
// skip with a message when the fonts (and so the filters) are absent.
#include <gtest/gtest.h>

#include <glob.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "pdfcapture/capture_services.h"
#include "pdfcapture/filter_files.h"
#include "pdfcapture/glyph_identification.h"
#include "pdfcapture/symbol_codes.h"
#include "toolbox/core/folders.h"
#include "toolbox/graphics/quickdraw.h"
#include "tools/trainer/filter_trainer.h"

namespace {

const std::string kOcrData = KORVALIN_OCR_DATA;
const std::string kLabels = KORVALIN_LABELS;
const std::string kUrw = "/usr/share/fonts/type1/urw-base35/";

std::vector<std::string> Glob(const std::string& pattern) {
  glob_t found{};
  std::vector<std::string> paths;
  if (glob(pattern.c_str(), 0, nullptr, &found) == 0)
    for (size_t i = 0; i < found.gl_pathc; ++i) paths.push_back(found.gl_pathv[i]);
  globfree(&found);
  return paths;
}

// Every Emmentaler file of the last LilyPond installation, brace font included.
std::vector<std::string> EmmentalerFonts() {
  const std::vector<std::string> sizes = Glob("/usr/share/lilypond/*/fonts/otf/emmentaler-20.otf");
  if (sizes.empty()) return {};
  const std::string folder = sizes.back().substr(0, sizes.back().rfind('/') + 1);
  return Glob(folder + "emmentaler-*.otf");
}

std::string EmmentalerSize(const std::string& size) {
  for (const std::string& path : EmmentalerFonts())
    if (path.size() > size.size() + 4 && path.compare(path.size() - size.size() - 4, size.size(), size) == 0)
      return path;
  return {};
}

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

struct FilterDeleter {
  void operator()(OCRFilter* filter) const { FreeOCRFilter(filter); }
};
using FilterPtr = std::unique_ptr<OCRFilter, FilterDeleter>;

// Loads a filter file as the program does: by name, in the current folder.
FilterPtr LoadFromFolder(const std::string& folder, const char* name) {
  PushPath();
  SetCurrentFolderPath(0, folder.c_str());
  FilterPtr filter(LoadOCRFilter(name));
  PopPath();
  return filter;
}

// The code the program's filter run gives a glyph outline; -1 without ink.
int32_t Identify(OCRFilter* filter, Handle outline) {
  GWorldPtr bitmap = MakeGlyphBitmap(nullptr, outline, nullptr);
  if (bitmap == nullptr) return -1;
  GrafPtr saved = GetPort();
  SetPort(bitmap);
  Rect bounds{};
  int32_t rowBytes = 0;
  int16_t depth = 0;
  const uint8_t* pixels = GetPortPixMapInfo(bitmap, &bounds, &rowBytes, &depth);
  float margin = 0;
  int32_t second = 0;
  const int32_t code = RunOCRFilter(filter, bounds.right - bounds.left, bounds.bottom - bounds.top,
                                    rowBytes & 0x7FFF, pixels, &margin, &second);
  SetPort(saved);
  DisposeGWorld(bitmap);
  return code;
}

std::string CodeText(int32_t code, bool characters) {
  if (characters) return code > 0x20 && code < 0x7F ? std::string(1, char(code)) : std::to_string(code);
  return code < 0 ? "(none)" : GetSymbolCodeName(code);
}

struct Accuracy {
  int right = 0, total = 0;
  int sizeOnly = 0;  // confusions of two letters that differ only in size
  std::vector<std::string> confusions;
  // Glyphs whose filter input equals that of a glyph of another label in
  // the same font: no filter can tell them apart, they are left out.
  std::vector<std::string> sameInput;
  double Share() const { return total ? double(right) / total : 0; }
  double ShapeShare() const { return total ? double(right + sizeOnly) / total : 0; }
};

// Letters whose small and capital forms are the same shape: the window
// keeps the aspect but not the size, so only context tells them apart.
bool SizeOnlyPair(int32_t a, int32_t b) {
  const std::string pairs = "cCoOsSvVwWxXzZlI";
  for (size_t i = 0; i < pairs.size(); i += 2)
    if ((a == pairs[i] && b == pairs[i + 1]) || (a == pairs[i + 1] && b == pairs[i])) return true;
  return false;
}

// Every labelled glyph of a font (each glyph name once) identified by the
// filter; `keep` selects the codes that count.
Accuracy Measure(OCRFilter* filter, const std::string& font, const trainer::LabelTable& labels, bool characters,
                 bool (*keep)(int32_t) = nullptr) {
  struct Sample {
    std::string name;
    int32_t label;
    std::vector<uint8_t> input;
    int32_t found;
  };
  std::vector<Sample> samples;
  std::map<std::vector<uint8_t>, std::set<int32_t>> labelsOfInput;
  trainer::TrainerOptions options;
  options.windowWidth = filter->windowWidth;
  options.windowHeight = filter->windowHeight;
  options.scalingType = filter->ScalingType;
  trainer::FilterTrainer probe(options);
  std::string error;
  EXPECT_TRUE(trainer::ForEachFontGlyph(
      font,
      [&](const std::string& name, Handle outline) {
        const int32_t label = trainer::LookUpLabel(labels, name);
        if (label < 0 || (keep && !keep(label))) return;
        Sample sample{name, label, probe.ReferenceBytes(outline), Identify(filter, outline)};
        if (sample.found == -1) return;  // no ink: never identified
        labelsOfInput[sample.input].insert(label);
        samples.push_back(std::move(sample));
      },
      &error))
      << error;

  Accuracy result;
  for (const Sample& sample : samples) {
    const std::string text = sample.name + " (" + CodeText(sample.label, characters) + ") -> " +
                             CodeText(sample.found, characters);
    if (labelsOfInput[sample.input].size() > 1) {
      result.sameInput.push_back(text);
      continue;
    }
    ++result.total;
    if (sample.found == sample.label) {
      ++result.right;
    } else {
      if (SizeOnlyPair(sample.label, sample.found)) ++result.sizeOnly;
      result.confusions.push_back(text);
    }
  }
  return result;
}

void Print(const char* what, const Accuracy& accuracy) {
  std::printf("%s: %d of %d distinct glyphs right (%.2f %%", what, accuracy.right, accuracy.total,
              100 * accuracy.Share());
  if (accuracy.sizeOnly) std::printf(", %.2f %% counting size-only letter pairs", 100 * accuracy.ShapeShare());
  std::printf(")\n");
  for (const std::string& confusion : accuracy.confusions) std::printf("  confused: %s\n", confusion.c_str());
  for (const std::string& same : accuracy.sameInput)
    std::printf("  same input as a glyph of another label: %s\n", same.c_str());
}

bool IsLetterOrDigit(int32_t code) {
  return (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z');
}

trainer::LabelTable SymbolLabels() {
  trainer::LabelTable labels;
  std::string error;
  EXPECT_TRUE(trainer::ReadSymbolLabels(kLabels + "emmentaler.txt", &labels, &error)) << error;
  return labels;
}

trainer::LabelTable CharacterLabels() {
  trainer::LabelTable labels;
  std::string error;
  EXPECT_TRUE(trainer::ReadCharacterLabels(kLabels + "text_glyphs.txt", &labels, &error)) << error;
  return labels;
}

class TemporaryFolder {
 public:
  TemporaryFolder() {
    char pattern[] = "/tmp/korvalin-trainer-XXXXXX";
    const char* made = mkdtemp(pattern);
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

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// ---- The filters the build made ----

TEST(TrainedFilters, MusicSymbolsLoadsAsTheProgramReadsIt) {
  if (!Exists(kOcrData + "MusicSymbols.flt")) GTEST_SKIP() << "MusicSymbols.flt not made (lilypond-fonts missing)";
  FilterPtr filter = LoadFromFolder(kOcrData, "MusicSymbols.flt");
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
  EXPECT_EQ(d.meanSquare->refSize, 20 * 24);
  EXPECT_EQ(d.inputCount, d.meanSquare->refSize);
  EXPECT_EQ(size_t(d.outputCount), filter->outputs.size());
  EXPECT_GT(d.meanSquare->references.size(), 200u);
  std::set<int32_t> used;
  for (const MeanSquareReference& reference : d.meanSquare->references) {
    ASSERT_GE(reference.output, 0);
    ASSERT_LT(size_t(reference.output), filter->outputs.size());
    ASSERT_EQ(reference.pixels.size(), size_t(d.meanSquare->refSize));
    used.insert(reference.output);
  }
  EXPECT_EQ(used.size(), filter->outputs.size()) << "every output has a reference";
  for (size_t i = 0; i < filter->outputs.size(); ++i) {
    const FilterOutputRow& row = filter->outputs[i];
    EXPECT_EQ(row.name, GetSymbolCodeName(row.code));
    if (i == 0) continue;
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
    EXPECT_GT(accuracy.total, 150);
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
    EXPECT_EQ(accuracy.total, 62);
    EXPECT_GE(accuracy.Share(), 0.99) << face;
  }
}

// The program's own identification finds the built filters in its OCR data
// folder by their names, shows the music filter's version, and answers as
// the filter run does.
int32_t gOcrDataFolder = 0;
int32_t OcrDataFolderOnly(CaptureFolder which) { return which == kCaptureOcrDataFolder ? gOcrDataFolder : 0; }
bool SelectFolder(const char*, int32_t baseFolder) { return baseFolder != 0 && SetCurrentFolderID(baseFolder) == 0; }

TEST(TrainedFilters, IdentifyGlyphUsesTheBuiltFilters) {
  if (!Exists(kOcrData + "MusicSymbols.flt") || !Exists(kOcrData + "Alphanum.flt"))
    GTEST_SKIP() << "trained filters not made (lilypond-fonts or fonts-urw-base35 missing)";
  const CaptureServices saved = gCaptureServices;
  gCaptureServices = HeadlessCaptureServices();
  gOcrDataFolder = FolderIDFromPath(kOcrData.c_str());
  gCaptureServices.GetFolderId = OcrDataFolderOnly;
  gCaptureServices.SelectDataFileFolder = SelectFolder;
  FreeOCRFilters();
  PushPath();

  char version[kFilterStringMax * 3 + 16];
  GetMusicFilterVersionText(version, sizeof version);
  EXPECT_STREQ(version, "1.0 Build 1, 2026-12-13");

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
          info.fontIndex = 7;
          IdentifyGlyph(7, c.musical, false, false, nullptr, outline, &info, nullptr);
          const int32_t expected = Identify(filter.get(), outline);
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
    EXPECT_GT(identified, 60);
  }

  PopPath();
  FreeOCRFilters();
  gCaptureServices = saved;
}

// ---- Fonts the filter never saw ----

TEST(HeldOutFonts, OpticalSizeLeftOutOfTrainingIdentifies) {
  if (EmmentalerFonts().empty()) GTEST_SKIP() << "Emmentaler fonts not installed (lilypond-fonts)";
  const trainer::LabelTable labels = SymbolLabels();
  // The smallest and the largest size differ most from the others.
  for (const char* size : {"emmentaler-11", "emmentaler-20", "emmentaler-26"}) {
    const std::string heldOut = EmmentalerSize(size);
    ASSERT_FALSE(heldOut.empty()) << size;
    trainer::TrainerOptions options;
    options.filterName = "MusicSymbols";
    trainer::FilterTrainer training(options);
    std::string error;
    for (const std::string& font : EmmentalerFonts()) {
      if (font == heldOut) continue;
      ASSERT_TRUE(training.AddFont(font, labels, &error)) << error;
    }
    FilterPtr filter(training.MakeFilter());
    const Accuracy accuracy = Measure(filter.get(), heldOut, labels, false);
    Print((std::string(size) + " held out").c_str(), accuracy);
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

// ---- The trainer ----

TEST(FilterTrainer, SameSourcesGiveSameBytesAndTheReaderGetsTheSameFilter) {
  const std::string font = EmmentalerSize("emmentaler-11");
  if (font.empty()) GTEST_SKIP() << "Emmentaler fonts not installed (lilypond-fonts)";
  TemporaryFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const trainer::LabelTable labels = SymbolLabels();
  std::string error;
  FilterPtr made[2];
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
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(first, ReadAll(folder.path() + "run1.flt"));

  FilterPtr read = LoadFromFolder(folder.path(), "run0.flt");
  ASSERT_TRUE(read && read->dfilter && read->dfilter->meanSquare);
  const MeanSquareFilter& written = *made[0]->dfilter->meanSquare;
  const MeanSquareFilter& back = *read->dfilter->meanSquare;
  ASSERT_EQ(back.references.size(), written.references.size());
  for (size_t i = 0; i < back.references.size(); ++i) {
    EXPECT_EQ(back.references[i].output, written.references[i].output);
    EXPECT_EQ(back.references[i].pixels, written.references[i].pixels);
  }
  ASSERT_EQ(read->outputs.size(), made[0]->outputs.size());
  for (size_t i = 0; i < read->outputs.size(); ++i) {
    EXPECT_EQ(read->outputs[i].code, made[0]->outputs[i].code);
    EXPECT_EQ(read->outputs[i].name, made[0]->outputs[i].name);
    EXPECT_EQ(read->outputs[i].kind, 0);
    EXPECT_EQ(read->outputs[i].group, 0);
  }
}

TEST(FilterTrainer, LabelLookUpPrefersExactNamesOverPrefixes) {
  TemporaryFolder folder;
  const std::string path = folder.path() + "labels.txt";
  std::ofstream(path) << "# comment\npedal.Ped PEDAL_ON\npedal.* PEDAL_OFF\n\nbrace* Accolade   # trailing\n";
  trainer::LabelTable labels;
  std::string error;
  ASSERT_TRUE(trainer::ReadSymbolLabels(path, &labels, &error)) << error;
  EXPECT_EQ(trainer::LookUpLabel(labels, "pedal.Ped"), GetSymbolCodeByName("PEDAL_ON"));
  EXPECT_EQ(trainer::LookUpLabel(labels, "pedal.*"), GetSymbolCodeByName("PEDAL_OFF"));
  EXPECT_EQ(trainer::LookUpLabel(labels, "pedal.M"), GetSymbolCodeByName("PEDAL_OFF"));
  EXPECT_EQ(trainer::LookUpLabel(labels, "brace575"), GetSymbolCodeByName("Accolade"));
  EXPECT_EQ(trainer::LookUpLabel(labels, "pedal"), -1);
  EXPECT_EQ(trainer::LookUpLabel(labels, "clefs.G"), -1);
}

TEST(FilterTrainer, CharacterLabelsKeepPrintableAscii) {
  TemporaryFolder folder;
  const std::string path = folder.path() + "labels.txt";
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
      {false, "clefs.G CLE_SOL extra\n", ":1: expected two fields"},
      {true, "A 0041\n", ":1: bad code point 0041"},
      {true, "A U+12G\n", ":1: bad code point U+12G"},
      {true, "A U+7FFFFFFF\n", ":1: bad code point U+7FFFFFFF"},
  };
  TemporaryFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string path = folder.path() + "labels.txt";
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
  EXPECT_FALSE(trainer::ReadSymbolLabels(folder.path() + "absent.txt", &labels, &error));
  EXPECT_NE(error.find("cannot be opened"), std::string::npos) << error;
}

TEST(FilterTrainer, FilesThatAreNoReadableFontAreRefused) {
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
    EXPECT_EQ(visited, 0);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

}  // namespace

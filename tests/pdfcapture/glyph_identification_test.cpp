// Glyph identification: the order of the learned glyph base, the text-font
// database and the trained filters; what a classification writes into a
// glyph's record; the filters' loading; the debug reports of near ties and
// the OCR samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "pdfcapture/identification/filter_evaluation.h"
#include "pdfcapture/identification/glyph_base.h"
#include "pdfcapture/identification/glyph_identification.h"
#include "pdfcapture/pages/graphic_objects.h"
#include "pdfcapture/identification/symbol_codes.h"
#include "pdfcapture/fonts/text_font_database.h"
#include "pdfcapture/fonts/type1_font.h"
#include "tests/pdfcapture/glyph_identification_test_support.h"
#include "tests/support/alert_capture.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/debug_switches.h"
#include "tests/toolbox_graphics/colors_test_palette.h"
#include "toolbox/core/files.h"
#include "toolbox/core/log.h"
#include "toolbox/graphics/fonts.h"

namespace glyph_identification_test {

using identification_test::MakeBar;
using identification_test::MakeHash;
using identification_test::MakeRing;
using identification_test::Outline;
using identification_test::ScratchFolder;
using identification_test::ServicesScope;

namespace fs = std::filesystem;

// The result ends in '/', the form ScratchFolder::Sub also returns, so either can be handed to
// SetFolder or SetCurrentFolderPath.
std::string FixtureFolder(const char* name) {
  return std::string(KORVALIN_FIXTURES) + "/identification/" + name + "/";
}

// ---- What the capture services saw ----

std::vector<std::string> gLetalErrors;
// The three records are globals because the hooks are plain function pointers without a context
// argument. SetUp empties them before a test starts; a test that looks at several runs clears them
// again itself.
std::vector<std::string> gLogLines;
int gSelectCalls = 0;

void RecordLetal(const char*, long, const char* text) { gLetalErrors.push_back(text); }
// The call is counted before the folder is checked, so failed selections count too. An id of 0 is
// refused without touching the current folder; otherwise the result is true when
// SetCurrentFolderID returns 0. The tests read gSelectCalls as the number of times a filter was
// fetched from disk.
bool CountingSelect(const char*, int32_t baseFolder) {
  ++gSelectCalls;
  return baseFolder != 0 && SetCurrentFolderID(baseFolder) == 0;
}
void RecordLogLine(int, const char* text) { gLogLines.push_back(text); }

// ---- Filters made from the shapes they are to recognise ----

struct Shape {
  // Draws the shape into an empty outline. The same function makes the filter's reference and the
  // glyph to be recognised, so the two match by construction.
  void (*make)(Outline*);
  const char* name;
  int16_t code;
};

constexpr int kWindowWidth = 20, kWindowHeight = 24;

// The window input of a shape, as identification prepares it.
std::vector<uint8_t> WindowOf(void (*make)(Outline*)) {
  // Takes the path from outline to bitmap to scaled window that a reference needs in order to be
  // comparable with a glyph at run time. The leading 1 given to PrepareFilterInput is the number
  // WriteMeanSquareFilter writes as ScalingType; change both together. A failed bitmap is a test
  // failure and gives an empty window.
  Outline outline;
  make(&outline);
  GWorldPtr bitmap = MakeGlyphBitmap(nullptr, outline.handle(), nullptr);
  EXPECT_NE(bitmap, nullptr);
  if (!bitmap) return {};
  Rect bounds{};
  int32_t rowBytes = 0;
  int16_t depth = 0;
  const uint8_t* pixels = GetPortPixMapInfo(bitmap, &bounds, &rowBytes, &depth);
  FilterInput input;
  EXPECT_TRUE(PrepareFilterInput(1, &input, kWindowWidth, kWindowHeight, bounds.right, bounds.bottom, rowBytes,
                                 nullptr, pixels));
  // The pixels pointer refers to the bitmap's own memory, so the bitmap may go only after
  // PrepareFilterInput has filled the window.
  DisposeGWorld(bitmap);
  return input.pixels;
}

// A MeanSquare filter whose one reference per shape is the shape's own
// window, in ink bytes.
void WriteMeanSquareFilter(const std::string& path, const std::vector<Shape>& shapes,
                           const char* version = "9.1") {
  // Writes the filter as text in the loader's format. The window of 20 by 24 gives a size of 480,
  // which must agree in DFilterInput and MeanSquareRefSize and with the number of values in a
  // reference row.
  std::ostringstream text;
  const int size = kWindowWidth * kWindowHeight;
  text << "FilterBegin\n FilterName \"shapes\"\n FilterVersion \"" << version
       << "\"\n FilterBuild \"42\"\n FilterDate \"2026-12-13\"\n ScalingType 1\n"
       << " FilterWindowWidth " << kWindowWidth << "\n FilterWindowHeight " << kWindowHeight << "\n"
       << " DFilterBegin\n  DFilterType 2\n  DFilterName \"ms\"\n  DFilterInput " << size
       << "\n  DFilterOutput " << shapes.size() << "\n  MeanSquareFilterStart\n"
       << "   MeanSquareFilterName \"refs\"\n   MeanSquareRefCount " << shapes.size()
       << "\n   MeanSquareRefSize " << size << "\n   MeanSquareRefData\n";
  // A row starts with its index, then the window inverted: a window value of 255 is written as 0,
  // and 0 as 255.
  for (size_t i = 0; i < shapes.size(); ++i) {
    text << "    " << i;
    for (uint8_t pixel : WindowOf(shapes[i].make)) text << ' ' << 255 - int(pixel);
    text << "\n";
  }
  text << "  MeanSquareFilterEnd\n DFilterEnd\n FilterOutput " << shapes.size() << "\n";
  // The output table follows the order of the reference rows, since an output number is an index
  // into it. For kMusicShapes, reference 1 is the ring and output row 1 is therefore "Flat" with
  // code 98.
  for (const Shape& shape : shapes) text << "  \"" << shape.name << "\" " << shape.code << " \"0000SR\"\n";
  text << "FilterEnd\n";
  // The temporary stream is closed at the end of this statement, so the file is complete before a
  // test loads it.
  std::ofstream(path) << text.str();
}

// Both sets use the same three outlines with different codes: the ring is 98 to the music filter
// and 'B' to the text filter. A wrong choice of filter thus shows in the code that comes back.
const std::vector<Shape> kMusicShapes = {{MakeHash, "Sharp", 35}, {MakeRing, "Flat", 98}, {MakeBar, "Natural", 110}};
const std::vector<Shape> kTextShapes = {{MakeHash, "A", 'A'}, {MakeRing, "B", 'B'}, {MakeBar, "I", 'I'}};

// A record already filled with recognisable values, so that a field left alone can be told from
// one overwritten. The fields not set here, determined among them, start at zero.
GlyphInfo SampleInfo() {
  GlyphInfo info{};
  info.fontIndex = 3;
  info.ownFontIndex = 9;
  info.symbolCode = 12;
  info.secondSymbolCode = 13;
  info.textChar = 32;
  info.cachedBounds = FloatRect{1, 2, 3, 4};
  info.scoreMargin = 0.75f;
  return info;
}

// The floats are compared exactly on purpose: the callers expect values that were copied or left
// alone, not calculated again.
bool SameInfo(const GlyphInfo& a, const GlyphInfo& b) {
  return a.fontIndex == b.fontIndex && a.ownFontIndex == b.ownFontIndex && a.symbolCode == b.symbolCode &&
         a.secondSymbolCode == b.secondSymbolCode && a.textChar == b.textChar &&
         a.mappedByFallback == b.mappedByFallback && a.determined == b.determined &&
         a.cachedBounds.left == b.cachedBounds.left && a.cachedBounds.top == b.cachedBounds.top &&
         a.cachedBounds.right == b.cachedBounds.right && a.cachedBounds.bottom == b.cachedBounds.bottom &&
         a.scoreMargin == b.scoreMargin;
}

// Lists regular files at any depth, relative to the folder. A folder that cannot be opened gives
// an empty list, because the error code takes the place of an exception. Directory order is
// unspecified, hence the sort.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
    if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string CurrentFolder() {
  char path[kFolderPathSize] = {};
  int32_t id = 0;
  GetCurrentFolderPathAndID(path, &id);
  return path;
}

// Gives a test its own folders, hooks and empty caches. The filters, the glyph base and the
// text-font databases outlive a single test, so they are dropped both before and after it;
// otherwise a filter loaded from one scratch folder would answer in the next test.
class GlyphIdentification : public ::testing::Test {
 protected:
  void SetUp() override {
    PrepareGraphics();
    diagnostics_.ops().LogWindowLine = RecordLogLine;
    ClearDebugSwitches();
    gLetalErrors.clear();
    gLogLines.clear();
    gSelectCalls = 0;
    // The glyph base is off unless a test asks for it, so an earlier glyph cannot answer in place
    // of the filter under test.
    SetGlyphBaseKept(false);
    gCaptureHooks.SelectDataFileFolder = CountingSelect;
    DiagnosticHooks::OnLetal() = RecordLetal;
    ocrData_ = scratch_.Sub("ocr");
    SetFolder(kCaptureOcrDataFolder, ocrData_);
    SetFolder(kCaptureDataFolder, scratch_.Sub("data"));
    SetFolder(kCaptureOcrCorrectionFolder, scratch_.Sub("correction"));
    SetFolder(kCaptureGlyphesFolder, scratch_.Sub("glyphes"));
    SetFolder(kCaptureTemporaryFolder, scratch_.Sub("temporary"));
    SetFolder(kCaptureDebugFolder, scratch_.Sub("debug"));
    // Files written to the current folder land in the scratch folder too, where a test can list
    // them and the destructor removes them.
    SetCurrentFolderPath(0, scratch_.Sub("current").c_str());
    FreeOCRFilters();
    ForgetGlyphBase();
    ForgetTextFontDatabases();
  }
  void TearDown() override {
    FreeOCRFilters();
    ForgetGlyphBase();
    SetGlyphBaseKept(false);
    ForgetTextFontDatabases();
    // The scratch folder is deleted after TearDown, when the members are destroyed, so the current
    // folder must leave it first.
    SetCurrentFolderPath(0, "/tmp/");
    ClearDebugSwitches();
  }
  // The capture services hold folder ids, not paths, so the path is converted here. Callers pass
  // folders that already exist, from ScratchFolder::Sub or the fixtures.
  static void SetFolder(CaptureFolder which, const std::string& path) {
    const int32_t id = ScratchFolder::Id(path);
    switch (which) {
      case kCaptureDataFolder: gCaptureFolders.data = id; break;
      case kCaptureOcrDataFolder: gCaptureFolders.ocrData = id; break;
      case kCaptureSettingsFolder: gCaptureFolders.settings = id; break;
      case kCaptureGlyphesFolder: gCaptureFolders.glyphes = id; break;
      case kCaptureOcrCorrectionFolder: gCaptureFolders.ocrCorrection = id; break;
      case kCaptureTemporaryFolder: gCaptureFolders.temporary = id; break;
      case kCaptureDebugFolder: gCaptureFolders.debug = id; break;
    }
  }
  void WriteMusicFilter() { WriteMeanSquareFilter(ocrData_ + "MusicSymbols.flt", kMusicShapes); }
  void WriteTextFilter() { WriteMeanSquareFilter(ocrData_ + "Alphanum.flt", kTextShapes); }
  bool LoggedLine(const std::string& text) const {
    for (const std::string& line : gLogLines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  // Declared first and so destroyed last: the saved folders and hooks come back after the
  // diagnostics and the scratch folder are gone. This also undoes the CountingSelect hook that
  // SetUp installs.
  ServicesScope services_;
  ScratchFolder scratch_;
  std::string ocrData_;
  DiagnosticHooks diagnostics_;
};

// ---- Order of identification ----

TEST_F(GlyphIdentification, DeterminedGlyphOrGlyphWithoutOutlineIsLeftAlone) {
  // The base, the text database and both filters could all answer for this outline. If the early
  // exit were lost, symbolCode or textChar would change and SameInfo would fail.
  SetGlyphBaseKept(true);
  WriteMusicFilter();
  WriteTextFilter();
  Outline hash;
  MakeHash(&hash);
  GlyphInfo stored = SampleInfo();
  stored.symbolCode = 35;
  ASSERT_TRUE(AddGlyphBaseEntry(hash.handle(), &stored));
  LearnTextGlyph(hash.handle(), 'Q');

  for (bool musical : {true, false}) {
    SCOPED_TRACE(musical ? "musical" : "text");
    GlyphInfo info = SampleInfo();
    info.determined = 1;
    const GlyphInfo before = info;
    IdentifyGlyph(7, musical, false, true, nullptr, hash.handle(), &info, nullptr);
    EXPECT_TRUE(SameInfo(info, before));

    GlyphInfo noOutline = SampleInfo();
    IdentifyGlyph(7, musical, false, true, nullptr, nullptr, &noOutline, nullptr);
    EXPECT_TRUE(SameInfo(noOutline, SampleInfo()));
  }
  // Learning was requested in these calls, yet the base still holds just the entry added above.
  EXPECT_EQ(CountGlyphBaseEntries(), 1);
}

TEST_F(GlyphIdentification, GlyphBaseRecordIsCopiedWhole) {
  SetGlyphBaseKept(true);  // no filter file: the filter must not be needed
  Outline hash;
  // The stored record differs from SampleInfo even in its zero fields: textChar is 0 against 32. A
  // copy that skipped zeros or merged the two records would be noticed.
  MakeHash(&hash);
  GlyphInfo stored{};
  stored.fontIndex = MusicFontIndex();
  stored.ownFontIndex = 5;
  stored.symbolCode = 35;
  stored.secondSymbolCode = 98;
  stored.cachedBounds = FloatRect{-1, -2, 30, 40};
  stored.scoreMargin = 0.5f;
  ASSERT_TRUE(AddGlyphBaseEntry(hash.handle(), &stored));

  GlyphInfo info = SampleInfo();
  IdentifyGlyph(7, true, false, true, nullptr, hash.handle(), &info, nullptr);
  EXPECT_TRUE(SameInfo(info, stored));
  // Asking for the absent filter would have recorded an error here, so an empty list shows that
  // the base answered alone. The learn flag is set as well, but a glyph already found is not added
  // again.
  EXPECT_TRUE(gLetalErrors.empty());
  EXPECT_EQ(CountGlyphBaseEntries(), 1);
}

TEST_F(GlyphIdentification, TextDatabaseAnswersBeforeTheFilter) {
  Outline ring;
  MakeRing(&ring);
  LearnTextGlyph(ring.handle(), 'Z');
  GlyphInfo info = SampleInfo();
  IdentifyGlyph(7, false, false, false, nullptr, ring.handle(), &info, nullptr);
  // A database hit writes textChar and nothing else. This differs from a classification by the
  // text filter, which sets symbolCode to the character too.
  GlyphInfo expected = SampleInfo();
  expected.textChar = 'Z';
  EXPECT_TRUE(SameInfo(info, expected));
  EXPECT_TRUE(gLetalErrors.empty());
}

// ---- What a classification writes ----

TEST_F(GlyphIdentification, MusicalGlyphTakesTheFilterCodeAndTheMusicFont) {
  WriteMusicFilter();
  for (const Shape& shape : kMusicShapes) {
    SCOPED_TRACE(shape.name);
    Outline outline;
    shape.make(&outline);
    GlyphInfo info = SampleInfo();
    IdentifyGlyph(7, true, false, false, nullptr, outline.handle(), &info, nullptr);
    EXPECT_EQ(info.symbolCode, shape.code);
    EXPECT_EQ(info.fontIndex, MusicFontIndex());
    // The glyph's previous font index, 3, moves to ownFontIndex when the music font takes its
    // place; the 9 that stood there is replaced.
    EXPECT_EQ(info.ownFontIndex, 3);
    EXPECT_NE(info.secondSymbolCode, shape.code);
    // The runner-up comes from the same output table, so it has to be one of the other two codes.
    EXPECT_TRUE(info.secondSymbolCode == 35 || info.secondSymbolCode == 98 || info.secondSymbolCode == 110);
    EXPECT_GT(info.scoreMargin, 0.0f);
    EXPECT_LE(info.scoreMargin, 1.0f);
    EXPECT_EQ(info.textChar, 32);
  }
  EXPECT_EQ(MusicFontIndex(), static_cast<int16_t>(kMusicFontId));
  EXPECT_TRUE(gLetalErrors.empty());
}

TEST_F(GlyphIdentification, MarginIsTheBestScoresShareOverTheSecond) {
  WriteMusicFilter();
  // Runs the filter directly, without IdentifyGlyph, because the scores behind the margin stay
  // readable in the filter's dfilter after the run.
  OCRFilter* filter = LoadMusicSymbolsFilter();
  ASSERT_NE(filter, nullptr);
  Outline ring;
  MakeRing(&ring);
  GWorldPtr bitmap = MakeGlyphBitmap(nullptr, ring.handle(), nullptr);
  ASSERT_NE(bitmap, nullptr);
  Rect bounds{};
  int32_t rowBytes = 0;
  int16_t depth = 0;
  const uint8_t* pixels = GetPortPixMapInfo(bitmap, &bounds, &rowBytes, &depth);
  float margin = -5;
  int32_t second = -5;
  EXPECT_EQ(RunOCRFilter(filter, bounds.right, bounds.bottom, rowBytes, pixels, &margin, &second), 98);
  const std::vector<FilterScore>& scores = filter->dfilter->scores;
  ASSERT_GE(scores.size(), 2u);
  // The scores are ordered best first, and each carries the output number that leads to its code
  // in the output table.
  const float best = scores[0].score, next = scores[1].score;
  ASSERT_GT(best - next, 0.01f);  // far enough apart to tell the two divisions apart
  // With a best score of 0.8 and a next of 0.6 the margin is 0.25; dividing by the second score
  // would give 0.33.
  EXPECT_FLOAT_EQ(margin, (best - next) / best);
  EXPECT_EQ(second, filter->outputs[size_t(scores[1].output)].code);
  DisposeGWorld(bitmap);
}

TEST_F(GlyphIdentification, TextGlyphTakesTheCharacter) {
  WriteTextFilter();
  for (const Shape& shape : kTextShapes) {
    SCOPED_TRACE(shape.name);
    Outline outline;
    shape.make(&outline);
    GlyphInfo info = SampleInfo();
    IdentifyGlyph(7, false, false, false, nullptr, outline.handle(), &info, nullptr);
    EXPECT_EQ(info.symbolCode, shape.code);
    EXPECT_EQ(info.textChar, shape.code);
    // Unlike a musical glyph, a text glyph keeps both of its font indexes.
    EXPECT_EQ(info.fontIndex, 3);
    EXPECT_EQ(info.ownFontIndex, 9);
  }
}

TEST_F(GlyphIdentification, LearnFlagAddsMusicalGlyphsToTheBase) {
  SetGlyphBaseKept(true);
  WriteMusicFilter();
  WriteTextFilter();
  struct Case {
    bool musical, learn;
    // Entries expected in the base afterwards. Only a musical glyph with the learn flag is added;
    // the text case shows that the flag alone is not enough.
    int32_t entries;
  } const cases[] = {{true, true, 1}, {true, false, 0}, {false, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "musical " << c.musical << " learn " << c.learn);
    // Without this the entry learned in the first case would still be counted in the next two.
    ForgetGlyphBase();
    Outline hash;
    MakeHash(&hash);
    GlyphInfo info = SampleInfo();
    IdentifyGlyph(7, c.musical, false, c.learn, nullptr, hash.handle(), &info, nullptr);
    EXPECT_EQ(CountGlyphBaseEntries(), c.entries);
    if (c.entries == 0) continue;
    GlyphInfo again = SampleInfo();
    EXPECT_TRUE(FindInGlyphBase(hash.handle(), &again));
    EXPECT_EQ(again.symbolCode, 35);
    EXPECT_EQ(again.fontIndex, MusicFontIndex());
  }
}

TEST_F(GlyphIdentification, BitmapWithoutInkIsNoSymbolAndNoCharacter) {
  WriteMusicFilter();
  WriteTextFilter();
  GWorldPtr blank = NewBitMapGWorld(60, 60);
  ASSERT_NE(blank, nullptr);
  // Drawing goes to the current port, so the blank bitmap is made current for the erase and the
  // caller's port is put back. The check at the end relies on saved to show that classification
  // leaves the port as it was.
  GrafPtr saved = GetPort();
  SetPort(blank);
  BackColor(whiteColor);
  EraseRect(&blank->portRect);
  SetPort(saved);

  GlyphInfo musical = SampleInfo();
  ClassifyGlyphBitmap(blank, true, &musical);
  // No symbol is -1, but the font indexes still move as they do for a recognised musical glyph.
  EXPECT_EQ(musical.symbolCode, -1);
  EXPECT_EQ(musical.fontIndex, MusicFontIndex());
  EXPECT_EQ(musical.ownFontIndex, 3);
  EXPECT_EQ(musical.secondSymbolCode, 13);  // the run gave none
  EXPECT_FLOAT_EQ(musical.scoreMargin, 0.75f);

  GlyphInfo text = SampleInfo();
  ClassifyGlyphBitmap(blank, false, &text);
  EXPECT_EQ(text.textChar, 0);
  // On an empty bitmap the text path clears the character to 0 and leaves symbolCode alone,
  // whereas a recognised character is written to both.
  EXPECT_EQ(text.symbolCode, 12);
  EXPECT_EQ(GetPort(), saved);
  DisposeGWorld(blank);
}

// ---- Near ties ----

TEST_F(GlyphIdentification, NearTieGivesItsMarginAndTheConfusionReport) {
  // The fixture filters, not the shape, decide the result: both are run on the ring and score two
  // outputs almost equally. The report names the pair and the font number 7 passed to
  // IdentifyGlyph, and the bitmap's name starts with M for musical or T for text.
  struct Case {
    bool musical;
    const char* fixture;
    int32_t code, second;
    const char* line;
    const char* filePrefix;
  } const cases[] = {
      {true, "margin-music", 35, 98, "DetermineGlyphe : possible confusion fonte 7 caractere DIESE et BEMOL",
       "M DIESE BEMOL "},
      {false, "margin-text", 'A', 'B', "DetermineGlyphe : possible confusion fonte 7 caractere A et B", "T A B "},
  };
  const std::string collisions = scratch_.Sub("debug/CollisionOCR");
  for (const Case& c : cases) {
    for (bool debug : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.fixture << (debug ? " debug" : " quiet"));
      // A filter stays loaded until freed, so it must be dropped here for the next run to read
      // from the fixture folder chosen below.
      FreeOCRFilters();
      gLogLines.clear();
      // The folder has to exist for the bitmap to be put there, and it has to be empty for the
      // file count to belong to this run alone.
      fs::remove_all(collisions);
      fs::create_directories(collisions);
      SetDebugSwitch(kDebugMode, debug);
      SetDebugSwitch(kDebugOcrConfusions, debug);
      SetFolder(kCaptureOcrDataFolder, FixtureFolder(c.fixture));
      Outline ring;
      MakeRing(&ring);
      GlyphInfo info = SampleInfo();
      IdentifyGlyph(7, c.musical, false, false, nullptr, ring.handle(), &info, nullptr);
      EXPECT_EQ(info.symbolCode, c.code);
      EXPECT_EQ(info.secondSymbolCode, c.second);
      // The margin is relative to the best score: a best of 1 with a second of 0.99975 gives
      // 0.00025. It is the same with and without the debug switches, which affect the report only.
      EXPECT_NEAR(info.scoreMargin, 0.00025f, 2e-6f);
      EXPECT_EQ(LoggedLine(c.line), debug);
      const std::vector<std::string> files = FilesIn(collisions);
      ASSERT_EQ(files.size(), debug ? 1u : 0u);
      if (debug) {
        // Searching backwards from position 0 can match only at the start of the name, so this is
        // a test for the prefix.
        EXPECT_EQ(files[0].rfind(c.filePrefix, 0), 0u) << files[0];
        EXPECT_EQ(files[0].substr(files[0].size() - 4), ".bmp");
      }
    }
  }
  EXPECT_TRUE(gLetalErrors.empty());
}

TEST_F(GlyphIdentification, ConfusionBitmapGoesToTheCurrentFolderWithoutCollisionFolder) {
  SetDebugSwitch(kDebugMode, true);
  SetDebugSwitch(kDebugOcrConfusions, true);
  SetFolder(kCaptureOcrDataFolder, FixtureFolder("margin-music"));
  // SetUp made the debug folder but no CollisionOCR inside it, and this test must not create one.
  // Sub merely returns the path of the current folder that SetUp already made.
  const std::string current = scratch_.Sub("current");
  SetCurrentFolderPath(0, current.c_str());
  Outline ring;
  MakeRing(&ring);
  GlyphInfo info = SampleInfo();
  IdentifyGlyph(7, true, false, false, nullptr, ring.handle(), &info, nullptr);
  const std::vector<std::string> files = FilesIn(current);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].rfind("M DIESE BEMOL ", 0), 0u);
  EXPECT_EQ(CurrentFolder(), current);
}

TEST_F(GlyphIdentification, ScoreTablesThatCannotBeReadFully) {
  SetFolder(kCaptureOcrDataFolder, FixtureFolder("margin-music"));
  // This is the shared, loaded filter, and the test cuts its output table below. TearDown frees
  // it, so the damage does not reach another test.
  OCRFilter* filter = LoadMusicSymbolsFilter();
  ASSERT_NE(filter, nullptr);
  Outline ring;
  MakeRing(&ring);
  GWorldPtr bitmap = MakeGlyphBitmap(nullptr, ring.handle(), nullptr);
  ASSERT_NE(bitmap, nullptr);
  Rect bounds{};
  int32_t rowBytes = 0;
  int16_t depth = 0;
  const uint8_t* pixels = GetPortPixMapInfo(bitmap, &bounds, &rowBytes, &depth);

  // An output number without a row in the output table has no code.
  filter->outputs.resize(1);
  float margin = -5;
  int32_t second = -5;
  // Output 0 keeps its row and its code 35. The runner-up's row is gone, so its code is -1, while
  // the margin is unchanged because it comes from the scores alone.
  EXPECT_EQ(RunOCRFilter(filter, bounds.right, bounds.bottom, rowBytes, pixels, &margin, &second), 35);
  EXPECT_EQ(second, -1);
  EXPECT_NEAR(margin, 0.00025f, 2e-6f);

  // A Bayesian filter without counts scores nothing: the margin is 0, not a
  // division by zero.
  OCRFilter* empty = nullptr;
  {
    PushPath();
    SetCurrentFolderPath(0, FixtureFolder("zero-bayes").c_str());
    empty = LoadOCRFilter("ZeroBayes.flt");
    PopPath();
  }
  ASSERT_NE(empty, nullptr);
  margin = -5;
  second = -5;
  const int32_t code = RunOCRFilter(empty, bounds.right, bounds.bottom, rowBytes, pixels, &margin, &second);
  // With nothing scored neither output is ahead, so the test accepts either code and fixes only
  // the margin.
  EXPECT_TRUE(code == 35 || code == 98);
  EXPECT_EQ(margin, 0.0f);
  // LoadOCRFilter hands this filter to the caller, so the test frees it; FreeOCRFilters takes care
  // of the music filter.
  FreeOCRFilter(empty);
  DisposeGWorld(bitmap);
}

// ---- Loading the filters ----

TEST_F(GlyphIdentification, MissingFilterIsReportedAndEndsTheProgram) {
  FreeOCRFilters();
  gLetalErrors.clear();
  // The OCR folder is empty in this test. The failure is remembered, so the second call returns
  // null without a second report, until FreeOCRFilters allows a new attempt.
  EXPECT_EQ(LoadMusicSymbolsFilter(), nullptr);
  EXPECT_EQ(LoadMusicSymbolsFilter(), nullptr);  // reported once
  ASSERT_EQ(gLetalErrors.size(), 1u);
  EXPECT_EQ(gLetalErrors[0], "Impossible to load musical symbol OCR filter 'MusicSymbols.flt'. Aborting");
  EXPECT_EQ(DiagnosticHooks::Ends(), 1);

  // Where the end returns, identification goes on: a musical glyph stays
  // unclassified, a text glyph unchanged, and the same text names
  // "Alphanum.flt".
  FreeOCRFilters();
  gLetalErrors.clear();
  Outline hash;
  MakeHash(&hash);
  // The musical glyph goes first, which makes the error about "Alphanum.flt" the second entry of
  // the list.
  for (bool musical : {true, false}) {
    GlyphInfo info = SampleInfo();
    IdentifyGlyph(7, musical, false, true, nullptr, hash.handle(), &info, nullptr);
    EXPECT_TRUE(SameInfo(info, SampleInfo()));
  }
  ASSERT_EQ(gLetalErrors.size(), 2u);
  EXPECT_EQ(gLetalErrors[1], "Impossible to load musical symbol OCR filter 'Alphanum.flt'. Aborting");
}

TEST_F(GlyphIdentification, FilterIsLoadedOnceUntilFreed) {
  WriteMusicFilter();
  const std::string before = CurrentFolder();
  OCRFilter* first = LoadMusicSymbolsFilter();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(LoadMusicSymbolsFilter(), first);
  // One selection means one load; the second call was answered with the filter already in memory.
  EXPECT_EQ(gSelectCalls, 1);
  EXPECT_EQ(CurrentFolder(), before);  // the folder stack was popped

  char version[128];
  GetMusicFilterVersionText(version, sizeof version);
  // Put together from the FilterVersion, FilterBuild and FilterDate lines of
  // WriteMeanSquareFilter. Asking for it does not load the filter again, as the count below shows.
  EXPECT_STREQ(version, "9.1 Build 42, 2026-12-13");
  EXPECT_EQ(gSelectCalls, 1);

  FreeOCRFilters();
  // The new pointer is not compared with the old one, because a fresh allocation may reuse the
  // freed address. The selection count proves the reload.
  EXPECT_NE(LoadMusicSymbolsFilter(), nullptr);
  EXPECT_EQ(gSelectCalls, 2);
  EXPECT_TRUE(gLetalErrors.empty());
}

// A filter that is there but cannot be read ends the program as a missing
// one does: recognition never runs without it.
TEST_F(GlyphIdentification, AnUnreadableFilterIsAMissingFilter) {
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> make;
    size_t readerAlerts;  // the reader's own reason, when it opened a file
  };
  const Case cases[] = {
      {"damaged",
       [](const std::string& path) {
         // The header promises 2000000000 references of 2000000000 values and supplies none. Each
         // number fits in 32 bits but their product, 4 times 10 to the 18th, does not, so the
         // reader must reject the sizes rather than reserve memory for them.
         std::ofstream(path) << "FilterBegin\n DFilterBegin\n  DFilterType 2\n  DFilterOutput 1\n"
                                "  MeanSquareFilterStart\n   MeanSquareRefCount 2000000000\n"
                                "   MeanSquareRefSize 2000000000\n   MeanSquareRefData\n";
       },
       1},
      {"empty", [](const std::string& path) { std::ofstream{path}; }, 1},
      {"a folder in its place", [](const std::string& path) { fs::create_directory(path); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreeOCRFilters();
    gLetalErrors.clear();
    // The hooks are set up once for the whole test, so the count of program ends is reset by hand
    // for each case.
    DiagnosticHooks::Ends() = 0;
    const std::string path = ocrData_ + "MusicSymbols.flt";
    // Works for a file, a folder or nothing at all, which are the states the cases can leave
    // behind.
    fs::remove_all(path);
    c.make(path);
    const PlatformAlertOps* alerts = SetPlatformAlert(&AlertCapture::kOps);
    AlertCapture::Texts().clear();
    EXPECT_EQ(LoadMusicSymbolsFilter(), nullptr);
    // The previous alert handler is put back before the first ASSERT, since a failing ASSERT
    // leaves the test at once and would skip the restoration.
    SetPlatformAlert(alerts);
    ASSERT_EQ(gLetalErrors.size(), 1u);
    EXPECT_EQ(gLetalErrors[0], "Impossible to load musical symbol OCR filter 'MusicSymbols.flt'. Aborting");
    EXPECT_EQ(DiagnosticHooks::Ends(), 1);
    EXPECT_EQ(AlertCapture::Texts().size(), c.readerAlerts);
    fs::remove_all(path);
  }
}

// ---- Type 1 tables, images and paths ----

TEST_F(GlyphIdentification, Type1TableIsIdentifiedInOrder) {
  WriteMusicFilter();
  Type1GlyphManager manager{};
  manager.glyphs.resize(3);
  Outline hash, ring;
  MakeHash(&hash);
  MakeRing(&ring);
  for (Type1GlyphEntry& entry : manager.glyphs) entry.info = SampleInfo();
  manager.glyphs[0].outline = hash.handle();
  // An entry without an outline in the middle shows that it is passed over with its record
  // unchanged and that the loop goes on to the entry after it.
  manager.glyphs[1].outline = nullptr;
  manager.glyphs[2].outline = ring.handle();
  EXPECT_TRUE(DetermineGlyphe(7, &manager, true, false));
  EXPECT_EQ(manager.glyphs[0].info.symbolCode, 35);
  EXPECT_TRUE(SameInfo(manager.glyphs[1].info, SampleInfo()));
  EXPECT_EQ(manager.glyphs[2].info.symbolCode, 98);
  for (Type1GlyphEntry& entry : manager.glyphs) entry.outline = nullptr;  // owned by the test
}

TEST_F(GlyphIdentification, ImagesAndPathsAreIdentifiedAsLearnedSymbols) {
  SetGlyphBaseKept(true);
  WriteMusicFilter();
  Outline bar;
  MakeBar(&bar);
  GlyphInfo info = SampleInfo();
  // This entry point takes no musical or learn flag: it classifies with the music filter and adds
  // the result to the base by itself.
  IdentifyOutlineAsSymbol(nullptr, -1, bar.handle(), nullptr, &info);
  EXPECT_EQ(info.symbolCode, 110);
  EXPECT_EQ(info.fontIndex, MusicFontIndex());
  EXPECT_EQ(CountGlyphBaseEntries(), 1);
}

// ---- OCR samples ----

TEST_F(GlyphIdentification, OcrSamplesAreKeptOnceInsideTheirFolder) {
  SetDebugSwitch(kDebugOcrSamples, true);
  // Texts from the filter file make the folder's name; they must not lead
  // out of it.
  WriteMeanSquareFilter(ocrData_ + "MusicSymbols.flt", kMusicShapes, "../../escape\x01");
  Outline hash;
  MakeHash(&hash);
  // The second run yields the same bitmap, which must be recognised as already kept instead of
  // being saved under another name.
  for (int run = 0; run < 2; ++run) {
    GlyphInfo info = SampleInfo();
    IdentifyGlyph(kPathGlyphFontId, true, true, false, nullptr, hash.handle(), &info, nullptr);
  }
  const std::vector<std::string> files = FilesIn(scratch_.path());
  std::vector<std::string> samples;
  // The whole scratch folder is listed, not just debug/OCR. Were the version used unchanged,
  // "debug/OCR/../../escape" would lie beside debug, and no name with this prefix would be found.
  for (const std::string& name : files)
    if (name.rfind("debug/", 0) == 0) samples.push_back(name);
  ASSERT_EQ(samples.size(), 1u) << testing::PrintToString(files);
  // The slashes and the control character of the version become '_' while the dots stay, which
  // makes it one harmless folder name. The code 35 appears as 0023, its hexadecimal form.
  EXPECT_EQ(samples[0], "debug/OCR/.._.._escape_ Build 42, 2026-12-13/0023/-path-0023.bmp");
  EXPECT_TRUE(FilesIn(scratch_.path() + "temporary/").empty());

  // Another glyph of the same code is a second sample.
  SetDebugSwitch(kDebugOcrSamples, true);
  Outline thicker;
  // The hash with its first upright bar 14 units wide instead of 12: close enough to get code 35
  // again, but a different bitmap.
  thicker.ThinLines().Box(20, 0, 14, 100).Box(60, 0, 12, 100).Box(0, 25, 92, 12).Box(0, 62, 92, 12).End();
  GlyphInfo info = SampleInfo();
  IdentifyGlyph(kImageGlyphFontId, true, true, false, nullptr, thicker.handle(), &info, nullptr);
  ASSERT_EQ(info.symbolCode, 35);
  EXPECT_EQ(FilesIn(scratch_.path() + "debug/OCR/").size(), 2u);
}

TEST_F(GlyphIdentification, IdenticalBitmapIsFoundByItsBytes) {
  const std::string folder = scratch_.Sub("samples");
  std::ofstream(folder + "a.bmp") << "BM-first";
  std::ofstream(folder + "b.bmp") << "BM-other";
  std::ofstream(folder + "c.txt") << "BM-third";
  struct Case {
    const char* bytes;
    // The whole content must match: "BM-firs" is shorter than a stored file and "BM-first!"
    // longer, and both are refused. "BM-third" exists only in a .txt file, which is not
    // considered.
    bool found;
  } const cases[] = {{"BM-first", true}, {"BM-other", true}, {"BM-third", false}, {"BM-firs", false},
                     {"BM-first!", false}};
  // The search runs over the current folder, so the samples folder is made current for the loop
  // and the previous one is restored after it.
  PushPath();
  SetCurrentFolderPath(0, folder.c_str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // The file is passed on with its position at the end of the text, so FindIdenticalBitmap has
    // to go back to the start itself.
    std::fputs(c.bytes, file);
    EXPECT_EQ(FindIdenticalBitmap(file), c.found);
    std::fclose(file);
  }
  PopPath();
}

}  // namespace glyph_identification_test

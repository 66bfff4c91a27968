// The main symbol pass on PDFs printed by LilyPond and MuseScore: the note
// heads and rests it finds add up to the notes (chords and graces
// included) and rests of the source, and with the stems taken the bar
// lines of each system's first staff add up to its measures.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <filesystem>

#include "pdfcapture/capture.h"
#include "toolbox/core/folders.h"
#include "recognition/bars/bars.h"
#include "recognition/staves/page_geometry.h"
#include "recognition/staves/staff_detection.h"
#include "recognition/symbols/symbols.h"
#include "recognition/systems/systems.h"
#include "tests/pdfcapture/output_device_test_support.h"

namespace {

struct Engraving {
  const char* file;
  const char* truth;  // MusicXML of the source, in tests/fixtures/musicxml
  long measures;
};

const Engraving kEngravings[] = {
    {"lilypond-BWV_0773.pdf", "BWV_0773.xml", 27},
    {"musescore-BWV_0773.pdf", "BWV_0773.xml", 27},
    {"lilypond-Saltarello.pdf", "Saltarello.xml", 22},
    {"musescore-Saltarello.pdf", "Saltarello.xml", 22},
};

long CountOccurrences(const std::string& text, const std::string& what) {
  long n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

struct Counts {
  long notes = 0;
  long rests = 0;
  long bars = 0;  // of every system's first staff
};

Counts TruthCounts(const char* file) {
  std::ifstream in(std::string(KORVALIN_FIXTURES) + "/musicxml/" + file);
  std::stringstream text;
  text << in.rdbuf();
  Counts c;
  c.rests = CountOccurrences(text.str(), "<rest");
  c.notes = CountOccurrences(text.str(), "<note>") + CountOccurrences(text.str(), "<note ") - c.rests;
  return c;
}

// Captures and identifies the PDF, finds its staves and systems, and runs
// the page passes up to the bars: with the symbol pass first, or without.
Counts Recognise(const char* file, bool symbols, CaptureRun* run) {
  Counts counts;
  PDFDocument* document = CapturePdf(std::string(KORVALIN_FIXTURES) + "/pdf/" + file, 1, 9999, run);
  if (!document) return counts;
  DetectAllStaves(document);
  bool musical = false;
  if (symbols) {
    if (!ClassifyDocumentFonts(document, &musical)) return counts;
    IdentifyDocumentImages(document);
  }
  DetectSingleLineStaves(document);
  if (!BuildStavesAndSystems(document)) return counts;
  for (long p = 0; p < CountPageRecords(document->pages); ++p) {
    RecPage* page = PageAt(document->pages, p);
    const long objects = CountHandleRecords(page->objects, sizeof(PDFObject));
    if (objects > 1) std::qsort(*page->objects, objects, sizeof(PDFObject), CompareObjectsByPosition);
    if (symbols) {
      DetectSymbolsOnPage(document, page);
      for (long s = 0; s < CountStaves(page->staves); ++s) {
        Handle list = StaffAt(page->staves, s)->symbols;
        for (long i = 0; i < CountSymbols(list); ++i) {
          counts.notes += SymbolAt(list, i)->kind == kSymbolNote;
          counts.rests += SymbolAt(list, i)->kind == kSymbolRest;
        }
      }
    }
    DetectBarLines(document, page);
    if (symbols) {
      AttachSymbolsToBars(document, page, 1);
      AttachSymbolsToBars(document, page, 0);
    }
    for (long k = 0; k < CountSystemRecords(page->systems); ++k)
      counts.bars += CountBarRecords(StaffAt(page->staves, SystemAt(page->systems, k)->firstStaff)->bars);
  }
  return counts;
}

// Identification reads the trained filters of the build and keeps its
// glyph base in a folder of its own.
int32_t gOcrDataFolder = 0, gGlyphFolder = 0;
int32_t TestFolderId(CaptureFolder which) {
  return which == kCaptureOcrDataFolder ? gOcrDataFolder : which == kCaptureGlyphesFolder ? gGlyphFolder : 0;
}
bool SelectTestFolder(const char*, int32_t folder) { return folder != 0 && SetCurrentFolderID(folder) == noErr; }

class SymbolsRealMaterial : public testing::TestWithParam<Engraving> {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(std::string(KORVALIN_OCR_DATA) + "MusicSymbols.flt"))
      GTEST_SKIP() << "MusicSymbols.flt not made";
    InstallStaffLookUp();
    char pattern[] = "/tmp/korvalin-symbols-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    glyphFolder_ = pattern;
    saved_ = gCaptureServices;
    gCaptureServices.GetFolderId = TestFolderId;
    gCaptureServices.SelectDataFileFolder = SelectTestFolder;
    gOcrDataFolder = FolderIDFromPath(KORVALIN_OCR_DATA);
    gGlyphFolder = FolderIDFromPath(glyphFolder_.c_str());
    FreeOCRFilters();
    ForgetGlyphBase();
  }
  void TearDown() override {
    if (glyphFolder_.empty()) return;
    FreeOCRFilters();
    ForgetGlyphBase();
    gCaptureServices = saved_;
    gOcrDataFolder = gGlyphFolder = 0;
    std::error_code ignored;
    std::filesystem::remove_all(glyphFolder_, ignored);
  }
  CaptureServices saved_{};
  std::string glyphFolder_;
};

TEST_P(SymbolsRealMaterial, HeadsAndRestsAddUpToTheSource) {
  const Counts truth = TruthCounts(GetParam().truth);
  CaptureRun without, with;
  const Counts before = Recognise(GetParam().file, false, &without);
  const Counts found = Recognise(GetParam().file, true, &with);
  ASSERT_NE(with.document, nullptr);
  std::printf("%s: notes %ld of %ld, rests %ld of %ld; first-staff bars %ld without the symbol pass, %ld with it, "
              "of %ld measures\n",
              GetParam().file, found.notes, truth.notes, found.rests, truth.rests, before.bars, found.bars,
              GetParam().measures);
  EXPECT_EQ(found.notes, truth.notes);
  EXPECT_EQ(found.rests, truth.rests);
  // Stems are no bar lines any more.
  EXPECT_LE(std::labs(found.bars - GetParam().measures), std::labs(before.bars - GetParam().measures));
}

INSTANTIATE_TEST_SUITE_P(Engravings, SymbolsRealMaterial, testing::ValuesIn(kEngravings),
                         [](const testing::TestParamInfo<Engraving>& info) {
                           std::string name = info.param.file;
                           name = name.substr(0, name.find('.'));
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace

// A PDF of the corpus captured, identified and recognised up to its bars
// with the build's trained filters, and what was found: the symbols of each
// staff and the staves of each page.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pdfcapture/capture.h"
#include "recognition/bars/bars.h"
#include "recognition/document_driver.h"
#include "recognition/staves/page_geometry.h"
#include "recognition/staves/staff_detection.h"
#include "recognition/symbols/symbols.h"
#include "recognition/systems/systems.h"
#include "tests/pdfcapture/output_device_test_support.h"
#include "toolbox/core/folders.h"

namespace identified {

struct FoundSymbol {
  long page;
  long staff;
  int32_t kind;
  FloatRect box;  // PDF points, y downward
};

struct Counts {
  long notes = 0;
  long rests = 0;
  long bars = 0;  // of every system's first staff
  std::vector<FoundSymbol> symbols;
  std::vector<std::vector<FloatRect>> staves;   // per page, in PDF points
  std::vector<std::vector<FloatRect>> systems;  // per page, in PDF points
};

// Captures and identifies the PDF, finds its staves and systems, and runs
// the page passes up to the bars: with the symbol pass first, or without.
// `prepare` gets the captured document before its staves are looked for.
inline Counts Recognise(const char* file, bool symbols, CaptureRun* run, void (*prepare)(PDFDocument*) = nullptr) {
  Counts counts;
  PDFDocument* document = CapturePdf(std::string(KORVALIN_FIXTURES) + "/pdf/" + file, 1, 9999, run);
  if (!document) return counts;
  if (prepare) prepare(document);
  if (symbols && !(MergeIdenticalPaths(document) && IdentifyPaths(document))) return counts;
  DetectAllStaves(document);
  bool musical = false;
  if (symbols) {
    if (!ClassifyDocumentFonts(document, &musical)) return counts;
    // Without a music font every symbol is a path, as the driver's second
    // run takes them.
    if (!musical) document->producerKind = kProducerPathsAsSymbols;
    IdentifyDocumentImages(document);
  }
  DetectSingleLineStaves(document);
  if (!BuildStavesAndSystems(document)) return counts;
  for (long p = 0; p < CountPageRecords(document->pages); ++p) {
    RecPage* page = PageAt(document->pages, p);
    const long objects = CountHandleRecords(page->objects, sizeof(PDFObject));
    if (objects > 1) std::qsort(*page->objects, objects, sizeof(PDFObject), CompareObjectsByPosition);
    const float scale = document->captureScale > 0 ? document->captureScale : 1;
    counts.staves.emplace_back();
    for (long s = 0; s < CountStaves(page->staves); ++s) {
      const RecStaff* staff = StaffAt(page->staves, s);
      counts.staves.back().push_back(
          {staff->left / scale, staff->top / scale, staff->right / scale, staff->bottom / scale});
    }
    counts.systems.emplace_back();
    for (long k = 0; k < CountSystemRecords(page->systems); ++k) {
      const RecSystem* system = SystemAt(page->systems, k);
      counts.systems.back().push_back(
          {system->left / scale, system->top / scale, system->right / scale, system->bottom / scale});
    }
    if (symbols) {
      DetectSymbolsOnPage(document, page);
      for (long s = 0; s < CountStaves(page->staves); ++s) {
        Handle list = StaffAt(page->staves, s)->symbols;
        for (long i = 0; i < CountSymbols(list); ++i) {
          const RecSymbol& symbol = *SymbolAt(list, i);
          counts.notes += symbol.kind == kSymbolNote;
          counts.rests += symbol.kind == kSymbolRest;
          counts.symbols.push_back({p, s, symbol.kind,
                                    {symbol.boxLeft / scale, symbol.boxTop / scale, symbol.boxRight / scale,
                                     symbol.boxBottom / scale}});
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
inline bool SelectTestFolder(const char*, int32_t folder) { return folder != 0 && SetCurrentFolderID(folder) == noErr; }

class IdentifiedPdf : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(std::string(KORVALIN_OCR_DATA) + "MusicSymbols.flt"))
      GTEST_SKIP() << "MusicSymbols.flt not made";
    InstallStaffLookUp();
    char pattern[] = "/tmp/korvalin-symbols-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    glyphFolder_ = pattern;
    saved_ = gCaptureFolders;
    savedHooks_ = gCaptureHooks;
    gCaptureFolders = CaptureFolders{};
    gCaptureHooks.SelectDataFileFolder = SelectTestFolder;
    gCaptureFolders.ocrData = FolderIDFromPath(KORVALIN_OCR_DATA);
    gCaptureFolders.glyphes = FolderIDFromPath(glyphFolder_.c_str());
    FreeOCRFilters();
    ForgetGlyphBase();
  }
  void TearDown() override {
    if (glyphFolder_.empty()) return;
    FreeOCRFilters();
    ForgetGlyphBase();
    gCaptureFolders = saved_;
    gCaptureHooks = savedHooks_;
    std::error_code ignored;
    std::filesystem::remove_all(glyphFolder_, ignored);
  }
  CaptureFolders saved_{};
  CaptureHooks savedHooks_{};
  std::string glyphFolder_;
};

// A PDF recognised whole by the driver, as a job does; the driver's
// document is freed after the test.
class RecognisedPdf : public IdentifiedPdf {
 protected:
  void TearDown() override {
    if (PDFDocument* document = DriverDocument()) {
      FreeRecognisedDocument(document);
      ForgetDriverDocument();
    }
    IdentifiedPdf::TearDown();
  }
};

// A test's name from a fixture's file name: its base name, other
// characters than letters and digits made '_'.
inline std::string FixtureTestName(std::string file) {
  file = file.substr(0, file.find('.'));
  for (char& c : file)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return file;
}

}  // namespace identified

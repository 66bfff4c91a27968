// Sharps of abcm2ps PDFs, which draw every music symbol as a path: a sharp
// comes as four loose strokes, and each one the tune's label file lists
// gets a sharp character over its box once the page's strokes are read.
// (abcm2ps draws a natural as one outline with a hole, which path
// identification reads; its double sharps are filled outlines too.) The
// symbol pass then takes each such character onto its staff as a music
// glyph, never into the page's words.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pdfcapture/capture.h"
#include "recognition/shapes/shapes.h"
#include "recognition/staves/page_geometry.h"
#include "recognition/staves/staff_detection.h"
#include "recognition/symbols/symbols.h"
#include "recognition/systems/systems.h"
#include "tests/pdfcapture/output_device_test_support.h"

namespace accidental_strokes_real_material_test {

struct Placed {
  long page;  // from 1
  int32_t code;
  FloatRect box;  // PDF points, y upward: left, bottom, right, top
};

std::vector<Placed> ReadLabels(const std::string& path, const std::string& wanted) {
  std::vector<Placed> labels;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Placed label{};
    std::string name, symbol, op;
    fields >> label.page >> name >> symbol >> op >> label.box.left >> label.box.top >> label.box.right >>
        label.box.bottom;
    if (fields && name == wanted) labels.push_back(label);
  }
  return labels;
}

// The characters the strokes of every page become, captured as the
// driver's second run captures a document without music font.
std::vector<Placed> StrokeAccidentals(const std::string& pdf) {
  std::vector<Placed> found;
  CaptureRun run;
  PDFDocument* document = CapturePdf(pdf, 1, 9999, &run);
  if (!document) return found;
  document->producerKind = kProducerPathsAsSymbols;
  DetectAllStaves(document);
  DetectSingleLineStaves(document);
  if (!BuildStavesAndSystems(document)) return found;
  const float scale = document->captureScale > 0 ? document->captureScale : 1;
  for (long p = 0; p < CountPageRecords(document->pages); ++p) {
    RecPage* page = PageAt(document->pages, p);
    ConvertPathsToModifiers(document, page);
    const float height = page->pageHeight / scale;
    for (long i = 0; i < CountHandleRecords(page->objects, sizeof(PDFObject)); ++i) {
      const PDFObject& o = *ObjectAt(page->objects, i);
      if (o.kind != PDF_CHAR || o.character.fontIndex != -2) continue;
      const FloatRect& b = o.character.box;
      found.push_back({p + 1, o.character.charCode,
                       {b.left / scale, height - b.bottom / scale, b.right / scale, height - b.top / scale}});
    }
  }
  return found;
}

class SharpStrokesOnAbcm2ps : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { InstallStaffLookUp(); }
};

TEST_P(SharpStrokesOnAbcm2ps, EverySharpGetsItsCharacter) {
  const std::string base = std::string(KORVALIN_FIXTURES) + "/pdf/" + GetParam();
  const std::vector<Placed> labels = ReadLabels(base + ".labels.txt", "sharp");
  ASSERT_FALSE(labels.empty());
  const std::vector<Placed> found = StrokeAccidentals(base + ".pdf");
  for (const Placed& label : labels) {
    bool hit = false;
    for (const Placed& f : found) {
      const float cx = (f.box.left + f.box.right) / 2, cy = (f.box.top + f.box.bottom) / 2;
      hit = hit || (f.page == label.page && f.code == 35 && cx >= label.box.left && cx <= label.box.right &&
                    cy >= label.box.top && cy <= label.box.bottom);
    }
    EXPECT_TRUE(hit) << "sharp at " << label.box.left << ", " << label.box.top << " on page " << label.page;
  }
}

// After the symbol pass: how many stroke characters a staff took as
// symbols, and how many were left to the words.
struct Taken {
  long onStaff = 0;
  long leftOver = 0;
};

Taken StrokeCharactersAfterSymbolPass(const std::string& pdf) {
  Taken taken;
  CaptureRun run;
  PDFDocument* document = CapturePdf(pdf, 1, 9999, &run);
  if (!document) return taken;
  document->producerKind = kProducerPathsAsSymbols;
  DetectAllStaves(document);
  DetectSingleLineStaves(document);
  if (!BuildStavesAndSystems(document)) return taken;
  for (long p = 0; p < CountPageRecords(document->pages); ++p) {
    RecPage* page = PageAt(document->pages, p);
    ConvertPathsToModifiers(document, page);
    DetectSymbolsOnPage(document, page);
    for (long i = 0; i < CountHandleRecords(page->objects, sizeof(PDFObject)); ++i) {
      const PDFObject& o = *ObjectAt(page->objects, i);
      if (o.kind != PDF_CHAR || o.character.fontIndex != kAnyMusicFont) continue;
      (o.enabled ? taken.leftOver : taken.onStaff) += 1;
    }
  }
  return taken;
}

TEST_P(SharpStrokesOnAbcm2ps, TheSymbolPassPlacesEveryStrokeAccidental) {
  const std::string base = std::string(KORVALIN_FIXTURES) + "/pdf/" + GetParam();
  const Taken taken = StrokeCharactersAfterSymbolPass(base + ".pdf");
  EXPECT_GE(taken.onStaff, static_cast<long>(ReadLabels(base + ".labels.txt", "sharp").size()));
  EXPECT_EQ(taken.leftOver, 0);
}

INSTANTIATE_TEST_SUITE_P(LabelledTunes, SharpStrokesOnAbcm2ps,
                         testing::Values("abcm2ps-demo-x1", "abcm2ps-demo-x11", "abcm2ps-sample3"));

}  // namespace accidental_strokes_real_material_test

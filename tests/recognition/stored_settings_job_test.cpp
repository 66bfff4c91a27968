// A PDF whose stored settings hold a page zone and a disabled object, run
// through the whole pipeline as a job runs it: the zone takes the notes it
// covers out of the recognition, the disabled object makes no symbol, and
// the job leaves the PDF byte for byte as it was.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pdfcapture/capture.h"
#include "pdfcapture/pages/graphic_objects.h"
#include "recognition/document_driver.h"
#include "recognition/records/bar_record.h"
#include "recognition/records/part_records.h"
#include "recognition/records/symbol_records.h"
#include "recognition/settings/stored_settings.h"
#include "tests/recognition/stored_settings_support.h"
#include "recognition/zones/page_zones.h"
#include "recognition/staves/page_geometry.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/memory.h"

namespace stored_settings_job_test {

// Runs one PDF through ProcessPDFDocument twice and compares the notes found: first as the fixture
// stands, then with a zone and a disabled object stored in its bytes. The test class points the
// global capture folders and the folder hook at its own settings for the run and resets them
// afterwards. What the second run is compared with is copied out beforehand, because Forget frees
// the first document between the runs. SelectFolder, installed as that hook, refuses folder ID 0
// and ignores the name it is given.
bool SelectFolder(const char*, int32_t baseFolder) { return baseFolder != 0 && SetCurrentFolderID(baseFolder) == 0; }

struct Note {
  int32_t id;
  int16_t page;
  float x;
};

// Walks parts, bars and symbols in order and keeps the symbols of kind 1. The entries are copied
// values, so the list outlives the document it was read from.
std::vector<Note> Notes(PDFDocument* document) {
  std::vector<Note> notes;
  for (long p = 0; p < CountPartRecords(document->parts); ++p) {
    const RecPart* part = PartAt(document->parts, p);
    for (long b = 0; b < CountBarRecords(part->bars); ++b) {
      const RecBar* bar = BarAt(part->bars, b);
      for (long s = 0; s < CountSymbols(bar->symbols); ++s) {
        const RecSymbol* symbol = SymbolAt(bar->symbols, s);
        if (symbol->kind == 1) notes.push_back({symbol->pdfIndex, symbol->page, symbol->xPage});
      }
    }
  }
  return notes;
}

class StoredSettingsJob : public testing::Test {
 protected:
  void SetUp() override {
    const std::string ocrData = KORVALIN_OCR_DATA;
    if (!std::ifstream(ocrData + "MusicSymbols.flt").good()) GTEST_SKIP() << "the music filter is not made";
    char pattern[] = "/tmp/korvalin-settings-job-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    gCaptureFolders = CaptureFolders{};
    gCaptureHooks.SelectDataFileFolder = SelectFolder;
    gCaptureFolders.ocrData = FolderIDFromPath(ocrData.c_str());
    gCaptureFolders.glyphes = FolderIDFromPath(folder_.c_str());
    FreeOCRFilters();
    ForgetGlyphBase();
    PushPath();
    InstallStaffLookUp();
  }
  void TearDown() override {
    Forget();
    // folder_ is still empty when SetUp skipped or mkdtemp failed. Returning here avoids a PopPath
    // without its PushPath.
    if (folder_.empty()) return;
    PopPath();
    FreeOCRFilters();
    ForgetGlyphBase();
    gCaptureFolders = CaptureFolders{};
    gCaptureHooks = HeadlessCaptureHooks();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  // Frees the document before the driver drops it, so that no later DriverDocument call hands out
  // freed memory. With no document it does nothing, as after a skipped SetUp.
  void Forget() {
    if (PDFDocument* document = DriverDocument()) {
      FreeRecognisedDocument(document);
      ForgetDriverDocument();
    }
  }
  std::string folder_;
};

TEST_F(StoredSettingsJob, ZoneAndDisabledObjectChangeTheRecognitionAndThePDFStays) {
  const std::string pdf = folder_ + "/twinkle.pdf";
  std::filesystem::copy_file(std::string(KORVALIN_FIXTURES) + "/pdf/abcm2ps-twinkle.pdf", pdf);
  ProcessPDFDocument(pdf.c_str(), 1, 9999, nullptr);
  ASSERT_NE(DriverDocument(), nullptr);
  const std::vector<Note> before = Notes(DriverDocument());
  ASSERT_GT(before.size(), 10u);
  const RecPage* page = PageAt(DriverDocument()->pages, 0);
  const float half = page->pageWidth / 2;
  // The zone leaves out every symbol of the first page's left half; the
  // disabled object is a note of the right half.
  size_t left = 0;
  const Note* right = nullptr;
  for (const Note& n : before) {
    if (n.page != 0) continue;
    if (n.x < half) ++left;
    else if (!right) right = &n;
  }
  ASSERT_GT(left, 0u);
  ASSERT_NE(right, nullptr);
  const int32_t disabled = right->id;
  char body[512];
  // This must come before Forget, since page belongs to the first document. The rectangle runs
  // from 0,0 to half the width and the full height, and page 0 is both the first and the last page
  // of the zone.
  std::snprintf(body, sizeof body,
                "\nDebutConfig \nCorrectionSymbolsBegin \nCorrectionBegin \n\t DisableObject \n\t IndexInPdf %d "
                "\n\t Param %d 0 \nCorrectionEnd \nCorrectionSymbolsEnd \nZonesBegin \nBegin \n\t areaKind 1 "
                "\n\t areaPageStart 0 \n\t areaPageEnd 0 \n\t areaMode 0 \n\t areaRect 0.0 0.0 %f %f \nEnd "
                "\nZonessEnd \nFinConfig ",
                disabled, disabled, static_cast<double>(half), static_cast<double>(page->pageHeight));
  Forget();
  Handle text = NewHandleGuarded(static_cast<Size>(std::strlen(body)));
  std::memcpy(*text, body, std::strlen(body));
  ASSERT_EQ(StoreSettingsInPDF(pdf, text, false, nullptr), PDFStoreResult::kStored);
  DisposeHandleGuarded(text);
  // Read after the store and before the second run, so the final comparison covers only what the
  // job itself does to the file.
  const std::string stored = ReadAll(pdf);

  ProcessPDFDocument(pdf.c_str(), 1, 9999, nullptr);
  PDFDocument* document = DriverDocument();
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(CountPageZones(document), 1);
  const std::vector<Note> after = Notes(document);
  size_t leftAfter = 0;
  for (const Note& n : after) {
    if (n.page == 0 && n.x < half) ++leftAfter;
    EXPECT_NE(n.id, disabled);
  }
  EXPECT_EQ(leftAfter, 0u);
  // Allows at most the old count less the left half: with 42 notes before and 20 on the left,
  // after must stay below 23.
  EXPECT_LT(after.size(), before.size() - left + 1);
  long objectPage = -1;
  // The disabled object must still be found in the document, only marked as not enabled. Its
  // absence from the notes alone would not show that.
  const PDFObject* object = FindObjectById(document, disabled, &objectPage);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->enabled, 0);
  EXPECT_EQ(ReadAll(pdf), stored);
}

}  // namespace stored_settings_job_test

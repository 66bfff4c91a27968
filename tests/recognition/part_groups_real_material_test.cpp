// Systems and part groups of PDFs printed by LilyPond and MuseScore, read
// through the whole pipeline: per page the engraved systems with their
// staves, and on every system the brace or bracket the engraver drew.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pdfcapture/capture.h"
#include "recognition/document_driver.h"
#include "recognition/partgroups/part_groups.h"
#include "recognition/records/system_records.h"
#include "recognition/staves/page_geometry.h"
#include "tests/recognition/staff_page.h"
#include "toolbox/core/folders.h"

namespace part_groups_real_material_test {

struct Engraving {
  const char* file;
  // Staves per system of every page, top to bottom.
  std::vector<std::vector<int>> pages;
  // The groups of every system.
  std::string systemGroups;
};

std::string SystemGroups(RecPage* page, long system) {
  const RecSystem& s = *SystemAt(page->systems, system);
  std::string text;
  for (long g = 0; g < CountPartGroups(s.partGroups); ++g) {
    const RecPartGroup& group = *PartGroupAt(s.partGroups, g);
    char line[128];
    std::snprintf(line, sizeof line, "%s%d %d-%d", g ? ", " : "", group.kind, group.firstStaff - s.firstStaff,
                  group.lastStaff - s.firstStaff);
    text += line;
  }
  return text;
}

// Identification as a job runs it: the filters the build trained, and an
// empty glyph folder of the test's own.
bool SelectFolder(const char*, int32_t baseFolder) { return baseFolder != 0 && SetCurrentFolderID(baseFolder) == 0; }

class PartGroupsRealMaterial : public testing::TestWithParam<Engraving> {
 protected:
  void SetUp() override {
    const std::string ocrData = KORVALIN_OCR_DATA;
    if (!std::ifstream(ocrData + "MusicSymbols.flt").good()) GTEST_SKIP() << "the music filter is not made";
    char pattern[] = "/tmp/korvalin-partgroups-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    glyphFolder_ = pattern;
    gCaptureFolders = CaptureFolders{};
    gCaptureHooks.SelectDataFileFolder = SelectFolder;
    gCaptureFolders.ocrData = FolderIDFromPath(ocrData.c_str());
    gCaptureFolders.glyphes = FolderIDFromPath(glyphFolder_.c_str());
    FreeOCRFilters();
    ForgetGlyphBase();
    PushPath();
    InstallStaffLookUp();
    // The program's list of music fonts, as the program loads it: braces
    // stand on no staff, so only the list makes their font musical.
    std::ifstream list(ocrData + "MusicalFonts.txt");
    for (std::string name; std::getline(list, name);)
      if (!name.empty()) { ASSERT_TRUE(AppendToClassList(&programMusicalFonts, name.c_str())); }
  }
  void TearDown() override {
    if (PDFDocument* document = DriverDocument()) {
      FreeRecognisedDocument(document);
      ForgetDriverDocument();
    }
    if (glyphFolder_.empty()) return;
    FreeClassList(&programMusicalFonts);
    PopPath();
    FreeOCRFilters();
    ForgetGlyphBase();
    gCaptureFolders = CaptureFolders{};
    gCaptureHooks = HeadlessCaptureHooks();
    std::error_code ignored;
    std::filesystem::remove_all(glyphFolder_, ignored);
  }
  std::string glyphFolder_;
};

int Occurrences(const std::string& text, const std::string& what) {
  int count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST_P(PartGroupsRealMaterial, FindsTheEngravedSystemsAndGroups) {
  const Engraving& e = GetParam();
  const std::string path = std::string(KORVALIN_FIXTURES) + "/pdf/" + e.file;
  ProcessPDFDocument(path.c_str(), 1, 9999, nullptr);
  PDFDocument* document = DriverDocument();
  ASSERT_NE(document, nullptr);
  const long pageCount = CountPageRecords(document->pages);
  ASSERT_EQ(pageCount, static_cast<long>(e.pages.size()));
  int systems = 0;
  for (long p = 0; p < pageCount; ++p) {
    RecPage* page = PageAt(document->pages, p);
    std::vector<int> staves;
    for (long s = 0; s < CountSystemRecords(page->systems); ++s, ++systems) {
      staves.push_back(SystemAt(page->systems, s)->lastStaff - SystemAt(page->systems, s)->firstStaff + 1);
      EXPECT_EQ(SystemGroups(page, s), e.systemGroups) << e.file << " page " << p << " system " << s;
    }
    EXPECT_EQ(staves, e.pages[p]) << e.file << " page " << p;
  }
  // The listing shows each of them.
  const std::string listing = PartGroupListing(document);
  EXPECT_EQ(Occurrences(listing, "     System #"), systems);
  int groupsPerSystem = e.systemGroups.empty() ? 0 : 1;
  for (char c : e.systemGroups) groupsPerSystem += c == ',';
  EXPECT_EQ(Occurrences(listing, "          #"), groupsPerSystem * systems) << listing;
}

// Staves per system of every page; the groups of each system, "kind
// first-last" with staves counted from the system's first.
const std::vector<int> kTwo = {2, 2, 2, 2, 2, 2, 2, 2};
const Engraving kEngravings[] = {
    // A voice over a PianoStaff.
    {"lilypond-morgenlied.pdf", {{3, 3, 3, 3}}, "1 1-2"},
    // Violin, viola and cello under one StaffGroup bracket.
    {"lilypond-staff-group.pdf", {{3, 3, 3}}, "2 0-2"},
    // A ChoirStaff over a PianoStaff: the bracket's body is a line of its
    // own beside its hooks.
    {"lilypond-choir-staff.pdf", {{4, 4}}, "1 2-3, 2 0-1, 4 0-1"},
    {"lilypond-BWV_0773.pdf", {kTwo, {2, 2, 2, 2}}, "1 0-1"},
    // Four voices under one bracket.
    {"musescore-Fugue_1.pdf", {{4, 4}, {4, 4}, {4, 4}, {4, 4}, {4, 4}}, "2 0-3"},
};

INSTANTIATE_TEST_SUITE_P(Engravings, PartGroupsRealMaterial, testing::ValuesIn(kEngravings),
                         [](const testing::TestParamInfo<Engraving>& info) {
                           std::string name = info.param.file;
                           name = name.substr(0, name.find('.'));
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace part_groups_real_material_test

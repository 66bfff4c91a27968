// The installed-font table: which listed faces get an entry, the metrics
// read from each file when first needed (equal to those read at once), and
// the font files registered by family and style.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/fonts_table.h"
#include "tests/toolbox_graphics/fonts_test_support.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/toolbox_init.h"
#include "toolbox/graphics/fonts/fonts_internal.h"

namespace installed_fonts_test {

struct ListedFace {
  const char* family;
  std::string file;
  int32_t index;
  int32_t weight;
  bool scalable;
  bool monospace;
};

// A font system that lists the faces it is given, and counts its listings.
std::vector<ListedFace> gListed;
int gEnumerations = 0;

int32_t EnumerateListed(const char* family, PlatformFontFaceProc each, void* context) {
  ++gEnumerations;
  int32_t reported = 0;
  for (const ListedFace& listed : gListed) {
    if (family && strcasecmp(family, listed.family) != 0) continue;
    PlatformFontFace face;
    std::memset(&face, 0, sizeof(face));
    std::snprintf(face.family, sizeof(face.family), "%s", listed.family);
    std::snprintf(face.file, sizeof(face.file), "%s", listed.file.c_str());
    face.index = listed.index;
    face.weight = listed.weight;
    face.width = 100;
    face.scalable = listed.scalable;
    face.monospace = listed.monospace;
    each(&face, context);
    ++reported;
  }
  return reported;
}

bool AddNothing(const char*) { return true; }

const PlatformFontSystem kListedFontSystem = {"listed", EnumerateListed, AddNothing};

// The fields read from the file, as FillFontMetricsFromFile reads them at once.
void ExpectSameFileMetrics(const FontEntry& lazy, const FontEntry& eager, const std::string& what) {
  EXPECT_EQ(lazy.ascent, eager.ascent) << what;
  EXPECT_EQ(lazy.descent, eager.descent) << what;
  EXPECT_EQ(lazy.leading, eager.leading) << what;
  EXPECT_EQ(lazy.widMax, eager.widMax) << what;
  EXPECT_EQ(lazy.charSet, eager.charSet) << what;
  EXPECT_EQ(std::memcmp(lazy.unicodeRanges, eager.unicodeRanges, sizeof(lazy.unicodeRanges)), 0)
      << what;
}

class InstalledFonts : public FontTableTest {
 protected:
  void SetUp() override {
    FontTableTest::SetUp();
    saved_ = GetPlatformFontSystem();
    gListed.clear();
    gEnumerations = 0;
  }
  void TearDown() override {
    SetPlatformFontSystem(saved_);
    FontTableTest::TearDown();
  }
  const PlatformFontSystem* saved_ = nullptr;
};

// Every installed family's entry, filled when first asked for, holds what
// reading its file at once gives, with the font system's bitmap and
// fixed-pitch marks applied on top.
TEST_F(InstalledFonts, LazyMetricsEqualTheFileMetricsForEveryInstalledFont) {
  InstallFontServices();
  struct Listing {
    bool scalable, monospace;
  };
  std::map<std::string, Listing> listings;  // by file and face index
  GetPlatformFontSystem()->EnumerateFaces(
      nullptr,
      [](const PlatformFontFace* face, void* context) {
        (*static_cast<std::map<std::string, Listing>*>(context))
            [std::string(face->file) + "#" + std::to_string(face->index)] = {face->scalable,
                                                                            face->monospace};
      },
      &listings);
  SetDefaultFontNames();
  if (FontCount() == 0) GTEST_SKIP() << "no installed fonts";
  for (int32_t i = 0; i < FontCount(); ++i) {
    FontEntry* entry = FontEntryAt(i);
    std::string what = std::string(entry->name) + " " + entry->filePath;
    EXPECT_EQ(entry->metricsPending, 1) << what << ": read at start";
    FontEntry eager = Entry(entry->name);
    ASSERT_TRUE(FillFontMetricsFromFile(entry->filePath, entry->faceIndex, &eager)) << what;
    auto listing = listings.find(std::string(entry->filePath) + "#" + std::to_string(entry->faceIndex));
    ASSERT_NE(listing, listings.end()) << what;
    if (!listing->second.scalable) eager.kind = 3;
    if (listing->second.monospace) eager.family = 3;

    if (GetFontEntry(int16_t(entry->id)) == entry) {
      FontInfo info;
      FetchFontInfo(int16_t(entry->id), 1000, &info);
      EXPECT_EQ(info.ascent, eager.ascent) << what;
      EXPECT_EQ(info.descent, eager.descent) << what;
    } else {
      ReadFontMetrics(entry);  // an id the table holds twice
    }
    EXPECT_EQ(entry->metricsPending, 0) << what;
    ExpectSameFileMetrics(*entry, eager, what);
    EXPECT_EQ(entry->kind, eager.kind) << what;
    EXPECT_EQ(entry->family, eager.family) << what;
    EXPECT_EQ(std::string(entry->filePath), std::string(eager.filePath)) << what;
  }
}

// Each reader of the file metrics reads them first; none sees the zeros of
// an entry not yet filled.
TEST_F(InstalledFonts, EveryReaderOfTheMetricsFillsThemFirst) {
  if (!FileExists(kDejaVuSansFile)) GTEST_SKIP();
  gListed = {{"DejaVu Sans", kDejaVuSansFile, 0, 400, true, false}};
  SetPlatformFontSystem(&kListedFontSystem);
  FontEntry eager = Entry("DejaVu Sans");
  ASSERT_TRUE(FillFontMetricsFromFile(kDejaVuSansFile, 0, &eager));
  ASSERT_GT(eager.ascent, 0);
  const struct {
    const char* reader;
    std::function<void(int16_t id)> read;
  } readers[] = {
      {"FetchFontInfo",
       [](int16_t id) {
         FontInfo info;
         FetchFontInfo(id, 12, &info);
       }},
      {"GetPortTextMetrics",
       [](int16_t id) {
         GWorldPtr world = NewGWorld(20, 20, 24);
         SetPort(world);
         TextFont(id);
         PortTextMetrics metrics;
         GetPortTextMetrics(world, &metrics);
         SetPort(nullptr);
         DisposeGWorld(world);
       }},
      {"GetDefaultFontName (Japanese)",
       [](int16_t) {
         char name[256];
         GetDefaultFontName(5, name);
       }},
  };
  for (const auto& r : readers) {
    ResetFontTable();
    BuildFontList(nullptr);
    ASSERT_EQ(FontCount(), 1);
    FontEntry* entry = FontEntryAt(0);
    ASSERT_EQ(entry->metricsPending, 1);
    r.read(int16_t(entry->id));
    EXPECT_EQ(entry->metricsPending, 0) << r.reader;
    ExpectSameFileMetrics(*entry, eager, r.reader);
  }
}

// A listed face FreeType cannot open gets no entry, as when every file was
// read at start; bitmap and fixed-pitch marks still apply once read.
TEST_F(InstalledFonts, OnlyFacesFreeTypeOpensGetAnEntry) {
  if (!FileExists(kDejaVuSansFile) || !FileExists(kLiberationSansFile)) GTEST_SKIP();
  std::string folder = NewTestFolder();
  std::string garbage = folder + "/garbage.ttf";
  std::ofstream(garbage, std::ios::binary) << std::string(300, 'Z');
  std::string truncated = folder + "/truncated.ttf";
  {
    std::ifstream in(kDejaVuSansFile, std::ios::binary);
    std::string head(10, '\0');
    in.read(&head[0], 10);
    std::ofstream(truncated, std::ios::binary) << head;
  }
  gListed = {
      {"Good", kDejaVuSansFile, 0, 400, true, false},
      {"Missing", folder + "/none.ttf", 0, 400, true, false},
      {"Garbage", garbage, 0, 400, true, false},
      {"Truncated", truncated, 0, 400, true, false},
      {"No Such Face", kDejaVuSansFile, 3, 400, true, false},
      {"A Folder", folder, 0, 400, true, false},
      {"Listed Bitmap", kLiberationSansFile, 0, 400, false, false},
      {"Listed Fixed", kLiberationSansFile, 0, 400, true, true},
  };
  SetPlatformFontSystem(&kListedFontSystem);
  BuildFontList(nullptr);
  std::vector<std::string> names;
  for (int32_t i = 0; i < FontCount(); ++i) names.push_back(FontEntryAt(i)->name);
  EXPECT_EQ(names, (std::vector<std::string>{"Good", "Listed Bitmap", "Listed Fixed"}));

  const struct {
    const char* name;
    const char* file;
    bool bitmap, fixed;
  } cases[] = {
      {"Good", kDejaVuSansFile, false, false},
      {"Listed Bitmap", kLiberationSansFile, true, false},
      {"Listed Fixed", kLiberationSansFile, false, true},
  };
  for (const auto& c : cases) {
    FontEntry eager = Entry(c.name);
    ASSERT_TRUE(FillFontMetricsFromFile(c.file, 0, &eager));
    FontEntry* entry = GetFontEntryByName(c.name);
    ASSERT_NE(entry, nullptr) << c.name;
    ReadFontMetrics(entry);
    ExpectSameFileMetrics(*entry, eager, c.name);
    EXPECT_EQ(entry->kind, c.bitmap ? 3 : eager.kind) << c.name;
    EXPECT_EQ(entry->family, c.fixed ? 3 : eager.family) << c.name;
  }
}

// The table takes fontconfig's word that a face opens: every face it lists
// is one FreeType takes, so the table is the one a check of each file gives.
TEST_F(InstalledFonts, EveryFaceFontconfigListsOpensInFreeType) {
  SetPlatformFontSystem(&fonts::kFontconfigFontSystem);
  std::vector<PlatformFontFace> faces;
  fonts::kFontconfigFontSystem.EnumerateFaces(
      nullptr,
      [](const PlatformFontFace* face, void* context) {
        static_cast<std::vector<PlatformFontFace>*>(context)->push_back(*face);
      },
      &faces);
  if (faces.empty()) GTEST_SKIP() << "no installed fonts";
  for (const PlatformFontFace& face : faces) {
    EXPECT_TRUE(face.opened) << face.file;
    EXPECT_TRUE(fonts::IsFontFileFace(face.file, face.index)) << face.file << " #" << face.index;
  }
}

// ---- Answers kept from run to run ----

std::vector<std::string> FontconfigListing(const char* family) {
  std::vector<std::string> lines;
  fonts::kFontconfigFontSystem.EnumerateFaces(
      family,
      [](const PlatformFontFace* face, void* context) {
        static_cast<std::vector<std::string>*>(context)->push_back(
            std::string(face->family) + "|" + face->style + "|" + face->file + "|" + std::to_string(face->index) +
            "|" + std::to_string(face->weight) + "|" + std::to_string(face->slant) + "|" +
            std::to_string(face->width) + "|" + std::to_string(face->scalable) + std::to_string(face->monospace));
      },
      &lines);
  return lines;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Require(bool holds, const std::string& what) {
  if (holds) return;
  std::fprintf(stderr, "failed: %s\n", what.c_str());
  std::exit(1);
}

// Runs in a process of its own, so that fontconfig starts here, under this
// test's preferences folder.
void CheckKeptAnswers() {
  char ini[1024];
  GetIniFilePath(ini, sizeof ini);
  std::string kept = ini;
  kept = kept.substr(0, kept.find_last_of('/') + 1) + "FontList.cache";
  const std::vector<std::string> all = FontconfigListing(nullptr);
  if (all.empty()) std::exit(0);  // no installed fonts
  const std::string written = ReadWhole(kept);
  Require(!written.empty(), "the answers are kept in " + kept);
  fonts::ForgetKeptFontList();
  Require(FontconfigListing(nullptr) == all, "the kept listing is the listing");

  // The kept file is taken as it stands while what it rests on holds...
  const std::string head = "\nlist all\t" + std::to_string(all.size()) + "\n";
  const size_t at = written.find(head);
  Require(at != std::string::npos, "the full listing is kept");
  std::string faked = written;
  faked.replace(at, head.size(),
                "\nlist all\t" + std::to_string(all.size() + 1) +
                    "\nKept Only\tRegular\t/none/kept.ttf\t0\t400\t0\t100\t1\t0\t\n");
  std::ofstream(kept, std::ios::binary | std::ios::trunc) << faked;
  fonts::ForgetKeptFontList();
  const std::vector<std::string> taken = FontconfigListing(nullptr);
  Require(taken.size() == all.size() + 1 && taken[0].compare(0, 10, "Kept Only|") == 0, "a holding file is taken");

  // ...and refused, fontconfig asked again, when any of it changed or the
  // file is not whole.
  std::string moved = faked;
  const size_t path = moved.find("\npath ");
  Require(path != std::string::npos, "the folders' states are kept");
  moved.replace(path + 6, moved.find(' ', path + 6) - (path + 6), "1.000000000:0:0");
  std::string otherVersion = faked;
  otherVersion.replace(otherVersion.find("\nversion ") + 9, 1, "X");
  // The kept face's line with its fields spoiled.
  const auto withFace = [&](const std::string& line) {
    std::string text = faked;
    const std::string keptFace = "Kept Only\tRegular\t/none/kept.ttf\t0\t400\t0\t100\t1\t0\t\n";
    return text.replace(text.find(keptFace), keptFace.size(), line + "\n");
  };
  const struct {
    const char* what;
    std::string text;
  } refused[] = {
      {"a face's field missing", withFace("Kept Only\tRegular\t/none/kept.ttf\t0\t400\t0\t100\t1\t0")},
      {"a face's field too many", withFace("Kept Only\tRegular\t/none/kept.ttf\t0\t400\t0\t100\t1\t0\t\t")},
      {"a face's weight no number", withFace("Kept Only\tRegular\t/none/kept.ttf\t0\t4x0\t0\t100\t1\t0\t")},
      {"a face's flag neither 0 nor 1", withFace("Kept Only\tRegular\t/none/kept.ttf\t0\t400\t0\t100\t2\t0\t")},
      {"a face without a file", withFace("Kept Only\tRegular\t\t0\t400\t0\t100\t1\t0\t")},
      {"a face's name badly escaped", withFace("Kept Only\\\tRegular\t/none/kept.ttf\t0\t400\t0\t100\t1\t0\t")},
      {"a folder changed", moved},
      {"another fontconfig", otherVersion},
      {"cut short", faked.substr(0, faked.size() / 2)},
      {"without its end", faked.substr(0, faked.rfind("end\n"))},
      {"not ours", "Wingdings=E000\n"},
      {"empty", ""},
  };
  for (const auto& r : refused) {
    std::ofstream(kept, std::ios::binary | std::ios::trunc) << r.text;
    fonts::ForgetKeptFontList();
    Require(FontconfigListing(nullptr) == all, r.what);
  }
  std::remove(kept.c_str());
  mkdir(kept.c_str(), 0700);  // a folder in the file's place
  fonts::ForgetKeptFontList();
  Require(FontconfigListing(nullptr) == all, "a folder in its place");
  rmdir(kept.c_str());

  // A private file's faces are kept with the file's state.
  if (FileExists(kDejaVuSansFile)) {
    const std::string copy = kept.substr(0, kept.find_last_of('/') + 1) + "Private Copy.ttf";
    std::ofstream(copy, std::ios::binary) << ReadWhole(kDejaVuSansFile);
    Require(fonts::kFontconfigFontSystem.AddPrivateFontFile(copy.c_str()), "the private file is taken");
    const std::vector<std::string> family = FontconfigListing("DejaVu Sans");
    bool listed = false;
    for (const std::string& line : family) listed = listed || line.find(copy) != std::string::npos;
    Require(listed, "the private file is listed");
    fonts::ForgetKeptFontList();
    Require(FontconfigListing("DejaVu Sans") == family, "the kept family listing is the listing");
    Require(ReadWhole(kept).find("add ") != std::string::npos, "the private file is kept");
  }
  std::exit(0);
}

TEST_F(InstalledFonts, AnswersKeptFromRunToRunAreTakenOnlyWhileTheyHold) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(CheckKeptAnswers(), ::testing::ExitedWithCode(0), "");
}

// Listing every family registers every face's file in the same pass; a
// listing of one family still registers the files of all. The first file
// of each family and style is kept.
TEST_F(InstalledFonts, FontFilesRegisteredByFamilyAndStyle) {
  if (!FileExists(kDejaVuSansFile) || !FileExists(kDejaVuBoldObliqueFile) ||
      !FileExists(kLiberationSansFile)) {
    GTEST_SKIP();
  }
  SetPlatformFontSystem(&kListedFontSystem);
  const struct {
    const char* family;  // the families listed are new to the file register
    const char* other;
    const char* face;    // what BuildFontList asks for
    int enumerations;
  } cases[] = {
      {"Registered All", "Other All", nullptr, 1},
      {"Registered One", "Other One", "Registered One", 2},
  };
  for (const auto& c : cases) {
    gListed = {
        {c.family, kDejaVuSansFile, 0, 400, true, false},
        {c.family, kDejaVuBoldObliqueFile, 0, 700, true, false},
        {c.family, kLiberationSansFile, 0, 400, true, false},  // same style: not kept
        {c.other, kLiberationSansFile, 0, 400, true, false},
    };
    gEnumerations = 0;
    BuildFontList(c.face);
    EXPECT_EQ(gEnumerations, c.enumerations) << c.family;
    const struct {
      const char* family;
      int16_t style;
      const char* path;
    } files[] = {
        {c.family, 0, kDejaVuSansFile},
        {c.family, 1, kDejaVuBoldObliqueFile},
        {c.other, 0, kLiberationSansFile},
    };
    for (const auto& f : files) {
      const FontFileRecord* record = FindFontFile(f.family, f.style);
      ASSERT_NE(record, nullptr) << f.family << " " << f.style;
      EXPECT_STREQ(record->path, f.path) << f.family << " " << f.style;
    }
  }
}

}  // namespace installed_fonts_test

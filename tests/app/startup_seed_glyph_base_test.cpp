// The glyph base a new user starts from: the first run copies the shipped
// seed into the user's "GlyphesData" folder, where identification finds
// it; a base the user already has is never replaced; an installation
// without a seed is no error. The shipped preferences keep the base on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/preferences/preferences.h"
#include "app/shell/application_folders.h"
#include "app/shell/capture_hooks.h"
#include "app/shell/glyph_base_seed.h"
#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/identification/glyph_base.h"
#include "pdfcapture/outlines/glyph_outline.h"
#include "recognition/recognition_options.h"
#include "tests/app/folders_test_support.h"

namespace startup_seed_glyph_base_test {

namespace fs = std::filesystem;

constexpr int32_t kDiese = 35;

Handle SquareOutline(float side) {
  Handle outline = NewGlyphOutline();
  const float hsbw[] = {0, side};
  const float move[] = {10, 10};
  const float line[] = {side, 0};
  PutOutlineOp(outline, GlyphOp::HSBW, hsbw, 2);
  PutOutlineOp(outline, GlyphOp::RMOVETO, move, 2);
  PutOutlineOp(outline, GlyphOp::RLINETO, line, 2);
  PutOutlineEnd(outline);
  return outline;
}

class SeedGlyphBase : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home_.Install() + "/Data/OCRData");
    ForgetGlyphBase();
  }
  void TearDown() override {
    ForgetGlyphBase();
    gCaptureFolders = savedCapture_;
    gPreferences = savedPreferences_;
    prmBatchProcess = savedBatch_;
    prmDefaultDoc = savedDefaultDoc_;
  }

  std::string SeedPath() const { return home_.Install() + "/Data/OCRData/" + kGlyphBaseFileName; }
  std::string UserPath() const { return home_.Settings() + "GlyphesData/" + kGlyphBaseFileName; }

  // A seed of one entry, written as the build writes it.
  std::string WriteSeed(float side) const {
    Handle outline = SquareOutline(side);
    GlyphInfo info{};
    info.symbolCode = kDiese;
    const GlyphBaseEntry entry{outline, info};
    EXPECT_TRUE(WriteGlyphBaseFile(SeedPath().c_str(), &entry, 1));
    DisposeHandle(outline);
    return ScratchHome::ReadFile(SeedPath());
  }

  // A run's start-up of the folders, as a new process would do it.
  void StartRun() {
    gApplicationFolders = {};
    ASSERT_TRUE(SetUpApplicationFolders());
  }

  ScratchHome home_;
  CaptureFolders savedCapture_ = gCaptureFolders;
  Preferences savedPreferences_ = gPreferences;
  PrmCalcul savedBatch_ = prmBatchProcess;
  PrmCalcul savedDefaultDoc_ = prmDefaultDoc;
};

TEST_F(SeedGlyphBase, TheFirstRunCopiesTheSeedWhereIdentificationFindsIt) {
  const std::string seed = WriteSeed(100);
  ASSERT_NE(seed.find("DIESE"), std::string::npos);
  ASSERT_NO_FATAL_FAILURE(StartRun());
  EXPECT_EQ(ScratchHome::ReadFile(UserPath()), seed);
  // Nothing else is left behind in the folder (no temporary copy).
  int files = 0;
  for (const auto& entry : fs::directory_iterator(home_.Settings() + "GlyphesData")) {
    ++files;
    EXPECT_EQ(entry.path().filename(), kGlyphBaseFileName);
  }
  EXPECT_EQ(files, 1);

  InstallCaptureServices();
  SetGlyphBaseKept(true);  // the preference "CacheGlyphes" on
  Handle outline = SquareOutline(100);
  GlyphInfo info{};
  EXPECT_TRUE(FindInGlyphBase(outline, &info));
  EXPECT_EQ(info.symbolCode, kDiese);
  DisposeHandle(outline);
  SetGlyphBaseKept(false);
}

TEST_F(SeedGlyphBase, TheNextRunKeepsTheUsersLearnedBase) {
  WriteSeed(100);
  ASSERT_NO_FATAL_FAILURE(StartRun());
  // The user's runs learn glyphs; a newer installation ships another seed.
  const std::string learned = ScratchHome::ReadFile(UserPath()) + "2 BEMOL 2 0eff\n";
  ScratchHome::WriteFile(UserPath(), learned);
  WriteSeed(200);
  ASSERT_NO_FATAL_FAILURE(StartRun());
  EXPECT_EQ(ScratchHome::ReadFile(UserPath()), learned);
}

TEST_F(SeedGlyphBase, ABaseTheUserAlreadyHasIsNeverReplaced) {
  WriteSeed(100);
  struct Case {
    const char* what;
    void (*make)(const std::string& path);
  };
  const Case cases[] = {
      {"an emptied base", [](const std::string& path) { ScratchHome::WriteFile(path, ""); }},
      {"a base of another run", [](const std::string& path) { ScratchHome::WriteFile(path, "1 DIESE 0 \n"); }},
      {"a link to a base kept elsewhere",
       [](const std::string& path) {
         const std::string elsewhere = fs::path(path).parent_path().parent_path().string() + "/MyBase.txt";
         ScratchHome::WriteFile(elsewhere, "1 BEMOL 2 0eff\n");
         fs::create_symlink(elsewhere, path);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ignored;
    fs::remove(UserPath(), ignored);
    c.make(UserPath());
    const fs::file_status before = fs::symlink_status(UserPath());
    const std::string content = ScratchHome::ReadFile(UserPath());
    ASSERT_NO_FATAL_FAILURE(StartRun());
    EXPECT_EQ(fs::symlink_status(UserPath()).type(), before.type());
    EXPECT_EQ(ScratchHome::ReadFile(UserPath()), content);
  }
}

TEST_F(SeedGlyphBase, AnInstallationWithoutSeedIsNoError) {
  ASSERT_NO_FATAL_FAILURE(StartRun());
  EXPECT_TRUE(ReportRecorder::Alerts().empty());
  EXPECT_TRUE(InstallSeedGlyphBase());
  EXPECT_FALSE(fs::exists(UserPath()));
  EXPECT_TRUE(fs::is_empty(home_.Settings() + "GlyphesData"));
}

// The seed serves only while the base is on: the installation's
// preferences turn it on, which the record alone does not.
TEST_F(SeedGlyphBase, TheShippedPreferencesKeepTheBaseOn) {
  Preferences p{};
  FillPreferenceDefaults(&p);
  EXPECT_EQ(p.glyphCache, 0);
  ASSERT_TRUE(
      ReadPreferencesFile((std::string(KORVALIN_FIXTURES) + "/../../data/Data/Preferences.cfg").c_str(), &p));
  EXPECT_EQ(p.glyphCache, 1);
}

}  // namespace startup_seed_glyph_base_test

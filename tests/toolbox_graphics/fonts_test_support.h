// Font table set-ups shared by the font tests: an empty table, a private
// preferences folder (so no user's "WVEMO.INI" is read), and entries made
// from Debian's font files when they are installed.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/toolbox_graphics/colors_test_palette.h"
#include "toolbox/graphics/fonts.h"

constexpr char kLiberationSansFile[] =
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
constexpr char kDejaVuSansFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr char kDejaVuBoldObliqueFile[] =
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf";

inline bool FileExists(const char* path) { return access(path, R_OK) == 0; }

class FontTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PrepareGraphics();
    std::string folder = NewTestFolder();
    ASSERT_FALSE(folder.empty());
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    ResetFontTable();
    FontLookupNoDefault = false;
    ConvertTextForGDI = 0;
    TextAngle = 0;
  }
  void TearDown() override {
    ResetFontTable();
    gFontResolutionObserver = nullptr;
  }

  static FontEntry Entry(const char* name, uint16_t id = kUnassignedFontId) {
    FontEntry e;
    std::memset(&e, 0, sizeof(e));
    e.id = id;
    e.textFont = 1;
    std::snprintf(e.name, sizeof(e.name), "%s", name);
    std::snprintf(e.utf8Name, sizeof(e.utf8Name), "%s", name);
    return e;
  }
  // An entry read from a font file; false when the file is not installed.
  static bool AddFileFont(const char* name, const char* path, uint16_t id = kUnassignedFontId) {
    if (!FileExists(path)) return false;
    FontEntry e = Entry(name, id);
    if (!FillFontMetricsFromFile(path, 0, &e)) return false;
    AddFontEntry(&e);
    return true;
  }
};

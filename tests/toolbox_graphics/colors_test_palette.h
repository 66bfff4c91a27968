// A known 256-colour palette and the graphics services wired up, for the
// colour, offscreen, copying and picture tests.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "toolbox/graphics/colors.h"
#include "toolbox/graphics/copybits.h"
#include "toolbox/graphics/offscreen.h"
#include "toolbox/graphics/pictures.h"

// Entries 0..215: a 6 x 6 x 6 cube (red slowest, steps of 0x3333); entries
// 216..255: greys from 0x0600 upwards in steps of 0x0600.
inline RGBColor TestPaletteEntry(int i) {
  if (i < 216)
    return RGBColor{uint16_t((i / 36) * 0x3333), uint16_t(((i / 6) % 6) * 0x3333),
                    uint16_t((i % 6) * 0x3333)};
  uint16_t v = uint16_t((i - 215) * 0x0600);
  return RGBColor{v, v, v};
}

inline Handle NewTestPalette() {
  Handle h = NewHandleClear(kPaletteHeaderSize + 256 * kPaletteEntrySize);
  int16_t count = 256;
  std::memcpy(*h, &count, 2);
  for (int i = 0; i < 256; ++i) {
    RGBColor c = TestPaletteEntry(i);
    std::memcpy(*h + kPaletteEntrySize * (i + 1), &c, 6);
  }
  return h;
}

// Private folders made by the tests, removed with their files at exit.
inline std::vector<std::string>& TestFolders() {
  static std::vector<std::string> folders;
  return folders;
}

inline void RemoveTestFolders() {
  for (const std::string& folder : TestFolders()) {
    if (DIR* d = opendir(folder.c_str())) {
      while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
          unlink((folder + "/" + e->d_name).c_str());
      closedir(d);
    }
    rmdir(folder.c_str());
  }
  TestFolders().clear();
}

// A fresh private folder for one test.
inline std::string NewTestFolder() {
  char folder[] = "/tmp/korvalin-colors-XXXXXX";
  if (!mkdtemp(folder)) return std::string();
  if (TestFolders().empty()) std::atexit(RemoveTestFolders);
  TestFolders().push_back(folder);
  return folder;
}

// Once per test program: quickdraw globals, the colour tables from the test
// palette, and this module's services in the drawing code's table.
inline void PrepareGraphics() {
  static bool done = false;
  if (done) return;
  done = true;
  InitQuickDrawGlobals();
  BuildColorTables(NewTestPalette());
  InstallColorServices();
  InstallPictureServices();
  InstallOffscreenServices();
  InstallCopyBitsServices();
  // The inverse table comes from a private folder, never the user's preferences.
  std::string folder = NewTestFolder();
  LoadInverseColorTableIn(folder.empty() ? nullptr : folder.c_str());
}

// A freshly computed inverse table, for tests that need the exact indexes
// of the hue rule whatever an earlier test left in the cache or the cells.
inline void UseComputedInverseTable() {
  ForgetInverseColorTable();
  LoadInverseColorTableIn(nullptr);
}

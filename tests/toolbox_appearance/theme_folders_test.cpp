// Theme folders: selecting a theme from the user's themes folder, the
// Classic flag, file names that leave the folder, the background picture
// stored and painted tiled or stretched, and copies of newer theme files.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "toolbox/appearance/desktop_background.h"
#include "toolbox/appearance/theme_pictures.h"
#include "toolbox/graphics/images.h"
#include "toolbox/graphics/offscreen.h"

namespace theme_folders_test {

// SetUp points the configuration home at a fresh temporary directory, and the themes folder is
// found below it. Theme writes a folder with its Setup.txt, and WritePicture adds a PNG whose
// pixels encode their own position. Tests then select the theme, which changes the shared current
// theme, or load the folder into a collection of their own, which they release. TearDown leaves
// the theme first, then restores the environment and deletes the tree.
void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A picture whose every pixel tells its place.
GWorldPtr Numbered(int16_t width, int16_t height) {
  const Rect r = {0, 0, height, width};
  GWorldPtr world = NewAlphaGWorld(&r);
  // Red grows by 6 per column and green by 10 per row, so a 37 x 23 picture reaches 216 and 220
  // and no value wraps past 255. Each pixel is therefore unique. The caller disposes of the
  // returned world.
  for (int16_t y = 0; y < height; ++y)
    for (int16_t x = 0; x < width; ++x) SetGWorldPixelRGB(world, x, y, int16_t(x * 6), int16_t(y * 10), 99);
  return world;
}

void Pixel(GWorldPtr world, int x, int y, uint8_t* bgr) {
  uint8_t* pixels = nullptr;
  int32_t rowBytes = 0;
  // The row length is asked for and not worked out from the width, since rows may be padded. The
  // buffers that are not wanted are passed as null.
  GetGWorldBuffers(world, nullptr, &pixels, &rowBytes, nullptr, nullptr, nullptr, nullptr);
  std::memcpy(bgr, pixels + y * rowBytes + x * 3, 3);
}

class ThemeFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    InitQuickDrawGlobals();
    InstallGraphicsServices();
    char pattern[] = "/tmp/korvalin-themes-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    // The flag tells a variable that was set but empty from one that was not set, so TearDown can
    // put back exactly what was there.
    if (const char* config = std::getenv("XDG_CONFIG_HOME")) saved_ = config, hadConfig_ = true;
    setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
    char folder[kFolderPathSize];
    ASSERT_TRUE(GetUserThemesFolder(folder));
    themes_ = folder;
    // The test stops here if the themes folder is not below the temporary directory, before it
    // writes into a user's real themes.
    ASSERT_EQ(themes_.rfind(root_, 0), 0u) << themes_;
  }
  void TearDown() override {
    // A name without a folder moves the current theme off the test's own folder before that folder
    // is deleted.
    SelectTheme("none-left");
    if (hadConfig_) setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    std::system(("rm -rf '" + root_ + "'").c_str());
  }
  std::string Theme(const char* name, const std::string& setup) {
    const std::string folder = themes_ + "/" + name;
    mkdir(folder.c_str(), 0755);
    Write(folder + "/Setup.txt", setup);
    return folder;
  }
  // The world can go once it is encoded. The string is built with the handle's size because PNG
  // data contains zero bytes, which would end a plain C string early.
  void WritePicture(const std::string& path, int16_t width, int16_t height) {
    GWorldPtr world = Numbered(width, height);
    Handle png = EncodePNGHandle(world, false, true, nullptr, nullptr, nullptr, nullptr);
    DisposeGWorld(world);
    ASSERT_NE(png, nullptr);
    Write(path, std::string(*png, size_t(GetHandleSize(png))));
    DisposeHandle(png);
  }
  std::string root_, themes_, saved_;
  bool hadConfig_ = false;
};

TEST_F(ThemeFolders, SelectingThemesAndTheClassicFlag) {
  // This one setting acts as a probe: the delay can be found only if Setup.txt was read.
  Theme("Mine", "CHILDMENUDELAY 5\n");
  struct Case {
    const char* name;
    bool hasDelay;
    bool notClassic;
  };
  const Case cases[] = {
      {"Mine", true, true},
      {"cLaSsIc", false, false},  // no folder: the built-in look
      {"Missing", false, true},
      {"../Mine", false, true},   // never a folder outside the themes folder
  };
  for (const Case& c : cases) {
    // The name is reported as it was asked for even when no folder matches, and "Classic" is
    // recognised in mixed case. A missing theme also has no delay but still counts as not Classic.
    SelectTheme(c.name);
    int16_t delay = 0;
    EXPECT_EQ(GetThemeTval(kThemeChildMenuDelayValue, &delay), c.hasDelay) << c.name;
    EXPECT_EQ(IsThemeNotClassic(), c.notClassic) << c.name;
    EXPECT_STREQ(GetCurrentThemeName(), c.name);
  }
  SelectTheme("Mine");
  EXPECT_EQ(std::string(GetCurrentThemeFolderPath()), themes_ + "/Mine/");
}

TEST_F(ThemeFolders, PicturesNamedInsideTheFolderOnly) {
  WritePicture(root_ + "/outside.png", 4, 4);
  const std::string folder = Theme("Names", "BACKGROUNDBMP ../../outside.png\n");
  ThemeValues values = LoadThemeFolder(folder.c_str());
  Size size = 0;
  // A lookup with a null buffer asks only whether the item exists. Here no background picture may
  // have been stored.
  EXPECT_NE(GetCollectionItem(values, kThemeBackgroundTag, 0, &size, nullptr), noErr);
  ReleaseCollection(values);
  // A file over the size limit is not read.
  const std::string giant = Theme("Giant", "BACKGROUNDBMP big.png\nTHEMEBMP big.png\n");
  // truncate does not create files, so its failure shows that the picture is not there yet. The
  // file is then created empty and stretched to one byte over the limit without writing its
  // contents.
  ASSERT_EQ(truncate((giant + "/big.png").c_str(), 0), -1);
  FILE* file = std::fopen((giant + "/big.png").c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  ASSERT_EQ(truncate((giant + "/big.png").c_str(), kMaxThemePictureBytes + 1), 0);
  values = LoadThemeFolder(giant.c_str());
  EXPECT_NE(GetCollectionItem(values, kThemeBackgroundTag, 0, &size, nullptr), noErr);
  EXPECT_EQ(CountCollectionItems(values), 3);  // 'tval' 4 and the two names
  ReleaseCollection(values);
}

TEST_F(ThemeFolders, TiledAndStretchedBackgrounds) {
  struct Case {
    const char* type;
    int16_t width, height;
  };
  const Case cases[] = {{"MOSAIC", 100, 50}, {"STRETCH", 74, 46}};
  for (const Case& c : cases) {
    const std::string folder =
        Theme(c.type, std::string("BACKGROUNDBMP back.png\nBACKGROUNDTYPE ") + c.type + "\n");
    // The picture has to be in the folder before the theme is selected.
    WritePicture(folder + "/back.png", 37, 23);
    SelectTheme(c.type);
    const Rect r = {0, 0, c.height, c.width};
    GWorldPtr desktop = NewAlphaGWorld(&r);
    // The port is lent to the drawing through a global, which is cleared again before the world is
    // disposed, so it never refers to a freed world.
    gDesktopBackgroundPort = desktop;
    DrawDesktopBackground();
    gDesktopBackgroundPort = nullptr;
    GWorldPtr picture = Numbered(37, 23);
    const bool tiled = std::strcmp(c.type, "MOSAIC") == 0;
    // Stretched twice as large: even pixels are near the picture's own.
    for (int y = 0; y < c.height; y += tiled ? 3 : 2)
      for (int x = 0; x < c.width; x += tiled ? 5 : 4) {
        uint8_t got[3], want[3];
        Pixel(desktop, x, y, got);
        // Tiles repeat every 37 columns and 23 rows, so desktop pixel (40, 24) is picture pixel
        // (3, 1). When stretched to 74 x 46, desktop pixel (40, 24) is picture pixel (20, 12).
        Pixel(picture, tiled ? x % 37 : x / 2, tiled ? y % 23 : y / 2, want);
        // Stretching may smooth: within a neighbour's step.
        const int tolerance = tiled ? 0 : 10;
        for (int i = 0; i < 3; ++i)
          ASSERT_LE(std::abs(got[i] - want[i]), tolerance) << c.type << " " << x << "," << y;
      }
    DisposeGWorld(picture);
    DisposeGWorld(desktop);
  }
}

TEST_F(ThemeFolders, NewerThemeFilesAreCopied) {
  const std::string source = root_ + "/source", destination = root_ + "/destination";
  mkdir(source.c_str(), 0755);
  mkdir((source + "/T").c_str(), 0755);
  mkdir(destination.c_str(), 0755);
  Write(source + "/T/Setup.txt", "NEW\n");
  const struct timespec old[2] = {{1000, 0}, {1000, 0}};
  const struct timespec late[2] = {{5000, 0}, {5000, 0}};
  utimensat(AT_FDCWD, (source + "/T/Setup.txt").c_str(), late, 0);
  // The destination has no folder T yet, so the copy has to make it. The copy also carries over
  // the source's modification time, checked below as 5000.
  CopyThemeFileIfNewer(destination.c_str(), source.c_str(), "T", "Setup.txt");
  std::ifstream copied(destination + "/T/Setup.txt");
  std::string text((std::istreambuf_iterator<char>(copied)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "NEW\n");
  struct stat info;
  ASSERT_EQ(stat((destination + "/T/Setup.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtim.tv_sec, 5000);
  // A later destination stays; an older one is replaced.
  Write(destination + "/T/Setup.txt", "MINE\n");
  // The time is set after the write, which would otherwise stamp the file with the current time.
  // The destination is now at 5000 and the source at 1000, so nothing is copied.
  utimensat(AT_FDCWD, (destination + "/T/Setup.txt").c_str(), late, 0);
  utimensat(AT_FDCWD, (source + "/T/Setup.txt").c_str(), old, 0);
  CopyThemeFileIfNewer(destination.c_str(), source.c_str(), "T", "Setup.txt");
  std::ifstream kept(destination + "/T/Setup.txt");
  text.assign((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "MINE\n");
}

}  // namespace theme_folders_test

// Numbered icons: icon folders of PICT, BMP and PNG files with their mask
// files, which numbers each folder gives, and drawing by number at the
// icon's own size, scaled, or as a painted rectangle when there is none.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/toolbox_graphics/colors_test_palette.h"
#include "tests/toolbox_graphics/images_test_support.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/program_folders.h"
#include "toolbox/graphics/offscreen.h"
#include "toolbox/graphics/pictures.h"

namespace numbered_icons_test {

using images_test::BytesOf;
using images_test::PixelsOf;
using images_test::RGBA;
using images_test::WorldOf;
using images_test::WriteBytes;

constexpr RGBA kRed{255, 0, 0, 255};
constexpr RGBA kBlue{0, 0, 255, 255};

// The path comes back with its slash so that callers can append file names directly. Only the last
// level is created, so a parent must be made first, as "icons" is before "icons/Common". All tests
// share one temporary folder, so each needs folder names of its own, or it would also load another
// test's files.
std::string MakeFolder(const std::string& name) {
  std::string path = images_test::TempFolder() + "/" + name + "/";
  mkdir(path.c_str(), 0700);
  return path;
}

// A PICT file (512 bytes of header, then the picture) of a 4 x 4 frame
// whose left half is painted in the colour.
void WritePICT(const std::string& path, const RGBColor& colour) {
  GrafPtr saved = GetPort();
  GWorldPtr port = NewGWorld(4, 4, 24);
  SetPort(port);
  Rect frame{0, 0, 4, 4};
  // Drawing calls between OpenPicture and ClosePicture are recorded into the handle, so the colour
  // and the rectangle must be set in between to reach the file.
  PicHandle picture = OpenPicture(&frame);
  RGBForeColor(&colour);
  // A Rect lists top, left, bottom, right: this one is 4 rows high and 2 columns wide, the left
  // half.
  Rect left{0, 0, 4, 2};
  PaintRect(&left);
  ClosePicture();
  std::vector<uint8_t> bytes(512, 0);
  std::vector<uint8_t> body = BytesOf(reinterpret_cast<Handle>(picture));
  bytes.insert(bytes.end(), body.begin(), body.end());
  ASSERT_TRUE(WriteBytes(path, bytes));
  DisposeHandle(reinterpret_cast<Handle>(picture));
  // The earlier port is made current again before this one is disposed, so the current port does
  // not point at a freed offscreen.
  SetPort(saved);
  DisposeGWorld(port);
}

// An 8-bit BMP of 4 x 4 pixels, the left half black, the rest white.
void WriteBMP(const std::string& path) {
  GrafPtr saved = GetPort();
  GWorldPtr port = NewGWorld(4, 4, 8);
  SetPort(port);
  BackColor(whiteColor);
  Rect all{0, 0, 4, 4};
  // The whole frame is erased to white first, so that the right half has known pixels when only
  // the left is painted.
  EraseRect(&all);
  ForeColor(blackColor);
  Rect left{0, 0, 4, 2};
  PaintRect(&left);
  ASSERT_TRUE(SaveGWorldAsBMP(path.c_str(), port));
  SetPort(saved);
  DisposeGWorld(port);
}

// A square of one colour, encoded from an offscreen with alpha. A failed ASSERT here leaves only
// this helper; the calling test goes on and fails later on the missing icon.
void WritePNG(const std::string& path, int16_t side, RGBA colour) {
  GWorldPtr world = WorldOf(side, side, std::vector<RGBA>(size_t(side * side), colour));
  Handle png = EncodePNGHandle(world, true, true, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(png, nullptr);
  ASSERT_TRUE(WriteBytes(path, BytesOf(png)));
  DisposeHandle(png);
  DisposeGWorld(world);
}

// A missing number gives the all-zero pixel, so comparing with RGBA{} checks that there is no
// entry. Pixels are stored row by row: in a 4-wide icon, column 3 of row 0 is index 3, and column
// 0 of row 1 is index 4.
RGBA PixelOfEntry(int16_t number, int column, int row) {
  const IconEntry* entry = FindIconEntry(number);
  if (entry == nullptr) return RGBA{};
  int width = entry->frame.right - entry->frame.left;
  return PixelsOf(entry->world)[size_t(row * width + column)];
}

// The icon table is shared by the whole program, so it is emptied before and after each test;
// icons left by one test would otherwise answer lookups in the next.
class NumberedIcons : public ::testing::Test {
 protected:
  void SetUp() override {
    PrepareGraphics();
    saved_ = GetPort();
    DisposeIconTable();
  }
  void TearDown() override {
    DisposeIconTable();
    SetPort(saved_);
  }
  GrafPtr saved_ = nullptr;
};

TEST_F(NumberedIcons, MasksMakeTheirWhiteTransparentAndFilesWithoutANumberAreIgnored) {
  const std::string folder = MakeFolder("masks");
  WritePICT(folder + "5.pct", RGBColor{0xFFFF, 0, 0});
  WritePICT(folder + "5mask.pct", RGBColor{0, 0, 0});  // black left half: opaque there
  WritePICT(folder + "6.pct", RGBColor{0xFFFF, 0, 0});  // no mask: white is transparent
  WriteBMP(folder + "7.bmp");
  // These two files decode well but add nothing to the count below: one name has no digits, and
  // the other gives the number 0.
  WritePNG(folder + "mask.png", 2, kRed);
  WritePNG(folder + "0.png", 2, kRed);
  WritePNG(folder + "12.png", 2, kBlue);
  ASSERT_TRUE(WriteBytes(folder + "13.png", {1, 2, 3}));  // undecodable: skipped
  Handle table = LoadMaskPicture(folder.c_str(), nullptr, 1, 0);
  ASSERT_NE(table, nullptr);
  // 5, 6, 7 and 12: no mask file is an icon of its own.
  EXPECT_EQ(GetHandleSize(table), Size(4 * sizeof(IconEntry)));
  // Lookups by number search the installed table, so the loaded handle is installed before the
  // first FindIconEntry.
  SetIconTable(table);

  struct Case {
    int16_t number;
    int16_t kind;
    RGBA left, right;  // pixels (0, 0) and (3, 0)
  };
  const Case cases[] = {
      {5, kIconFromPICT, kRed, RGBA{255, 255, 255, 0}},
      {6, kIconFromPICT, kRed, RGBA{255, 255, 255, 0}},
      {7, kIconFromBMP, RGBA{0, 0, 0, 255}, RGBA{255, 255, 255, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    const IconEntry* entry = FindIconEntry(c.number);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->kind, c.kind);
    EXPECT_EQ(entry->frame.right, 4);
    EXPECT_EQ(entry->frame.bottom, 4);
    EXPECT_EQ(PixelOfEntry(c.number, 0, 0), c.left);
    // On the right only the alpha is compared; the colour under a transparent pixel is left open.
    EXPECT_EQ(PixelOfEntry(c.number, 3, 0).a, c.right.a);
  }
  ASSERT_NE(FindIconEntry(12), nullptr);
  EXPECT_EQ(FindIconEntry(12)->kind, kIconFromPNG);
  EXPECT_EQ(PixelOfEntry(12, 1, 1), kBlue);
  EXPECT_EQ(FindIconEntry(0), nullptr);
  EXPECT_EQ(FindIconEntry(13), nullptr);
  EXPECT_GE(IconEntryIndex(5), 0);
  EXPECT_EQ(IconEntryIndex(99), -1);
}

TEST_F(NumberedIcons, SpecialNumbersComeFromTheSecondFolderWhenThereIsOne) {
  const std::string first = MakeFolder("first"), second = MakeFolder("second");
  const std::string icons = MakeFolder("icons"), common = MakeFolder("icons/Common");
  WritePNG(first + "130.png", 2, kRed);
  WritePNG(first + "20.png", 2, kRed);
  WritePNG(second + "130.png", 2, kBlue);
  WritePNG(second + "21.png", 2, kBlue);  // ordinary numbers of the second folder stay out
  WritePNG(common + "40.png", 2, kBlue);
  WritePNG(common + "131.png", 2, kBlue);  // never special in "Common"
  // The icons folder is made current just long enough to learn its ID; PushPath and PopPath keep
  // that change from reaching the cases below.
  PushPath();
  ASSERT_EQ(SetCurrentFolderByName(icons.c_str(), kLayerVolume), noErr);
  int32_t iconsID = 0;
  char path[kFolderPathSize];
  GetCurrentFolderPathAndID(path, &iconsID);
  PopPath();
  // This global tells the loader where "Common" lies, so it is pointed at the test's folder and
  // put back at the end.
  const int32_t savedIcons = gProgramFolders.icons;
  gProgramFolders.icons = iconsID;

  struct Case {
    const char* name;
    const char* first;
    const char* second;
    RGBA icon130;  // alpha 0: no entry
    bool has20, has21, has40, has131;
  };
  // Number 130 is in both folders in different colours, so the pixel shows which file won: blue
  // from the second, red when only the first is given. Number 40 is expected even with both names
  // empty, since it comes from "Common" under the icons folder.
  const Case cases[] = {
      {"two folders", first.c_str(), second.c_str(), kBlue, true, false, true, false},
      {"first only", first.c_str(), "", kRed, true, false, true, false},
      {"none", "", "", RGBA{}, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char before[kFolderPathSize];
    int32_t beforeID = 0;
    GetCurrentFolderPathAndID(before, &beforeID);
    // The table is emptied before each load, so an icon found afterwards belongs to this case and
    // not to the one before.
    DisposeIconTable();
    SetIconTable(LoadMaskPictures(c.first, c.second));
    int32_t afterID = 0;
    GetCurrentFolderPathAndID(path, &afterID);
    EXPECT_EQ(afterID, beforeID);  // the current folder is kept
    EXPECT_EQ(PixelOfEntry(130, 0, 0), c.icon130);
    EXPECT_EQ(FindIconEntry(20) != nullptr, c.has20);
    EXPECT_EQ(FindIconEntry(21) != nullptr, c.has21);
    EXPECT_EQ(FindIconEntry(40) != nullptr, c.has40);
    EXPECT_EQ(FindIconEntry(131) != nullptr, c.has131);
  }
  gProgramFolders.icons = savedIcons;
}

TEST_F(NumberedIcons, DrawnAtTheirOwnSizeScaledOrAsAPaintedRectangle) {
  const std::string folder = MakeFolder("draw");
  WritePNG(folder + "1000.png", 16, kBlue);
  SetIconTable(LoadMaskPicture(folder.c_str(), nullptr, 1, 0));
  ASSERT_NE(FindIconEntry(1000), nullptr);

  struct Case {
    const char* name;
    int16_t number;
    Rect rect;
    uint8_t fit;
    int at, beyond;  // a pixel on the diagonal inside, and one past the drawing
    RGBA inside;
  };
  const RGBA black{0, 0, 0, 255};
  // The 16-pixel icon at 8 covers 8 to 23, so 20 is inside and 30 outside, although the rectangle
  // reaches 39. Fitted, it fills 8 to 39, so 35 is inside and 45 outside. Number 999 has no file
  // and fills the same rectangle in the black foreground colour.
  const Case cases[] = {
      {"own size", 1000, Rect{8, 8, 40, 40}, 0, 20, 30, kBlue},
      {"fit", 1000, Rect{8, 8, 40, 40}, 1, 35, 45, kBlue},
      {"missing", 999, Rect{8, 8, 40, 40}, 0, 35, 45, black},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GWorldPtr world = NewGWorld(64, 64, 24);
    SetPort(world);
    BackColor(whiteColor);
    Rect all{0, 0, 64, 64};
    EraseRect(&all);
    ForeColor(blackColor);
    if (c.fit == 0 && c.number == 1000)
      PlotIconAt(c.number, c.rect.left, c.rect.top);
    else
      PlotIconID(&c.rect, c.number, c.fit);
    RGBColor inside{}, beyond{};
    GetPortPixel(int16_t(c.at), int16_t(c.at), &inside);
    GetPortPixel(int16_t(c.beyond), int16_t(c.beyond), &beyond);
    // Port colours have 16 bits a component, so the shift gives the 8-bit value. Red tells the
    // drawing from the white background, and blue tells the icon from the black rectangle.
    EXPECT_EQ(inside.red >> 8, c.inside.r);
    EXPECT_EQ(inside.blue >> 8, c.inside.b);
    EXPECT_EQ(beyond.red >> 8, 255);
    EXPECT_EQ(beyond.green >> 8, 255);
    SetPort(saved_);
    DisposeGWorld(world);
  }
  // Icon 1000 is still loaded here, so this false comes from the null rectangle; the next one
  // comes from the missing number.
  EXPECT_FALSE(DrawIconEntry(nullptr, 1000));
  Rect r{0, 0, 4, 4};
  EXPECT_FALSE(DrawIconEntry(&r, 999));
}

TEST_F(NumberedIcons, BrokenFilesAndMissingFoldersLoadNothing) {
  const std::string folder = MakeFolder("broken");
  // Each file stops short in its own way: a PICT header with no picture, a header's length and 88
  // more bytes all 0xFF, a BMP cut after four bytes, half of the PNG signature, and a number
  // without an extension.
  ASSERT_TRUE(WriteBytes(folder + "3.pct", std::vector<uint8_t>(512, 0)));
  ASSERT_TRUE(WriteBytes(folder + "4.pct", std::vector<uint8_t>(600, 0xFF)));
  ASSERT_TRUE(WriteBytes(folder + "8.bmp", {'B', 'M', 0, 0}));
  ASSERT_TRUE(WriteBytes(folder + "9.png", {0x89, 'P', 'N', 'G'}));
  ASSERT_TRUE(WriteBytes(folder + "10", {1}));
  // With nothing usable the result is null, not an empty table. The same holds for a folder that
  // does not exist, an empty name and a null name.
  EXPECT_EQ(LoadMaskPicture(folder.c_str(), nullptr, 1, 1), nullptr);
  EXPECT_EQ(LoadMaskPicture((folder + "nowhere").c_str(), nullptr, 1, 1), nullptr);
  EXPECT_EQ(LoadMaskPicture("", nullptr, 1, 1), nullptr);
  EXPECT_EQ(LoadMaskPicture(nullptr, nullptr, 1, 1), nullptr);
}

}  // namespace numbered_icons_test

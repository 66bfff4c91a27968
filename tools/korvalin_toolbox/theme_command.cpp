// theme gen DIR: writes a test theme into DIR (a new or empty folder): a
// Setup.txt using every command, a theme picture "theme.png" holding every
// cell of the layout (plain colours, marker lines, a few clear pixels that
// give the frames their insets) and a 37 x 23 background "back.png"; then
// prints one line per cell the layout reads, "TAG ID WxH", as drawn.
// theme gen --hand DIR: a theme drawn by hand (hand_theme.h).
// theme dump DIR: loads the theme folder and prints its values one a line,
// "TAG ID" and the record's fields, pictures as "WxH".
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "toolbox/appearance/theme_pictures.h"
#include "toolbox/core/program_folders.h"
#include "toolbox/graphics/images.h"
#include "toolbox/graphics/offscreen.h"
#include "tools/korvalin_toolbox/commands.h"
#include "tools/korvalin_toolbox/hand_theme.h"

namespace {

constexpr const char* kSetup =
    "# A test theme: every command of the language once.\n"
    "DEBUG\n"
    "VERSION english 1.0\n"
    "COMMENT english Plain cells and marker lines\n"
    "COPYRIGHT english none\n"
    "EMAIL english none\n"
    "HOMEPAGE english none\n"
    "DOWNLOADPAGE english none\n"
    "NOSTEMFONTANTIALIAS\n"
    "DRAWBYHAND 0\n"
    "ALLOWUNDERMOUSE 1\n"
    "NBFLASHESMENU 3\n"
    "CHILDMENUDELAY 250\n"
    "THEMEBMP theme.png\n"
    "#~ THEMEPICTURE theme.png\n"
    "BACKGROUNDBMP back.png\n"
    "BACKGROUNDPICTURE back.png\n"
    "BACKGROUNDTYPE MOSAIC\n"
    "THEMEGLOBALCOLOR 000000\n"
    "KNOBARROWSHAPE TRIANGLE 1 2 3 4\n"
    "KNOBARROWCOLOR 202020\n"
    "KNOBSHADOW 1 1\n"
    "MARGIN PUSHBUTTON 1 2 3 4\n"
    "EXTRAMARGIN DEFAULTBUTTON 1 2 3 4\n"
    "FONT SYSTEM Tahoma,8\n"
    "JPFONT SYSTEM MS UI Gothic,9\n"
    "EFFECT PUSHBUTTON ACTIVE\n"
    "DISPLAY 000000 0 0\n"
    "DISPLAY FFFFFF 1 1\n"
    "WINDOWEFFECT DOCUMENTWINDOW FADE 200 FADE 150 0 0\n"
    "WINDOWSHADOW DOCUMENTWINDOW 3 3 4 4 50 000000\n"
    "SETTING TITLETOPOFFSET 2\n";

constexpr int32_t kLastRow = 115;
constexpr uint8_t kMarker[3] = {0, 0, 255};       // blue, green, red
constexpr uint8_t kClear[3] = {255, 0, 255};
constexpr uint8_t kGround[3] = {128, 128, 128};
// Cells: widgets 20 x 18, brushes 100 x 40; the pieces of frame blocks by
// their place in the block.
constexpr int32_t kWidgetWidth = 20, kWidgetHeight = 18, kBrushWidth = 100, kBrushHeight = 40;
constexpr int32_t kPieceWidths[3] = {6, 16, 9}, kPieceHeights[3] = {12, 16, 10};
// Clear pixels: the first 4 of the top-left piece's first row, the last 5
// of the top-right's first row, the bottom 6 of the bottom-left's first
// column.
constexpr int32_t kTopLeftClear = 4, kTopRightClear = 5, kBottomLeftClear = 6;

void Usage() { std::fprintf(stderr, "usage: korvalin-toolbox theme gen [--hand] DIR | theme dump DIR\n"); }

std::string TagText(int32_t tag) {
  std::string text(4, ' ');
  for (int i = 0; i < 4; ++i) text[size_t(i)] = char((uint32_t(tag) >> (24 - 8 * i)) & 0xFF);
  return text;
}

// The place of a cell in its three-by-three block, from the edge code of
// its id; -1 for a cell outside any block.
int32_t BlockRowOf(const ThemePictureCell& c) {
  if (c.tag != kThemeFramePieceTag && !(c.tag == kThemeMaskTag && c.id >= 65536)) return -1;
  const int32_t edge = (c.id >> 8) & 0xFF;
  return (edge & 1) ? 0 : (edge & 8) ? 2 : 1;
}

struct Layout {
  int32_t columns[kLastRow + 1] = {0};
  int32_t blockRow[kLastRow + 1];
  bool brush[kLastRow + 1] = {false};
  Layout() { std::fill(blockRow, blockRow + kLastRow + 1, -1); }
  int32_t Height(int32_t row) const {
    return brush[row] ? kBrushHeight : blockRow[row] >= 0 ? kPieceHeights[blockRow[row]] : kWidgetHeight;
  }
  int32_t Width(int32_t row, int32_t column) const {
    return brush[row] ? kBrushWidth : blockRow[row] >= 0 ? kPieceWidths[(column - 1) % 3] : kWidgetWidth;
  }
};

Layout MakeLayout(const std::vector<ThemePictureCell>& cells) {
  Layout layout;
  for (const ThemePictureCell& c : cells) {
    layout.columns[c.row] = std::max(layout.columns[c.row], c.column);
    if (BlockRowOf(c) >= 0) layout.blockRow[c.row] = BlockRowOf(c);
    if (c.tag == kThemeBrushTag) layout.brush[c.row] = true;
  }
  return layout;
}

struct Canvas {
  uint8_t* pixels;
  int32_t rowBytes;
  void Set(int32_t x, int32_t y, const uint8_t* bgr) { std::memcpy(pixels + y * rowBytes + x * 3, bgr, 3); }
};

bool WritePNG(GWorldPtr world, const std::string& path) {
  Handle png = EncodePNGHandle(world, false, true, nullptr, nullptr, nullptr, nullptr);
  if (!png) return false;
  const bool ok = WriteHandleToFile(path.c_str(), png);
  DisposeHandle(png);
  return ok;
}

// The theme picture of the layout; cell tops and lefts go to the maps.
GWorldPtr DrawThemePicture(const Layout& layout) {
  int32_t width = 2, height = 2;
  for (int32_t row = 1; row <= kLastRow; ++row) {
    int32_t w = 1;
    for (int32_t column = 1; column <= std::max(layout.columns[row], 1); ++column) w += layout.Width(row, column);
    width = std::max(width, w + 1);
    height += 1 + layout.Height(row);
  }
  const Rect r = {0, 0, int16_t(height), int16_t(width)};
  GWorldPtr world = NewAlphaGWorld(&r);
  if (!world) return nullptr;
  Canvas canvas = {nullptr, 0};
  GetGWorldBuffers(world, nullptr, &canvas.pixels, &canvas.rowBytes, nullptr, nullptr, nullptr, nullptr);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) canvas.Set(x, y, kGround);
  canvas.Set(0, 0, kClear);
  int32_t top = 1;
  for (int32_t row = 1; row <= kLastRow; ++row) {
    // The marker row above the cells, then the cells.
    canvas.Set(0, top, kMarker);
    canvas.Set(0, top + 1, kMarker);
    const int32_t cellTop = top + 1, cellHeight = layout.Height(row);
    int32_t left = 1;
    for (int32_t column = 1; column <= std::max(layout.columns[row], 1); ++column) {
      const int32_t cellWidth = layout.Width(row, column);
      const uint8_t colour[3] = {200, uint8_t(40 + (column * 13) % 150), uint8_t(40 + (row * 7) % 150)};
      for (int32_t y = 0; y < cellHeight; ++y)
        for (int32_t x = 0; x < cellWidth; ++x) canvas.Set(left + x, cellTop + y, colour);
      canvas.Set(left, top, kMarker);
      const int32_t place = (column - 1) % 3;
      if (layout.blockRow[row] == 0 && place == 0)
        for (int32_t x = 0; x < kTopLeftClear; ++x) canvas.Set(left + x, cellTop, kClear);
      else if (layout.blockRow[row] == 0 && place == 2)
        for (int32_t x = 0; x < kTopRightClear; ++x) canvas.Set(left + cellWidth - 1 - x, cellTop, kClear);
      else if (layout.blockRow[row] == 2 && place == 0)
        for (int32_t y = 0; y < kBottomLeftClear; ++y) canvas.Set(left, cellTop + cellHeight - 1 - y, kClear);
      else if (layout.blockRow[row] < 0)
        canvas.Set(left, cellTop, kClear);  // widgets have a clear corner
      left += cellWidth;
    }
    canvas.Set(left, top, kMarker);
    top = cellTop + cellHeight;
  }
  canvas.Set(0, top, kMarker);
  return world;
}

GWorldPtr DrawBackground() {
  const Rect r = {0, 0, 23, 37};
  GWorldPtr world = NewAlphaGWorld(&r);
  if (!world) return nullptr;
  for (int16_t y = 0; y < 23; ++y)
    for (int16_t x = 0; x < 37; ++x) SetGWorldPixelRGB(world, x, y, int16_t(x * 6), int16_t(y * 10), 99);
  return world;
}

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

int Generate(const char* folder) {
  const std::string dir = folder;
  for (const char* name : {"Setup.txt", "theme.png", "back.png"})
    if (Exists(dir + '/' + name)) {
      std::fprintf(stderr, "theme gen: %s/%s exists; give a new or empty folder\n", folder, name);
      return 1;
    }
  if (!Exists(dir) && mkdir(folder, 0755) != 0) {
    std::fprintf(stderr, "theme gen: the folder %s cannot be made\n", folder);
    return 1;
  }
  const std::vector<ThemePictureCell> cells = ListThemePictureCells();
  const Layout layout = MakeLayout(cells);
  GWorldPtr picture = DrawThemePicture(layout);
  GWorldPtr background = DrawBackground();
  const bool pictures = picture && background && WritePNG(picture, dir + "/theme.png") &&
                        WritePNG(background, dir + "/back.png");
  if (picture) DisposeGWorld(picture);
  if (background) DisposeGWorld(background);
  FILE* setup = pictures ? std::fopen((dir + "/Setup.txt").c_str(), "w") : nullptr;
  const bool written = setup && std::fputs(kSetup, setup) >= 0;
  if (setup && std::fclose(setup) != 0) return 1;
  if (!written) {
    std::fprintf(stderr, "theme gen: the theme cannot be written into %s\n", folder);
    return 1;
  }
  for (const ThemePictureCell& c : cells) {
    const int32_t w = std::min(layout.Width(c.row, c.column), c.tag == kThemeBrushTag ? kThemeBrushLimit : kThemeCellLimit);
    std::printf("%s %d %dx%d\n", TagText(c.tag).c_str(), c.id, w, std::min(layout.Height(c.row), c.tag == kThemeBrushTag ? kThemeBrushLimit : kThemeCellLimit));
  }
  return 0;
}

template <typename T>
bool As(const std::vector<uint8_t>& data, T* record) {
  if (data.size() != sizeof *record) return false;
  std::memcpy(record, data.data(), sizeof *record);
  return true;
}

void PrintItem(int32_t tag, int32_t id, const std::vector<uint8_t>& data) {
  std::printf("%s %d", TagText(tag).c_str(), id);
  ThemeFrameInsets insets;
  Rect rect;
  ThemeTextEffect effect;
  WindowTransition transition;
  WindowShadow shadow;
  int16_t word;
  if (tag == kThemeValueTag && data.size() == 1) {
    std::printf(" %d", data[0]);
  } else if (tag == kThemeValueTag && As(data, &word)) {
    std::printf(" %d", word);
  } else if (tag == kThemeStringTag || tag == kThemeSettingTag || tag == kThemeFontTag) {
    std::printf(" %.*s", int(strnlen(reinterpret_cast<const char*>(data.data()), data.size())),
                reinterpret_cast<const char*>(data.data()));
  } else if (tag == kThemeInsetsTag && As(data, &insets)) {
    std::printf(" %d %d %d %d %d %d %d %d %d %d", insets.top, insets.left, insets.bottom, insets.right,
                insets.topLeft, insets.topRight, insets.bottomLeft, insets.bottomRight, insets.shadowH,
                insets.shadowV);
  } else if (tag == kThemeExtraMarginTag && As(data, &rect)) {
    std::printf(" %d %d %d %d", rect.top, rect.left, rect.bottom, rect.right);
  } else if (tag == kThemeTextEffectTag && As(data, &effect)) {
    std::printf(" %d", effect.count);
    for (int i = 0; i < effect.count && i < 5; ++i) {
      const ThemeTextDisplay& d = effect.displays[i];
      std::printf(" %04X%04X%04X %d %d", d.color.red, d.color.green, d.color.blue, d.offset.v, d.offset.h);
    }
  } else if (tag == kThemeTransitionTag && As(data, &transition)) {
    std::printf(" %d %d %d %d %d %d", transition.openEffect, transition.openDuration, transition.closeEffect,
                transition.closeDuration, transition.transparency, transition.extra);
  } else if (tag == kThemeShadowTag && As(data, &shadow)) {
    std::printf(" %d %d %d %d %d %04X%04X%04X", shadow.values[0], shadow.values[1], shadow.values[2],
                shadow.values[3], shadow.values[4], shadow.color.red, shadow.color.green, shadow.color.blue);
  } else if ((tag == kThemeWidgetTag || tag == kThemeFramePieceTag || tag == kThemeMaskTag ||
              tag == kThemeBrushTag) && data.size() >= 4) {
    int16_t wh[2];
    std::memcpy(wh, data.data(), sizeof wh);
    std::printf(" %dx%d", wh[0], wh[1]);
  } else if (tag == kThemeBackgroundTag) {
    Handle bytes = NewHandle(Size(data.size()));
    GWorldPtr world = nullptr;
    if (bytes) {
      std::memcpy(*bytes, data.data(), data.size());
      world = DecodeThemePicture(bytes);
      DisposeHandle(bytes);
    }
    if (world) {
      std::printf(" %dx%d", world->portRect.right - world->portRect.left,
                  world->portRect.bottom - world->portRect.top);
      DisposeGWorld(world);
    } else {
      std::printf(" undecodable %zu bytes", data.size());
    }
  } else {
    std::printf(" %zu bytes", data.size());
  }
  std::printf("\n");
}

int Dump(const char* folder) {
  struct stat info;
  if (stat(folder, &info) != 0 || !S_ISDIR(info.st_mode)) {
    std::fprintf(stderr, "theme dump: the theme folder \"%s\" does not exist\n", folder);
    return 1;
  }
  ThemeValues values = NewCollection();
  if (!values) return 1;
  const bool setup = LoadThemeSetup(folder, values);
  if (setup) LoadThemePictures(folder, values);
  else std::printf("setup incomplete\n");
  const int32_t count = CountCollectionItems(values);
  for (int32_t i = 1; i <= count; ++i) {
    int32_t tag = 0, id = 0, attributes = 0;
    Size size = 0;
    GetIndexedCollectionItemInfo(values, i, &tag, &id, &size, &attributes);
    std::vector<uint8_t> data(static_cast<size_t>(size));
    GetIndexedCollectionItem(values, i, &size, data.data());
    PrintItem(tag, id, data);
  }
  ReleaseCollection(values);
  return 0;
}

}  // namespace

int ThemeCommand(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[0], "gen") == 0 && std::strcmp(argv[1], "--hand") == 0) {
    InitQuickDrawGlobals();
    InstallGraphicsServices();
    return GenerateHandTheme(argv[2]);
  }
  // "--hand" alone is an option without its folder, not a folder.
  if (argc != 2 || std::strcmp(argv[1], "--hand") == 0) {
    Usage();
    return 2;
  }
  InitQuickDrawGlobals();
  InstallGraphicsServices();
  if (std::strcmp(argv[0], "gen") == 0) return Generate(argv[1]);
  if (std::strcmp(argv[0], "dump") == 0) return Dump(argv[1]);
  Usage();
  return 2;
}

// Test support for theme drawing: an empty theme made current (items are
// added to it by each test), a white offscreen port to draw into and read
// back, a font table of a few faces, and the screen resolution.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "toolbox/appearance/theme_brushes.h"
#include "toolbox/appearance/theme_images.h"
#include "toolbox/appearance/theme_values.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/graphics/colors.h"
#include "toolbox/graphics/fonts.h"

namespace theme_drawing_fixture {

inline int16_t gResolution = 72;
inline int16_t Resolution() { return gResolution; }

// Ids of the faces of the test font table.
constexpr uint16_t kTahomaId = 0x4101, kSansSerifId = 0x4102, kLucidaId = 0x4103, kHelveticaId = 0x4104;

inline FontEntry Face(const char* name, uint16_t id) {
  FontEntry e{};
  e.id = id;
  std::snprintf(e.name, sizeof e.name, "%s", name);
  std::snprintf(e.utf8Name, sizeof e.utf8Name, "%s", name);
  e.ascent = 800;
  e.descent = 200;
  e.kind = 1;
  return e;
}

class ThemeDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    InitQuickDrawGlobals();
    InstallGraphicsServices();
    char pattern[] = "/tmp/korvalin-theme-drawing-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    if (const char* config = std::getenv("XDG_CONFIG_HOME")) savedConfig_ = config, hadConfig_ = true;
    setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
    savedHooks_ = gThemeHooks;
    gThemeHooks.screenResolution = Resolution;
    gResolution = 72;
    savedLanguage_ = InterfaceLanguage;
    InterfaceLanguage = 1;
    NewTheme();
    ResetFontTable();
    for (const FontEntry& e : {Face("Tahoma", kTahomaId), Face("MS Sans Serif", kSansSerifId),
                               Face("LucidaGrande", kLucidaId), Face("Helvetica", kHelveticaId)})
      AddFontEntry(&e);
    port_ = NewGWorld(kWidth, kHeight, 24);
    ASSERT_NE(port_, nullptr);
    SetPort(port_);
    Clear();
  }
  void TearDown() override {
    SetPort(nullptr);
    DisposeGWorld(port_);
    NewTheme();  // no theme item outlives the test
    ResetFontTable();
    gThemeHooks = savedHooks_;
    InterfaceLanguage = savedLanguage_;
    if (hadConfig_) setenv("XDG_CONFIG_HOME", savedConfig_.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    std::system(("rm -rf '" + root_ + "'").c_str());
  }

  // A new, empty theme made current (the brush cache is emptied).
  void NewTheme() {
    const std::string folder = root_ + "/Theme" + std::to_string(++themes_);
    mkdir(folder.c_str(), 0755);
    std::ofstream(folder + "/Setup.txt") << "";
    SelectThemeFolder(folder.c_str());
  }
  static void Add(int32_t tag, int32_t id, const void* data, Size size) {
    AddCollectionItem(GetCurrentThemeValues(), tag, id, size, data);
  }
  static void AddText(int32_t tag, int32_t id, const std::string& text) {
    Add(tag, id, text.data(), Size(text.size()));
  }
  static void Remove(int32_t tag, int32_t id) { RemoveCollectionItem(GetCurrentThemeValues(), tag, id); }
  static void MacLook(bool on) {
    const uint8_t value = on ? 1 : 0;
    Add(kThemeValueTag, kThemeDrawByHandValue, &value, 1);
  }

  // Every pixel of the port in one colour (0xRRGGBB).
  void Clear(uint32_t colour = 0xFFFFFF) {
    for (int16_t y = 0; y < kHeight; ++y)
      for (int16_t x = 0; x < kWidth; ++x) Set(x, y, colour);
  }
  void Set(int16_t x, int16_t y, uint32_t colour) {
    uint8_t* p = At(x, y);
    p[0] = uint8_t(colour);
    p[1] = uint8_t(colour >> 8);
    p[2] = uint8_t(colour >> 16);
  }
  uint32_t Pixel(int16_t x, int16_t y) {
    const uint8_t* p = At(x, y);
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }
  // The pixels of the port that are not white.
  int32_t Painted() {
    int32_t count = 0;
    for (int16_t y = 0; y < kHeight; ++y)
      for (int16_t x = 0; x < kWidth; ++x) count += Pixel(x, y) != 0xFFFFFF;
    return count;
  }

  static constexpr int16_t kWidth = 120, kHeight = 80;
  GWorldPtr port_ = nullptr;
  std::string root_;

 private:
  uint8_t* At(int16_t x, int16_t y) {
    Rect bounds;
    int32_t rowBytes = 0;
    int16_t depth = 0;
    uint8_t* base = GetPortPixMapInfo(port_, &bounds, &rowBytes, &depth);
    return base + intptr_t(y) * rowBytes + intptr_t(x) * 3;
  }
  std::string savedConfig_;
  bool hadConfig_ = false;
  ThemeHooks savedHooks_{};
  int16_t savedLanguage_ = 0;
  int themes_ = 0;
};

// An image of one colour (0xRRGGBB) per column, every pixel opaque unless
// the mask says otherwise (255 transparent).
inline ThemeImage ColumnImage(const std::vector<uint32_t>& columns, int16_t height,
                              uint8_t maskLevel = 0) {
  const int16_t width = int16_t(columns.size());
  std::vector<uint8_t> colour(size_t(width) * size_t(height) * 3), mask(colour.size(), maskLevel);
  for (int16_t y = 0; y < height; ++y) {
    for (int16_t x = 0; x < width; ++x) {
      uint8_t* p = &colour[size_t((y * width + x) * 3)];
      p[0] = uint8_t(columns[size_t(x)]);
      p[1] = uint8_t(columns[size_t(x)] >> 8);
      p[2] = uint8_t(columns[size_t(x)] >> 16);
    }
  }
  return MakeThemeImage(width, height, colour.data(), mask.data());
}

inline ThemeImage SolidImage(uint32_t colour, int16_t width, int16_t height, uint8_t maskLevel = 0) {
  return ColumnImage(std::vector<uint32_t>(size_t(width), colour), height, maskLevel);
}

// A 'ticl' mask of one grey level.
inline std::vector<uint8_t> MaskItem(int16_t width, int16_t height, uint8_t level) {
  std::vector<uint8_t> item(4 + size_t(width) * size_t(height) * 3, level);
  std::memcpy(item.data(), &width, 2);
  std::memcpy(item.data() + 2, &height, 2);
  return item;
}

}  // namespace theme_drawing_fixture

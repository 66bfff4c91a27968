#include "tools/korvalin_toolbox/boxes_scene.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "toolbox/appearance/theme_boxes.h"
#include "toolbox/appearance/theme_brushes.h"
#include "toolbox/appearance/theme_images.h"

namespace {

constexpr int16_t kBoxTypes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1000, 1001, 1002, 1003, 1004, 1005, 1006,
                                 1007, 1008, 1009, 1010};
constexpr int16_t kStates[] = {0, 1, 2};
constexpr int32_t kColumns = 7;
constexpr int16_t kCellWidth = 110, kCellHeight = 54, kMargin = 8;
constexpr int32_t kDocumentWindowKind = 106;

// A 12 x 12 image: a red to blue ramp across, green down, its top-left
// corner of 3 x 3 transparent.
ThemeImage SampleImage() {
  constexpr int16_t kSide = 12;
  std::vector<uint8_t> colour(kSide * kSide * 3), mask(kSide * kSide * 3, 0);
  for (int32_t y = 0; y < kSide; ++y) {
    for (int32_t x = 0; x < kSide; ++x) {
      uint8_t* p = &colour[size_t((y * kSide + x) * 3)];
      p[0] = uint8_t(x * 255 / (kSide - 1));        // blue
      p[1] = uint8_t(y * 255 / (kSide - 1));        // green
      p[2] = uint8_t(255 - x * 255 / (kSide - 1));  // red
      if (x < 3 && y < 3) std::fill_n(&mask[size_t((y * kSide + x) * 3)], 3, uint8_t(255));
    }
  }
  return MakeThemeImage(kSide, kSide, colour.data(), mask.data());
}

void DrawBoxes() {
  int32_t index = 0;
  for (int16_t type : kBoxTypes) {
    for (int16_t state : kStates) {
      const int16_t left = int16_t(kMargin + (index % kColumns) * kCellWidth);
      const int16_t top = int16_t(kMargin + (index / kColumns) * kCellHeight);
      const Rect box = {int16_t(top + 26), int16_t(left + 6), int16_t(top + 46), int16_t(left + 96)};
      DrawThemeBox(false, true, &box, false, type, state, 0);
      ++index;
    }
  }
}

void DrawImages(int16_t top) {
  const ThemeImage image = SampleImage();
  Rect r = {top, kMargin, int16_t(top + 24), int16_t(kMargin + 24)};
  DrawThemeImage(&image, &r);
  r = Rect{top, 40, int16_t(top + 12), 140};
  DrawThemeImageHalves(&image, &r);
  r = Rect{int16_t(top + 14), 40, int16_t(top + 26), 140};
  DrawThemeImageRow(&image, &image, &image, &r, nullptr, true);
  r = Rect{int16_t(top + 28), 40, int16_t(top + 40), 143};
  DrawThemeImageRow(&image, &image, &image, &r, nullptr, false);
  r = Rect{top, 150, int16_t(top + 48), 162};
  DrawThemeImageColumn(&image, &image, &image, &r);
  const Rect pane = {int16_t(top + 12), 200, int16_t(top + 60), 420};
  DrawThemeTabPane(&pane, 1);
  const Rect front = {top, 204, int16_t(top + 13), 280};
  const Rect back = {top, 281, int16_t(top + 13), 357};
  DrawThemeTab(&back, 0, 0, nullptr, nullptr);
  DrawThemeTab(&front, kThemeTabFront, 0, nullptr, nullptr);
  const Rect edit = {top, 440, int16_t(top + 20), 560};
  DrawThemeEditTextFrame(&edit);
  const Rect list = {int16_t(top + 28), 440, int16_t(top + 58), 560};
  DrawThemeListBoxFrame(&list, 1);
}

}  // namespace

uint32_t BoxesBackgroundColour() {
  ThemeValues values = GetCurrentThemeValues();
  uint8_t tile[7] = {0};
  Size size = sizeof tile;
  if (values && GetCollectionItem(values, kThemeBrushTag, kThemeBrushDialogBackground, &size, tile) == noErr &&
      size >= Size(sizeof tile))
    return uint32_t(tile[6]) << 16 | uint32_t(tile[5]) << 8 | tile[4];
  const RGBColor c = ThemeBrushColor(kThemeBrushDialogBackground);
  return uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | uint32_t(c.blue >> 8);
}

ToolboxWindow* OpenBoxesWindow(const Rect* structure) {
  ToolboxWindow* window = NewToolboxWindow(structure, "Boxes", kDocumentWindowKind);
  if (!window) return nullptr;
  GrafPtr previous = GetPort();
  SetPort(&window->record.port);
  window->backgroundBrush = kThemeBrushDialogBackground;
  SetThemeBackground(kThemeBrushDialogBackground);
  EraseRect(&window->record.port.portRect);
  DrawBoxes();
  const int32_t rows = (int32_t(sizeof kBoxTypes / sizeof kBoxTypes[0]) * 3 + kColumns - 1) / kColumns;
  DrawImages(int16_t(kMargin + rows * kCellHeight + 6));
  SetPort(previous);
  ShowToolboxWindow(window, true);
  return window;
}

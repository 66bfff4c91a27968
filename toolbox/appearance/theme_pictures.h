// Theme pictures: the grid of cells of a theme picture, cut into widget
// images, frame pieces, masks and brushes stored in the theme values, and
// the frame insets measured on the pieces. The marker colour M is the
// pixel at column 0, row 1; the transparent colour T the pixel at (0, 0).
#pragma once

#include <cstdint>
#include <vector>

#include "toolbox/appearance/theme_values.h"
#include "toolbox/graphics/quickdraw.h"

// A decoded picture: rows of blue, green, red bytes.
struct ThemePicture {
  const uint8_t* pixels;
  int32_t width, height, rowBytes;
};

// The stored records: 16-bit width and height, then the planes.
using ThemeRecord = std::vector<uint8_t>;

constexpr int32_t kThemeCellLimit = 64;
constexpr int32_t kThemeBrushLimit = 128;
// Edge codes of frame pieces: top 1, left 2, right 4, bottom 8.
enum : int32_t {
  kEdgeTopLeft = 3, kEdgeTop = 1, kEdgeTopRight = 5, kEdgeLeft = 2, kEdgeRight = 4,
  kEdgeBottomLeft = 10, kEdgeBottom = 8, kEdgeBottomRight = 12, kEdgeCentre = 15,
};
// Largest theme or background picture file read.
constexpr int64_t kMaxThemePictureBytes = 32 * 1024 * 1024;
// Largest decoded theme or background picture, in pixels.
constexpr int64_t kMaxThemePicturePixels = int64_t(8192) * 8192;

// Rows and columns count from 1; the cell goes from (left, top) included to
// (right, bottom) excluded.
bool FindThemePictureCell(const ThemePicture& picture, int32_t row, int32_t column, Rect* cell);
// Colour and mask planes; pixels of colour T become transparent.
bool CopyThemeWidgetCell(const ThemePicture& picture, int32_t row, int32_t column,
                         ThemeRecord* record);
// One plane, each byte inverted when plain is false.
bool CopyThemeSliceCell(const ThemePicture& picture, int32_t row, int32_t column,
                        ThemeRecord* record, bool plain);
// The cell of column 1, at most 128 x 128.
bool CopyThemeBrushCell(const ThemePicture& picture, int32_t row, ThemeRecord* record);
// states ends with -1.
void SliceThemeWidgetRow(ThemeValues values, const ThemePicture& picture, int32_t row,
                         int32_t column, int32_t widget, const int16_t* states);
void SliceThemeFrame(const ThemePicture& picture, int32_t row, int32_t column, int32_t element,
                     int32_t variant, bool centre, ThemeValues values);
void SliceThemeNineGrid(const ThemePicture& picture, int32_t row, int32_t column,
                        int32_t element, ThemeValues values);
// Every cell of the layout.
void SliceThemePicture(const ThemePicture& picture, ThemeValues values);

// The theme picture ('thst' 0) and the background file ('thst' 1, stored
// whole as 'tpct' 0) of a folder whose Setup.txt was read.
void LoadThemePictures(const char* folder, ThemeValues values);

// The file's bytes in a new handle; null when missing, unreadable or larger
// than the limit.
Handle ReadThemeFile(const char* path, int64_t limit);
// Decodes PNG, BMP or JPEG bytes into a 24-bit offscreen, refusing
// pictures over kMaxThemePicturePixels; null on failure.
GWorldPtr DecodeThemePicture(Handle bytes);

// A cell the layout reads and the item it gives.
struct ThemePictureCell {
  int32_t row, column, tag, id;
};
// Every cell of the layout, in the order they are cut.
std::vector<ThemePictureCell> ListThemePictureCells();

// Theme pictures: finding the cells of the grid by its marker lines, the
// masked, plain, inverted and brush copies with their size limits, the
// frame insets measured on the frame pieces, and broken pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "toolbox/appearance/theme_pictures.h"

namespace theme_pictures_test {

struct Colour {
  uint8_t r, g, b;
};
constexpr Colour kMarker = {255, 0, 0};
constexpr Colour kClear = {0, 255, 0};
constexpr Colour kGround = {128, 128, 128};

// A grid picture: one marker row above each cell row (its column markers
// in it), cells filled with a colour of their own.
struct Grid {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
  std::vector<int32_t> rowTops;               // marker row of each cell row
  std::vector<std::vector<int32_t>> columns;  // left of each cell, per row

  void Set(int32_t x, int32_t y, Colour c) {
    uint8_t* p = &pixels[size_t((y * width + x) * 3)];
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
  }
  bool Opaque(const ThemeRecord& record, int32_t x, int32_t y) const {
    int16_t wh[2];
    std::memcpy(wh, record.data(), 4);
    return record[size_t(4 + (wh[0] * wh[1] + y * wh[0] + x) * 3)] == 0;
  }
  ThemePicture Picture() const { return ThemePicture{pixels.data(), width, height, width * 3}; }
};

Colour CellColour(size_t row, size_t column) {
  return Colour{uint8_t(20 + row * 10), uint8_t(20 + column * 10), 77};
}

// heights[i] rows of cells, widths[i] their cell widths (the marker row is
// the cells' first row, the marker column their first column). With
// markerAbove the marker row stands above the cells, which then hold only
// what is drawn in them.
Grid MakeGrid(const std::vector<int32_t>& heights, const std::vector<std::vector<int32_t>>& widths,
              Colour transparent = kClear, bool verticalLines = false, bool markerAbove = false) {
  Grid g;
  g.width = 2;
  for (const auto& row : widths) {
    int32_t w = 1;
    for (int32_t cell : row) w += cell;
    g.width = std::max(g.width, w + 1);
  }
  g.height = 2;
  for (int32_t h : heights) g.height += h + (markerAbove ? 1 : 0);
  g.pixels.assign(size_t(g.width * g.height * 3), 0);
  for (int32_t y = 0; y < g.height; ++y)
    for (int32_t x = 0; x < g.width; ++x) g.Set(x, y, kGround);
  g.Set(0, 0, transparent);
  int32_t top = 1;
  for (size_t r = 0; r < heights.size(); ++r) {
    const int32_t markers = top;
    if (markerAbove) {
      g.Set(0, top, kMarker);
      ++top;
    }
    g.rowTops.push_back(top);
    g.columns.emplace_back();
    int32_t left = 1;
    for (size_t c = 0; c < widths[r].size(); ++c) {
      g.columns[r].push_back(left);
      for (int32_t y = top; y < top + heights[r]; ++y)
        for (int32_t x = left; x < left + widths[r][c]; ++x)
          g.Set(x, y, verticalLines && x == left ? kMarker : CellColour(r, c));
      g.Set(left, markers, kMarker);
      left += widths[r][c];
    }
    g.Set(left, markers, kMarker);
    g.Set(0, top, kMarker);
    top += heights[r];
  }
  g.Set(0, top, kMarker);  // the bottom of the last row
  return g;
}

int16_t Width(const ThemeRecord& r) {
  int16_t w;
  std::memcpy(&w, r.data(), 2);
  return w;
}
int16_t Height(const ThemeRecord& r) {
  int16_t h;
  std::memcpy(&h, r.data() + 2, 2);
  return h;
}

TEST(ThemePictures, CellsFollowTheMarkers) {
  const Grid g = MakeGrid({10, 7, 12}, {{5, 9}, {4, 4, 4}, {20}});
  struct Case {
    int32_t row, column;
    bool found;
    Rect cell;
  };
  const Case cases[] = {
      {1, 1, true, {1, 1, 11, 6}},    {1, 2, true, {1, 6, 11, 15}},
      {2, 3, true, {11, 9, 18, 13}},  {3, 1, true, {18, 1, 30, 21}},
      {1, 3, false, {0, 0, 0, 0}},    {4, 1, false, {0, 0, 0, 0}},
      {0, 1, false, {0, 0, 0, 0}},    {2, 4, false, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Rect cell = {0, 0, 0, 0};
    EXPECT_EQ(FindThemePictureCell(g.Picture(), c.row, c.column, &cell), c.found)
        << c.row << "," << c.column;
    if (!c.found) continue;
    EXPECT_EQ(cell.top, c.cell.top) << c.row << "," << c.column;
    EXPECT_EQ(cell.left, c.cell.left) << c.row << "," << c.column;
    EXPECT_EQ(cell.bottom, c.cell.bottom) << c.row << "," << c.column;
    EXPECT_EQ(cell.right, c.cell.right) << c.row << "," << c.column;
  }
}

TEST(ThemePictures, AMarkerPixelInsideAWidgetSplitsIt) {
  Grid g = MakeGrid({10}, {{20, 8}});
  g.Set(1 + 6, 1, kMarker);  // drawn in the widget's first row
  Rect cell;
  ASSERT_TRUE(FindThemePictureCell(g.Picture(), 1, 1, &cell));
  EXPECT_EQ(cell.right - cell.left, 6);
  ASSERT_TRUE(FindThemePictureCell(g.Picture(), 1, 2, &cell));
  EXPECT_EQ(cell.left, 7);
  EXPECT_EQ(cell.right, 21);
  ASSERT_TRUE(FindThemePictureCell(g.Picture(), 1, 3, &cell));
  EXPECT_EQ(cell.right - cell.left, 8);
}

TEST(ThemePictures, CopiesAreCutToTheirLimits) {
  const Grid g = MakeGrid({70, 30}, {{70, 10, 10}, {130}});
  ThemeRecord record;
  ASSERT_TRUE(CopyThemeWidgetCell(g.Picture(), 1, 1, &record));
  EXPECT_EQ(Width(record), 64);
  EXPECT_EQ(Height(record), 64);
  EXPECT_EQ(record.size(), size_t(64 * 64 * 6 + 4));
  for (bool plain : {true, false}) {
    ASSERT_TRUE(CopyThemeSliceCell(g.Picture(), 1, 1, &record, plain));
    EXPECT_EQ(Width(record), 64);
    EXPECT_EQ(record.size(), size_t(64 * 64 * 3 + 4));
  }
  ASSERT_TRUE(CopyThemeBrushCell(g.Picture(), 2, &record));
  EXPECT_EQ(Width(record), 128);
  EXPECT_EQ(Height(record), 30);
  // A widget row stores the states, then the plain and inverted masks
  // ('tico', 'ticl'), each at most 64 wide; and a frame's pieces ('tbed').
  ThemeValues values = NewCollection();
  const int16_t states[] = {2, -1};
  SliceThemeWidgetRow(values, g.Picture(), 1, 1, 40, states);
  Size size = 0;
  EXPECT_EQ(GetCollectionItem(values, kThemeWidgetTag, 40 * 256 + 2, &size, nullptr), noErr);
  EXPECT_EQ(size, Size(64 * 64 * 6 + 4));
  EXPECT_EQ(GetCollectionItem(values, kThemeMaskTag, 40 * 256, &size, nullptr), noErr);
  EXPECT_EQ(size, Size(10 * 64 * 3 + 4));
  EXPECT_EQ(GetCollectionItem(values, kThemeMaskTag, 40 * 256 + 1, &size, nullptr), noErr);
  ReleaseCollection(values);
}

TEST(ThemePictures, MaskedPlainAndInvertedPixels) {
  Grid g = MakeGrid({4}, {{3}});
  g.Set(2, 2, kClear);
  ThemeRecord masked, plain, inverted;
  ASSERT_TRUE(CopyThemeWidgetCell(g.Picture(), 1, 1, &masked));
  ASSERT_TRUE(CopyThemeSliceCell(g.Picture(), 1, 1, &plain, true));
  ASSERT_TRUE(CopyThemeSliceCell(g.Picture(), 1, 1, &inverted, false));
  EXPECT_FALSE(g.Opaque(masked, 1, 1));
  EXPECT_TRUE(g.Opaque(masked, 0, 1));
  // The transparent pixel's colour is black; the others keep theirs.
  const size_t at11 = 4 + (1 * 3 + 1) * 3, at01 = 4 + (1 * 3 + 0) * 3;
  EXPECT_EQ(masked[at11] + masked[at11 + 1] + masked[at11 + 2], 0);
  EXPECT_EQ(masked[at01 + 2], CellColour(0, 0).r);
  for (size_t i = 4; i < plain.size(); ++i) EXPECT_EQ(inverted[i], 255 - plain[i]);
}

TEST(ThemePictures, TransparentMarkersMakeTheSeparatorsTransparent) {
  for (bool same : {false, true}) {
    const Grid g = MakeGrid({6}, {{5, 5}}, same ? kMarker : kClear, true);
    ThemeRecord record;
    ASSERT_TRUE(CopyThemeWidgetCell(g.Picture(), 1, 2, &record));
    for (int32_t y = 0; y < 6; ++y) EXPECT_EQ(g.Opaque(record, 0, y), !same) << y;
    EXPECT_TRUE(g.Opaque(record, 1, 0));
    EXPECT_TRUE(g.Opaque(record, 4, 5));
  }
}

// A three-by-three frame block: rows of heights 12, 16, 10; columns of
// widths 6, 16, 9. The top-left piece has 4 clear pixels at the start of
// its first row, the bottom-left 6 at the bottom of its first column, the
// top-right 5 at the end of its first row.
Grid FrameGrid() {
  Grid g = MakeGrid({12, 16, 10}, {{6, 16, 9}, {6, 16, 9}, {6, 16, 9}}, kClear, false, true);
  for (int32_t x = 0; x < 4; ++x) g.Set(1 + x, g.rowTops[0], kClear);
  for (int32_t y = 0; y < 6; ++y) g.Set(1, g.rowTops[2] + 9 - y, kClear);
  for (int32_t x = 0; x < 5; ++x) g.Set(1 + 6 + 16 + 8 - x, g.rowTops[0], kClear);
  return g;
}

ThemeFrameInsets Insets(ThemeValues values, int32_t element) {
  ThemeFrameInsets insets{};
  Size size = sizeof insets;
  EXPECT_EQ(GetCollectionItem(values, kThemeInsetsTag, element, &size, &insets), noErr);
  return insets;
}

TEST(ThemePictures, FrameInsetsMeasuredOnThePieces) {
  struct Case {
    int32_t element;
    int32_t column;
    ThemeFrameInsets insets;
  };
  const Case cases[] = {
      {0, 1, {12, 6, 7, 6, 8, 8, 4, 4, 3, 3}},
      {9, 1, {10, 4, 10, 9, 8, 12, 8, 12, -2, -2}},
      // No top-left piece (the block starts left of the grid): no corners, no shadow.
      {0, 0, {12, 0, 10, 16, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    ThemeValues values = NewCollection();
    SliceThemeFrame(FrameGrid().Picture(), 1, c.column, c.element, 0, false, values);
    const ThemeFrameInsets got = Insets(values, c.element);
    EXPECT_EQ(std::memcmp(&got, &c.insets, sizeof got), 0)
        << c.element << "," << c.column << ": " << got.top << " " << got.left << " " << got.bottom
        << " " << got.right << " " << got.topLeft << " " << got.topRight << " " << got.bottomLeft
        << " " << got.bottomRight << " " << got.shadowH << " " << got.shadowV;
    Size size = 0;
    EXPECT_NE(GetCollectionItem(values, kThemeFramePieceTag, c.element * 65536 + 15 * 256, &size,
                                nullptr),
              noErr);
    ReleaseCollection(values);
  }
  // MARGIN's values replace the four margins.
  ThemeValues values = NewCollection();
  const ThemeFrameInsets margin = {2, 1, 4, 3, 0, 0, 0, 0, 0, 0};
  AddCollectionItem(values, kThemeInsetsTag, 1004, sizeof margin, &margin);
  SliceThemeFrame(FrameGrid().Picture(), 1, 1, 1004, 2, true, values);
  const ThemeFrameInsets got = Insets(values, 1004);
  EXPECT_EQ(got.top, 2);
  EXPECT_EQ(got.right, 3);
  EXPECT_EQ(got.topLeft, 8);
  EXPECT_EQ(got.shadowV, 3);
  Size size = 0;
  EXPECT_EQ(GetCollectionItem(values, kThemeFramePieceTag, 1004 * 65536 + 15 * 256 + 2, &size, nullptr), noErr);
  ReleaseCollection(values);
}

TEST(ThemePictures, NineGridStoresPlainThenInvertedMasks) {
  const Grid g = MakeGrid({5, 5, 5}, std::vector<std::vector<int32_t>>(3, {4, 4, 4, 4, 4, 4}));
  ThemeValues values = NewCollection();
  SliceThemeNineGrid(g.Picture(), 1, 1, 1004, values);
  EXPECT_EQ(CountCollectionItems(values), 18);
  ThemeRecord plain(4 + 4 * 5 * 3), inverted(4 + 4 * 5 * 3);
  Size size = Size(plain.size());
  ASSERT_EQ(GetCollectionItem(values, kThemeMaskTag, 1004 * 65536 + 12 * 256, &size, plain.data()), noErr);
  ASSERT_EQ(GetCollectionItem(values, kThemeMaskTag, 1004 * 65536 + 12 * 256 + 1, &size, inverted.data()), noErr);
  // Bottom-right plain is cell (3, 3); inverted is cell (3, 6).
  EXPECT_EQ(plain[4 + 3 * 3 + 2], CellColour(2, 2).r);
  EXPECT_EQ(inverted[4 + 3 * 3 + 2], 255 - CellColour(2, 5).r);
  ReleaseCollection(values);
}

TEST(ThemePictures, BrokenPicturesCutNothing) {
  const std::vector<uint8_t> tiny(3 * 3 * 3, 0);
  const std::vector<uint8_t> flat(10 * 10 * 3, 200);
  const ThemePicture cases[] = {
      {tiny.data(), 1, 3, 3},
      {tiny.data(), 3, 1, 9},
      {flat.data(), 10, 10, 30},  // no marker runs at all
  };
  for (const ThemePicture& p : cases) {
    ThemeValues values = NewCollection();
    SliceThemePicture(p, values);
    for (int32_t i = 1; i <= CountCollectionItems(values); ++i) {
      int32_t tag = 0, id = 0, attributes = 0;
      Size size = 0;
      GetIndexedCollectionItemInfo(values, i, &tag, &id, &size, &attributes);
      EXPECT_EQ(tag, kThemeInsetsTag);  // frames measured on no pieces
    }
    ReleaseCollection(values);
  }
  // Bytes that are no picture, a truncated PNG header and a giant size.
  const std::vector<std::vector<uint8_t>> files = {
      {'n', 'o', 'n', 'e'},
      {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0},
      {0xFF, 0xD8, 0xFF, 0xC0, 0, 17, 8, 0xFF, 0xFF, 0xFF, 0xFF, 3, 1, 0x22, 0, 2, 0x11, 1},
  };
  for (const auto& bytes : files) {
    Handle h = NewHandle(Size(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    EXPECT_EQ(DecodeThemePicture(h), nullptr);
    DisposeHandle(h);
  }
}

}  // namespace theme_pictures_test

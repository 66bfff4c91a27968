/*
 * Cuts a theme's one large picture into small records and stores them in the theme values.
 * LoadThemePictures fetches the picture's name, reads and decodes the file, then hands the pixels
 * to SliceThemePicture, which walks fixed layout tables and finds the cells by their marker
 * pixels. Cells the picture lacks are skipped, so a partial picture still loads. Frame pieces are
 * stored first and then read back to measure the frame's insets, where margins already in the
 * values win. The setup must therefore have been read into the same values beforehand, for the
 * file names and the margins.
 */
#include "toolbox/appearance/theme_pictures.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "toolbox/appearance/theme_setup.h"
#include "toolbox/core/log.h"
#include "toolbox/graphics/images.h"
#include "toolbox/graphics/offscreen.h"

namespace {

// Rows lie rowBytes apart and pixels take three bytes; the 64-bit products keep the offset from
// overflowing. Nothing is checked here, so callers must stay inside the picture.
const uint8_t* PixelAt(const ThemePicture& p, int32_t x, int32_t y) {
  return p.pixels + int64_t(y) * p.rowBytes + int64_t(x) * 3;
}

bool Same(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, 3) == 0; }

const uint8_t* Marker(const ThemePicture& p) { return PixelAt(p, 0, 1); }
const uint8_t* Transparent(const ThemePicture& p) { return PixelAt(p, 0, 0); }

// The cell clipped to limit; false when empty.
bool CellOf(const ThemePicture& picture, int32_t row, int32_t column, int32_t limit,
            Rect* cell, int32_t* width, int32_t* height) {
  if (!FindThemePictureCell(picture, row, column, cell)) return false;
  *width = std::min<int32_t>(cell->right - cell->left, limit);
  *height = std::min<int32_t>(cell->bottom - cell->top, limit);
  // cell still holds the unclipped rectangle: a cell 70 wide under a limit of 64 gives width 64
  // and loses its right six columns.
  return *width > 0 && *height > 0;
}

// Two native-order 16-bit numbers, then three bytes per pixel and plane: an 8 by 8 cell with two
// planes takes 4 + 8 * 8 * 3 * 2 = 388 bytes. CopyThemeWidgetCell relies on the zero fill, since
// it writes just the colour of opaque pixels and the mask of transparent ones.
void StartRecord(ThemeRecord* record, int32_t width, int32_t height, int32_t planes) {
  record->assign(size_t(4 + width * height * 3 * planes), 0);
  const int16_t size[2] = {int16_t(width), int16_t(height)};
  std::memcpy(record->data(), size, sizeof size);
}

void StoreRecord(ThemeValues values, int32_t tag, int32_t id, const ThemeRecord& record) {
  AddCollectionItem(values, tag, id, Size(record.size()), record.data());
}

// A stored 'tbed' piece with its mask plane.
struct Piece {
  int32_t width = 0, height = 0;
  ThemeRecord record;
  // The mask plane follows width * height colour pixels. One byte of the three is enough, as the
  // mask holds the same value in all three.
  bool Transparent(int32_t x, int32_t y) const {
    return record[size_t(4 + (width * height + y * width + x) * 3)] == 255;
  }
  // Transparent pixels from (x, y) stepping (dx, dy) up to the first opaque one.
  int16_t Count(int32_t x, int32_t y, int32_t dx, int32_t dy) const {
    // A run that reaches the border stops there, so a fully transparent line gives its whole
    // length; a start outside the piece, as in an empty one, gives 0.
    int16_t n = 0;
    for (; x >= 0 && y >= 0 && x < width && y < height && Transparent(x, y); x += dx, y += dy) ++n;
    return n;
  }
};

bool ReadPiece(ThemeValues values, int32_t id, Piece* piece) {
  Size size = 0;
  // The first call asks for the size alone; the second fills the buffer made from it.
  if (GetCollectionItem(values, kThemeFramePieceTag, id, &size, nullptr) != noErr || size < 4)
    return false;
  piece->record.resize(size_t(size));
  GetCollectionItem(values, kThemeFramePieceTag, id, &size, piece->record.data());
  int16_t wh[2];
  std::memcpy(wh, piece->record.data(), sizeof wh);
  piece->width = wh[0];
  piece->height = wh[1];
  // Transparent indexes by width and height without a check, so a header that disagrees with the
  // item's size is refused. The 6 is two planes of three bytes.
  return size == Size(4 + int64_t(wh[0]) * wh[1] * 6);
}

// Packs three numbers into one id: element 1, top edge 1, variant 1 give 65536 + 256 + 1 = 65793.
// Edge and variant must stay below 256 or the fields overlap.
int32_t PieceId(int32_t element, int32_t edge, int32_t variant) {
  return element * 65536 + edge * 256 + variant;
}

constexpr int32_t kUtilitySideWindow = 9;

// r holds the top, left, bottom and right margins, then four values from the corners, then two
// shadow offsets. A missing edge piece leaves its margin at 0; a missing top-left piece leaves
// r[4] to r[9] at 0, so the margins are not adjusted either.
void StoreFrameInsets(ThemeValues values, int32_t element, int32_t variant) {
  auto piece = [&](int32_t edge, Piece* p) { return ReadPiece(values, PieceId(element, edge, variant), p); };
  int16_t r[10] = {0};
  Piece p;
  // The scan starts at the middle of the side facing the content and runs outwards, so clear
  // pixels next to the content do not count: a top piece 22 high with 2 clear rows at its bottom
  // gives 20. The other three edges work alike.
  if (piece(kEdgeTop, &p)) r[0] = int16_t(p.height - p.Count(p.width / 2, p.height - 1, 0, -1));
  if (piece(kEdgeBottom, &p)) r[2] = int16_t(p.height - p.Count(p.width / 2, 0, 0, 1));
  if (piece(kEdgeLeft, &p)) r[1] = int16_t(p.width - p.Count(p.width - 1, p.height / 2, -1, 0));
  if (piece(kEdgeRight, &p)) r[3] = int16_t(p.width - p.Count(0, p.height / 2, 1, 0));
  if (piece(kEdgeTopLeft, &p)) {
    const int16_t c = p.Count(0, 0, 1, 0);
    r[4] = int16_t(2 * c);
    if (element != kUtilitySideWindow) {
      r[5] = int16_t(2 * c);
      // The right margin's excess over the left is taken as the shadow's width: left 4 and right 6
      // give 2. Both offsets get this value; top and bottom are not compared for these elements.
      const int16_t d = int16_t(r[3] - r[1]);
      r[8] = r[9] = d;
      if (piece(kEdgeBottomLeft, &p)) {
        const int32_t k = p.Count(0, p.height - 1, 0, -1);
        // The offset and one more pixel come off the clear run before it is doubled: k = 6 and d =
        // 2 give 2 * (6 - 1 - 2) = 6. When nothing positive is left the values stay 0.
        if (k - 1 - d > 0) r[6] = r[7] = int16_t(2 * (k - 1 - d));
      }
    } else {
      r[6] = int16_t(2 * c);
      // Here the axes are exchanged: the offset comes from bottom against top, and the top-right
      // corner takes the part the bottom-left one has above.
      const int16_t d = int16_t(r[2] - r[0]);
      r[8] = r[9] = d;
      if (piece(kEdgeTopRight, &p)) {
        const int32_t k = p.Count(p.width - 1, 0, -1, 0);
        if (k - 1 - d > 0) r[5] = r[7] = int16_t(2 * (k - 1 - d));
      }
    }
  }
  // The margins of the shadowed sides lose the shadow's width.
  if (r[8] > 0) r[3] = int16_t(r[3] - r[8]);
  else r[1] = int16_t(r[1] + r[8]);
  // With top 20, bottom 6 and an offset of 2 the bottom becomes 4; with an offset of -2 the top
  // would become 18 instead.
  if (r[9] > 0) r[2] = int16_t(r[2] - r[9]);
  else r[0] = int16_t(r[0] + r[9]);
  ThemeFrameInsets given;
  Size size = sizeof given;
  // An item already there for this element keeps its four margins, whether it came from a MARGIN
  // command or from a variant cut earlier. The other six values are those just measured.
  if (GetCollectionItem(values, kThemeInsetsTag, element, &size, &given) == noErr &&
      size == Size(sizeof given)) {
    r[0] = given.top;
    r[1] = given.left;
    r[2] = given.bottom;
    r[3] = given.right;
  }
  const ThemeFrameInsets insets = {r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9]};
  AddCollectionItem(values, kThemeInsetsTag, element, sizeof insets, &insets);
}

// The nine positions of a three-by-three block.
struct BlockCell {
  // Offsets from the block's top-left cell, and the edge code that goes into the stored id.
  int32_t row, column, edge;
};
constexpr BlockCell kBlock[] = {
    {0, 0, kEdgeTopLeft},    {0, 1, kEdgeTop},    {0, 2, kEdgeTopRight},
    {1, 0, kEdgeLeft},       {1, 2, kEdgeRight},  {2, 0, kEdgeBottomLeft},
    {2, 1, kEdgeBottom},     {2, 2, kEdgeBottomRight}, {1, 1, kEdgeCentre},
};

}  // namespace

// Marker runs in column 0 start the rows of cells. Within such a run, a line whose second pixel is
// also the marker is the ruler, and marker runs along it start the columns. Example: column 0
// marked at rows 1, 2 and 20, with (1, 1) marked but not (1, 2), makes row 1 the ruler. If that is
// marked at 0, 1 and 18, cell (1, 1) has top 2, left 1, bottom 20, right 18: 17 by 18 pixels.
bool FindThemePictureCell(const ThemePicture& picture, int32_t row, int32_t column, Rect* cell) {
  const ThemePicture& p = picture;
  if (row < 1 || column < 1 || p.width < 2 || p.height < 2) return false;
  const uint8_t* m = Marker(p);
  int32_t y = 1, runs = 0, reference = 0, top = -1;
  while (y < p.height && runs < row) {
    if (!Same(PixelAt(p, 0, y), m)) {
      ++y;
      continue;
    }
    // A run without a ruler line keeps the reference of an earlier row, so several rows can share
    // one set of columns. If several lines of the run qualify, the last one counts.
    for (; y < p.height && Same(PixelAt(p, 0, y), m); ++y)
      if (Same(PixelAt(p, 1, y), m)) reference = y;
    ++runs;
    // The last line of the run already belongs to the cell; left is found the same way below.
    top = y - 1;
  }
  // The scan begins at row 1, so a reference of 0 means no ruler was met.
  if (runs < row || reference <= 0) return false;
  int32_t bottom = y;
  while (bottom < p.height && !Same(PixelAt(p, 0, bottom), m)) ++bottom;
  // The picture's border does not close a cell: without a further marker below, and one to the
  // right, the cell is not found.
  if (bottom >= p.height) return false;
  int32_t x = 0, left = -1;
  runs = 0;
  while (x < p.width && runs < column) {
    if (!Same(PixelAt(p, x, reference), m)) {
      ++x;
      continue;
    }
    while (x < p.width && Same(PixelAt(p, x, reference), m)) ++x;
    ++runs;
    left = x - 1;
  }
  if (runs < column) return false;
  int32_t right = x;
  while (right < p.width && !Same(PixelAt(p, right, reference), m)) ++right;
  if (right >= p.width) return false;
  *cell = Rect{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
  return true;
}

bool CopyThemeWidgetCell(const ThemePicture& picture, int32_t row, int32_t column,
                         ThemeRecord* record) {
  Rect cell;
  int32_t width, height;
  // On failure record keeps its old content, so callers must test the result before storing it.
  if (!CellOf(picture, row, column, kThemeCellLimit, &cell, &width, &height)) return false;
  StartRecord(record, width, height, 2);
  uint8_t* colour = record->data() + 4;
  uint8_t* mask = colour + width * height * 3;
  const uint8_t* t = Transparent(picture);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* pixel = PixelAt(picture, cell.left + x, cell.top + y);
      const size_t at = size_t((y * width + x) * 3);
      if (Same(pixel, t)) std::memset(mask + at, 255, 3);
      else std::memcpy(colour + at, pixel, 3);
    }
  return true;
}

bool CopyThemeSliceCell(const ThemePicture& picture, int32_t row, int32_t column,
                        ThemeRecord* record, bool plain) {
  Rect cell;
  int32_t width, height;
  if (!CellOf(picture, row, column, kThemeCellLimit, &cell, &width, &height)) return false;
  StartRecord(record, width, height, 1);
  uint8_t* out = record->data() + 4;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* in = PixelAt(picture, cell.left, cell.top + y);
    // Inversion works on single bytes, so 200 becomes 55 and black becomes white. The transparent
    // colour is copied like the others.
    for (int32_t i = 0; i < width * 3; ++i) *out++ = plain ? in[i] : uint8_t(255 - in[i]);
  }
  return true;
}

bool CopyThemeBrushCell(const ThemePicture& picture, int32_t row, ThemeRecord* record) {
  Rect cell;
  int32_t width, height;
  if (!CellOf(picture, row, 1, kThemeBrushLimit, &cell, &width, &height)) return false;
  StartRecord(record, width, height, 1);
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(record->data() + 4 + y * width * 3, PixelAt(picture, cell.left, cell.top + y),
                size_t(width * 3));
  return true;
}

// One cell per state, then a plain mask, then an inverted one. The column advances even past a
// missing cell, so the later ones keep their place. Row 7 with the single state 1 gives image 40 *
// 256 + 1 = 10241 from column 1 and masks 10240 and 10241 from columns 2 and 3; the tags keep the
// equal ids apart.
void SliceThemeWidgetRow(ThemeValues values, const ThemePicture& picture, int32_t row,
                         int32_t column, int32_t widget, const int16_t* states) {
  ThemeRecord record;
  for (; *states >= 0; ++states, ++column)
    if (CopyThemeWidgetCell(picture, row, column, &record))
      StoreRecord(values, kThemeWidgetTag, widget * 256 + *states, record);
  if (CopyThemeSliceCell(picture, row, column, &record, true))
    StoreRecord(values, kThemeMaskTag, widget * 256, record);
  if (CopyThemeSliceCell(picture, row, column + 1, &record, false))
    StoreRecord(values, kThemeMaskTag, widget * 256 + 1, record);
}

void SliceThemeFrame(const ThemePicture& picture, int32_t row, int32_t column, int32_t element,
                     int32_t variant, bool centre, ThemeValues values) {
  ThemeRecord record;
  for (const BlockCell& b : kBlock) {
    if (b.edge == kEdgeCentre && !centre) continue;
    if (CopyThemeWidgetCell(picture, row + b.row, column + b.column, &record))
      StoreRecord(values, kThemeFramePieceTag, PieceId(element, b.edge, variant), record);
  }
  // Must follow the loop, as it reads the pieces back from values. It stores an item even when no
  // piece was found.
  StoreFrameInsets(values, element, variant);
}

// The plain block takes three columns, the inverted one the next three, and inverted fills the
// variant field of the id. The layout's elements start at 1000, which puts these ids at 65536000
// and above, clear of the widget masks under the same tag.
void SliceThemeNineGrid(const ThemePicture& picture, int32_t row, int32_t column,
                        int32_t element, ThemeValues values) {
  ThemeRecord record;
  for (int32_t inverted = 0; inverted < 2; ++inverted)
    for (const BlockCell& b : kBlock)
      if (CopyThemeSliceCell(picture, row + b.row, column + inverted * 3 + b.column, &record,
                             inverted == 0))
        StoreRecord(values, kThemeMaskTag, PieceId(element, b.edge, inverted), record);
}

Handle ReadThemeFile(const char* path, int64_t limit) {
  struct stat info;
  if (stat(path, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > limit) return nullptr;
  FILE* file = std::fopen(path, "rb");
  if (!file) return nullptr;
  Handle h = NewHandle(Size(info.st_size));
  // A short read counts as a failure, so a returned handle holds the whole file. An empty file
  // gives an empty handle, which DecodeThemePicture refuses by its length.
  if (h && info.st_size > 0 && std::fread(*h, 1, size_t(info.st_size), file) != size_t(info.st_size)) {
    DisposeHandle(h);
    h = nullptr;
  }
  std::fclose(file);
  return h;
}

namespace {

// ---- The layout of the theme picture ----

constexpr int16_t kEnd = -1;
// Up to four states and then kEnd; the loops stop at a negative state, so the terminator must be
// present.
struct WidgetRow {
  int32_t row, widget;
  int16_t states[5];
};
constexpr WidgetRow kWidgetRows[] = {
    {1, 33, {0, 1, 2, 4, kEnd}},  {2, 34, {0, 1, 2, 4, kEnd}}, {3, 35, {0, 1, 2, 4, kEnd}},
    {4, 36, {0, 1, 2, 4, kEnd}},  {5, 37, {0, 1, 2, 4, kEnd}}, {6, 39, {3, 0, 1, 4, kEnd}},
    {7, 40, {1, kEnd}},           {8, 31, {0, 1, 2, 4, kEnd}}, {9, 29, {0, 1, 2, 4, kEnd}},
    {10, 28, {0, 1, 2, 4, kEnd}}, {11, 30, {0, 1, 2, 4, kEnd}}, {13, 0, {0, 1, 2, 4, kEnd}},
    {14, 1, {0, 1, 2, 4, kEnd}},  {15, 2, {0, 1, 2, 4, kEnd}}, {16, 3, {0, 1, 2, 4, kEnd}},
    {98, 38, {0, 1, 2, 4, kEnd}},
};
// Single masked cells: row, column, widget, state.
struct WidgetCell {
  int32_t row, column, widget, state;
};
// A row may mix widgets: row 28 holds state 0 of widgets 12 to 14, then state 1 of the same three.
constexpr WidgetCell kWidgetCells[] = {
    {12, 1, 26, 1}, {12, 2, 27, 1},
    {17, 1, 8, 0},  {17, 2, 8, 1},  {17, 3, 8, 2},  {17, 4, 8, 4},
    {18, 1, 9, 0},  {18, 2, 9, 1},  {18, 3, 9, 2},  {18, 4, 9, 4},
    {19, 1, 10, 0}, {19, 2, 10, 1}, {19, 3, 10, 2}, {19, 4, 10, 4},
    {20, 1, 11, 0}, {20, 2, 11, 1}, {20, 3, 11, 2}, {20, 4, 11, 4},
    {21, 1, 15, 0}, {21, 2, 15, 1}, {22, 1, 16, 0}, {22, 2, 16, 1},
    {23, 1, 17, 0}, {23, 2, 17, 1},
    {24, 1, 4, 0},  {24, 2, 4, 1},  {24, 3, 4, 2},  {24, 4, 4, 4},
    {25, 1, 5, 0},  {25, 2, 5, 1},  {25, 3, 5, 2},  {25, 4, 5, 4},
    {26, 1, 6, 0},  {26, 2, 6, 1},  {26, 3, 6, 2},  {26, 4, 6, 4},
    {27, 1, 7, 0},  {27, 2, 7, 1},  {27, 3, 7, 2},  {27, 4, 7, 4},
    {28, 1, 12, 0}, {28, 2, 13, 0}, {28, 3, 14, 0}, {28, 4, 12, 1}, {28, 5, 13, 1}, {28, 6, 14, 1},
    {29, 1, 22, 0}, {29, 2, 22, 1}, {29, 3, 22, 2}, {29, 4, 22, 4},
    {30, 1, 23, 1}, {31, 1, 24, 1}, {32, 1, 25, 1},
    {33, 1, 18, 0}, {33, 2, 18, 1}, {33, 3, 18, 2}, {33, 4, 18, 4},
    {34, 1, 19, 1}, {34, 2, 20, 1}, {34, 3, 21, 1},
    {113, 1, 41, 1}, {113, 2, 42, 1}, {113, 3, 43, 1},
    {114, 1, 44, 1}, {114, 2, 45, 1}, {114, 3, 46, 1},
    {115, 1, 47, 1},
};
// Progress bar masks: row, first column, first widget (three widgets,
// plain then inverted).
struct MaskRow {
  int32_t row, column, widget;
};
constexpr MaskRow kMaskRows[] = {{113, 4, 41}, {114, 4, 44}};
struct FrameBlock {
  int32_t row, column, element, variant;
  bool centre;
};
// Blocks span three columns, so neighbouring variants start at 1, 4, 7 and so on. The order
// matters: when the setup gave no margins, an element's first entry supplies them and later ones
// keep them.
constexpr FrameBlock kFrames[] = {
    {35, 1, 0, 0, false}, {35, 4, 0, 1, false}, {38, 1, 1, 0, false}, {38, 4, 1, 1, false},
    {41, 1, 2, 0, false}, {41, 4, 2, 1, false}, {44, 1, 3, 0, false}, {44, 4, 3, 1, false},
    {47, 1, 4, 0, false}, {47, 4, 4, 1, false}, {50, 1, 5, 0, false}, {50, 4, 5, 1, false},
    {53, 1, 6, 0, false}, {53, 4, 6, 1, false}, {56, 1, 7, 0, false}, {56, 4, 7, 1, false},
    {59, 1, 8, 0, false}, {59, 4, 8, 1, false}, {62, 1, 9, 0, false}, {62, 4, 9, 1, false},
    {65, 1, 1000, 0, false}, {65, 4, 1000, 1, false}, {68, 1, 1001, 0, false},
    {68, 4, 1001, 1, false}, {71, 1, 1002, 1, false}, {74, 1, 1003, 1, false},
    {77, 1, 1004, 0, true},  {80, 1, 1004, 1, true},  {83, 1, 1004, 2, true},
    {86, 1, 1004, 4, true},  {89, 1, 1004, 5, true},
    {95, 1, 1005, 0, true},  {95, 4, 1005, 1, true},  {95, 7, 1005, 2, true},
    {95, 10, 1005, 4, true},
    {99, 1, 1007, 0, true},  {99, 4, 1007, 1, true},  {99, 7, 1007, 2, true},
    {99, 10, 1007, 4, true}, {99, 13, 1007, 6, true},
    {102, 1, 1009, 0, true}, {102, 4, 1009, 1, true},
    {105, 1, 1010, 0, true}, {105, 4, 1010, 1, true},
};
struct NineGrid {
  int32_t row, column, element;
};
constexpr NineGrid kNineGrids[] = {
    {65, 7, 1000}, {68, 7, 1001}, {71, 4, 1002}, {74, 4, 1003}, {92, 1, 1004},
    {95, 13, 1005}, {99, 16, 1007}, {102, 7, 1009}, {105, 7, 1010},
};
struct Brush {
  int32_t row, brush;
};
constexpr Brush kBrushes[] = {{108, 1}, {109, 3}, {110, 7}, {111, 15}, {112, 103}};

int32_t Read16BE(const uint8_t* p) { return (p[0] << 8) | p[1]; }

// The size in a JPEG's frame header; false when there is none.
bool GetJPEGSize(const uint8_t* bytes, int64_t length, int32_t* width, int32_t* height) {
  if (length < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return false;
  int64_t at = 2;
  // Nine bytes from the marker reach the end of the width field.
  while (at + 9 <= length) {
    if (bytes[at] != 0xFF) return false;
    const uint8_t marker = bytes[at + 1];
    if (marker == 0xFF) {
      // Further 0xFF bytes may pad the space before a marker, so step over one and look again.
      ++at;
      continue;
    }
    const int32_t segment = Read16BE(bytes + at + 2);
    // The codes 0xC0 to 0xCF are frame headers except these three. Height and width follow the two
    // length bytes and one precision byte.
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      *height = Read16BE(bytes + at + 5);
      *width = Read16BE(bytes + at + 7);
      return true;
    }
    // The segment length counts its own two bytes but not the marker's, hence the 2. Even a length
    // of 0 moves forward, so the loop ends.
    at += 2 + segment;
  }
  return false;
}

}  // namespace

// The size is read from the header first, so an oversized picture is refused before it is decoded;
// 8192 by 8192 still passes. The caller disposes of both the result and bytes.
GWorldPtr DecodeThemePicture(Handle bytes) {
  if (!bytes) return nullptr;
  const int64_t length = GetHandleSize(bytes);
  if (length < 4) return nullptr;
  Rect r = {0, 0, 0, 0};
  int32_t width = 0, height = 0;
  const uint8_t* data = reinterpret_cast<const uint8_t*>(*bytes);
  if (IsPNGData(bytes) ? GetPNGSize(bytes, &r)
      : (data[0] == 'B' && data[1] == 'M') ? GetBMPSize(bytes, &r)
                                           : false) {
    width = r.right;
    height = r.bottom;
  } else if (!GetJPEGSize(data, length, &width, &height)) {
    return nullptr;
  }
  if (width <= 0 || height <= 0 || int64_t(width) * height > kMaxThemePicturePixels)
    return nullptr;
  return NewGWorldFromImageData(bytes);
}

void SliceThemePicture(const ThemePicture& picture, ThemeValues values) {
  // Without this return SliceThemeFrame would still store insets for frames that have no pieces.
  if (picture.width < 2 || picture.height < 2) return;
  for (const WidgetRow& w : kWidgetRows)
    SliceThemeWidgetRow(values, picture, w.row, 1, w.widget, w.states);
  ThemeRecord record;
  for (const WidgetCell& c : kWidgetCells)
    if (CopyThemeWidgetCell(picture, c.row, c.column, &record))
      StoreRecord(values, kThemeWidgetTag, c.widget * 256 + c.state, record);
  // Three plain masks, then the same widgets inverted: in row 113, i = 4 is column 8, widget 42,
  // id 42 * 256 + 1 = 10753.
  for (const MaskRow& m : kMaskRows)
    for (int32_t i = 0; i < 6; ++i)
      if (CopyThemeSliceCell(picture, m.row, m.column + i, &record, i < 3))
        StoreRecord(values, kThemeMaskTag, (m.widget + i % 3) * 256 + i / 3, record);
  for (const FrameBlock& f : kFrames)
    SliceThemeFrame(picture, f.row, f.column, f.element, f.variant, f.centre, values);
  for (const NineGrid& g : kNineGrids) SliceThemeNineGrid(picture, g.row, g.column, g.element, values);
  for (const Brush& b : kBrushes)
    if (CopyThemeBrushCell(picture, b.row, &record)) StoreRecord(values, kThemeBrushTag, b.brush, record);
}

void LoadThemePictures(const char* folder, ThemeValues values) {
  char name[kSetupWordLength + 2];
  // The size leaves out the last byte of the cleared buffer, so the name stays terminated.
  Size size = sizeof name - 1;
  std::memset(name, 0, sizeof name);
  if (GetCollectionItem(values, kThemeStringTag, 0, &size, name) == noErr && IsPlainThemeFileName(name)) {
    Handle bytes = ReadThemeFile((std::string(folder) + '/' + name).c_str(), kMaxThemePictureBytes);
    if (bytes) {
      if (GWorldPtr world = DecodeThemePicture(bytes)) {
        Rect bounds;
        uint8_t* pixels = nullptr;
        int32_t rowBytes = 0;
        GetGWorldBuffers(world, &bounds, &pixels, &rowBytes, nullptr, nullptr, nullptr, nullptr);
        // The right and bottom bounds serve as width and height, which needs a world that starts
        // at (0, 0). The mask drops the top bit, which QuickDraw uses as a flag in a pixel map's
        // row bytes.
        if (pixels)
          SliceThemePicture(ThemePicture{pixels, bounds.right, bounds.bottom, rowBytes & 0x7FFF}, values);
        DisposeGWorld(world);
      } else {
        LogPrintf(0, "Theme : %s\n Error : the theme picture %s cannot be decoded", folder, name);
      }
      DisposeHandle(bytes);
    }
  }
  std::memset(name, 0, sizeof name);
  size = sizeof name - 1;
  if (GetCollectionItem(values, kThemeStringTag, 1, &size, name) == noErr && IsPlainThemeFileName(name)) {
    if (Handle bytes = ReadThemeFile((std::string(folder) + '/' + name).c_str(), kMaxThemePictureBytes)) {
      AddCollectionItem(values, kThemeBackgroundTag, 0, GetHandleSize(bytes), *bytes);
      DisposeHandle(bytes);
    }
  }
}

// Repeats the walk of SliceThemePicture and its helpers, so a change to a cut's order, column or
// id must be made in both. It gives the layout, not what a given picture holds, and leaves out the
// measured insets.
std::vector<ThemePictureCell> ListThemePictureCells() {
  std::vector<ThemePictureCell> cells;
  for (const WidgetRow& w : kWidgetRows) {
    int32_t column = 1;
    for (const int16_t* s = w.states; *s >= 0; ++s)
      cells.push_back({w.row, column++, kThemeWidgetTag, w.widget * 256 + *s});
    cells.push_back({w.row, column, kThemeMaskTag, w.widget * 256});
    cells.push_back({w.row, column + 1, kThemeMaskTag, w.widget * 256 + 1});
  }
  for (const WidgetCell& c : kWidgetCells)
    cells.push_back({c.row, c.column, kThemeWidgetTag, c.widget * 256 + c.state});
  for (const MaskRow& m : kMaskRows)
    for (int32_t i = 0; i < 6; ++i)
      cells.push_back({m.row, m.column + i, kThemeMaskTag, (m.widget + i % 3) * 256 + i / 3});
  for (const FrameBlock& f : kFrames)
    for (const BlockCell& b : kBlock)
      if (b.edge != kEdgeCentre || f.centre)
        cells.push_back({f.row + b.row, f.column + b.column, kThemeFramePieceTag,
                         PieceId(f.element, b.edge, f.variant)});
  for (const NineGrid& g : kNineGrids)
    for (int32_t inverted = 0; inverted < 2; ++inverted)
      for (const BlockCell& b : kBlock)
        cells.push_back({g.row + b.row, g.column + inverted * 3 + b.column, kThemeMaskTag,
                         PieceId(g.element, b.edge, inverted)});
  for (const Brush& b : kBrushes) cells.push_back({b.row, 1, kThemeBrushTag, b.brush});
  return cells;
}

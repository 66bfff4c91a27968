/*
 * Fetches images and masks from the current theme and paints them into the current port at any
 * size. GetThemeImage copies an item into a ThemeImage that owns its bytes, and the drawing
 * functions leave out a piece whose size and bytes do not agree. Whole images, halves, rows,
 * columns and mask fills all end in CopyThroughMask, which lays pixel maps over a colour plane and
 * a mask plane and has CopyBitsCore scale them into place. Shading uses the same path with a plane
 * of one flat level. Stretched middles turn off the global scaling options while they are copied.
 */
#include "toolbox/appearance/theme_images.h"

#include <cstring>

#include "toolbox/appearance/theme_boxes.h"
#include "toolbox/appearance/theme_drawing_state.h"
#include "toolbox/appearance/theme_pictures.h"
#include "toolbox/appearance/theme_values.h"
#include "toolbox/core/resources.h"
#include "toolbox/graphics/copybits.h"
#include "toolbox/graphics/pictures.h"

namespace {

// An item starts with its width and height, two bytes each, and the planes follow directly.
constexpr int32_t kHeaderBytes = 4;

// Rows are packed at 3 bytes a pixel with no padding, for masks as well as colours.
int32_t PlaneBytes(const ThemeImage& image) { return int32_t(image.width) * image.height * 3; }

// Everything that reads the bytes relies on this test. A 2 x 2 image with two planes needs 4 + 12
// * 2 = 28 bytes; longer data is accepted and its tail ignored.
bool Usable(const ThemeImage* image) {
  return image && image->width > 0 && image->height > 0 && image->planes >= 1 &&
         image->bytes.size() >= size_t(kHeaderBytes + PlaneBytes(*image) * image->planes);
}

bool IsEmpty(const Rect& r) { return r.right <= r.left || r.bottom <= r.top; }

int16_t Clamp16(int32_t v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

Rect MakeRect(int32_t top, int32_t left, int32_t bottom, int32_t right) {
  return Rect{Clamp16(top), Clamp16(left), Clamp16(bottom), Clamp16(right)};
}

// A 24-bit pixel map over one plane of w x h pixels.
PixMap PlaneMap(const uint8_t* plane, int16_t width, int16_t height) {
  PixMap map{};
  map.baseAddr = reinterpret_cast<uintptr_t>(plane);
  // The top bit marks the record as a PixMap, which lets it be passed as a BitMap pointer below.
  // The row length shares the field, so width * 3 must stay under 0x8000.
  map.rowBytes = uint16_t(0x8000 | (width * 3));
  map.bounds = Rect{0, 0, height, width};
  map.pixelType = 16;
  map.pixelSize = 24;
  map.cmpCount = 3;
  map.cmpSize = 8;
  return map;
}

// Copies part of a colour plane through a mask plane (both w x h) into the
// current port, in black on white so that nothing is recoloured.
void CopyThroughMask(const uint8_t* colour, const uint8_t* mask, int16_t width, int16_t height,
                     const Rect& source, const Rect& destination) {
  // Callers may pass rectangles that came out empty or inverted from their arithmetic; they are
  // dropped here.
  if (IsEmpty(source) || IsEmpty(destination) || !GetPort()) return;
  ThemeDrawingScope scope;
  ThemeForeColor(blackColor);
  ThemeBackColor(whiteColor);
  const PixMap colourMap = PlaneMap(colour, width, height);
  const PixMap maskMap = PlaneMap(mask, width, height);
  // The same source rectangle serves the colours and the mask, which keeps the two planes aligned
  // when only part of an image is copied.
  CopyBitsCore(reinterpret_cast<const BitMap*>(&colourMap), reinterpret_cast<const BitMap*>(&maskMap),
               &GetPort()->portBits, &source, &source, &destination, srcCopy);
}

// Makes no checks of its own: the image must be usable and have two planes, or the mask pointer
// would run past the bytes.
void CopyImage(const ThemeImage& image, const Rect& source, const Rect& destination) {
  const uint8_t* colour = image.bytes.data() + kHeaderBytes;
  CopyThroughMask(colour, colour + PlaneBytes(image), image.width, image.height, source, destination);
}

Rect WholeImage(const ThemeImage& image) { return Rect{0, 0, image.height, image.width}; }

// Scaling without averaging or smoothing, for stretched middles.
class PlainScaling {
 public:
  // The options are globals shared with other copying, so the old values are kept and put back
  // when the object dies, on early returns too.
  PlainScaling() : shrink_(CopyBitsAverageShrink), smooth_(CopyBitsSmoothScaling) {
    CopyBitsAverageShrink = CopyBitsSmoothScaling = 0;
  }
  ~PlainScaling() {
    CopyBitsAverageShrink = shrink_;
    CopyBitsSmoothScaling = smooth_;
  }

 private:
  uint8_t shrink_, smooth_;
};

using PieceDrawer = void (*)(const ThemeImage* piece, const Rect* r, uint8_t level);

// The level is ignored; the parameter is there so that images and mask fills can share
// DrawRowMiddle.
void DrawImagePiece(const ThemeImage* piece, const Rect* r, uint8_t) { DrawThemeImage(piece, r); }

// The middle of a row between its caps: stretched, or tiles at the
// middle's width clipped to the area.
void DrawRowMiddle(const ThemeImage* middle, const Rect& area, bool stretch, PieceDrawer draw,
                   uint8_t level) {
  if (!Usable(middle) || IsEmpty(area)) return;
  if (stretch) {
    PlainScaling plain;
    draw(middle, &area, level);
    return;
  }
  GrafPtr port = GetPort();
  // The port's clip is saved, narrowed to the area for the tiles and put back at the end.
  // Intersecting with the old clip keeps drawing inside what the caller allowed.
  RgnHandle kept = CopyPortClipRegion(port);
  RgnHandle clip = NewRgn();
  // Without both regions the middle is left out, as an unclipped last tile could run into the
  // right cap.
  if (!kept || !clip) {
    DisposeRgn(kept);
    DisposeRgn(clip);
    return;
  }
  RectRgn(clip, &area);
  SectRgn(clip, kept, clip);
  SetClip(clip);
  // Tiles outside the port's visible part are not drawn.
  Rect seen = port->portRect;
  SectRect(&seen, &area, &seen);
  // Tiles are counted from the area's left edge even when the first ones are skipped, so the
  // pattern does not shift with the visible part. An area from 10 to 30 with a width of 8 gets
  // tiles at 10, 18 and 26, the last cut at 30.
  for (int32_t x = area.left; x < area.right && x < seen.right; x += middle->width) {
    if (x + middle->width <= seen.left) continue;
    const Rect tile = MakeRect(area.top, x, area.bottom, x + middle->width);
    draw(middle, &tile, level);
  }
  SetClip(kept);
  DisposeRgn(kept);
  DisposeRgn(clip);
}

}  // namespace

// On failure the image is left empty, so callers that ignore the result can still pass it on and
// have it left out.
bool GetThemeImage(int32_t tag, int32_t id, ThemeImage* image) {
  *image = ThemeImage{};
  ThemeValues values = GetCurrentThemeValues();
  Size size = 0;
  // The first call passes no buffer and only learns the size; the second, below, copies the data
  // into a vector of that length.
  if (!values || GetCollectionItem(values, tag, id, &size, nullptr) != noErr || size < kHeaderBytes)
    return false;
  image->bytes.resize(size_t(size));
  GetCollectionItem(values, tag, id, &size, image->bytes.data());
  std::memcpy(&image->width, image->bytes.data(), 2);
  std::memcpy(&image->height, image->bytes.data() + 2, 2);
  image->planes = tag == kThemeMaskTag ? 1 : 2;
  // The sides are limited before Usable multiplies them, which keeps the byte count within a sane
  // range. Zero and negative sides are refused by Usable itself.
  if (image->width > kThemeCellLimit || image->height > kThemeCellLimit || !Usable(image)) {
    *image = ThemeImage{};
    return false;
  }
  return true;
}

bool GetThemeMask(int32_t id, ThemeImage* mask) { return GetThemeImage(kThemeMaskTag, id, mask); }

// Without a mask the result has one plane, fit for the mask functions but refused by
// DrawThemeImage. A missing colour plane or a side of zero or less gives an empty image.
ThemeImage MakeThemeImage(int16_t width, int16_t height, const uint8_t* colour, const uint8_t* mask) {
  ThemeImage image;
  if (width <= 0 || height <= 0 || !colour) return image;
  image.width = width;
  image.height = height;
  image.planes = mask ? 2 : 1;
  const size_t plane = size_t(width) * size_t(height) * 3;
  image.bytes.resize(kHeaderBytes + plane * size_t(image.planes));
  std::memcpy(image.bytes.data(), &width, 2);
  std::memcpy(image.bytes.data() + 2, &height, 2);
  std::memcpy(image.bytes.data() + kHeaderBytes, colour, plane);
  if (mask) std::memcpy(image.bytes.data() + kHeaderBytes + plane, mask, plane);
  return image;
}

void DrawThemeImage(const ThemeImage* image, const Rect* r) {
  if (!Usable(image) || image->planes < 2 || !r) return;
  CopyImage(*image, WholeImage(*image), *r);
}

// Each cap is half - 1 pixels wide and the strip between them is stretched. For a width of 9, half
// is 4: columns 0 to 3 and 6 to 9 keep their width, and 3 to 6 fill the rest.
void DrawThemeImageHalves(const ThemeImage* image, const Rect* r) {
  if (!Usable(image) || image->planes < 2 || !r || IsEmpty(*r)) return;
  const int32_t n = image->width, half = n / 2;
  // A target no wider than the image has no room for a stretched middle, so the whole image is
  // scaled into it. An image one pixel wide has no halves and goes the same way.
  if (int32_t(r->right) - r->left <= n || half < 1) {
    DrawThemeImage(image, r);
    return;
  }
  const int16_t h = image->height;
  CopyImage(*image, MakeRect(0, 0, h, half - 1), MakeRect(r->top, r->left, r->bottom, r->left + half - 1));
  {
    // The inner block ends the plain scaling before the right cap is copied, so both caps use the
    // caller's settings.
    PlainScaling plain;
    CopyImage(*image, MakeRect(0, half - 1, h, n - half + 1),
              MakeRect(r->top, r->left + half - 1, r->bottom, r->right - half + 1));
  }
  CopyImage(*image, MakeRect(0, n - half + 1, h, n), MakeRect(r->top, r->right - half + 1, r->bottom, r->right));
}

void DrawThemeImageRow(const ThemeImage* left, const ThemeImage* middle, const ThemeImage* right,
                       const Rect* r, const Rect* extensions, bool stretch) {
  if (!r || IsEmpty(*r)) return;
  // A cap that is missing or unusable counts as zero wide, and its extension is then ignored too.
  int32_t capLeft = Usable(left) ? left->width + (extensions ? extensions->left : 0) : 0;
  int32_t capRight = Usable(right) ? right->width + (extensions ? extensions->right : 0) : 0;
  const int32_t width = int32_t(r->right) - r->left;
  // Caps too wide for the rectangle share it in proportion: 30 and 10 in a width of 20 become 15
  // and 5. The right cap takes the remainder, so rounding leaves no gap.
  if ((capLeft || capRight) && capLeft + capRight > width) {
    if (Usable(right)) {
      capLeft = capLeft * width / (capLeft + capRight);
      capRight = width - capLeft;
    } else {
      capLeft = width;
    }
  }
  DrawRowMiddle(middle, MakeRect(r->top, r->left + capLeft, r->bottom, r->right - capRight), stretch,
                DrawImagePiece, 0);
  if (Usable(left)) {
    const Rect at = MakeRect(r->top, r->left, r->bottom, r->left + capLeft);
    DrawThemeImage(left, &at);
  }
  if (Usable(right)) {
    const Rect at = MakeRect(r->top, r->right - capRight, r->bottom, r->right);
    DrawThemeImage(right, &at);
  }
}

// The ends keep their own heights and are not shrunk. Ends of 10 and 10 in a height of 15 overlap,
// with the bottom one on top, and the middle's rectangle comes out inverted and draws nothing.
void DrawThemeImageColumn(const ThemeImage* top, const ThemeImage* middle, const ThemeImage* bottom,
                          const Rect* r) {
  if (!r || IsEmpty(*r)) return;
  const int32_t topHeight = Usable(top) ? top->height : 0;
  const int32_t bottomHeight = Usable(bottom) ? bottom->height : 0;
  if (topHeight) {
    const Rect at = MakeRect(r->top, r->left, r->top + topHeight, r->right);
    DrawThemeImage(top, &at);
  }
  if (bottomHeight) {
    const Rect at = MakeRect(r->bottom - bottomHeight, r->left, r->bottom, r->right);
    DrawThemeImage(bottom, &at);
  }
  const Rect between = MakeRect(r->top + topHeight, r->left, r->bottom - bottomHeight, r->right);
  DrawThemeImage(middle, &between);
}

void FillThroughMask(const ThemeImage* mask, const Rect* r, uint8_t level) {
  if (!Usable(mask) || !r || IsEmpty(*r)) return;
  const int32_t bytes = PlaneBytes(*mask);
  // The flat plane is as large as the mask's, not the target's, because the copy scales both
  // together. If the memory cannot be had, nothing is drawn.
  uint8_t* flat = reinterpret_cast<uint8_t*>(NewPtr(Size(bytes)));
  if (!flat) return;
  std::memset(flat, level, size_t(bytes));
  CopyThroughMask(flat, mask->bytes.data() + kHeaderBytes, mask->width, mask->height, WholeImage(*mask), *r);
  DisposePtr(flat);
}

void FillThroughMaskPiece(const ThemeImage* mask, const Rect* r, uint8_t level) {
  if (Usable(mask) && r && !IsEmpty(*r)) FillThroughMask(mask, r, level);
}

// Caps keep their full width here, while DrawThemeImageRow shrinks them to fit. Callers should
// pass a rectangle at least as wide as both caps.
void FillThroughMaskRow(const ThemeImage* left, const ThemeImage* middle, const ThemeImage* right,
                        const Rect* r, bool stretch, uint8_t level) {
  if (!r || IsEmpty(*r)) return;
  const int32_t capLeft = Usable(left) ? left->width : 0;
  const int32_t capRight = Usable(right) ? right->width : 0;
  DrawRowMiddle(middle, MakeRect(r->top, r->left + capLeft, r->bottom, r->right - capRight), stretch,
                FillThroughMaskPiece, level);
  const Rect leftAt = MakeRect(r->top, r->left, r->bottom, r->left + capLeft);
  FillThroughMaskPiece(left, &leftAt, level);
  const Rect rightAt = MakeRect(r->top, r->right - capRight, r->bottom, r->right);
  FillThroughMaskPiece(right, &rightAt, level);
}

void DrawThemeShading(const Rect* r, int16_t boxType, int16_t variant) {
  if (!r) return;
  ThemeFrameInsets insets;
  GetThemeWindowFrameInsets(boxType, &insets);
  // The masks cover the box together with its frame, so the rectangle first grows by the frame's
  // insets.
  const int32_t top = r->top - insets.top, left = r->left - insets.left;
  const int32_t bottom = r->bottom + insets.bottom, right = r->right + insets.right;
  // The id packs the box type above bit 16, the edge in the second byte and the variant in the
  // lowest. Type 2, edge 3, variant 1 gives 0x20301.
  const int32_t base = int32_t(boxType) * 65536 + variant;
  ThemeImage topLeft, topEdge, topRight, leftEdge, rightEdge, bottomLeft, bottomEdge, bottomRight, centre;
  struct Piece {
    ThemeImage* image;
    int32_t edge;
  } const edges[] = {
      {&topLeft, kEdgeTopLeft},       {&topEdge, kEdgeTop},       {&topRight, kEdgeTopRight},
      {&leftEdge, kEdgeLeft},         {&rightEdge, kEdgeRight},   {&bottomLeft, kEdgeBottomLeft},
      {&bottomEdge, kEdgeBottom},     {&bottomRight, kEdgeBottomRight},
  };
  // All eight edges are loaded before anything is painted, so an incomplete set leaves no partial
  // frame behind. The centre is optional.
  for (const Piece& p : edges)
    if (!GetThemeMask(base + (p.edge << 8), p.image)) return;
  const bool hasCentre = GetThemeMask(base + (kEdgeCentre << 8), &centre);
  const uint8_t level = variant == 0 ? 0 : 255;

  // The corners set the layout: the left corners give both rows their heights, and the edges are
  // stretched between the corners.
  const Rect topRow = MakeRect(top, left, top + topLeft.height, right);
  FillThroughMaskRow(&topLeft, &topEdge, &topRight, &topRow, true, level);
  const Rect leftAt = MakeRect(top + topLeft.height, left, bottom - bottomLeft.height, left + topLeft.width);
  FillThroughMaskPiece(&leftEdge, &leftAt, level);
  const Rect rightAt = MakeRect(top + topRight.height, right - topRight.width, bottom - bottomRight.height, right);
  FillThroughMaskPiece(&rightEdge, &rightAt, level);
  const Rect bottomRow = MakeRect(bottom - bottomLeft.height, left, bottom, right);
  FillThroughMaskRow(&bottomLeft, &bottomEdge, &bottomRight, &bottomRow, true, level);
  if (hasCentre) {
    const Rect inside = MakeRect(top + topLeft.height, left + topLeft.width, bottom - bottomRight.height,
                                 right - bottomRight.width);
    FillThroughMaskPiece(&centre, &inside, level);
  }
}

// Each component is limited before it is converted, so values outside 0 to 1 cannot spill into a
// neighbour. Red 0.5, green 0 and blue 1 give 0x7F00FF, as 127.5 is cut to 127.
uint32_t PackRGBFloat(float red, float green, float blue) {
  auto component = [](float c) {
    const float v = c * 255.0f;
    return uint32_t(v <= 0 ? 0 : v >= 255.0f ? 255 : int32_t(v));
  };
  return (component(red) * 256 + component(green)) * 256 + component(blue);
}

// The false result lets a caller fall back to other drawing.
bool PlayBuiltInPicture(int16_t id, const Rect& r) {
  Handle picture = GetResource(FourCharCode("PICT"), id);
  if (!picture || !*picture) return false;
  DrawPicture(reinterpret_cast<PicHandle>(picture), &r);
  return true;
}

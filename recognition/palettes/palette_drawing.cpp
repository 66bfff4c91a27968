// Drawing a palette's cells into the pop-up's port: the cell frames from the
// program's picture icons, the common codes and the plain glyphs of the
// music font, and the small key-signature picture of the key palette.
#include <cstring>

#include "pdfcapture/identification/symbol_codes.h"
#include "recognition/palettes/palette_routines.h"
#include "toolbox/core/resources.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/quickdraw.h"

namespace {

constexpr ResType kIconType = 0x49434F4E;  // 'ICON'
constexpr int kIconSide = 32;
// One bit per pixel: 32 by 32 pixels make 128 bytes. DrawIconInRect refuses a shorter resource,
// since it reads that many.
constexpr long kIconBytes = kIconSide * kIconSide / 8;

// The four frames cover the combinations of hilited and selected; DrawPaletteCell picks one for
// each draw.
constexpr int16_t kCellFrame = 129;
constexpr int16_t kCellFrameHilited = 130;
constexpr int16_t kCellFrameHilitedSelected = 131;
constexpr int16_t kCellFrameSelected = 132;
constexpr int16_t kOpensPaletteIcon = 200;
constexpr int16_t kNoneIcon = 201;
constexpr int16_t kAskIcon = 202;
constexpr int16_t kRemoveIcon = 203;

constexpr int16_t kOctaveClef = 63;  // the F clef carries the octave marks
constexpr int16_t kEight = 165;
// There is no single glyph here for fifteen, so DrawOctaveClef writes it as this one followed by
// kFive.
constexpr int16_t kOne = 193;
constexpr int16_t kFive = 176;

// DrawChar leaves the pen after the glyph, and callers rely on that to set a second glyph directly
// behind the first.
void Glyph(int16_t h, int16_t v, int16_t glyph) {
  MoveTo(h, v);
  DrawChar(glyph);
}

// The octave marks above or below the F clef drawn at the pen.
void DrawOctaveClef(Point pen, int16_t textSize, bool above, bool fifteen) {
  Glyph(pen.h, pen.v, kOctaveClef);
  // Top, left, bottom and right from the pen, filled with an estimate first because the result of
  // GetReferenceGlyphBox is not tested. At size 24 the estimate is -24, 0, 0, 12, which puts an
  // upper mark 26 above the pen.
  int16_t box[4] = {static_cast<int16_t>(-textSize), 0, 0, static_cast<int16_t>(textSize / 2)};
  GetReferenceGlyphBox(kOctaveClef, box, textSize);
  const int16_t v = above ? static_cast<int16_t>(pen.v + box[0] - 2) : static_cast<int16_t>(pen.v + box[2] + 2);
  // The mark starts at the left edge of the clef's box rather than at the pen, so it lines up with
  // the visible shape.
  MoveTo(static_cast<int16_t>(pen.h + box[1]), v);
  if (fifteen) {
    DrawChar(kOne);
    DrawChar(kFive);
  } else {
    DrawChar(kEight);
  }
}

}  // namespace

// ---- Picture icons ----

bool DrawIconInRect(int16_t icon, const Rect& rect) {
  Handle bits = GetResource(kIconType, icon);
  // False means that the icon is missing or too short, which lets DrawPaletteCell fall back on a
  // plain frame. An empty rectangle below counts as drawn.
  if (!bits || GetHandleSize(bits) < kIconBytes) return false;
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return true;
  const uint8_t* rows = reinterpret_cast<const uint8_t*>(*bits);
  for (int y = 0; y < kIconSide; ++y) {
    for (int x = 0; x < kIconSide; ++x) {
      // Each row takes 4 bytes, with the leftmost pixel in the highest bit. For x 10 and y 3 this
      // tests byte 13 with the mask 0x20.
      if (!(rows[y * 4 + x / 8] & (0x80 >> (x % 8)))) continue;
      // Each icon pixel covers its share of the rectangle, at least one
      // pixel, so thin frames survive any stretching.
      Rect pixel;
      // Multiplying before dividing makes each pixel end where the next begins, so stretching
      // leaves no gaps. In a width of 40, column 3 covers 3 to 5.
      pixel.left = static_cast<int16_t>(rect.left + x * width / kIconSide);
      pixel.top = static_cast<int16_t>(rect.top + y * height / kIconSide);
      pixel.right = static_cast<int16_t>(rect.left + (x + 1) * width / kIconSide);
      pixel.bottom = static_cast<int16_t>(rect.top + (y + 1) * height / kIconSide);
      // Needed when the rectangle is under 32 pixels wide: at a width of 20, column 0 would run
      // from 0 to 0 and vanish.
      if (pixel.right == pixel.left) ++pixel.right;
      if (pixel.bottom == pixel.top) ++pixel.bottom;
      PaintRect(&pixel);
    }
  }
  return true;
}

// Keeps the icon at its natural size instead of stretching it. In a cell from 2 to 42 it covers 6
// to 38; a cell smaller than 32 is overhung on both sides.
bool DrawIconCentred(int16_t icon, const Rect& rect) {
  Rect square;
  square.left = static_cast<int16_t>((rect.left + rect.right - kIconSide) / 2);
  square.top = static_cast<int16_t>((rect.top + rect.bottom - kIconSide) / 2);
  square.right = static_cast<int16_t>(square.left + kIconSide);
  square.bottom = static_cast<int16_t>(square.top + kIconSide);
  return DrawIconInRect(icon, square);
}

void DrawPlainCellFrame(const Rect& rect, bool hilite) {
  EraseRect(&rect);
  // A bevel: light top-left and dark bottom-right, swapped when hilited.
  ForeColor(hilite ? blackColor : whiteColor);
  // One continuous line up the left side and along the top. The second colour goes on from the
  // pen's position at the top right, so the order of these calls matters. The -1 keeps the line
  // inside the right and bottom edges, which lie just outside the rectangle.
  MoveTo(rect.left, rect.bottom - 1);
  LineTo(rect.left, rect.top);
  LineTo(rect.right - 1, rect.top);
  ForeColor(hilite ? whiteColor : blackColor);
  LineTo(rect.right - 1, rect.bottom - 1);
  LineTo(rect.left, rect.bottom - 1);
  // Back to black, so that the glyph drawn into the cell next does not take the bevel's colour.
  ForeColor(blackColor);
}

// ---- Cells ----

Rect GetPaletteCellRect(const CorrectionPalette* palette, int16_t cell) {
  // Coordinates are local to the pop-up, with a margin of 2 that CellAt subtracts and PlacePopUp
  // allows for. With 4 columns of cells 30 wide and 40 high, cell 6 is in row 1, column 2: left
  // 62, top 42. LayOut must have set the columns; a count of 0 is taken as 1.
  Rect r{0, 0, 0, 0};
  if (cell < 0) return r;
  const int columns = palette->columns > 0 ? palette->columns : 1;
  r.top = static_cast<int16_t>(palette->cellHeight * (cell / columns) + 2);
  r.left = static_cast<int16_t>(palette->cellWidth * (cell % columns) + 2);
  r.bottom = static_cast<int16_t>(r.top + palette->cellHeight);
  r.right = static_cast<int16_t>(r.left + palette->cellWidth);
  return r;
}

// Draws from back to front: erase, frame, then content. An index outside the palette draws
// nothing.
void DrawPaletteCell(int16_t cell, const CorrectionPalette* palette, bool selected, bool hilite) {
  if (cell < 0 || cell >= palette->count || cell >= kPaletteMaxCodes) return;
  const Rect r = GetPaletteCellRect(palette, cell);
  const int16_t frame = hilite ? (selected ? kCellFrameHilitedSelected : kCellFrameHilited)
                               : (selected ? kCellFrameSelected : kCellFrame);
  EraseRect(&r);
  if (!DrawIconInRect(frame, r)) DrawPlainCellFrame(r, hilite);
  // Font, face and size are set for each cell because the content of the cell before may have
  // changed them, as the tuplet text does.
  TextFont(static_cast<int16_t>(kMusicFontId));
  TextFace(0);
  TextSize(static_cast<int16_t>(palette->textSize));
  // A palette with its own draw function takes over the content here, but the frame is already in
  // place.
  if (palette->draw) {
    palette->draw(palette, cell, r);
    return;
  }
  // A Point is filled vertical first, then horizontal.
  const Point pen{static_cast<int16_t>(r.top + palette->yOffset), static_cast<int16_t>(r.left + palette->xOffset)};
  DrawPaletteCode(pen, r, palette->codes[cell], static_cast<int16_t>(palette->textSize));
}

// Codes with a special picture are handled one by one. The pen is the glyph origin from the
// palette's offsets, while the icons ignore it and are centred in the cell.
void DrawPaletteCode(Point pen, const Rect& cellRect, int16_t code, int16_t textSize) {
  switch (code) {
    case 46: Glyph(pen.h + 8, pen.v, 46); return;
    case 59: Glyph(pen.h + 4, pen.v, 59); return;
    case kPaletteTwoDots:
      Glyph(pen.h + 4, pen.v, 46);
      Move(2, 0);
      DrawChar(46);
      return;
    case kPaletteNone: DrawIconCentred(kNoneIcon, cellRect); return;
    case kPaletteOctaveUp: DrawOctaveClef(pen, textSize, true, false); return;
    case kPaletteOctaveDown: DrawOctaveClef(pen, textSize, false, false); return;
    case kPaletteTwoOctavesUp: DrawOctaveClef(pen, textSize, true, true); return;
    case kPaletteTwoOctavesDown: DrawOctaveClef(pen, textSize, false, true); return;
    case kPaletteRepeatBarLine:
      Glyph(pen.h - 2, pen.v, 92);
      // Steps back so that the second bar line sign stands close to the first instead of a full
      // glyph width away.
      Move(-4, 0);
      DrawChar(92);
      return;
    case kPaletteRemove: DrawIconCentred(kRemoveIcon, cellRect); return;
    case kPaletteOpenAccidentals:
      // The icon is drawn first, so that the sample glyphs of the nested palette lie on top of it.
      DrawIconCentred(kOpensPaletteIcon, cellRect);
      Glyph(pen.h, pen.v, 35);
      DrawChar(98);
      return;
    case kPaletteOpenOctaveClefs:
      DrawIconCentred(kOpensPaletteIcon, cellRect);
      Glyph(pen.h, pen.v, 195);
      DrawChar(215);
      return;
    case kPaletteOpenTuplets:
      DrawIconCentred(kOpensPaletteIcon, cellRect);
      // The music font is current at this point, so the plain text needs another font and size.
      TextFont(1);
      TextSize(9);
      MoveTo(pen.h, pen.v);
      DrawText("3:2", 0, 3);
      return;
    case kPalettePercussionClef:
      // Drawn as two vertical strokes, 6 apart and 24 high, standing on the pen's baseline.
      for (int16_t h : {static_cast<int16_t>(pen.h + 4), static_cast<int16_t>(pen.h + 10)}) {
        MoveTo(h, pen.v - 24);
        LineTo(h, pen.v);
      }
      return;
    // Only the low byte selects the glyph, so a code may carry more bits above it: 291 would draw
    // glyph 35.
    default: Glyph(pen.h, pen.v, static_cast<int16_t>(code & 0xFF));
  }
}

// Unlike DrawPaletteCode, this centres the glyph by its measured box and knows the ask icon. The
// cell index is not checked, so it must be a valid one.
void DrawPaletteIcon(const CorrectionPalette* palette, int16_t cell, const Rect& cellRect) {
  const int16_t code = palette->codes[cell];
  switch (code) {
    case kPaletteNone: DrawIconCentred(kNoneIcon, cellRect); return;
    case kPaletteAskValue: DrawIconCentred(kAskIcon, cellRect); return;
    case kPaletteRemove: DrawIconCentred(kRemoveIcon, cellRect); return;
    default: break;
  }
  const int16_t glyph = static_cast<int16_t>(code & 0xFF);
  int16_t box[4];  // top, left, bottom, right from the origin
  int16_t h = static_cast<int16_t>(cellRect.left + palette->xOffset);
  int16_t v = static_cast<int16_t>(cellRect.top + palette->yOffset);
  if (GetReferenceGlyphBox(glyph, box, palette->textSize)) {
    // Places the middle of the box on the middle of the cell. With a cell from 2 to 42 and a box
    // from 0 to 12, h becomes 16 and the glyph covers 16 to 28. Without a box, the palette's
    // offsets set above are used.
    h = static_cast<int16_t>((cellRect.left + cellRect.right) / 2 - (box[1] + box[3]) / 2);
    v = static_cast<int16_t>((cellRect.top + cellRect.bottom) / 2 - (box[0] + box[2]) / 2);
  }
  Glyph(h, v, glyph);
}

// ---- The key palette's picture ----

void DrawKeySignaturePreview(int16_t sharps, int16_t flats, Point topLine, float size, float scale) {
  // Half staff spaces below the top line, treble clef order.
  static constexpr int8_t kSharpSteps[] = {0, 3, -1, 2, 5, 1, 4};
  static constexpr int8_t kFlatSteps[] = {4, 1, 5, 2, 6, 3, 7};
  const float space = size * scale;
  // Sharps win if both counts are given; with neither above 0 the loop draws nothing.
  const bool sharp = sharps > 0;
  const int count = sharp ? sharps : flats;
  TextFont(static_cast<int16_t>(kMusicFontId));
  TextSize(static_cast<int16_t>(space * 4));
  // The limit of 7 keeps the index inside the step tables whatever count is passed.
  for (int i = 0; i < count && i < 7; ++i) {
    const int step = sharp ? kSharpSteps[i] : kFlatSteps[i];
    // Signs are one and a half spaces apart, and a step is half a space. With a space of 8 the
    // third sharp lies 28 to the right and, its step being -1, 4 above the top line.
    Glyph(static_cast<int16_t>(topLine.h + 4 + i * space * 1.5f), static_cast<int16_t>(topLine.v + step * space / 2),
          sharp ? 35 : 98);
  }
}

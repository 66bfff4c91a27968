// Drawing a box: from the theme's frame pieces, or by hand.
#include "toolbox/appearance/theme_boxes.h"

#include <initializer_list>

#include "toolbox/appearance/mac_look_renderer.h"
#include "toolbox/appearance/theme_drawing_state.h"
#include "toolbox/appearance/theme_images.h"
#include "toolbox/appearance/theme_pictures.h"
#include "toolbox/graphics/colors.h"

namespace {

constexpr RGBColor Grey(uint16_t v) { return RGBColor{v, v, v}; }
constexpr RGBColor kButtonGrey = Grey(0xC000);
constexpr RGBColor kDarkGrey = Grey(0xA000);
constexpr RGBColor kShadowGrey = Grey(0x7000);
constexpr RGBColor kBlack = Grey(0);
constexpr RGBColor kWhite = Grey(0xFFFF);
constexpr RGBColor kTitleStart = {0x0A00, 0x2400, 0x6A00};
constexpr RGBColor kTitleEnd = {0xA600, 0xCA00, 0xF000};
constexpr int16_t kStatePressed = 2, kStateUnderMouse = 4, kStateDefault = 5, kStatePressedUnderMouse = 6;
// Edges this far out or farther are not moved by ShiftEdge.
constexpr int16_t kFarEdge = 32000;

// DrawThemeBoxStandard draws nothing for a type outside this list. A new type needs an entry here
// and a case in DrawBoxByHand, whose default branch is empty.
constexpr int16_t kKnownTypes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1000, 1001, 1002, 1003, 1004, 1005, 1006,
                                   1007, 1008, 1009, 1010};

bool KnownType(int16_t type) {
  for (int16_t t : kKnownTypes)
    if (t == type) return true;
  return false;
}

// Rectangles hold 16-bit edges while the sums are made in 32 bits. Saturating keeps an edge on its
// side: 32767 + 5 stays 32767 instead of wrapping to -32764.
int16_t Clamp16(int32_t v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

Rect MakeRect(int32_t top, int32_t left, int32_t bottom, int32_t right) {
  return Rect{Clamp16(top), Clamp16(left), Clamp16(bottom), Clamp16(right)};
}

// A negative amount grows the rectangle, which TabFront uses to put its outline outside the tab.
Rect Inset(const Rect& r, int32_t by) { return MakeRect(r.top + by, r.left + by, r.bottom - by, r.right - by); }

bool IsEmpty(const Rect& r) { return r.right <= r.left || r.bottom <= r.top; }

// Draws one connected path through the points with the pen size and pattern then in force, so
// callers that need thin lines set the pen first. The port's foreground colour stays changed.
void Line(const RGBColor& colour, std::initializer_list<Point> points) {
  RGBForeColor(&colour);
  bool first = true;
  for (const Point& p : points) {
    if (first) MoveTo(p.h, p.v);
    else LineTo(p.h, p.v);
    first = false;
  }
}

// Takes the horizontal coordinate first, whereas Point stores the vertical one first.
Point At(int32_t h, int32_t v) { return Point{Clamp16(v), Clamp16(h)}; }

void Frame(const Rect& r, const RGBColor& colour) {
  RGBForeColor(&colour);
  FrameRect(&r);
}

void Paint(const Rect& r, const RGBColor& colour) {
  RGBForeColor(&colour);
  PaintRect(&r);
}

// Blends linearly from start (at = 0) towards end; with at running to count - 1, the end colour
// itself is not reached. From 0x0A00 to 0xA600 in 4 steps, step 3 gives (0x0A00 + 3 * 0xA600) / 4
// = 0x7F00. The count must not be 0, which TitleBand ensures by leaving early on an empty band.
RGBColor Mix(const RGBColor& start, const RGBColor& end, int32_t at, int32_t count) {
  // 64-bit: a band across a huge rectangle counts more steps than 16 bits.
  auto mix = [&](uint16_t a, uint16_t b) {
    return uint16_t((int64_t(count - at) * a + int64_t(at) * b) / count);
  };
  return RGBColor{mix(start.red, end.red), mix(start.green, end.green), mix(start.blue, end.blue)};
}

// A gradient band, column by column (across) or row by row (down).
void TitleBand(const Rect& band, bool active, bool down) {
  if (IsEmpty(band)) return;
  // An inactive band has the same colour at both ends, so the loop below paints it flat.
  const RGBColor start = active ? kTitleStart : kDarkGrey;
  const RGBColor end = active ? kTitleEnd : kDarkGrey;
  const int32_t count = down ? int32_t(band.bottom) - band.top : int32_t(band.right) - band.left;
  for (int32_t i = 0; i < count; ++i) {
    const Rect strip = down ? MakeRect(band.top + i, band.left, band.top + i + 1, band.right)
                            : MakeRect(band.top, band.left + i, band.bottom, band.left + i + 1);
    Paint(strip, Mix(start, end, i, count));
  }
}

// The shadow and black frame of utility windows and lists.
void ShadowedFrame(const Rect& r) {
  Line(kShadowGrey, {At(r.left + 1, r.bottom - 1), At(r.right - 1, r.bottom - 1), At(r.right - 1, r.top + 2)});
  // The frame stops one pixel short at the right and bottom, which leaves that row and column to
  // the shadow.
  Frame(MakeRect(r.top, r.left, r.bottom - 1, r.right - 1), kBlack);
}

void RaisedWindowFrame(const Rect& r, int16_t w) {
  // The wide pen fills the whole border in grey with one frame; it must go back to 1 before the
  // edge lines, which are a single pixel each.
  PenSize(w, w);
  Frame(r, kButtonGrey);
  PenSize(1, 1);
  // Two thirds of 0xC000 is 0x8000.
  const RGBColor twoThirds = Grey(uint16_t(kButtonGrey.red * 2 / 3));
  Line(kWhite, {At(r.right - 2, r.top + 1), At(r.left + 1, r.top + 1), At(r.left + 1, r.bottom - 2)});
  // Starts on the pixel where the white line ended, so the bottom left corner takes the darker
  // grey.
  Line(twoThirds, {At(r.left + 1, r.bottom - 2), At(r.right - 2, r.bottom - 2), At(r.right - 2, r.top + 2)});
  Line(kBlack, {At(r.left, r.bottom - 1), At(r.right - 1, r.bottom - 1), At(r.right - 1, r.top)});
}

void Bevel(const Rect& r, const RGBColor& topLeft, const RGBColor& bottomRight) {
  DrawBevelRect(&r, &topLeft, &bottomRight);
}

void ButtonBody(const Rect& outer, int16_t state, uint16_t flags) {
  int16_t margins[4];
  // The margins come as top, left, bottom, right. Taking them off the outer rectangle gives the
  // body, and any extra margin for a default button remains as a ring around it.
  GetThemeBoxMargins(0, state, flags, margins);
  const Rect body = MakeRect(outer.top + margins[0], outer.left + margins[1], outer.bottom - margins[2],
                             outer.right - margins[3]);
  Paint(body, kButtonGrey);
  // A pressed button swaps the light and dark sides of both bevels, so it looks sunken.
  if (state == kStatePressed) {
    Bevel(body, kBlack, kButtonGrey);
    Bevel(Inset(body, 1), Grey(0x8000), kWhite);
  } else {
    Bevel(body, kButtonGrey, kBlack);
    Bevel(Inset(body, 1), kWhite, Grey(0x8000));
    // State 0 leaves before the ring is drawn, so a button in that state shows no default mark
    // even with the flag set.
    if (state == 0) return;
  }
  if (flags & kThemeBoxDefault) Bevel(outer, kBlack, kBlack);
}

void TabFront(Rect r) {
  const RGBColor back = Grey(0xE000);
  RGBBackColor(&back);
  EraseRect(&r);
  constexpr uint16_t kRows[] = {0xB000, 0xB800, 0xC000, 0xC800, 0xD000, 0xD800};
  // Six rows brighten from the top edge down until they meet the 0xE000 background.
  for (int32_t i = 0; i < 6; ++i) Line(Grey(kRows[i]), {At(r.left, r.top + i), At(r.right - 1, r.top + i)});
  // The outline goes one pixel outside the erased area. It has no bottom line, so the front tab
  // stays open at its lower edge, and its upper corners are cut by two-pixel diagonals.
  r = Inset(r, -1);
  Line(kBlack, {At(r.left, r.bottom - 3), At(r.left, r.top + 2), At(r.left + 2, r.top), At(r.right - 3, r.top),
                At(r.right - 1, r.top + 2), At(r.right - 1, r.bottom - 3)});
  Line(kDarkGrey, {At(r.right, r.bottom - 3), At(r.right, r.top + 3)});
}

void TabBack(const Rect& r) {
  const RGBColor back = Grey(0xB000);
  RGBBackColor(&back);
  EraseRect(&r);
  constexpr uint16_t kRows[] = {0x8000, 0x8800, 0x9000, 0x9800, 0xA000, 0xA800};
  // Here the ramp runs the other way from TabFront: the bottom row is the darkest, and the rows
  // lighten upwards to the 0xB000 background.
  for (int32_t i = 0; i < 6; ++i)
    Line(Grey(kRows[i]), {At(r.left + 1, r.bottom - 1 - i), At(r.right - 2, r.bottom - 1 - i)});
  Line(kBlack, {At(r.left, r.bottom), At(r.left, r.top + 2), At(r.left + 2, r.top), At(r.right - 3, r.top),
                At(r.right - 1, r.top + 2), At(r.right - 1, r.bottom)});
  Line(kDarkGrey, {At(r.right, r.bottom), At(r.right, r.top + 3)});
}

// The rectangle is the outer one, with the frame widths already added. The widths come as top,
// left, bottom, right; only the first two are used, the left one serving as the border on all
// sides of a window frame.
void DrawBoxByHand(const Rect& r, const int16_t widths[4], int16_t type, int16_t state, uint16_t flags) {
  const int16_t w = widths[1], top = widths[0];
  const bool active = state == 1 || state == kStateUnderMouse || state == kStateDefault;
  switch (type) {
    case 0: case 2: case 4:
      RaisedWindowFrame(r, w);
      // The title band fills what the top width has beyond the plain border: with a border of 4
      // and a top width of 23 it covers rows 4 to 22. When the two are equal the band is empty and
      // nothing is painted.
      TitleBand(MakeRect(r.top + w, r.left + w, r.top + top, r.right - w), active, false);
      break;
    case 1: case 3: case 6:
      RaisedWindowFrame(r, w);
      break;
    case 5:
      Frame(r, kBlack);
      break;
    case 7: case 8:
      ShadowedFrame(r);
      TitleBand(MakeRect(r.top + w, r.left + w, r.top + top, r.right - w), active, false);
      break;
    case 9:
      ShadowedFrame(r);
      // This type carries its title on the left, so the roles change: the left width sets how far
      // the band reaches, the top width is the border, and the gradient runs down.
      TitleBand(MakeRect(r.top + top, r.left + top, r.bottom - top, r.left + w), active, true);
      break;
    case 1000:
      PenSize(1, 1);
      Bevel(r, Grey(0x8000), Grey(0xD000));
      Bevel(Inset(r, 1), kBlack, Grey(0xF000));
      break;
    case 1001:
      ShadowedFrame(r);
      break;
    case 1002:
      PenPat(&qdGray);
      Frame(Inset(r, 1), kBlack);
      break;
    case 1003:
      Frame(r, kShadowGrey);
      break;
    case 1005:
      Paint(r, kButtonGrey);
      PenSize(1, 1);
      Bevel(r, Grey(0xF000), Grey(0x8000));
      Bevel(Inset(r, 1), Grey(0xD000), kBlack);
      break;
    case 1004: case 1006: case 1007: case 1008:
      ButtonBody(r, state, flags);
      break;
    case 1009:
      TabFront(r);
      break;
    case 1010:
      TabBack(r);
      break;
    default:
      break;
  }
}

// Packs the type into the upper 16 bits, the edge into the second byte and the state into the
// lowest byte. Type 1000, state 1 and edge 2 give 65536000 + 1 + 512 = 65536513. A state must stay
// below 256, or it would run into the edge.
int32_t PieceId(int16_t type, int16_t state, int32_t edge) { return int32_t(type) * 65536 + state + (edge << 8); }

// Corner size scaled from the plain width to the outer width.
int32_t Scaled(int32_t picture, int32_t outer, int32_t plain) { return plain ? picture * outer / plain : picture; }

// The eight pieces of the type and state; false unless all exist.
bool DrawBoxFromPieces(const Rect& r, const int16_t outer[4], int16_t type, int16_t state, uint16_t centre) {
  ThemeImage topLeft, topEdge, topRight, leftEdge, rightEdge, bottomLeft, bottomEdge, bottomRight;
  struct Piece {
    ThemeImage* image;
    int32_t edge;
  } const pieces[] = {
      {&topLeft, kEdgeTopLeft},   {&topEdge, kEdgeTop},       {&topRight, kEdgeTopRight},
      {&leftEdge, kEdgeLeft},     {&rightEdge, kEdgeRight},   {&bottomLeft, kEdgeBottomLeft},
      {&bottomEdge, kEdgeBottom}, {&bottomRight, kEdgeBottomRight},
  };
  // All eight images are looked up before anything is drawn, so on false the caller can draw by
  // hand on an untouched area.
  for (const Piece& p : pieces)
    if (!GetThemeImage(kThemeFramePieceTag, PieceId(type, state, p.edge), p.image)) return false;
  int16_t plain[4];
  // The plain widths leave out the system border. The corners grow in the ratio of outer to plain
  // width: a 6-pixel corner with a plain width of 4 and an outer width of 6 becomes 9 pixels.
  GetThemeFrameWidthsForType(type, 0, plain);
  const int32_t topLeftWidth = Scaled(topLeft.width, outer[1], plain[1]);
  int32_t topLeftHeight = Scaled(topLeft.height, outer[0], plain[0]);
  const int32_t topRightWidth = Scaled(topRight.width, outer[3], plain[3]);
  int32_t bottomLeftHeight = Scaled(bottomLeft.height, outer[2], plain[2]);
  const int32_t height = int32_t(r.bottom) - r.top;
  const int32_t corners = topLeftHeight + bottomLeftHeight;
  // In a box too low for both corners they share its height in proportion: 30 and 10 in a height
  // of 20 become 15 and 5. The bottom gets the remainder, so rounding leaves no gap or overlap.
  if (corners > height && corners > 0) {
    topLeftHeight = height * topLeftHeight / corners;
    bottomLeftHeight = height - topLeftHeight;
  }
  const Rect left = MakeRect(r.top + topLeftHeight, r.left, r.bottom - bottomLeftHeight, r.left + topLeftWidth);
  if (!IsEmpty(left)) DrawThemeImage(&leftEdge, &left);
  const Rect right = MakeRect(r.top + topLeftHeight, r.right - topRightWidth, r.bottom - bottomLeftHeight, r.right);
  if (!IsEmpty(right)) DrawThemeImage(&rightEdge, &right);
  const Rect bottomRow = MakeRect(r.bottom - bottomLeftHeight, r.left, r.bottom, r.right);
  // Not a place on screen: left and right hold how many pixels each end piece is widened beyond
  // its image. The bottom corners are matched to the top corners' widths, so both rows line up
  // with the sides.
  const Rect bottomCaps = MakeRect(0, topLeftWidth - bottomLeft.width, 0, topRightWidth - bottomRight.width);
  DrawThemeImageRow(&bottomLeft, &bottomEdge, &bottomRight, &bottomRow, &bottomCaps, true);
  const Rect topRow = MakeRect(r.top, r.left, r.top + topLeftHeight, r.right);
  const Rect topCaps = MakeRect(0, topLeftWidth - topLeft.width, 0, topRightWidth - topRight.width);
  DrawThemeImageRow(&topLeft, &topEdge, &topRight, &topRow, &topCaps, true);
  ThemeImage middle;
  // The centre is optional: when the theme has none the inside stays as it is, and the box still
  // counts as drawn.
  if (centre && GetThemeImage(kThemeFramePieceTag, PieceId(type, state, kEdgeCentre), &middle)) {
    const Rect inside = MakeRect(r.top + topLeftHeight, r.left + topLeftWidth, r.bottom - bottomLeftHeight,
                                 r.right - topRightWidth);
    DrawThemeImage(&middle, &inside);
  }
  return true;
}

// Asks only for the item's size and only for the top left piece, as a quick sign that the theme
// knows the state; DrawBoxFromPieces still checks the full set.
bool HasPiece(int16_t type, int16_t state) {
  ThemeValues values = GetCurrentThemeValues();
  Size size = 0;
  return values &&
         GetCollectionItem(values, kThemeFramePieceTag, PieceId(type, state, kEdgeTopLeft), &size, nullptr) == noErr;
}

// Content coordinates of a window port moved over its frame.
int16_t ShiftEdge(int16_t edge, int16_t by) {
  return edge <= -kFarEdge || edge >= kFarEdge ? edge : Clamp16(int32_t(edge) + by);
}

}  // namespace

void DrawBevelRect(const Rect* r, const RGBColor* topLeft, const RGBColor* bottomRight) {
  if (!r || !topLeft || !bottomRight) return;
  // The first colour owns the top right and bottom left corner pixels. The second path starts one
  // pixel below and ends one pixel to the right of them, so with a one-pixel pen the two do not
  // overlap.
  Line(*topLeft, {At(r->left, r->bottom - 1), At(r->left, r->top), At(r->right - 1, r->top)});
  Line(*bottomRight, {At(r->right - 1, r->top + 1), At(r->right - 1, r->bottom - 1), At(r->left + 1, r->bottom - 1)});
}

void DrawThemeBox(uint8_t originMode, uint8_t centre, const Rect* r, uint8_t withBorder, int16_t type,
                  int16_t state, uint16_t flags) {
  // The Mac look's renderer is not told about originMode or centre; they matter only to the
  // standard drawing.
  if (IsMacLookTheme()) VemoMacDrawThemeBox(r, withBorder, type, state, flags);
  else DrawThemeBoxStandard(originMode, centre, r, withBorder, type, state, flags);
}

void DrawThemeBoxStandard(uint8_t originMode, uint8_t centre, const Rect* r, uint8_t withBorder,
                          int16_t type, int16_t state, uint16_t flags) {
  GrafPtr port = GetPort();
  if (!r || !port || !KnownType(type)) return;
  ThemeDrawingScope scope;
  Rect rect = *r;
  // The mode is remembered instead of simply switched off afterwards, so a caller already drawing
  // in frame mode stays in it. There must be no return between here and the last line, which puts
  // it back.
  const bool wasFrameMode = port->frameMode != 0;
  if (originMode) {
    rect.left = ShiftEdge(rect.left, port->frameInsets[1]);
    rect.right = ShiftEdge(rect.right, port->frameInsets[1]);
    rect.top = ShiftEdge(rect.top, port->frameInsets[0]);
    rect.bottom = ShiftEdge(rect.bottom, port->frameInsets[0]);
    SetPortFrameMode(port, true);
  }
  int16_t widths[4];
  GetThemeFrameWidthsForType(type, withBorder, widths);
  // Callers pass the content rectangle and the frame goes around it: content from 10 to 50 with
  // widths of 3 gives an outer box from 7 to 53.
  const Rect outer = MakeRect(rect.top - widths[0], rect.left - widths[1], rect.bottom + widths[2],
                              rect.right + widths[3]);
  // The flags refine the plain states. For state 1 the mouse wins over the default mark; a pressed
  // box changes only when the theme has a piece for the pressed state under the mouse, and
  // otherwise keeps the ordinary pressed look.
  if (state == 1 && (flags & kThemeBoxUnderMouse)) state = kStateUnderMouse;
  else if (state == 1 && (flags & kThemeBoxDefault)) state = kStateDefault;
  else if (state == kStatePressed && (flags & kThemeBoxUnderMouse) && HasPiece(type, kStatePressedUnderMouse))
    state = kStatePressedUnderMouse;
  if (!DrawBoxFromPieces(outer, widths, type, state, centre)) DrawBoxByHand(outer, widths, type, state, flags);
  if (originMode) SetPortFrameMode(port, wasFrameMode);
}

void DrawThemeEditTextFrame(const Rect* r) {
  // One shading call comes before the frame and one after it, told apart by the last argument, so
  // the order of the three calls matters. The centre is off, which keeps the frame pieces from
  // filling the text area.
  DrawThemeShading(r, kThemeBoxEditText, 0);
  DrawThemeBox(false, false, r, false, kThemeBoxEditText, 1, 0);
  DrawThemeShading(r, kThemeBoxEditText, 1);
}

void DrawThemeListBoxFrame(const Rect* r, int16_t state) {
  DrawThemeShading(r, kThemeBoxList, 0);
  // Works like the edit text frame, but the caller chooses the state. With no flags set,
  // DrawThemeBoxStandard uses that state unchanged.
  DrawThemeBox(false, false, r, false, kThemeBoxList, state, 0);
  DrawThemeShading(r, kThemeBoxList, 1);
}

// Theme boxes: the frame pieces drawn when all eight exist and the hand
// look otherwise; corners sharing a short frame; button bodies with and
// without the default ring; margins, insets and frame widths; the tab pane
// and tabs.
#include "tests/toolbox_appearance/theme_drawing_fixture.h"
#include "toolbox/appearance/theme_boxes.h"
#include "toolbox/appearance/theme_drawing_state.h"

namespace theme_boxes_test {

using theme_drawing_fixture::SolidImage;
using theme_drawing_fixture::ThemeDrawing;

// Draws theme boxes, panes and tabs into a test port and probes single pixels, and checks the
// margin and width functions by their numbers. A test sets up its theme by adding resources to it;
// where a needed one is absent, the drawing falls back to the look made by hand. Solid colours in
// the pieces tell which one reached a pixel. Theme and pixels last from one drawing to the next,
// so loops call NewTheme or Clear before cases that must not see the earlier ones.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;
// 0x300 is the top-left corner and 0xA00 the bottom-left. The centre, 0xF00, is not listed because
// a frame counts as complete without it.
constexpr int32_t kEdges[] = {0x300, 0x100, 0x500, 0x200, 0x400, 0xA00, 0x800, 0xC00};

class ThemeBoxes : public ThemeDrawing {
 protected:
  // The eight pieces of the grey frame (1003) in a state, every one solid.
  void AddPieces(int16_t type, int16_t state, uint32_t colour, int16_t width = 3, int16_t height = 3) {
    const ThemeImage piece = SolidImage(colour, width, height);
    for (int32_t edge : kEdges) AddPiece(type, state, edge, piece);
  }
  void AddPiece(int16_t type, int16_t state, int32_t edge, const ThemeImage& piece) {
    // The type fills the high half of the id, and state plus edge the low half: type 1003, state
    // 1, edge 0x300 gives 0x03EB0301. Edge codes are multiples of 0x100, so small state numbers do
    // not run into them.
    Add(kThemeFramePieceTag, int32_t(type) * 65536 + state + edge, piece.bytes.data(), Size(piece.bytes.size()));
  }
};

TEST_F(ThemeBoxes, AllEightPiecesOrTheWholeBoxByHand) {
  // A Rect lists top, left, bottom, right, while Pixel takes the column first: (79, 49) is the
  // last pixel inside the bottom-right corner.
  const Rect r = {20, 20, 50, 80};
  AddPieces(1003, 1, kGreen);
  DrawThemeBox(false, false, &r, false, 1003, 1, 0);
  EXPECT_EQ(Pixel(20, 20), kGreen);
  EXPECT_EQ(Pixel(79, 49), kGreen);
  for (int32_t missing : kEdges) {
    // A new theme in each round brings back the piece removed in the last one, so exactly one is
    // missing.
    NewTheme();
    AddPieces(1003, 1, kGreen);
    Remove(kThemeFramePieceTag, 1003 * 65536 + 1 + missing);
    Clear();
    DrawThemeBox(false, false, &r, false, 1003, 1, 0);
    // The grey frame drawn by hand, no piece at all.
    EXPECT_EQ(Pixel(20, 20), 0x707070u) << std::hex << missing;
    EXPECT_EQ(Pixel(79, 49), 0x707070u) << std::hex << missing;
    EXPECT_EQ(Pixel(50, 20), 0x707070u) << std::hex << missing;
  }
  // Pieces of another state are not used.
  NewTheme();
  // A full set, but for state 0, while state 1 is drawn.
  AddPieces(1003, 0, kGreen);
  Clear();
  DrawThemeBox(false, false, &r, false, 1003, 1, 0);
  EXPECT_EQ(Pixel(20, 20), 0x707070u);
}

TEST_F(ThemeBoxes, AFrameShorterThanItsCornersSharesTheHeight) {
  AddPieces(1003, 1, kGreen, 4, 4);
  // Takes the place of the green corner that AddPieces put under the same id.
  AddPiece(1003, 1, 0x300, SolidImage(kRed, 4, 10));   // top-left
  AddPiece(1003, 1, 0xA00, SolidImage(kBlue, 4, 30));  // bottom-left
  const Rect r = {10, 10, 30, 60};                      // 20 high
  // The left corners want 10 + 30 = 40 rows but get 20, so each is halved: red fills rows 10 to 14
  // and blue rows 15 to 29.
  DrawThemeBox(false, false, &r, false, 1003, 1, 0);
  // 10 : 30 of 20 rows: 5 and 15.
  EXPECT_EQ(Pixel(10, 10), kRed);
  EXPECT_EQ(Pixel(10, 14), kRed);
  EXPECT_EQ(Pixel(10, 15), kBlue);
  EXPECT_EQ(Pixel(10, 29), kBlue);
  EXPECT_EQ(Pixel(10, 30), kWhite);
}

TEST_F(ThemeBoxes, TheCentrePieceOnlyWhenAsked) {
  AddPieces(1003, 1, kGreen);
  AddPiece(1003, 1, 0xF00, SolidImage(kRed, 2, 2));
  const Rect r = {10, 10, 40, 60};
  // The centre piece exists, yet the inside stays white until the second argument asks for it.
  DrawThemeBox(false, false, &r, false, 1003, 1, 0);
  EXPECT_EQ(Pixel(30, 25), kWhite);
  DrawThemeBox(false, true, &r, false, 1003, 1, 0);
  EXPECT_EQ(Pixel(30, 25), kRed);
}

TEST_F(ThemeBoxes, TheUnderMouseAndDefaultStatesChooseTheirPieces) {
  // State 4 serves an active box under the mouse and 5 an active default one. No pieces are added
  // for state 1 itself, so a wrong choice cannot pass by drawing those.
  AddPieces(1007, 4, kRed);
  AddPieces(1007, 5, kBlue);
  AddPieces(1007, 2, kGreen);
  struct Case {
    int16_t state;
    uint16_t flags;
    uint32_t colour;
  } const cases[] = {
      {1, kThemeBoxUnderMouse, kRed},
      {1, kThemeBoxDefault, kBlue},
      {1, kThemeBoxDefault | kThemeBoxUnderMouse, kRed},
      {2, kThemeBoxUnderMouse, kGreen},  // no pressed-under-mouse pieces: pressed
  };
  const Rect r = {10, 10, 40, 60};
  for (const Case& c : cases) {
    Clear();
    DrawThemeBox(false, false, &r, false, 1007, c.state, c.flags);
    EXPECT_EQ(Pixel(10, 10), c.colour) << c.state << " " << c.flags;
  }
}

TEST_F(ThemeBoxes, OnlyAnActiveDefaultButtonHasTheBlackRing) {
  const Rect r = {20, 20, 40, 80};
  // No theme pieces are added here, so these are the colours of the button drawn by hand.
  struct Case {
    int16_t state;
    uint16_t flags;
    uint32_t corner;  // the outer rectangle's top-left
    uint32_t inside;  // one pixel in
  } const cases[] = {
      {1, kThemeBoxDefault, 0x000000, 0xC0C0C0},  // the ring, then the body one pixel in
      {0, kThemeBoxDefault, 0xC0C0C0, 0xFFFFFF},  // inactive: the body's own bevel
      {1, 0, 0xC0C0C0, 0xFFFFFF},
      {2, 0, 0x000000, 0x808080},  // pressed: dark bevel
  };
  for (const Case& c : cases) {
    Clear();
    DrawThemeBox(false, false, &r, false, kThemeBoxPushButton, c.state, c.flags);
    EXPECT_EQ(Pixel(20, 20), c.corner) << c.state << " " << c.flags;
    EXPECT_EQ(Pixel(21, 21), c.inside) << c.state << " " << c.flags;
    EXPECT_EQ(Pixel(50, 30), 0xC0C0C0u);
  }
  // The ring goes round the whole outer rectangle.
  Clear();
  // Drawn again because the loop ended with the pressed button, which has no ring.
  DrawThemeBox(false, false, &r, false, kThemeBoxPushButton, 1, kThemeBoxDefault);
  EXPECT_EQ(Pixel(79, 39), 0u);
  EXPECT_EQ(Pixel(79, 20), 0u);
  EXPECT_EQ(Pixel(20, 39), 0u);
}

TEST_F(ThemeBoxes, ButtonMarginsAndTheDefaultExtraMargin) {
  // A default button adds 1 to every side, or the theme's extra margin in its place: top 2 becomes
  // 3 or 12. The extra margin also applies to type 1004, which has no margins of its own.
  struct Case {
    const char* name;
    bool insets, extra;
    int16_t type, withDefault;
    uint16_t flags;
    int16_t margins[4];
  } const cases[] = {
      {"default button, no theme", false, false, 0, 1, kThemeBoxDefault, {1, 1, 1, 1}},
      {"not the default", false, false, 0, 1, 0, {0, 0, 0, 0}},
      {"default flag, no default value", false, false, 0, 0, kThemeBoxDefault, {0, 0, 0, 0}},
      {"theme margins", true, false, 0, 0, 0, {2, 1, 4, 3}},
      {"theme margins of a default button", true, false, 26, 1, kThemeBoxDefault, {3, 2, 5, 4}},
      {"theme extra margin", true, true, 27, 1, kThemeBoxDefault, {12, 11, 14, 13}},
      {"other kinds have no margins", true, true, 1004, 1, 0, {0, 0, 0, 0}},
      {"but the extra margin", true, true, 1004, 1, kThemeBoxDefault, {10, 10, 10, 10}},
  };
  for (const Case& c : cases) {
    NewTheme();
    if (c.insets) {
      const ThemeFrameInsets insets = {2, 1, 4, 3, 0, 0, 0, 0, 0, 0};
      // Stored under id 1004, yet it is types 0, 26 and 27 that take their margins from it.
      Add(kThemeInsetsTag, 1004, &insets, sizeof insets);
    }
    if (c.extra) {
      const Rect extra = {10, 10, 10, 10};
      Add(kThemeExtraMarginTag, 0, &extra, sizeof extra);
    }
    // The -9 shows that all four sides are written, even where the answer is 0.
    int16_t margins[4] = {-9, -9, -9, -9};
    GetThemeBoxMargins(c.type, c.withDefault, c.flags, margins);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(margins[i], c.margins[i]) << c.name << " side " << i;
  }
}

TEST_F(ThemeBoxes, InsetsWithTheirShadow) {
  struct Case {
    int16_t type;
    int16_t top, left, bottom, right;
  } const cases[] = {
      {0, 24, 4, 4, 4},    {1, 4, 4, 5, 5},    {3, 4, 4, 5, 5},   {5, 1, 1, 1, 1},    {7, 1, 1, 2, 2},
      {8, 12, 1, 2, 2},    {9, 1, 10, 2, 2},   {1000, 3, 3, 3, 3}, {1001, 2, 2, 2, 2}, {1002, 1, 1, 1, 1},
      {1009, 0, 0, 0, 0},  {-4, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Left unset on purpose: the zeros for the unknown types 1009 and -4 have to come from the
    // call.
    ThemeFrameInsets insets;
    GetThemeWindowFrameInsets(c.type, &insets);
    EXPECT_EQ(insets.top, c.top) << c.type;
    EXPECT_EQ(insets.left, c.left) << c.type;
    EXPECT_EQ(insets.bottom, c.bottom) << c.type;
    EXPECT_EQ(insets.right, c.right) << c.type;
  }
  // A theme's shadow to the left and above widens those sides.
  const ThemeFrameInsets theirs = {5, 6, 7, 8, 0, 0, 0, 0, -2, -3};
  // The last two values are the shadow's offsets, across and then down. Negative ones widen the
  // left to 6 + 2 = 8 and the top to 5 + 3 = 8, while right and bottom keep their values.
  Add(kThemeInsetsTag, 1, &theirs, sizeof theirs);
  ThemeFrameInsets insets;
  GetThemeWindowFrameInsets(1, &insets);
  EXPECT_EQ(insets.top, 8);
  EXPECT_EQ(insets.left, 8);
  EXPECT_EQ(insets.bottom, 7);
  EXPECT_EQ(insets.right, 8);
}

TEST_F(ThemeBoxes, ADialogFrameDrawnByHandCoversItsInsets) {
  const Rect r = {20, 20, 50, 80};
  // The frame is drawn outwards from the rectangle: with 5 at the right and bottom, the last pixel
  // is at column 80 + 5 - 1 = 84 and row 50 + 5 - 1 = 54.
  DrawThemeBox(false, false, &r, false, kThemeBoxDialogWindow, 1, 0);
  // 4 at the top and left, 5 at the right and bottom.
  EXPECT_NE(Pixel(16, 16), kWhite);
  EXPECT_EQ(Pixel(15, 15), kWhite);
  EXPECT_NE(Pixel(84, 54), kWhite);
  EXPECT_EQ(Pixel(85, 55), kWhite);
  EXPECT_EQ(Pixel(84, 54), 0u);  // the black line at the outer right and bottom
}

TEST_F(ThemeBoxes, FrameWidthsGrowByTheSystemBorder) {
  EXPECT_EQ(GetSystemBorderWidth(), 0);  // no system profile: the default 1, less 1
  struct Case {
    int32_t profile;
    int16_t width;
  } const cases[] = {{1, 0}, {3, 2}, {-15, 0}, {-45, 2}, {0, 0}, {-2147483647, 100}};
  for (const Case& c : cases) EXPECT_EQ(BorderWidthFromProfile(c.profile), c.width) << c.profile;
  int16_t widths[4];
  GetThemeFrameWidthsForType(0, true, widths);
  EXPECT_EQ(widths[0], 24);
  EXPECT_EQ(widths[1], 4);
  // Setting the cache directly imitates a wider system border. Type 2 then grows from 24 to 26 at
  // the top, but only when the second argument asks for it.
  gCachedBorderWidth = 2;
  GetThemeFrameWidthsForType(2, true, widths);
  EXPECT_EQ(widths[0], 26);
  EXPECT_EQ(widths[3], 6);
  GetThemeFrameWidthsForType(3, true, widths);  // only the first three types
  EXPECT_EQ(widths[0], 4);
  GetThemeFrameWidthsForType(2, false, widths);
  EXPECT_EQ(widths[0], 24);
  // Drops the cached 2, so the next call works the width out again.
  FlushSystemTimeCaches();
  EXPECT_EQ(GetSystemBorderWidth(), 0);
}

TEST_F(ThemeBoxes, ControlFramesGrowByTheirKindsMargins) {
  const Rect control = {10, 20, 30, 120};
  // The margin is added on all four sides: 4 for 272 and 274, 1 for 368 to 370, none for the
  // others.
  struct Case {
    int16_t procID;
    int16_t grown;
  } const cases[] = {{272, 4}, {274, 4}, {368, 1}, {369, 1}, {370, 1}, {0, 0}, {16, 0}};
  for (const Case& c : cases) {
    Rect frame;
    GetThemeControlFrameRect(c.procID, &control, &frame);
    EXPECT_EQ(frame.top, control.top - c.grown) << c.procID;
    EXPECT_EQ(frame.left, control.left - c.grown) << c.procID;
    EXPECT_EQ(frame.bottom, control.bottom + c.grown) << c.procID;
    EXPECT_EQ(frame.right, control.right + c.grown) << c.procID;
  }
  const ThemeButtonDrawInfo info = {1, 0, 1};
  Rect bounds;
  EXPECT_EQ(GetThemeButtonBackgroundBounds(&control, 0, &info, &bounds), noErr);
  // 20 - 1: the single pixel a default button adds when the theme gives no margins.
  EXPECT_EQ(bounds.left, 19);
}

TEST_F(ThemeBoxes, BoxDrawersLeaveThePortAsTheyFoundIt) {
  const RGBColor tan = {0xD200, 0xB400, 0x8C00};
  // Colour, modes and pen position are moved away from their usual values first, so a drawer that
  // resets the port instead of restoring it is caught.
  RGBForeColor(&tan);
  PenMode(patXor);
  TextMode(srcBic);
  MoveTo(3, 4);
  for (int16_t type : {0, 1, 5, 7, 9, 1000, 1001, 1002, 1003, 1004, 1005, 1009, 1010, 77}) {
    const Rect r = {30, 30, 60, 90};
    DrawThemeBox(false, true, &r, false, type, 1, kThemeBoxDefault);
    EXPECT_EQ(port_->rgbFgColor.red, tan.red) << type;
    EXPECT_EQ(port_->pnMode, patXor) << type;
    EXPECT_EQ(port_->txMode, srcBic) << type;
    EXPECT_EQ(port_->pnLoc.h, 3) << type;
    // The pen pattern was not changed above, so it must still be black after each box.
    EXPECT_EQ(std::memcmp(&port_->pnPat, &qdBlack, 8), 0) << type;
  }
}

TEST_F(ThemeBoxes, AnUnknownTypeDrawsNothing) {
  const Rect r = {20, 20, 50, 80};
  // 10 and 1011 lie one past 9 and 1010, the highest types drawn in the test above from each
  // group.
  for (int16_t type : {-1, 10, 999, 1011, 32767}) DrawThemeBox(false, true, &r, true, type, 1, 0);
  EXPECT_EQ(Painted(), 0);
}

TEST_F(ThemeBoxes, ATabPaneOfSixPixelsDrawsNothing) {
  // Both sides must be longer than six pixels: 7 by 6 draws nothing, 7 by 7 does. A rectangle with
  // its bottom above its top counts as too small.
  struct Case {
    Rect r;
    bool drawn;
  } const cases[] = {
      {{10, 10, 16, 16}, false}, {{10, 10, 17, 16}, false}, {{10, 10, 17, 17}, true}, {{10, 10, 5, 5}, false},
  };
  for (const Case& c : cases) {
    Clear();
    DrawThemeTabPane(&c.r, 1);
    EXPECT_EQ(Painted() > 0, c.drawn) << c.r.bottom << " " << c.r.right;
  }
  // The pane's back colour: E000 grey with the theme's pane widget.
  Clear();
  const Rect pane = {10, 10, 50, 80};
  DrawThemeTabPane(&pane, 1);
  EXPECT_EQ(Pixel(40, 30), 0xC0C0C0u);
  EXPECT_EQ(Pixel(10, 10), 0x909090u);
  const ThemeImage widget = SolidImage(kRed, 2, 2);
  // It is the widget's presence that lightens the back from C0 to E0; its red does not appear at
  // the probed pixel.
  Add(kThemeWidgetTag, 0x2701, widget.bytes.data(), Size(widget.bytes.size()));
  DrawThemeTabPane(&pane, 1);
  EXPECT_EQ(Pixel(40, 30), 0xE0E0E0u);
}

struct TitleCall {
  int count = 0;
  Rect r{};
  int16_t style = -1, depth = 0;
  int16_t font = 0;
};

// Title callback for DrawThemeTab. It copies the rectangle and notes the port's font during the
// call, because the drawer puts the old font back afterwards and the test could no longer see it.
void RecordTitle(const Rect* r, int16_t style, int16_t, int16_t depth, uint8_t, void* data) {
  TitleCall* call = static_cast<TitleCall*>(data);
  ++call->count;
  call->r = *r;
  call->style = style;
  call->depth = depth;
  call->font = GetPort()->txFont;
}

TEST_F(ThemeBoxes, TabsDrawTheirBoxAndHandTheTitleRectangleOn) {
  const Rect r = {10, 10, 30, 60};
  TitleCall front, back;
  // The title gets 10 + 1 + 2 = 13 as its top and 60 - 2 = 58 as its right side.
  DrawThemeTab(&r, kThemeTabFront, 0, RecordTitle, &front);
  EXPECT_EQ(front.count, 1);
  EXPECT_EQ(front.style, kThemeTabFront);
  EXPECT_EQ(front.depth, 24);
  EXPECT_EQ(front.r.top, 13);  // the top row dropped, then inset by 2
  EXPECT_EQ(front.r.left, 12);
  EXPECT_EQ(front.r.right, 58);
  int16_t tabFont = 0;
  FontNumFromName("~Tahoma", &tabFont);
  EXPECT_EQ(front.font, tabFont);
  // Row 30 is just below the tab, whose last row is 29, so the front tab paints past its own
  // rectangle to join the pane.
  EXPECT_EQ(Pixel(30, 30), 0xE0E0E0u);  // the joint with the pane
  DrawThemeTab(&r, 0, 0, RecordTitle, &back);
  EXPECT_EQ(back.r.left, 13);  // a back tab loses its left column
  EXPECT_NE(GetPort()->txFont, tabFont);  // the font was the title's only
  // A tab may be drawn without a title callback.
  DrawThemeTab(&r, 0, 0, nullptr, nullptr);
}

}  // namespace theme_boxes_test

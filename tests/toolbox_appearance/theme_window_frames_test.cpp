// Theme window frames: the parts of each frame type as rectangles, which
// part a point hits, the widgets' sizes and places, the resize edges, the
// grow boxes and the native shape.
#include <string>

#include "tests/toolbox_appearance/theme_drawing_fixture.h"
#include "toolbox/appearance/theme_boxes.h"
#include "toolbox/appearance/theme_window_frames.h"

namespace theme_window_frames_test {

using theme_drawing_fixture::SolidImage;
using theme_drawing_fixture::ThemeDrawing;

// Checks the geometry of theme window frames by asking the toolbox for part rectangles and testing
// them against the frame insets, against each other and against hit tests. Part and Hit wrap the
// two main queries, so a test usually fetches rectangles first and then probes points computed
// from them. Widget images and settings go into the fixture's current theme and stay there until
// NewTheme, so steps that add resources come after the checks of the default look, and table tests
// begin each case with a new theme. The last test draws frames and reads pixels back.
constexpr uint16_t kDocument = kThemeWindowResizable | kThemeWindowZoomHorizontal | kThemeWindowZoomVertical |
                               kThemeWindowCloseBox | kThemeWindowCollapseBox | kThemeWindowHasTitle;
// Rect order is top, left, bottom, right, so this content is 100 high and 200 wide. Its sides
// differ so that a swapped axis shows up.
const Rect kContent = {30, 10, 130, 210};

class ThemeWindowFrames : public ThemeDrawing {
 protected:
  // Seeds the result with -1 so that an untouched rectangle is easy to tell from an empty one. The
  // expectation does not stop the test: after a failed query the caller still gets whatever the
  // rectangle holds, with the part code in the message.
  static Rect Part(int16_t type, int16_t state, uint16_t attributes, int16_t code, const Rect& content = kContent) {
    Rect r = {-1, -1, -1, -1};
    EXPECT_TRUE(GetThemeWindowPartRect(type, &content, state, attributes, code, &r)) << code;
    return r;
  }
  // Folds "no part here" into -1, so that one comparison covers both the return value and the
  // code. It always tests against kContent; rectangles taken for another content do not belong
  // with it.
  static int16_t Hit(int16_t type, int16_t state, uint16_t attributes, Point where) {
    int16_t code = -1;
    return FindThemeWindowPart(type, &kContent, state, attributes, where, &code) ? code : -1;
  }
  // Point takes v before h, hence the vertical mean first.
  static Point Centre(const Rect& r) { return Point{int16_t((r.top + r.bottom) / 2), int16_t((r.left + r.right) / 2)}; }
  // The resource id packs the element in the high byte and the state in the low one: element 0x1C
  // in state 1 is 0x1C * 256 + 1 = 7169. An image for one state therefore says nothing about the
  // other.
  void AddWidget(int32_t element, int16_t state, int16_t width, int16_t height) {
    const ThemeImage image = SolidImage(0x00FF00, width, height);
    Add(kThemeWidgetTag, element * 256 + state, image.bytes.data(), Size(image.bytes.size()));
  }
};

TEST_F(ThemeWindowFrames, TheDocumentFramesPartsFromItsInsets) {
  int16_t w[4];
  GetThemeFrameWidthsForType(0, true, w);
  // The structure is the content grown by the widths, w[0] at the top and w[3] at the right.
  const Rect frame = Part(0, 1, kDocument, kWindowStructureRgn);
  EXPECT_EQ(frame.top, kContent.top - w[0]);
  EXPECT_EQ(frame.right, kContent.right + w[3]);
  const Rect content = Part(0, 1, kDocument, kWindowContentRgn);
  EXPECT_TRUE(EqualRect(&content, &kContent));
  // The drag area keeps the thinnest border free on three sides, but reaches down to the content:
  // frame.top + w[0] is kContent.top, 30.
  const int16_t m = std::min({w[0], w[1], w[2], w[3]});
  const Rect drag = Part(0, 1, kDocument, kWindowDragRgn);
  EXPECT_EQ(drag.top, frame.top + m);
  EXPECT_EQ(drag.bottom, frame.top + w[0]);
  EXPECT_EQ(drag.left, frame.left + m);
  EXPECT_EQ(drag.right, frame.right - m);
  const Rect bar = Part(0, 1, kDocument, kWindowTitleBarRgn);
  EXPECT_TRUE(EqualRect(&bar, &drag));
  // Without a title the bar is empty, the drag area stays.
  const Rect untitled = Part(0, 1, kDocument & ~kThemeWindowHasTitle, kWindowTitleBarRgn);
  EXPECT_TRUE(EmptyRect(&untitled));
  // The theme's TITLETOPOFFSET N: the bar starts at the frame's top.
  AddText(kThemeSettingTag, 0, "NO");
  // Before the setting the same edge lay m lower, so only the top inset goes away.
  EXPECT_EQ(Part(0, 1, kDocument, kWindowDragRgn).top, frame.top);
  // An unknown code leaves the region alone.
  Rect r = {1, 2, 3, 4};
  EXPECT_FALSE(GetThemeWindowPartRect(0, &kContent, 1, kDocument, 77, &r));
  RgnHandle region = NewRgn();
  SetRectRgn(region, 1, 2, 3, 4);
  GetThemeWindowRegion(0, &kContent, 1, kDocument, 77, region);
  // SetRectRgn takes left, top, right, bottom, so the untouched region has its right side at 3,
  // not at 4 as the Rect above.
  const Rect kept = GetRgnBBox(region);
  EXPECT_EQ(kept.right, 3);
  DisposeRgn(region);
}

TEST_F(ThemeWindowFrames, ADialogFrameHasNoTitleBarDragAreaOrWidgets) {
  for (int16_t type : {int16_t(1), int16_t(3), int16_t(7)}) {
    for (int16_t code : {kWindowTitleBarRgn, kWindowDragRgn, kWindowTitleTextRgn, kWindowCloseBoxRgn, kWindowZoomBoxRgn,
                         kWindowCollapseBoxRgn, kWindowIconRgn}) {
      // Part also expects the query to succeed: a part that a dialog lacks is reported as an empty
      // rectangle, not as an error.
      const Rect r = Part(type, 1, kDocument, code);
      EXPECT_TRUE(r.right <= r.left || r.bottom <= r.top) << "type " << type << " code " << code;
    }
    // Its border is the structure, nothing else.
    const Rect frame = Part(type, 1, kDocument & ~kThemeWindowResizable, kWindowStructureRgn);
    EXPECT_EQ(Hit(type, 1, kDocument & ~kThemeWindowResizable, Point{frame.top, int16_t(kContent.left + 50)}),
              kWindowStructureRgn) << type;
  }
}

TEST_F(ThemeWindowFrames, AnInactiveWindowWithoutImagesShowsNoWidgets) {
  // State 0 is inactive. The hidden boxes are not zeroed but collapse to no width at the bar's
  // right end, so a title that ends at the leftmost box can use the whole bar.
  const Rect bar = Part(0, 0, kDocument, kWindowTitleBarRgn);
  for (int16_t code : {kWindowCloseBoxRgn, kWindowZoomBoxRgn, kWindowCollapseBoxRgn}) {
    const Rect r = Part(0, 0, kDocument, code);
    EXPECT_EQ(r.left, bar.right) << code;
    EXPECT_EQ(r.right, bar.right) << code;
  }
  // Where the active window has its boxes the inactive one has its title.
  for (int16_t code : {kWindowCloseBoxRgn, kWindowZoomBoxRgn, kWindowCollapseBoxRgn}) {
    // The probe points come from the active layout, since the inactive boxes have no area to aim
    // at. The assertion guards against taking the centre of an empty box.
    const Rect active = Part(0, 1, kDocument, code);
    ASSERT_FALSE(EmptyRect(&active)) << code;
    EXPECT_EQ(Hit(0, 1, kDocument, Centre(active)), code);
    const int16_t inactive = Hit(0, 0, kDocument, Centre(active));
    EXPECT_TRUE(inactive == kWindowTitleTextRgn || inactive == kWindowTitleBarRgn) << code << " " << inactive;
  }
  // With the theme's inactive close image the close box shows.
  AddWidget(0x1C, 0, 14, 12);
  const Rect close = Part(0, 0, kDocument, kWindowCloseBoxRgn);
  EXPECT_EQ(close.right - close.left, 14);
}

TEST_F(ThemeWindowFrames, WidgetSizesFromImagesOrTheBarsThickness) {
  // A horizontal bar 12 thick and 200 long. In whole numbers the default sizes come to 6 * 16 / 14
  // = 6 wide for the small widget and 8 * 16 / 14 = 9 for the normal one.
  const Rect bar = {0, 0, 12, 200};
  struct Case {
    bool withImage;
    bool small;
    int16_t width, height;
  } const cases[] = {
      // 12 - 4 - 2 high, 16/14 as wide.
      {false, true, 6 * 16 / 14, 6},
      {false, false, 8 * 16 / 14, 8},
      // 20 x 20 images at half size for small widgets; others fit the bar less 1.
      {true, true, 10, 10},
      {true, false, 11, 11},
  };
  for (const Case& c : cases) {
    // Images left from an earlier case would override the default sizes, so each case starts
    // without any.
    NewTheme();
    // The steps along the bar take the inactive image's width.
    if (c.withImage) AddWidget(0x1C, 1, 20, 20), AddWidget(0x1C, 0, 20, 20);
    Rect r;
    int16_t spacing[2] = {-1, -1};
    ASSERT_TRUE(GetTitleBarWidgetRect(true, c.small, kDocument, &bar, kTitleBarCloseWidget, 1, &r, spacing));
    EXPECT_EQ(r.right - r.left, c.width) << c.withImage << c.small;
    EXPECT_EQ(r.bottom - r.top, c.height) << c.withImage << c.small;
    // Centred across the bar, from its end inwards.
    EXPECT_EQ(r.top, (12 - c.height) / 2);
    // The margin is 1 plus 1 for small widgets or 2 for others, which puts the right side at 198
    // or 197. The close widget is the first from the end, so its spacing is 0.
    EXPECT_EQ(r.right, 200 - 1 - (c.small ? 1 : 2));
    EXPECT_EQ(spacing[0], 0);
  }
  // A vertical bar turns the default widget.
  NewTheme();
  // Now 12 wide and 200 high. The ratio turns with the bar: 6 across and 6 * 14 / 16 = 5 along it.
  // Null is accepted for the spacing.
  const Rect side = {0, 0, 200, 12};
  Rect r;
  ASSERT_TRUE(GetTitleBarWidgetRect(false, true, kDocument, &side, kTitleBarCloseWidget, 1, &r, nullptr));
  EXPECT_EQ(r.right - r.left, 6);
  EXPECT_EQ(r.bottom - r.top, 6 * 14 / 16);
  EXPECT_LT(r.bottom, 200);
}

TEST_F(ThemeWindowFrames, WidgetsLineUpFromTheEndAndTheTitleSitsBetween) {
  const Rect bar = Part(0, 1, kDocument, kWindowTitleBarRgn);
  const Rect close = Part(0, 1, kDocument, kWindowCloseBoxRgn);
  const Rect zoom = Part(0, 1, kDocument, kWindowZoomBoxRgn);
  const Rect collapse = Part(0, 1, kDocument, kWindowCollapseBoxRgn);
  const Rect icon = Part(0, 1, kDocument, kWindowIconRgn);
  // From the right end the order is close, zoom, collapse, with a gap between neighbours. The 1 +
  // 2 is the margin of a normal sized widget.
  EXPECT_EQ(close.right, bar.right - 1 - 2);
  EXPECT_LT(zoom.right, close.left);
  EXPECT_LT(collapse.right, zoom.left);
  EXPECT_EQ(icon.left, bar.left + 2);
  EXPECT_EQ(icon.right - icon.left, 16);
  const Rect text = Part(0, 1, kDocument, kWindowTitleTextRgn);
  // With the icon the title starts 2 + 16 + 2 = 20 into the bar and runs up to the innermost
  // widget.
  EXPECT_EQ(text.left, icon.right + 2);
  EXPECT_EQ(text.right, collapse.left);
  // Without a close box the icon has no width: the title starts 4 in.
  const uint16_t noClose = kDocument & ~kThemeWindowCloseBox;
  // The two margins of 2 remain when the icon's 16 are gone.
  EXPECT_EQ(Part(0, 1, noClose, kWindowTitleTextRgn).left, bar.left + 4);
  const Rect noIcon = Part(0, 1, noClose, kWindowIconRgn);
  EXPECT_TRUE(EmptyRect(&noIcon));
  // A window without a collapse box keeps the title off the zoom box.
  const Rect titleOnly = Part(0, 1, kDocument & ~kThemeWindowCollapseBox, kWindowTitleTextRgn);
  EXPECT_LE(titleOnly.right, zoom.left);
  // Down the side: the title ends above the widgets.
  const Rect sideBar = Part(9, 1, kDocument, kWindowTitleBarRgn);
  const Rect sideText = Part(9, 1, kDocument, kWindowTitleTextRgn);
  EXPECT_LT(sideBar.right - sideBar.left, sideBar.bottom - sideBar.top);
  EXPECT_EQ(sideText.top, sideBar.top);
  EXPECT_LE(sideText.bottom, Part(9, 1, kDocument, kWindowCollapseBoxRgn).top);
}

TEST_F(ThemeWindowFrames, HitTestingFollowsThePartsOrder) {
  const Rect frame = Part(0, 1, kDocument, kWindowStructureRgn);
  // Several points lie in more than one part, and the table fixes which wins. The content's last
  // pixel, at 129, 209, is inside the content too, yet the grow box takes it. Right and bottom
  // sides are exclusive, hence the - 1.
  struct Case {
    Point where;
    int16_t code;
  } const cases[] = {
      {{int16_t(kContent.bottom - 1), int16_t(kContent.right - 1)}, kWindowGrowRgn},
      {{int16_t(frame.bottom - 1), int16_t(frame.right - 1)}, kWindowGrowRgn},
      {{int16_t(kContent.top + 40), int16_t(frame.left)}, kWindowGrowRgn},  // a resize edge
      {Centre(Part(0, 1, kDocument, kWindowCloseBoxRgn)), kWindowCloseBoxRgn},
      {Centre(Part(0, 1, kDocument, kWindowZoomBoxRgn)), kWindowZoomBoxRgn},
      {Centre(Part(0, 1, kDocument, kWindowCollapseBoxRgn)), kWindowCollapseBoxRgn},
      {Centre(Part(0, 1, kDocument, kWindowIconRgn)), kWindowIconRgn},
      {Centre(Part(0, 1, kDocument, kWindowTitleTextRgn)), kWindowTitleTextRgn},
      {Centre(kContent), kWindowContentRgn},
      {{int16_t(frame.top - 1), 50}, -1},
      {{500, 500}, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Hit(0, 1, kDocument, c.where), c.code) << c.where.h << "," << c.where.v;
  // Collapsed: no grow box, not even on the edges.
  const uint16_t collapsed = kDocument | kThemeWindowCollapsed;
  // The same corner gave the grow box above. What it hits instead is left open.
  EXPECT_NE(Hit(0, 1, collapsed, Point{int16_t(kContent.bottom - 1), int16_t(kContent.right - 1)}), kWindowGrowRgn);
}

TEST_F(ThemeWindowFrames, ResizeEdgesOnlyForResizableWindows) {
  const Rect f = GetThemeFrameRect(0, true, &kContent);
  // The result is a bit set: 1 left, 2 top, 4 right, 8 bottom. A corner sets two, so the lower
  // right gives 4 + 8 = 0x0C and the upper left 1 + 2 = 0x03. Points inside or outside the frame
  // give 0, as do fixed and collapsed windows.
  struct Case {
    uint16_t attributes;
    Point where;
    uint16_t edges;
  } const cases[] = {
      {kDocument, {int16_t(f.top + 50), f.left}, 0x01},
      {kDocument, {f.top, int16_t(f.left + 50)}, 0x02},
      {kDocument, {int16_t(f.top + 50), int16_t(f.right - 1)}, 0x04},
      {kDocument, {int16_t(f.bottom - 1), int16_t(f.left + 50)}, 0x08},
      {kDocument, {int16_t(f.bottom - 1), int16_t(f.right - 1)}, 0x0C},
      {kDocument, {f.top, f.left}, 0x03},
      {kDocument, {int16_t(f.top + 50), int16_t(f.left + 50)}, 0},
      {kDocument, {int16_t(f.top - 1), f.left}, 0},
      {kDocument & ~kThemeWindowResizable, {int16_t(f.top + 50), f.left}, 0},
      {kDocument | kThemeWindowCollapsed, {int16_t(f.top + 50), f.left}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetThemeResizeEdges(0, c.attributes, c.where, &kContent), c.edges) << c.where.h << "," << c.where.v;
}

TEST_F(ThemeWindowFrames, GrowBoxBoundsAndTheirRegion) {
  Rect r;
  GetThemeStandaloneGrowBoxBounds(false, Point{10, 20}, &r);
  EXPECT_EQ(r.bottom - r.top, 15);
  EXPECT_EQ(r.right - r.left, 15);
  EXPECT_EQ(r.top, 10);
  GetThemeStandaloneGrowBoxBounds(true, Point{10, 20}, &r);
  EXPECT_EQ(r.right - r.left, 12);
  // The image changes the normal box only; the small one stays at 12 with the image installed.
  AddWidget(0x1A, 1, 17, 13);
  GetThemeStandaloneGrowBoxBounds(false, Point{10, 20}, &r);
  EXPECT_EQ(r.right - r.left, 17);
  EXPECT_EQ(r.bottom - r.top, 13);
  GetThemeStandaloneGrowBoxBounds(true, Point{10, 20}, &r);
  EXPECT_EQ(r.right - r.left, 12);
  // The region: 15 (12 for utility windows) back from the content's corner.
  const Rect grow = Part(8, 1, kDocument, kWindowGrowRgn);
  EXPECT_EQ(grow.left, kContent.right - 12);
  const Rect none = Part(0, 1, kDocument & ~kThemeWindowResizable, kWindowGrowRgn);
  EXPECT_TRUE(EmptyRect(&none));
}

TEST_F(ThemeWindowFrames, TheShadowIsCutOffTheNativeShape) {
  // The shape is relative to the structure's corner, which is 100 high and 200 wide here. The sign
  // picks the side: a positive shadow comes off the right or bottom, a negative one off the left
  // or top. So -2, 3 moves the left side to 2 and the bottom to 100 - 3 = 97.
  struct Case {
    int16_t shadowH, shadowV;
    Rect shape;
  } const cases[] = {
      {1, 1, {0, 0, 99, 199}},
      {0, 0, {0, 0, 100, 200}},
      {-2, 3, {0, 2, 97, 200}},
  };
  const Rect structure = {50, 60, 150, 260};
  for (const Case& c : cases) {
    NewTheme();
    ThemeFrameInsets insets{4, 4, 4, 4, 6, 6, 0, 0, c.shadowH, c.shadowV};
    Add(kThemeInsetsTag, 0, &insets, Size(sizeof insets));
    Rect shape;
    int16_t corners[4] = {0, 0, 0, 0}, h = 0, v = 0;
    GetThemeWindowShape(0, &structure, &shape, corners, &h, &v);
    EXPECT_TRUE(EqualRect(&shape, &c.shape)) << shape.top << " " << shape.left << " " << shape.bottom << " "
                                             << shape.right;
    // The corner sizes follow the four widths in the insets, and the shadow offset comes back with
    // its sign.
    EXPECT_EQ(corners[0], 6);
    EXPECT_EQ(corners[3], 0);
    EXPECT_EQ(h, c.shadowH);
  }
}

TEST_F(ThemeWindowFrames, DrawingAFrameStaysInsideThePortAndPaintsItsWidgets) {
  const Rect content = {30, 10, 70, 110};
  DrawThemeWindowFrame(0, &content, 1, kDocument, nullptr, nullptr);
  EXPECT_GT(Painted(), 0);
  // The close box in the hand look: a grey face with a black cross.
  const Rect close = Part(0, 1, kDocument, kWindowCloseBoxRgn, content);
  // Pixel takes h before v, the reverse of Point. One pixel in from the corner is past the outline
  // and still clear of the cross.
  EXPECT_EQ(Pixel(int16_t(close.left + 1), int16_t(close.top + 1)), 0xC0C0C0u);
  // Strange rectangles and codes draw without harm.
  for (const Rect& odd : {Rect{70, 110, 30, 10}, Rect{-32768, -32768, 32767, 32767}, Rect{0, 0, 0, 0}}) {
    DrawThemeWindowFrame(0, &odd, 1, kDocument, nullptr, nullptr);
    for (int16_t widget = -1; widget <= 5; ++widget) DrawThemeTitleBarWidget(9, &odd, 2, 0xFFFF, widget);
    int16_t code = 0;
    FindThemeWindowPart(int16_t(99), &odd, 4, 0xFFFF, Point{0, 0}, &code);
    DrawThemeStandaloneGrowBox(false, Point{odd.bottom, odd.right}, 1);
  }
}

}  // namespace theme_window_frames_test

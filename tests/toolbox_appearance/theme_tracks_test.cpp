// Theme tracks: the parts of scroll bars and sliders, their hit tests, the
// mapping between values and thumb positions, a track built from a
// control, and what the drawer paints from images or by hand.
#include <algorithm>
#include <climits>
#include <string>

#include "tests/toolbox_appearance/theme_drawing_fixture.h"
#include "toolbox/appearance/theme_tracks.h"
#include "toolbox/core/user_interface.h"

namespace theme_tracks_test {

using theme_drawing_fixture::SolidImage;
using theme_drawing_fixture::ThemeDrawing;

// Builds track records by hand, asks the track functions for rectangles, hit parts, positions,
// values and pixels, and compares them with worked numbers. ScrollBar makes the usual record,
// which tests then adjust by changing its kind, attributes or states, and PartsOf turns it into
// six rectangles that Text prints for comparison. For scroll bars the record's bounds are the
// trough alone: the arrows lie outside them, while the arrow functions take the rectangle of the
// whole bar. Drawing tests add images to the theme first and then read single pixels back.
struct Parts {
  Rect bounds, thumb, pageUp, pageDown, first, second;
};

// The record starts zeroed, so the press state is 0 unless a test sets it. The thumb flag is
// always set; the right-to-left flag is left to the tests that need it.
ThemeTrackDrawInfo ScrollBar(const Rect& bounds, bool horizontal, int32_t min, int32_t max, int32_t value,
                             int32_t view = 10) {
  ThemeTrackDrawInfo t{};
  t.kind = kThemeScrollBar;
  t.bounds = bounds;
  t.min = min;
  t.max = max;
  t.value = value;
  t.attributes = uint16_t(kThemeTrackShowThumb | (horizontal ? kThemeTrackHorizontal : 0));
  t.trackInfo.scrollbar.viewsize = view;
  return t;
}

// Expects success, so it suits scroll bars and sliders; a progress bar has no parts and is tested
// with GetTrackRects directly.
Parts PartsOf(const ThemeTrackDrawInfo& t) {
  Parts p{};
  EXPECT_TRUE(GetTrackRects(&t, &p.bounds, &p.thumb, &p.pageUp, &p.pageDown, &p.first, &p.second));
  return p;
}

// Prints top, left, bottom, right, the field order of Rect, so a failure shows all four edges at
// once.
std::string Text(const Rect& r) {
  return std::to_string(r.top) + "," + std::to_string(r.left) + "," + std::to_string(r.bottom) + "," +
         std::to_string(r.right);
}

class ThemeTracks : public ThemeDrawing {};

TEST_F(ThemeTracks, AnEmptyRangeOrAnInactiveVerticalBarHasNoThumb) {
  struct Case {
    const char* name;
    int32_t min, max;
    uint8_t enableState;
  };
  // The first row also has a value, 30, above its maximum of 5; the empty range decides before the
  // value matters.
  const Case cases[] = {{"empty range", 5, 5, kThemeTrackActive}, {"inactive", 0, 90, kThemeTrackInactive}};
  for (const Case& c : cases) {
    ThemeTrackDrawInfo t = ScrollBar(Rect{16, 0, 116, 16}, false, c.min, c.max, 30);
    t.enableState = c.enableState;
    const Parts p = PartsOf(t);
    EXPECT_TRUE(EmptyRect(&p.thumb)) << c.name;
    EXPECT_EQ(p.thumb.top, 16) << c.name;
    // Page-up from the top to the top, page-down over the whole trough.
    EXPECT_EQ(Text(p.pageUp), "16,0,16,16") << c.name;
    EXPECT_EQ(Text(p.pageDown), "16,0,116,16") << c.name;
    // The arrows are 16 pixels long and sit outside the bounds: 0 to 16 above the trough and 116
    // to 132 below it.
    EXPECT_EQ(Text(p.first), "0,0,16,16") << c.name;
    EXPECT_EQ(Text(p.second), "116,0,132,16") << c.name;
  }
}

TEST_F(ThemeTracks, TheThumbIsAsLongAsTheViewOrTheBarIsThick) {
  struct Case {
    const char* name;
    int16_t thickness;
    bool classic;
    int32_t length;
  };
  // The thumb takes the view's share of range plus view: 200 * 10 / (90 + 10) = 20. It is never
  // shorter than the bar is thick, so 24 wins over 20 in the second row. The plain theme gives 16
  // whatever the share.
  const Case cases[] = {
      {"view 10 of 0..90 in 200 pixels", 16, false, 20},
      {"a bar thicker than the view's share", 24, false, 24},
      {"the plain theme", 16, true, 16},
  };
  for (const Case& c : cases) {
    // The empty Setup.txt makes the folder a theme without settings. The selection stays in force
    // for later rows, so the classic row has to come last.
    if (c.classic) {
      const std::string folder = root_ + "/Classic";
      mkdir(folder.c_str(), 0755);
      std::ofstream(folder + "/Setup.txt") << "";
      SelectThemeFolder(folder.c_str());
    }
    const ThemeTrackDrawInfo t = ScrollBar(Rect{0, 20, c.thickness, 220}, true, 0, 90, 0);
    const Parts p = PartsOf(t);
    EXPECT_EQ(p.thumb.right - p.thumb.left, c.length) << c.name;
    EXPECT_EQ(p.thumb.left, 20) << c.name;
    EXPECT_EQ(p.thumb.bottom - p.thumb.top, c.thickness) << c.name;
  }
}

TEST_F(ThemeTracks, ReversedAndPageAreasFollowTheThumb) {
  ThemeTrackDrawInfo t = ScrollBar(Rect{0, 20, 16, 220}, true, 0, 90, 0);
  t.attributes |= kThemeTrackRightToLeft;
  Parts p = PartsOf(t);
  // Value 0 sits at the right end when reversed: the 20-pixel thumb ends at 220, the end of the
  // track.
  EXPECT_EQ(Text(p.thumb), "0,200,16,220");
  t.attributes &= uint16_t(~kThemeTrackRightToLeft);
  t.value = 45;
  p = PartsOf(t);
  // (200 - 20) * 45 / 90 = 90.
  EXPECT_EQ(Text(p.thumb), "0,110,16,130");
  EXPECT_EQ(p.pageDown.left, p.thumb.right);
  EXPECT_EQ(p.pageDown.right, 220);
  EXPECT_EQ(p.pageUp.left, 20);
  EXPECT_EQ(p.pageUp.right, p.thumb.left);
  Rect bounds;
  ASSERT_EQ(GetThemeTrackBounds(&t, &bounds), noErr);
  // GetThemeTrackBounds returns the trough as given, while the bounds from GetTrackRects take in
  // both arrows: 20 - 16 = 4 and 220 + 16 = 236.
  EXPECT_EQ(Text(bounds), "0,20,16,220");
  EXPECT_EQ(Text(p.bounds), "0,4,16,236");
}

TEST_F(ThemeTracks, HitTestsNameTrackPartsAndArrowsApart) {
  const Rect whole = {0, 0, 16, 232};
  Rect track;
  ASSERT_EQ(GetThemeScrollBarTrackRect(&whole, 0, 0, true, &track), noErr);
  // The whole bar of 232 pixels less two arrows of 16 leaves a track of 200, from 16 to 216.
  EXPECT_EQ(Text(track), "0,16,16,216");
  ThemeTrackDrawInfo t = ScrollBar(track, true, 0, 90, 45);
  struct Case {
    int16_t h;
    bool reversed;
    bool onTrack;
    int16_t part;
    int16_t arrowPart;
  };
  // The thumb starts at 16 + 180 * 45 / 90 = 106 and ends at 126, so 116 hits it. Value 45 is the
  // middle of the range, so reversing leaves the thumb in place and just swaps the two page areas.
  const Case cases[] = {
      {5, false, false, kTrackNoPart, kTrackFirstArrowPart},     // first arrow
      {225, false, false, kTrackNoPart, kTrackSecondArrowPart},  // second arrow
      {20, false, true, kTrackPageUpPart, kTrackNoPart},
      {200, false, true, kTrackPageDownPart, kTrackNoPart},
      {116, false, true, kTrackThumbPart, kTrackNoPart},
      {20, true, true, kTrackPageDownPart, kTrackNoPart},
      {200, true, true, kTrackPageUpPart, kTrackNoPart},
      {300, false, false, kTrackNoPart, kTrackNoPart},  // outside
  };
  for (const Case& c : cases) {
    if (c.reversed) t.attributes |= kThemeTrackRightToLeft;
    else t.attributes &= uint16_t(~kThemeTrackRightToLeft);
    int16_t part = -1, arrow = -1;
    EXPECT_EQ(HitTestThemeTrack(&t, &part, Point{8, c.h}), c.onTrack) << c.h;
    EXPECT_EQ(part, c.part) << c.h;
    // The arrows have their own hit test on the whole bar. It takes no direction, so reversing the
    // track does not change which arrow is hit.
    EXPECT_EQ(HitTestThemeScrollBarArrows(&whole, 0, 0, true, Point{8, c.h}, nullptr, &arrow),
              c.arrowPart != kTrackNoPart)
        << c.h;
    EXPECT_EQ(arrow, c.arrowPart) << c.h;
  }
}

TEST_F(ThemeTracks, ThumbPositionsStayWithinTheTravel) {
  // The extremes are there to catch 32-bit overflow in the scaling; a value outside 0 to 90 must
  // still give a position on the track.
  const int32_t values[] = {INT32_MIN, -1000000, -1, 0, 1, 45, 89, 90, 91, 1000000, INT32_MAX};
  for (bool reversed : {false, true}) {
    for (int32_t value : values) {
      ThemeTrackDrawInfo t = ScrollBar(Rect{0, 20, 16, 220}, true, 0, 90, value);
      if (reversed) t.attributes |= kThemeTrackRightToLeft;
      for (int16_t offset : {int16_t(-500), int16_t(0), int16_t(500)}) {
        int32_t position = -1;
        ASSERT_EQ(GetThemeTrackThumbPosition(&t, &position, Point{0, offset}), noErr);
        EXPECT_GE(position, 0) << value << " " << offset;
        // The track of 200 less the thumb of 20 leaves 180 positions, 0 to 179, and a mouse offset
        // of 500 either way may not leave them.
        EXPECT_LE(position, 200 - 20 - 1) << value << " " << offset;
      }
    }
  }
  int32_t position = -1;
  const ThemeTrackDrawInfo middle = ScrollBar(Rect{0, 20, 16, 220}, true, 0, 90, 45);
  GetThemeTrackThumbPosition(&middle, &position, Point{0, 0});
  // (2 * 45 * 180 + 91) / 182 = 89.5.
  EXPECT_EQ(position, 89);
}

TEST_F(ThemeTracks, ValuesFromThumbPositions) {
  struct Case {
    const char* name;
    int16_t length;
    bool reversed;
    int32_t position;
    int32_t value;
  };
  // Position 89 is where value 45 puts the thumb, so the middle row is the way back from the test
  // above. Positions off the track are clamped to the nearer end. Reversed, position 0 stands for
  // the maximum.
  const Case cases[] = {
      {"start", 200, false, 0, 0},
      {"middle", 200, false, 89, 45},
      {"end", 200, false, 179, 90},
      {"far past the end", 200, false, 100000, 90},
      {"before the start", 200, false, -100000, 0},
      {"reversed start", 200, true, 0, 90},
      {"reversed end", 200, true, 179, 0},
      {"one pixel of travel", 21, false, 0, 0},
      {"no travel", 16, false, 5, 0},
  };
  for (const Case& c : cases) {
    ThemeTrackDrawInfo t = ScrollBar(Rect{0, 20, 16, int16_t(20 + c.length)}, true, 0, 90, 0);
    // A huge view makes the thumb all but the whole track.
    t.trackInfo.scrollbar.viewsize = c.length == 200 ? 10 : 1000000000;
    if (c.reversed) t.attributes |= kThemeTrackRightToLeft;
    int32_t value = -1;
    ASSERT_EQ(GetTrackValueFromPoint(&t, c.position, &value), noErr) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
  }
}

TEST_F(ThemeTracks, SlidersPlaceTheirThumbImage) {
  ThemeTrackDrawInfo t{};
  t.kind = kThemeSlider;
  t.bounds = Rect{10, 10, 40, 110};
  t.max = 100;
  t.value = 50;
  t.attributes = kThemeTrackHorizontal | kThemeTrackShowThumb;
  Parts p = PartsOf(t);
  // 16 x 16 without an image, in the bottom 16 rows.
  EXPECT_EQ(Text(p.bounds), "24,10,40,110");
  // The thumb's left edge is 10 + (100 - 16) * 50 / 100 = 52.
  EXPECT_EQ(Text(p.thumb), "24,52,40,68");
  t.kind = kThemeSmallSlider;
  p = PartsOf(t);
  EXPECT_EQ(p.thumb.bottom - p.thumb.top, 12);
  t.kind = kThemeSlider;
  // The image is 10 wide and 20 high, and its size replaces the default 16 x 16: top 40 - 20 = 20,
  // left 10 + (100 - 10) * 50 / 100 = 55. The id 0x1201 is 18 * 256 + 1.
  const ThemeImage thumb = SolidImage(0xFF0000, 10, 20);
  Add(kThemeWidgetTag, 0x1201, thumb.bytes.data(), Size(thumb.bytes.size()));
  p = PartsOf(t);
  EXPECT_EQ(Text(p.thumb), "20,55,40,65");
  // A slider has no arrows, so the first arrow's rectangle has no width.
  EXPECT_EQ(p.first.left, p.first.right);
}

TEST_F(ThemeTracks, AHoveredSliderShowsItsUnderTheMouseThumb) {
  const ThemeImage active = SolidImage(0x00FF00, 16, 16), hover = SolidImage(0xFF0000, 16, 16);
  // The widget id is part * 256 + state; 1 is the active image and 4 the one for the mouse over
  // the thumb.
  Add(kThemeWidgetTag, 18 * 256 + 1, active.bytes.data(), Size(active.bytes.size()));
  Add(kThemeWidgetTag, 18 * 256 + 4, hover.bytes.data(), Size(hover.bytes.size()));
  ThemeTrackDrawInfo t{};
  t.kind = kThemeSlider;
  t.bounds = Rect{10, 10, 26, 110};
  t.max = 100;
  t.attributes = kThemeTrackHorizontal | kThemeTrackShowThumb;
  struct Case {
    uint8_t press;
    uint8_t enableState;
    uint32_t colour;
  };
  // The bit 0x80 on top of the thumb's 0x08 picks the hover image; 0x08 alone keeps the active
  // one. An inactive slider ignores the press state, so its thumb leaves the page white.
  const Case cases[] = {{0, 0, 0x00FF00}, {0x88, 0, 0xFF0000}, {0x08, 0, 0x00FF00}, {0x88, 1, 0xFFFFFF}};
  for (const Case& c : cases) {
    Clear();
    t.trackInfo.slider.pressState = c.press;
    t.enableState = c.enableState;
    ASSERT_EQ(DrawThemeTrack(&t, nullptr, nullptr), noErr);
    // The inactive thumb has no image of its state and no built-in picture.
    EXPECT_EQ(Pixel(15, 15), c.colour) << int(c.press) << " " << int(c.enableState);
  }
}

TEST_F(ThemeTracks, AScrollBarWithoutImagesHasACreamTroughInABlackFrame) {
  ThemeTrackDrawInfo t = ScrollBar(Rect{10, 10, 26, 110}, true, 0, 90, 0);
  DrawThemeTrack(&t, nullptr, nullptr);
  // Right and bottom edges lie outside a rectangle, so the frame's last pixel is at 109, 25. The
  // point 60, 18 is in the trough, well past the thumb at the left end.
  EXPECT_EQ(Pixel(10, 10), 0x000000u);
  EXPECT_EQ(Pixel(109, 25), 0x000000u);
  EXPECT_EQ(Pixel(60, 18), 0xECE9D8u);
}

TEST_F(ThemeTracks, ATrackBuiltFromAControl) {
  struct Case {
    const char* name;
    int16_t procID, variant, size;
    Rect rect;
    uint8_t hilite;
    uint16_t stateFlags;
    int16_t kind;
    uint16_t attributes;
    uint8_t enableState, press;
  };
  constexpr uint16_t H = kThemeTrackHorizontal, S = kThemeTrackShowThumb, R = kThemeTrackRightToLeft;
  // Variant 4 works in opposite ways: the scroll bar row with it is reversed, while the vertical
  // slider is reversed without it. A hilite of 255 gives enable state 1 and 254 gives 2; values
  // such as 21, 22 and 129 become press bits. A state flag gives a hover press with the bit 0x80
  // set, as in 0x88 and 0xC0.
  const Case cases[] = {
      {"scroll bar", 16, 0, 0, {0, 0, 16, 200}, 0, 0, kThemeScrollBar, uint16_t(H | S), 0, 0},
      {"small reversed scroll bar", 384, 4, 3, {0, 0, 16, 200}, 21, 0, kThemeSmallScrollBar, uint16_t(H | S | R), 0,
       0x40},
      {"inactive vertical", 386, 0, 2, {0, 0, 200, 16}, 255, 0, kThemeScrollBar, S, 1, 0},
      {"thumb under the mouse", 16, 0, 0, {0, 0, 16, 200}, 0, 0x0100, kThemeScrollBar, uint16_t(H | S), 0, 0x88},
      {"vertical slider", 48, 0, 0, {0, 0, 200, 16}, 129, 0, kThemeSlider, uint16_t(S | R), 0, 0x08},
      {"vertical slider variant 4", 48, 4, 1, {0, 0, 200, 16}, 254, 0x0400, kThemeSmallSlider, S, 2, 0xC0},
      {"horizontal slider", 48, 0, 0, {0, 0, 16, 200}, 22, 0, kThemeSlider, uint16_t(H | S), 0, 0x04},
  };
  for (const Case& c : cases) {
    TrackControlFacts facts{c.procID, c.variant, c.rect, 0, 90, 10, c.hilite, c.size, 10, c.stateFlags};
    ThemeTrackDrawInfo t{};
    GetTrackFromControl(&t, &facts);
    EXPECT_EQ(t.kind, c.kind) << c.name;
    EXPECT_EQ(t.attributes, c.attributes) << c.name;
    EXPECT_EQ(t.enableState, c.enableState) << c.name;
    const bool scrollBar = c.kind == kThemeScrollBar || c.kind == kThemeSmallScrollBar;
    // Scroll bars and sliders keep the press state in different members of trackInfo, so the kind
    // decides which one to read.
    EXPECT_EQ(scrollBar ? t.trackInfo.scrollbar.pressState : t.trackInfo.slider.pressState, c.press) << c.name;
    if (scrollBar && (c.attributes & H)) {
      // The control's rectangle covers the arrows, the record's bounds do not: 200 pixels become
      // 16 to 184, also for the small bar.
      EXPECT_EQ(Text(t.bounds), "0,16,16,184") << c.name;
    }
  }
}

TEST_F(ThemeTracks, ArrowsShowTheirPressedOrHoverImage) {
  // State 4 has no neighbour 3, so its colour is looked up at index 3. Parts 0 and 1 are the first
  // and second arrow, and both get the same image in each state.
  for (int16_t state : {0, 1, 2, 4}) {
    const uint32_t colours[] = {0x800000, 0x00FF00, 0xFF0000, 0x0000FF};
    const uint32_t colour = colours[state == 4 ? 3 : state];
    const ThemeImage image = SolidImage(colour, 16, 16);
    Add(kThemeWidgetTag, 0 * 256 + state, image.bytes.data(), Size(image.bytes.size()));
    Add(kThemeWidgetTag, 1 * 256 + state, image.bytes.data(), Size(image.bytes.size()));
  }
  struct Case {
    uint8_t enableState, press;
    uint32_t first, second;
  };
  // Press 0x01 belongs to the first arrow and 0x40 to the second; 0xC0 is the second arrow under
  // the mouse. When inactive, both arrows show the state 0 image whatever the press.
  const Case cases[] = {
      {0, 0, 0x00FF00, 0x00FF00},    {0, 0x01, 0xFF0000, 0x00FF00}, {0, 0x40, 0x00FF00, 0xFF0000},
      {0, 0xC0, 0x00FF00, 0x0000FF}, {1, 0x01, 0x800000, 0x800000},
  };
  const Rect whole = {10, 10, 26, 110};
  for (const Case& c : cases) {
    Clear();
    Rect track;
    ASSERT_EQ(DrawThemeScrollBarArrows(&whole, c.enableState, c.press, true, &track), noErr);
    EXPECT_EQ(Text(track), "10,26,26,94");
    EXPECT_EQ(Pixel(15, 15), c.first) << int(c.press);
    EXPECT_EQ(Pixel(105, 15), c.second) << int(c.press);
    // The arrows are drawn alone; the trough between them stays white.
    EXPECT_EQ(Pixel(60, 15), 0xFFFFFFu);
  }
}

TEST_F(ThemeTracks, MetricsOfTheImagesInsideTheBounds) {
  struct Case {
    const char* name;
    int16_t kind;
    bool horizontal;
    const char* metrics;
  };
  // In 20 pixels of thickness a scroll bar of 16 sits at the far edge, from 4, and a slider is
  // centred, from 2. The small kinds start at those same offsets but are 12 thick: 4 to 16 and 2
  // to 14. A progress bar fills its bounds.
  const Case cases[] = {
      {"scroll bar", kThemeScrollBar, true, "4,0,20,200"},
      {"small scroll bar", kThemeSmallScrollBar, true, "4,0,16,200"},
      {"vertical scroll bar", kThemeScrollBar, false, "0,4,200,20"},
      {"slider", kThemeSlider, true, "2,0,18,200"},
      {"small vertical slider", kThemeSmallSlider, false, "0,2,200,14"},
      {"progress bar", kThemeProgressBar, true, "0,0,20,200"},
  };
  for (const Case& c : cases) {
    ThemeTrackDrawInfo t = ScrollBar(c.horizontal ? Rect{0, 0, 20, 200} : Rect{0, 0, 200, 20}, c.horizontal, 0, 9, 0);
    t.kind = c.kind;
    Rect r{};
    ASSERT_EQ(GetThemeTrackMetrics(&t, &r), noErr) << c.name;
    EXPECT_EQ(Text(r), c.metrics) << c.name;
  }
}

// The interface takes plain function pointers, which cannot carry a captured counter, so the count
// lives outside the test.
int gAlerts = 0;
void CountAlert(const char*) { ++gAlerts; }

TEST_F(ThemeTracks, BadInputGivesNoPartsAndNoCrash) {
  UserInterfaceOps ops = HeadlessUserInterface();
  ops.ShowAlert = CountAlert;
  ops.ShowErrorReport = CountAlert;
  // The installed table is a local of this test, so the previous one must be put back before the
  // test returns. The checks in between are EXPECT and not ASSERT, since an early return would
  // leave a dangling pointer installed.
  const UserInterfaceOps* previous = SetUserInterface(&ops);
  ThemeTrackDrawInfo progress = ScrollBar(Rect{0, 0, 16, 100}, true, 0, 90, 0);
  progress.kind = kThemeProgressBar;
  gAlerts = 0;
  // All six outputs may be null; the call then just reports whether the kind has parts.
  EXPECT_FALSE(GetTrackRects(&progress, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  DrawThemeTrack(&progress, nullptr, nullptr);
  // Drawing twice shows that the complaint about the kind is not repeated on every redraw.
  DrawThemeTrack(&progress, nullptr, nullptr);
  EXPECT_LE(gAlerts, 2);  // once from the geometry, once from the drawer, at most
  EXPECT_EQ(Painted(), 0);
  SetUserInterface(previous);
  // Minimum above maximum, values far outside, bounds at the edges.
  const ThemeTrackDrawInfo broken[] = {
      ScrollBar(Rect{0, 0, 16, 100}, true, 90, 0, 45),
      ScrollBar(Rect{0, 0, 16, 100}, true, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MAX),
      ScrollBar(Rect{0, 0, 16, 100}, true, 0, 1, INT32_MIN, INT32_MIN),
      ScrollBar(Rect{-32768, -32768, 32767, 32767}, false, -5, 5, 1000000),
  };
  // These records must still yield parts. The second one's range, INT32_MIN to INT32_MAX, does not
  // fit in 32 bits, and the last one's bounds are 65535 pixels long, more than a 16-bit length can
  // hold.
  for (const ThemeTrackDrawInfo& t : broken) {
    Parts p = PartsOf(t);
    EXPECT_LE(p.thumb.top, 32767);
    int32_t value = 0, position = 0;
    GetTrackValueFromPoint(&t, 50, &value);
    // The record is packed: its fields are read into locals.
    const int32_t min = t.min, max = t.max;
    // With the minimum above the maximum there is no range to clamp to, and the result is the
    // minimum.
    if (max < min) {
      EXPECT_EQ(value, min);
    } else {
      EXPECT_GE(value, min);
      EXPECT_LE(value, max);
    }
    GetThemeTrackThumbPosition(&t, &position, Point{0, 0});
    EXPECT_GE(position, 0);
    int16_t part = 0;
    // The results of these two calls are not checked; they just have to return on such records.
    HitTestThemeTrack(&t, &part, Point{8, 50});
    DrawThemeTrack(&t, nullptr, nullptr);
  }
}

}  // namespace theme_tracks_test
